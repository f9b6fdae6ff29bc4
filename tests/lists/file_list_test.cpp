// The list store's fixed pool head, its start values and the size shown for archive members.
#include "lists/file_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the bytes of the fixed head first, then reads the same texts through entry_extra_name,
// which turns an entry's extra_ref into pool text.
TEST(FileList, PoolHeadHoldsTheFixedTexts) {
    reset_file_list();
    // The reset has already laid out the head, so it is overwritten here; otherwise the comparison
    // would pass even if lay_out_pool_head wrote nothing.
    std::memset(extra_pool, 'x', POOL_HEAD_SIZE);
    lay_out_pool_head();
    const char expected[POOL_HEAD_SIZE] =
        "\0.View Up#viewup\0Not Ready\0_"; // offsets 0, 1, 17, 27 and the NUL at 28
    // memcmp covers the NULs too, which string comparisons would not: each text must end right
    // before the next offset, as ".View Up#viewup" does with 15 characters from 1 and its NUL at
    // 16.
    EXPECT_EQ(std::memcmp(extra_pool, expected, POOL_HEAD_SIZE), 0);
    EXPECT_STREQ(extra_pool + EXTRA_PARENT, ".View Up#viewup");
    EXPECT_STREQ(extra_pool + EXTRA_NOT_READY, "Not Ready");
    EXPECT_STREQ(extra_pool + EXTRA_BLANK, "_");
    EXPECT_STREQ(marked_list.pool_copy + EXTRA_BLANK, "_");

    file_entries[3].extra_ref = EXTRA_PARENT;
    EXPECT_STREQ(entry_extra_name(3), ".View Up#viewup");
    file_entries[4].extra_ref = EXTRA_NONE;
    EXPECT_STREQ(entry_extra_name(4), "");
    file_entries[5].extra_ref = 0xFFFF; // a damaged reference shows no text
    EXPECT_STREQ(entry_extra_name(5), "");
    // SLOT_COUNT is used as an index just past the last slot, and must give empty text as well.
    EXPECT_STREQ(entry_extra_name(SLOT_COUNT), "");
}

// The state is global and outlives a test, so the first reset sets a known start; values are then
// changed from their defaults for the second to undo.
TEST(FileList, ResetPutsEverythingBack) {
    reset_file_list();
    std::strcpy(file_entries[10].name, "A.TXT");
    // Offset 100 lies beyond the 29-byte head, so this covers the part of the pool that must come
    // back empty, while EXTRA_PARENT below covers the head.
    std::strcpy(extra_pool + 100, "note");
    active_window.first_slot = 5;
    active_window.cursor = 7;
    saved_window.display_mode = DISPLAY_DETAILS;
    std::strcpy(active_window.caption, "VOLUME");
    std::strcpy(current_path, "C:\\DOC");
    std::strcpy(resolved_path, "C:\\DOC");
    view = VIEW_PALMTOP;
    view_settings[VIEW_PALMTOP].sort_key = SORT_DATE;
    list_settings.cut_mode = 1;
    std::strcpy(list_settings.filter_pattern, "*.TXT");
    std::strcpy(list_settings.cursor_return_name, "A.TXT");
    set_show_hidden_flag(SHOW_HIDDEN);
    marked_list.count = 3;
    std::strcpy(marked_list.marks_dir, "C:\\DOC");

    reset_file_list();
    EXPECT_STREQ(file_entries[10].name, "");
    EXPECT_STREQ(extra_pool + 100, "");
    EXPECT_STREQ(extra_pool + EXTRA_PARENT, ".View Up#viewup");
    EXPECT_EQ(active_window.first_slot, 0);
    EXPECT_EQ(active_window.cursor, 0);
    // The pool's free part starts after the fixed head, so the start value is not 0.
    EXPECT_EQ(active_window.pool_start, POOL_HEAD_SIZE);
    EXPECT_EQ(saved_window.display_mode, DISPLAY_ICONS);
    EXPECT_STREQ(active_window.caption, "");
    EXPECT_STREQ(current_path, "");
    EXPECT_STREQ(resolved_path, "");
    EXPECT_EQ(view, VIEW_FILES);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].sort_key, SORT_OFF);
    EXPECT_EQ(list_settings.cut_mode, 0);
    EXPECT_STREQ(list_settings.filter_pattern, "*.*");
    EXPECT_STREQ(list_settings.cursor_return_name, "");
    EXPECT_EQ(show_hidden_flag(), 0);
    EXPECT_EQ(marked_list.count, 0);
    EXPECT_STREQ(marked_list.marks_dir, "");
    EXPECT_STREQ(marked_list.pool_copy + EXTRA_BLANK, "_");
}

TEST(FileList, SizeAsShownAndViewOfPath) {
    // An in-archive size: bit 31, the data offset in bits 12-30, the length in bits 0-11.
    const int32_t member = int32_t(0x80000000u | (0x1234u << 12) | 100u);
    // The member is 0x81234064, negative as int32_t, and its low 12 bits give 100. With bit 31
    // clear the size is shown whole: 4096 stays 4096, though its low 12 bits are 0.
    const struct {
        int32_t size;
        uint32_t shown;
    } sizes[] = {{member, 100}, {0, 0}, {4096, 4096}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto &c : sizes)
        EXPECT_EQ(size_as_shown(c.size), c.shown) << c.size;

    // A caret inside an ordinary drive path is enough for VIEW_PALMTOP, while a leading asterisk
    // or an empty path stays with VIEW_FILES.
    const struct {
        const char *path;
        uint8_t view;
    } paths[] = {{"/Palmtop", VIEW_PALMTOP},
                 {"C:\\A^B", VIEW_PALMTOP},
                 {"C:\\DOC", VIEW_FILES},
                 {"*C:\\X", VIEW_FILES},
                 {"", VIEW_FILES}};
    for (const auto &c : paths)
        EXPECT_EQ(view_of_path(c.path), c.view) << c.path;
}

} // namespace
