// The text viewer: row layout and tag checks on their own, and whole runs that open a file
// with F8 and read the rows, the title line and the label row off the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/keys_session.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "viewer/viewer.h"
#include "viewer/viewer_links.h"

namespace {

// --- Row layout -------------------------------------------------------------------------------

struct RowCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char *name;
    // A std::string rather than a char pointer, so that a case can hold a NUL inside its text.
    std::string text;
    int columns;
    std::string row; // the row's characters
    size_t consumed; // bytes of the text the row took
};

class PlainRow : public ::testing::TestWithParam<RowCase> {};

// Lays out one row from the start of the text and checks two results: the characters written and
// how far position moved. The second matters as much as the first, since the next row starts where
// this one stopped.
TEST_P(PlainRow, LaysOutAsExpected) {
    const RowCase &c = GetParam();
    std::string window = c.text;
    char row[VIEWER_ROW_SIZE];
    uint16_t position = 0;
    int count = layout_plain_row(window.c_str(), &position, c.columns, row);
    // The row is cut by the returned count, so the test does not depend on a terminator after the
    // characters.
    EXPECT_EQ(std::string(row, size_t(count)), c.row);
    EXPECT_EQ(position, c.consumed);
}

const std::string HUNDRED = std::string(100, 'x');
// A double-byte character whose lead byte would fall on column 80.
const std::string KANJI_AT_END = std::string(79, 'a') + "\x88\x9f" + "b";

INSTANTIATE_TEST_SUITE_P(
    Viewer, PlainRow,
    ::testing::Values(
        RowCase{"Short", "hello\r\nnext", 80, "hello", 5},
        RowCase{"EmptyLine", "\r\nnext", 80, "", 0},
        RowCase{"LineFeedAloneEndsTheLine", "hello\nnext", 80, "hello", 5},
        RowCase{"LongLineWraps", HUNDRED, 80, std::string(80, 'x'), 80},
        RowCase{"LongLineWrapsZoomed", HUNDRED, 64, std::string(64, 'x'), 64},
        RowCase{"TabToColumnEight", "a\tb", 80, "a       b", 3},
        RowCase{"TabAtColumnEightGivesEight", "12345678\tz", 80, "12345678        z", 10},
        RowCase{"TabNeverPastTheRow", std::string(79, 'a') + "\tb", 80, std::string(79, 'a') + " ",
                80},
        RowCase{"LeadByteInLastColumnWaits", KANJI_AT_END, 80, std::string(79, 'a'), 79},
        RowCase{"DoubleByteKeptWhole", "\x88\x9f\x88\x9f", 3, "\x88\x9f", 2},
        RowCase{"TrailByteIsNoLead", "\x88\x88\x88\x88", 80, "\x88\x88\x88\x88", 4},
        RowCase{"BreakTagAtTheEndHidden", "text<BR>\r\n", 80, "text", 8},
        RowCase{"BreakTagLowerCase", "text<br>\r\n", 80, "text", 8},
        RowCase{"BreakTagInTheMiddleShown", "a<BR>b\r\n", 80, "a<BR>b", 6},
        RowCase{"BreakTagAcrossTheRowEnd", std::string(78, 'a') + "<BR>rest", 80,
                std::string(78, 'a'), 82},
        RowCase{"BreakTagAloneOnALine", "<BR>\r\n", 80, "", 4},
        RowCase{"StopsAtTheEndOfTheData", std::string("ab\0cd", 5), 80, "ab", 2}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

// One line of HTML with the verdicts of the two line checks and the text that should be shown. The
// row is compared only when anchor is 1, so the other cases leave it empty.
struct AnchorCase {
    const char *name;
    std::string text;
    int anchor; // is_anchor_line
    int link;   // is_link_line
    std::string row;
};

class AnchorRow : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorRow, ShowsTheLinkText) {
    const AnchorCase &c = GetParam();
    // Both checks are compared with exact numbers, so a nonzero result other than 1 would fail
    // here.
    EXPECT_EQ(is_anchor_line(c.text.c_str()), c.anchor);
    EXPECT_EQ(is_link_line(c.text.c_str()), c.link);
    if (!c.anchor) return;
    char row[VIEWER_ROW_SIZE];
    uint16_t position = 0;
    int count = layout_anchor_row(c.text.c_str(), &position, 80, row);
    EXPECT_EQ(std::string(row, size_t(count)), c.row);
    // The rest of the line is skipped up to its carriage return or the end of the data.
    char at = c.text.c_str()[position];
    EXPECT_TRUE(at == '\r' || at == 0) << int(at);
}

// A link line is an anchor line whose HREF value is quoted: without the quote it still shows its
// text but counts as no link. A tag without its closing bracket is an anchor with an empty row. In
// LongTextCut the 100 letters are cut to 80, yet position must go on to the end of the data.
INSTANTIATE_TEST_SUITE_P(
    Viewer, AnchorRow,
    ::testing::Values(
        AnchorCase{"Link", "<A HREF=\"toc.htm\">Contents</A> more\r\nx", 1, 1, "Contents"},
        AnchorCase{"LinkLowerCase", "<a href=\"toc.htm\">Contents</a>", 1, 1, "Contents"},
        AnchorCase{"Name", "<A NAME=\"top\">Top of page</A>", 1, 0, "Top of page"},
        AnchorCase{"NoClosingBracket", "<A NAME=\"top\"", 1, 0, ""},
        AnchorCase{"LongTextCut", "<A NAME=\"x\">" + std::string(100, 'y'), 1, 0,
                   std::string(80, 'y')},
        AnchorCase{"NotAnAnchor", "<B>bold</B>", 0, 0, ""},
        AnchorCase{"TooShort", "<A HR", 0, 0, ""},
        AnchorCase{"LinkWithoutQuote", "<A HREF=toc.htm>x", 1, 0, "x"}),
    [](const ::testing::TestParamInfo<AnchorCase> &info) { return std::string(info.param.name); });

// A leading star is allowed before the drive letter, but a star alone or an empty text must not
// pass as absolute.
TEST(ViewerPaths, AbsolutePaths) {
    EXPECT_TRUE(is_absolute_path("C:\\X.HTM"));
    EXPECT_TRUE(is_absolute_path("*C:\\X.HTM"));
    EXPECT_FALSE(is_absolute_path("b.htm"));
    EXPECT_FALSE(is_absolute_path("*"));
    EXPECT_FALSE(is_absolute_path(""));
}

// --- Whole runs ------------------------------------------------------------------------------

// The lines of numbered text: "line 1" ... "line n", each ended by CR LF.
std::string numbered_lines(int count) {
    std::string text;
    // Counting from 1 makes the number in the text equal to the title's line number as long as no
    // line wraps. A count of 0 gives an empty text.
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// The viewer's rows as the screen shows them now, from the top (empty rows left out).
std::vector<std::string> viewer_rows() {
    std::vector<std::string> rows;
    for (const TextRun &run : screen_text_runs()) {
        // Keeps what starts at the left edge between the title line and the label row. The upper
        // bound matters: 189 is both 21 * 9 and 12 * 16 - 3, so a run there would otherwise pass
        // as one more row in either font.
        if (run.x != 0 || run.y < 8 || run.y >= 189) continue;
        // Small rows lie 9 pixels apart from y = 9 to y = 180, which makes 20 rows. Large rows lie
        // 16 apart from y = 13 to y = 173, which makes 11.
        bool small = run.font == FONT_SMALL && run.y % 9 == 0;
        bool large = run.font == FONT_LARGE && (run.y + 3) % 16 == 0;
        if (small || large) rows.push_back(run.text);
    }
    return rows;
}

// A run on drive C with the test's files in C:\T and the built-in viewer as the viewer
// template. The window starts on C:\T; @call:pick puts the cursor on the first file in it.
struct ViewerRun : KeysRun {
    ViewerRun() : KeysRun("%V,,$v \r\n") {
        // The viewer's state is a global that outlives a run, and some tests build several runs in
        // a loop, so it is reset before the new run is set up.
        reset_viewer();
        start_in("C:\\T");
        session.on("pick", [] {
            for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot) {
                const FileEntry &entry = file_entries[slot];
                // Passes over unused slots, names that start with a dot, and directories (DOS
                // attribute bit 0x10). When nothing is left the cursor stays where it was.
                if (entry.name[0] && entry.name[0] != '.' && !(entry.attributes & 0x10)) {
                    // Must come before the assignment below, while active_window.cursor still
                    // names the old slot.
                    draw_cursor(0);
                    active_window.cursor = int16_t(slot);
                    return;
                }
            }
        });
    }
};

// A copy of what one moment of a run showed, taken inside an @call callback and checked after the
// run has ended. The defaults describe a callback that was not reached: no rows and no focus.
struct Seen {
    std::vector<std::string> rows;
    std::string screen;
    bool viewer_focused = false;
    ViewerState state;
};

// Call it from an @call callback, while the program is running. The viewer's state is copied by
// value because later keys and the end of the run may change the global.
Seen seen_now() {
    Seen seen;
    seen.rows = viewer_rows();
    seen.screen = Session::screen_now();
    seen.viewer_focused = sm_focused_object() == &viewer_line;
    seen.state = viewer;
    return seen;
}

// Opens the first file of C:\T with F8, sends the keys to the viewer and takes the snapshot after
// the last of them. Files must be created with run.file before this call, because the whole run
// happens inside it.
Seen view_and_look(ViewerRun &run, const std::string &keys) {
    Seen seen;
    // The callback holds a reference to the local variable and stays registered after the return,
    // so the same run must not reach @call:look again.
    run.session.on("look", [&] { seen = seen_now(); });
    run.run("@call:pick F8 " + keys + " @call:look");
    return seen;
}

TEST(ViewerRuns, F8ShowsTheFileWithItsTitleAndLabels) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(30));
    Seen seen = view_and_look(run, "");
    ASSERT_TRUE(seen.viewer_focused) << seen.screen;
    ASSERT_EQ(seen.rows.size(), 20u) << seen.screen;
    EXPECT_EQ(seen.rows[0], "line 1");
    EXPECT_EQ(seen.rows[19], "line 20");
    // The name is padded to 12 characters and the line number is right-aligned in 7, so the spaces
    // in this text count.
    EXPECT_TRUE(screen_shows(seen.screen, "0 128 0808 1|NOTES.TXT         1")) << seen.screen;
    for (const char *label :
         {"|Init", "|PgUp", "|PgDn", "|Clip", "|Zoom", "|Top", "|Bottom", "|Prev", "|Next"})
        EXPECT_TRUE(screen_shows(seen.screen, label)) << label << "\n" << seen.screen;
    // The picked name is joined to its drive and directory; the viewer holds a full path and not
    // the bare name.
    EXPECT_STREQ(seen.state.viewed_path, "C:\\T\\NOTES.TXT");
    EXPECT_EQ(seen.state.view_rows, 20);
}

struct MoveCase {
    const char *name;
    const char *keys;
    const char *first; // first row shown
    int rows;          // rows shown
    int line;          // the title's line number
};

class ViewerMoves : public ::testing::TestWithParam<MoveCase> {};

// The 45 lines make two full pages of 20 and a last one of 5. No line wraps, so the title's number
// must agree with the text of the first row.
TEST_P(ViewerMoves, ShowsTheExpectedRows) {
    const MoveCase &c = GetParam();
    ViewerRun run;
    run.file("T/LIST.TXT", numbered_lines(45));
    Seen seen = view_and_look(run, c.keys);
    ASSERT_TRUE(seen.viewer_focused) << seen.screen;
    ASSERT_FALSE(seen.rows.empty()) << seen.screen;
    EXPECT_EQ(seen.rows.front(), c.first) << seen.screen;
    EXPECT_EQ(int(seen.rows.size()), c.rows) << seen.screen;
    char title[40];
    // LIST.TXT and four spaces fill the 12 characters of the name field; the number takes the next
    // 7.
    std::snprintf(title, sizeof title, "|LIST.TXT    %7d", c.line);
    EXPECT_TRUE(screen_shows(seen.screen, title)) << title << "\n" << seen.screen;
}

// Each key is followed by a space, the last one too, so another key can be appended directly.
std::string repeat(const char *key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i)
        keys += std::string(key) + " ";
    return keys;
}

// MoveCase keeps bare pointers, so these strings live at namespace scope: the c_str() of a
// temporary would be gone before the tests run.
const std::string DOWN_19 = repeat("Down", 19);
const std::string DOWN_20 = repeat("Down", 20);
const std::string DOWN_20_UP = DOWN_20 + "Up";

INSTANTIATE_TEST_SUITE_P(
    Viewer, ViewerMoves,
    ::testing::Values(MoveCase{"Start", "", "line 1", 20, 1},
                      MoveCase{"RightIsNextPage", "Right", "line 21", 20, 21},
                      MoveCase{"F3IsNextPage", "F3", "line 21", 20, 21},
                      MoveCase{"LastPartPage", "F3 F3", "line 41", 5, 41},
                      MoveCase{"NoPageAfterTheEnd", "F3 F3 F3 F3", "line 41", 5, 41},
                      MoveCase{"LeftIsPreviousPage", "F3 F3 Left", "line 21", 20, 21},
                      MoveCase{"F2IsPreviousPage", "F3 F2", "line 1", 20, 1},
                      MoveCase{"PreviousPageAtTheTop", "Down Down F2", "line 1", 20, 1},
                      MoveCase{"DownOneRow", "Down", "line 2", 20, 2},
                      MoveCase{"TabOneRow", "Tab Tab", "line 3", 20, 3},
                      MoveCase{"UpOneRow", "Down Down Up", "line 2", 20, 2},
                      MoveCase{"BackslashOneRowUp", "Down Down \"\\\\\"", "line 2", 20, 2},
                      MoveCase{"UpAtTheTop", "Up", "line 1", 20, 1},
                      MoveCase{"RowNineteenOfPageZero", DOWN_19.c_str(), "line 20", 20, 20},
                      MoveCase{"DownIntoPageOne", DOWN_20.c_str(), "line 21", 20, 21},
                      MoveCase{"UpBackIntoPageZero", DOWN_20_UP.c_str(), "line 20", 20, 20},
                      MoveCase{"BottomShowsTheLastPage", "F8", "line 26", 20, 26},
                      MoveCase{"TopAfterBottom", "F8 F7", "line 1", 20, 1},
                      MoveCase{"ZoomShowsElevenRows", "F6", "line 1", 11, 1},
                      MoveCase{"ZoomKeepsTheRow", "F3 F6", "line 21", 11, 21},
                      MoveCase{"ZoomedNextPage", "F6 F3", "line 12", 11, 12},
                      MoveCase{"ZoomBack", "F6 F3 F6", "line 12", 20, 12}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

TEST(ViewerRuns, ALongLineWrapsNormalAndZoomed) {
    ViewerRun run;
    run.file("T/LONG.TXT", std::string(100, 'x') + "\r\nend\r\n");
    std::vector<std::string> normal, zoomed;
    run.session.on("normal", [&] { normal = viewer_rows(); });
    run.session.on("zoomed", [&] { zoomed = viewer_rows(); });
    // Both looks belong to one run, so the second shows the same open file laid out again: 100
    // letters split as 80 + 20, then as 64 + 36.
    run.run("@call:pick F8 @call:normal F6 @call:zoomed");
    ASSERT_EQ(normal.size(), 3u);
    EXPECT_EQ(normal[0], std::string(80, 'x'));
    EXPECT_EQ(normal[1], std::string(20, 'x'));
    EXPECT_EQ(normal[2], "end");
    ASSERT_EQ(zoomed.size(), 3u);
    EXPECT_EQ(zoomed[0], std::string(64, 'x'));
    EXPECT_EQ(zoomed[1], std::string(36, 'x'));
}

TEST(ViewerRuns, ALineLongerThanTheWindowPagesThrough) {
    // 6,000 bytes without a line end cross the window's refill point in the middle of rows.
    std::string text;
    // Each stretch of 80 bytes repeats one letter, so row r shows the letter r % 26 and a row that
    // starts at a wrong byte would show two letters.
    for (int i = 0; i < 6000; ++i)
        text += char('a' + (i / 80) % 26);
    ViewerRun run;
    run.file("T/HUGE.TXT", text);
    // Three F3 lead to row 60, counted from 0, where 15 rows are left; F8 then has to move back up
    // to a full page.
    Seen seen = view_and_look(run, "F3 F3 F3 F8");
    ASSERT_TRUE(seen.viewer_focused);
    // 6,000 bytes are 75 rows; the last page starts at row 56.
    ASSERT_EQ(seen.rows.size(), 20u) << seen.screen;
    // Row 55, counted from 0, holds 'd' (55 % 26 = 3) and row 74 holds 'w' (74 % 26 = 22).
    EXPECT_EQ(seen.rows.front(), std::string(80, char('a' + 55 % 26)));
    EXPECT_EQ(seen.rows.back(), std::string(80, char('a' + 74 % 26)));
    // The position is kept as a page and a row within it, so the absolute row is page * rows per
    // page + first line.
    EXPECT_EQ(seen.state.view_page * seen.state.view_rows + seen.state.view_first_line, 55);
}

TEST(ViewerRuns, ABinaryFileShowsAndPagesWithoutHarm) {
    std::string bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed and unsigned wrap-around give the same bytes on each run. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        char c = char(state >> 24);
        bytes += c ? c : '\x01'; // no NUL: the whole file is data
    }
    ViewerRun run;
    run.file("T/BLOB.BIN", bytes);
    // Mixes paging, single rows, both ends, zoom and the clipboard copy. The bytes have no
    // meaningful rows, so the checks ask just that the viewer still has the focus and shows
    // something.
    Seen seen = view_and_look(run, "F3 F3 Down Down F8 F7 F6 F3 F6 Up F5");
    EXPECT_TRUE(seen.viewer_focused);
    EXPECT_FALSE(seen.rows.empty());
}

TEST(ViewerRuns, ANulByteEndsTheData) {
    ViewerRun run;
    // The length is given because the literal holds a NUL: 8 bytes for the first line, 4 for
    // "stop", the NUL, 8 and 7 make 28.
    run.file("T/NUL.BIN", std::string("before\r\nstop\0hidden\r\nnever\r\n", 28));
    Seen seen = view_and_look(run, "Down Down Down F3");
    ASSERT_FALSE(seen.rows.empty()) << seen.screen;
    // The keys ask for more rows than there are, yet the view must not move past the last row
    // before the NUL.
    EXPECT_EQ(seen.rows.back(), "stop");
    EXPECT_FALSE(screen_shows(seen.screen, "never"));
}

TEST(ViewerRuns, LinesEndingInLineFeedsAloneShowOneRowEach) {
    ViewerRun run;
    run.file("T/UNIX.TXT", "one\ntwo\nthree\n");
    Seen seen = view_and_look(run, "");
    ASSERT_GE(seen.rows.size(), 3u) << seen.screen;
    EXPECT_EQ(seen.rows[0], "one");
    EXPECT_EQ(seen.rows[1], "two");
    EXPECT_EQ(seen.rows[2], "three");
}

TEST(ViewerRuns, EscAndSlashCloseAndTheWindowsReturn) {
    // The quoted form types the character itself; Esc is a key name of the script.
    for (const char *key : {"Esc", "\"/\""}) {
        ViewerRun run;
        run.file("T/NOTES.TXT", numbered_lines(5));
        Seen seen = view_and_look(run, key);
        EXPECT_FALSE(seen.viewer_focused) << key;
        EXPECT_EQ(sm_focused_object(), &main_window) << key;
        EXPECT_FALSE(screen_shows(seen.screen, "line 1")) << key << "\n" << seen.screen;
        EXPECT_TRUE(screen_shows(seen.screen, "NOTES")) << key << "\n" << seen.screen;
        EXPECT_TRUE(screen_shows(seen.screen, "|View")) << key << "\n" << seen.screen;
        // Closing this way asks for no reload, in contrast to Init, which sets the mode to 1.
        EXPECT_EQ(listing.icon_registration_mode, 0) << key;
    }
}

TEST(ViewerRuns, InitClosesAndAsksForAReload) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(5));
    // 9 and -1 match neither expected value, so the test also fails when the callback is not
    // reached.
    uint8_t mode = 9;
    int focused = -1;
    run.session.on("init", [&] {
        // 0x3B00 is the BIOS code of F1. Calling viewer_key directly lets the two lines below read
        // the result at once, before the program goes on with the request.
        viewer_key(0x3B00);
        mode = listing.icon_registration_mode;
        focused = sm_focused_object() == &viewer_line;
    });
    run.run("@call:pick F8 @call:init");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(focused, 0);
}

TEST(ViewerRuns, ViewingAgainContinuesWhereItWas) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(50));
    Seen seen = view_and_look(run, "F3 Down Esc F8");
    EXPECT_EQ(seen.rows.front(), "line 22") << seen.screen;
}

TEST(ViewerRuns, ClipCopiesTheWholeLinesShown) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(30) + "partial");
    std::string clip;
    run.session.on("clip", [&] { clip = palmtop_clipboard_text(); });
    run.run("@call:pick F8 Down F5 @call:clip");
    // From the first row shown to the last line end; only the last line feed stays.
    std::string expected;
    for (int i = 2; i <= 30; ++i)
        expected += "line " + std::to_string(i) + "\r";
    EXPECT_EQ(clip, expected + "\n");
}

TEST(ViewerRuns, EscHeldStopsThePageScanAndTheRowsComeOnce) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(45));
    std::vector<std::string> held, released;
    uint16_t first_line = 0;
    run.session.on("held", [&] {
        palmtop_set_port60(0x01); // Esc held down while the page is scanned
        // 0x5000 is the BIOS code of Down. The move itself counts although no rows are drawn:
        // view_first_line becomes 1.
        viewer_key(0x5000);
        held = viewer_rows();
        first_line = viewer.view_first_line;
        palmtop_set_port60(0x81);
        viewer_key(0x5000);
        released = viewer_rows();
    });
    run.run("@call:pick F8 @call:held");
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(first_line, 1);
    ASSERT_EQ(released.size(), 20u);
    EXPECT_EQ(released[0], "line 3");
}

// Keys waiting in the BIOS buffer go to the viewer at the next idle round; one the viewer
// leaves to the System Manager stops the drain and stays at the head.
TEST(ViewerRuns, TheKeyboardDrainFeedsScrollKeys) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(45));
    uint16_t first_after = 0, head_left = 0, tail = 0, key_left = 0;
    int reread_after = -1;
    uint8_t state_before = 0;
    run.session.on("drain", [&] {
        state_before = app.run_state;
        for (uint16_t key : {0x5000, 0x5000, 0x5000})
            bios_push_key(key);
        bios_push_key(0x1E61); // a letter as the BIOS holds it
        // This Down stands behind the letter, so it must stay in the buffer; were it used, the
        // first line would be 4 instead of 3.
        bios_push_key(0x5000);
        idle_work();
        first_after = viewer.view_first_line;
        head_left = bios_peek_word(BIOS_KEY_HEAD);
        tail = bios_peek_word(BIOS_KEY_TAIL);
        // The head word holds the offset of the next key in the same BIOS data area, so reading at
        // that offset gives the waiting key.
        key_left = bios_peek_word(head_left);
        reread_after = app.reread_pending;
        // Let the System Manager have the rest.
        bios_poke_word(BIOS_KEY_HEAD, tail);
    });
    run.run("@call:pick F8 @call:drain");
    EXPECT_EQ(state_before, 4);
    EXPECT_EQ(first_after, 3);
    EXPECT_NE(head_left, tail);
    EXPECT_EQ(key_left, 0x1E61);
    EXPECT_EQ(reread_after, 1);
}

// --- Links and anchors -----------------------------------------------------------------------

std::string page_a() {
    // The rows, counted from 0: Index 0, the name "top" 1, the two links 3 and 4, then 30 lines,
    // and Chapter C at 35, on the second page. The tests below rely on this order.
    return "Index\r\n"
           "<A NAME=\"top\">Top of page</A>\r\n"
           "plain text\r\n"
           "<A HREF=\"b.htm#sec2\">Part two</A>\r\n"
           "<A HREF=\"c.htm\">Other</A>\r\n" +
           numbered_lines(30) + "<A NAME=\"c\">Chapter C</A>\r\n" + numbered_lines(30);
}

std::string page_b() {
    // The anchor is row 25, beyond the first page, and its tag is in lower case.
    return numbered_lines(25) + "<a name=\"sec2\">Section 2</a>\r\nafter\r\n";
}

TEST(ViewerLinks, TheFirstLinkShownIsUnderlinedAndCurrent) {
    ViewerRun run;
    run.file("T/A.HTM", page_a());
    Seen seen;
    std::vector<Pixel> underline, above;
    run.session.on("look", [&] {
        seen = seen_now();
        const Pixel *pixels = screen_pixels();
        for (int x = 0; x < 8 * 8; ++x) {
            // Row i, counted from 0, covers y = 9 * (i + 1) to 9 * (i + 1) + 8. For "Part two", i
            // = 3, the lowest pixel line is 44 = 9 * 5 - 1. Its 8 characters of 8 pixels give the
            // 64 columns read here.
            underline.push_back(pixels[(9 * 5 - 1) * SCREEN_WIDTH + x]); // below row 4
            above.push_back(pixels[(9 * 3 - 1) * SCREEN_WIDTH + x]);     // below row 2
        }
    });
    run.run("@call:pick F8 @call:look");
    ASSERT_GE(seen.rows.size(), 5u) << seen.screen;
    EXPECT_EQ(seen.rows[1], "Top of page");
    EXPECT_EQ(seen.rows[3], "Part two");
    EXPECT_EQ(seen.rows[4], "Other");
    // The name line above is passed over, and the link is kept with its anchor part.
    EXPECT_STREQ(seen.state.current_link, "b.htm#sec2");
    EXPECT_EQ(underline, std::vector<Pixel>(64, 1));
    EXPECT_EQ(above, std::vector<Pixel>(64, 0)); // a name line has no underline
}

TEST(ViewerLinks, FollowingAndReturning) {
    ViewerRun run;
    run.file("T/A.HTM", page_a());
    run.file("T/B.HTM", page_b());
    Seen followed, back;
    run.session.on("followed", [&] { followed = seen_now(); });
    run.session.on("back", [&] { back = seen_now(); });
    // The Down moves the page off its first row, so the return can show that the old position came
    // back and not just the old file.
    run.run("@call:pick F8 Down Enter @call:followed Backspace @call:back");
    // The name keeps the link's own lower case and takes the directory of the page it came from.
    EXPECT_STREQ(followed.state.viewed_path, "C:\\T\\b.htm");
    ASSERT_FALSE(followed.rows.empty()) << followed.screen;
    EXPECT_EQ(followed.rows.front(), "Section 2") << followed.screen;
    EXPECT_EQ(followed.state.link_history_count, 1);
    EXPECT_STREQ(back.state.viewed_path, "C:\\T\\A.HTM");
    EXPECT_EQ(back.rows.front(), "Top of page") << back.screen;
    EXPECT_EQ(back.state.link_history_count, 0);
}

TEST(ViewerLinks, AMissingFileLeadsBack) {
    ViewerRun run;
    run.file("T/A.HTM", "<A HREF=\"gone.htm\">Gone</A>\r\ntext\r\n");
    // The link's file does not exist, so the viewer must end on the page it left, with the history
    // entry used up.
    Seen seen = view_and_look(run, "Enter");
    EXPECT_STREQ(seen.state.viewed_path, "C:\\T\\A.HTM");
    EXPECT_EQ(seen.state.link_history_count, 0);
    ASSERT_FALSE(seen.rows.empty()) << seen.screen;
    EXPECT_EQ(seen.rows.front(), "Gone");
}

TEST(ViewerLinks, AnAnchorOfTheSameFileOrNone) {
    struct Case {
        const char *target;
        const char *first;
    } cases[] = {{"#sec2", "Section 2"}, {"#nothere", "Jump"}};
    for (const Case &c : cases) {
        ViewerRun run;
        run.file("T/B.HTM",
                 numbered_lines(4) + "<A HREF=\"" + c.target + "\">Jump</A>\r\n" + page_b());
        // Four Downs bring the link to the first row. A missing anchor leaves the view there,
        // while "#sec2" moves it to row 4 + 1 + 25 = 30.
        Seen seen = view_and_look(run, "Down Down Down Down Enter");
        ASSERT_FALSE(seen.rows.empty()) << c.target << "\n" << seen.screen;
        EXPECT_EQ(seen.rows.front(), c.first) << c.target << "\n" << seen.screen;
        // The anchor must be cleared whether or not it was found.
        EXPECT_STREQ(seen.state.pending_anchor, "");
    }
}

struct AnchorKeyCase {
    const char *name;
    const char *keys;
    const char *first;
};

class AnchorKeys : public ::testing::TestWithParam<AnchorKeyCase> {};

TEST_P(AnchorKeys, MoveToTheAnchor) {
    const AnchorKeyCase &c = GetParam();
    ViewerRun run;
    run.file("T/A.HTM", page_a());
    Seen seen = view_and_look(run, c.keys);
    ASSERT_FALSE(seen.rows.empty()) << seen.screen;
    EXPECT_EQ(seen.rows.front(), c.first) << seen.screen;
}

// F10 goes from the first row shown to the next anchor, names and links alike: Top of page, Part
// two, Other, Chapter C, and there it stays. F9 searches upwards: from row 20 it finds Other at
// row 4. A typed letter looks for a name without regard to case and leaves the view alone when
// there is none.
INSTANTIATE_TEST_SUITE_P(
    Viewer, AnchorKeys,
    ::testing::Values(AnchorKeyCase{"NextFromTheTop", "F10", "Top of page"},
                      AnchorKeyCase{"NextFromAnAnchor", "F10 F10", "Part two"},
                      AnchorKeyCase{"NextAcrossPages", "F10 F10 F10 F10", "Chapter C"},
                      AnchorKeyCase{"NextAtTheLastStays", "F10 F10 F10 F10 F10", "Chapter C"},
                      AnchorKeyCase{"PreviousFromBelow", "F3 F9", "Other"},
                      AnchorKeyCase{"PreviousStepsUp", "F3 F9 F9", "Part two"},
                      AnchorKeyCase{"PreviousAtTheTopStays", "F9", "Index"},
                      AnchorKeyCase{"TypedName", "\"c\"", "Chapter C"},
                      AnchorKeyCase{"TypedNameUpperCase", "Shift+\"c\"", "Chapter C"},
                      AnchorKeyCase{"TypedNameMissing", "Down \"q\"", "Top of page"}),
    [](const ::testing::TestParamInfo<AnchorKeyCase> &info) {
        return std::string(info.param.name);
    });

TEST(ViewerLinks, TheHistoryKeepsTwelveFiles) {
    ViewerRun run;
    // Makes F0 to F13, each linking to the next, which is enough for 13 steps.
    for (int i = 0; i <= 13; ++i)
        run.file("T/F" + std::to_string(i) + ".HTM", "<A HREF=\"F" + std::to_string(i + 1) +
                                                         ".HTM\">file " + std::to_string(i) +
                                                         "</A>\r\n");
    Seen after_links, after_twelve, after_thirteen;
    run.session.on("links", [&] { after_links = seen_now(); });
    run.session.on("twelve", [&] { after_twelve = seen_now(); });
    run.session.on("thirteen", [&] { after_thirteen = seen_now(); });
    run.session.on("open", [&] {
        std::strcpy(template_state.item_directory, "C:\\T");
        char line[] = "$v F0.HTM";
        run_command_line(line, 0);
    });
    // Thirteen links leave F0 to F12 behind, but 12 entries fit, so F0 is dropped. Twelve
    // Backspaces therefore end at F1, and one more has nothing to return to.
    run.run("@call:open " + repeat("Enter", 13) + "@call:links " + repeat("Backspace", 12) +
            "@call:twelve Backspace @call:thirteen");
    EXPECT_STREQ(after_links.state.viewed_path, "C:\\T\\F13.HTM");
    EXPECT_EQ(after_links.state.link_history_count, 12);
    EXPECT_STREQ(after_twelve.state.viewed_path, "C:\\T\\F1.HTM");
    EXPECT_EQ(after_twelve.rows.front(), "file 1");
    EXPECT_STREQ(after_thirteen.state.viewed_path, "C:\\T\\F1.HTM");
}

TEST(ViewerCommand, TheLineNumberOption) {
    ViewerRun run;
    run.file("T/NOTES.TXT", numbered_lines(60));
    Seen seen;
    run.session.on("open", [&] {
        std::strcpy(template_state.item_directory, "C:\\T");
        std::strcpy(command_request.options, "25");
        char line[] = "$v NOTES.TXT";
        run_command_line(line, 0);
        // The snapshot is taken inside the same callback, so the viewer must be open and drawn
        // when run_command_line returns.
        seen = seen_now();
    });
    run.run("@call:open");
    ASSERT_TRUE(seen.viewer_focused);
    EXPECT_EQ(seen.rows.front(), "line 25") << seen.screen;
    EXPECT_EQ(listing.follow_clipboard_paths, 0);
}

} // namespace
