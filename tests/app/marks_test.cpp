// Marks through whole runs: the mark keys and what each one takes, Space on the parent entry,
// marks living in one window at a time, marks coming back with their directory, the cut
// style; and the marked-list snapshot on hand-filled slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/marks.h"
#include "app/status_line.h"
#include "keys_session.h"

namespace {

using Names = std::vector<std::string>;

// The active window on C:\T with the parent entry, three files of 100, 200 and 300 bytes and
// a directory, listed in four columns with upper-case names.
struct MarksRun : KeysRun {
    explicit MarksRun(const std::string &settings = "%W 11\r\n")
        : KeysRun("%P 101\r\n" + settings) {
        file("T/A.TXT", std::string(100, 'a'));
        file("T/B.TXT", std::string(200, 'b'));
        file("T/C.TXT", std::string(300, 'c'));
        dir("T/SUB");
        start_in("C:\\T");
    }
};

// The text a four-column line shows for an 8.3 name: the base in eight columns, then the
// extension.
std::string column_text(const std::string &name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    std::string base = name.substr(0, dot);
    return base + std::string(8 - base.size(), ' ') + name.substr(dot);
}

struct MarkKeyCase {
    const char *name;
    const char *keys;
    Names marked;
    uint32_t total_size;
};

class MarkKeys : public ::testing::TestWithParam<MarkKeyCase> {};

// Each key marks what it should, never the parent entry, and the marked list is the same
// entries in list order with their sizes added up.
TEST_P(MarkKeys, MarkWhatTheKeyTakes) {
    const MarkKeyCase &c = GetParam();
    MarksRun run;
    Names marked, listed;
    uint32_t total = 0;
    int parent_marked = -1;
    run.session.on("look", [&] {
        marked = marked_here();
        listed = marked_list_names();
        total = marked_list.total_size;
        parent_marked = file_entries[active_window.first_slot].attributes & ATTR_MARK;
    });
    run.run(std::string(c.keys) + " @call:look");
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(listed, c.marked);
    EXPECT_EQ(total, c.total_size);
    EXPECT_EQ(parent_marked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MarkKeys,
    ::testing::Values(
        MarkKeyCase{"Star", "\"*\"", {"A.TXT", "B.TXT", "C.TXT"}, 600},
        MarkKeyCase{"StarTwice", "\"*\" \"*\"", {}, 0},
        MarkKeyCase{"End", "End", {"A.TXT", "B.TXT", "C.TXT"}, 600},
        MarkKeyCase{"StarKeepsOneMarkReversed", "Down Down Space \"*\"", {"B.TXT", "C.TXT"}, 500},
        MarkKeyCase{
            "DoubleQuoteTakesDirectories", "\"\\\"\"", {"SUB", "A.TXT", "B.TXT", "C.TXT"}, 600},
        MarkKeyCase{"SlashClearsDirectoriesToo", "\"\\\"\" \"/\"", {}, 0},
        MarkKeyCase{"HomeMarksEveryFile", "Home", {"A.TXT", "B.TXT", "C.TXT"}, 600},
        MarkKeyCase{"HomeUnmarksWhenSomethingIsMarked", "Down Down Space Home", {}, 0},
        MarkKeyCase{"HomeTwice", "Home Home", {}, 0},
        MarkKeyCase{"SpaceMarksAndMovesOn", "Down Down Space Space", {"A.TXT", "B.TXT"}, 300}),
    [](const ::testing::TestParamInfo<MarkKeyCase> &info) { return std::string(info.param.name); });

TEST(Marks, SpaceOnTheParentEntryMovesButMarksNothing) {
    MarksRun run;
    std::string first;
    int offset_before = -1, offset_after = -1;
    Names marked;
    run.session.on("before", [&] {
        first = cursor_name();
        offset_before = cursor_offset();
    });
    run.session.on("after", [&] {
        offset_after = cursor_offset();
        marked = marked_here();
    });
    run.run("@call:before Space @call:after");
    EXPECT_EQ(first, "..");
    EXPECT_EQ(offset_before, 0);
    EXPECT_EQ(offset_after, 1); // four columns: Space goes on as Down
    EXPECT_TRUE(marked.empty());
    EXPECT_EQ(marked_list.count, 0);
}

// Two windows on the same list share its marks; a mark made in a window that shows another
// list clears every mark of the first.
TEST(Marks, LiveInOneWindowAtATime) {
    MarksRun run("%W 1011\r\n"); // file view: four columns, both windows shown
    write_file_text(run.session.drive_dir('D') + "/ROOT.TXT", "r");
    Names shared_other, after_tab, first_after, root_marked;
    std::string marks_dir;
    std::string shared_screen, left_glyph, right_glyph;
    run.session.on("shared", [&] {
        shared_screen = Session::screen_now();
        // The other window shows the same slots, so the same mark.
        shared_other = marked_in(saved_window);
        int y = 13 * (slot_of("A.TXT") - display.page_first) + 23;
        left_glyph = std::to_string(y) + " 6 0A0B 0|\x04";
        right_glyph = std::to_string(y) + " 326 0A0B 0|\x04";
    });
    run.session.on("tab", [&] { after_tab = marked_here(); });
    run.session.on("root", [&] {
        root_marked = marked_here();
        first_after = marked_in(saved_window);
        marks_dir = marked_list.marks_dir;
    });
    // "=" puts the other window on the same directory; "4" takes this one to D:.
    run.run("\"=\" Down Down Space @call:shared Tab @call:tab \"4\" \"R\" Space @call:root");
    EXPECT_EQ(shared_other, Names{"A.TXT"});
    // The mark glyph is drawn in both halves of the screen.
    EXPECT_TRUE(screen_shows(shared_screen, left_glyph)) << shared_screen;
    EXPECT_TRUE(screen_shows(shared_screen, right_glyph)) << shared_screen;
    EXPECT_EQ(after_tab, Names{"A.TXT"});
    EXPECT_EQ(root_marked, Names{"ROOT.TXT"});
    EXPECT_TRUE(first_after.empty());
    EXPECT_EQ(marks_dir, "D:\\");
    EXPECT_EQ(marked_list_names(), Names{"ROOT.TXT"});
}

// Leaving the directory keeps the marked list and shows no marks elsewhere; coming back shows
// the same entries marked again.
TEST(Marks, ComeBackWithTheirDirectory) {
    MarksRun run;
    Names elsewhere, back, listed_elsewhere;
    std::string status;
    run.session.drive_dir('D');
    run.session.on("elsewhere", [&] {
        elsewhere = marked_here();
        listed_elsewhere = marked_list_names();
        draw_status_line(); // as the idle work does after each key
        status = Session::screen_now();
    });
    run.session.on("back", [&] { back = marked_here(); });
    run.run("Down Down Down Space Space \"4\" @call:elsewhere \"3\" @call:back");
    EXPECT_TRUE(elsewhere.empty());
    EXPECT_EQ(listed_elsewhere, (Names{"B.TXT", "C.TXT"}));
    EXPECT_TRUE(screen_shows(status, "|   2 marks")) << status;
    EXPECT_EQ(back, (Names{"B.TXT", "C.TXT"}));
}

struct CutCase {
    const char *name;
    const char *keys;
    int cut;
    Names marked;
};

class CutStyle : public ::testing::TestWithParam<CutCase> {};

// Cut marks the cursor entry when nothing is marked here and draws the marks in the cut
// style; Copy and any later change of marks end the cut.
TEST_P(CutStyle, FollowsTheCutFlag) {
    const CutCase &c = GetParam();
    MarksRun run;
    std::string screen;
    int cut = -1;
    Names marked;
    run.session.on("look", [&] {
        screen = Session::screen_now();
        cut = list_settings.cut_mode;
        marked = marked_here();
    });
    run.run(std::string(c.keys) + " @call:look");
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(marked, c.marked);
    for (const std::string &name : c.marked) {
        int style = run_style(screen, column_text(name));
        ASSERT_GE(style, 0) << name << "\n" << screen;
        EXPECT_EQ((style & 4) != 0, c.cut != 0) << name << "\n" << screen;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CutStyle,
    ::testing::Values(
        CutCase{"CutMarksTheCursorEntry", "Down Down Cut", 1, {"A.TXT"}},
        CutCase{"CutKeepsTheMarksMadeHere", "Down Down Space Space Cut", 1, {"A.TXT", "B.TXT"}},
        CutCase{"CopyEndsTheCut", "Down Down Cut Copy", 0, {"A.TXT"}},
        CutCase{"AnotherMarkEndsTheCut", "Down Down Cut Down Space", 0, {"A.TXT", "B.TXT"}},
        CutCase{"ClearingEndsTheCut", "Down Down Cut \"/\"", 0, {}}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// The snapshot on hand-filled slots: list order, attribute and extra-name references, the
// length of an in-archive size, a pool copy that outlives the window's pool, and a directory
// that stays when nothing is marked.
TEST(SnapshotMarks, CopiesTheMarkedEntriesWithTheirExtraNames) {
    reset_program_state();
    std::strcpy(resolved_path, "C:\\ARC.LZH");
    active_window.first_slot = 0;
    active_window.end_slot = 4;
    active_window.pool_start = POOL_HEAD_SIZE;
    active_window.pool_end = POOL_HEAD_SIZE + 6;
    std::memcpy(extra_pool + POOL_HEAD_SIZE, "Notes", 6);
    file_entries[0] = FileEntry{"X.TXT", 0x20 | ATTR_MARK, 1000, 0, 0, POOL_HEAD_SIZE};
    file_entries[1] = FileEntry{"Y.TXT", 0x20, 50, 0, 0, 0};
    // An archive member of 100 bytes whose data lies at offset 5000 of the archive.
    file_entries[2] =
        FileEntry{"Z.TXT", 0x21 | ATTR_MARK, int32_t(0x80000000u | (5000u << 12) | 100u), 0, 0, 0};
    file_entries[3] = FileEntry{}; // the end entry
    snapshot_marks();
    ASSERT_EQ(marked_list.count, 2);
    EXPECT_STREQ(marked_list.names[0], "X.TXT");
    EXPECT_STREQ(marked_list.names[1], "Z.TXT");
    EXPECT_EQ(marked_list.attributes[1], 0x21 | ATTR_MARK);
    EXPECT_EQ(marked_list.extra_refs[0], POOL_HEAD_SIZE);
    EXPECT_EQ(marked_list.total_size, 1100u);
    EXPECT_STREQ(marked_list.marks_dir, "C:\\ARC.LZH");
    // A re-read overwrites the pool; the marked list keeps its own copy.
    std::memcpy(extra_pool + POOL_HEAD_SIZE, "Other", 6);
    EXPECT_STREQ(marked_list.pool_copy + marked_list.extra_refs[0], "Notes");

    // With nothing marked the list empties and keeps the directory it was made in.
    file_entries[0].attributes = 0x20;
    file_entries[2].attributes = 0x21;
    std::strcpy(resolved_path, "C:\\ELSE");
    snapshot_marks();
    EXPECT_EQ(marked_list.count, 0);
    EXPECT_EQ(marked_list.total_size, 0u);
    EXPECT_STREQ(marked_list.marks_dir, "C:\\ARC.LZH");
}

// A list that fills all 256 slots has no end entry: "*" marks its last entry too.
TEST(MarkAll, ReversesAListThatFillsTheStore) {
    reset_program_state();
    active_window.first_slot = 0;
    active_window.end_slot = SLOT_COUNT;
    active_window.cursor = 0;
    for (int slot = 0; slot < SLOT_COUNT; ++slot) {
        file_entries[slot] = FileEntry{};
        std::snprintf(file_entries[slot].name, NAME_SIZE, "F%03d.TXT", slot);
        file_entries[slot].attributes = 0x20;
        file_entries[slot].size = 1;
    }
    app.current_key = '*';
    mark_all(MARK_REVERSE);
    EXPECT_EQ(marked_list.count, SLOT_COUNT);
    EXPECT_EQ(file_entries[SLOT_COUNT - 1].attributes & ATTR_MARK, ATTR_MARK);
    EXPECT_EQ(marked_list.total_size, uint32_t(SLOT_COUNT));
}

// A window record whose slots run past the store never makes the snapshot read or write
// outside it.
TEST(SnapshotMarks, StaysInsideTheStore) {
    reset_program_state();
    active_window.first_slot = SLOT_COUNT - 2;
    active_window.end_slot = SLOT_COUNT + 40;
    active_window.pool_start = POOL_SIZE - 4;
    active_window.pool_end = POOL_SIZE + 100;
    file_entries[SLOT_COUNT - 1] = FileEntry{"LAST.TXT", ATTR_MARK, 7, 0, 0, 0};
    snapshot_marks();
    ASSERT_EQ(marked_list.count, 1);
    EXPECT_STREQ(marked_list.names[0], "LAST.TXT");
    EXPECT_EQ(marked_list.total_size, 7u);
}

} // namespace
