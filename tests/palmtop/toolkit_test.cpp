// Objects and the dialog toolkit: edit lines, focus, radio buttons and check boxes,
// accelerators, ending dialogs and the repaint beneath, label rows, far pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr.h"

namespace {

// Keys that yield a character have it in the low byte with the high byte zero. The others have a
// zero low byte and their code in the high byte, which is how a handler can tell 'G' (0x47) from
// Home (0x4700).
enum : uint16_t {
    K_BACKSPACE = 0x08,
    K_TAB = 0x09,
    K_ENTER = 0x0D,
    K_ESC = 0x1B,
    K_SPACE = 0x20,
    K_SHIFT_TAB = 0x0F00,
    K_F1 = 0x3B00,
    K_F9 = 0x4300,
    K_F10 = 0x4400,
    K_HOME = 0x4700,
    K_UP = 0x4800,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_END = 0x4F00,
    K_DOWN = 0x5000,
    K_DEL = 0x5300,
    K_ALT_H = 0x2300,
};

// The handlers are plain functions that receive no test object, so they count into one global that
// SetUp must clear before each test.
struct Counts {
    int window_draws = 0;
    int window_keys = 0;
    int edit_handler_keys = 0;
    int label_handler_calls = 0;
};
Counts counts;

// Counts the message and then lets the built-in window act on it. Its result has to be passed on,
// since open_window expects the 1 that opening returns.
int window_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message == MSG_DRAW) counts.window_draws++;
    if (message == MSG_KEY) counts.window_keys++;
    return sm_default_handling(CLASS_WINDOW, object, message, p1, p2);
}

// Like the prompts' edit-line handler: takes "!" itself, hands the rest to the edit line.
int edit_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message == MSG_KEY) {
        counts.edit_handler_keys++;
        // Returning without the default handling keeps the character out of the text, though it
        // has already been counted.
        if (p1 == '!') return 1;
    }
    return sm_default_handling(CLASS_EDIT, object, message, p1, p2);
}

// Takes no arguments, as label rows call it; the count is the one trace it leaves.
void label_handler() {
    counts.label_handler_calls++;
}

// Pairs the text with the data segment as it is at this moment. Once the segment moves the pair is
// stale and has to be made again.
FarPtr far(const char *text) {
    return FarPtr{text, cpu_data_segment()};
}

// Text visible on the screen anywhere.
bool screen_shows(const std::string &text) {
    // Looks inside one run at a time, so a text that has been split over two runs is not found.
    for (const TextRun &run : screen_text_runs())
        if (run.text.find(text) != std::string::npos) return true;
    return false;
}

ObjectRecord object(uint16_t cls, int16_t x, int16_t y, int16_t width, int16_t height,
                    FarPtr *title = nullptr) {
    // The braces zero the whole record, so pointers and counts that are not set here start as null
    // and 0. The title is kept as a pointer and must outlive the record.
    ObjectRecord record{};
    record.builtin_class = cls;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.title = title;
    return record;
}

// The tables hold pointers to one another and to the far pointers beside them. gtest builds a new
// fixture for each test, so changes to speed, half or the records do not carry over, whereas the
// toolkit, the screen and counts are shared and are reset in SetUp.
class Toolkit : public ::testing::Test {
  protected:
    // Main window with a label row.
    FarPtr help_text, copy_text, dos_text;
    LabelRecord main_row[3];
    ObjectRecord window;
    // A prompt: a dialog with one edit line.
    FarPtr prompt_title;
    // Longer than the 13 bytes the edit line is told about, so that a write past its limit lands
    // where a test can see it.
    char edit_buffer[32];
    ObjectRecord prompt[2];
    // A settings dialog: group of three radio buttons, a group with a check box, a button.
    FarPtr settings_title, baud_text, fast_text, medium_text, slow_text, half_text, ok_text;
    FarPtr link_text, cancel_text, okay_text;
    LabelRecord settings_row[3];
    uint16_t speed = 3;
    uint16_t half = 0;
    ObjectRecord settings[7];

    void SetUp() override {
        system_manager_reset();
        screen_reset();
        palmtop_set_host({});
        counts = Counts{};
        refix();

        main_row[0] = LabelRecord{&help_text, nullptr, 0, 1};
        main_row[1] = LabelRecord{&copy_text, nullptr, 0, 2};
        // The row carries no length; the flag on its last record ends it. The low part of the same
        // field is the function key, here F10.
        main_row[2] = LabelRecord{&dos_text, nullptr, 0, 10 | LABEL_LAST};
        // Ends at y 190 and so leaves the bottom ten rows of the screen to the label row.
        window = object(0, 0, 0, 640, 190);
        window.handler = window_handler;
        window.labels = main_row;

        std::memset(edit_buffer, 0, sizeof edit_buffer);
        prompt[0] = object(CLASS_DIALOG, 242, 90, 159, 40, &prompt_title);
        prompt[0].first_child = &prompt[1];
        prompt[0].count = 1;
        prompt[1] = object(CLASS_EDIT, 10, 16, 13, 1);
        prompt[1].text = edit_buffer;
        // The size of the buffer with its NUL, so at most 12 characters fit.
        prompt[1].count = 13;

        settings_row[0] = LabelRecord{&link_text, label_handler, 0, 1};
        // With LABEL_VALUE the key ends the dialog with the number before it: F9 gives 1, which
        // undoes the changes, and F10 below gives 0, which keeps them.
        settings_row[1] = LabelRecord{&cancel_text, nullptr, 1, 9 | LABEL_VALUE};
        settings_row[2] = LabelRecord{&okay_text, nullptr, 0, 10 | LABEL_VALUE | LABEL_LAST};
        settings[0] = object(CLASS_DIALOG, 241, 16, 159, 120, &settings_title);
        settings[0].first_child = &settings[1];
        // Children are found as this many records in a row from first_child: the group box, three
        // radio buttons, the check box and the button. The number must change with the array.
        settings[0].count = 6;
        settings[0].labels = settings_row;
        settings[1] = object(CLASS_GROUP, 11, 15, 13, 4, &baud_text);
        for (int i = 0; i < 3; i++) {
            ObjectRecord &radio = settings[2 + i];
            radio = object(CLASS_RADIO, 10, int16_t(13 + 13 * i), 0, 0);
            radio.parent = &settings[1];
            radio.variable = &speed;
            // For a radio button count is the value it stands for: 1, 3 and 5. All three share
            // speed, so its starting value of 3 selects settings[3].
            radio.count = uint16_t(1 + 2 * i);
        }
        // Titles are set after the loop because object() returns a fresh record without one.
        settings[2].title = &fast_text;
        settings[3].title = &medium_text;
        settings[4].title = &slow_text;
        settings[5] = object(CLASS_CHECK, 10, 76, 0, 0, &half_text);
        settings[5].variable = &half;
        settings[5].count = 1;
        settings[6] = object(CLASS_BUTTON, 60, 95, 0, 0, &ok_text);
    }

    // What the program's refix_far_pointers does for these tables.
    void refix() {
        // Overwrites the far pointers where they stand. The label and object records point at
        // them, so they see the new segment without being touched.
        help_text = far("Help");
        copy_text = far("Copy");
        dos_text = far("Dos");
        prompt_title = far("Rename");
        settings_title = far("&Remote");
        baud_text = far("&Baud");
        fast_text = far("&115200");
        medium_text = far("&38400");
        slow_text = far("&2.27x");
        half_text = far("&Halfrate");
        ok_text = far(" OK ");
        link_text = far("Link");
        cancel_text = far("Cancel");
        okay_text = far(" OK ");
    }

    // The assertion leaves just this helper when it fails; the calling test goes on.
    void open_window() { ASSERT_EQ(sm_send(&window, MSG_OPEN, 1, 0), 1); }

    // Sends keys to the focused object, as the program's event loop does.
    void keys(std::initializer_list<uint16_t> list) {
        // The focus is looked up again for each key, since the key before may have ended a dialog
        // and uncovered another object.
        for (uint16_t key : list)
            sm_send(sm_focused_object(), MSG_KEY, key, 0);
    }
    void type(const char *text) {
        for (const char *p = text; *p; p++)
            sm_send(sm_focused_object(), MSG_KEY, uint8_t(*p), 0);
    }
};

TEST_F(Toolkit, WindowOpensWithFocusAndItsLabelRow) {
    open_window();
    EXPECT_EQ(sm_focused_object(), &window);
    EXPECT_EQ(counts.window_draws, 1);
    EXPECT_TRUE(screen_shows("Help"));
    EXPECT_TRUE(screen_shows("Dos"));
    bool found = false;
    for (const TextRun &run : screen_text_runs())
        if (run.text == "Dos") {
            found = true;
            EXPECT_GE(run.y, 190);
            // Ten labels share 640 pixels, 64 each, so key n starts its place at (n - 1) * 64 and
            // F10 at 576.
            EXPECT_GE(run.x, 9 * 64); // F10's place at the right end
            EXPECT_EQ(run.font, FONT_SMALL);
        }
    EXPECT_TRUE(found);
}

TEST_F(Toolkit, FrameShowsItsTitleRow) {
    FarPtr name = far("  Kelvar");
    ObjectRecord status = object(CLASS_FRAME_STATUS, 0, 0, 0, 0);
    ObjectRecord frame = object(CLASS_FRAME, 0, 0, 0, 0, &name);
    frame.status_object = &status;
    EXPECT_EQ(sm_send(&frame, MSG_OPEN, 0, 0), 1);
    // The title row is drawn by the status object, so it gets a draw message of its own after the
    // frame is open.
    EXPECT_EQ(sm_send(&status, MSG_DRAW, DRAW_ALL, 0), 1);
    ASSERT_FALSE(screen_text_runs().empty());
    EXPECT_EQ(screen_text_runs()[0].text, "  Kelvar");
    EXPECT_EQ(screen_text_runs()[0].y, 0);
    EXPECT_EQ(sm_focused_object(), nullptr); // the frame takes no focus
}

TEST_F(Toolkit, EditLineKeys) {
    struct Case {
        const char *start;
        std::initializer_list<uint16_t> keys;
        const char *text;
        int cursor;
    } cases[] = {
        {"", {'a', 'b', 'c'}, "abc", 3},
        {"name", {'X'}, "Xname", 1}, // the cursor starts at the start of the text
        {"name", {K_END, K_BACKSPACE}, "nam", 3},
        {"name", {K_DEL}, "ame", 0},
        {"name", {K_RIGHT, K_RIGHT, K_DEL, 'X'}, "naXe", 3},
        {"name", {K_END, K_LEFT, K_LEFT, K_BACKSPACE}, "nme", 1},
        {"name", {K_BACKSPACE, K_LEFT}, "name", 0},
        {"name", {K_END, K_RIGHT, K_DEL}, "name", 4},
        {"name", {K_END, K_HOME, 'a'}, "aname", 1},
        // 13 is the buffer size: 12 characters and the NUL.
        {"ABCDEFGHIJKL", {K_END, 'M'}, "ABCDEFGHIJKL", 12},
        {"ABCDEFGHIJK", {'M', 'N'}, "MABCDEFGHIJK", 1},
        {"a", {0x7F, 0x3B00, 0x0100}, "a", 0}, // neither characters nor editing keys
    };
    // Each case opens the prompt anew, which puts the cursor back at 0. In the fifth case two
    // steps right reach 2, Del removes the m, and X goes in before the e: "naXe" with the cursor
    // at 3.
    for (const Case &c : cases) {
        std::strcpy(edit_buffer, c.start);
        sm_send(&prompt[0], MSG_OPEN, 1, 0);
        // Keys go to the dialog, which hands them to its focused control; without this focus the
        // cases would test nothing.
        ASSERT_EQ(toolkit_focused_control(), &prompt[1]);
        keys(c.keys);
        EXPECT_STREQ(edit_buffer, c.text) << c.start;
        EXPECT_EQ(toolkit_edit_cursor(), c.cursor) << c.start;
        // Index 13 is the first byte past the stated size. No starting text reaches it, so
        // anything but 0 was written by the edit line.
        EXPECT_EQ(edit_buffer[13], 0) << "beyond the buffer";
        sm_send(&prompt[0], MSG_END_DIALOG, 1, 0);
    }
}

TEST_F(Toolkit, EditLineScrollsPastItsVisibleWidth) {
    prompt[1].width = 5;
    prompt[1].count = 21;
    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    type("abcdefgh");
    EXPECT_EQ(toolkit_edit_cursor(), 8);
    // The cursor needs a visible cell too: at 8 in a width of 5 the first character shown is 8 - 5
    // + 1 = 4, leaving "efgh" and an empty cell.
    EXPECT_EQ(toolkit_edit_scroll(), 4);
    EXPECT_TRUE(screen_shows("efgh"));
    EXPECT_FALSE(screen_shows("abcd"));
    keys({K_HOME});
    EXPECT_EQ(toolkit_edit_scroll(), 0);
    EXPECT_TRUE(screen_shows("abcde"));
    EXPECT_FALSE(screen_shows("abcdef"));
}

TEST_F(Toolkit, EditFieldNeverWritesPastItsBuffer) {
    // Two nine-byte fields side by side, like the date and time of the attribute dialog.
    char details[19] = "05-07-31 12:30:59";
    // At first the nine bytes hold no NUL: byte 8 is the space between date and time. The field
    // must still take just eight characters as its text.
    prompt[1].text = details;
    prompt[1].count = 9;
    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    keys({K_END});
    type("xyz"); // the field is full with eight characters
    // Compares all 17 characters, so it also proves that the refused keys left the space and the
    // time alone.
    EXPECT_EQ(std::string(details, 17), "05-07-31 12:30:59");
    keys({K_HOME, K_DEL, K_DEL});
    type("99");
    EXPECT_STREQ(details, "99-07-31");
    // By now the edit has put a NUL at byte 8, which is why the two halves can be compared as
    // separate strings.
    EXPECT_STREQ(details + 9, "12:30:59");
}

TEST_F(Toolkit, EditHandlerSeesKeysFirst) {
    prompt[1].handler = edit_handler;
    prompt[1].builtin_class = CLASS_EDIT;
    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    type("a!b");
    EXPECT_STREQ(edit_buffer, "ab");
    // All three keys came through the handler, including the one it kept for itself.
    EXPECT_EQ(counts.edit_handler_keys, 3);
}

TEST_F(Toolkit, RadioGroupCheckBoxAndTabOrder) {
    open_window();
    sm_send(&settings[0], MSG_OPEN, 1, 0);
    EXPECT_EQ(sm_focused_object(), &settings[0]);
    // speed starts at 3, the value of the middle button, so the focus goes there and not to the
    // first child.
    EXPECT_EQ(toolkit_focused_control(), &settings[3]); // the selected radio button
    keys({K_DOWN});
    EXPECT_EQ(speed, 5);
    EXPECT_EQ(toolkit_focused_control(), &settings[4]);
    keys({K_DOWN});
    EXPECT_EQ(speed, 1); // wraps within the group
    keys({K_UP});
    EXPECT_EQ(speed, 5);
    keys({K_TAB});
    EXPECT_EQ(toolkit_focused_control(), &settings[5]);
    keys({K_SPACE});
    EXPECT_EQ(half, 1);
    keys({K_SPACE});
    EXPECT_EQ(half, 0);
    keys({K_TAB});
    EXPECT_EQ(toolkit_focused_control(), &settings[6]);
    // From the last control Tab wraps to the start, passes over the group box and the unselected
    // buttons, and stops at the button that matches speed, now 5.
    keys({K_TAB});
    EXPECT_EQ(toolkit_focused_control(), &settings[4]); // one stop for the group
    keys({K_SHIFT_TAB});
    EXPECT_EQ(toolkit_focused_control(), &settings[6]);
    // Moving by Tab must not choose anything; the arrow keys do that.
    EXPECT_EQ(speed, 5);
    EXPECT_EQ(counts.window_keys, 0); // no dialog key reached the window
}

TEST_F(Toolkit, AcceleratorsChooseControls) {
    sm_send(&settings[0], MSG_OPEN, 1, 0);
    // The character after the & in a title is its accelerator, so this picks "&115200", whose
    // value is 1.
    keys({'1'});
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(toolkit_focused_control(), &settings[2]);
    keys({K_ALT_H});
    EXPECT_EQ(half, 1);
    EXPECT_EQ(toolkit_focused_control(), &settings[5]);
    keys({'b'}); // the group box: its selected radio button takes the focus
    EXPECT_EQ(toolkit_focused_control(), &settings[2]);
    EXPECT_TRUE(screen_shows("38400"));
    EXPECT_FALSE(screen_shows("&38400"));

    // Where an edit line has the focus, letters are text.
    std::strcpy(edit_buffer, "");
    // Gives the edit line a title with the accelerator H, the same as the check box in the dialog
    // beneath, so the key typed next could be mistaken for a choice in either.
    prompt[1].title = &half_text;
    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    type("h");
    EXPECT_STREQ(edit_buffer, "h");
}

TEST_F(Toolkit, EndingDialogsAndTheRepaintBeneath) {
    struct Case {
        uint16_t key;
        int end_value;
        uint16_t speed_after; // the change made in the dialog stays or is undone
    } cases[] = {
        {K_ENTER, 0, 5}, {0x0A, 0, 5}, {K_F10, 0, 5}, {K_ESC, 1, 3}, {K_F9, 1, 3},
    };
    open_window();
    for (const Case &c : cases) {
        // Set again for each case, because the keys that accept leave 5 behind.
        speed = 3;
        sm_send(&settings[0], MSG_OPEN, 1, 0);
        keys({K_DOWN});
        ASSERT_EQ(speed, 5);
        // "Cancel" is in the dialog's label row and not in the window's, so it tells which of the
        // two rows is showing.
        EXPECT_TRUE(screen_shows("Cancel"));
        // Read after the dialog has opened, so that the check below counts just the repaint caused
        // by closing it.
        int draws = counts.window_draws;
        keys({c.key});
        EXPECT_EQ(toolkit_open_dialogs(), 0) << c.key;
        EXPECT_EQ(toolkit_last_end_value(), c.end_value) << c.key;
        EXPECT_EQ(speed, c.speed_after) << c.key;
        EXPECT_EQ(sm_focused_object(), &window);
        EXPECT_EQ(counts.window_draws, draws + 1) << "what lay under the dialog is repainted";
        EXPECT_FALSE(screen_shows("Remote"));
        EXPECT_TRUE(screen_shows("Help")); // the window's label row is back
        EXPECT_FALSE(screen_shows("Cancel"));
    }
}

TEST_F(Toolkit, ButtonEndsWithOk) {
    sm_send(&settings[0], MSG_OPEN, 1, 0);
    // The focus starts on the selected radio button; one Tab leads to the check box, the second to
    // the button, and Space presses it.
    keys({K_TAB, K_TAB, K_SPACE});
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(toolkit_last_end_value(), 0);
}

TEST_F(Toolkit, LabelHandlersOfADialogRow) {
    sm_send(&settings[0], MSG_OPEN, 1, 0);
    // The label of F1 has a handler and no LABEL_VALUE, so the key calls the function and leaves
    // the dialog open.
    keys({K_F1});
    EXPECT_EQ(counts.label_handler_calls, 1);
    EXPECT_EQ(toolkit_open_dialogs(), 1);
    keys({0x3C00}); // F2 has no label: nothing happens
    EXPECT_EQ(toolkit_open_dialogs(), 1);
}

TEST_F(Toolkit, ProgramEndsThePromptThroughItsEditLine) {
    open_window();
    std::strcpy(edit_buffer, "old");
    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    keys({K_END});
    type("er");
    // The prompts end their dialog with message 11 and 1 after Enter; the text stays edited.
    EXPECT_EQ(sm_send(&prompt[1], MSG_END_DIALOG, 1, 0), 1);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_STREQ(edit_buffer, "older");
    EXPECT_EQ(sm_focused_object(), &window);
}

TEST_F(Toolkit, FocusIsAStack) {
    open_window();
    ObjectRecord viewer = object(CLASS_VIEWER_LINE, 8, 9, 62, 1);
    viewer.parent = &window;
    sm_set_focus(&viewer);
    sm_set_focus(&viewer); // the viewer takes the focus on every page
    EXPECT_EQ(sm_focused_object(), &viewer);
    // One close has to be enough to return to the window. Had the second sm_set_focus stacked the
    // viewer again, the viewer would still hold the focus here.
    sm_send(&viewer, MSG_CLOSE, 0, 0);
    EXPECT_EQ(sm_focused_object(), &window);

    sm_send(&settings[0], MSG_OPEN, 1, 0);
    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    EXPECT_EQ(sm_focused_object(), &prompt[0]);
    // Ends the top dialog alone; the settings dialog below stays open and gets the focus back.
    keys({K_ESC});
    EXPECT_EQ(sm_focused_object(), &settings[0]);
    EXPECT_TRUE(screen_shows("Remote")); // the dialog beneath drew itself again
    keys({K_ESC});
    EXPECT_EQ(sm_focused_object(), &window);
}

TEST_F(Toolkit, StaleFarPointersAreRefusedUntilRefixed) {
    open_window();
    ASSERT_TRUE(screen_shows("Help"));
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
    heap_release(heap_allocate(16)); // the data segment moves twice
    // Wipes the labels drawn while the pointers were good; without this "Help" would still be
    // found below.
    screen_reset();
    sm_send(&window, MSG_DRAW, DRAW_ALL, 0);
    EXPECT_FALSE(screen_shows("Help"));
    EXPECT_EQ(palmtop_stale_pointer_count(), 3); // one per label of the row

    sm_send(&prompt[0], MSG_OPEN, 1, 0);
    EXPECT_FALSE(screen_shows("Rename"));
    // The prompt adds one refusal, its title: it has no label row, and its edit line has no title.
    EXPECT_EQ(palmtop_stale_pointer_count(), 4);

    refix();
    sm_send(&prompt[0], MSG_DRAW, DRAW_ALL, 0);
    EXPECT_TRUE(screen_shows("Rename"));
    sm_send(&prompt[0], MSG_CLOSE, 0, 0); // the window beneath repaints its row
    EXPECT_TRUE(screen_shows("Help"));
    // The count adds up over the test and does not fall after refix; staying at 4 shows that the
    // later draws met no stale pointer.
    EXPECT_EQ(palmtop_stale_pointer_count(), 4);
}

TEST_F(Toolkit, NullObjectsAndForeignMessagesAreHarmless) {
    EXPECT_EQ(sm_send(nullptr, MSG_DRAW, DRAW_ALL, 0), 0);
    EXPECT_EQ(sm_default_handling(99, &window, MSG_KEY, 'a', 0), 0);
    // An end message for a dialog that was not opened reports 0 and does nothing.
    EXPECT_EQ(sm_send(&prompt[0], MSG_END_DIALOG, 0, 0), 0); // not open
    prompt[0].count = 60000; // a child count without children: none are looked at
    prompt[0].first_child = nullptr;
    EXPECT_EQ(sm_send(&prompt[0], MSG_OPEN, 1, 0), 1);
    // With no control to take them, the letter and Tab have no effect, while Enter still ends the
    // dialog.
    keys({'a', K_TAB, K_ENTER});
    EXPECT_EQ(toolkit_open_dialogs(), 0);
}

} // namespace
