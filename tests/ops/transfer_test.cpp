// The copy and move engine on temporary palmtop drives and through a link server: contents,
// time stamps and attributes carried, Update and Overwrite, same-drive renames, the progress
// text, clean failures (full disk, a source that cannot be deleted, a directory in the way,
// names and paths that cannot be formed), and every mix of local and remote directories.
#include "ops/transfer.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>

#include "app/objects.h"
#include "link/link_settings.h"
#include "link/remote_session.h"
#include "lists/util.h"
#include "ops/builtin.h"
#include "ops/runner.h"
#include "ops/tree_walk.h"
#include "ops_drives.h"

using namespace ops_test;

namespace {

class Transfer : public Drives {};

// Contents, date, time and attributes reach the copy for sizes around the buffer's; the
// source stays.
TEST_F(Transfer, CopyCarriesContentsStampAndAttributes) {
    acquire_copy_buffer();
    const uint16_t buffer = copy_buffer_size;
    release_copy_buffer();
    ASSERT_EQ(buffer, 28672);
    struct Case {
        size_t size;
        uint8_t attributes;
    } cases[] = {{0, 0x20},           {1, 0x00},           {1234, 0x21},        {buffer, 0x20},
                 {buffer - 1u, 0x20}, {buffer + 1u, 0x23}, {3u * buffer, 0x24}, {100000, 0x21}};
    make_dir("C:\\SRC");
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::string name = "F" + std::to_string(n) + ".DAT";
        std::string data = pattern_text(c.size, n);
        make_file("C:\\SRC\\" + name, data, n + 1, c.attributes);
        ASSERT_EQ(transfer_entry(name.c_str(), "C:\\SRC", c.attributes, "D:\\", TRANSFER_BATCH, 1),
                  0);
        EXPECT_TRUE(read_dos("D:\\" + name) == data);
        FindData copy = record_of("D:\\" + name), original = record_of("C:\\SRC\\" + name);
        EXPECT_EQ(uint32_t(copy.size), c.size);
        EXPECT_EQ(uint32_t(copy.date), TEST_DATE);
        EXPECT_EQ(uint32_t(copy.time), dos_time_of(n + 1));
        EXPECT_EQ(copy.attributes, c.attributes);
        EXPECT_TRUE(read_dos("C:\\SRC\\" + name) == data);
        EXPECT_EQ(original.attributes, c.attributes);
        EXPECT_EQ(status_message[0], 0);
        n++;
    }
    EXPECT_EQ(copy_buffer, nullptr); // released after each file
}

// Update replaces only an older destination; in a move the source goes in every case, also
// when the destination was kept. Across drives and on one drive.
TEST_F(Transfer, UpdateAndOverwriteDecideByTimeStamp) {
    enum Destination { NONE, OLDER, EQUAL, NEWER };
    struct Case {
        Destination destination;
        uint8_t overwrite;
        bool replaced;
    } cases[] = {{NONE, 0, true}, {OLDER, 0, true}, {EQUAL, 0, false}, {NEWER, 0, false},
                 {NONE, 1, true}, {OLDER, 1, true}, {EQUAL, 1, true},  {NEWER, 1, true}};
    const char *destinations[] = {"D:\\DST", "C:\\DST"};
    for (const char *destination : destinations)
        for (uint8_t mode : {uint8_t(TRANSFER_BATCH), uint8_t(TRANSFER_BATCH | TRANSFER_MOVE)})
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(destination) + " mode " + std::to_string(mode) + " case " +
                             std::to_string(c.destination) + "/" + std::to_string(c.overwrite));
                fs::remove_all(root / "c");
                fs::remove_all(root / "d");
                fs::create_directories(root / "c");
                fs::create_directories(root / "d");
                make_dir("C:\\SRC");
                make_dir(destination);
                make_file("C:\\SRC\\A.TXT", "source", 20);
                std::string target = std::string(destination) + "\\A.TXT";
                int minute = c.destination == OLDER ? 10 : c.destination == EQUAL ? 20 : 30;
                if (c.destination != NONE) make_file(target, "destination", minute);

                ASSERT_EQ(transfer_entry("A.TXT", "C:\\SRC", 0x20, destination, mode, c.overwrite),
                          0);
                EXPECT_EQ(read_dos(target), c.replaced ? "source" : "destination");
                bool moved = mode & TRANSFER_MOVE;
                EXPECT_EQ(exists("C:\\SRC\\A.TXT"), !moved);
            }
}

// A move on one drive renames the file (the same host file arrives), replacing a file of the
// name; across drives it copies and deletes, also a read-only source.
TEST_F(Transfer, MovesRenameOnOneDriveAndCopyAcrossDrives) {
    make_dir("C:\\SRC");
    make_dir("C:\\DST");
    make_file("C:\\SRC\\A.TXT", "new", 30);
    make_file("C:\\DST\\A.TXT", "old", 10, 0x21);
    ino_t inode = inode_of("C:\\SRC\\A.TXT");
    ASSERT_EQ(transfer_entry("A.TXT", "C:\\SRC", 0x20, "C:\\DST", TRANSFER_MOVE, 1), 0);
    EXPECT_EQ(read_dos("C:\\DST\\A.TXT"), "new");
    EXPECT_EQ(inode_of("C:\\DST\\A.TXT"), inode);
    EXPECT_FALSE(exists("C:\\SRC\\A.TXT"));

    make_file("C:\\SRC\\R.TXT", "read only", 5, 0x21);
    ASSERT_EQ(transfer_entry("R.TXT", "C:\\SRC", 0x21, "D:\\", TRANSFER_MOVE, 0), 0);
    EXPECT_EQ(read_dos("D:\\R.TXT"), "read only");
    EXPECT_EQ(record_of("D:\\R.TXT").attributes, 0x21);
    EXPECT_FALSE(exists("C:\\SRC\\R.TXT"));
}

// Refusals: the source directory as destination (in any letter case), names that are not
// one entry, paths that would pass 79 characters. Nothing changes and the status line keeps
// the path.
TEST_F(Transfer, RefusalsChangeNothing) {
    make_dir("C:\\SRC");
    make_file("C:\\SRC\\A.TXT", "a");
    EXPECT_EQ(transfer_entry("A.TXT", "C:\\SRC", 0x20, "c:\\src", TRANSFER_BATCH, 1), -1);
    EXPECT_STREQ(status_message, "C:\\SRC\\A.TXT");
    EXPECT_EQ(read_dos("C:\\SRC\\A.TXT"), "a");

    for (const char *name : {"", "*.*", "?.TXT", "..", "..\\A.TXT", "SUB\\A.TXT", "C:A.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(transfer_entry(name, "C:\\SRC", 0x20, "D:\\", TRANSFER_MOVE, 1), 0);
        EXPECT_NE(transfer_entry(name, "C:\\SRC", 0x10, "D:\\", TRANSFER_MOVE, 1), 0);
    }
    EXPECT_EQ(read_dos("C:\\SRC\\A.TXT"), "a");
    EXPECT_TRUE(tree_of("D:\\").empty());

    // A destination directory of 70 characters cannot take a 12-character name.
    std::string deep = "D:";
    while (deep.size() < 70) {
        deep += "\\ABCDEFGH";
        make_dir(deep);
    }
    make_file("C:\\SRC\\LONGNAME.TXT", "long");
    EXPECT_EQ(transfer_entry("LONGNAME.TXT", "C:\\SRC", 0x20, deep.c_str(), TRANSFER_MOVE, 1), -1);
    EXPECT_EQ(read_dos("C:\\SRC\\LONGNAME.TXT"), "long");
    EXPECT_EQ(tree_of(deep).size(), 0u);
    EXPECT_EQ(transfer_entry("LONGNAME.TXT", deep.c_str(), 0x20, "C:\\SRC", 0, 1), -1);
}

// A file never replaces a directory of its name: the copy fails and the tree stays whole,
// whichever mode and choice.
TEST_F(Transfer, DirectoryOfTheNameStays) {
    make_dir("C:\\SRC");
    make_file("C:\\SRC\\A.TXT", "file", 50);
    for (const char *destination : {"D:\\", "C:\\"}) {
        std::string directory = std::string(destination) + "A.TXT";
        make_dir(directory);
        make_file(directory + "\\INSIDE.TXT", "kept", 1);
        for (uint8_t mode : {uint8_t(0), uint8_t(TRANSFER_MOVE)})
            for (uint8_t overwrite : {uint8_t(0), uint8_t(1)}) {
                SCOPED_TRACE(directory + " " + std::to_string(mode) + std::to_string(overwrite));
                EXPECT_NE(transfer_entry("A.TXT", "C:\\SRC", 0x20, destination, mode, overwrite),
                          0);
                EXPECT_EQ(read_dos(directory + "\\INSIDE.TXT"), "kept");
                EXPECT_EQ(read_dos("C:\\SRC\\A.TXT"), "file");
            }
        acquire_copy_buffer();
        EXPECT_NE(copy_file("A.TXT", "C:\\SRC", destination), 0);
        release_copy_buffer();
        EXPECT_EQ(read_dos(directory + "\\INSIDE.TXT"), "kept");
    }
}

// The progress text: 18 characters from x = 488, the count over the size.
TEST_F(Transfer, ProgressLineShowsCountAndSize) {
    struct Case {
        size_t size;
        const char *line;
    } cases[] = {
        {0, "        0/       0"}, {1234, "     1234/    1234"}, {70000, "    70000/   70000"}};
    make_dir("C:\\SRC");
    for (const Case &c : cases) {
        screen_reset();
        make_file("C:\\SRC\\P.DAT", pattern_text(c.size, 3));
        ASSERT_EQ(transfer_entry("P.DAT", "C:\\SRC", 0x20, "D:\\", 0, 1), 0);
        EXPECT_EQ(status_row(488, 18), c.line);
    }
}

// A disk that fills half-way through: no part of the copy stays, the source is whole (also in
// a move) and the status line names the source.
TEST_F(Transfer, FullDiskLeavesNoPartialCopy) {
    make_dir("C:\\SRC");
    std::string data = pattern_text(100000, 9);
    make_file("C:\\SRC\\BIG.DAT", data);
    for (uint8_t mode : {uint8_t(0), uint8_t(TRANSFER_MOVE)}) {
        SCOPED_TRACE(int(mode));
        dos_fault_disk_full_after(50000);
        EXPECT_NE(transfer_entry("BIG.DAT", "C:\\SRC", 0x20, "D:\\", mode, 1), 0);
        dos_fault_disk_full_after(-1);
        EXPECT_FALSE(exists("D:\\BIG.DAT"));
        EXPECT_TRUE(read_dos("C:\\SRC\\BIG.DAT") == data);
        EXPECT_STREQ(status_message, "C:\\SRC\\BIG.DAT");
        EXPECT_EQ(dos_open_handles(-1), 0);
    }
}

// Sets or clears the host's immutable flag of a directory, so that nothing in it can be
// deleted; false where the host's file system has no such flag.
bool set_immutable(const std::string &host_dir, bool on) {
    int fd = open(host_dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// A move whose source cannot be deleted after the copy fails and keeps both copies.
TEST_F(Transfer, MoveWhoseSourceStaysFailsWithBothCopies) {
    make_dir("C:\\SRC");
    make_file("C:\\SRC\\A.TXT", "both", 7);
    std::string host;
    ASSERT_EQ(dos_host_path("C:\\SRC", &host), 0);
    if (!set_immutable(host, true)) GTEST_SKIP() << "no immutable flag on this file system";
    int result = transfer_entry("A.TXT", "C:\\SRC", 0x20, "D:\\", TRANSFER_MOVE, 1);
    set_immutable(host, false);
    EXPECT_NE(result, 0);
    EXPECT_EQ(read_dos("C:\\SRC\\A.TXT"), "both");
    EXPECT_EQ(read_dos("D:\\A.TXT"), "both");
    EXPECT_STREQ(status_message, "C:\\SRC\\A.TXT");
}

// The copy and move built-in: into the active window's directory with the confirmation's
// choice, the entry's name for the cursor, a re-read and a report asked for.
TEST_F(Transfer, BuiltinCopiesAndMovesIntoTheActiveDirectory) {
    make_dir("C:\\SRC");
    make_file("C:\\SRC\\A.TXT", "newer", 30);
    make_file("C:\\SRC\\B.TXT", "bee", 30);
    make_file("D:\\A.TXT", "older", 10);
    std::strcpy(resolved_path, "D:\\");
    overwrite_mode = 0;
    EXPECT_EQ(run_builtin('C', "A.TXT", "C:\\SRC", 0x20, "", 0), 0);
    EXPECT_EQ(read_dos("D:\\A.TXT"), "newer");
    EXPECT_EQ(app.run_state, 1);
    EXPECT_EQ(runner.report_failure, 1);
    EXPECT_STREQ(list_settings.cursor_return_name, "A.TXT");
    EXPECT_TRUE(exists("C:\\SRC\\A.TXT"));

    EXPECT_EQ(run_builtin('m', "B.TXT", "C:\\SRC", 0x20, "", 0), 0);
    EXPECT_EQ(read_dos("D:\\B.TXT"), "bee");
    EXPECT_FALSE(exists("C:\\SRC\\B.TXT"));

    EXPECT_EQ(run_builtin('c', "MISSING.TXT", "C:\\SRC", 0x20, "", 0), -1);
    std::strcpy(resolved_path, "C:\\SRC");
    EXPECT_EQ(run_builtin('c', "A.TXT", "C:\\SRC", 0x20, "", 0), -1);
}

// --- Remote directories -----------------------------------------------------------------------

// A link server serving drives C and D of its own; the test's DOS reaches the same host
// directories as R: and S: to make and inspect the server's files.
class RemoteTransfer : public Drives {
  protected:
    remote::Session link;
    std::string second = link.dir.path + "/d";
    void SetUp() override {
        Drives::SetUp();
        fs::create_directories(second);
        ASSERT_EQ(dos_map_drive('R', link.drive), 0);
        ASSERT_EQ(dos_map_drive('S', second), 0);
        ASSERT_TRUE(link.start(LINK_WIDE, false, {"--drive", "D=" + second}));
    }
};

// Every mix of palmtop and linked machine, copy and move: contents, stamp and attributes
// arrive; a move leaves no source; between two remote directories no file data crosses the
// cable.
TEST_F(RemoteTransfer, CopiesAndMovesInEveryMix) {
    struct Case {
        const char *source;     // the program's directory
        const char *source_dos; // the same directory as the test reaches it
        const char *destination;
        const char *destination_dos;
        bool data_on_cable;
    } cases[] = {
        {"C:\\SRC", "C:\\SRC", "*C:\\DST", "R:\\DST", true},
        {"*C:\\SRC", "R:\\SRC", "C:\\DST", "C:\\DST", true},
        {"*C:\\SRC", "R:\\SRC", "*C:\\DST", "R:\\DST", false},
        {"*C:\\SRC", "R:\\SRC", "*D:\\DST", "S:\\DST", false},
    };
    const size_t size = 3000; // the cable moves about a kilobyte a second
    int n = 0;
    for (const Case &c : cases)
        for (uint8_t mode : {uint8_t(TRANSFER_BATCH), uint8_t(TRANSFER_BATCH | TRANSFER_MOVE)}) {
            SCOPED_TRACE(std::string(c.source) + " -> " + c.destination + " mode " +
                         std::to_string(mode));
            std::string name = "F" + std::to_string(n) + ".DAT";
            std::string data = pattern_text(size, n);
            dos_make_dir(c.source_dos);
            dos_make_dir(c.destination_dos);
            make_file(std::string(c.source_dos) + "\\" + name, data, n + 1, 0x21);
            size_t from = remote::log_lines(link.log);
            remote::allow(20);
            ASSERT_EQ(transfer_entry(name.c_str(), c.source, 0x21, c.destination, mode, 0), 0)
                << read_file_text(link.log);
            std::string arrived = std::string(c.destination_dos) + "\\" + name;
            EXPECT_TRUE(read_dos(arrived) == data);
            FindData record = record_of(arrived);
            EXPECT_EQ(uint32_t(record.date), TEST_DATE);
            EXPECT_EQ(uint32_t(record.time), dos_time_of(n + 1));
            EXPECT_EQ(record.attributes, 0x21);
            EXPECT_EQ(exists(std::string(c.source_dos) + "\\" + name), !(mode & TRANSFER_MOVE));
            uint64_t units = remote::logged_units(link.log, from);
            if (c.data_on_cable)
                EXPECT_GT(units, size);
            else
                EXPECT_LT(units, size / 2); // the requests alone
            n++;
        }
    EXPECT_FALSE(remote::deadline_passed);
}

// Update against a remote destination compares the linked machine's stamps.
TEST_F(RemoteTransfer, UpdateComparesRemoteStamps) {
    make_dir("C:\\SRC");
    make_dir("R:\\DST");
    make_file("C:\\SRC\\OLD.TXT", "source", 10);
    make_file("C:\\SRC\\NEW.TXT", "source", 30);
    make_file("R:\\DST\\OLD.TXT", "remote", 20);
    make_file("R:\\DST\\NEW.TXT", "remote", 20);
    EXPECT_EQ(transfer_entry("OLD.TXT", "C:\\SRC", 0x20, "*C:\\DST", 0, 0), 0);
    EXPECT_EQ(transfer_entry("NEW.TXT", "C:\\SRC", 0x20, "*C:\\DST", 0, 0), 0);
    EXPECT_EQ(read_dos("R:\\DST\\OLD.TXT"), "remote");
    EXPECT_EQ(read_dos("R:\\DST\\NEW.TXT"), "source");
    EXPECT_FALSE(remote::deadline_passed);
}

} // namespace
