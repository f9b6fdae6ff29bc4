// The event loop: far pointers that survive a move of the data segment, each event kind,
// the idle work, the viewer's keyboard drain, quitting, and a whole run from start-up to the
// final call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "app/main.h"
#include "app/menus.h"
#include "app/objects.h"
#include "config/config.h"
#include "lists/file_list.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr_draw.h"

namespace {

// Exercises the event loop's parts one at a time against a simulated machine, then starts and ends
// the program once through program_main. A test puts the global state in place, calls
// handle_event, idle_work or drain_viewer_keys directly, and reads the effect back from app,
// command_request, the application log, the BIOS key buffer or the screen. The pointer tests
// compare far_pointer_table with a list gathered by walking the object records, then draw
// everything to count stale reads. All of this state is global, so the fixture resets it before
// each test, and the drain tests build on that same reset.
class Loop : public ::testing::Test {
  protected:
    void SetUp() override {
        system_manager_reset();
        screen_reset();
        reset_app_state();
        reset_menu_state();
        reset_object_state();
        reset_event_loop();
        // Comes last so that the table's pointers carry the current data segment, whatever segment
        // an earlier test moved to.
        refix_far_pointers();
    }
};

// Roots of the pointer walk. Child objects are not listed, because the walk reaches them through
// first_child.
ObjectRecord *const TOP_LEVEL[] = {&frame_status_object, &frame_object, &main_window,
                                   &viewer_line,         &message_box,  &copy_confirmation,
                                   &remote_dialog,       &path_prompt,  &command_prompt,
                                   &short_prompt,        &name_prompt,  &attribute_dialog};
// The objects that draw_everything opens and ends as dialogs. The frame, the main window and the
// viewer line take other messages there, so they stay out of this list.
ObjectRecord *const DIALOGS[] = {&message_box, &copy_confirmation, &remote_dialog,
                                 &path_prompt, &command_prompt,    &short_prompt,
                                 &name_prompt, &attribute_dialog};

// A null row adds nothing. The entry flagged LABEL_LAST is still collected, because the flag is
// tested after the push; the limit of 10 stops a row that lacks the flag.
void collect_row(const LabelRecord *row, std::vector<const FarPtr *> *out) {
    for (int i = 0; row && i < 10; ++i) {
        out->push_back(row[i].text);
        if (row[i].key_word & LABEL_LAST) break;
    }
}

// The list ends at the first item with no text, no handler and no submenu, so an item with just
// one of them does not cut the walk short. An item flagged MENU_SUBMENU needs a real submenu
// offset, because the recursion reads its first item at once.
void collect_menu(const MenuItem *items, std::vector<const FarPtr *> *out) {
    for (int i = 0; items[i].text || items[i].handler || items[i].submenu.offset; ++i) {
        out->push_back(items[i].text);
        if (items[i].flags & MENU_SUBMENU) {
            // The submenu link is a far pointer in its own right and goes stale like a text, so it
            // is collected beside the item's title.
            out->push_back(&items[i].submenu);
            collect_menu(static_cast<const MenuItem *>(items[i].submenu.offset), out);
        }
    }
}

// Every far pointer the System Manager can reach from the objects, their label rows and the
// menu bar, plus the rows that are swapped in at run time and the program name.
std::vector<const FarPtr *> reachable_far_pointers() {
    // May hold the same pointer twice, since a row named below can also be the one an object
    // carries now. The test that uses the list tolerates duplicates.
    std::vector<const FarPtr *> found;
    for (ObjectRecord *object : TOP_LEVEL) {
        found.push_back(object->title);
        // Children lie in one array of count records. Just their titles are gathered, so a child
        // with its own label row would need more here.
        for (int i = 0; object->first_child && i < object->count; ++i)
            found.push_back(object->first_child[i].title);
        collect_row(object->labels, &found);
        if (object->menu_bar) collect_menu(object->menu_bar, &found);
    }
    // An object's labels field shows only the row in use at this moment, so the rows are also
    // added by name.
    for (const LabelRecord *row : {main_labels, dialog_labels, copy_labels, viewer_labels,
                                   user_labels[0], user_labels[1], user_labels[2], user_labels[3]})
        collect_row(row, &found);
    found.push_back(&program_name);
    return found;
}

// Draws everything the System Manager reads far pointers from: the frame, the main window and
// its label row, every dialog with each label row it can carry, the viewer line with its row,
// the application name, and every pull-down of the menu bar.
void draw_everything() {
    sm_send(&frame_object, MSG_OPEN, 0, 0);
    sm_send(&main_window, MSG_OPEN, 1, 0);
    for (ObjectRecord *dialog : DIALOGS) {
        sm_send(dialog, MSG_OPEN, 1, 0);
        sm_send(dialog, MSG_END_DIALOG, 1, 0);
    }
    // Each pair is a dialog and the row it borrows. The dialog is cast to LabelRecord only so that
    // both fit one array, and it is cast back before use.
    LabelRecord *swapped[][2] = {{reinterpret_cast<LabelRecord *>(&message_box), copy_labels},
                                 {reinterpret_cast<LabelRecord *>(&short_prompt), user_labels[2]}};
    for (auto &swap : swapped) {
        ObjectRecord *dialog = reinterpret_cast<ObjectRecord *>(swap[0]);
        LabelRecord *kept = dialog->labels;
        dialog->labels = swap[1];
        sm_send(dialog, MSG_OPEN, 1, 0);
        sm_send(dialog, MSG_END_DIALOG, 1, 0);
        // The dialog record is global, so its own row goes back before anything else opens it.
        dialog->labels = kept;
    }
    sm_send(&viewer_line, MSG_OPEN, 1, 0);
    sm_send(&viewer_line, MSG_CLOSE, 0, 0);
    sm_set_app_name(&program_name);
    // Down opens the first pull-down; Right walks the bar, opening each pull-down in turn.
    bios_push_key(0x5000);
    // The keys have to be waiting before KEY_MENU is sent below. With n items, n - 1 steps from
    // the first pull-down reach the last, so n presses cover the whole bar.
    for (int i = 0; i < MENU_BAR_ITEMS; ++i)
        bios_push_key(0x4D00);
    bios_push_key(0x011B);
    bios_push_key(0x011B);
    sm_send(&main_window, MSG_KEY, KEY_MENU, 0);
}

// Starts from a zeroed record, so fields a caller does not name are 0.
EventRecord event_of(uint8_t kind, uint16_t key = 0, uint8_t key2 = 0) {
    EventRecord event = {};
    event.kind = kind;
    event.key = key;
    event.key2 = key2;
    return event;
}

// Compares addresses, not texts: two far pointers to the same string are separate entries, because
// each has its own segment to re-fix.
bool in_table(const FarPtr *pointer) {
    for (int i = 0; i < FAR_POINTER_COUNT; ++i)
        if (far_pointer_table[i] == pointer) return true;
    return false;
}

TEST_F(Loop, EveryFarPointerTheSystemManagerReadsIsInTheTable) {
    std::vector<const FarPtr *> reachable = reachable_far_pointers();
    // Guards the walk itself: if it stopped early, the few pointers found could all be in the
    // table and the loop below would pass.
    EXPECT_GT(reachable.size(), 150u);
    for (const FarPtr *pointer : reachable) {
        // Has to stop the test here, since the failure message below reads through the pointer.
        ASSERT_NE(pointer, nullptr);
        EXPECT_TRUE(in_table(pointer))
            << "not re-fixed: \"" << static_cast<const char *>(pointer->offset) << "\"";
    }
    // Nothing else is in it.
    std::set<const FarPtr *> known(reachable.begin(), reachable.end());
    // The reverse direction: a table entry that the walk did not reach fails with its index.
    for (int i = 0; i < FAR_POINTER_COUNT; ++i)
        EXPECT_TRUE(known.count(far_pointer_table[i])) << i;
}

TEST_F(Loop, ReFixedPointersStayReadableAfterTheDataSegmentMoves) {
    palmtop_move_data_segment();
    refix_far_pointers();
    draw_everything();
    // The count rises when a pointer with an old segment is read, so 0 after a full draw means
    // that no pointer drawn was missed by the re-fix.
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
    EXPECT_EQ(application_log().app_name, "Kelvar");
    EXPECT_NE(screen_text_dump().find("  Kelvar"), std::string::npos);
}

TEST_F(Loop, WithoutReFixingTheSystemManagerRefusesThePointers) {
    palmtop_move_data_segment();
    // The clipboard scan of the first main-window draw takes the work buffer, and taking it
    // re-fixes the pointers.
    app.clipboard_scan_pending = 0;
    draw_everything();
    // The counterpart of the test above: it proves that the draw really reads pointers and that
    // stale ones are counted. A lower bound is enough, as the exact number depends on what is
    // drawn.
    EXPECT_GT(palmtop_stale_pointer_count(), 100);
}

TEST_F(Loop, ResumptionReFixesAndSchedulesTheReReadAndClipboardScan) {
    for (uint8_t kind : {EVENT_RESUME, EVENT_RESUME_AGAIN}) {
        SCOPED_TRACE(int(kind));
        app.reread_pending = 0;
        app.just_resumed = 0;
        app.clipboard_scan_pending = 0;
        // A dialog with the focus does not keep the resumption from doing its work.
        sm_send(&message_box, MSG_OPEN, 1, 0);
        handle_event(event_of(EVENT_SUSPEND));
        // The log keeps counting across both passes of the loop, so the resume is checked against
        // the number before it.
        int resumes = application_log().resumes;
        handle_event(event_of(kind));
        EXPECT_EQ(app.reread_pending, 1);
        EXPECT_EQ(app.just_resumed, 1);
        EXPECT_EQ(app.clipboard_scan_pending, 1);
        EXPECT_EQ(application_log().resumes, resumes + 1);
        EXPECT_EQ(application_log().context_block, context_block);
        for (int i = 0; i < FAR_POINTER_COUNT; ++i)
            ASSERT_EQ(far_pointer_table[i]->segment, cpu_data_segment()) << i;
        // Ends the dialog so that the second kind starts with it closed, as the first did.
        sm_send(&message_box, MSG_END_DIALOG, 1, 0);
    }
    // One suspension for each of the two event kinds.
    EXPECT_EQ(application_log().suspends, 2);
    draw_everything();
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
}

TEST_F(Loop, SuspensionKeepsTheProgramState) {
    // Cleared first, so that a suspension which wrongly scheduled the resume work would show.
    app.reread_pending = 0;
    app.just_resumed = 0;
    app.run_state = 1;
    std::strcpy(command_request.template_text, "%!c");
    handle_event(event_of(EVENT_SUSPEND));
    EXPECT_EQ(application_log().suspends, 1);
    EXPECT_EQ(app.reread_pending, 0);
    EXPECT_EQ(app.just_resumed, 0);
    EXPECT_EQ(app.run_state, 1);
    EXPECT_STREQ(command_request.template_text, "%!c");
}

TEST_F(Loop, AnEventOfAnotherKindChangesNothing) {
    sm_send(&main_window, MSG_OPEN, 1, 0);
    for (uint8_t kind : {6, 7, 14, 16, 255}) {
        AppState app_before = app;
        CommandRequest request_before = command_request;
        std::string screen_before = screen_text_dump();
        uint16_t segment = far_pointer_table[0]->segment;
        ApplicationLog log_before = application_log();
        handle_event(event_of(kind));
        // Comparing the raw bytes covers the whole structure, including fields added later,
        // without naming them.
        EXPECT_EQ(std::memcmp(&app, &app_before, sizeof app), 0) << int(kind);
        EXPECT_EQ(std::memcmp(&command_request, &request_before, sizeof command_request), 0);
        EXPECT_EQ(screen_text_dump(), screen_before);
        EXPECT_EQ(far_pointer_table[0]->segment, segment);
        EXPECT_EQ(application_log().suspends, log_before.suspends);
        EXPECT_EQ(application_log().resumes, log_before.resumes);
    }
}

TEST_F(Loop, KeyEventsGoToTheFocusedObject) {
    // Static because the handler is a plain function pointer: its lambda cannot capture a local.
    // It is cleared below since it outlives one run of the test.
    static std::vector<uint16_t> received;
    received.clear();
    ObjectRecord probe = {};
    probe.handler = [](ObjectRecord *, uint16_t message, uint16_t p1, uint16_t p2) {
        if (message == MSG_KEY) {
            received.push_back(p1);
            received.push_back(p2);
        }
        return 1;
    };
    sm_set_focus(&probe);
    handle_event(event_of(EVENT_KEY, 0x3C00, 0x3C));
    // The event's key arrives as the first message parameter and key2 as the second.
    EXPECT_EQ(received, (std::vector<uint16_t>{0x3C00, 0x3C}));
}

TEST_F(Loop, CloseEndsTheRunAndTheQuitCommandIsTakenOnce) {
    for (uint8_t kind : {EVENT_CLOSE, EVENT_TERMINATE}) {
        SCOPED_TRACE(int(kind));
        reset_app_state();
        reset_configuration();
        // Moving the segment first lets the check below show that a closing event re-fixes the
        // pointers too.
        palmtop_move_data_segment();
        handle_event(event_of(kind));
        EXPECT_EQ(app.quit_requested, 1);
        EXPECT_EQ(far_pointer_table[0]->segment, cpu_data_segment());
        EXPECT_EQ(command_request.title[0], 0); // no quit command configured
    }

    std::strcpy(config.quit_template, "$c bye");
    std::strcpy(config.quit_options, "d");
    // No reset comes between the last pass above and this close, so an ending without a configured
    // command does not use up the one quit command.
    app.quit_requested = 0;
    handle_event(event_of(EVENT_CLOSE));
    EXPECT_STREQ(command_request.title, "Quit");
    EXPECT_STREQ(command_request.template_text, "$c bye");
    EXPECT_STREQ(command_request.options, "d");
    EXPECT_EQ(command_request.open_flag, 0);
    // A second close while the quit command runs only ends the loop.
    std::strcpy(command_request.template_text, "changed");
    handle_event(event_of(EVENT_CLOSE));
    // Calls the step directly as well, so the once-only rule is shown to hold in quit_command and
    // not just in the event path.
    quit_command();
    EXPECT_STREQ(command_request.template_text, "changed");
    EXPECT_EQ(app.quit_requested, 1);
}

TEST_F(Loop, IdleWorkDropsTheModemLinesOnce) {
    // 0x3FC is the modem control register of COM1. 0x0B sets DTR, RTS and OUT2; dropping the first
    // two leaves 0x08.
    port_out(0x3FC, 0x0B);
    idle_work();
    EXPECT_EQ(port_in(0x3FC) & 0x1F, 0x0B); // the port was not opened: left alone
    app.link_port_open = 1;
    idle_work();
    EXPECT_EQ(port_in(0x3FC) & 0x1F, 0x08);
    EXPECT_EQ(app.mcr_shadow, 0x08);
    // Clearing the flag is what makes this happen once: the next idle call finds the port closed,
    // as the first one here did.
    EXPECT_EQ(app.link_port_open, 0);
}

TEST_F(Loop, IdleWorkWithTheMainWindowFocusedReadsTheHeldKeys) {
    sm_send(&main_window, MSG_OPEN, 1, 0);
    palmtop_set_shift_state(SHIFT_ALT);
    idle_work();
    int taken = 0;
    EXPECT_EQ(keyboard_take_word(&taken), KEY_MENU);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(app.shift_state, SHIFT_ALT);

    palmtop_set_shift_state(SHIFT_CTRL);
    idle_work();
    EXPECT_EQ(app.current_key, KEY_CTRL_HELD);
    keyboard_take_word(&taken);
    EXPECT_EQ(taken, 0); // Ctrl alone pushes nothing

    // While a dialog has the focus the held keys are not looked at.
    palmtop_set_shift_state(SHIFT_ALT);
    // Alt is held again, which pushed KEY_MENU a moment ago, so an empty keyboard now can only
    // come from the focus check.
    sm_send(&message_box, MSG_OPEN, 1, 0);
    idle_work();
    keyboard_take_word(&taken);
    EXPECT_EQ(taken, 0);
}

TEST_F(Loop, TheStartUpCommandWaitsForTheMainWindow) {
    std::strcpy(config.startup_template, "$v README.TXT");
    std::strcpy(config.startup_options, "q");
    sm_send(&main_window, MSG_OPEN, 1, 0);
    sm_send(&path_prompt, MSG_OPEN, 1, 0);
    idle_work();
    EXPECT_EQ(app.startup_pending, 1);
    // The resumed flag stays set along with the pending command, so neither is lost while the
    // dialog is open.
    EXPECT_EQ(app.just_resumed, 1);
    EXPECT_EQ(command_request.title[0], 0);

    sm_send(&path_prompt, MSG_END_DIALOG, 1, 0);
    ASSERT_EQ(sm_focused_object(), &main_window);
    // Set to 1 so that the check for 0 below proves the command cleared it.
    command_request.open_flag = 1;
    idle_work();
    EXPECT_EQ(app.startup_pending, 0);
    EXPECT_EQ(app.just_resumed, 0);
    EXPECT_STREQ(command_request.title, "Welcome");
    EXPECT_STREQ(command_request.template_text, "$v README.TXT");
    EXPECT_STREQ(command_request.options, "q");
    EXPECT_EQ(command_request.open_flag, 0);

    std::strcpy(command_request.title, "Other");
    idle_work();
    EXPECT_STREQ(command_request.title, "Other"); // taken once per run
}

// --- The viewer's keyboard drain -----------------------------------------------------------

std::vector<uint16_t> drained;
uint16_t reread_key = 0; // the key whose handling makes a re-read due

// Records the keys in the order they are delivered. Drained keys come with a second parameter of
// 0, unlike key events, which pass key2. The re-read flag is raised inside the handler, before the
// drain decides whether to move the head.
int drain_probe(ObjectRecord *, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message != MSG_KEY) return 0;
    EXPECT_EQ(p2, 0);
    drained.push_back(p1);
    if (p1 == reread_key) app.reread_pending = 1;
    return 1;
}

class Drain : public Loop {
  protected:
    void SetUp() override {
        // Runs first, because it resets the focus and the app state that the lines below set.
        Loop::SetUp();
        drained.clear();
        reread_key = 0;
        probe.handler = drain_probe;
        sm_set_focus(&probe);
        // Run state 4 with no re-read due is the condition under which the drain takes keys; the
        // tests below change one or the other.
        app.run_state = 4;
        app.reread_pending = 0;
    }
    // Puts key words into the buffer's slots from `head` on, wrapping, and sets head and tail.
    static void fill_buffer(uint16_t head, const std::vector<uint16_t> &keys) {
        uint16_t slot = head;
        for (uint16_t key : keys) {
            bios_poke_word(slot, key);
            // The slots run from 0x1E to 0x3C in steps of 2. Three keys from 0x3C land in 0x3C,
            // 0x1E and 0x20, and the tail becomes 0x22.
            slot = uint16_t(slot + 2 == BIOS_KEY_BUFFER_END ? BIOS_KEY_BUFFER : slot + 2);
        }
        bios_poke_word(BIOS_KEY_HEAD, head);
        // The tail names the slot after the last key. Head equal to tail means empty, so a list
        // may hold at most 15 keys for the 16 slots.
        bios_poke_word(BIOS_KEY_TAIL, slot);
    }
    ObjectRecord probe = {};
};

TEST_F(Drain, FeedsEveryWaitingKeyAndWrapsTheHead) {
    fill_buffer(0x3C, {0x4800, 0x5000, 0x4900});
    drain_viewer_keys();
    EXPECT_EQ(drained, (std::vector<uint16_t>{0x4800, 0x5000, 0x4900}));
    // The head went 0x3C, 0x1E, 0x20, 0x22 and stopped on meeting the tail.
    EXPECT_EQ(bios_peek_word(BIOS_KEY_HEAD), 0x22);
    EXPECT_EQ(bios_peek_word(BIOS_KEY_TAIL), 0x22);
}

TEST_F(Drain, OneKeyAtTheLastSlotMovesTheHeadToTheFirst) {
    fill_buffer(0x3C, {0x5100});
    drain_viewer_keys();
    EXPECT_EQ(drained, (std::vector<uint16_t>{0x5100}));
    EXPECT_EQ(bios_peek_word(BIOS_KEY_HEAD), 0x1E);
}

TEST_F(Drain, AKeyThatMakesAReReadDueStaysAtTheHead) {
    reread_key = 0x011B;
    fill_buffer(0x30, {0x5000, 0x011B, 0x5000});
    drain_viewer_keys();
    EXPECT_EQ(drained, (std::vector<uint16_t>{0x5000, 0x011B}));
    // The first key moved the head from 0x30 to 0x32. The second was handled, but the head stayed
    // on it, so the third key is still waiting too.
    EXPECT_EQ(bios_peek_word(BIOS_KEY_HEAD), 0x32);
    // The head word is itself the offset of a slot, so the inner read finds the slot and the outer
    // one its key.
    EXPECT_EQ(bios_peek_word(bios_peek_word(BIOS_KEY_HEAD)), 0x011B);
    // The System Manager delivers it later as an ordinary key event.
    int taken = 0;
    EXPECT_EQ(keyboard_take_word(&taken), 0x011B);
}

TEST_F(Drain, NothingIsTakenOutsideViewerModeOrWhileAReReadIsDue) {
    fill_buffer(0x1E, {0x5000});
    app.run_state = 1;
    drain_viewer_keys();
    app.run_state = 4;
    // 2 rather than 1 shows that the drain holds back for other nonzero values as well.
    app.reread_pending = 2;
    drain_viewer_keys();
    EXPECT_TRUE(drained.empty());
    EXPECT_EQ(bios_peek_word(BIOS_KEY_HEAD), 0x1E);
}

TEST_F(Drain, AHeadOutsideTheBufferIsLeftAlone) {
    // Below the buffer, just past its end, odd within it, and far above it. The tail of 0x1E
    // differs from each, so the buffer does not merely look empty.
    for (uint16_t head : {0x10, 0x3E, 0x21, 0x80}) {
        bios_poke_word(BIOS_KEY_HEAD, head);
        bios_poke_word(BIOS_KEY_TAIL, 0x1E);
        drain_viewer_keys();
        EXPECT_TRUE(drained.empty()) << head;
        EXPECT_EQ(bios_peek_word(BIOS_KEY_HEAD), head);
    }
}

TEST_F(Drain, TheIdleWorkDrainsOnlyForTheViewerLine) {
    fill_buffer(0x1E, {0x4800});
    idle_work(); // the probe has the focus, not the viewer line
    EXPECT_TRUE(drained.empty());
    ObjectHandler kept = viewer_line.handler;
    viewer_line.handler = drain_probe;
    sm_set_focus(&viewer_line);
    idle_work();
    // The viewer line is a global record, so its handler goes back before the checks.
    viewer_line.handler = kept;
    EXPECT_EQ(drained, (std::vector<uint16_t>{0x4800}));
    EXPECT_EQ(bios_peek_word(BIOS_KEY_HEAD), 0x20);
}

// --- A whole run
// ----------------------------------------------------------------------------------

TEST_F(Loop, ARunStartsUpAndEndsOnTheCloseEvent) {
    // Both events are queued before the start, because program_main returns only when its loop has
    // ended.
    palmtop_post_event(EVENT_CLOSE);
    palmtop_post_event(EVENT_SUSPEND); // never fetched: the close ended the loop
    EXPECT_EQ(program_main(), 0);
    const ApplicationLog &log = application_log();
    EXPECT_EQ(log.reserved, 512);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.context_block, context_block);
    EXPECT_EQ(log.app_name, "Kelvar");
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.final_call, 1);
    EXPECT_EQ(log.suspends, 0);
    // The suspend event is still in the queue, which together with the suspend count of 0 shows
    // that the loop fetched nothing after the close.
    EXPECT_EQ(palmtop_pending_events(), 1);
    EXPECT_EQ(sm_font_a(), FONT_LARGE);
    EXPECT_EQ(sm_font_b(), FONT_LARGE);
    EXPECT_EQ(event_record.request, 2);
    EXPECT_EQ(sm_focused_object(), &main_window);
    std::string text = screen_text_dump();
    EXPECT_NE(text.find("|  Kelvar"), std::string::npos) << text;
    EXPECT_NE(text.find("|Help"), std::string::npos) << text;
    EXPECT_NE(text.find("|Dos"), std::string::npos) << text;
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
}

TEST_F(Loop, RandomNumbersFollowTheSeed) {
    seed_random(7);
    std::vector<uint16_t> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(next_random());
    // The same seed has to restart the sequence from its beginning, even after five numbers were
    // drawn.
    seed_random(7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(next_random(), first[i]);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](uint16_t n) { return n <= 0x7FFF; }));
    // A generator stuck on one value would pass the comparisons above, so two neighbours must
    // differ.
    EXPECT_NE(first[0], first[1]);
}

} // namespace
