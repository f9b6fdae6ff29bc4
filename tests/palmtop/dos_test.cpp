// The emulated DOS's file and directory functions: handles, create rules, short writes,
// rename, directories, paths that try to leave their drive, links under the confining
// switch, attributes, dates, free space and drives that do not answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>
#include <ctime>

#include "dos_test_tree.h"

namespace {

// Adds nothing to DosTree; it only gives the suite its own name. Every test gets a fresh object,
// so SetUp resets the DOS state, builds new directories for C and D and selects C, and no test can
// rely on files or handles left by another.
class Dos : public DosTree {};

// One handle's position is followed through the whole test, so the order of the calls matters.
// Host names are checked in lower case, because F.BIN made through DOS appears as f.bin on the
// host.
TEST_F(Dos, HandlesReadWriteSeekAndTruncate) {
    uint16_t h;
    ASSERT_EQ(dos_create("C:\\F.BIN", ATTR_ARCHIVE, &h), DOS_OK);
    EXPECT_EQ(h, DOS_FIRST_HANDLE);
    uint16_t n;
    ASSERT_EQ(dos_write(h, "hello world", 11, &n), DOS_OK);
    EXPECT_EQ(n, 11);
    uint32_t pos;
    ASSERT_EQ(dos_seek(h, 0, 6, &pos), DOS_OK);
    EXPECT_EQ(pos, 6u);
    char buf[16] = {};
    ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), DOS_OK);
    EXPECT_EQ(std::string(buf, n), "world");
    // Origin 2 counts from the end of the file, so 11 - 5 gives 6. Origin 1 below counts from the
    // current position, so 6 - 1 gives 5.
    ASSERT_EQ(dos_seek(h, 2, -5, &pos), DOS_OK);
    EXPECT_EQ(pos, 6u);
    ASSERT_EQ(dos_seek(h, 1, -1, &pos), DOS_OK);
    EXPECT_EQ(pos, 5u);
    ASSERT_EQ(dos_write(h, "", 0, &n), DOS_OK); // a write of 0 bytes cuts the file here
    // Only origins 0, 1 and 2 exist, and 5 - 100 would fall before the start of the file. Both
    // give the same error.
    EXPECT_EQ(dos_seek(h, 9, 0, &pos), DOS_INVALID_FUNCTION);
    EXPECT_EQ(dos_seek(h, 1, -100, &pos), DOS_INVALID_FUNCTION);
    ASSERT_EQ(dos_close(h), DOS_OK);
    // The empty write came at position 5, so only the first five of the eleven bytes remain.
    EXPECT_EQ(host_text(c + "/f.bin"), "hello");
    EXPECT_EQ(dos_close(h), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_read(3, buf, 1, &n), DOS_INVALID_HANDLE);
    EXPECT_EQ(dos_read(0xFFFF, buf, 1, &n), DOS_INVALID_HANDLE);

    // Access modes: reading a write handle and writing a read handle are refused.
    ASSERT_EQ(dos_open("C:\\F.BIN", 0, &h), DOS_OK);
    // Mode 0 opens for reading, 1 for writing and 2 for both; the low-level error for using the
    // wrong direction is access denied, not an invalid handle.
    EXPECT_EQ(dos_write(h, "x", 1, &n), DOS_ACCESS_DENIED);
    dos_close(h);
    ASSERT_EQ(dos_open("C:\\F.BIN", 1, &h), DOS_OK);
    EXPECT_EQ(dos_read(h, buf, 1, &n), DOS_ACCESS_DENIED);
    // Opening for writing does not truncate, so this replaces the first byte of "hello" and leaves
    // the other four.
    ASSERT_EQ(dos_write(h, "J", 1, &n), DOS_OK);
    dos_close(h);
    EXPECT_EQ(host_text(c + "/f.bin"), "Jello");
    EXPECT_EQ(dos_open("C:\\F.BIN", 3, &h), DOS_INVALID_ACCESS);
    // A missing last part is "file not found", while a missing directory before it is "path not
    // found". Programs can tell the two apart, so the codes must not be merged.
    EXPECT_EQ(dos_open("C:\\MISSING", 0, &h), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("C:\\MISSING\\F.BIN", 0, &h), DOS_PATH_NOT_FOUND);
    mkdir((c + "/dir").c_str(), 0777);
    EXPECT_EQ(dos_open("C:\\DIR", 0, &h), DOS_ACCESS_DENIED);
}

// Opening a pipe on the host normally blocks until something opens the other end. If DOS simply
// passed the open on, this test would hang instead of failing.
TEST_F(Dos, ThePipeOfAHostIsRefusedNotWaitedOn) {
    ASSERT_EQ(mkfifo((c + "/pipe").c_str(), 0666), 0);
    uint16_t h;
    EXPECT_EQ(dos_open("C:\\PIPE", 0, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create("C:\\PIPE", 0, &h), DOS_ACCESS_DENIED);
    // An owner of -1 stands for all owners, so this shows that neither refused call left a handle
    // behind.
    EXPECT_EQ(dos_open_handles(-1), 0);
}

// The first half fills the whole table; the second sets a smaller limit and shows that it is
// counted for each owner separately.
TEST_F(Dos, HandleTableIsBoundedAndOwned) {
    host_file(c + "/f.txt", "x");
    std::vector<uint16_t> open;
    uint16_t h;
    for (int i = 0; i < DOS_HANDLE_COUNT; ++i) {
        ASSERT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_OK);
        open.push_back(h);
    }
    // Handles are handed out without gaps from DOS_FIRST_HANDLE, so the last one lies
    // DOS_HANDLE_COUNT - 1 above it.
    EXPECT_EQ(open.back(), DOS_FIRST_HANDLE + DOS_HANDLE_COUNT - 1);
    EXPECT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_TOO_MANY_OPEN);
    EXPECT_EQ(dos_create_new("C:\\NEW.TXT", 0, &h), DOS_TOO_MANY_OPEN);
    EXPECT_FALSE(host_exists(c + "/new.txt")); // nothing made when no handle is free
    // Closes the handles of every owner, so that the second half starts with an empty table.
    dos_close_handles(-1);

    dos_set_handle_limit(2);
    dos_set_handle_owner(7);
    ASSERT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_OK);
    ASSERT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_OK);
    EXPECT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_TOO_MANY_OPEN);
    // Owner 7 has used up its two handles, yet owner 8 can still open one: new handles belong to
    // the owner set at the time of the open.
    dos_set_handle_owner(8);
    ASSERT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_OK);
    EXPECT_EQ(dos_open_handles(7), 2);
    EXPECT_EQ(dos_open_handles(-1), 3);
    dos_close_handles(7);
    EXPECT_EQ(dos_open_handles(7), 0);
    EXPECT_EQ(dos_open_handles(8), 1);
    uint16_t n;
    char b;
    // h is now owner 8's handle, and closing everything of owner 7 must not have touched it.
    EXPECT_EQ(dos_read(h, &b, 1, &n), DOS_OK);
}

TEST_F(Dos, CreateNewLeavesAnExistingFileUntouched) {
    host_file(c + "/keep.txt", "precious");
    uint16_t h;
    EXPECT_EQ(dos_create_new("C:\\KEEP.TXT", ATTR_ARCHIVE, &h), DOS_FILE_EXISTS);
    EXPECT_EQ(host_text(c + "/keep.txt"), "precious");
    EXPECT_EQ(dos_open_handles(-1), 0);
    // 3Ch truncates, except a read-only file.
    chmod((c + "/keep.txt").c_str(), 0444);
    // The content is checked again afterwards because the refusal has to come before the
    // truncation; an error returned after emptying the file would still lose the data.
    EXPECT_EQ(dos_create("C:\\KEEP.TXT", ATTR_ARCHIVE, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(host_text(c + "/keep.txt"), "precious");
    chmod((c + "/keep.txt").c_str(), 0644);
    ASSERT_EQ(dos_create("C:\\KEEP.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    EXPECT_EQ(host_text(c + "/keep.txt"), "");
    mkdir((c + "/dir").c_str(), 0777);
    EXPECT_EQ(dos_create("C:\\DIR", 0, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_create_new("C:\\", 0, &h), DOS_ACCESS_DENIED);
}

// The read-only attribute applies to later opens, not to the handle that created the file.
// Otherwise a program could not copy a read-only file by creating it with its final attributes and
// then filling it.
TEST_F(Dos, CreatedReadOnlyFileStaysWritableThroughItsHandle) {
    uint16_t h, n;
    ASSERT_EQ(dos_create_new("C:\\RO.TXT", ATTR_READ_ONLY | ATTR_ARCHIVE, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "data", 4, &n), DOS_OK);
    EXPECT_EQ(n, 4);
    dos_close(h);
    uint8_t a;
    ASSERT_EQ(dos_get_attributes("C:\\RO.TXT", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_READ_ONLY | ATTR_ARCHIVE);
    EXPECT_EQ(host_text(c + "/ro.txt"), "data");
    // Mode 2 asks for writing as well as reading, so it is refused once the creating handle is
    // closed. Deleting is refused for the same attribute.
    EXPECT_EQ(dos_open("C:\\RO.TXT", 2, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_delete("C:\\RO.TXT"), DOS_ACCESS_DENIED);
}

// A full disk is not reported as an error: the call returns DOS_OK and the count tells how much
// was stored, so a caller has to compare it with what it asked for.
TEST_F(Dos, WritesOnAFullDiskAreShort) {
    uint16_t h, n;
    ASSERT_EQ(dos_create("C:\\OUT.BIN", ATTR_ARCHIVE, &h), DOS_OK);
    // Leaves room for ten bytes. The first write takes 7, the second asks for 9 and gets the
    // remaining 3, and the third gets 0.
    dos_fault_disk_full_after(10);
    ASSERT_EQ(dos_write(h, "0123456", 7, &n), DOS_OK);
    EXPECT_EQ(n, 7);
    ASSERT_EQ(dos_write(h, "789abcdef", 9, &n), DOS_OK);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(dos_write(h, "x", 1, &n), DOS_OK);
    EXPECT_EQ(n, 0);
    dos_close(h);
    EXPECT_EQ(host_text(c + "/out.bin"), "0123456789");
    // -1 lifts the limit, so the twelve bytes written next are all stored.
    dos_fault_disk_full_after(-1);
    ASSERT_EQ(dos_open("C:\\OUT.BIN", 1, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "abcdefghijkl", 12, &n), DOS_OK);
    EXPECT_EQ(n, 12);
    dos_close(h);
}

TEST_F(Dos, RenameMovesWithinADriveOnly) {
    host_file(c + "/a.txt", "A");
    host_file(c + "/b.txt", "B");
    mkdir((c + "/sub").c_str(), 0777);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "D:\\A.TXT"), DOS_NOT_SAME_DEVICE);
    // An existing target is never replaced, unlike with the host's own rename, which would
    // silently overwrite it.
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\B.TXT"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("C:\\NONE.TXT", "C:\\X.TXT"), DOS_FILE_NOT_FOUND);
    EXPECT_EQ(dos_rename("C:\\A.TXT", "C:\\NODIR\\A.TXT"), DOS_PATH_NOT_FOUND);
    // Four renames have failed by now, and neither file may have moved or changed.
    EXPECT_EQ(host_text(c + "/a.txt"), "A");
    EXPECT_EQ(host_text(c + "/b.txt"), "B");
    ASSERT_EQ(dos_rename("C:\\A.TXT", "C:\\SUB\\MOVED.TXT"), DOS_OK);
    EXPECT_EQ(host_text(c + "/sub/moved.txt"), "A");
    EXPECT_FALSE(host_exists(c + "/a.txt"));
    // Directories move too, never into themselves; a current directory moves with them.
    mkdir((c + "/sub/deeper").c_str(), 0777);
    ASSERT_EQ(dos_change_dir("C:\\SUB\\DEEPER"), DOS_OK);
    // The target lies below the directory being moved, which would cut it off from the tree.
    EXPECT_EQ(dos_rename("C:\\SUB", "C:\\SUB\\DEEPER\\SUB"), DOS_ACCESS_DENIED);
    ASSERT_EQ(dos_rename("C:\\SUB", "C:\\TOP"), DOS_OK);
    char current[64];
    ASSERT_EQ(dos_current_dir(3, current), DOS_OK);
    // The current directory was SUB\DEEPER, and renaming SUB must rewrite the stored path;
    // otherwise it would name a directory that no longer exists.
    EXPECT_STREQ(current, "TOP\\DEEPER");
    // Resolves from TOP\DEEPER to TOP\MOVED.TXT, which proves that the rewritten path is used for
    // lookups and not only reported.
    EXPECT_EQ(dos_text("..\\MOVED.TXT"), "A");
}

TEST_F(Dos, DirectoriesAndDelete) {
    ASSERT_EQ(dos_make_dir("C:\\NEW"), DOS_OK);
    EXPECT_EQ(dos_make_dir("C:\\NEW"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_make_dir("C:\\NO\\NEW"), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_make_dir("C:\\"), DOS_ACCESS_DENIED);
    host_file(c + "/new/f.txt");
    EXPECT_EQ(dos_remove_dir("C:\\NEW"), DOS_ACCESS_DENIED); // not empty
    EXPECT_EQ(dos_delete("C:\\NEW"), DOS_ACCESS_DENIED);     // a directory
    // Removing a file as a directory gives "path not found", whereas deleting a directory as a
    // file, just above, gives "access denied".
    EXPECT_EQ(dos_remove_dir("C:\\NEW\\F.TXT"), DOS_PATH_NOT_FOUND);
    ASSERT_EQ(dos_delete("C:\\NEW\\F.TXT"), DOS_OK);
    EXPECT_EQ(dos_delete("C:\\NEW\\F.TXT"), DOS_FILE_NOT_FOUND);
    // Delete does not expand patterns. The error differs from the one for a plain name that is
    // missing.
    EXPECT_EQ(dos_delete("C:\\NEW\\*.*"), DOS_PATH_NOT_FOUND);
    ASSERT_EQ(dos_change_dir("C:\\NEW"), DOS_OK);
    // The directory is empty by now, so being the current directory is the only reason left to
    // refuse.
    EXPECT_EQ(dos_remove_dir("C:\\NEW"), DOS_CURRENT_DIRECTORY);
    ASSERT_EQ(dos_change_dir("\\"), DOS_OK);
    ASSERT_EQ(dos_remove_dir("C:\\NEW"), DOS_OK);
    EXPECT_FALSE(host_exists(c + "/new"));
    // The root is also the current directory here, but the answer is "access denied" rather than
    // "current directory".
    EXPECT_EQ(dos_remove_dir("C:\\"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_change_dir("C:\\NEW"), DOS_PATH_NOT_FOUND);
}

TEST_F(Dos, CurrentDriveAndDirectories) {
    mkdir((d + "/doc").c_str(), 0777);
    host_file(d + "/doc/x.txt", "x");
    ASSERT_EQ(dos_change_dir("D:\\DOC"), DOS_OK);
    // Drive numbers differ between calls: dos_select_drive and dos_current_drive count from 0, so
    // C is 2 and D is 3, while dos_current_dir and dos_free_space count from 1 and take 0 for the
    // current drive.
    EXPECT_EQ(dos_current_drive(), 2); // changing D's directory does not select D
    dos_select_drive(3);
    EXPECT_EQ(dos_current_drive(), 3);
    EXPECT_EQ(dos_text("X.TXT"), "x");
    EXPECT_EQ(dos_text("D:X.TXT"), "x");
    dos_select_drive(20); // unmapped: stays on D
    EXPECT_EQ(dos_current_drive(), 3);
    // 63 characters and the closing null, the longest current directory DOS can return.
    char current[64];
    ASSERT_EQ(dos_current_dir(0, current), DOS_OK);
    EXPECT_STREQ(current, "DOC");
    // In this call 3 means C, whose own current directory is still the root, reported as an empty
    // string without a backslash.
    ASSERT_EQ(dos_current_dir(3, current), DOS_OK);
    EXPECT_STREQ(current, "");
    EXPECT_EQ(dos_current_dir(21, current), DOS_INVALID_DRIVE);
    // A current directory never grows past DOS's 63 characters.
    std::string path = "C:";
    std::string host = c;
    for (int i = 0; i < 8; ++i) {
        path += "\\DIRNAME" + std::to_string(i);
        host += "/dirname" + std::to_string(i);
        mkdir(host.c_str(), 0777);
    }
    // Eight parts of nine characters make 72, less the leading backslash. The directories all
    // exist on the host, so the length alone causes the refusal, and the current directory checked
    // next stays at the root.
    EXPECT_EQ(dos_change_dir(path.c_str()), DOS_PATH_NOT_FOUND); // 71 characters
    ASSERT_EQ(dos_current_dir(3, current), DOS_OK);
    EXPECT_STREQ(current, "");
}

TEST_F(Dos, DotDotNeverLeavesTheDrive) {
    // Lies one level above drive C's directory, exactly where an unchecked ".." would find it.
    host_file(base + "/secret.txt", "outside");
    mkdir((c + "/sub").c_str(), 0777);
    host_file(c + "/sub/in.txt", "inside");
    struct Case {
        const char *path;
        const char *text;
    } cases[] = {
        {"C:\\..\\SECRET.TXT", "<error 2>"},
        {"C:\\..\\..\\..\\SECRET.TXT", "<error 2>"},
        {"C:\\SUB\\..\\..\\SECRET.TXT", "<error 2>"},
        {"C:/../../sub/in.txt", "inside"},
        {"C:\\..\\SUB\\.\\IN.TXT", "inside"},
        {"C:\\SUB\\..\\..\\SUB\\IN.TXT", "inside"},
        {"C:..\\..\\SUB\\IN.TXT", "inside"},
        {"C:\\...\\SECRET.TXT", "<error 3>"},
        {"C:\\SUB\\\\IN.TXT", "inside"},
    };
    // A ".." at the root is dropped, so C:\..\SECRET.TXT means C:\SECRET.TXT, which does not exist
    // and gives error 2. "..." is an ordinary name of a missing directory and gives error 3.
    // Forward slashes and doubled separators are accepted.
    for (const Case &t : cases)
        EXPECT_EQ(dos_text(t.path), t.text) << t.path;
    ASSERT_EQ(dos_change_dir("C:\\..\\..\\.."), DOS_OK);
    char current[64];
    ASSERT_EQ(dos_current_dir(3, current), DOS_OK);
    EXPECT_STREQ(current, "");
    ASSERT_EQ(dos_make_dir("C:\\..\\ESCAPED"), DOS_OK);
    EXPECT_TRUE(host_exists(c + "/escaped"));
    EXPECT_FALSE(host_exists(base + "/escaped"));
    // Shortens to C:\ETC\IN.TXT, and since C has no ETC the rename fails. The file stays in SUB,
    // which the next rename needs.
    EXPECT_NE(dos_rename("C:\\SUB\\IN.TXT", "C:\\..\\..\\ETC\\IN.TXT"), DOS_OK);
    ASSERT_EQ(dos_rename("C:\\SUB\\IN.TXT", "C:\\..\\IN.TXT"), DOS_OK);
    EXPECT_TRUE(host_exists(c + "/in.txt"));
    std::string longer = "C:\\" + std::string(200, 'A');
    EXPECT_EQ(dos_text(longer.c_str()), "<error 3>");
}

// The same links are read twice, first with the switch off to show that they really lead outside,
// then with it on.
TEST_F(Dos, ConfiningSwitchRefusesLinksThatLeaveTheDrive) {
    std::string outside = base + "/outside";
    mkdir(outside.c_str(), 0777);
    host_file(outside + "/secret.txt", "outside");
    mkdir((c + "/real").c_str(), 0777);
    host_file(c + "/real/in.txt", "inside");
    ASSERT_EQ(symlink("real", (c + "/inlink").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (c + "/outlink").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (c + "/outfile").c_str()), 0);
    ASSERT_EQ(symlink("outlink", (c + "/chain").c_str()), 0); // inside link to an outside one
    // A relative target counts from the link's own directory: from c/real one step up is c, the
    // second is the base directory, which holds outside.
    ASSERT_EQ(symlink("../../outside", (c + "/real/updir").c_str()), 0);
    // The target does not exist yet, so a create that followed this link would make a new file
    // outside the drive.
    ASSERT_EQ(symlink((outside + "/new.txt").c_str(), (c + "/dangling").c_str()), 0);

    // Off: links are followed like the host does.
    EXPECT_EQ(dos_text("C:\\OUTLINK\\SECRET.TXT"), "outside");
    EXPECT_EQ(dos_text("C:\\REAL\\UPDIR\\SECRET.TXT"), "outside");

    dos_set_confined(true);
    EXPECT_EQ(dos_text("C:\\INLINK\\IN.TXT"), "inside");
    // Each path leaves the drive at a different point: a directory link, a file link, a link to
    // another link, a relative link, and a link out that is reached through one that is allowed.
    const char *refused[] = {"C:\\OUTLINK\\SECRET.TXT", "C:\\OUTFILE", "C:\\CHAIN\\SECRET.TXT",
                             "C:\\REAL\\UPDIR\\SECRET.TXT", "C:\\INLINK\\UPDIR\\SECRET.TXT"};
    for (const char *p : refused)
        EXPECT_EQ(dos_text(p), "<error 5>") << p;
    uint16_t h;
    // These calls are only required to fail, without fixing the code; the checks on the host
    // afterwards show that nothing outside was made or changed.
    EXPECT_NE(dos_create("C:\\DANGLING", ATTR_ARCHIVE, &h), DOS_OK);
    EXPECT_NE(dos_create("C:\\OUTLINK\\NEW.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    EXPECT_NE(dos_make_dir("C:\\OUTLINK\\NEWDIR"), DOS_OK);
    EXPECT_NE(dos_set_attributes("C:\\OUTFILE", ATTR_READ_ONLY), DOS_OK);
    FindData r;
    EXPECT_EQ(dos_find_first("C:\\OUTLINK\\*.*", 0x37, &r), DOS_ACCESS_DENIED);
    EXPECT_FALSE(host_exists(outside + "/new.txt"));
    EXPECT_FALSE(host_exists(outside + "/newdir"));
    struct stat st;
    ASSERT_EQ(stat((outside + "/secret.txt").c_str(), &st), 0);
    // Making a file read-only removes its write permissions, so a followed OUTFILE link would have
    // cleared this bit.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // Links leading out are not listed; the inside one is.
    auto names = find_all("C:\\*.*", 0x37);
    // A set, because the order in which the host lists its entries is not fixed.
    std::set<std::string> listed(names.begin(), names.end());
    EXPECT_EQ(listed, (std::set<std::string>{"INLINK", "REAL"}));
    // Removing such a link removes the link alone.
    ASSERT_EQ(dos_delete("C:\\OUTFILE"), DOS_OK);
    EXPECT_FALSE(host_exists(c + "/outfile"));
    EXPECT_EQ(host_text(outside + "/secret.txt"), "outside");
}

TEST_F(Dos, ReadOnlyFollowsTheOwnersWritePermission) {
    host_file(c + "/f.txt", "x");
    chmod((c + "/f.txt").c_str(), 0664);
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", ATTR_READ_ONLY | ATTR_ARCHIVE), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat((c + "/f.txt").c_str(), &st), 0);
    // Read-only removes the write permission of owner, group and others alike.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    uint8_t a;
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_READ_ONLY | ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", ATTR_ARCHIVE), DOS_OK);
    ASSERT_EQ(stat((c + "/f.txt").c_str(), &st), 0);
    // Clearing read-only gives back the owner's write permission only. The group could write at
    // 0664 before, but that is not remembered, so the result is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_ARCHIVE);
    // The directory bit comes from the host, never from the caller.
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", ATTR_DIRECTORY | ATTR_VOLUME | ATTR_ARCHIVE), DOS_OK);
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_ARCHIVE);
    mkdir((c + "/dir").c_str(), 0777);
    ASSERT_EQ(dos_get_attributes("C:\\DIR", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_DIRECTORY);
    EXPECT_EQ(dos_get_attributes("C:\\NONE", &a), DOS_FILE_NOT_FOUND);
}

TEST_F(Dos, HiddenSystemAndArchiveLiveInDosattrib) {
    host_file(c + "/f.txt", "x");
    std::string f = c + "/f.txt";
    // Probes whether the file system takes user attributes; without them the stored values below
    // cannot be tested, so the test is skipped rather than failed.
    if (setxattr(f.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", ATTR_HIDDEN | ATTR_SYSTEM), DOS_OK);
    char buf[32] = {};
    ASSERT_GT(getxattr(f.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 0);
    // Hidden is 0x02 and system 0x04; the value is written as hexadecimal without leading zeros.
    EXPECT_STREQ(buf, "0x6");
    ASSERT_EQ(dos_set_attributes("C:\\F.TXT", ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_ARCHIVE), DOS_OK);
    std::memset(buf, 0, sizeof buf);
    ASSERT_GT(getxattr(f.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "0x23");
    // The call above left the file at 0444. Without this, an ordinary user could not store the
    // next attributes on it, and every case would read back as read-only.
    chmod(f.c_str(), 0644);
    // What other programs may have stored: the hex form, decimal, and forms not understood.
    struct Case {
        // A std::string and not a char pointer, since one of the values contains zero bytes and
        // would otherwise end before its first byte.
        std::string stored;
        uint8_t attributes;
    } cases[] = {
        {"0x22", ATTR_HIDDEN | ATTR_ARCHIVE},
        {"0X4", ATTR_SYSTEM},
        {"0x21", ATTR_ARCHIVE}, // the stored read-only bit yields to the permission
        {"34", ATTR_HIDDEN | ATTR_ARCHIVE},
        {"0x", ATTR_ARCHIVE}, // not understood: the defaults of a plain file
        {std::string("\x00\x03\x00\x00\x22", 5), ATTR_ARCHIVE},
        {"garbage", ATTR_ARCHIVE},
    };
    // The decimal 34 is 32 + 2, archive and hidden, the same as 0x22. For 0x21 the file is
    // writable on the host, so only archive remains.
    for (const Case &t : cases) {
        ASSERT_EQ(setxattr(f.c_str(), "user.DOSATTRIB", t.stored.data(), t.stored.size(), 0), 0);
        uint8_t a;
        ASSERT_EQ(dos_get_attributes("C:\\F.TXT", &a), DOS_OK);
        EXPECT_EQ(a, t.attributes) << t.stored;
    }
    // Without the attribute: a leading dot counts as hidden, plain files carry archive.
    removexattr(f.c_str(), "user.DOSATTRIB");
    host_file(c + "/.profile", "p");
    mkdir((c + "/.cache").c_str(), 0777);
    uint8_t a;
    ASSERT_EQ(dos_get_attributes("C:\\F.TXT", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_ARCHIVE);
    // The short name drops the leading dot and keeps six characters before ~1, so .profile is
    // reached as PROFIL~1 and .cache as CACHE~1.
    ASSERT_EQ(dos_get_attributes("C:\\PROFIL~1", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_HIDDEN | ATTR_ARCHIVE);
    ASSERT_EQ(dos_get_attributes("C:\\CACHE~1", &a), DOS_OK);
    EXPECT_EQ(a, ATTR_HIDDEN | ATTR_DIRECTORY);
    // A file created through DOS keeps the attributes it was created with.
    uint16_t h;
    ASSERT_EQ(dos_create_new("C:\\SYS.BIN", ATTR_SYSTEM | ATTR_HIDDEN, &h), DOS_OK);
    dos_close(h);
    ASSERT_EQ(dos_get_attributes("C:\\SYS.BIN", &a), DOS_OK);
    // Archive was not asked for and must not be added, although a plain file without a stored
    // value would show it.
    EXPECT_EQ(a, ATTR_SYSTEM | ATTR_HIDDEN);
}

// Setting attributes writes the stored value only where the entry does not already read as
// asked: every copied file has its attributes set, mostly to what a new file has anyway.
TEST_F(Dos, SettingAttributesStoresWhatDiffersFromWhatTheEntryShows) {
    std::string probe = c + "/probe";
    host_file(probe);
    if (setxattr(probe.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0)
        GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    struct Case {
        const char *host_name;
        const char *dos_path;
        const char *stored_before; // null: none
        mode_t mode_before;
        uint8_t set;
        const char *stored_after; // null: none
        mode_t mode_after;
    } cases[] = {
        {"plain.txt", "C:\\PLAIN.TXT", nullptr, 0644, ATTR_ARCHIVE, nullptr, 0644},
        {"plain.txt", "C:\\PLAIN.TXT", "0x20", 0644, ATTR_ARCHIVE, "0x20", 0644},
        {"plain.txt", "C:\\PLAIN.TXT", "0x22", 0644, ATTR_ARCHIVE, "0x20", 0644},
        // The same value in another form stays as it is.
        {"plain.txt", "C:\\PLAIN.TXT", "34", 0644, ATTR_ARCHIVE | ATTR_HIDDEN, "34", 0644},
        {"plain.txt", "C:\\PLAIN.TXT", nullptr, 0644, 0, "0x0", 0644},
        {"plain.txt", "C:\\PLAIN.TXT", nullptr, 0444, ATTR_ARCHIVE, "0x20", 0644},
        {"plain.txt", "C:\\PLAIN.TXT", nullptr, 0644, ATTR_ARCHIVE | ATTR_READ_ONLY, "0x21", 0444},
        {".dot", "C:\\DOT~1", nullptr, 0644, ATTR_ARCHIVE, "0x20", 0644},
        {".dot", "C:\\DOT~1", nullptr, 0644, ATTR_ARCHIVE | ATTR_HIDDEN, nullptr, 0644},
    };
    // A plain file shows archive by itself, so asking for archive stores nothing, while asking for
    // 0 must store "0x0". A file starting with a dot shows hidden, so asking for archive alone
    // must store "0x20" to override the name.
    for (const Case &t : cases) {
        std::string f = c + "/" + t.host_name;
        // Starts each case with a new file, since stored values and permissions of the previous
        // one would otherwise carry over.
        unlink(f.c_str());
        host_file(f, "x");
        if (t.stored_before) {
            ASSERT_EQ(setxattr(f.c_str(), "user.DOSATTRIB", t.stored_before,
                               std::strlen(t.stored_before), 0),
                      0);
        }
        // Comes after the attribute is stored, because a mode of 0444 would stop an ordinary user
        // from storing it.
        chmod(f.c_str(), t.mode_before);
        ASSERT_EQ(dos_set_attributes(t.dos_path, t.set), DOS_OK) << t.dos_path;
        // getxattr adds no closing null, so the buffer starts as zeros and its last byte is never
        // offered.
        char buf[32] = {};
        ssize_t n = getxattr(f.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
        if (t.stored_after) {
            EXPECT_STREQ(buf, t.stored_after) << t.dos_path << " from " << t.stored_before;
        } else {
            // A negative result means that the attribute is absent, which differs from one that is
            // present but empty.
            EXPECT_LT(n, 0) << t.dos_path << " holds " << buf;
        }
        struct stat st;
        ASSERT_EQ(stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, t.mode_after) << t.dos_path;
        uint8_t a;
        ASSERT_EQ(dos_get_attributes(t.dos_path, &a), DOS_OK);
        EXPECT_EQ(a, t.set) << t.dos_path;
        chmod(f.c_str(), 0644);
    }
}

// DOS date and time of a host modification time.
static std::pair<uint16_t, uint16_t> dos_stamp(uint16_t handle) {
    uint16_t time = 0, date = 0;
    EXPECT_EQ(dos_get_file_time(handle, &time, &date), DOS_OK);
    return {time, date};
}

// Takes the calendar year and a month from 1 to 12 and converts them to the offsets mktime
// expects. DOS stamps hold local time, so the expected values do not depend on the time zone of
// the machine.
static time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime decide whether daylight saving applies; a fixed 0 would shift summer dates by an
    // hour.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

TEST_F(Dos, DatesAreClampedToTheDosRange) {
    host_file(c + "/f.txt", "x");
    struct Case {
        time_t host;
        // Time packs the hour from bit 11, the minute from bit 5 and half the seconds; date packs
        // the years since 1980 from bit 9, the month from bit 5 and the day. 57 seconds become 28,
        // and 2107 is 127, the largest year seven bits hold.
        uint16_t time, date;
    } cases[] = {
        {0, 0, (0 << 9) | (1 << 5) | 1}, // 1970: 1980-01-01
        {local_time(1979, 12, 31, 23, 59, 59), 0, (1 << 5) | 1},
        {local_time(1980, 1, 1, 0, 0, 0), 0, (1 << 5) | 1},
        {local_time(2000, 2, 29, 12, 34, 57), (12 << 11) | (34 << 5) | 28, // 2-second steps
         (20 << 9) | (2 << 5) | 29},
        {local_time(2107, 12, 31, 23, 59, 59), (23 << 11) | (59 << 5) | 29,
         (127 << 9) | (12 << 5) | 31},
        {local_time(2108, 1, 1, 0, 0, 0), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
        {local_time(2400, 6, 1, 0, 0, 0), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
    };
    for (const Case &t : cases) {
        struct timespec times[2] = {{t.host, 0}, {t.host, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (c + "/f.txt").c_str(), times, 0), 0);
        FindData r;
        ASSERT_EQ(dos_find_first("C:\\F.TXT", 0, &r), DOS_OK);
        // The unary plus turns the field into a plain value, so EXPECT_EQ does not bind a
        // reference to the field inside the record.
        EXPECT_EQ(+r.time, t.time) << t.host;
        EXPECT_EQ(+r.date, t.date) << t.host;
        uint16_t h;
        ASSERT_EQ(dos_open("C:\\F.TXT", 0, &h), DOS_OK);
        // The time read through an open handle must agree with the one a directory search gives.
        EXPECT_EQ(dos_stamp(h), std::make_pair(t.time, t.date)) << t.host;
        dos_close(h);
    }
}

// The host sets a new modification time on every write, so a date set through the handle has to be
// put back after the write that follows it.
TEST_F(Dos, ASetDateSurvivesLaterWrites) {
    uint16_t h, n;
    ASSERT_EQ(dos_create("C:\\F.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    // 15 two-second steps are 30 seconds, and 23 is 2003 - 1980.
    uint16_t time = (10 << 11) | (20 << 5) | 15, date = (23 << 9) | (5 << 5) | 17; // 2003-05-17
    ASSERT_EQ(dos_set_file_time(h, time, date), DOS_OK);
    EXPECT_EQ(dos_stamp(h), std::make_pair(time, date));
    ASSERT_EQ(dos_write(h, "later", 5, &n), DOS_OK);
    dos_close(h);
    struct stat st;
    ASSERT_EQ(stat((c + "/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, local_time(2003, 5, 17, 10, 20, 30));
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\F.TXT", 0, &r), DOS_OK);
    EXPECT_EQ(+r.time, time);
    EXPECT_EQ(+r.date, date);
}

TEST_F(Dos, ASetDateStaysWhenNothingIsWrittenAfterIt) {
    uint16_t h, n;
    ASSERT_EQ(dos_create("C:\\F.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    ASSERT_EQ(dos_write(h, "text", 4, &n), DOS_OK);
    uint16_t time = (10 << 11) | (20 << 5) | 15, date = (23 << 9) | (5 << 5) | 17; // 2003-05-17
    ASSERT_EQ(dos_set_file_time(h, time, date), DOS_OK);
    uint32_t position;
    // Seeking and reading to the end, then closing, must not replace the date, even though the
    // handle was written to before it was set.
    ASSERT_EQ(dos_seek(h, 0, 0, &position), DOS_OK);
    char buf[8];
    ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), DOS_OK);
    EXPECT_EQ(n, 4);
    dos_close(h);
    struct stat st;
    ASSERT_EQ(stat((c + "/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, local_time(2003, 5, 17, 10, 20, 30));
}

TEST_F(Dos, FreeSpaceFitsSixteenBitFields) {
    struct Case {
        int64_t free_bytes, total_bytes;
        // Sectors are 512 bytes, so 1000000 bytes give 1953 whole ones and 100000 give 195.
        // Sectors per cluster double until the total fits 16 bits, but stop at 64; beyond that the
        // counts are clamped to 65535.
        uint16_t spc, free_clusters, total_clusters;
    } cases[] = {
        {100000, 1000000, 1, 195, 1953},
        {1LL << 30, 1LL << 31, 64, 32768, 65535}, // 2 GB: 65536 clusters would not fit
        {1LL << 40, 1LL << 41, 64, 65535, 65535}, // far beyond: clamped
        {0, 1LL << 25, 2, 0, 32768},              // 32 MB: 65536 sectors, 2 per cluster
    };
    for (const Case &t : cases) {
        dos_fault_free_space(t.free_bytes, t.total_bytes);
        uint16_t spc, free_clusters, bps, total;
        ASSERT_EQ(dos_free_space(3, &spc, &free_clusters, &bps, &total), DOS_OK);
        EXPECT_EQ(bps, 512);
        EXPECT_EQ(spc, t.spc) << t.total_bytes;
        EXPECT_EQ(free_clusters, t.free_clusters) << t.total_bytes;
        EXPECT_EQ(total, t.total_clusters) << t.total_bytes;
    }
    // Returns to the real figures of the host. They vary by machine, so only their relation to
    // each other is checked.
    dos_fault_free_space(-1, -1);
    uint16_t spc, free_clusters, bps, total;
    ASSERT_EQ(dos_free_space(0, &spc, &free_clusters, &bps, &total), DOS_OK);
    EXPECT_EQ(bps, 512);
    EXPECT_GE(total, free_clusters);
    EXPECT_GT(total, 0);
}

TEST_F(Dos, DrivesThatDoNotAnswer) {
    // Mapping succeeds although the directory is missing. E is therefore a known drive that is not
    // ready, while F, which is never mapped, is an invalid one.
    ASSERT_EQ(dos_map_drive('E', base + "/missing"), 0);
    uint16_t h, spc, fc, bps, tc;
    FindData r;
    EXPECT_EQ(dos_open("E:\\X.TXT", 0, &h), DOS_NOT_READY);
    EXPECT_EQ(dos_find_first("E:\\*.*", 0x3F, &r), DOS_NOT_READY);
    EXPECT_EQ(dos_free_space(5, &spc, &fc, &bps, &tc), DOS_NOT_READY);
    EXPECT_EQ(dos_open("F:\\X.TXT", 0, &h), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_free_space(6, &spc, &fc, &bps, &tc), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_make_dir("F:\\X"), DOS_INVALID_DRIVE);
    EXPECT_EQ(dos_open("1:\\X.TXT", 0, &h), DOS_INVALID_DRIVE);
    EXPECT_FALSE(dos_drive_ready('E'));
    EXPECT_FALSE(dos_drive_ready('F'));
    EXPECT_TRUE(dos_drive_ready('c'));
    // The drive answers once its directory exists.
    mkdir((base + "/missing").c_str(), 0777);
    EXPECT_TRUE(dos_drive_ready('E'));
    // An existing but empty root answers with "no more files" instead of "not ready", without the
    // drive having been mapped again.
    EXPECT_EQ(dos_find_first("E:\\*.*", 0x3F, &r), DOS_NO_MORE_FILES);
}

} // namespace
