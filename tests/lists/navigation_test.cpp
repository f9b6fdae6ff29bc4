// Directory navigation on temporary drives: composing paths, the history with its cursor
// offsets, bare drives, the effects of entering a path, View Up, the history back step and
// the drive keys.
#include "lists/navigation.h"

#include "window_fixture.h"

#include <algorithm>

#include "lists/util.h"
#include "palmtop/dos.h"

namespace {

constexpr uint16_t KEY_ESC = 0x1B;
// The code history_back leaves in app.current_key, as the history tests check. On the next press
// the helper below moves it to previous_key, and that is how a repeated press is told from a first
// one.
constexpr uint16_t KEY_HISTORY_BACK = 0x011B;

class NavigationTest : public WindowFixture {
  protected:
    // One Shift+Esc as the key dispatch delivers it: the key before becomes previous_key.
    static void press_history_back() {
        // The copy has to come before the overwrite. Otherwise the code left by the last press is
        // lost and history_back cannot see that the presses follow each other directly.
        app.previous_key = app.current_key;
        app.current_key = KEY_ESC;
        history_back();
    }
    // The key matters to view_up: the tests below get different results for Esc, "\" and "|".
    static void press_view_up(uint16_t key) {
        app.previous_key = app.current_key;
        app.current_key = key;
        view_up();
    }
    // DOS reports the current directory without the drive and the leading "\", so both are put in
    // front here. Drive 0 in the directory call means the current drive, while the current drive
    // number counts from A = 0, so 2 gives "C:\".
    std::string dos_current() {
        char buffer[64] = {};
        dos_current_dir(0, buffer);
        return std::string(1, char('A' + dos_current_drive())) + ":\\" + buffer;
    }
};

TEST_F(NavigationTest, ComposesThePathFromTheCurrentOne) {
    // A 58-character start: a step of 4 more still fits, one of 5 would reach 63.
    std::string long_dir = "C:";
    // The length is built up as 2 for the drive, 5 * 9 = 45 for the directories and 11 for the
    // last part, which makes 58. Counting the separator, the step "ABCD" gives a path of 63
    // characters and is taken, while "ABCDE" would give 64 and is refused.
    for (char letter : {'L', 'M', 'N', 'O', 'P'})
        long_dir += "\\" + std::string(8, letter);
    long_dir += "\\QQQQQQQ.QQ";
    ASSERT_EQ(long_dir.size(), 58u);
    const std::string too_long = "C:\\" + std::string(61, 'X');
    // Both start and step go through enter(), so a start with a last "\" is shortened before the
    // step is applied to it.
    struct Case {
        std::string start;
        std::string step;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\DOS", "SUB", "C:\\DOS\\SUB"},
        {"C:\\DOS", "\\", "C:\\"},
        {"C:\\DOS", "\\TMP", "C:\\TMP"},
        {"C:\\DOS", "D:\\WORK", "D:\\WORK"},
        {"C:\\DOS", "C:\\DOS\\", "C:\\DOS"}, // a last "\" is dropped
        {"D:\\WORK", "C:\\", "C:\\"},        // except at a root
        {"C:\\DOS", "d:\\work\\new", "D:\\WORK\\NEW"},
        {"C:\\DOS", "X", "C:\\DOS\\X"}, // one character is always a step
        {"C:\\", "SUB", "C:\\SUB"},
        {"*C:\\DOC", "\\TMP", "*C:\\TMP"}, // the drive part of a remote path is three long
        {"*C:\\DOC\\", "*C:\\DOC\\", "*C:\\DOC"},
        {"*C:\\", "*C:\\", "*C:\\"},
        {long_dir, "ABCD", long_dir + "\\ABCD"},
        {long_dir, "ABCDE", long_dir},    // would be 63 characters: ignored
        {"C:\\DOS", too_long, "C:\\DOS"}, // no buffer holds it: nothing changes
    };
    for (const Case &c : cases) {
        // Each case begins with a fresh history, so no path from an earlier case can influence the
        // result.
        reset_navigation();
        // Remote paths must not reach the link: their entry effects are kept off.
        navigation.entry_effects = c.start[0] == '*' ? 0 : 1;
        enter(c.start.c_str());
        enter(c.step.c_str());
        EXPECT_STREQ(current_path, c.expected.c_str()) << c.start << " + " << c.step;
        // For plain paths the history entry, the current path and the resolved path are the same
        // text. They differ for a location such as "/Palmtop", which a later test covers.
        EXPECT_STREQ(navigation.history[0].path, c.expected.c_str()) << c.start << " + " << c.step;
        EXPECT_STREQ(resolved_path, c.expected.c_str()) << c.start << " + " << c.step;
    }
}

TEST_F(NavigationTest, BareDrivesGoWhereTheHistoryWasOnThatDrive) {
    make_dir("d/WORK");
    make_dir("c/DOS");
    enter("D:\\WORK");
    enter("D:\\A^B"); // a "^" path is never a drive's remembered place
    enter("C:\\DOS");
    // The history is now C:\DOS, D:\A^B, D:\WORK. The search for drive D: passes over the newer
    // "^" path and takes D:\WORK.
    enter("D:");
    EXPECT_STREQ(current_path, "D:\\WORK");
    enter("c:"); // letters match in either case
    EXPECT_STREQ(current_path, "C:\\DOS");
    enter("E:"); // no E: path in the history: the drive's root
    EXPECT_STREQ(current_path, "E:\\");
    // The history holds the composed root, not the "E:" that was entered.
    EXPECT_EQ(history_find("E:\\"), 0);
}

TEST_F(NavigationTest, HistoryKeepsEightPathsNewestFirstWithTheirCursorOffsets) {
    const char *paths[] = {"C:\\P1", "C:\\P2", "C:\\P3", "C:\\P4", "C:\\P5",
                           "C:\\P6", "C:\\P7", "C:\\P8", "C:\\P9"};
    // Nine paths go into eight places. Path Pn gets offset n + 9, so P4 has 13 and P9 has 18, and
    // each offset can be recognized after its entry has moved.
    for (int i = 0; i < 9; ++i) {
        enter(paths[i]);
        navigation.history[0].cursor_offset = uint16_t(10 + i); // as a listing stores it
    }
    for (int i = 0; i < HISTORY_SIZE; ++i)
        EXPECT_STREQ(navigation.history[i].path, paths[8 - i]) << i;
    // history_find returns HISTORY_SIZE, one past the last index, for a path it does not find.
    EXPECT_EQ(history_find("C:\\P1"), HISTORY_SIZE) << "the ninth path drops the oldest";

    enter("C:\\P4"); // revisited: moved to the front, no duplicate, its offset restored
    EXPECT_STREQ(navigation.history[0].path, "C:\\P4");
    EXPECT_EQ(navigation.history[0].cursor_offset, 13);
    const char *expected[] = {"C:\\P4", "C:\\P9", "C:\\P8", "C:\\P7",
                              "C:\\P6", "C:\\P5", "C:\\P3", "C:\\P2"};
    // Each offset must travel with its path: P4 brings its 13 to the front, and the entries that
    // were newer than P4 move back one place with theirs.
    const uint16_t offsets[] = {13, 18, 17, 16, 15, 14, 12, 11};
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        EXPECT_STREQ(navigation.history[i].path, expected[i]) << i;
        EXPECT_EQ(navigation.history[i].cursor_offset, offsets[i]) << i;
    }

    // The front entry held 13 just before this, so a 0 here shows that the new entry does not
    // inherit the offset of the one it pushes back.
    enter("C:\\NEW"); // a path the history does not know starts at offset 0
    EXPECT_EQ(navigation.history[0].cursor_offset, 0);
}

TEST_F(NavigationTest, EnteringANewPathCreatesADirectoryOrAnLzhArchive) {
    struct Case {
        const char *path;
        bool directory;
        bool file;
    };
    // The extension decides what entering a missing path makes: none gives a directory and .LZH an
    // empty file, while .ZIP and .ARJ give nothing. The path becomes the current one in each case,
    // even where nothing could be made.
    const Case cases[] = {
        {"C:\\NEW", true, false},
        {"C:\\NEW.LZH", false, true},
        {"C:\\NEW.ZIP", false, false},
        {"C:\\NEW.ARJ", false, false},
        {"C:\\MISSING\\DEEP", false, false}, // no parent: fails harmlessly
    };
    for (const Case &c : cases) {
        enter("C:\\");
        enter(c.path);
        EXPECT_STREQ(current_path, c.path);
        std::string place;
        // place is examined only if the lookup returned 0, so a path without a host counterpart
        // counts as neither directory nor file.
        bool exists = dos_host_path(c.path, &place) == 0;
        EXPECT_EQ(exists && std::filesystem::is_directory(place), c.directory) << c.path;
        EXPECT_EQ(exists && std::filesystem::is_regular_file(place), c.file) << c.path;
        if (c.file && exists) {
            EXPECT_EQ(std::filesystem::file_size(place), 0u) << c.path;
        }
        EXPECT_EQ(navigation.enter_command_request, 1) << c.path;
        navigation.enter_command_request = 0;
    }
}

TEST_F(NavigationTest, EnteringAnExistingArchiveLeavesItsContents) {
    write_file("c/OLD.LZH", "archive bytes");
    enter("C:\\OLD.LZH");
    // The 13 bytes written above must survive: only a missing archive may be created as an empty
    // file.
    EXPECT_EQ(std::filesystem::file_size(host("c/OLD.LZH")), 13u);
}

TEST_F(NavigationTest, EntryEffectsSwitchOnExtraNamesAndResetTheFilter) {
    make_dir("c/A");
    // A filter other than "*.*" is set first, so that the reset done by entering the path can be
    // seen.
    std::strcpy(list_settings.filter_pattern, "*.TXT");
    enter("C:\\A");
    EXPECT_EQ(list_settings.extra_names, 1);
    EXPECT_EQ(navigation.full_redraw, 1) << "extra names were off";
    EXPECT_STREQ(list_settings.filter_pattern, "*.*");
    EXPECT_EQ(app.run_state, 1);
    EXPECT_EQ(navigation.enter_command_request, 1);

    // The same path again asks for no enter command; with effects off nothing is made.
    navigation.enter_command_request = 0;
    enter("C:\\A");
    EXPECT_EQ(navigation.enter_command_request, 0);
    // Switching the effects off stops the creation and the enter command request, but enter()
    // still composes and stores the path. The path composing test relies on this for its remote
    // cases.
    navigation.entry_effects = 0;
    enter("C:\\OTHER");
    EXPECT_FALSE(std::filesystem::exists(host("c/OTHER")));
    EXPECT_EQ(navigation.enter_command_request, 0);
}

TEST_F(NavigationTest, EnteringLoadsTheViewOfThePathAndChangesDirectory) {
    make_dir("c/DOS");
    // The two views differ in each field, so the checks show which one was loaded. The sort key is
    // stored as 7 and expected modulo SORT_KEY_COUNT, because loading brings it into range.
    view_settings[VIEW_FILES] = ViewSettings{DISPLAY_NAMES, 1, 7, 1};
    view_settings[VIEW_PALMTOP] = ViewSettings{DISPLAY_DETAILS, 0, SORT_DATE, 0};
    // This mode differs from those of both views. The files view must therefore take its mode from
    // the window, not from the DISPLAY_NAMES stored in its settings.
    active_window.display_mode = DISPLAY_ICONS;

    enter("/Palmtop");
    EXPECT_EQ(view, VIEW_PALMTOP);
    // The history keeps the location name, while current_path and resolved_path hold the directory
    // behind it.
    EXPECT_STREQ(navigation.history[0].path, "/Palmtop");
    EXPECT_STREQ(current_path, "C:\\_DAT");
    EXPECT_STREQ(resolved_path, "C:\\_DAT");
    EXPECT_EQ(list_settings.display_mode, DISPLAY_DETAILS); // the Palmtop view's shared mode
    EXPECT_EQ(list_settings.split, 0);
    EXPECT_EQ(list_settings.sort_key, SORT_DATE);
    EXPECT_EQ(dos_current(), "C:\\_DAT");

    enter("C:\\DOS");
    EXPECT_EQ(view, VIEW_FILES);
    EXPECT_EQ(list_settings.display_mode, DISPLAY_ICONS); // the window's own mode
    EXPECT_EQ(list_settings.split, 1);
    EXPECT_EQ(list_settings.sort_key, 7 % SORT_KEY_COUNT);
    EXPECT_EQ(list_settings.reverse, 1);
    EXPECT_EQ(dos_current(), "C:\\DOS");

    // A "^" in the path is enough to select the Palmtop view, even though the path starts with a
    // drive.
    enter("C:\\A^B");
    EXPECT_EQ(view, VIEW_PALMTOP);
}

TEST_F(NavigationTest, ViewUpPutsTheCursorOnTheDirectoryLeft) {
    make_files("c/A/B", 3);
    make_files("c/A", 2);
    make_files("c", 2);
    enter("C:\\A\\B");
    refresh_windows(0);

    // No refresh follows the press: view_up has the parent listed itself, and that listing finds
    // the name "B" and clears cursor_return_name.
    press_view_up(KEY_ESC);
    EXPECT_STREQ(current_path, "C:\\A");
    EXPECT_EQ(cursor_name(), "B");
    EXPECT_STREQ(list_settings.cursor_return_name, "") << "the listing used it";

    enter("C:\\A\\B");
    refresh_windows(0);
    // From C:\A\B the "\" key goes to the root in one step, so the cursor belongs on A, the entry
    // of the root that leads to the directory left, and not on B.
    press_view_up('\\');
    EXPECT_STREQ(current_path, "C:\\");
    EXPECT_EQ(cursor_name(), "A");

    // At a root "\" only moves the cursor to the first entry.
    active_window.cursor = int16_t(active_window.first_slot + 2);
    press_view_up('\\');
    EXPECT_STREQ(current_path, "C:\\");
    EXPECT_EQ(active_window.cursor, active_window.first_slot);
}

TEST_F(NavigationTest, ViewUpWithTheBarKeepsTheDirectory) {
    make_files("c/A/B", 2);
    enter("C:\\A\\B");
    refresh_windows(0);
    press_view_up('|');
    EXPECT_STREQ(current_path, "C:\\A\\B");
    EXPECT_STREQ(navigation.history[0].path, "C:\\A\\B");
}

TEST_F(NavigationTest, ViewUpInThePalmtopLocationOnlyMovesTheCursor) {
    make_files("c/_DAT", 4);
    enter("/Palmtop");
    refresh_windows(0);
    // The cursor is moved off the first entry so that its return there can be seen. The location
    // has no parent to go to, so this is all Esc does.
    active_window.cursor = int16_t(active_window.first_slot + 3);
    press_view_up(KEY_ESC);
    EXPECT_STREQ(navigation.history[0].path, "/Palmtop");
    EXPECT_EQ(active_window.cursor, active_window.first_slot);
}

TEST_F(NavigationTest, ViewUpRunsTheLeaveCommandOfTheExtraTitle) {
    make_files("c/PROJ/SUB", 1);
    enter("C:\\PROJ\\SUB");
    refresh_windows(0);
    // The commands are key macros: what they typed shows that they ran.
    std::strcpy(active_window.caption, "Project#$m L#$m E");
    // Leftover request values are planted here to show that running the leave command clears them.
    std::strcpy(command_request.options, "dr");
    command_request.open_flag = 1;
    press_view_up(KEY_ESC);
    EXPECT_STREQ(current_path, "C:\\PROJ\\SUB") << "the leave command replaces going up";
    EXPECT_EQ(waiting_characters(), "L");
    EXPECT_STREQ(command_request.options, "");
    EXPECT_EQ(command_request.open_flag, 0);

    // An empty leave command goes up; "\" never runs it.
    enter("C:\\PROJ\\SUB");
    refresh_windows(0);
    std::strcpy(active_window.caption, "Project##$m E");
    press_view_up(KEY_ESC);
    EXPECT_STREQ(current_path, "C:\\PROJ");
    std::strcpy(active_window.caption, "Project#$m L");
    press_view_up('\\');
    EXPECT_STREQ(current_path, "C:\\");
    EXPECT_EQ(waiting_characters(), "");
}

TEST_F(NavigationTest, CaptionCommandFields) {
    struct Case {
        const char *caption;
        int field;
        int result;
        const char *text;
    };
    // A field that is present but empty returns 0, and a missing one returns -1. The enter command
    // runs to the end of the caption, so a further "#" belongs to it.
    const Case cases[] = {
        {"Title#LEAVE#ENTER", CAPTION_LEAVE_COMMAND, 0, "LEAVE"},
        {"Title#LEAVE#ENTER", CAPTION_ENTER_COMMAND, 0, "ENTER"},
        {"Title#LEAVE#ENTER#MORE", CAPTION_ENTER_COMMAND, 0, "ENTER#MORE"},
        {"Title#LEAVE", CAPTION_LEAVE_COMMAND, 0, "LEAVE"},
        {"Title#LEAVE", CAPTION_ENTER_COMMAND, -1, ""},
        {"Title##", CAPTION_ENTER_COMMAND, 0, ""},
        {"Title", CAPTION_LEAVE_COMMAND, -1, ""},
    };
    for (const Case &c : cases) {
        // The buffer starts with other text to show that caption_command empties it even when it
        // returns -1.
        char text[CAPTION_SIZE] = "garbage";
        EXPECT_EQ(caption_command(text, c.caption, c.field), c.result) << c.caption;
        EXPECT_STREQ(text, c.text) << c.caption;
    }
}

TEST_F(NavigationTest, HistoryBackStepsFurtherWithEachPress) {
    const char *paths[] = {"C:\\H1", "C:\\H2", "C:\\H3", "C:\\H4", "C:\\H5"};
    for (const char *path : paths)
        make_dir(std::string("c/") + (path + 3));
    for (const char *path : paths)
        enter(path);
    refresh_windows(0);
    // History: H5 H4 H3 H2 H1. Each jump moves its target to the front.
    const char *expected[] = {"C:\\H4", "C:\\H3", "C:\\H2"};
    for (int press = 0; press < 3; ++press) {
        press_history_back();
        EXPECT_STREQ(current_path, expected[press]) << press;
        EXPECT_EQ(navigation.history_index, press + 1);
        EXPECT_EQ(app.current_key, KEY_HISTORY_BACK);
    }
    // Another key in between starts again from entry 1.
    app.current_key = 'x';
    press_history_back();
    EXPECT_EQ(navigation.history_index, 1);
    EXPECT_STREQ(current_path, "C:\\H3");
}

TEST_F(NavigationTest, HistoryBackStopsAtTheLastEntry) {
    for (int i = 0; i < HISTORY_SIZE; ++i) {
        std::string name = "H" + std::to_string(i);
        make_dir("c/" + name);
        enter(("C:\\" + name).c_str());
    }
    refresh_windows(0);
    // Ten presses are more than the entries behind the first one, so the index must stay at the
    // last entry instead of running past the array.
    for (int press = 0; press < 10; ++press)
        press_history_back();
    EXPECT_EQ(navigation.history_index, HISTORY_SIZE - 1);
}

TEST_F(NavigationTest, HistoryBackSkipsTheOtherWindowsPathWithTwoWindows) {
    for (const char *name : {"H1", "H2", "H3", "OTHER"})
        make_dir(std::string("c/") + name);
    enter("C:\\H1");
    enter("C:\\H2");
    enter("C:\\H3");
    open_pair("C:\\H3", "C:\\OTHER", 1);
    // History: H3 OTHER H2 H1; entry 1 is the other window's path.
    ASSERT_STREQ(navigation.history[1].path, "C:\\OTHER");
    // The first press would normally take entry 1. That path is already shown in the other window,
    // so the index goes straight on to 2.
    press_history_back();
    EXPECT_EQ(navigation.history_index, 2);
    EXPECT_STREQ(current_path, "C:\\H2");
    EXPECT_STREQ(other_path, "C:\\OTHER");
}

TEST_F(NavigationTest, HistoryBackOnAnEmptyEntryStays) {
    make_dir("c/ONLY");
    enter("C:\\ONLY");
    refresh_windows(0);
    press_history_back();
    EXPECT_STREQ(current_path, "C:\\ONLY");
    // The key code is replaced even when there is nowhere to go back to.
    EXPECT_EQ(app.current_key, KEY_HISTORY_BACK);
}

TEST_F(NavigationTest, DriveKeys) {
    make_files("d/WORK", 2);
    make_files("c/_DAT", 2);
    enter("D:\\WORK");
    enter("C:\\");
    refresh_windows(0);
    struct Case {
        int digit;
        const char *history_path;
    };
    // The digit counts drive letters from A = 1, so 4 is D: and 6 is F:, and 0 is the Palmtop
    // location. Key 4 returns to D:\WORK from the history, while A: and F: have no entry there and
    // open at their roots.
    const Case cases[] = {
        {4, "D:\\WORK"}, {3, "C:\\"}, {0, "/Palmtop"}, {1, "A:\\"}, {6, "F:\\"},
    };
    for (const Case &c : cases) {
        go_to_drive_key(c.digit);
        EXPECT_STREQ(navigation.history[0].path, c.history_path) << c.digit;
    }
    go_to_drive_key(2); // not a drive key
    EXPECT_STREQ(navigation.history[0].path, "F:\\");
}

TEST_F(NavigationTest, RevisitingRestoresTheCursor) {
    make_files("c/A", 6);
    enter("C:\\A");
    refresh_windows(0);
    move_cursor(4);
    ASSERT_EQ(cursor_name(), "F004.TXT");
    // Listing another directory in between replaces the list and its cursor, so the position in
    // C:\A can only come back from the offset kept with its history entry.
    enter("C:\\");
    refresh_windows(0);
    enter("C:\\A");
    refresh_windows(0);
    EXPECT_EQ(cursor_name(), "F004.TXT");
}

} // namespace
