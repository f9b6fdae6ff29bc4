// The physical place behind a window path, and the history look-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "lists/navigation.h"

namespace {

// The directories are set after the resets so that the tests see these values and not the start
// values.
class ResolveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_configuration();
        reset_navigation();
        std::strcpy(palmtop_dir, "C:\\_DAT");
        std::strcpy(work_dir, "C:\\WORK");
    }
};

// A path comes back as it is unless it ends in an archive that lies inside another archive or in a
// remote subdirectory. Then the working copy is meant: the last name joined to work_dir, as
// C:\A.ZIP\B.LZH gives C:\WORK\B.LZH.
TEST_F(ResolveTest, PlacesBehindPaths) {
    struct Case {
        const char *path;
        const char *work;
        const char *expected;
    };
    const Case cases[] = {
        {"C:\\", "C:\\WORK", "C:\\"},
        {"C:\\DOS", "C:\\WORK", "C:\\DOS"},
        {"C:\\DOS\\SUB", "C:\\WORK", "C:\\DOS\\SUB"},
        {"C:\\A.ZIP", "C:\\WORK", "C:\\A.ZIP"},           // an archive on a drive is read in place
        {"C:\\SUB\\A.ZIP", "C:\\WORK", "C:\\SUB\\A.ZIP"}, // also in a subdirectory
        {"C:\\A.ZIP\\B.LZH", "C:\\WORK", "C:\\WORK\\B.LZH"}, // archive in archive: working copy
        {"C:\\A.ZIP\\B.LZH\\", "C:\\WORK", "C:\\A.ZIP\\B.LZH\\"}, // a last "\" is not a step
        {"C:\\A.ZIP\\SUB", "C:\\WORK", "C:\\A.ZIP\\SUB"},         // not an archive name
        {"C:\\X.LZH\\Y.ARJ", "C:\\", "C:\\Y.ARJ"},                // no second "\" after a root
        {"*C:\\DOC", "C:\\WORK", "*C:\\DOC"},                     // remote directory
        {"*C:\\B.ZIP", "C:\\WORK", "*C:\\B.ZIP"},           // remote archive at a root: in place
        {"*C:\\DOC\\B.ZIP", "C:\\WORK", "C:\\WORK\\B.ZIP"}, // in a remote directory: working copy
        {"*C:\\DOC\\SUB", "C:\\WORK", "*C:\\DOC\\SUB"},
    };
    for (const Case &c : cases) {
        std::strcpy(work_dir, c.work);
        char path[PATH_SIZE];
        std::strcpy(path, c.path);
        // Old content shows that the result replaces the destination and is not appended to it.
        char destination[PATH_SIZE] = "garbage";
        resolve_path(destination, path);
        EXPECT_STREQ(destination, c.expected) << c.path;
        EXPECT_STREQ(path, c.path) << "only /Palmtop rewrites the path";
    }
}

TEST_F(ResolveTest, PalmtopRewritesThePathToo) {
    char path[PATH_SIZE] = "/Palmtop";
    char destination[PATH_SIZE] = {};
    // path is changed in place, so a caller that still needs "/Palmtop" must keep its own copy.
    resolve_path(destination, path);
    EXPECT_STREQ(destination, "C:\\_DAT");
    EXPECT_STREQ(path, "C:\\_DAT");
}

TEST_F(ResolveTest, WorkingCopyNameNeverOverrunsThePathBuffer) {
    std::strcpy(work_dir, "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0"); // 30 characters
    char path[PATH_SIZE];
    std::string long_path = "C:\\A.ZIP\\" + std::string(50, 'N') + ".LZH"; // 63 characters
    std::strcpy(path, long_path.c_str());
    // The joined name would have 30 + 1 + 54 = 85 characters. It must be cut to 63 and a NUL; the
    // 55h fill behind the first 64 bytes shows a longer write.
    char destination[PATH_SIZE + 8];
    std::memset(destination, 0x55, sizeof destination);
    resolve_path(destination, path);
    EXPECT_EQ(std::strlen(destination), size_t(PATH_SIZE - 1));
    EXPECT_EQ(std::string(destination).rfind(work_dir, 0), 0u);
    EXPECT_EQ(uint8_t(destination[PATH_SIZE]), 0x55) << "written past the 64-byte buffer";
}

// Slots 1 and 3 hold the same path and the lower one wins. 8 means not found, also for a path that
// differs by a last "\" alone, so callers must check the result before using it as an index.
TEST_F(ResolveTest, HistoryFindIgnoresCaseAndTakesTheFirst) {
    std::strcpy(navigation.history[0].path, "/Palmtop");
    std::strcpy(navigation.history[1].path, "C:\\DOS");
    std::strcpy(navigation.history[3].path, "C:\\DOS");
    std::strcpy(navigation.history[7].path, "D:\\WORK");
    EXPECT_EQ(history_find("c:\\dos"), 1);
    EXPECT_EQ(history_find("/PALMTOP"), 0);
    EXPECT_EQ(history_find("D:\\WORK"), 7);
    EXPECT_EQ(history_find("E:\\"), 8);
    EXPECT_EQ(history_find("C:\\DOS\\"), 8);
}

TEST_F(ResolveTest, ResetPutsTheStartValuesBack) {
    std::strcpy(navigation.history[2].path, "C:\\X");
    navigation.history[2].cursor_offset = 9;
    navigation.entry_effects = 0;
    navigation.cursor_advance = 1;
    reset_navigation();
    EXPECT_EQ(navigation.history[2].path[0], 0);
    EXPECT_EQ(navigation.history[2].cursor_offset, 0);
    // entry_effects starts at 1, so filling the structure with zeros would not be a reset.
    EXPECT_EQ(navigation.entry_effects, 1);
    EXPECT_EQ(navigation.cursor_advance, 0);
}

} // namespace
