// Snapshots of the file windows in each display mode with one and with two windows, written
// as PNG files under the build directory (screenshots/) for a person to look at; each test
// checks that the snapshot was written and that the screen holds the expected texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/status_line.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

#ifndef KELVAR_BINARY_DIR
// Applies when the build passes no directory of its own; the snapshots then go to
// /tmp/screenshots.
#define KELVAR_BINARY_DIR "/tmp"
#endif

namespace {

constexpr uint8_t RO = 0x01, HID = 0x02, SYS = 0x04, DIR = 0x10, ARC = 0x20;

// One row of a test listing with the date and time as plain numbers, which fill() packs into DOS
// words. A year of 0 stands for an entry without a date.
struct Entry {
    const char *name;
    uint8_t attributes;
    int32_t size;
    int year, month, day, hour, minute;
};

// A document directory as the active window lists it, and a work directory beside it.
const Entry DOCS[] = {
    {"..", DIR, 0, 0, 0, 0, 0, 0},
    {"LETTERS", DIR, 0, 2003, 4, 2, 9, 15},
    {"PROJECTS", DIR, 0, 2003, 3, 28, 14, 2},
    {"BACKUP.ZIP", ARC, 182044, 2003, 5, 1, 18, 30},
    {"README.TXT", RO | ARC, 1234, 2003, 5, 17, 17, 5},
    {"BUDGET.XLS", ARC | ATTR_MARK, 20480, 2003, 5, 9, 11, 40},
    {"NOTES.TXT", ARC | ATTR_MARK, 3310, 2003, 5, 16, 8, 12},
    {"PHOTO.PCX", ARC, 65210, 2002, 12, 24, 20, 0},
    {"AUTOEXEC.BAT", ARC, 212, 2003, 1, 5, 7, 58},
    {"CONFIG.SYS", HID | SYS, 148, 2003, 1, 5, 7, 58},
    {"REPORT.DOC", ARC, 48211, 2003, 5, 12, 16, 44},
    {"SETUP.EXE", ARC, 99328, 2001, 8, 30, 12, 0},
    {"TODO.TXT", ARC, 560, 2003, 5, 17, 9, 1},
    {"", 0, 0, 0, 0, 0, 0, 0},
};
const Entry WORK[] = {
    {"..", DIR, 0, 0, 0, 0, 0, 0},
    {"SRC", DIR, 0, 2003, 5, 2, 10, 0},
    {"MAIN.C", ARC, 8122, 2003, 5, 15, 22, 10},
    {"MAKEFILE", ARC, 640, 2003, 5, 15, 22, 11},
    {"OLD.LZH", ARC, 30000, 2002, 11, 3, 13, 37},
    {"", 0, 0, 0, 0, 0, 0, 0},
};

// Copies the rows into consecutive slots from first on and returns the slot after the last one,
// which the caller stores as end_slot. The count includes the closing row with the empty name, so
// the 14 rows of DOCS take slots 0 to 13 and the result is 14.
int fill(int first, const Entry *entries, int count) {
    for (int i = 0; i < count; i++) {
        FileEntry &e = file_entries[first + i];
        std::memset(&e, 0, sizeof e);
        std::strcpy(e.name, entries[i].name);
        e.attributes = entries[i].attributes;
        e.size = entries[i].size;
        // Without a year the date stays 0 from the memset; packing year 0 would shift a negative
        // number and give a meaningless date.
        if (entries[i].year)
            e.date =
                uint16_t((entries[i].year - 1980) << 9 | entries[i].month << 5 | entries[i].day);
        // Hours start at bit 11 and minutes at bit 5, so 17:05 becomes 0x88A0. The seconds bits
        // stay 0.
        e.time = uint16_t(entries[i].hour << 11 | entries[i].minute << 5);
        if (std::strcmp(entries[i].name, "..") == 0) e.extra_ref = EXTRA_PARENT;
    }
    return first + count;
}

// Both windows filled, the active one on C:\DOCS with the cursor on README.TXT, drawn whole
// with its cursor and status line.
void draw_scene(uint8_t mode, uint8_t split) {
    // The test draws six scenes in one process and this state is static, so each scene starts from
    // fresh records and an empty screen.
    system_manager_reset();
    palmtop_set_heap_limit(412 * 1024);
    screen_reset();
    reset_file_list();
    reset_navigation();
    reset_display();
    reset_status_line();
    // The split is kept in the settings of the files view as well as in the current list settings;
    // both get the same value here.
    view_settings[VIEW_FILES].split = split;
    list_settings.split = split;
    list_settings.display_mode = mode;
    list_settings.free_space = 1;
    active_window.display_mode = saved_window.display_mode = mode;

    const int docs = int(sizeof DOCS / sizeof DOCS[0]);
    const int work = int(sizeof WORK / sizeof WORK[0]);
    active_window.first_slot = 0;
    active_window.end_slot = int16_t(fill(0, DOCS, docs));
    active_window.cursor = 4;
    // In kilobytes: 20000 is shown as 19 MB (20000 / 1024, rounded down), while the 5000 of the
    // other window is shown as 5000 KB.
    active_window.free_space = 20000;
    // The second listing sits at the far end of the slot table, so its six rows end exactly at
    // SLOT_COUNT and stay clear of the active window's slots.
    saved_window.first_slot = int16_t(SLOT_COUNT - work);
    saved_window.end_slot = int16_t(fill(SLOT_COUNT - work, WORK, work));
    saved_window.cursor = 2;
    saved_window.free_space = 5000;
    std::strcpy(navigation.history[0].path, "C:\\DOCS");
    std::strcpy(current_path, "C:\\DOCS");
    std::strcpy(resolved_path, "C:\\DOCS");
    std::strcpy(other_path, "D:\\WORK");

    // These totals are set by hand and must agree with the two DOCS rows that carry ATTR_MARK,
    // BUDGET.XLS and NOTES.TXT. Their 23790 bytes are shown as 23 KB.
    marked_list.count = 2;
    marked_list.total_size = 20480 + 3310;
    // The same directory as resolved_path, so the status line shows the marked size instead of the
    // free memory.
    std::strcpy(marked_list.marks_dir, "C:\\DOCS");

    recompute_page();
    sm_clear_box(1, 180, 633, 9);
    draw_windows(1);
    draw_cursor(1);
    draw_status_line();
}

// The run at x, y, or "<none>".
std::string text_at(int x, int y) {
    // Matches the exact starting point of a run, so a text that merely covers x, y is not found.
    for (const TextRun &r : screen_text_runs())
        if (r.x == x && r.y == y) return r.text;
    return "<none>";
}

struct Scene {
    uint8_t mode, split;
    const char *file;
    // Where README.TXT (page row 4) shows its first text, and that text.
    int x, y;
    const char *readme;
};

TEST(Screenshots, EachModeWithOneAndTwoWindows) {
    // README.TXT is entry 4, counted from 0. With one window its icon is in the fifth 80-pixel
    // column of the first row (x = 4 * 80 + 38 - 24 = 334); with two windows it is first in the
    // second row, 76 pixels lower. In the other modes the rows are 13 pixels high, so row 4 is at
    // y = 13 * 4 + 23 = 75.
    const Scene scenes[] = {
        {DISPLAY_ICONS, 0, "mode0_single.png", 4 * 80 + 38 - 24, 70, "README"},
        {DISPLAY_ICONS, 1, "mode0_split.png", 0 * 80 + 38 - 24, 76 + 70, "README"},
        {DISPLAY_NAMES, 0, "mode1_single.png", 16, 13 * 4 + 23, "README  .TXT"},
        {DISPLAY_NAMES, 1, "mode1_split.png", 16, 13 * 4 + 23, "README  .TXT"},
        {DISPLAY_DETAILS, 0, "mode2_single.png", 12, 13 * 4 + 23, "README  .TXT"},
        {DISPLAY_DETAILS, 1, "mode2_split.png", 12, 13 * 4 + 23, "README  .TXT"},
    };
    std::string dir = std::string(KELVAR_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    for (const Scene &s : scenes) {
        SCOPED_TRACE(s.file);
        draw_scene(s.mode, s.split);
        std::string path = dir + "/" + s.file;
        // A snapshot left by an earlier run would otherwise satisfy the size check below.
        std::filesystem::remove(path);
        // Stops the test on failure, because file_size() throws when the file is missing.
        ASSERT_EQ(screen_write_png(path), 0);
        EXPECT_GT(std::filesystem::file_size(path), 100u);

        EXPECT_EQ(text_at(12, 10), "C:\\DOCS");
        // The free space moves left to x 252 when the active window has half the screen; x 571
        // then belongs to the other window.
        EXPECT_EQ(text_at(s.split ? 252 : 571, 10), "  19 MB");
        EXPECT_EQ(text_at(s.x, s.y), s.readme);
        EXPECT_EQ(text_at(8, 181), "   2 marks      ");
        EXPECT_EQ(text_at(496, 181), "     23 KB marked");
        if (s.split) {
            EXPECT_EQ(text_at(330, 10), "D:\\WORK");
            EXPECT_EQ(text_at(571, 10), "5000 KB");
        } else {
            EXPECT_EQ(text_at(330, 10), "<none>");
        }
        if (s.mode == DISPLAY_DETAILS) {
            // The details are a text run of their own, 126 pixels right of the name and 2 pixels
            // lower, with the size right-aligned in seven columns.
            EXPECT_EQ(text_at(12 + 126, 13 * 4 + 23 + 2), "   1234 03-05-17 17:05");
        }
        if (s.mode == DISPLAY_ICONS) {
            // An icon's label is drawn as two runs, the extension 9 pixels below the base name.
            EXPECT_EQ(text_at(s.x + 8, s.y + 9), ".TXT");
        }
    }
}

} // namespace
