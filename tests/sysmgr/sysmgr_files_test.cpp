// The System Manager's file services: counted paths read no further than their length, the
// drive check leaves its scratch arguments alone, renames stay on one drive.
#include <cstring>

#include "palmtop/dos_test_tree.h"
#include "sysmgr/sysmgr.h"

namespace {

class SysmgrFiles : public DosTree {};

TEST_F(SysmgrFiles, CountedPathsEndAtTheirLength) {
    host_file(c + "/a.txt", "A");
    // Each text runs on past its length with no NUL: only the counted part may be used.
    const char old_path[] = {'C', ':', '\\', 'A', '.', 'T', 'X', 'T', 'Z', 'Z'};
    const char new_path[] = {'C', ':', '\\', 'B', '.', 'T', 'X', 'T', '!', '!'};
    ASSERT_EQ(sm_rename(old_path, 8, new_path, 8), 0);
    EXPECT_EQ(host_text(c + "/b.txt"), "A");
    const char dir[] = {'C', ':', '\\', 'N', 'E', 'W', 'x', 'y'};
    sm_make_dir(dir, 6);
    EXPECT_TRUE(host_exists(c + "/new"));
    sm_change_dir(dir, 6);
    char current[64];
    ASSERT_EQ(dos_current_dir(3, current), DOS_OK);
    EXPECT_STREQ(current, "NEW");
    const char file[] = {'C', ':', '\\', 'B', '.', 'T', 'X', 'T', '?'};
    EXPECT_EQ(sm_set_attributes(file, 8, ATTR_READ_ONLY | ATTR_ARCHIVE), 0);
    uint8_t a;
    ASSERT_EQ(dos_get_attributes("C:\\B.TXT", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_READ_ONLY | ATTR_ARCHIVE);
    // Over-long texts fail rather than being cut.
    std::string longer(300, 'A');
    EXPECT_NE(sm_set_attributes(longer.c_str(), 300, 0), 0);
    EXPECT_NE(sm_rename(longer.c_str(), 300, "C:\\X", 4), 0);
}

TEST_F(SysmgrFiles, RenameMovesWithinTheDriveAndNotAcross) {
    host_file(c + "/a.txt", "A");
    mkdir((c + "/sub").c_str(), 0777);
    EXPECT_NE(sm_rename("C:\\A.TXT", 8, "D:\\A.TXT", 8), 0);
    EXPECT_TRUE(host_exists(c + "/a.txt"));
    EXPECT_FALSE(host_exists(d + "/a.txt"));
    ASSERT_EQ(sm_rename("C:\\A.TXT", 8, "C:\\SUB\\A.TXT", 12), 0);
    EXPECT_TRUE(host_exists(c + "/sub/a.txt"));
}

TEST_F(SysmgrFiles, DriveCheckAndSelect) {
    ASSERT_EQ(dos_map_drive('E', base + "/missing"), 0);
    char path[64];
    std::memset(path, 'p', sizeof path);
    uint16_t word = 0xBEEF;
    EXPECT_EQ(sm_drive_not_ready('C', path, &word), 0);
    EXPECT_EQ(sm_drive_not_ready('d', path, &word), 0);
    EXPECT_NE(sm_drive_not_ready('E', path, &word), 0); // directory missing
    EXPECT_NE(sm_drive_not_ready('F', path, &word), 0); // unmapped
    EXPECT_NE(sm_drive_not_ready('*', path, &word), 0);
    for (char ch : path)
        ASSERT_EQ(ch, 'p');
    EXPECT_EQ(word, 0xBEEF);
    sm_select_drive('d');
    EXPECT_EQ(dos_current_drive(), 3);
    sm_select_drive('F');
    EXPECT_EQ(dos_current_drive(), 3);
}

} // namespace
