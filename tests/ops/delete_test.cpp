// Deleting entries on temporary drives and through a link server: protected files, whole
// trees with hidden and system entries, refusals, remote directories, and the delete
// built-in with the trash, Shift, the trash's own entry and the quit command.
#include "ops/delete.h"

#include "link/link_settings.h"
#include "link/remote_session.h"
#include "ops/builtin.h"
#include "ops/runner.h"
#include "ops_drives.h"

using namespace ops_test;

namespace {

class Delete : public Drives {};

// Files go whatever their attributes, given or looked up.
TEST_F(Delete, ProtectedFilesAreDeleted) {
    const uint8_t attributes[] = {0x00, 0x20, 0x01, 0x02, 0x04, 0x07, 0x23, 0x29};
    int n = 0;
    for (uint8_t attribute : attributes)
        for (bool look_up : {false, true}) {
            SCOPED_TRACE(std::to_string(attribute) + (look_up ? " looked up" : " given"));
            std::string name = "F" + std::to_string(n++) + ".TXT";
            make_file("C:\\" + name, "x", 0, uint8_t(attribute & 0x27));
            EXPECT_EQ(delete_entry(name.c_str(), "C:\\", look_up ? 0 : attribute), 0);
            EXPECT_FALSE(exists("C:\\" + name));
        }
}

// A tree goes with every file in it, hidden and system ones included, and its
// subdirectories; the status line shows the path being deleted.
TEST_F(Delete, TreesAreEmptiedAndRemoved) {
    make_dir("C:\\T");
    make_file("C:\\T\\A.TXT", "a");
    make_file("C:\\T\\H.TXT", "h", 0, 0x02);
    make_file("C:\\T\\S.SYS", "s", 0, 0x07);
    make_dir("C:\\T\\SUB");
    make_file("C:\\T\\SUB\\B.TXT", "b", 0, 0x01);
    make_dir("C:\\T\\SUB\\DEEP");
    make_file("C:\\T\\SUB\\DEEP\\C.TXT", "c", 0, 0x06);
    make_file("C:\\KEEP.TXT", "keep");
    EXPECT_EQ(delete_entry("T", "C:\\", 0x10), 0);
    EXPECT_FALSE(exists("C:\\T"));
    EXPECT_EQ(read_dos("C:\\KEEP.TXT"), "keep");
    EXPECT_EQ(status_row(16, 4), "C:\\T");
}

// Dot names, empty names, wildcards and paths are refused; a missing entry fails; nothing
// else changes.
TEST_F(Delete, RefusalsAndMissingEntries) {
    make_dir("C:\\T");
    make_file("C:\\T\\A.TXT", "a");
    make_file("C:\\B.TXT", "b");
    for (const char *name : {"", ".", "..", ".A", "*.*", "?.TXT", "T\\A.TXT", "..\\B.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(delete_entry(name, "C:\\T", 0), -1);
        EXPECT_EQ(delete_entry(name, "C:\\T", 0x10), -1);
    }
    EXPECT_NE(delete_entry("MISSING.TXT", "C:\\T", 0), 0);
    EXPECT_EQ(tree_of("C:\\").size(), 3u);
}

// The delete built-in. The trash is C:\TRASH; each case deletes C:\<dir>\ENTRY (a file) or
// a small tree and looks where it went.
TEST_F(Delete, BuiltinWithTheTrash) {
    struct Case {
        const char *label;
        uint8_t trash;
        uint16_t shift;
        const char *title;
        const char *directory;
        const char *name;
        bool into_trash;
    } cases[] = {
        {"trash on", 1, 0, "Delete", "C:\\WORK", "ENTRY.TXT", true},
        {"trash on, a tree", 1, 0, "Delete", "D:\\", "TREE", true},
        {"Shift", 1, SHIFT_LEFT, "Delete", "C:\\WORK", "ENTRY.TXT", false},
        {"right Shift", 1, SHIFT_RIGHT, "Delete", "C:\\WORK", "ENTRY.TXT", false},
        {"trash off", 0, 0, "Delete", "C:\\WORK", "ENTRY.TXT", false},
        {"inside the trash", 1, 0, "Delete", "C:\\TRASH", "ENTRY.TXT", false},
        {"below the trash", 1, 0, "Delete", "C:\\TRASH\\OLD", "ENTRY.TXT", false},
        {"the trash itself", 1, 0, "Delete", "C:\\", "TRASH", false},
        {"quit, trash off", 0, 0, "Quit", "C:\\WORK", "ENTRY.TXT", true},
        {"quit with Shift", 1, SHIFT_LEFT, "Quit", "D:\\", "TREE", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(root / "c");
        fs::remove_all(root / "d");
        fs::create_directories(root / "c");
        fs::create_directories(root / "d");
        make_dir("C:\\WORK");
        make_dir("C:\\TRASH");
        make_dir("C:\\TRASH\\OLD");
        make_file("C:\\TRASH\\KEPT.TXT", "kept");
        std::string directory = c.directory;
        std::string path = directory + (directory.back() == '\\' ? "" : "\\") + c.name;
        bool tree = std::strcmp(c.name, "ENTRY.TXT") != 0;
        if (std::string(c.name) == "TREE") {
            make_dir(path);
            make_file(path + "\\IN.TXT", "in", 0, 0x03);
        } else if (!tree) {
            make_file(path, "entry", 0, 0x21);
        }
        config.trash = c.trash;
        std::strcpy(work_dir, "C:\\TRASH");
        app.shift_state = c.shift;
        std::strcpy(command_request.title, c.title);
        app.run_state = 0;

        EXPECT_EQ(run_builtin('d', c.name, c.directory, tree ? 0x18 : 0x29, "", 0), 0);
        EXPECT_FALSE(exists(path));
        EXPECT_EQ(app.run_state, 1);
        std::string trashed = std::string("C:\\TRASH\\") + c.name;
        if (std::strcmp(c.name, "TRASH") != 0) {
            EXPECT_EQ(exists(trashed), c.into_trash);
            EXPECT_EQ(read_dos("C:\\TRASH\\KEPT.TXT"), "kept");
        }
        if (c.into_trash && !tree) {
            EXPECT_EQ(record_of(trashed).attributes, 0x21);
        }
        if (c.into_trash && tree) {
            EXPECT_EQ(read_dos(trashed + "\\IN.TXT"), "in");
        }
    }
}

// A directory that holds the trash cannot go into it: Delete fails and nothing is lost.
TEST_F(Delete, DirectoryHoldingTheTrashFails) {
    make_dir("C:\\TOP");
    make_dir("C:\\TOP\\TRASH");
    make_file("C:\\TOP\\A.TXT", "a");
    config.trash = 1;
    std::strcpy(work_dir, "C:\\TOP\\TRASH");
    std::strcpy(command_request.title, "Delete");
    EXPECT_EQ(run_builtin('D', "TOP", "C:\\", 0x10, "", 0), -1);
    EXPECT_EQ(runner.report_failure, 1);
    EXPECT_EQ(read_dos("C:\\TOP\\A.TXT"), "a");
}

class RemoteDelete : public Delete {
  protected:
    remote::Session link;
    void SetUp() override {
        Delete::SetUp();
        ASSERT_EQ(dos_map_drive('R', link.drive), 0);
        ASSERT_TRUE(link.start(LINK_WIDE, false));
    }
};

// A remote tree is emptied entry by entry, then removed with one delete request carrying the
// directory attribute; protected remote files go too.
TEST_F(RemoteDelete, TreesAndProtectedFiles) {
    make_dir("R:\\T");
    make_file("R:\\T\\A.TXT", "a", 0, 0x01);
    make_file("R:\\T\\H.TXT", "h", 0, 0x06);
    make_dir("R:\\T\\SUB");
    make_file("R:\\T\\SUB\\B.TXT", "b");
    make_file("R:\\RO.TXT", "r", 0, 0x21);
    EXPECT_EQ(delete_entry("T", "*C:\\", 0), 0);
    EXPECT_EQ(delete_entry("RO.TXT", "*C:\\", 0), 0);
    EXPECT_TRUE(tree_of("R:\\").empty());
    std::string log = read_file_text(link.log);
    EXPECT_NE(log.find("41h 10h C:\\T\\SUB"), std::string::npos) << log;
    EXPECT_NE(log.find("41h 10h C:\\T "), std::string::npos) << log;
    EXPECT_NE(delete_entry("T", "*C:\\", 0x10), 0); // gone already
    EXPECT_FALSE(remote::deadline_passed);
}

} // namespace
