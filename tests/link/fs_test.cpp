// The file-access layer's palmtop branches over temporary drives, and the parts of its remote
// dispatch that need no link server.
#include "link/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/menus.h"
#include "config/config.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "palmtop/dos_host.h"
#include "palmtop/system_manager.h"
#include "support/session.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary host tree whose c and d directories serve as drives C and D.
// Files go in through host paths with write_host, and results come back through DOS paths with
// read_dos or through host paths with read_host. The layer under test keeps its state in globals,
// so SetUp resets them before every test. A fatal failure in SetUp keeps the test body from
// running.
class FsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this must be a writable array, and
        // afterwards it holds the path of the new directory.
        char pattern[] = "/tmp/kelvar-fs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "c");
        fs::create_directories(root / "d" / "DOC");
        system_manager_reset();
        dos_reset();
        reset_file_list();
        reset_configuration();
        reset_link_state();
        ASSERT_EQ(dos_map_drive('C', (root / "c").string()), 0);
        ASSERT_EQ(dos_map_drive('D', (root / "d").string()), 0);
    }
    void TearDown() override {
        dos_reset();
        fs::remove_all(root);
    }
    void write_host(const std::string &relative, const std::string &data) {
        write_file_text((root / relative).string(), data);
    }
    std::string read_host(const std::string &relative) {
        return read_file_text((root / relative).string());
    }
    // Contents of a file by its DOS path (new files get host names of the palmtop's choosing).
    std::string read_dos(const char *path) {
        std::string host;
        // The marker keeps a missing file distinct from an empty one when a test compares
        // contents.
        if (dos_host_path(path, &host) != 0) return "<missing>";
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool dos_is_directory(const char *path) {
        std::string host;
        return dos_host_path(path, &host) == 0 && fs::is_directory(host);
    }
    // The current drive and directory as DOS reports them, e.g. "C:\TMP".
    std::string current_dir() {
        char buffer[64] = {};
        dos_current_dir(0, buffer);
        // DOS counts drives from 0 for A and reports the directory without drive or leading
        // backslash, so both are put in front: drive 2 with "TMP" gives "C:\TMP".
        return std::string(1, char('A' + dos_current_drive())) + ":\\" + buffer;
    }
    fs::path root;
};

TEST_F(FsTest, FindFirstAndNextListADirectory) {
    write_host("c/A.TXT", "a");
    write_host("c/B.TXT", "bb");
    write_host("c/C.DOC", "ccc");
    fs::create_directories(root / "c" / "SUB");

    FindData record;
    uint16_t is_local = 0;
    // A set, because the order in which the entries arrive is not part of the check.
    std::set<std::string> names;
    for (int result = fs_find_first("*.*", "C:\\", ATTR_DIRECTORY, &record, &is_local); result == 0;
         result = fs_find_next(&record, is_local, "C:\\", 0)) {
        names.insert(record.name);
        const std::string name = record.name;
        if (name == "B.TXT") {
            // The braces make a temporary copy, so EXPECT_EQ binds its reference to that and not
            // to the record's field.
            EXPECT_EQ(uint32_t{record.size}, 2u);
        }
        if (name == "SUB") {
            EXPECT_TRUE(record.attributes & ATTR_DIRECTORY);
        }
        // Ends the test if the search keeps delivering new names instead of finishing.
        ASSERT_LT(names.size(), 10u);
    }
    EXPECT_EQ(is_local, 1);
    EXPECT_TRUE(names.count("A.TXT") && names.count("B.TXT") && names.count("C.DOC") &&
                names.count("SUB"));

    // A pattern joined onto a directory that has no trailing "\".
    write_host("c/SUB/X.TXT", "x");
    write_host("c/SUB/Y.TXT", "y");
    write_host("c/SUB/Z.DOC", "z");
    names.clear();
    for (int result = fs_find_first("*.TXT", "C:\\SUB", 0, &record, &is_local); result == 0;
         result = fs_find_next(&record, is_local, "", 0))
        names.insert(record.name);
    EXPECT_EQ(names, (std::set<std::string>{"X.TXT", "Y.TXT"}));

    EXPECT_NE(fs_find_first("*.XYZ", "C:\\", 0, &record, &is_local), 0);
}

// The limit applies to directory, joining backslash and pattern together: 76 + 1 + 3 = 80 is
// refused, while 76 + 1 + 1 = 78 passes. The refusal is told apart by its value -1. The
// 78-character case only requires another result, since that directory does not exist and the
// search may still fail.
TEST_F(FsTest, FindFirstRefusesAJoinedPathOver79Characters) {
    FindData record;
    uint16_t is_local = 0;
    const std::string directory = "C:\\" + std::string(73, 'A');                   // 76 characters
    EXPECT_EQ(fs_find_first("*.*", directory.c_str(), 0, &record, &is_local), -1); // 80
    EXPECT_NE(fs_find_first("*", directory.c_str(), 0, &record, &is_local), -1);   // 78 fits
    const std::string huge(300, 'B');
    // An overlong pattern and an overlong directory are each refused, so neither argument can rely
    // on the other being short.
    EXPECT_EQ(fs_find_first(huge.c_str(), "C:\\", 0, &record, &is_local), -1);
    EXPECT_EQ(fs_find_first("*.*", huge.c_str(), 0, &record, &is_local), -1);
}

TEST_F(FsTest, OpenReadSeekAndProgressReset) {
    write_host("c/DATA.BIN", "0123456789");
    uint16_t handle = 0;
    // A nonzero start value is what makes the reset by fs_open visible.
    progress_count = 1234;
    ASSERT_EQ(fs_open(&handle, "C:\\DATA.BIN"), 0);
    EXPECT_EQ(progress_count, 0u);
    EXPECT_EQ(handle & REMOTE_HANDLE, 0);

    char buffer[16] = {};
    uint16_t got = 0;
    // From offset 6 of ten bytes only four remain, so the 16-byte read succeeds with a count of 4.
    ASSERT_EQ(fs_seek(handle, 6), 0);
    ASSERT_EQ(fs_read(handle, buffer, sizeof buffer, &got, 0), 0);
    EXPECT_EQ(std::string(buffer, got), "6789");
    // Reading at the end of the file is a success with count 0, so callers must test the count and
    // not only the result.
    ASSERT_EQ(fs_read(handle, buffer, sizeof buffer, &got, 0), 0);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(fs_close(handle), 0);

    progress_count = 99;
    EXPECT_NE(fs_open(&handle, "C:\\MISSING.TXT"), 0);
    EXPECT_EQ(progress_count, 0u); // reset even when the open fails
}

TEST_F(FsTest, CreateNeverOverwrites) {
    write_host("c/OLD.TXT", "keep me");
    uint16_t handle = 0;
    progress_count = 5;
    EXPECT_NE(fs_create(&handle, "C:\\OLD.TXT"), 0);
    EXPECT_EQ(progress_count, 0u);
    EXPECT_EQ(read_host("c/OLD.TXT"), "keep me");

    ASSERT_EQ(fs_create(&handle, "C:\\NEW.TXT"), 0);
    EXPECT_EQ(fs_write(handle, "hello", 5, 0), 0);
    EXPECT_EQ(fs_close(handle), 0);
    EXPECT_EQ(read_dos("C:\\NEW.TXT"), "hello");
    uint8_t attributes = 0;
    ASSERT_EQ(dos_get_attributes("C:\\NEW.TXT", &attributes), 0);
    EXPECT_EQ(attributes & ATTR_ARCHIVE, ATTR_ARCHIVE);
}

TEST_F(FsTest, ShortWriteFailsWithFFFF) {
    uint16_t handle = 0;
    ASSERT_EQ(fs_create(&handle, "C:\\FULL.TXT"), 0);
    // The disk fills up before the ten bytes are written. The result must be FFFFh and not a
    // partial count, so a caller that tests for nonzero notices the loss.
    dos_fault_disk_full_after(3);
    EXPECT_EQ(fs_write(handle, "0123456789", 10, 0), 0xFFFF);
    dos_fault_disk_full_after(-1);
    fs_close(handle);
}

TEST_F(FsTest, AttributesNeverCarryTheMarkBit) {
    write_host("c/F.TXT", "x");
    // 29h is archive (20h), the mark bit (08h) and read-only (01h). Without the mark bit 21h is
    // left.
    ASSERT_EQ(fs_set_attributes("C:\\F.TXT", 0x29), 0);
    uint8_t attributes = 0;
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", &attributes), 0);
    EXPECT_EQ(attributes, 0x21);
    EXPECT_NE(fs_set_attributes("C:\\NONE.TXT", 0x20), 0);
    fs_set_attributes("C:\\F.TXT", 0x20); // so that the temporary drive can be removed
}

TEST_F(FsTest, SetTimeRenameAndMkdir) {
    write_host("c/T.TXT", "x");
    // DOS packs a date as years since 1980 times 512, plus month times 32, plus day: 21 * 512 + 2
    // * 32 + 3 = 10819. The time below is hours times 2048, plus minutes times 32, plus seconds
    // halved, so only even seconds can be stored.
    const uint16_t date = (2001 - 1980) * 512 + 2 * 32 + 3;
    const uint16_t time = 4 * 2048 + 5 * 32 + 6 / 2;
    EXPECT_EQ(fs_set_time("C:\\T.TXT", date, time), 0);
    uint16_t handle = 0, got_time = 0, got_date = 0;
    ASSERT_EQ(dos_open("C:\\T.TXT", 0, &handle), 0);
    // This call delivers time before date, the reverse of the argument order of fs_set_time.
    dos_get_file_time(handle, &got_time, &got_date);
    dos_close(handle);
    EXPECT_EQ(got_date, date);
    EXPECT_EQ(got_time, time);
    EXPECT_EQ(fs_set_time("C:\\GONE.TXT", date, time), 0); // a palmtop date is no failure

    EXPECT_EQ(fs_mkdir("C:\\NEWDIR"), 0);
    EXPECT_TRUE(dos_is_directory("C:\\NEWDIR"));
    EXPECT_EQ(fs_mkdir("C:\\NEWDIR"), 0); // an existing directory is reported as made

    // The new path lies in another directory, so the rename also moves the file.
    EXPECT_EQ(fs_rename("C:\\T.TXT", "C:\\NEWDIR\\U.TXT"), 0);
    EXPECT_EQ(read_dos("C:\\NEWDIR\\U.TXT"), "x");
    EXPECT_FALSE(fs::exists(root / "c" / "T.TXT"));
    EXPECT_NE(fs_rename("C:\\T.TXT", "C:\\V.TXT"), 0);
}

TEST_F(FsTest, ChangeDirSelectsTheDriveOrTheWorkDirectory) {
    fs::create_directories(root / "c" / "TMP");
    std::strcpy(work_dir, "C:\\TMP");

    fs_change_dir("D:\\DOC");
    EXPECT_EQ(current_dir(), "D:\\DOC");

    // An archive, a remote directory and a remote archive: none of them can be a DOS current
    // directory, so each must lead to the work directory.
    const char *elsewhere[] = {"C:\\A.LZH", "*C:\\DOC", "*C:\\ARC\\B.ZIP"};
    for (const char *path : elsewhere) {
        // Starting again from D: proves that each path makes the change itself and does not merely
        // inherit C:\TMP from the round before.
        fs_change_dir("D:\\DOC");
        fs_change_dir(path);
        EXPECT_EQ(current_dir(), "C:\\TMP") << path;
    }

    // A work directory that is itself an archive would recurse: nothing changes instead.
    std::strcpy(work_dir, "C:\\W.ZIP");
    fs_change_dir("D:\\DOC");
    fs_change_dir("C:\\A.LZH");
    EXPECT_EQ(current_dir(), "D:\\DOC");
}

TEST_F(FsTest, ChangeDirLoadsTheViewAndTheSortMarks) {
    view_settings[VIEW_FILES] = ViewSettings{DISPLAY_DETAILS, 1, 7, 1}; // sort key 7 -> 2
    view_settings[VIEW_PALMTOP] = ViewSettings{DISPLAY_NAMES, 0, SORT_SIZE, 0};
    // Differs from the DISPLAY_DETAILS stored for the file view, so the check below shows which of
    // the two was taken.
    active_window.display_mode = DISPLAY_NAMES;

    view = VIEW_FILES;
    fs_change_dir("D:\\DOC");
    EXPECT_EQ(list_settings.display_mode, DISPLAY_NAMES); // the window's own in the file view
    EXPECT_EQ(list_settings.split, 1);
    EXPECT_EQ(list_settings.sort_key, SORT_TYPE);
    EXPECT_EQ(list_settings.reverse, 1);
    // 20h marks the chosen entry: index 2 is the sort key, and the last entry is the reverse
    // switch. That last entry also has 10h in both views, so it reads 30h with reverse on and 10h
    // with it off.
    const uint16_t file_marks[6] = {0, 0, 0x20, 0, 0, 0x30};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sort_menu[i].flags, file_marks[i]) << i;

    view = VIEW_PALMTOP;
    fs_change_dir("D:\\DOC");
    EXPECT_EQ(list_settings.display_mode, DISPLAY_NAMES);
    EXPECT_EQ(list_settings.split, 0);
    EXPECT_EQ(list_settings.sort_key, SORT_SIZE);
    EXPECT_EQ(list_settings.reverse, 0);
    // The mark has moved from index 2 to index 3, so loading a view must also clear the marks of
    // the previous one.
    const uint16_t palmtop_marks[6] = {0, 0, 0, 0x20, 0, 0x10};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sort_menu[i].flags, palmtop_marks[i]) << i;
}

// With only the remote bit set, the handle number is zero. The result then just reflects link_ok:
// 0 while it is FFh, 1 once it is 0.
TEST_F(FsTest, RemoteHandleZeroClosesWithoutARequest) {
    link_state.link_ok = 0xFF;
    EXPECT_EQ(fs_close(REMOTE_HANDLE), 0);
    link_state.link_ok = 0;
    EXPECT_EQ(fs_close(REMOTE_HANDLE), 1);
}

} // namespace
