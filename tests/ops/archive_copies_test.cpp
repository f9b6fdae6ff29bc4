// Working copies of archive members and archives of the linked machine: F8 on a member of a
// ZIP listing shows the member's text and the copy goes when the window comes back; a copy
// registered for writing back returns to its archive only when it changed; members of a ZIP
// archive on the linked machine are copied and moved out, files copied and moved in and
// members deleted, the archive passing through the work directory. The archives are made
// and read by the host's zip and unzip at test time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/keys_session.h"
#include "app/objects.h"
#include "link/remote_session.h"
#include "ops/archive.h"
#include "ops/command_line.h"
#include "ops/delete.h"
#include "ops/ops_drives.h"
#include "ops/runner.h"
#include "ops/templates.h"
#include "ops/transfer.h"
#include "palmtop/command_interpreter.h"
#include "palmtop/screen.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

#define NEED_ZIP()                                                                                 \
    if (find_program("zip").empty() || find_program("unzip").empty())                              \
    GTEST_SKIP() << "zip and unzip must be installed"

// Makes a ZIP archive at host path `archive` holding files with these names and contents.
void make_zip(const std::string &archive,
              const std::vector<std::pair<std::string, std::string>> &files) {
    TempDir scratch;
    std::vector<std::string> argv = {find_program("zip"), "-q", "-j", archive};
    for (const auto &[name, text] : files) {
        write_file_text(scratch.path + "/" + name, text);
        argv.push_back(scratch.path + "/" + name);
    }
    ProcessResult made = run_process(argv, 30);
    ASSERT_EQ(made.exit_code, 0) << made.output;
}

// The contents of one member of a host ZIP archive, or "<missing>". The name is compared
// without regard to case: files the program made have lower-case host names, which the host's
// zip stores as they are.
std::string member_text(const std::string &archive, const std::string &name) {
    ProcessResult listed = run_process({find_program("unzip"), "-Z1", archive}, 30);
    if (listed.exit_code != 0) return "<missing>";
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() != name.size() ||
            !std::equal(line.begin(), line.end(), name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) ==
                       std::toupper(static_cast<unsigned char>(b));
            }))
            continue;
        ProcessResult read = run_process({find_program("unzip"), "-p", archive, line}, 30);
        return read.exit_code == 0 ? read.output : "<missing>";
    }
    return "<missing>";
}

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    return text;
}

bool dos_exists(const char *path) {
    std::string host;
    return dos_host_path(path, &host) == 0;
}

// --- Viewing a member -----------------------------------------------------------------------

// The viewer's rows as the screen shows them now (the small font's rows).
std::vector<std::string> viewer_rows() {
    std::vector<std::string> rows;
    for (const TextRun &run : screen_text_runs())
        if (run.x == 0 && run.y >= 8 && run.y < 189 && run.font == FONT_SMALL && run.y % 9 == 0)
            rows.push_back(run.text);
    return rows;
}

TEST(ArchiveViewing, F8OnAZipMemberShowsItsTextAndTheCopyGoesAfterwards) {
    NEED_ZIP();
    setenv("SHELL", "/bin/sh", 1);
    KeysRun run("%V,,$v \r\n%R,,unzip\r\n%Q,,zip\r\n%T,,C:\\WORK\r\n");
    reset_viewer();
    reset_archive();
    interpreter_reset();
    make_zip(run.t + "/DOCS.ZIP", {{"NOTES.TXT", numbered_lines(30)}, {"OTHER.TXT", "other"}});
    run.start_in("C:\\T\\DOCS.ZIP");
    std::vector<std::string> rows;
    bool focused = false, copy_while_viewing = false, copy_after = true;
    std::string screen;
    run.session.on("pick", [] {
        int slot = slot_of("NOTES.TXT");
        ASSERT_GE(slot, 0) << Session::screen_now();
        draw_cursor(0);
        active_window.cursor = int16_t(slot);
    });
    run.session.on("look", [&] {
        rows = viewer_rows();
        screen = Session::screen_now();
        focused = sm_focused_object() == &viewer_line;
        copy_while_viewing = dos_exists("C:\\WORK\\NOTES.TXT");
    });
    run.session.on("after", [&] { copy_after = dos_exists("C:\\WORK\\NOTES.TXT"); });
    run.run("@call:pick F8 @call:look Esc @call:after");
    ASSERT_TRUE(focused) << screen;
    ASSERT_GE(rows.size(), 2u) << screen;
    EXPECT_EQ(rows[0], "line 1");
    EXPECT_EQ(rows[1], "line 2");
    EXPECT_TRUE(copy_while_viewing);
    // A copy made only for reading is not kept, and the archive keeps its member.
    EXPECT_FALSE(copy_after);
    EXPECT_EQ(member_text(run.t + "/DOCS.ZIP", "NOTES.TXT"), numbered_lines(30));
}

// Enter on an archive inside an archive lists it from a copy in the work directory; a change
// made to that copy goes back into the outer archive when Esc leaves it.
TEST(ArchiveViewing, AnArchiveInAnArchiveIsListedFromItsCopyAndWrittenBackOnLeaving) {
    NEED_ZIP();
    setenv("SHELL", "/bin/sh", 1);
    KeysRun run("%R,,unzip\r\n%Q,,zip\r\n%T,,C:\\WORK\r\n");
    reset_archive();
    interpreter_reset();
    TempDir scratch;
    make_zip(scratch.path + "/INNER.ZIP", {{"A.TXT", "inner a"}});
    ProcessResult added = run_process(
        {find_program("zip"), "-q", "-j", run.t + "/OUTER.ZIP", scratch.path + "/INNER.ZIP"});
    ASSERT_EQ(added.exit_code, 0) << added.output;
    run.start_in("C:\\T\\OUTER.ZIP");

    std::string inside_path, inside_resolved, after_path;
    bool lists_member = false, registered_inside = true;
    run.session.on("pick", [] {
        int slot = slot_of("INNER.ZIP");
        ASSERT_GE(slot, 0) << Session::screen_now();
        draw_cursor(0);
        active_window.cursor = int16_t(slot);
    });
    run.session.on("inside", [&] {
        inside_path = current_path;
        inside_resolved = resolved_path;
        lists_member = slot_of("A.TXT") >= 0;
        registered_inside = work_copy.name[0] != 0;
        // The copy changes: a member joins it, later than the outer archive's entry.
        std::string copy;
        ASSERT_EQ(dos_host_path("C:\\WORK\\INNER.ZIP", &copy), 0);
        write_file_text(scratch.path + "/B.TXT", "inner b");
        ProcessResult joined =
            run_process({find_program("zip"), "-q", "-j", copy, scratch.path + "/B.TXT"});
        ASSERT_EQ(joined.exit_code, 0) << joined.output;
        fs::last_write_time(copy, fs::file_time_type::clock::now() + std::chrono::minutes(5));
    });
    bool copy_after = true;
    run.session.on("after", [&] {
        after_path = current_path;
        copy_after = dos_exists("C:\\WORK\\INNER.ZIP");
    });
    run.run("@call:pick Enter @call:inside Esc @call:after");
    EXPECT_EQ(inside_path, "C:\\T\\OUTER.ZIP\\INNER.ZIP");
    EXPECT_EQ(inside_resolved, "C:\\WORK\\INNER.ZIP");
    EXPECT_TRUE(lists_member);
    // The copy made for listing is nobody's to write back or delete until it is left.
    EXPECT_FALSE(registered_inside);
    EXPECT_EQ(after_path, "C:\\T\\OUTER.ZIP");
    EXPECT_FALSE(copy_after);
    ProcessResult inner = run_process(
        {"/bin/sh", "-c",
         "unzip -p '" + run.t + "/OUTER.ZIP' INNER.ZIP > '" + scratch.path + "/BACK.ZIP'"});
    ASSERT_EQ(inner.exit_code, 0) << inner.output;
    EXPECT_EQ(member_text(scratch.path + "/BACK.ZIP", "B.TXT"), "inner b");
    EXPECT_EQ(member_text(scratch.path + "/BACK.ZIP", "A.TXT"), "inner a");
}

// Rename in a ZIP listing: the member is renamed through the work directory, the old name
// leaves the archive and the work directory is left empty.
TEST(ArchiveViewing, RenameInAZipReplacesTheMemberName) {
    NEED_ZIP();
    setenv("SHELL", "/bin/sh", 1);
    KeysRun run("%W 11\r\n%R,,unzip\r\n%Q,,zip\r\n%T,,C:\\WORK\r\n");
    reset_archive();
    interpreter_reset();
    make_zip(run.t + "/DOCS.ZIP", {{"NOTES.TXT", "the notes"}, {"OTHER.TXT", "other"}});
    run.start_in("C:\\T\\DOCS.ZIP");
    run.session.on("pick", [] {
        int slot = slot_of("NOTES.TXT");
        ASSERT_GE(slot, 0) << Session::screen_now();
        draw_cursor(0);
        active_window.cursor = int16_t(slot);
    });
    bool work_empty = false;
    std::string screen;
    run.session.on("after", [&] {
        std::string work;
        work_empty = dos_host_path("C:\\WORK", &work) != 0 || fs::is_empty(work);
        screen = Session::screen_now();
    });
    std::string keys = "@call:pick F6";
    for (int i = 0; i < 12; ++i)
        keys += " Del";
    run.run(keys + " \"RENAMED.TXT\" Enter @call:after");
    EXPECT_EQ(member_text(run.t + "/DOCS.ZIP", "RENAMED.TXT"), "the notes") << screen;
    EXPECT_EQ(member_text(run.t + "/DOCS.ZIP", "NOTES.TXT"), "<missing>");
    EXPECT_EQ(member_text(run.t + "/DOCS.ZIP", "OTHER.TXT"), "other");
    EXPECT_TRUE(work_empty) << screen;
}

// --- Writing back -----------------------------------------------------------------------------

class WorkCopies : public ops_test::Drives {
  protected:
    void SetUp() override {
        Drives::SetUp();
        interpreter_reset();
        reset_command_line();
        reset_archive();
        setenv("SHELL", "/bin/sh", 1);
        std::strcpy(config.zip_program, "zip");
        std::strcpy(config.unzip_program, "unzip");
        std::strcpy(work_dir, "C:\\WORK");
        std::strcpy(current_path, "C:\\");
        ASSERT_EQ(dos_change_dir("C:\\"), DOS_OK);
        sm_set_focus(&main_window);
        command_request.options[0] = 0;
    }
    std::string host(const std::string &relative) { return (root / "c" / relative).string(); }
    // The host file behind an existing DOS path (new host names are made in lower case).
    std::string host_of(const std::string &dos_path) {
        std::string path;
        EXPECT_EQ(dos_host_path(dos_path.c_str(), &path), 0) << dos_path;
        return path;
    }
};

TEST_F(WorkCopies, AChangedCopyGoesBackAnUnchangedOneOrOneNotForWritingIsDeleted) {
    NEED_ZIP();
    struct Case {
        const char *name;
        const char *options; // of the command that fetched the copy
        bool change;         // the copy is rewritten before the release
        const char *member;  // the member afterwards
    } cases[] = {
        {"changed, written back", "r", true, "new text"},
        {"unchanged, written back", "r", false, "old text"},
        {"changed, not for writing back", "", true, "old text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(host("A.ZIP"));
        make_zip(host("A.ZIP"), {{"MEMO.TXT", "old text"}});
        std::strcpy(command_request.options, c.options);
        fetch_work_copy("C:\\A.ZIP", "MEMO.TXT");
        ASSERT_EQ(read_dos("C:\\WORK\\MEMO.TXT"), "old text");
        EXPECT_STREQ(work_copy.name, "MEMO.TXT");
        EXPECT_STREQ(work_copy.home, "C:\\A.ZIP");
        if (c.change) {
            write_file_text(host_of("C:\\WORK\\MEMO.TXT"), "new text");
            fs::last_write_time(host_of("C:\\WORK\\MEMO.TXT"),
                                fs::file_time_type::clock::now() + std::chrono::minutes(5));
        }
        release_work_copy();
        EXPECT_EQ(member_text(host("A.ZIP"), "MEMO.TXT"), c.member);
        EXPECT_EQ(work_copy.name[0], 0);
        // A copy that went back, or was not to go back, is gone from the work directory
        // (one the archive already held equally new is the archiver's to keep or take).
        if (c.change) {
            EXPECT_FALSE(exists("C:\\WORK\\MEMO.TXT"));
        }
        if (exists("C:\\WORK\\MEMO.TXT")) fs::remove(host_of("C:\\WORK\\MEMO.TXT"));
    }
}

TEST_F(WorkCopies, TheSameMemberIsFetchedOnceAndNothingIsReleasedWhileAnotherObjectHasFocus) {
    NEED_ZIP();
    make_zip(host("A.ZIP"), {{"ONE.TXT", "one"}, {"TWO.TXT", "two"}});
    fetch_work_copy("C:\\A.ZIP", "ONE.TXT");
    ASSERT_EQ(read_dos("C:\\WORK\\ONE.TXT"), "one");
    // A copy already registered is not fetched again over the one the viewer reads.
    write_file_text(host_of("C:\\WORK\\ONE.TXT"), "being read");
    fetch_work_copy("C:\\A.ZIP", "one.txt");
    EXPECT_EQ(read_dos("C:\\WORK\\ONE.TXT"), "being read");

    sm_set_focus(&viewer_line);
    release_work_copy();
    EXPECT_STREQ(work_copy.name, "ONE.TXT");
    EXPECT_TRUE(exists("C:\\WORK\\ONE.TXT"));

    sm_set_focus(&main_window);
    fetch_work_copy("C:\\A.ZIP", "TWO.TXT"); // releases the first
    EXPECT_FALSE(exists("C:\\WORK\\ONE.TXT"));
    EXPECT_EQ(read_dos("C:\\WORK\\TWO.TXT"), "two");
    EXPECT_EQ(member_text(host("A.ZIP"), "ONE.TXT"), "one");
}

TEST_F(WorkCopies, ALocalDirectoryGetsNoCopyAndAMissingCopyIsForgotten) {
    NEED_ZIP();
    make_dir("C:\\SRC");
    make_file("C:\\SRC\\PLAIN.TXT", "plain");
    fetch_work_copy("C:\\SRC", "PLAIN.TXT");
    EXPECT_EQ(work_copy.name[0], 0);
    EXPECT_FALSE(exists("C:\\WORK\\PLAIN.TXT"));

    make_zip(host("A.ZIP"), {{"MEMO.TXT", "memo"}});
    std::strcpy(command_request.options, "r");
    fetch_work_copy("C:\\A.ZIP", "MEMO.TXT");
    ASSERT_TRUE(exists("C:\\WORK\\MEMO.TXT"));
    fs::remove(host_of("C:\\WORK\\MEMO.TXT"));
    status_message[0] = 0;
    release_work_copy();
    EXPECT_EQ(work_copy.name[0], 0);
    EXPECT_EQ(member_text(host("A.ZIP"), "MEMO.TXT"), "memo");
    // Nothing failed: no path is left on the status line.
    EXPECT_LE(uint8_t(status_message[0]), 1) << status_message;
}

// A template that names an archive member works on a copy in the work directory, unless its
// options keep the member where it is.
TEST_F(WorkCopies, ATemplateNamingAMemberGetsACopyUnlessItsOptionsSaySlash) {
    NEED_ZIP();
    struct Case {
        const char *text;
        const char *options; // set before the template runs
        bool copied;
    } cases[] = {
        {"true %C", "", true},   {"true %x", "", true},
        {"true %C", "/", false}, {"/,true %C", "", false},
        {"true %P", "", false},  {"true %%C", "", false},
        {"n,true %C", "", true}, {"true %Q;/,true %C", "", false},
    };
    make_zip(host("A.ZIP"), {{"MEMO.TXT", "memo"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        reset_archive();
        if (exists("C:\\WORK\\MEMO.TXT")) fs::remove(host_of("C:\\WORK\\MEMO.TXT"));
        std::strcpy(command_request.options, c.options);
        run_template(c.text, "MEMO.TXT", "C:\\A.ZIP", ATTR_ARCHIVE, "");
        EXPECT_EQ(exists("C:\\WORK\\MEMO.TXT"), c.copied);
        EXPECT_EQ(work_copy.name[0] != 0, c.copied);
    }
    EXPECT_EQ(member_text(host("A.ZIP"), "MEMO.TXT"), "memo");
}

// --- An archive on the linked machine -----------------------------------------------------------

// The link server serves its drive C; the test reaches the same host directory as R:.
class RemoteArchive : public WorkCopies {
  protected:
    remote::Session link;
    void SetUp() override {
        WorkCopies::SetUp();
        ASSERT_EQ(dos_map_drive('R', link.drive), 0);
        make_dir("C:\\OUT");
        make_dir("C:\\SRC");
        ASSERT_TRUE(link.start(LINK_WIDE, false));
    }
    // The archive's host file: one sent back is made anew, under a lower-case host name.
    std::string remote_zip() { return link.made_path("R.ZIP"); }
};

TEST_F(RemoteArchive, MembersComeOutAndFilesGoInThroughTheWorkDirectory) {
    NEED_ZIP();
    struct Case {
        const char *name;
        bool into;    // into the archive (else out of it)
        uint8_t mode; // transfer mode
    } cases[] = {
        {"OUT1.TXT", false, TRANSFER_BATCH},
        {"OUT2.TXT", false, TRANSFER_BATCH | TRANSFER_MOVE},
        {"IN1.TXT", true, TRANSFER_BATCH},
        {"IN2.TXT", true, TRANSFER_BATCH | TRANSFER_MOVE},
    };
    make_zip(remote_zip(), {{"OUT1.TXT", "out one"}, {"OUT2.TXT", "out two"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        std::string text = std::string("text of ") + c.name;
        remote::allow(30);
        bool move = (c.mode & TRANSFER_MOVE) != 0;
        if (c.into) {
            make_file(std::string("C:\\SRC\\") + c.name, text, 1);
            ASSERT_EQ(transfer_entry(c.name, "C:\\SRC", 0, "*C:\\R.ZIP", c.mode, 0), 0)
                << status_message;
            EXPECT_EQ(member_text(remote_zip(), c.name), text);
            EXPECT_EQ(exists(std::string("C:\\SRC\\") + c.name), !move);
        } else {
            std::string before = member_text(remote_zip(), c.name);
            ASSERT_NE(before, "<missing>");
            ASSERT_EQ(transfer_entry(c.name, "*C:\\R.ZIP", 0, "C:\\OUT", c.mode, 0), 0)
                << status_message;
            EXPECT_EQ(read_dos(std::string("C:\\OUT\\") + c.name), before);
            EXPECT_EQ(member_text(remote_zip(), c.name), move ? "<missing>" : before);
        }
        // The archive went through the work directory and did not stay there.
        EXPECT_FALSE(exists("C:\\WORK\\R.ZIP"));
        EXPECT_TRUE(fs::exists(remote_zip()));
    }
    EXPECT_EQ(member_text(remote_zip(), "OUT1.TXT"), "out one");
    EXPECT_FALSE(remote::deadline_passed);
}

// Entering an archive of a remote directory brings the archive into the work directory, where
// its listing is read; that copy is left there, registered for nothing.
TEST_F(RemoteArchive, EnteringAnArchiveInARemoteDirectoryFetchesItIntoTheWorkDirectory) {
    NEED_ZIP();
    fs::create_directories(link.drive + "/DIR");
    make_zip(link.drive + "/DIR/X.ZIP", {{"A.TXT", "remote a"}});
    remote::allow(30);
    choose_association("X.ZIP", "*C:\\DIR", ATTR_ARCHIVE);
    EXPECT_STREQ(command_request.template_text, "X.ZIP");
    EXPECT_STREQ(command_request.options, "\\");
    ASSERT_TRUE(exists("C:\\WORK\\X.ZIP"));
    EXPECT_EQ(work_copy.name[0], 0);
    EXPECT_EQ(member_text(host_of("C:\\WORK\\X.ZIP"), "A.TXT"), "remote a");
    // A refresh has nothing to release: the copy stays for the listing.
    release_work_copy();
    EXPECT_TRUE(exists("C:\\WORK\\X.ZIP"));
    // A directory of the linked machine is entered without any copy.
    fs::create_directories(link.drive + "/DIR/SUB");
    choose_association("SUB", "*C:\\DIR", ATTR_DIRECTORY);
    EXPECT_FALSE(exists("C:\\WORK\\SUB"));
    EXPECT_FALSE(remote::deadline_passed);
}

// A window listing another archive of the same name from its copy in the work directory
// keeps that copy: the remote archive is not brought in over it.
TEST_F(RemoteArchive, ACopyAWindowListsIsNotOverwritten) {
    NEED_ZIP();
    make_zip(remote_zip(), {{"A.TXT", "remote a"}});
    if (!exists("C:\\WORK")) make_dir("C:\\WORK");
    make_zip(host_of("C:\\WORK") + "/R.ZIP", {{"A.TXT", "listed a"}});
    for (bool active : {true, false}) {
        SCOPED_TRACE(active ? "the active window" : "the other window");
        std::strcpy(active ? resolved_path : other_path, "C:\\WORK\\R.ZIP");
        remote::allow(30);
        EXPECT_NE(transfer_entry("A.TXT", "*C:\\R.ZIP", 0, "C:\\OUT", TRANSFER_BATCH, 0), 0);
        EXPECT_FALSE(exists("C:\\OUT\\A.TXT"));
        EXPECT_EQ(member_text(host_of("C:\\WORK\\R.ZIP"), "A.TXT"), "listed a");
        std::strcpy(active ? resolved_path : other_path, "C:\\");
    }
    // With neither window there the archive comes out as usual.
    EXPECT_EQ(transfer_entry("A.TXT", "*C:\\R.ZIP", 0, "C:\\OUT", TRANSFER_BATCH, 0), 0);
    EXPECT_EQ(read_dos("C:\\OUT\\A.TXT"), "remote a");
    EXPECT_FALSE(remote::deadline_passed);
}

TEST_F(RemoteArchive, DeletingAMemberLeavesTheOthers) {
    NEED_ZIP();
    make_zip(remote_zip(), {{"KEEP.TXT", "keep"}, {"GONE.TXT", "gone"}});
    remote::allow(30);
    EXPECT_EQ(delete_entry("GONE.TXT", "*C:\\R.ZIP", ATTR_ARCHIVE), 0);
    EXPECT_EQ(member_text(remote_zip(), "GONE.TXT"), "<missing>");
    EXPECT_EQ(member_text(remote_zip(), "KEEP.TXT"), "keep");
    EXPECT_FALSE(exists("C:\\WORK\\R.ZIP"));
    EXPECT_FALSE(remote::deadline_passed);
}

TEST_F(RemoteArchive, AnArchiveThatCannotBeFetchedGivesNothingAndTakesNothing) {
    NEED_ZIP();
    make_file("C:\\SRC\\STAYS.TXT", "stays", 1);
    remote::allow(30);
    // No such archive on the linked machine: nothing comes out.
    EXPECT_NE(transfer_entry("NONE.TXT", "*C:\\MISSING.ZIP", 0, "C:\\OUT", TRANSFER_BATCH, 0), 0);
    EXPECT_FALSE(exists("C:\\OUT\\NONE.TXT"));
    // An older copy of that name in the work directory does not stand in for it.
    if (!exists("C:\\WORK")) make_dir("C:\\WORK");
    make_zip(host_of("C:\\WORK") + "/MISSING.ZIP", {{"NONE.TXT", "stale"}});
    EXPECT_NE(transfer_entry("NONE.TXT", "*C:\\MISSING.ZIP", 0, "C:\\OUT", TRANSFER_BATCH, 0), 0);
    EXPECT_FALSE(exists("C:\\OUT\\NONE.TXT"));
    EXPECT_TRUE(exists("C:\\SRC\\STAYS.TXT"));
    EXPECT_FALSE(remote::deadline_passed);
}

} // namespace
