// Directory transfers through the tree walk on temporary drives and through a link server:
// moves on one drive and across drives, merges with Update, mirroring, restarts of the
// enumeration, the refusal to copy a tree into itself, the name ".", empty directories,
// failures deep in a tree and paths that would grow past 79 characters.
#include "ops/tree_walk.h"

#include "link/link_settings.h"
#include "link/remote_session.h"
#include "ops/transfer.h"
#include "ops_drives.h"

using namespace ops_test;

namespace {

class TreeWalk : public Drives {
  protected:
    // C:\SRC\T: two files, a hidden one, a subdirectory with a file and an empty one.
    void make_tree(const std::string &top) {
        make_dir(top);
        make_file(top + "\\A.TXT", "a", 20);
        make_file(top + "\\B.TXT", "bb", 20);
        make_file(top + "\\H.SYS", "hidden", 20, 0x22);
        make_dir(top + "\\SUB");
        make_file(top + "\\SUB\\C.TXT", "ccc", 20);
        make_dir(top + "\\SUB\\EMPTY");
    }
    const std::map<std::string, std::string> TREE = {{"A.TXT", "a"},        {"B.TXT", "bb"},
                                                     {"H.SYS", "hidden"},   {"SUB\\", ""},
                                                     {"SUB\\C.TXT", "ccc"}, {"SUB\\EMPTY\\", ""}};
};

// A moved tree arrives whole and leaves nothing behind; on one drive its files are renamed,
// not copied.
TEST_F(TreeWalk, MoveOnOneDriveAndAcrossDrives) {
    for (const char *destination : {"C:\\DST", "D:\\DST"}) {
        SCOPED_TRACE(destination);
        make_dir("C:\\SRC");
        make_tree("C:\\SRC\\T");
        make_dir(destination);
        ino_t inode = inode_of("C:\\SRC\\T\\SUB\\C.TXT");
        ASSERT_EQ(transfer_entry("T", "C:\\SRC", 0x10, destination, TRANSFER_MOVE, 0), 0);
        std::string moved = std::string(destination) + "\\T";
        EXPECT_EQ(tree_of(moved), TREE);
        EXPECT_EQ(record_of(moved + "\\H.SYS").attributes, 0x22);
        EXPECT_FALSE(exists("C:\\SRC\\T"));
        if (destination[0] == 'C') {
            EXPECT_EQ(inode_of(moved + "\\SUB\\C.TXT"), inode);
        }
        EXPECT_EQ(status_message[0], 0);
        fs::remove_all(root / "c");
        fs::remove_all(root / "d");
        fs::create_directories(root / "c");
        fs::create_directories(root / "d");
    }
}

// A copy into an existing tree merges: with Update newer destination files stay, older ones
// are replaced, files only the destination has stay; mirroring deletes those first.
TEST_F(TreeWalk, MergeWithUpdateAndMirror) {
    for (uint8_t mirror : {uint8_t(0), uint8_t(TRANSFER_MIRROR)}) {
        SCOPED_TRACE(int(mirror));
        make_dir("C:\\SRC");
        make_tree("C:\\SRC\\T");
        make_dir("D:\\T");
        make_file("D:\\T\\A.TXT", "newer in destination", 30);
        make_file("D:\\T\\B.TXT", "older in destination", 10);
        make_file("D:\\T\\EXTRA.TXT", "only here", 10, 0x21);
        make_dir("D:\\T\\OLDDIR");
        make_file("D:\\T\\OLDDIR\\X.TXT", "x", 10);
        make_dir("D:\\T\\SUB");
        make_file("D:\\T\\SUB\\GONE.TXT", "only here", 10);

        ASSERT_EQ(transfer_entry("T", "C:\\SRC", 0x10, "D:\\", TRANSFER_BATCH | mirror, 0), 0);
        std::map<std::string, std::string> expected = TREE;
        expected["A.TXT"] = "newer in destination";
        if (!mirror) {
            expected["EXTRA.TXT"] = "only here";
            expected["OLDDIR\\"] = "";
            expected["OLDDIR\\X.TXT"] = "x";
            expected["SUB\\GONE.TXT"] = "only here";
        }
        EXPECT_EQ(tree_of("D:\\T"), expected);
        EXPECT_EQ(tree_of("C:\\SRC\\T"), TREE);
        fs::remove_all(root / "c");
        fs::remove_all(root / "d");
        fs::create_directories(root / "c");
        fs::create_directories(root / "d");
    }
}

// Moving "." of a drive's root, which lists no "." entries: every move removes the first
// entry, so the enumeration starts over each time; each entry is handled once. The result is
// -1, as "." itself is never removed, and the root is empty.
TEST_F(TreeWalk, MovingDotRestartsAndMovesEverything) {
    make_tree("D:\\T");
    for (int i = 0; i < 5; i++)
        make_file("D:\\F" + std::to_string(i) + ".TXT", "f", i);
    make_dir("C:\\DST");
    EXPECT_EQ(transfer_entry(".", "D:\\", 0x10, "C:\\DST", TRANSFER_MOVE, 0), -1);
    std::map<std::string, std::string> expected;
    for (auto &[path, data] : TREE)
        expected["T\\" + path] = data;
    expected["T\\"] = "";
    for (int i = 0; i < 5; i++)
        expected["F" + std::to_string(i) + ".TXT"] = "f";
    EXPECT_EQ(tree_of("C:\\DST"), expected);
    EXPECT_TRUE(tree_of("D:\\").empty());

    // "." of a subdirectory: its contents move, the directory itself stays.
    make_tree("C:\\SRC");
    EXPECT_EQ(transfer_entry(".", "C:\\SRC", 0x10, "D:\\", TRANSFER_MOVE, 1), -1);
    EXPECT_EQ(tree_of("D:\\"), TREE);
    EXPECT_TRUE(is_dir("C:\\SRC"));
    EXPECT_TRUE(tree_of("C:\\SRC").empty());
}

// A tree is never copied into itself: refused before anything is made.
TEST_F(TreeWalk, IntoItsOwnTreeIsRefused) {
    make_tree("C:\\A");
    make_dir("C:\\A\\B");
    make_dir("C:\\AB");
    struct Case {
        const char *name, *source, *destination;
        int result;
    } cases[] = {
        {"A", "C:\\", "C:\\A\\B", -1},  {"A", "C:\\", "c:\\a\\SUB\\EMPTY", -1},
        {"A", "C:\\", "C:\\A", -1},     {".", "C:\\", "C:\\A\\B", -1},
        {".", "C:\\A", "C:\\A\\B", -1}, {"A", "C:\\", "C:\\AB", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.source + " -> " + c.destination);
        auto before = tree_of("C:\\");
        EXPECT_EQ(transfer_entry(c.name, c.source, 0x10, c.destination, 0, 1), c.result);
        if (c.result != 0) {
            EXPECT_EQ(tree_of("C:\\"), before);
        }
    }
    EXPECT_EQ(tree_of("C:\\AB\\A").size(), TREE.size() + 1); // the tree and B
}

// An empty directory arrives empty; a move removes it from the source.
TEST_F(TreeWalk, EmptyDirectory) {
    make_dir("C:\\E");
    ASSERT_EQ(transfer_entry("E", "C:\\", 0x10, "D:\\", 0, 0), 0);
    EXPECT_TRUE(is_dir("D:\\E"));
    EXPECT_TRUE(tree_of("D:\\E").empty());
    // One that has gone meanwhile is not made at the destination.
    EXPECT_EQ(transfer_entry("GONE", "C:\\", 0x10, "D:\\", 0, 0), -1);
    EXPECT_FALSE(exists("D:\\GONE"));
    ASSERT_EQ(transfer_entry("E", "C:\\", 0x10, "D:\\", TRANSFER_MOVE, 0), 0);
    EXPECT_FALSE(exists("C:\\E"));
}

// The first failing entry ends the walk at every level: what went before stays, the moved
// source directory stays, and the status line names the deepest path that failed.
TEST_F(TreeWalk, FailureDeepInTheTree) {
    make_dir("C:\\T");
    make_dir("C:\\T\\SUB");
    make_file("C:\\T\\SUB\\BIG.DAT", pattern_text(60000, 1));
    dos_fault_disk_full_after(30000);
    EXPECT_NE(transfer_entry("T", "C:\\", 0x10, "D:\\", TRANSFER_MOVE, 1), 0);
    dos_fault_disk_full_after(-1);
    EXPECT_STREQ(status_message, "C:\\T\\SUB\\BIG.DAT");
    EXPECT_TRUE(read_dos("C:\\T\\SUB\\BIG.DAT") == pattern_text(60000, 1));
    EXPECT_FALSE(exists("D:\\T\\SUB\\BIG.DAT"));

    // A source directory that is its drive's current directory cannot be removed: the files
    // have moved, the move fails with that directory's path, nothing is lost.
    make_file("C:\\T\\SUB\\BIG.DAT", "small");
    ASSERT_EQ(dos_change_dir("C:\\T"), 0);
    EXPECT_NE(transfer_entry("T", "C:\\", 0x10, "D:\\", TRANSFER_MOVE, 1), 0);
    EXPECT_STREQ(status_message, "C:\\T");
    EXPECT_EQ(read_dos("D:\\T\\SUB\\BIG.DAT"), "small");
    EXPECT_TRUE(is_dir("C:\\T"));
}

// A tree whose deepest path would pass 79 characters at the destination fails at that entry
// instead of writing under a cut name.
TEST_F(TreeWalk, PathsPastTheLimitFailCleanly) {
    std::string source = "C:";
    while (source.size() < 60) {
        source += "\\ABCDEFGH";
        make_dir(source);
    }
    make_file(source + "\\LONGNAME.TXT", "deep");
    std::string destination = "D:\\XXXXXXXX\\YYYYYYYY";
    make_dir("D:\\XXXXXXXX");
    make_dir(destination);
    EXPECT_NE(transfer_entry("ABCDEFGH", "C:\\", 0x10, destination.c_str(), 0, 1), 0);
    EXPECT_EQ(read_dos(source + "\\LONGNAME.TXT"), "deep");
    for (auto &[path, data] : tree_of(destination)) {
        EXPECT_LE(destination.size() + 1 + path.size(), 79u) << path;
        EXPECT_EQ(path.find("LONGNAM"), std::string::npos) << path;
    }
}

// Subdirectories with many files, whose look-ups outnumber the searches the palmtop keeps
// open, do not cut the walk of their parent short.
TEST_F(TreeWalk, WideTreesArriveWhole) {
    std::map<std::string, std::string> expected;
    make_dir("C:\\W");
    for (int d = 0; d < 3; d++) {
        std::string sub = "S" + std::to_string(d);
        make_dir("C:\\W\\" + sub);
        expected[sub + "\\"] = "";
        for (int f = 0; f < 70; f++) {
            std::string name = sub + "\\F" + std::to_string(f) + ".TXT";
            make_file("C:\\W\\" + name, name);
            expected[name] = name;
        }
        make_file("C:\\W\\T" + std::to_string(d) + ".TXT", "top");
        expected["T" + std::to_string(d) + ".TXT"] = "top";
    }
    ASSERT_EQ(transfer_entry("W", "C:\\", 0x10, "D:\\", 0, 1), 0);
    EXPECT_EQ(tree_of("D:\\W"), expected);
    ASSERT_EQ(transfer_entry("W", "D:\\", 0x10, "C:\\", TRANSFER_MOVE | TRANSFER_MIRROR, 1), 0);
    EXPECT_EQ(tree_of("C:\\W"), expected);
    EXPECT_FALSE(exists("D:\\W"));
}

// --- Remote trees
// ---------------------------------------------------------------------------------

class RemoteTreeWalk : public TreeWalk {
  protected:
    remote::Session link;
    void SetUp() override {
        TreeWalk::SetUp();
        ASSERT_EQ(dos_map_drive('R', link.drive), 0);
        ASSERT_TRUE(link.start(LINK_WIDE, false));
    }
};

// Trees between the palmtop and the linked machine, both ways and on the linked machine
// itself: the positioned find next keeps each walk on its entry while deeper levels search
// other directories, and a move that removes the first entry starts the search over.
TEST_F(RemoteTreeWalk, CopiesAndMovesTrees) {
    struct Case {
        const char *source, *source_dos, *destination, *destination_dos;
        uint8_t mode;
    } cases[] = {
        {"C:\\SRC", "C:\\SRC", "*C:\\DST", "R:\\DST", TRANSFER_MOVE},
        {"*C:\\DST", "R:\\DST", "C:\\BACK", "C:\\BACK", 0},
        {"*C:\\DST", "R:\\DST", "*C:\\OTHER", "R:\\OTHER", TRANSFER_BATCH},
        {"*C:\\DST", "R:\\DST", "C:\\BACK2", "C:\\BACK2", TRANSFER_MOVE},
    };
    make_dir("C:\\SRC");
    make_tree("C:\\SRC\\T");
    for (int i = 0; i < 4; i++)
        make_file("C:\\SRC\\T\\SUB\\M" + std::to_string(i), "m", i);
    std::map<std::string, std::string> expected = TREE;
    for (int i = 0; i < 4; i++)
        expected["SUB\\M" + std::to_string(i)] = "m";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        make_dir(c.destination_dos);
        ASSERT_EQ(transfer_entry("T", c.source, 0x10, c.destination, c.mode, 1), 0);
        EXPECT_EQ(tree_of(std::string(c.destination_dos) + "\\T"), expected);
        EXPECT_EQ(exists(std::string(c.source_dos) + "\\T"), !(c.mode & TRANSFER_MOVE));
        EXPECT_EQ(record_of(std::string(c.destination_dos) + "\\T\\H.SYS").attributes, 0x22);
    }

    // A remote root moved by "." into a local directory: no "." entries there, so every move
    // starts the remote search over.
    fs::remove_all(link.drive);
    fs::create_directories(link.drive);
    for (int i = 0; i < 6; i++)
        make_file("R:\\R" + std::to_string(i) + ".TXT", "r", i);
    make_dir("C:\\FROMROOT");
    EXPECT_EQ(transfer_entry(".", "*C:\\", 0x10, "C:\\FROMROOT", TRANSFER_MOVE, 1), -1);
    EXPECT_EQ(tree_of("C:\\FROMROOT").size(), 6u);
    EXPECT_TRUE(tree_of("R:\\").empty());
    EXPECT_FALSE(remote::deadline_passed);
}

} // namespace
