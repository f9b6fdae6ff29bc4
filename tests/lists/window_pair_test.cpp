// The window pair on temporary drives: sharing one list, placing two lists in the store when
// they fill it, the saved cursor across moves, and the View menu's window commands.
#include "lists/window_pair.h"

#include "window_fixture.h"

#include <algorithm>
#include <cctype>

#include "palmtop/dos.h"
#include "palmtop/screen.h"

namespace {

// Adds two helpers to the fixture's drives. The tests read slots of the store directly and use a
// planted name, "UNREAD", to tell a repaint from a read: a listing would replace the name, so
// finding it afterwards shows that the slot was not filled again.
class WindowPairTest : public WindowFixture {
  protected:
    // True when every slot of the range holds a name, in ascending order, and none twice.
    static bool sorted_without_end_entry(int first, int end) {
        // An empty range passes both checks below, so callers need a range known to hold slots.
        std::vector<std::string> list = names(first, end);
        // A list's end entry has an empty name, so an empty name here means the range includes an
        // end entry. A list that was cut short has none.
        if (std::any_of(list.begin(), list.end(), [](const std::string &n) { return n.empty(); }))
            return false;
        // greater_equal makes adjacent_find stop at a pair whose left name is not below the right
        // one, so a repeated name fails just as a wrong order does: E001, E001 is found, E001,
        // E002 is not.
        return std::adjacent_find(list.begin(), list.end(), std::greater_equal<std::string>()) ==
               list.end();
    }
    // Keys waiting in the BIOS keyboard buffer, oldest first.
    static std::vector<uint16_t> waiting_keys() {
        std::vector<uint16_t> keys;
        // keyboard_take_word reports through this flag whether it took a key. The loop ends on 0,
        // which leaves the buffer empty, so a later call sees only keys pushed since. Unlike
        // waiting_characters, the whole word is kept, scan code included.
        int taken = 1;
        while (true) {
            uint16_t word = keyboard_take_word(&taken);
            if (!taken) break;
            keys.push_back(word);
        }
        return keys;
    }
};

TEST_F(WindowPairTest, TwoWindowsOnOneDirectoryShareItsList) {
    make_files("c/DOS", 6);
    // Sharing must not depend on whether the second window is shown, so both split settings are
    // tried and must give the same slot and pool ranges.
    for (uint8_t split : {uint8_t(1), uint8_t(0)}) {
        open_pair("C:\\DOS", "C:\\DOS", split);
        EXPECT_EQ(active_window.first_slot, 0) << int(split);
        EXPECT_EQ(active_window.end_slot, 7) << int(split); // six files and the end entry
        EXPECT_EQ(saved_window.first_slot, 0) << int(split);
        EXPECT_EQ(saved_window.end_slot, active_window.end_slot) << int(split);
        EXPECT_EQ(saved_window.pool_start, active_window.pool_start) << int(split);
        EXPECT_EQ(saved_window.pool_end, active_window.pool_end) << int(split);
    }
    // Both in the Palmtop location: the path as entered is the same.
    make_files("c/_DAT", 3);
    open_pair("/Palmtop", "/Palmtop", 1);
    EXPECT_EQ(saved_window.first_slot, 0);
    EXPECT_EQ(saved_window.end_slot, active_window.end_slot);
    // The Palmtop directory in the file view is another window's list.
    open_pair("/Palmtop", "C:\\_DAT", 1);
    // Ending at SLOT_COUNT means the other window's list was placed separately at the top of the
    // store. A shared list would start at slot 0, as in the case before.
    EXPECT_EQ(saved_window.end_slot, SLOT_COUNT);
    EXPECT_NE(saved_window.first_slot, 0);

    // A mark made in one window shows in the other.
    open_pair("C:\\DOS", "C:\\DOS", 1);
    // The mark is set straight in the store and nothing is read before the switch, so it can be
    // seen through the other window only because both ranges cover the same slots.
    file_entries[2].attributes |= ATTR_MARK;
    switch_window();
    EXPECT_EQ(active_window.first_slot, 0);
    EXPECT_EQ(file_entries[active_window.first_slot + 2].attributes & ATTR_MARK, ATTR_MARK);
}

// The store has 256 slots. D: needs 200 names and an end entry, slots 0 to 200, which leaves 55
// for the 101 entries of E:. The active list is kept whole and the other one is cut.
TEST_F(WindowPairTest, TwoListsThatFillTheStore) {
    make_dir("e");
    ASSERT_EQ(dos_map_drive('E', host("e").string()), 0);
    make_files("d", 200, "D");
    make_files("e", 100, "E");
    open_pair("D:\\", "E:\\", 1);

    EXPECT_EQ(active_window.first_slot, 0);
    EXPECT_EQ(active_window.end_slot, 201);
    EXPECT_EQ(name_at(0), "D000.TXT");
    EXPECT_EQ(name_at(199), "D199.TXT");
    EXPECT_EQ(name_at(200), "") << "the active list ends with its end entry";
    EXPECT_EQ(saved_window.first_slot, 201);
    EXPECT_EQ(saved_window.end_slot, SLOT_COUNT);
    EXPECT_TRUE(sorted_without_end_entry(201, SLOT_COUNT)) << "the 55 found first, in order";
    // The order check alone would accept leftovers of the other directory that happen to sort
    // correctly. The first letter proves that the slots hold names from E:.
    for (int slot = 201; slot < SLOT_COUNT; ++slot)
        EXPECT_EQ(file_entries[slot].name[0], 'E') << slot;
    // The two lists share the extra pool as well: the part of the lower list must end at or before
    // the start of the upper one, or one list's texts would overwrite the other's.
    EXPECT_LE(active_window.pool_end, saved_window.pool_start);

    // The other list was cut short: Other Window reads it again, now at the top.
    other_window();
    EXPECT_STREQ(current_path, "E:\\");
    EXPECT_EQ(active_window.first_slot, 0);
    // The roles are now reversed: E: gets its 101 slots in full and D: is cut to the remaining
    // 155.
    EXPECT_EQ(active_window.end_slot, 101);
    EXPECT_EQ(name_at(99), "E099.TXT");
    EXPECT_EQ(name_at(100), "");
    EXPECT_EQ(saved_window.first_slot, 101);
    EXPECT_EQ(saved_window.end_slot, SLOT_COUNT);
    EXPECT_TRUE(sorted_without_end_entry(101, SLOT_COUNT));
    for (int slot = 101; slot < SLOT_COUNT; ++slot)
        EXPECT_EQ(file_entries[slot].name[0], 'D') << slot;
}

TEST_F(WindowPairTest, AListCutShortIsReadAgainOnceThereIsRoom) {
    make_dir("e");
    ASSERT_EQ(dos_map_drive('E', host("e").string()), 0);
    make_files("d", 200, "D");
    make_files("e", 100, "E");
    make_files("c/A", 3, "A");
    open_pair("D:\\", "E:\\", 1);
    ASSERT_EQ(saved_window.first_slot, 201);

    // Only the active window changes, but the last listing filled the store.
    enter("C:\\A");
    // With the flag cleared, nothing asks for both windows to be read. The other list must be read
    // again because it was cut short, and not because a full redraw was requested.
    navigation.full_redraw = 0;
    refresh_windows(0);
    EXPECT_EQ(active_window.end_slot, 4);
    // C:\A takes only 4 slots, so all 101 entries of E: now fit at the top, in slots 155 to 255.
    EXPECT_EQ(saved_window.first_slot, SLOT_COUNT - 101);
    EXPECT_EQ(saved_window.end_slot, SLOT_COUNT);
    EXPECT_EQ(name_at(SLOT_COUNT - 101), "E000.TXT");
    EXPECT_EQ(name_at(SLOT_COUNT - 2), "E099.TXT");
    EXPECT_EQ(name_at(SLOT_COUNT - 1), "") << "complete now, with its end entry";
}

// 255 names and the end entry take exactly 256 slots. The other window is left with an empty
// range, first and end slot both SLOT_COUNT, so code that walks it must cope with no entries at
// all, not even an end entry.
TEST_F(WindowPairTest, ActiveListOfAllSlotsLeavesTheOtherWindowNone) {
    make_files("d", 255, "D");
    make_files("c/B", 3);
    open_pair("D:\\", "C:\\B", 1);
    EXPECT_EQ(active_window.end_slot, SLOT_COUNT);
    EXPECT_EQ(name_at(255), "");
    EXPECT_EQ(saved_window.first_slot, SLOT_COUNT);
    EXPECT_EQ(saved_window.end_slot, SLOT_COUNT);
    // The files of C:\B begin with F, so a listing of the other window that wrote into the full
    // store would show up here.
    for (int slot = 0; slot < 255; ++slot)
        ASSERT_EQ(file_entries[slot].name[0], 'D') << slot;
}

TEST_F(WindowPairTest, OtherWindowSwitchesInPlaceWhenBothListsAreKept) {
    make_files("c/A", 3, "A");
    make_files("c/B", 4, "B");
    open_pair("C:\\A", "C:\\B", 1);
    // Four names and the end entry: the other list begins at slot 251.
    ASSERT_EQ(saved_window.first_slot, SLOT_COUNT - 5);
    std::strcpy(file_entries[SLOT_COUNT - 5].name, "UNREAD"); // a read would replace it

    other_window();
    EXPECT_STREQ(current_path, "C:\\B");
    EXPECT_EQ(active_window.first_slot, SLOT_COUNT - 5);
    EXPECT_EQ(cursor_name(), "UNREAD");
    // The cursor is at slot 251, but the history holds its distance from the first slot, here 0,
    // which stays valid wherever the list is placed next.
    EXPECT_EQ(navigation.history[0].cursor_offset, 0);
    EXPECT_STREQ(other_path, "C:\\A");

    // With one window shown the other list is not kept: switching reads it.
    view_settings[VIEW_FILES].split = 0;
    // The setting exists twice, stored for the view and currently in force. Both are cleared so
    // that they agree, as they do after split_window.
    list_settings.split = 0;
    other_window();
    EXPECT_STREQ(current_path, "C:\\A");
    EXPECT_EQ(active_window.first_slot, 0);
    EXPECT_EQ(name_at(0), "A000.TXT");
}

TEST_F(WindowPairTest, CopyWindowPutsTheOtherWindowOnTheSameEntry) {
    make_files("c/DOS", 8);
    make_files("d", 3, "D");
    open_pair("C:\\DOS", "D:\\", 1);
    move_cursor(4);
    ASSERT_EQ(cursor_name(), "F004.TXT");

    copy_window();
    EXPECT_STREQ(other_path, "C:\\DOS");
    EXPECT_EQ(saved_window.first_slot, 0);
    EXPECT_EQ(saved_window.end_slot, active_window.end_slot);
    // The saved cursor is an offset from the saved window's first slot. The shared list starts at
    // 0, so offset and slot number are both 4 here.
    EXPECT_EQ(saved_window.cursor, 4);
    switch_window();
    EXPECT_STREQ(current_path, "C:\\DOS");
    EXPECT_EQ(cursor_name(), "F004.TXT");
}

TEST_F(WindowPairTest, SwapWindowRepaintsWithoutReadingWhenBothAreShown) {
    make_files("c/A", 3, "A");
    make_files("c/B", 3, "B");
    open_pair("C:\\A", "C:\\B", 1);
    uint8_t side = list_settings.side;
    std::strcpy(file_entries[0].name, "UNREAD");
    swap_window();
    EXPECT_EQ(list_settings.side, side ^ 1);
    EXPECT_EQ(name_at(0), "UNREAD");
    EXPECT_STREQ(current_path, "C:\\A") << "the cursor stays in the same window";
    EXPECT_EQ(window_pair.redraw_only, 0);

    // One window shown: the active window is read again.
    open_pair("C:\\A", "C:\\B", 0);
    // The same planted name as before, now expected to vanish: with one window shown, the swap has
    // to read the list again.
    std::strcpy(file_entries[0].name, "UNREAD");
    swap_window();
    EXPECT_EQ(name_at(0), "A000.TXT");
}

TEST_F(WindowPairTest, WindowModeInTheFileViewChangesOnlyTheActiveWindow) {
    make_files("c/A", 2);
    make_files("c/B", 2);
    open_pair("C:\\A", "C:\\B", 1);
    const uint8_t expected[] = {DISPLAY_NAMES, DISPLAY_DETAILS, DISPLAY_ICONS};
    for (uint8_t mode : expected) {
        window_mode();
        EXPECT_EQ(active_window.display_mode, mode);
        EXPECT_EQ(list_settings.display_mode, mode);
        EXPECT_EQ(saved_window.display_mode, DISPLAY_ICONS);
    }
    // The loop went once round the cycle and ended on icons, the mode the other window has. One
    // more step makes the two differ; otherwise the switches below could not show which mode
    // belongs to which window.
    window_mode();
    switch_window();
    EXPECT_EQ(list_settings.display_mode, DISPLAY_ICONS) << "the other window kept its mode";
    switch_window();
    EXPECT_EQ(list_settings.display_mode, DISPLAY_NAMES);
}

// In this view the mode is kept in the view's settings, not in the window, so it survives the
// switch and the window's own display_mode does not change.
TEST_F(WindowPairTest, WindowModeInThePalmtopViewChangesBothWindows) {
    make_files("c/_DAT", 3);
    open_pair("/Palmtop", "/Palmtop", 1);
    window_mode();
    EXPECT_EQ(view_settings[VIEW_PALMTOP].display_mode, DISPLAY_NAMES);
    EXPECT_EQ(list_settings.display_mode, DISPLAY_NAMES);
    EXPECT_EQ(active_window.display_mode, DISPLAY_ICONS) << "the file-view mode is untouched";
    switch_window();
    EXPECT_EQ(list_settings.display_mode, DISPLAY_NAMES);
}

// The store is filled by hand to follow one list as it moves: ten entries in slots 0 to 9, the
// cursor on slot 3 and one text in the pool. No refresh is called, so nothing is listed over these
// entries.
TEST_F(WindowPairTest, TheSavedCursorStaysOnItsEntryWhenItsListMoves) {
    make_dir("c/X");
    for (int slot = 0; slot < 10; ++slot) {
        std::snprintf(file_entries[slot].name, NAME_SIZE, "E%d", slot);
        file_entries[slot].extra_ref = 0;
    }
    std::strcpy(extra_pool + POOL_HEAD_SIZE, "Two");
    // Entry 2 refers to the pool text by its position, so the reference must be adjusted when the
    // text moves. Entry 0 holds a fixed value that is not a position and must not be shifted.
    file_entries[2].extra_ref = POOL_HEAD_SIZE;
    file_entries[0].extra_ref = EXTRA_PARENT;
    active_window.first_slot = 0;
    active_window.end_slot = 10;
    active_window.cursor = 3;
    active_window.pool_start = POOL_HEAD_SIZE;
    // "Two" with its terminating zero takes 4 bytes, which is why the moved pool part is expected
    // to start at POOL_SIZE - 4.
    active_window.pool_end = POOL_HEAD_SIZE + 4;
    enter("C:\\X");
    std::strcpy(other_path, "C:\\");
    saved_window.first_slot = 20;
    saved_window.end_slot = 30;

    // As the refresh moves the other list out of the way.
    switch_window();
    EXPECT_EQ(saved_window.cursor, 3);
    // move_list_to_top works on the active window, so the list is made active for the move and
    // then put back as the saved one.
    switch_window();
    move_list_to_top();
    switch_window();

    EXPECT_EQ(saved_window.first_slot, SLOT_COUNT - 10);
    EXPECT_EQ(saved_window.end_slot, SLOT_COUNT);
    EXPECT_EQ(saved_window.cursor, 3) << "still an offset from the first slot";
    EXPECT_EQ(saved_window.pool_end, POOL_SIZE);
    EXPECT_EQ(saved_window.pool_start, POOL_SIZE - 4);
    EXPECT_EQ(file_entries[SLOT_COUNT - 10].extra_ref, EXTRA_PARENT) << "fixed texts stay";
    // Entry 2 is now in slot 246 + 2 = 248, and its reference has to lead to the moved text.
    EXPECT_STREQ(entry_extra_name(SLOT_COUNT - 8), "Two");

    switch_window();
    EXPECT_STREQ(current_path, "C:\\X");
    // Becoming active turns the offset back into a slot: 246 + 3 = 249, which is SLOT_COUNT - 7.
    EXPECT_EQ(active_window.cursor, SLOT_COUNT - 7);
    EXPECT_EQ(cursor_name(), "E3");
}

TEST_F(WindowPairTest, HiddenKeepsTheCursorOnItsName) {
    make_files("c/H", 3);
    ASSERT_EQ(dos_set_attributes("C:\\H\\F000.TXT", 0x02), 0);
    enter("C:\\H");
    refresh_windows(0);
    ASSERT_EQ(names(0, 3), (std::vector<std::string>{"F001.TXT", "F002.TXT", ""}));
    move_cursor(1);
    ASSERT_EQ(cursor_name(), "F002.TXT");

    toggle_hidden();
    EXPECT_EQ(show_hidden_flag(), SHOW_HIDDEN);
    EXPECT_EQ(name_at(0), "F000.TXT");
    // F002.TXT moves from slot 1 to slot 2 once F000.TXT is listed. A cursor kept by slot would
    // now be on F001.TXT and, after the second toggle, on the end entry.
    EXPECT_EQ(cursor_name(), "F002.TXT");
    toggle_hidden();
    EXPECT_EQ(show_hidden_flag(), 0);
    EXPECT_EQ(cursor_name(), "F002.TXT");
}

TEST_F(WindowPairTest, DiskSpaceCountsTheFreeSpaceWhenSwitchedOn) {
    make_files("c/A", 2);
    dos_fault_free_space(8 * 1024 * 1024, 16 * 1024 * 1024);
    enter("C:\\A");
    refresh_windows(0);
    EXPECT_EQ(active_window.free_space, 0u);
    toggle_disk_space();
    EXPECT_EQ(list_settings.free_space, 1);
    // The count is in units of 1024 bytes: 8 * 1024 * 1024 bytes give 8192.
    EXPECT_EQ(active_window.free_space, 8192u);
    dos_fault_free_space(4 * 1024 * 1024, 16 * 1024 * 1024);
    toggle_disk_space();
    EXPECT_EQ(list_settings.free_space, 0);
    // A new count would have given 4096, so the old figure shows that none was made.
    EXPECT_EQ(active_window.free_space, 8192u) << "not counted while off";
}

TEST_F(WindowPairTest, SplitWindowStoresTheFlagForTheViewAndReadsTheOther) {
    make_files("c/A", 2, "A");
    make_files("c/B", 2, "B");
    open_pair("C:\\A", "C:\\B", 0);
    split_window();
    EXPECT_EQ(list_settings.split, 1);
    EXPECT_EQ(view_settings[VIEW_FILES].split, 1);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].split, 0);
    // Two names and the end entry take the last three slots, 253 to 255. The other directory is
    // listed when the second window appears.
    EXPECT_EQ(saved_window.first_slot, SLOT_COUNT - 3);
    EXPECT_EQ(name_at(SLOT_COUNT - 3), "B000.TXT");
    split_window();
    EXPECT_EQ(view_settings[VIEW_FILES].split, 0);
}

TEST_F(WindowPairTest, ExtraNamesToggleOnlyRepaints) {
    make_files("c/A", 2);
    enter("C:\\A");
    refresh_windows(0);
    uint8_t before = list_settings.extra_names;
    std::strcpy(file_entries[0].name, "UNREAD");
    toggle_extra_names();
    EXPECT_EQ(list_settings.extra_names, before ^ 1);
    EXPECT_EQ(name_at(0), "UNREAD");
    EXPECT_EQ(window_pair.redraw_only, 0);
}

TEST_F(WindowPairTest, RefreshWhileADialogHasTheFocusReadsNothing) {
    make_files("c/A", 2);
    enter("C:\\A");
    refresh_windows(0);
    std::strcpy(file_entries[0].name, "UNREAD");
    toolkit_set_focus(&path_prompt);
    app.reread_pending = 2;
    app.run_state = 1;
    app.reissue_key = 0x3C00;
    refresh_windows(0);
    EXPECT_EQ(name_at(0), "UNREAD");
    // The pending re-read and the run state are cleared even though nothing was read; only the key
    // waits.
    EXPECT_EQ(app.reread_pending, 0);
    EXPECT_EQ(app.run_state, 0);
    EXPECT_EQ(app.reissue_key, 0x3C00) << "kept until the main window has the focus";
    EXPECT_TRUE(waiting_keys().empty());

    // Just resumed: the read happens even so.
    app.just_resumed = 1;
    // The prompt still has the focus, so it is just_resumed alone that lets this refresh read.
    refresh_windows(0);
    EXPECT_EQ(name_at(0), "F000.TXT");
}

TEST_F(WindowPairTest, RefreshPushesTheKeyToReissue) {
    make_files("c/A", 1);
    enter("C:\\A");
    struct Case {
        uint16_t reissue;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {0x3C00, {0x3C00}},
        {KEY_CTRL_HELD, {KEY_CTRL_HELD, KEY_SEARCH_PREFIX}},
        {1, {}}, // only the other window's directory change
        {0, {}},
    };
    // waiting_keys empties the buffer, so no case sees the keys of the one before. The value 1
    // pushes nothing but is cleared like the others.
    for (const Case &c : cases) {
        app.reissue_key = c.reissue;
        refresh_windows(0);
        EXPECT_EQ(waiting_keys(), c.keys) << c.reissue;
        EXPECT_EQ(app.reissue_key, 0) << c.reissue;
    }
}

TEST_F(WindowPairTest, RefreshShowsAWaitingMessage) {
    make_files("c/A", 1);
    enter("C:\\A");
    std::strcpy(status_message, "C:\\A\\F000.TXT");
    refresh_windows(0);
    EXPECT_NE(screen_text_dump().find("C:\\A\\F000.TXT"), std::string::npos);
}

// A refresh clears the status line's row, so a drawn status line is out of date afterwards and
// the next idle round draws it again (after a resumption no key comes to ask for it); a waiting
// message is left as it is.
TEST_F(WindowPairTest, RefreshLeavesTheClearedStatusLineToBeDrawnAgain) {
    make_files("c/A", 1);
    enter("C:\\A");
    refresh_windows(0);
    draw_status_line();
    // These two checks come first because the search after the next refresh would also find
    // nothing if the status line had never been drawn.
    ASSERT_TRUE(status_line_up_to_date());
    ASSERT_NE(screen_text_dump().find(" marks"), std::string::npos);

    refresh_windows(0);
    EXPECT_EQ(screen_text_dump().find(" marks"), std::string::npos) << "the row was cleared";
    EXPECT_FALSE(status_line_up_to_date());

    std::strcpy(status_message, "C:\\A\\F000.TXT");
    refresh_windows(0);
    EXPECT_STREQ(status_message, "C:\\A\\F000.TXT");
}

TEST_F(WindowPairTest, AFilterNarrowsOneListingAndBecomesTheCaption) {
    make_files("c/A", 2);
    write_file("c/A/NOTE.DOC", "x");
    enter("C:\\A");
    std::strcpy(list_settings.filter_pattern, "*.DOC");
    refresh_windows(0);
    EXPECT_EQ(names(0, 2), (std::vector<std::string>{"NOTE.DOC", ""}));
    EXPECT_STREQ(active_window.caption, "*.DOC");
    // The pattern is back to all files after one listing, so the next refresh lists the whole
    // directory again.
    EXPECT_STREQ(list_settings.filter_pattern, "*.*");
}

// Two windows on one directory share its list: a re-read of the active window that asks to
// draw only that window (View Up at a root, with two windows shown) still repaints the other,
// which would otherwise keep showing rows the store no longer holds.
TEST_F(WindowPairTest, ARereadOfASharedListRepaintsTheOtherWindowToo) {
    make_files("c/A", 2);
    write_file("c/A/NOTE.DOC", "x");
    open_pair("C:\\A", "C:\\A", 1);
    std::strcpy(list_settings.filter_pattern, "*.DOC");
    refresh_windows(0);
    ASSERT_EQ(names(0, 2), (std::vector<std::string>{"NOTE.DOC", ""}));

    // Asks for the active window only; the repaint of the other must follow from the shared list.
    navigation.full_redraw = 0;
    refresh_windows(0);
    ASSERT_EQ(names(0, 4), (std::vector<std::string>{"F000.TXT", "F001.TXT", "NOTE.DOC", ""}));
    int windows_showing_f000 = 0, captions_of_the_filter = 0;
    for (const TextRun &run : screen_text_runs()) {
        std::string text = run.text;
        for (char &c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // rfind from position 0 tests whether the text begins with the name. Both windows should
        // show that row, hence the count of 2, and neither may still have the filter as its
        // caption.
        if (text.rfind("F000", 0) == 0) ++windows_showing_f000;
        if (text.find("*.DOC") != std::string::npos) ++captions_of_the_filter;
    }
    EXPECT_EQ(windows_showing_f000, 2);
    EXPECT_EQ(captions_of_the_filter, 0);
}

TEST_F(WindowPairTest, EnteringADirectoryRunsTheEnterCommandOfItsExtraTitle) {
    make_files("c/PROJ", 1);
    // The command is a key macro: the key it types shows that it ran.
    write_file("c/PROJ/_.KVN", ". Project#$m L#$m E\r\n");
    enter("C:\\PROJ");
    ASSERT_EQ(navigation.enter_command_request, 1);
    std::strcpy(command_request.options, "dr");
    refresh_windows(0);
    EXPECT_EQ(navigation.enter_command_request, 0);
    EXPECT_STREQ(active_window.caption, "Project#$m L#$m E");
    // The title holds two macros after # signs, one typing L and one typing E. Only E arrives, so
    // the first was not run on entering.
    EXPECT_EQ(waiting_characters(), "E");

    // A re-read of the same directory runs nothing.
    refresh_windows(0);
    // The check above emptied the buffer, so an E found here could only come from the second
    // refresh.
    EXPECT_EQ(waiting_characters(), "");
}

} // namespace
