// Icons: the table registered from icon directories and archives named in KELVAR.ENV, the
// images drawn at their cells (read back from the screen's pixels), the image cache, entries
// without an icon, cut and damaged .ICN files, and .ICN files of the listed directory or
// archive drawn with their own image.
#include "lists/icons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_builders.h"
#include "lists/util.h"
#include "palmtop/screen.h"
#include "window_fixture.h"

namespace {

// A 200-byte .ICN image whose bitmap depends on the seed; the 8 unused head bytes are set
// too, so that a drawing that took them for pixels would not match.
std::string icn(int seed) {
    std::string image(8, char(0xA5));
    for (int i = 0; i < 192; ++i)
        image += char((seed * 53 + i * 29 + (i / 6) * 7) & 0xFF);
    return image;
}

// The top left corner of the icon of page row r with one window shown (8 cells a row).
int cell_x(int r) {
    return (r % 8) * 80 + 16;
}
int cell_y(int r) {
    return (r / 8) * 76 + 36;
}

// Number of the 48 x 32 pixels at (x, y) that differ from the image's bitmap.
int mismatches(int x, int y, const std::string &image) {
    const Pixel *pixels = screen_pixels();
    int wrong = 0;
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 48; ++column) {
            int bit = (uint8_t(image[8 + row * 6 + column / 8]) >> (7 - column % 8)) & 1;
            wrong += pixels[(y + row) * SCREEN_WIDTH + x + column] != (bit ? 1 : 0);
        }
    return wrong;
}

// Number of inked pixels in the 48 x 32 box at (x, y).
int ink(int x, int y) {
    const Pixel *pixels = screen_pixels();
    int count = 0;
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 48; ++column)
            count += pixels[(y + row) * SCREEN_WIDTH + x + column] != 0;
    return count;
}

// The slot of the entry with that name in the active list, -1 if absent.
int slot_of(const char *name) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
        if (std::strcmp(file_entries[slot].name, name) == 0) return slot;
    return -1;
}

// The table index of a name, -1 if absent.
int index_of(const char *name) {
    for (int i = 0; i < icon_table.count; ++i)
        if (str_icmp(icon_table.names[i], name) == 0) return i;
    return -1;
}

using archive::ZipMember;

class IconsTest : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        reset_icons();
        screen_reset();
    }

    // Writes KELVAR.ENV in C:\_DAT with the lines given and loads it.
    void load(const std::string &lines) {
        write_file("c/_DAT/KELVAR.ENV", lines);
        load_configuration();
    }

    // The usual icon set: file icons in C:\_DAT\ICONS, folder icons in C:\_DAT\FOLDERS.
    void standard_icons() {
        make_dir("c/_DAT/ICONS");
        make_dir("c/_DAT/FOLDERS");
        write_file("c/_DAT/ICONS/TXT.ICN", icn(1));
        write_file("c/_DAT/ICONS/FILE.ICN", icn(2));
        write_file("c/_DAT/FOLDERS/FOLDER.ICN", icn(4));
        // The parent entry is a folder: its "viewup" icon is a folder icon.
        write_file("c/_DAT/FOLDERS/VIEWUP.ICN", icn(3));
        write_file("c/_DAT/FOLDERS/SUB.ICN", icn(5));
        load("%I ICONS\r\n%F FOLDERS\r\n");
    }

    // Both windows on the paths, read and drawn as after a change of directory.
    void show(const char *active) {
        open_pair(active, "C:\\WORK", 0);
        ASSERT_EQ(list_settings.display_mode, DISPLAY_ICONS);
    }

    // Mismatching pixels of the cell of the named entry against the image.
    int entry_mismatches(const char *name, const std::string &image) {
        int slot = slot_of(name);
        EXPECT_GE(slot, 0) << name;
        if (slot < 0) return -1;
        int r = slot - display.page_first;
        return mismatches(cell_x(r), cell_y(r), image);
    }
    int entry_ink(const char *name) {
        int slot = slot_of(name);
        EXPECT_GE(slot, 0) << name;
        if (slot < 0) return -1;
        int r = slot - display.page_first;
        return ink(cell_x(r), cell_y(r));
    }
};

TEST_F(IconsTest, TableHoldsDirectoryAndStoredArchiveIconsInOrder) {
    make_dir("c/_DAT/ICONS");
    write_file("c/_DAT/ICONS/ZETA.ICN", icn(1));
    write_file("c/_DAT/ICONS/TXT.ICN", icn(2));
    write_file("c/_DAT/ICONS/1ST.ICN", icn(3));
    write_file("c/_DAT/ICONS/NOTES.DOC", "not an icon");
    // The first archive repeats TXT (the directory's stays), adds DOC, and holds a
    // compressed member that is not taken.
    std::string first =
        archive::zip({{"TXT.ICN", icn(4)}, {"DOC.ICN", icn(5)}, {"PACKED.ICN", icn(6), "", 8}});
    write_file("c/_DAT/ICONS1.ZIP", first);
    write_file("c/_DAT/ICONS2.ZIP", archive::zip({{"BAT.ICN", icn(7)}, {"DOC.ICN", icn(8)}}));
    make_dir("c/_DAT/FOLDERS");
    write_file("c/_DAT/FOLDERS/FOLDER.ICN", icn(9));
    write_file("c/_DAT/FOLDERS/TXT.ICN", icn(10));
    load("%I ICONS\r\n%A ICONS1.ZIP\r\n%A ICONS2.ZIP\r\n%F FOLDERS\r\n");

    std::vector<std::string> names;
    for (int i = 0; i < icon_table.count; ++i)
        names.push_back(icon_table.names[i]);
    std::vector<std::string> expected = {"1ST", "BAT", "DOC", "TXT", "ZETA", "FOLDER", "TXT"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(icon_table.folder_start, 5);

    EXPECT_EQ(icon_table.locations[3], 0u); // TXT from the directory, not the archive
    // DOC from the first archive at its data: after the TXT member, 30 + 7 bytes of header.
    uint32_t doc_data = uint32_t(30 + 7 + 200 + 30 + 7);
    EXPECT_EQ(icon_table.locations[2], doc_data);
    EXPECT_EQ(icon_table.locations[1], ICON_SECOND_ARCHIVE + 30 + 7); // BAT, second archive
    EXPECT_EQ(index_of("PACKED"), -1);

    // First-letter buckets: "1ST" below A, BAT in B, DOC in D, TXT in T, ZETA in Z.
    struct Bucket {
        int bucket, first, end;
    } buckets[] = {{0, 0, 1}, {1, 1, 1}, {2, 1, 2}, {4, 2, 3}, {20, 3, 4}, {26, 4, 5}, {27, 5, 5}};
    for (const Bucket &b : buckets) {
        int end = b.bucket + 1 < ICON_BUCKETS ? icon_table.boundaries[b.bucket + 1]
                                              : icon_table.folder_start;
        EXPECT_EQ(icon_table.boundaries[b.bucket], b.first) << b.bucket;
        EXPECT_EQ(end, b.end) << b.bucket;
    }
}

TEST_F(IconsTest, ReloadStartsTheTableAgainAndNoFileLeavesItEmpty) {
    standard_icons();
    ASSERT_EQ(icon_table.count, 5);
    load("%I ICONS\r\n");
    EXPECT_EQ(icon_table.count, 2);
    EXPECT_EQ(icon_table.folder_start, 2);
    std::filesystem::remove(host("c/_DAT/KELVAR.ENV"));
    listing.icon_registration_mode = 1; // a reload asked for
    load_configuration();
    EXPECT_EQ(icon_table.count, 0);
    EXPECT_EQ(icon_table.folder_start, 0);
    EXPECT_EQ(listing.icon_registration_mode, 0);
}

TEST_F(IconsTest, EntriesGetTheIconOfTheirNameExtensionOrKind) {
    standard_icons();
    make_files("c/DOC", 0);
    write_file("c/DOC/README.TXT", "x");
    write_file("c/DOC/TXT", "x");         // its base is TXT too
    write_file("c/DOC/PROGRAM.EXE", "x"); // no EXE icon: the "file" icon
    make_dir("c/DOC/SUB");                // a folder icon of its own name
    make_dir("c/DOC/OTHER");              // the "folder" icon
    make_dir("c/DOC/TXT.DIR");            // a folder looks among folder icons only
    list_settings.parent_entry = 1;
    show("C:\\DOC");

    struct Case {
        const char *name;
        int image;
    } cases[] = {{"..", 3},  {"README.TXT", 1}, {"TXT", 1},    {"PROGRAM.EXE", 2},
                 {"SUB", 5}, {"OTHER", 4},      {"TXT.DIR", 4}};
    for (const Case &c : cases)
        EXPECT_EQ(entry_mismatches(c.name, icn(c.image)), 0) << c.name;
    // The end entry has no icon.
    int end = active_window.end_slot - 1 - display.page_first;
    EXPECT_EQ(ink(cell_x(end), cell_y(end)), 0);
}

TEST_F(IconsTest, WithoutTheFallbackIconAnEntryShowsOnlyItsLabel) {
    make_dir("c/_DAT/ICONS");
    write_file("c/_DAT/ICONS/TXT.ICN", icn(1));
    load("%I ICONS\r\n");
    make_dir("c/DOC");
    write_file("c/DOC/A.TXT", "x");
    write_file("c/DOC/B.EXE", "x");
    make_dir("c/DOC/SUB");
    show("C:\\DOC");
    EXPECT_EQ(entry_mismatches("A.TXT", icn(1)), 0);
    EXPECT_EQ(entry_ink("B.EXE"), 0);
    EXPECT_EQ(entry_ink("SUB"), 0);
    // The label is still drawn under the empty cell, centred in it.
    int r = slot_of("B.EXE") - display.page_first;
    bool label = false;
    for (const TextRun &run : screen_text_runs())
        label = label || (str_icmp(run.text.c_str(), "B.EXE") == 0 &&
                          run.x == (r % 8) * 80 + 38 - 4 * 5 && run.y == 70);
    EXPECT_TRUE(label);
}

TEST_F(IconsTest, ExtraNameChoosesTheIconAfterItsHash) {
    standard_icons();
    make_dir("c/DOC");
    write_file("c/DOC/A.EXE", "x");
    write_file("c/DOC/_.KVN", "A.EXE My notes#txt\r\n");
    show("C:\\DOC");
    EXPECT_EQ(entry_mismatches("A.EXE", icn(1)), 0);
}

TEST_F(IconsTest, ImagesAreReadFromTheFirstAndSecondArchivesInPlace) {
    write_file("c/_DAT/F1.ZIP", archive::zip({{"TXT.ICN", icn(11)}}));
    write_file("c/_DAT/F2.ZIP", archive::zip({{"PAD.ICN", icn(0)}, {"EXE.ICN", icn(12)}}));
    write_file("c/_DAT/G1.ZIP", archive::zip({{"FOLDER.ICN", icn(13)}}));
    load("%A F1.ZIP\r\n%A F2.ZIP\r\n%G G1.ZIP\r\n");
    make_dir("c/DOC");
    write_file("c/DOC/A.TXT", "x");
    write_file("c/DOC/B.EXE", "x");
    make_dir("c/DOC/SUB");
    show("C:\\DOC");
    EXPECT_EQ(entry_mismatches("A.TXT", icn(11)), 0);
    EXPECT_EQ(entry_mismatches("B.EXE", icn(12)), 0);
    EXPECT_EQ(entry_mismatches("SUB", icn(13)), 0);
    // Every archive opened for the redraw was closed after it.
    for (uint8_t open : icon_state.archive_open)
        EXPECT_EQ(open, 0);
}

TEST_F(IconsTest, CacheKeepsTheLoadedImageUntilTheWindowIsDrawnAgain) {
    standard_icons();
    icons_begin_window();
    ASSERT_EQ(load_icon("TXT", 0, 0), 0);
    int txt = index_of("TXT");
    EXPECT_EQ(icon_state.icon_cache, txt);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(icon_state.image) + 8, 192), icn(1).substr(8));
    // The file changes: the cached image is kept until the cache is cleared.
    write_file("c/_DAT/ICONS/TXT.ICN", icn(7));
    ASSERT_EQ(load_icon("txt", 0, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(icon_state.image) + 8, 192), icn(1).substr(8));
    icons_begin_window();
    EXPECT_EQ(icon_state.icon_cache, -2);
    ASSERT_EQ(load_icon("TXT", 0, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(icon_state.image) + 8, 192), icn(7).substr(8));
    // Names that are not registered, or registered for the other kind, load nothing.
    EXPECT_NE(load_icon("NONE", 0, 0), 0);
    EXPECT_NE(load_icon("SUB", 0, 0), 0);
    EXPECT_EQ(load_icon("SUB", 0, 1), 0);
    EXPECT_NE(load_icon("", 0, 0), 0);
}

TEST_F(IconsTest, CutOrMissingIconFilesDrawNothingAndFallBack) {
    standard_icons();
    struct Case {
        const char *file;
        std::string data;
    } cases[] = {{"TXT.ICN", ""}, {"TXT.ICN", icn(1).substr(0, 199)}, {"TXT.ICN", "\x01\x02"}};
    make_dir("c/DOC");
    write_file("c/DOC/README.TXT", "x");
    for (const Case &c : cases) {
        write_file(std::string("c/_DAT/ICONS/") + c.file, c.data);
        screen_reset();
        show("C:\\DOC");
        // The cut TXT icon is not shown; the "file" icon stands in.
        EXPECT_EQ(entry_mismatches("README.TXT", icn(2)), 0) << c.data.size();
        EXPECT_EQ(icon_state.icon_cache, index_of("FILE"));
    }
    // The icon file gone since registration: the "file" icon again.
    std::filesystem::remove(host("c/_DAT/ICONS/TXT.ICN"));
    screen_reset();
    show("C:\\DOC");
    EXPECT_EQ(entry_mismatches("README.TXT", icn(2)), 0);
}

TEST_F(IconsTest, ArchiveIconsPastTheirArchiveEndAreRefused) {
    // The archive is cut after registration: its member's data now ends early.
    std::string zip = archive::zip({{"TXT.ICN", icn(11)}});
    write_file("c/_DAT/F1.ZIP", zip);
    load("%A F1.ZIP\r\n");
    ASSERT_EQ(index_of("TXT"), 0);
    write_file("c/_DAT/F1.ZIP", zip.substr(0, 30 + 7 + 100));
    icons_begin_redraw();
    icons_begin_window();
    EXPECT_NE(load_icon("TXT", 0, 0), 0);
    EXPECT_EQ(icon_state.icon_cache, -2);
    icons_end_window();
    icons_end_redraw();
}

TEST_F(IconsTest, ListedIconFilesAreDrawnWithTheirOwnImage) {
    standard_icons();
    make_dir("c/PICS");
    write_file("c/PICS/PHOTO.ICN", icn(21));
    write_file("c/PICS/OTHER.ICN", icn(22));
    write_file("c/PICS/CUT.ICN", icn(23).substr(0, 120));
    write_file("c/PICS/EMPTY.ICN", "");
    show("C:\\PICS");
    EXPECT_EQ(entry_mismatches("PHOTO.ICN", icn(21)), 0);
    EXPECT_EQ(entry_mismatches("OTHER.ICN", icn(22)), 0);
    // A cut or empty .ICN file gets no icon, not even the "file" icon.
    EXPECT_EQ(entry_ink("CUT.ICN"), 0);
    EXPECT_EQ(entry_ink("EMPTY.ICN"), 0);
}

TEST_F(IconsTest, StoredIconMembersOfAListedArchiveAreReadInPlace) {
    standard_icons();
    write_file("c/PICS.ZIP", archive::zip({{"README.TXT", "hello"},
                                           {"PHOTO.ICN", icn(31)},
                                           {"PACKED.ICN", icn(32), "", 8}}));
    show("C:\\PICS.ZIP");
    int photo = slot_of("PHOTO.ICN");
    ASSERT_GE(photo, 0);
    EXPECT_LT(file_entries[photo].size, 0); // an in-archive size
    EXPECT_EQ(entry_mismatches("PHOTO.ICN", icn(31)), 0);
    EXPECT_EQ(entry_mismatches("README.TXT", icn(1)), 0);
    // A compressed member is not read in place and shows no icon.
    EXPECT_GE(file_entries[slot_of("PACKED.ICN")].size, 0);
    EXPECT_EQ(entry_ink("PACKED.ICN"), 0);
    EXPECT_EQ(icon_state.listed_open, 0);
}

} // namespace
