// The window display read back from the screen's text runs: page geometry and paging, the
// detail column and its deferral, titles and free space, entry styles and glyphs, extra
// names, icon labels, the cursor's side effects and the quick search.
#include "lists/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/menus.h"
#include "app/objects.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace {

// Draws into the screen held in memory and reads back its text runs and pixels to check what the
// user would see. A test calls start, which resets the shared globals, then changes settings,
// fills slots with put or fill_list, and draws. The expected places come from the small geometry
// helpers, which take a row of the page and not a slot. start has to come first, since it would
// undo earlier settings, and draw_windows comes before draw_cursor, which adds the highlight to
// entries already drawn.
constexpr uint8_t RO = 0x01, HID = 0x02, SYS = 0x04, DIR = 0x10, ARC = 0x20;
constexpr uint16_t KEY_DOWN = 0x5000;

// Seven bits of years since 1980, four of month and five of day. 17 May 2003 gives 23 << 9 | 5 <<
// 5 | 17 = 2EB1h. Years before 1980 do not fit.
uint16_t dos_date(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}
// Seconds are kept in steps of two, so an odd second is lost. 17:05:42 gives 17 << 11 | 5 << 5 |
// 21 = 88B5h.
uint16_t dos_time(int hour, int minute, int second) {
    return uint16_t(hour << 11 | minute << 5 | second / 2);
}

// Start state: nothing on the screen, C:\DOC in the active window, the given mode and split.
void start(uint8_t mode, uint8_t split = 0, uint8_t side = 0) {
    // The resets run before anything is set, so that no test sees the state of the one before and
    // no reset can wipe the values given here.
    system_manager_reset();
    screen_reset();
    reset_file_list();
    reset_navigation();
    reset_display();
    reset_menu_state();
    reset_app_state();
    list_settings.display_mode = mode;
    list_settings.split = split;
    list_settings.side = side;
    // The same folder goes into all three path buffers, so it does not matter which of them the
    // code under test reads.
    std::strcpy(navigation.history[0].path, "C:\\DOC");
    std::strcpy(current_path, "C:\\DOC");
    std::strcpy(resolved_path, "C:\\DOC");
}

// Writes one slot and leaves the window bounds alone. A test that does not use fill_list must set
// end_slot itself, or the entry may lie outside the list.
void put(int slot, const char *name, uint8_t attributes = ARC, int32_t size = 0, uint16_t date = 0,
         uint16_t time = 0, uint16_t extra_ref = 0) {
    FileEntry &e = file_entries[slot];
    // Clearing the whole entry also provides the terminator: strncpy writes at most NAME_SIZE - 1
    // bytes and the last one stays zero.
    std::memset(&e, 0, sizeof e);
    std::strncpy(e.name, name, NAME_SIZE - 1);
    e.attributes = attributes;
    e.size = size;
    e.date = date;
    e.time = time;
    e.extra_ref = extra_ref;
}

// A list of `count` files F00.TXT ... from slot `first`, and its end entry.
void fill_list(int first, int count, int cursor) {
    // Sizes run from 100 upwards, so a size read back from the screen tells which entry was drawn:
    // F04.TXT shows 104.
    for (int i = 0; i < count; i++) {
        char name[NAME_SIZE];
        // A list holds at most 256 entries, so three digits always suffice.
        std::snprintf(name, sizeof name, "F%02u.TXT", unsigned(i) % 1000u);
        put(first + i, name, ARC, 100 + i, dos_date(2003, 5, 17), dos_time(17, 5, 42));
    }
    // The end entry takes a slot of its own, so 60 files from slot 0 fill slots 0 to 60 and
    // end_slot becomes 61.
    put(first + count, "", 0);
    active_window.first_slot = int16_t(first);
    active_window.end_slot = int16_t(first + count + 1);
    active_window.cursor = int16_t(cursor);
    // The page depends on the bounds and the cursor, so it is worked out after they are set.
    recompute_page();
}

// An extra name stored in the pool; returns its offset.
uint16_t pool_text(uint16_t offset, const char *text) {
    // No length check: the caller picks an offset with enough room behind it. The offset comes
    // back so that the call can stand directly in a put.
    std::strcpy(extra_pool + offset, text);
    return offset;
}

const TextRun *run_at(int x, int y) {
    // The vector is static so that the returned pointer outlives the call. It holds until the next
    // run_at, which replaces the runs; the helpers below copy what they need at once.
    static std::vector<TextRun> runs;
    runs = screen_text_runs();
    for (const TextRun &r : runs)
        if (r.x == x && r.y == y) return &r;
    return nullptr;
}
// A missing run gives a marker of its own, so a test can tell a place never drawn from one drawn
// with spaces.
std::string text_at(int x, int y) {
    const TextRun *r = run_at(x, y);
    return r ? r->text : std::string("<none>");
}
// A missing run gives -1, which differs from STYLE_NORMAL, so a check for plain style also proves
// that something was drawn.
int style_at(int x, int y) {
    const TextRun *r = run_at(x, y);
    return r ? r->style : -1;
}
// Every run of the screen's row y, joined with "|".
std::string row_texts(int y) {
    std::string all;
    for (const TextRun &r : screen_text_runs())
        if (r.y == y) all += (all.empty() ? "" : "|") + r.text;
    return all;
}

// List-mode positions of page row r in the window's half s.
int names_x(int r, int s = 0) {
    // Twelve rows to a column, columns 160 apart. Row 46 is in column 3, so x is 480 + 16 = 496;
    // the right half adds 320.
    return 160 * (r / 12) + 320 * s + 16;
}
int details_x(int r, int s = 0) {
    // A detail column is as wide as a half window, so row 13 of a full window and row 0 of the
    // right half share x = 318 + 12 = 330.
    return 318 * (r / 12 + s) + 12;
}
int row_y(int r) {
    // The row counts from the top of its column: row 46 is the 11th line there, at 13 * 10 + 23 =
    // 153.
    return 13 * (r % 12) + 23;
}

TEST(DisplayGeometry, PageSizeByModeAndSplit) {
    // Splitting the window halves the page in each of the three modes, because half of the columns
    // are gone.
    const struct {
        uint8_t mode, split;
        int page;
    } cases[] = {{DISPLAY_ICONS, 0, 16}, {DISPLAY_ICONS, 1, 8},    {DISPLAY_NAMES, 0, 48},
                 {DISPLAY_NAMES, 1, 24}, {DISPLAY_DETAILS, 0, 24}, {DISPLAY_DETAILS, 1, 12}};
    for (const auto &c : cases) {
        start(c.mode, c.split);
        EXPECT_EQ(page_size(), c.page) << int(c.mode) << " split " << int(c.split);
    }
}

TEST(DisplayGeometry, PagesAlignToMultiplesOfThePageFromTheFirstSlot) {
    // A page starts a whole number of pages after the first slot, not at a multiple of the page
    // size in the store. For first 100, cursor 117 and a page of 8, the distance 17 holds two
    // pages, so the page starts at 116 and the cursor is on row 1.
    const struct {
        uint8_t mode, split;
        int first, cursor, page_first, row;
    } cases[] = {
        {DISPLAY_DETAILS, 1, 0, 13, 12, 1},  // the example: first + 13 with P = 12
        {DISPLAY_DETAILS, 1, 30, 43, 42, 1}, // a list that does not start at slot 0
        {DISPLAY_DETAILS, 0, 30, 53, 30, 23},
        {DISPLAY_NAMES, 0, 0, 48, 48, 0},
        {DISPLAY_ICONS, 1, 100, 117, 116, 1},
        {DISPLAY_NAMES, 1, 10, -1, 10, 0}, // no cursor chosen yet: the first page
    };
    for (const auto &c : cases) {
        start(c.mode, c.split);
        active_window.first_slot = int16_t(c.first);
        // The bound is wide enough for each cursor in the table, so that no clamping takes part in
        // the result.
        active_window.end_slot = 256;
        active_window.cursor = int16_t(c.cursor);
        recompute_page();
        EXPECT_EQ(display.page_first, c.page_first) << c.cursor;
        EXPECT_EQ(display.cursor_row, c.row) << c.cursor;
    }
}

TEST(DisplayPaging, MoveCursorClampsAndPages) {
    const struct {
        uint8_t mode, split;
        int cursor, move, expected, page_first;
    } cases[] = {
        {DISPLAY_ICONS, 0, 0, 8, 8, 0},       // Down in icons, one window: next row of 8
        {DISPLAY_ICONS, 1, 0, 4, 4, 0},       // with two windows: next row of 4
        {DISPLAY_ICONS, 1, 5, 4, 9, 8},       // past the page of 8
        {DISPLAY_NAMES, 0, 47, 1, 48, 48},    // the next page
        {DISPLAY_DETAILS, 0, 3, -10, 0, 0},   // clamped at the first entry
        {DISPLAY_DETAILS, 0, 3, 999, 60, 48}, // clamped at the end entry (the last one)
        {DISPLAY_DETAILS, 1, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.cursor) + " by " +
                     std::to_string(c.move));
        start(c.mode, c.split);
        // Sixty files and the end entry make 60 the highest cursor. A move by 999 stops there, on
        // the page that starts at 48 when a page holds 24.
        fill_list(0, 60, c.cursor); // slots 0-59 and the end entry in 60
        draw_windows(0);
        move_cursor(c.move);
        EXPECT_EQ(active_window.cursor, c.expected);
        EXPECT_EQ(display.page_first, c.page_first);
        // The history keeps the cursor as an offset from the first slot. The list starts at slot 0
        // here, so the offset equals the slot.
        EXPECT_EQ(navigation.history[0].cursor_offset, c.expected);
    }
}

TEST(DisplayPaging, APageChangeRedrawsTheListAndAMoveWithinRedrawsTwoEntries) {
    start(DISPLAY_NAMES);
    fill_list(0, 60, 46);
    draw_windows(0);
    // draw_windows paints the entries without the highlight; draw_cursor(1) adds it. Without this
    // call there would be no inverse entry for the first move to clear.
    draw_cursor(1);
    EXPECT_EQ(style_at(names_x(46), row_y(46)), STYLE_INVERSE);
    // Slots 46 and 47 share the page of 48, so this move has to clear the old entry and highlight
    // the new one.
    move_cursor(1);
    EXPECT_EQ(style_at(names_x(46), row_y(46)), STYLE_NORMAL);
    EXPECT_EQ(text_at(names_x(47), row_y(47)), "F47     .TXT");
    EXPECT_EQ(style_at(names_x(47), row_y(47)), STYLE_INVERSE);
    move_cursor(1); // to 48: the second page, which starts with the cursor
    EXPECT_EQ(display.page_first, 48);
    EXPECT_EQ(text_at(names_x(0), row_y(0)), "F48     .TXT");
    EXPECT_EQ(style_at(names_x(0), row_y(0)), STYLE_INVERSE);
    EXPECT_EQ(text_at(names_x(11), row_y(11)), "F59     .TXT");
    EXPECT_EQ(text_at(names_x(12), row_y(12)), "            "); // the end entry
    EXPECT_EQ(text_at(names_x(13), row_y(13)), "<none>");       // nothing past the list
}

TEST(DisplayPaging, IconCursorFramesTheCellOfTheMovedRow) {
    for (uint8_t split : {0, 1}) {
        start(DISPLAY_ICONS, split);
        fill_list(0, 20, 0);
        draw_windows(0);
        // One grid row down: four cells when the window is split, eight when it is not. Either way
        // the cursor lands in column 0 of row 1.
        int step = split ? 4 : 8;
        move_cursor(step);
        // The outer frame of the cell in column 0, grid row 1.
        const Pixel *p = screen_pixels();
        // Grid rows are 76 pixels apart, so the top edge of the frame moves from y = 24 to y =
        // 100. x = 13 is a point on that edge in the first cell.
        EXPECT_EQ(p[(76 + 24) * SCREEN_WIDTH + 3 + 10], 1) << int(split);
        EXPECT_EQ(p[24 * SCREEN_WIDTH + 3 + 10], 0) << "old frame erased";
    }
}

TEST(DisplayWindows, BothWindowsSideBySideEachInItsOwnMode) {
    start(DISPLAY_DETAILS, 1, 0);
    view_settings[VIEW_FILES].split = 1;
    active_window.display_mode = DISPLAY_DETAILS;
    fill_list(0, 3, 1);
    put(10, "OTHER.TXT");
    put(11, "MORE.DOC");
    put(12, "", 0);
    // The other window's list lies in slots 10 to 12 of the same store. Its cursor is an offset
    // while it is saved, so 1 means slot 11, unlike the cursor of the active window, which is a
    // slot.
    saved_window.first_slot = 10;
    saved_window.end_slot = 13;
    saved_window.cursor = 1; // an offset in the saved copy
    saved_window.display_mode = DISPLAY_NAMES;
    std::strcpy(other_path, "C:\\WORK");

    draw_windows(1);
    // Titles stand at y = 10, the right one 318 further along than the left. The row checks that
    // follow prove that each half uses its own display mode.
    EXPECT_EQ(text_at(12, 10), "C:\\DOC");
    EXPECT_EQ(text_at(330, 10), "C:\\WORK");
    EXPECT_EQ(text_at(details_x(0), row_y(0)), "F00     .TXT");
    EXPECT_EQ(text_at(details_x(0) + 126, row_y(0) + 2), "    100 03-05-17 17:05");
    EXPECT_EQ(text_at(names_x(0, 1), row_y(0)), "OTHER   .TXT");
    EXPECT_EQ(text_at(names_x(1, 1), row_y(1)), "MORE    .DOC");
    EXPECT_EQ(screen_pixels()[100 * SCREEN_WIDTH + 317], 1) << "the line between the halves";
    // The active window is the same one again afterwards.
    EXPECT_EQ(list_settings.side, 0);
    // The two lists start at different slots and have different paths, so state left behind by
    // drawing the other half would show up in these checks.
    EXPECT_EQ(active_window.first_slot, 0);
    EXPECT_EQ(active_window.cursor, 1);
    EXPECT_EQ(saved_window.first_slot, 10);
    EXPECT_EQ(saved_window.cursor, 1);
    EXPECT_STREQ(navigation.history[0].path, "C:\\DOC");
    EXPECT_STREQ(other_path, "C:\\WORK");
    EXPECT_EQ(list_settings.display_mode, DISPLAY_DETAILS);
    EXPECT_EQ(display.deferred_detail, -1);

    // Without `both` only the active window is drawn.
    screen_reset();
    // The screen was cleared first, so a title from the earlier draw cannot pass for one drawn
    // now.
    draw_windows(0);
    EXPECT_EQ(text_at(330, 10), "<none>");
    EXPECT_EQ(text_at(12, 10), "C:\\DOC");
}

TEST(DisplayDetails, FormatDetailsInTheFourDateFormats) {
    start(DISPLAY_DETAILS);
    put(0, "A.TXT", ARC, 1234, dos_date(2003, 5, 17), dos_time(17, 5, 42));
    const char *expected[4] = {"03-05-17", "05/17/03", "17/05/03", "17.05.03"};
    for (uint8_t format = 0; format < 4; format++) {
        list_settings.date_format = format;
        // The buffer holds three strings at fixed places: size at 0, date at 9 and time at 18.
        // Each has 8 characters and a terminator, which makes 27 bytes.
        char text[27];
        // Filled with a letter so that the terminators must come from format_details and not from
        // bytes that happened to be zero.
        std::memset(text, 'x', sizeof text);
        format_details(text, 0);
        EXPECT_STREQ(text, "    1234");
        EXPECT_EQ(std::string(text + 9, 8), expected[format]);
        EXPECT_EQ(text[17], 0);
        EXPECT_STREQ(text + 18, "17:05:42");
    }
    put(1, "..", DIR, 0, 0, 0, EXTRA_PARENT); // the parent entry has no date
    char text[27];
    format_details(text, 1);
    EXPECT_STREQ(text, "   <DIR>");
    // An entry without a date gets an empty date string, not a row of zeros.
    EXPECT_EQ(text[9], 0);
    put(2, "Y2K.TXT", ARC, 7, dos_date(2000, 1, 2), dos_time(0, 0, 0));
    list_settings.date_format = 0;
    format_details(text, 2);
    EXPECT_EQ(std::string(text + 9, 8), "00-01-02");
}

TEST(DisplayDetails, DetailColumnShowsSevenSizeColumnsDateAndMinutes) {
    // The column is 22 characters wide: 7 for the size, a space, 8 for the date, a space and 5 for
    // the time. An 8-digit size loses its first digit, so 12345678 shows as 2345678, and the
    // seconds are dropped. The archive member shows the length from its low bits, 100, and nothing
    // of its offset.
    const struct {
        const char *name;
        uint8_t attributes;
        int32_t size;
        uint16_t date, time;
        uint8_t format;
        const char *shown;
    } cases[] = {
        {"BIG.DAT", ARC, 12345678, dos_date(2003, 5, 17), dos_time(17, 5, 42), 0,
         "2345678 03-05-17 17:05"},
        {"SMALL.DAT", ARC, 42, dos_date(2003, 5, 17), dos_time(9, 7, 0), 1,
         "     42 05/17/03 09:07"},
        {"SUB", DIR, 0, dos_date(1999, 12, 31), dos_time(23, 59, 58), 3, "  <DIR> 31.12.99 23:59"},
        {"..", DIR, 0, 0, 0, 0, "  <DIR> "},
        // An archive member of 100 bytes whose data lies at offset 5000 of the archive.
        {"MEMBER.TXT", ARC, int32_t(0x80000000u | (5000u << 12) | 100u), dos_date(2010, 2, 3),
         dos_time(4, 5, 6), 2, "    100 03/02/10 04:05"},
    };
    for (const auto &c : cases) {
        start(DISPLAY_DETAILS);
        list_settings.date_format = c.format;
        // The tested entry goes into slot 1 and gets the cursor only at the end, so its plain look
        // can be checked first.
        put(0, "FIRST");
        put(1, c.name, c.attributes, c.size, c.date, c.time);
        put(2, "", 0);
        active_window.end_slot = 3;
        recompute_page();
        draw_windows(0);
        EXPECT_EQ(text_at(details_x(1) + 126, row_y(1) + 2), c.shown) << c.name;
        EXPECT_EQ(style_at(details_x(1) + 126, row_y(1) + 2), STYLE_NORMAL) << c.name;
        // The cursor paints the detail box and draws the text inverse on it.
        active_window.cursor = 1;
        draw_cursor(1);
        EXPECT_EQ(style_at(details_x(1) + 126, row_y(1) + 2), STYLE_INVERSE) << c.name;
        // This point lies left of the detail text, inside the box but outside the letters, so it
        // is set only if the box itself was painted.
        EXPECT_EQ(screen_pixels()[(row_y(1) + 1) * SCREEN_WIDTH + details_x(1) + 121], 1);
    }
}

TEST(DisplayDetails, TheSecondColumnAndTheRightHalf) {
    start(DISPLAY_DETAILS, 0);
    fill_list(0, 20, 0);
    draw_windows(0);
    EXPECT_EQ(text_at(details_x(13), row_y(13)), "F13     .TXT");
    // Pins the helper to a plain number, so that a mistake in its formula cannot cancel out
    // against the same mistake in the drawing.
    EXPECT_EQ(details_x(13), 330);
    // Split with the right side active, the single column lands where the second column of a full
    // window was.
    start(DISPLAY_DETAILS, 1, 1);
    fill_list(0, 5, 0);
    draw_windows(0);
    EXPECT_EQ(text_at(330, row_y(2)), "F02     .TXT");
    EXPECT_EQ(text_at(330 + 126, row_y(2) + 2), "    102 03-05-17 17:05");
}

TEST(DisplayDetails, DetailColumnWaitsWhileNavigationKeysAreQueued) {
    start(DISPLAY_DETAILS);
    fill_list(0, 10, 4);
    draw_windows(0);
    // Deferral needs both the focus on main_window and a navigation key waiting. Then the slow
    // part of the row is put off, as the cursor is about to move on.
    sm_set_focus(&main_window);
    palmtop_type_key(KEY_DOWN);
    int x = details_x(4) + 126, y = row_y(4) + 2;

    draw_cursor(1);
    // The slot is remembered so that the missing highlight can be made up later; -1 means that
    // nothing is outstanding.
    EXPECT_EQ(display.deferred_detail, 4);
    EXPECT_EQ(style_at(x, y), STYLE_NORMAL) << "the detail column is left as it was";
    EXPECT_EQ(style_at(details_x(4), row_y(4)), STYLE_INVERSE) << "the name shows the cursor";

    // The first entry and the end entry never wait.
    active_window.cursor = 0;
    draw_cursor(1);
    EXPECT_EQ(style_at(details_x(0) + 126, row_y(0) + 2), STYLE_INVERSE);

    // Taking the waiting key out of the queue removes the reason to defer. The next draw of slot 4
    // must then paint the detail column and clear the remembered slot.
    int taken = 0;
    keyboard_take_word(&taken);
    ASSERT_EQ(taken, 1);
    active_window.cursor = 4;
    draw_cursor(1);
    EXPECT_EQ(display.deferred_detail, -1);
    EXPECT_EQ(style_at(x, y), STYLE_INVERSE);
    EXPECT_EQ(text_at(x, y), "    104 03-05-17 17:05");
}

TEST(DisplayDetails, NoDeferralWithoutFocusOrForOtherKeys) {
    // Each variant leaves out one of the two conditions for deferral: first the focus, then the
    // navigation key.
    for (int variant = 0; variant < 2; variant++) {
        start(DISPLAY_DETAILS);
        fill_list(0, 10, 4);
        draw_windows(0);
        if (variant == 0) {
            palmtop_type_key(KEY_DOWN); // main_window does not have the focus
        } else {
            sm_set_focus(&main_window);
            palmtop_type_key(0x1E61); // a letter is no navigation key
        }
        draw_cursor(1);
        EXPECT_EQ(style_at(details_x(4) + 126, row_y(4) + 2), STYLE_INVERSE) << variant;
        EXPECT_EQ(display.deferred_detail, -1) << variant;
    }
}

TEST(DisplayTitle, TitlesAndTheirShortening) {
    // 40 characters.
    const char *long_path = "C:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZ012345\\6";
    ASSERT_EQ(std::strlen(long_path), 40u);
    // In a split window the title has 38 characters, or 30 when free space is shown beside it. A
    // longer path keeps its drive, then three dots, then as much of its end as fits: 5 + 33 or 5 +
    // 25. The star of a remote path counts too, so just 24 characters of the end remain, and it
    // stands 8 to the left so that the rest lines up.
    const struct {
        const char *path, *caption;
        uint8_t extra_names, split, free_space;
        const char *title;
        int x;
    } cases[] = {
        {"/Palmtop", "", 0, 0, 0, "/Palmtop", 12},
        {"C:\\DOC", "LETTERS#open", 1, 0, 0, "LETTERS", 12},
        {"C:\\DOC", "LETTERS", 0, 0, 0, "C:\\DOC", 12}, // extra names off: the path
        {"C:\\DOC", "#icon", 1, 0, 0, "C:\\DOC", 12},   // a caption of icon only
        {"*C:\\DOC", "REMOTE", 1, 0, 0, "*REMOTE", 4},  // remote: "*" and 8 further left
        {"*C:\\DOC", "", 0, 0, 0, "*C:\\DOC", 4},
        {long_path, "", 0, 0, 0, long_path, 12}, // one window: never shortened
        {long_path, "", 0, 1, 0, "C:...EFGH\\IJKLMNOP\\QRSTUVWX\\YZ012345\\6", 12},
        {long_path, "", 0, 1, 1, "C:...LMNOP\\QRSTUVWX\\YZ012345\\6", 12},
        {"*C:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZ012345\\6", "", 0, 1, 1,
         "*C:...MNOP\\QRSTUVWX\\YZ012345\\6", 4},
        {long_path, "CAPTION", 0, 1, 1, "C:...LMNOP\\QRSTUVWX\\YZ012345\\6", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + std::string(" / ") + c.caption);
        start(DISPLAY_DETAILS, c.split);
        // Replaces the path that start put there. The title is taken from this history entry, so
        // it must be set before the draw.
        std::strcpy(navigation.history[0].path, c.path);
        std::strcpy(active_window.caption, c.caption);
        list_settings.extra_names = c.extra_names;
        list_settings.free_space = c.free_space;
        fill_list(0, 2, 0);
        draw_windows(0);
        EXPECT_EQ(text_at(c.x, 10), c.title);
        if (c.split) {
            size_t limit = c.free_space ? 30 : 38;
            // Checks the table and not the drawing: each title expected in a split window must use
            // the full limit.
            EXPECT_EQ(std::strlen(c.title), limit);
        }
    }
}

TEST(DisplayTitle, FreeSpaceInKilobytesMegabytesAndGigabytes) {
    // Up to 9999 the number keeps its unit; above that it is divided by 1024, rounding down. 10000
    // KB gives 9 MB, and 20000000 KB gives 19531 MB, which is again too long and becomes 19 GB.
    // The largest 32-bit value ends at 4095 GB.
    const struct {
        uint32_t kb;
        const char *text;
    } cases[] = {
        {1234, "1234 KB"},  {5000, "5000 KB"},     {9999, "9999 KB"}, {10000, "   9 MB"},
        {20000, "  19 MB"}, {20000000, "  19 GB"}, {0, "   0 KB"},    {0xFFFFFFFFu, "4095 GB"},
    };
    for (const auto &c : cases) {
        start(DISPLAY_NAMES);
        list_settings.free_space = 1;
        active_window.free_space = c.kb;
        fill_list(0, 1, 0);
        draw_windows(0);
        EXPECT_EQ(text_at(571, 10), c.text) << c.kb;
    }
    // Its place in each half, and none for the Palmtop location or with the flag clear.
    const struct {
        uint8_t split, side, flag;
        const char *path;
        int x;
    } places[] = {{1, 0, 1, "C:\\DOC", 252},
                  {1, 1, 1, "C:\\DOC", 571},
                  {0, 1, 1, "C:\\DOC", 571},
                  {0, 0, 1, "/Palmtop", -1},
                  {0, 0, 0, "C:\\", -1}};
    for (const auto &p : places) {
        // Side 1 matters only with a split: without one, the text stands at 571 whatever the side.
        start(DISPLAY_NAMES, p.split, p.side);
        list_settings.free_space = p.flag;
        active_window.free_space = 1234;
        std::strcpy(navigation.history[0].path, p.path);
        fill_list(0, 1, 0);
        draw_windows(0);
        if (p.x < 0) {
            // The path being the only text in the title row proves that no free space was drawn
            // anywhere along it.
            EXPECT_EQ(row_texts(10), p.path);
        } else {
            EXPECT_EQ(text_at(p.x, 10), "1234 KB") << p.x;
        }
    }
}

TEST(DisplayEntries, StylesGlyphsAndMarkers) {
    // Read-only, hidden and system each give the second style. Cut mode adds the third, but to
    // marked entries only, and the two can combine, as for CUTRO.TXT. Archives, folders and .KVD
    // files get the glyph for things that can be entered; .KVF files do not.
    const struct {
        const char *name;
        uint8_t attributes, cut_mode;
        int style;
        bool mark_glyph, enterable;
    } cases[] = {
        {"PLAIN.TXT", ARC, 0, STYLE_NORMAL, false, false},
        {"LOCKED.TXT", RO, 0, STYLE_SECOND, false, false},
        {"SECRET.TXT", HID, 0, STYLE_SECOND, false, false},
        {"IO.SYS", SYS | HID | RO, 0, STYLE_SECOND, false, false},
        {"MARKED.TXT", ARC | ATTR_MARK, 0, STYLE_NORMAL, true, false},
        {"CUT.TXT", ARC | ATTR_MARK, 1, STYLE_THIRD, true, false},
        {"CUTRO.TXT", RO | ATTR_MARK, 1, STYLE_SECOND | STYLE_THIRD, true, false},
        {"NOTCUT.TXT", ARC, 1, STYLE_NORMAL, false, false},
        {"DOCS", DIR, 0, STYLE_NORMAL, false, true},
        {"PACK.ZIP", ARC, 0, STYLE_NORMAL, false, true},
        {"OLD.LZH", ARC, 0, STYLE_NORMAL, false, true},
        {"B.ARJ", ARC, 0, STYLE_NORMAL, false, true},
        {"PLACE.KVD", ARC, 0, STYLE_NORMAL, false, true},
        {"PLACE.KVF", ARC, 0, STYLE_NORMAL, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(DISPLAY_NAMES);
        list_settings.cut_mode = c.cut_mode;
        put(0, "FIRST");
        put(1, c.name, c.attributes);
        active_window.end_slot = 2;
        draw_windows(0);
        int x = names_x(1), y = row_y(1);
        EXPECT_EQ(style_at(x, y), c.style);
        // The mark column is always drawn, with a space when unmarked, so that an old mark is
        // wiped. The glyph after the name is simply absent when it does not apply.
        EXPECT_EQ(text_at(x - 10, y), c.mark_glyph ? "\x04" : " ");
        EXPECT_EQ(text_at(x + 120, y), c.enterable ? "\x0F" : "<none>");
        // The cursor adds the inverse style; the mark glyph itself stays plain.
        active_window.cursor = 1;
        draw_cursor(1);
        // The highlight is an extra bit on top of the entry's own style, so draw_cursor(0) can
        // bring back exactly what was there.
        EXPECT_EQ(style_at(x, y), c.style | STYLE_INVERSE);
        EXPECT_EQ(style_at(x - 10, y), STYLE_NORMAL);
        draw_cursor(0);
        EXPECT_EQ(style_at(x, y), c.style);
    }
}

TEST(DisplayEntries, MarkGlyphOnlyRedrawLeavesTheName) {
    start(DISPLAY_DETAILS);
    fill_list(0, 3, 0);
    draw_windows(0);
    file_entries[1].attributes |= ATTR_MARK;
    // The attribute was changed after the draw, and this call has to bring just the mark column up
    // to date.
    draw_entry(1, 4);
    EXPECT_EQ(text_at(details_x(1) - 10, row_y(1)), "\x04");
    EXPECT_EQ(style_at(details_x(1), row_y(1)), STYLE_NORMAL);
    // Slots off the page or outside the list draw nothing.
    std::string before = screen_text_dump();
    // One slot past the page, one below the store and one above it. Comparing the whole text dump
    // catches a run drawn at any place.
    draw_entry(30, 1);
    draw_entry(-1, 1);
    draw_entry(300, 1);
    EXPECT_EQ(screen_text_dump(), before);
}

TEST(DisplayEntries, NameColumnsAndExtraNames) {
    // With extra names on, a file that has none shows in lower case unless upper case is asked
    // for, while folders keep theirs. An extra name ends at its # sign and is cut to 12 characters
    // in the names mode and 30 in the details mode, where it also takes the place of size and
    // date. A caption that starts with a dot centres it: 12 spaces, Letters, 11 spaces.
    const struct {
        uint8_t mode, extra_names, upper_case;
        const char *name;
        uint8_t attributes;
        const char *extra; // null: none
        const char *caption;
        const char *shown;
        bool details;
    } cases[] = {
        {DISPLAY_NAMES, 0, 0, "README.TXT", ARC, nullptr, "", "README  .TXT", false},
        {DISPLAY_NAMES, 0, 0, "MAKEFILE", ARC, nullptr, "", "MAKEFILE    ", false},
        {DISPLAY_NAMES, 0, 0, "A.B", ARC, nullptr, "", "A       .B  ", false},
        {DISPLAY_NAMES, 0, 0, "..", DIR, ".View Up#viewup", "", "..          ", false},
        {DISPLAY_NAMES, 1, 0, "..", DIR, ".View Up#viewup", "", ".View Up    ", false},
        {DISPLAY_NAMES, 1, 0, "README.TXT", ARC, nullptr, "", "readme  .txt", false},
        {DISPLAY_NAMES, 1, 1, "README.TXT", ARC, nullptr, "", "README  .TXT", false},
        {DISPLAY_NAMES, 1, 0, "DOCS", DIR, nullptr, "", "DOCS        ", false},
        {DISPLAY_NAMES, 1, 0, "L.TXT", ARC, "Letters to Anna#txt", "", "Letters to A", false},
        {DISPLAY_NAMES, 0, 0, "L.TXT", ARC, "Letters to Anna#txt", "", "L       .TXT", false},
        {DISPLAY_DETAILS, 1, 0, "L.TXT", ARC, "Letters to Anna#txt", "",
         "Letters to Anna               ", false},
        {DISPLAY_DETAILS, 1, 0, "L.TXT", ARC, "Letters", ".centred",
         "            Letters           ", false},
        {DISPLAY_DETAILS, 1, 0, "L.TXT", ARC, "A long extra name that is cut off here", "",
         "A long extra name that is cut ", false},
        {DISPLAY_DETAILS, 1, 0, "README.TXT", ARC, nullptr, "", "readme  .txt", true},
        {DISPLAY_DETAILS, 0, 0, "L.TXT", ARC, "Letters", "", "L       .TXT", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " extra " + std::to_string(c.extra_names));
        start(c.mode);
        list_settings.extra_names = c.extra_names;
        list_settings.upper_case_names = c.upper_case;
        std::strcpy(active_window.caption, c.caption);
        put(0, "FIRST");
        put(1, c.name, c.attributes, 10, dos_date(2003, 5, 17), 0);
        if (c.extra) {
            // The parent entry's text is not put into the pool by the test; the special reference
            // alone has to produce it. Other texts go to offset 40.
            file_entries[1].extra_ref = std::strcmp(c.extra, ".View Up#viewup") == 0
                                            ? uint16_t(EXTRA_PARENT)
                                            : pool_text(40, c.extra);
        }
        active_window.end_slot = 2;
        draw_windows(0);
        int x = c.mode == DISPLAY_NAMES ? names_x(1) : details_x(1);
        EXPECT_EQ(text_at(x, row_y(1)), c.shown);
        if (c.mode == DISPLAY_DETAILS) {
            EXPECT_EQ(run_at(x + 126, row_y(1) + 2) != nullptr, c.details);
        }
        // Lower case and padding must be applied to a copy, since the entry still needs its real
        // name.
        EXPECT_STREQ(file_entries[1].name, c.name) << "the stored name stays as it was";
    }
}

TEST(DisplayEntries, SpacerEntryShowsBlankWhileExtraNamesAreShown) {
    for (uint8_t mode : {DISPLAY_ICONS, DISPLAY_NAMES, DISPLAY_DETAILS}) {
        for (uint8_t extra : {0, 1}) {
            SCOPED_TRACE(std::to_string(mode) + " extra " + std::to_string(extra));
            start(mode);
            list_settings.extra_names = extra;
            put(0, "FIRST");
            put(1, "_00.KVN", ARC, 0, dos_date(2003, 5, 17), 0, EXTRA_BLANK);
            active_window.end_slot = 2;
            draw_windows(0);
            std::string all = screen_text_dump();
            // Nothing else on the screen contains an underscore, so finding one means that the
            // name was drawn.
            EXPECT_EQ(all.find("_") == std::string::npos, extra == 1) << all;
            if (extra) {
                EXPECT_EQ(all.find("KVN"), std::string::npos);
                EXPECT_EQ(all.find("kvn"), std::string::npos);
            } else {
                // Only the first part is looked for, because the list modes pad the name with
                // spaces before its extension.
                EXPECT_NE(all.find("_00"), std::string::npos);
            }
        }
    }
}

TEST(DisplayEntries, IconLabelsBreakBeforeDotsAndSpaces) {
    // A label has up to three lines of 8 characters. It breaks before a dot or space where it can,
    // a longer word is split after 8 letters, and whatever is left after the third line is
    // dropped, like the last word of the final case.
    const struct {
        uint8_t split;
        int row;
        const char *name;
        const char *extra;
        const char *lines[3];
    } cases[] = {
        {0, 1, "README.TXT", nullptr, {"README", ".TXT", nullptr}},
        {0, 9, "MAKEFILE", nullptr, {"MAKEFILE", nullptr, nullptr}},
        {1, 5, "A.B", nullptr, {"A.B", nullptr, nullptr}}, // fits on one line
        {0, 2, "X.TXT", "Monthly report 2003#txt", {"Monthly", "report", "2003"}},
        {0, 3, "X.TXT", "Averyverylongword", {"Averyver", "ylongwor", "d"}},
        {0, 4, "X.TXT", "One two three four five", {"One two", "three", "four"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(DISPLAY_ICONS, c.split);
        list_settings.extra_names = c.extra ? 1 : 0;
        // Every other cell gets the same known label, so the check for an unused line can tell a
        // neighbour's text from a stray one.
        for (int i = 0; i < 16; i++)
            put(i, "FILLER");
        put(c.row, c.name, ARC, 0, 0, 0, c.extra ? pool_text(40, c.extra) : 0);
        active_window.end_slot = 16;
        draw_windows(0);
        int cells = c.split ? 4 : 8;
        for (int n = 0; n < 3; n++) {
            int y = (c.row / cells) * 76 + 70 + 9 * n;
            if (!c.lines[n]) {
                // Other cells may have text on this row, so the line counts as unused if the row
                // holds nothing but the letters of FILLER and the joining bar.
                EXPECT_EQ(row_texts(y).find_first_not_of("FILER|"), std::string::npos)
                    << row_texts(y);
                continue;
            }
            int k = int(std::strlen(c.lines[n]));
            // Labels are centred at 38 within a cell of 80, and each 8-wide character moves the
            // start left by 4. README in cell 1 starts at 80 + 38 - 24 = 94.
            int x = (c.row % cells) * 80 + 38 - 4 * k;
            EXPECT_EQ(text_at(x, y), c.lines[n]) << n;
        }
    }
}

TEST(DisplayEntries, MarkedIconLabelsAreInverse) {
    start(DISPLAY_ICONS, 1, 1);
    put(0, "A.TXT", ARC | ATTR_MARK);
    put(1, "B.TXT", RO);
    active_window.end_slot = 2;
    draw_windows(0);
    // Both labels have 5 characters on one line, hence the 20 to the left of the centre; 320 is
    // the start of the right half.
    EXPECT_EQ(style_at(320 + 38 - 20, 70), STYLE_INVERSE);
    EXPECT_EQ(style_at(320 + 80 + 38 - 20, 70), STYLE_SECOND);
}

TEST(DisplayCursor, OpenItemCurrentEntryAndClipboard) {
    // Marked entries turn the menu text into the form with dots, except when the cursor is on a
    // folder. The parent and the end entry do not count as a current entry, so the name stays
    // empty and the clipboard gets the folder with a closing backslash.
    const struct {
        const char *name;
        uint8_t attributes;
        uint16_t marks;
        const char *open_text;
        uint8_t current;
        const char *clipboard;
    } cases[] = {
        {"README.TXT", ARC, 0, "&Open        Enter", 1, "C:\\DOC\\README.TXT"},
        {"README.TXT", ARC, 2, "&Open...     Enter", 1, "C:\\DOC\\README.TXT"},
        {"DOCS", DIR, 2, "&Open        Enter", 1, "C:\\DOC\\DOCS"},
        {"..", DIR, 0, "&Open        Enter", 0, "C:\\DOC\\"},
        {"", 0, 2, "&Open...     Enter", 0, "C:\\DOC\\"}, // the end entry
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(DISPLAY_DETAILS);
        put(0, "FIRST");
        put(1, c.name, c.attributes);
        active_window.end_slot = 2;
        active_window.cursor = 1;
        marked_list.count = c.marks;
        // A known text goes in first, so the clipboard check proves that draw_cursor wrote a new
        // one.
        palmtop_set_clipboard_text("before");
        draw_cursor(1);
        EXPECT_STREQ(file_open_text, c.open_text);
        EXPECT_EQ(display.current_entry, c.current);
        EXPECT_STREQ(display.current_name, c.current ? c.name : "");
        EXPECT_EQ(palmtop_clipboard_text(), c.clipboard);
    }
}

TEST(DisplayCursor, StateTwoAndQueuedKeysLeaveScreenAndClipboard) {
    start(DISPLAY_DETAILS);
    fill_list(0, 5, 2);
    draw_windows(0);
    palmtop_set_clipboard_text("before");
    std::string screen = screen_text_dump();
    // State 2 updates the current entry alone: the name changes, but neither the screen nor the
    // clipboard does.
    draw_cursor(2);
    EXPECT_EQ(screen_text_dump(), screen);
    EXPECT_STREQ(display.current_name, "F02.TXT");
    EXPECT_EQ(palmtop_clipboard_text(), "before");

    // A waiting key holds back the clipboard even though this test never sets the focus. The name
    // and the highlight are still updated.
    palmtop_type_key(KEY_DOWN);
    active_window.cursor = 3;
    draw_cursor(1);
    EXPECT_STREQ(display.current_name, "F03.TXT");
    EXPECT_EQ(palmtop_clipboard_text(), "before");
    EXPECT_EQ(style_at(details_x(3), row_y(3)), STYLE_INVERSE);
}

TEST(DisplaySearch, MatchByNameOrExtensionRegardlessOfCase) {
    // A search text that starts with a dot is compared with the start of the extension, any other
    // with the start of the name. A name without a dot has no extension, so TXT does not match
    // .TX, and a name shorter than the search text never matches.
    const struct {
        const char *name, *search;
        int match;
    } cases[] = {
        {"README.TXT", "RE", 1},
        {"README.TXT", "re", 1},
        {"README.TXT", "RF", 0},
        {"README.TXT", ".TX", 1},
        {"README.TXT", ".tx", 1},
        {"README.DOC", ".TX", 0},
        {"TXT", ".TX", 0},
        {"2003.LOG", "20", 1},
        {"2003.LOG", "2004", 0},
        {"A", "AB", 0},
        {"AB", "AB", 1},
        {"", "A", 0},
        {"MAKEFILE", "MAKEFILE", 1},
        {"X_Y.TXT", "X_", 1},
    };
    for (const auto &c : cases) {
        start(DISPLAY_DETAILS);
        put(0, c.name);
        active_window.end_slot = 1;
        display.search_length = uint8_t(std::strlen(c.search));
        // The copy has no terminator; the length set above decides how much of the text counts.
        std::memcpy(display.search_text, c.search, display.search_length);
        EXPECT_EQ(quick_search_match(0), c.match) << c.name << " / " << c.search;
    }
}

TEST(DisplaySearch, SearchMovesTheCursorAndShowsTheText) {
    start(DISPLAY_DETAILS);
    put(0, "..", DIR);
    put(1, "ALPHA.DOC");
    put(2, "BETA.TXT");
    put(3, "GAMMA.TXT");
    put(4, "", 0);
    active_window.end_slot = 5;
    active_window.cursor = 0;
    draw_windows(0);

    std::memcpy(display.search_text, ".tx", 3);
    display.search_length = 3;
    // The first argument is where the search starts and the second its direction; the result is 0
    // for a hit. Slots 0 and 1 do not match here, so the cursor goes to 2.
    EXPECT_EQ(quick_search(0, 1), 0);
    EXPECT_EQ(active_window.cursor, 2);
    EXPECT_EQ(text_at(8, 181), "=>");
    EXPECT_EQ(text_at(24, 181), ".tx");
    EXPECT_EQ(quick_search(3, 1), 0); // the next match after the cursor
    EXPECT_EQ(active_window.cursor, 3);
    // The start slot itself is tested, so going back from 2 finds BETA.TXT at once.
    EXPECT_EQ(quick_search(2, -1), 0); // the previous one
    EXPECT_EQ(active_window.cursor, 2);

    std::memcpy(display.search_text, "zz", 2);
    display.search_length = 2;
    std::string screen = screen_text_dump();
    // A failed search returns -1 and must leave the cursor and the screen, with the old search
    // text on it, as they were.
    EXPECT_EQ(quick_search(0, 1), -1);
    EXPECT_EQ(active_window.cursor, 2);
    EXPECT_EQ(screen_text_dump(), screen);
    // A step of 0 would stay on one slot, so the call has to give up and not loop.
    EXPECT_EQ(quick_search(0, 0), -1);
}

TEST(DisplayRobustness, DamagedWindowStateKeepsTheCursorInsideTheStore) {
    // Bounds that do not fit the store of 256 slots are narrowed to the slots that exist. With 250
    // to 300 the cursor may use 250 to 255, and with -5 to 3 it starts at 0. If no slot is left,
    // as with an end before the first, the cursor keeps its value.
    const struct {
        int16_t first, end, cursor, after;
    } cases[] = {
        {0, 0, 0, 0},         // no slot: nothing moves
        {10, 5, 7, 7},        // end before first: no entries
        {250, 300, 299, 250}, // an end past the store: only slots 250-255 count
        {-5, 3, -1, 0},       // a first slot below 0 and no cursor yet
        {0, 256, 255, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
        start(DISPLAY_DETAILS);
        for (int i = 0; i < SLOT_COUNT; i++)
            put(i, "A.TXT");
        active_window.first_slot = c.first;
        active_window.end_slot = c.end;
        active_window.cursor = c.cursor;
        recompute_page();
        draw_windows(0);
        draw_cursor(1);
        move_cursor(5);
        // The last move goes far below any list, so the cursor ends on the first slot that may be
        // used, whatever the earlier calls did.
        move_cursor(-500);
        EXPECT_EQ(active_window.cursor, c.after);
        EXPECT_EQ(quick_search_match(299), 0);
        display.search_length = 200; // more than the search text holds
        // No result is expected from this match; the call only has to come back with the length
        // larger than the text buffer.
        quick_search_match(0);
    }
}

} // namespace
