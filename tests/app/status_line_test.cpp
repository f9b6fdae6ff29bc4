// The status line read back from the screen: the marks field, the marked size or free memory,
// the cursor entry's field with its attribute letters, the message that stays until the next
// key, and the viewer's title line.
#include "app/status_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace {

// DOS attribute bits. The status line shows the first three and ARC as the letters R, H, S and A,
// with a dash for each one that is clear.
constexpr uint8_t RO = 0x01, HID = 0x02, SYS = 0x04, DIR = 0x10, ARC = 0x20;

// Packs years since 1980 from bit 9, the month from bit 5 and the day from bit 0: 2003-05-17 gives
// 23 << 9 | 5 << 5 | 17 = 0x2EB1.
uint16_t dos_date(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}
// DOS keeps seconds in steps of two, so an odd second would come back one lower. The cases below
// use even seconds to be shown unchanged.
uint16_t dos_time(int hour, int minute, int second) {
    return uint16_t(hour << 11 | minute << 5 | second / 2);
}

// Start state: C:\DOC with one entry under the cursor, 300 KB of free memory.
void start() {
    // The records are static and outlive a test, so everything the status line reads is reset
    // before the values below are set.
    system_manager_reset();
    palmtop_set_heap_limit(300 * 1024);
    screen_reset();
    reset_file_list();
    reset_display();
    reset_app_state();
    reset_status_line();
    std::strcpy(current_path, "C:\\DOC");
    std::strcpy(resolved_path, "C:\\DOC");
    active_window.first_slot = 0;
    // Slot 0 holds the entry under the cursor and slot 1 is left for the end entry or a second
    // entry, as the test needs.
    active_window.end_slot = 2;
    active_window.cursor = 0;
}

void put(int slot, const char *name, uint8_t attributes, int32_t size, uint16_t date,
         uint16_t time) {
    FileEntry &e = file_entries[slot];
    std::memset(&e, 0, sizeof e);
    // The memset before it leaves the last byte 0, so a name cut at NAME_SIZE - 1 characters is
    // still terminated.
    std::strncpy(e.name, name, NAME_SIZE - 1);
    e.attributes = attributes;
    e.size = size;
    e.date = date;
    e.time = time;
}

std::string text_at(int x, int y) {
    for (const TextRun &r : screen_text_runs())
        if (r.x == x && r.y == y) return r.text;
    return "<none>";
}

// Sets the totals alone, without marking an entry: the status line takes its count and size from
// marked_list, not from the slots. 5000 bytes are shown as 4 KB, rounded down.
void mark_three_here() {
    marked_list.count = 3;
    marked_list.total_size = 5000;
    std::strcpy(marked_list.marks_dir, "C:\\DOC");
}

TEST(StatusLine, MarksCountAndMarkedSizeInTheirDirectory) {
    start();
    put(0, "A.TXT", ARC, 10, 0, 0);
    mark_three_here();
    draw_status_line();
    EXPECT_EQ(text_at(8, 181), "   3 marks      ");
    EXPECT_EQ(text_at(496, 181), "      4 KB marked");
    // The first byte of the message buffer doubles as the state of the line: after a full draw it
    // holds STATUS_DRAWN instead of message text.
    EXPECT_EQ(status_message[0], STATUS_DRAWN);
    EXPECT_EQ(status_line_up_to_date(), 1);
}

TEST(StatusLine, FreeMemoryOutsideTheMarksDirectoryOrWithoutMarks) {
    start();
    put(0, "A.TXT", ARC, 10, 0, 0);
    mark_three_here();
    // current_path still names C:\DOC, so this shows that the marks directory is compared with
    // resolved_path.
    std::strcpy(resolved_path, "C:\\OTHER");
    draw_status_line();
    EXPECT_EQ(text_at(8, 181), "   3 marks      ");
    EXPECT_EQ(text_at(496, 181), "   Memory 300 KB");

    // Back in the directory the marks were made in, with the name in other letter case.
    std::strcpy(resolved_path, "c:\\doc");
    draw_status_line();
    EXPECT_EQ(text_at(496, 181), "      4 KB marked");

    marked_list.count = 0;
    draw_status_line();
    EXPECT_EQ(text_at(8, 181), "   0 marks      ");
    EXPECT_EQ(text_at(496, 181), "   Memory 300 KB");
}

// The name is padded to 13 columns and the size right-aligned in the next eight, so 123456789
// loses its leading digit. Date formats 0 to 3 give yy-mm-dd, mm/dd/yy, dd/mm/yy and dd.mm.yy. The
// size of M.TXT has its top bit set and another value from bit 12 up; what is shown is the 100 in
// the low 12 bits.
TEST(StatusLine, EntryFieldWithDetailsAndAttributeLetters) {
    const struct {
        const char *name;
        uint8_t attributes;
        int32_t size;
        uint16_t date, time;
        uint8_t format;
        const char *shown;
    } cases[] = {
        {"README.TXT", RO | ARC, 1234, dos_date(2003, 5, 17), dos_time(17, 5, 42), 0,
         "README.TXT       1234 03-05-17 17:05:42 R--A"},
        {"IO.SYS", RO | HID | SYS, 40000, dos_date(1999, 12, 31), dos_time(23, 59, 58), 1,
         "IO.SYS          40000 12/31/99 23:59:58 RHS-"},
        {"PLAIN", 0, 0, dos_date(2003, 5, 17), dos_time(1, 2, 4), 3,
         "PLAIN               0 17.05.03 01:02:04 ----"},
        {"DOCS", DIR, 0, dos_date(2003, 5, 17), dos_time(8, 0, 0), 2,
         "DOCS            <DIR> 17/05/03 08:00:00 ----"},
        {"..", DIR, 0, 0, 0, 0, "..              <DIR> "}, // no date: name and size only
        {"BIG.DAT", ARC, 123456789, dos_date(2003, 5, 17), 0, 0,
         "BIG.DAT      23456789 03-05-17 00:00:00 ---A"},
        {"M.TXT", ARC, int32_t(0x80000000u | (77u << 12) | 100u), dos_date(2003, 5, 17), 0, 0,
         "M.TXT             100 03-05-17 00:00:00 ---A"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting over empties the screen, so the field found below was drawn for this case.
        start();
        list_settings.date_format = c.format;
        put(0, c.name, c.attributes, c.size, c.date, c.time);
        draw_status_line();
        EXPECT_EQ(text_at(136, 181), c.shown);
    }
}

TEST(StatusLine, EntryFieldHiddenWhileAReadIsDueOrWithoutAnEntry) {
    for (int variant = 0; variant < 4; variant++) {
        SCOPED_TRACE(variant);
        start();
        put(0, "A.TXT", ARC, 10, dos_date(2003, 5, 17), 0);
        put(1, "", 0, 0, 0, 0);
        // A field drawn before must go, not linger.
        draw_status_line();
        ASSERT_NE(text_at(136, 181), "<none>");
        // Each variant sets one condition that hides the field: one of the two pending flags, a
        // cursor on the empty end entry, or no cursor at all.
        if (variant == 0) app.reread_pending = 1;
        if (variant == 1) status_line.reload_pending = 1;
        if (variant == 2) active_window.cursor = 1; // the end entry
        if (variant == 3) active_window.cursor = -1;
        draw_status_line();
        EXPECT_EQ(text_at(136, 181), "<none>");
        // The marks field does not depend on the cursor entry and is still drawn.
        EXPECT_EQ(text_at(8, 181), "   0 marks      ");
    }
}

TEST(StatusLine, AShorterEntryLeavesNothingOfTheLongerOne) {
    start();
    put(0, "README.TXT", ARC, 1234, dos_date(2003, 5, 17), 0);
    put(1, "..", DIR, 0, 0, 0);
    draw_status_line();
    active_window.cursor = 1;
    draw_status_line();
    // Joins each run that starts between the entry field (x 136) and the right-hand field (x 496),
    // so a remnant of README.TXT's date or time would show up as an extra piece.
    std::string row;
    for (const TextRun &r : screen_text_runs())
        if (r.y == 181 && r.x >= 136 && r.x < 496) row += r.text + "|";
    EXPECT_EQ(row, "..              <DIR> |");
}

TEST(StatusLine, MarksFieldLeftToTheQuickSearch) {
    start();
    put(0, "A.TXT", ARC, 10, 0, 0);
    // Stands in for the quick search's own text. With a nonzero search_length the draw must leave
    // this field alone, although it would otherwise write the marks count there.
    sm_draw_text(8, 181, "=>", 0, 0x0808);
    display.search_length = 1;
    draw_status_line();
    EXPECT_EQ(text_at(8, 181), "=>");
}

TEST(StatusLine, AboutLineStaysUntilTheFirstKey) {
    start();
    put(0, "A.TXT", ARC, 10, 0, 0);
    std::strcpy(status_message, "Kelvar R.10CP1");
    draw_status_message(); // the window redraw shows it
    EXPECT_EQ(text_at(16, 181), "Kelvar R.10CP1");

    // Idle events: the status line is not rebuilt over the message.
    for (int i = 0; i < 3; i++)
        if (!status_line_up_to_date()) draw_status_line();
    // The pending message counts as up to date, so the loop drew nothing: the message is intact
    // and the marks field at x 8 is still absent.
    EXPECT_EQ(text_at(16, 181), "Kelvar R.10CP1");
    EXPECT_EQ(text_at(8, 181), "<none>");

    // Wipes the message from the screen at once and makes the line count as out of date, so the
    // next idle check rebuilds it.
    status_line_out_of_date(); // a key
    EXPECT_EQ(status_line_up_to_date(), 0);
    EXPECT_EQ(text_at(16, 181), "<none>") << "the message is wiped with the key";
    if (!status_line_up_to_date()) draw_status_line();
    EXPECT_EQ(text_at(8, 181), "   0 marks      ");
    EXPECT_EQ(text_at(136, 181).substr(0, 5), "A.TXT");
    EXPECT_EQ(status_line_up_to_date(), 1);

    // A drawn status line is no message: a redraw does not write its state byte out.
    std::string before = screen_text_dump();
    // The buffer now starts with STATUS_DRAWN, which must not be printed as a character; the
    // screen dump therefore stays the same.
    draw_status_message();
    EXPECT_EQ(screen_text_dump(), before);
}

TEST(StatusLine, AFullMessageBufferIsDrawnWithinItsBounds) {
    start();
    std::memset(status_message, 'x', sizeof status_message); // no NUL at all
    draw_status_message();
    std::string shown = text_at(16, 181);
    // Without a terminator the drawing has to stop at the right edge: from x 16 to 640 there is
    // room for 78 characters of 8 pixels.
    EXPECT_EQ(shown, std::string((640 - 16) / 8, 'x'));
}

// The title has 19 columns, 12 for the name and seven for the right-aligned line number. A longer
// name is cut, so LONGNAME.HTML loses its L, and a longer number keeps its last seven digits, so
// 12345678 shows 2345678.
TEST(StatusLine, ViewerTitleLine) {
    const struct {
        const char *name;
        uint32_t line;
        const char *shown;
    } cases[] = {
        {"README.TXT", 1, "README.TXT        1"},
        {"A.HTM", 1234567, "A.HTM       1234567"},
        {"LONGNAME.HTML", 42, "LONGNAME.HTM     42"}, // the number takes column 12 on
        {"", 12345678, "            2345678"},
    };
    for (const auto &c : cases) {
        start();
        draw_viewer_title(c.name, c.line);
        EXPECT_EQ(text_at(128, 0), c.shown);
        // The screen was emptied by start(), so the runs checked here come from the title, and
        // each must have style 1.
        for (const TextRun &r : screen_text_runs())
            EXPECT_EQ(r.style, 1);
    }
}

} // namespace
