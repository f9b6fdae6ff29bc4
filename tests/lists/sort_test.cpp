// Sort order by insertion: every key with and without the reverse flag, equal keys, in-archive
// sizes, directories first and the parent entry at the top.
#include "lists/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lists/read_directory.h"
#include "palmtop/system_manager.h"

namespace {

struct Item {
    const char *name;
    uint8_t attributes;
    int32_t size;
    uint16_t date;
    uint16_t time;
};

constexpr uint8_t DIR = 0x10;
constexpr uint8_t FILE_ = 0x20;

uint16_t dos_date(int year, int month, int day) {
    return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}

// Lists the items, as a listing finds them, with add_entry under a key and reverse flag.
std::vector<std::string> sorted(const std::vector<Item> &items, uint8_t key, uint8_t reverse,
                                bool parent = false) {
    system_manager_reset();
    reset_file_list();
    reset_listing();
    list_settings.sort_key = key;
    list_settings.reverse = reverse;
    if (parent) {
        std::strcpy(file_entries[0].name, "..");
        file_entries[0].attributes = DIR;
        file_entries[0].extra_ref = EXTRA_PARENT;
        listing.read_end = 1;
        listing.parent_first = 1;
    }
    for (const Item &item : items)
        add_entry(item.name, item.attributes, item.date, item.time, item.size, 1, 0);
    std::vector<std::string> out;
    for (int slot = 0; slot < listing.read_end; ++slot)
        out.push_back(file_entries[slot].name);
    return out;
}

// The same list with each group (parent, directories, files) mirrored: what the reverse flag
// must give for a key other than Off.
std::vector<std::string> mirrored(std::vector<std::string> names, size_t directories, bool parent) {
    size_t start = parent ? 1 : 0;
    std::reverse(names.begin() + start, names.begin() + start + directories);
    std::reverse(names.begin() + start + directories, names.end());
    return names;
}

using Names = std::vector<std::string>;

const std::vector<Item> MIXED = {
    {"B.TXT", FILE_, 300, dos_date(2020, 5, 1), 0},
    {"_A", FILE_, 10, dos_date(2024, 1, 1), 0},
    {"DOCS", DIR, 0, dos_date(2019, 1, 1), 0},
    {"z.c", FILE_, 5000, dos_date(2023, 6, 1), 0},
    {"a.txt", FILE_, 20, dos_date(2023, 6, 1), 100},
    {"APPS", DIR, 0, dos_date(2022, 1, 1), 0},
    {"README", FILE_, -2147483000, dos_date(2021, 1, 1), 0}, // an in-archive size
};

TEST(SortOrder, EveryKeyWithAndWithoutReverse) {
    struct Case {
        uint8_t key;
        Names plain;
    };
    const Case cases[] = {
        // Name: "_" (5Fh) sorts after "Z", a and A alike.
        {SORT_NAME, {"APPS", "DOCS", "a.txt", "B.TXT", "README", "z.c", "_A"}},
        // Type: no extension first, then .C before .TXT; equal extensions by base name.
        {SORT_TYPE, {"APPS", "DOCS", "README", "_A", "z.c", "a.txt", "B.TXT"}},
        // Size: signed, so the in-archive size comes first; directories by size too.
        {SORT_SIZE, {"DOCS", "APPS", "README", "_A", "a.txt", "B.TXT", "z.c"}},
        // Date: newest first; a.txt and z.c share the date, a.txt is later in the day.
        {SORT_DATE, {"APPS", "DOCS", "_A", "a.txt", "z.c", "README", "B.TXT"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sorted(MIXED, c.key, 0), c.plain) << "key " << int(c.key);
        EXPECT_EQ(sorted(MIXED, c.key, 1), mirrored(c.plain, 2, false))
            << "key " << int(c.key) << " reversed";
    }
}

TEST(SortOrder, OffAppendsInTheOrderFoundEvenReversed) {
    Names found = {"B.TXT", "_A", "DOCS", "z.c", "a.txt", "APPS", "README"};
    EXPECT_EQ(sorted(MIXED, SORT_OFF, 0), found);
    EXPECT_EQ(sorted(MIXED, SORT_OFF, 1), found);
}

TEST(SortOrder, EqualKeysKeepTheirOrderAndMirrorWhenReversed) {
    const std::vector<Item> same = {
        {"ONE.TXT", FILE_, 7, dos_date(2020, 1, 1), 5},
        {"TWO.DOC", FILE_, 7, dos_date(2020, 1, 1), 5},
        {"three.TXT", FILE_, 7, dos_date(2020, 1, 1), 5},
        {"SUBA", DIR, 0, 0, 0},
        {"SUBB", DIR, 0, 0, 0},
    };
    EXPECT_EQ(sorted(same, SORT_SIZE, 0),
              (Names{"SUBA", "SUBB", "ONE.TXT", "TWO.DOC", "three.TXT"}));
    EXPECT_EQ(sorted(same, SORT_SIZE, 1),
              (Names{"SUBB", "SUBA", "three.TXT", "TWO.DOC", "ONE.TXT"}));
    EXPECT_EQ(sorted(same, SORT_DATE, 0),
              (Names{"SUBA", "SUBB", "ONE.TXT", "TWO.DOC", "three.TXT"}));
    const std::vector<Item> twins = {
        {"README.TXT", FILE_, 1, 0, 0},
        {"readme.txt", FILE_, 2, 0, 0},
    };
    EXPECT_EQ(sorted(twins, SORT_NAME, 0), (Names{"README.TXT", "readme.txt"}));
    EXPECT_EQ(sorted(twins, SORT_NAME, 1), (Names{"readme.txt", "README.TXT"}));
}

TEST(SortOrder, ParentEntryStaysFirst) {
    for (uint8_t key : {SORT_OFF, SORT_NAME, SORT_TYPE, SORT_SIZE, SORT_DATE})
        for (uint8_t reverse : {0, 1}) {
            Names got = sorted(MIXED, key, reverse, true);
            ASSERT_EQ(got.size(), MIXED.size() + 1);
            EXPECT_EQ(got[0], "..") << "key " << int(key) << " reverse " << int(reverse);
            if (key != SORT_OFF) {
                EXPECT_TRUE(got[1] == "APPS" || got[1] == "DOCS") << "directories next";
                Names plain = sorted(MIXED, key, 0, true);
                if (reverse) {
                    EXPECT_EQ(got, mirrored(plain, 2, true));
                }
            }
        }
    // Size reversed: largest first, directories still first, the parent still on top.
    EXPECT_EQ(sorted(MIXED, SORT_SIZE, 1, true),
              (Names{"..", "APPS", "DOCS", "z.c", "B.TXT", "a.txt", "_A", "README"}));
}

TEST(SortOrder, EntriesMoveWithAllTheirFields) {
    const std::vector<Item> items = {
        {"C", FILE_, 3, 30, 300},
        {"A", FILE_, 1, 10, 100},
        {"B", 0x21, 2, 20, 200},
    };
    sorted(items, SORT_NAME, 0);
    for (int slot = 0; slot < 3; ++slot) {
        const FileEntry &e = file_entries[slot];
        EXPECT_EQ(e.size, slot + 1);
        EXPECT_EQ(e.date, 10 * (slot + 1));
        EXPECT_EQ(e.time, 100 * (slot + 1));
        EXPECT_EQ(e.extra_ref, 0);
    }
    EXPECT_EQ(file_entries[1].attributes, 0x21);
}

} // namespace
