// Archives through the external archivers on temporary drives: copies into new and existing
// ZIP and LZH archives, copies and moves out, moves in, deleting members, the command lines
// built from the settings, archivers that fail, and member names that must not be used.
// The archives are made and read by the host's zip, unzip and lha at test time; the host's
// lha takes its switches in another form, so the tests put a small translator named lha in
// front of it on PATH.
#include "ops/archive.h"

#include <unistd.h>

#include <set>

#include "lists/read_directory.h"
#include "lists/util.h"
#include "ops/command_line.h"
#include "ops/delete.h"
#include "ops/ops_drives.h"
#include "ops/transfer.h"
#include "palmtop/command_interpreter.h"

namespace {

using ops_test::Drives;
namespace fs = std::filesystem;

// Splits PATH at its colons and asks access() whether each directory holds an executable of that
// name, stopping at the first hit. With PATH "/bin:/usr/bin" and "zip" it tries "/bin/zip", then
// "/usr/bin/zip". An unset PATH is treated as an empty string.
bool on_path(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    // The last entry has no colon after it, so end becomes the string's size and start moves one
    // past it, which ends the loop. For "/bin" that is end 4, start 5, and 5 <= 4 fails.
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) end = rest.size();
        std::string candidate = rest.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Takes "lha CMD [-c] [-acm] ARCHIVE NAMES... [@FILE]" and runs the host's lha on it.
constexpr const char *LHA_TRANSLATOR = R"sh(#!/bin/sh
cmd=$1; shift; force=
while :; do case "$1" in -c) force=f; shift;; -*) shift;; *) break;; esac; done
archive=$1; shift
names=
for word in "$@"; do
  case "$word" in @*) names="$names $(cat "${word#@}")";; *) names="$names $word";; esac
done
exec "$HOST_LHA" "$cmd$force" "$archive" $names </dev/null
)sh";

// Each test gets fresh drives, reset program state and the default archiver settings. PATH belongs
// to the whole test process, so it is saved in SetUp and put back in TearDown, because use_lha()
// changes it.
class Archive : public Drives {
  protected:
    void SetUp() override {
        Drives::SetUp();
        interpreter_reset();
        reset_command_line();
        reset_archive();
        std::strcpy(current_path, "C:\\");
        ASSERT_EQ(dos_change_dir("C:\\"), DOS_OK);
        setenv("SHELL", "/bin/sh", 1);
        // Some tests overwrite these settings, for example with "false" or "pkzip". Setting them
        // again for each test keeps such a change from reaching the next one.
        std::strcpy(config.zip_program, "zip");
        std::strcpy(config.unzip_program, "unzip");
        std::strcpy(config.lzh_extract_command, "lha e");
        std::strcpy(config.lzh_add_command, "lha u");
        std::strcpy(work_dir, "C:\\WORK");
        make_dir("C:\\SRC");
        make_dir("C:\\OUT");
        make_dir("C:\\_DAT");
        // Copied into a string because the pointer from getenv may no longer hold the old value
        // once setenv has changed PATH.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        Drives::TearDown();
    }

    // Puts the translator in front of the host's lha; false when there is no lha.
    bool use_lha() {
        // An absolute path is needed here. The translator is itself named lha and comes first on
        // PATH, so running the host's program by its bare name would start the translator again.
        // The first match is kept, so an lha in any of the three directories wins over jlha.
        std::string host;
        for (const char *name : {"lha", "jlha"})
            for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"})
                if (host.empty() && access((std::string(dir) + "/" + name).c_str(), X_OK) == 0)
                    host = std::string(dir) + "/" + name;
        if (host.empty()) return false;
        fs::path bin = root / "bin";
        fs::create_directories(bin);
        // The stream is a temporary that closes at the end of this statement, so the whole script
        // is on disk before it is made executable and run.
        std::ofstream(bin / "lha") << LHA_TRANSLATOR;
        fs::permissions(bin / "lha", fs::perms::owner_all);
        // The translator's last line reads this variable to find the real program.
        setenv("HOST_LHA", host.c_str(), 1);
        // Built from saved_path and not from the present PATH, so a second call in the same test
        // does not add the directory twice.
        setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
        return true;
    }

    // The names the program lists in an archive.
    std::set<std::string> members(const char *archive) {
        std::strcpy(current_path, archive);
        reset_listing();
        read_window(0);
        std::set<std::string> names;
        // The scan stops at the smaller of the two limits, so it stays within the entry slots.
        // Empty names and names that begin with a dot are left out, which drops a parent entry
        // such as "..".
        for (int i = 0; i < listing.read_end && i < SLOT_COUNT; ++i)
            if (file_entries[i].name[0] && file_entries[i].name[0] != '.')
                names.insert(file_entries[i].name);
        std::strcpy(current_path, "C:\\");
        return names;
    }

    // Either place may be a directory or an archive file, so the same call covers both directions.
    // The default mode 0 is a plain copy, and the tests take a result of 0 as success.
    int copy(const char *name, const char *from, const char *to, uint8_t mode = 0,
             uint8_t overwrite = 0) {
        return transfer_entry(name, from, 0, to, mode, overwrite);
    }

    std::string saved_path;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would carry on.
#define NEED(program)                                                                        \
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed"

TEST_F(Archive, CopyIntoNewAndExistingZipAndOut) {
    NEED("zip");
    NEED("unzip");
    make_file("C:\\SRC\\A.TXT", "alpha");
    make_file("C:\\SRC\\B.TXT", "beta");
    ASSERT_EQ(copy("A.TXT", "C:\\SRC", "C:\\NEW.ZIP"), 0);
    EXPECT_EQ(members("C:\\NEW.ZIP").size(), 1u);
    ASSERT_EQ(copy("B.TXT", "C:\\SRC", "C:\\NEW.ZIP"), 0);
    std::set<std::string> names = members("C:\\NEW.ZIP");
    ASSERT_EQ(names.size(), 2u);
    // The names come from the listing and not from literals, so the copy out asks for each member
    // in the spelling the program itself shows.
    for (const std::string &name : names)
        ASSERT_EQ(copy(name.c_str(), "C:\\NEW.ZIP", "C:\\OUT"), 0) << name;
    EXPECT_EQ(read_dos("C:\\OUT\\A.TXT"), "alpha");
    EXPECT_EQ(read_dos("C:\\OUT\\B.TXT"), "beta");
    EXPECT_EQ(read_dos("C:\\SRC\\A.TXT"), "alpha"); // a copy keeps its source
}

TEST_F(Archive, CopyIntoNewAndExistingLzhAndOut) {
    // This call also installs the translator, so it has to come before the first LZH copy.
    if (!use_lha()) GTEST_SKIP() << "lha is not installed";
    make_file("C:\\SRC\\A.TXT", "alpha");
    make_file("C:\\SRC\\B.TXT", "beta");
    ASSERT_EQ(copy("A.TXT", "C:\\SRC", "C:\\NEW.LZH"), 0);
    EXPECT_EQ(members("C:\\NEW.LZH").size(), 1u);
    ASSERT_EQ(copy("B.TXT", "C:\\SRC", "C:\\NEW.LZH"), 0);
    std::set<std::string> names = members("C:\\NEW.LZH");
    ASSERT_EQ(names.size(), 2u);
    for (const std::string &name : names)
        ASSERT_EQ(copy(name.c_str(), "C:\\NEW.LZH", "C:\\OUT"), 0) << name;
    EXPECT_EQ(read_dos("C:\\OUT\\A.TXT"), "alpha");
    EXPECT_EQ(read_dos("C:\\OUT\\B.TXT"), "beta");
}

TEST_F(Archive, MoveIntoZipAndLzhRemovesTheSourceThroughTheArchiver) {
    NEED("zip");
    make_file("C:\\SRC\\A.TXT", "alpha");
    ASSERT_EQ(copy("A.TXT", "C:\\SRC", "C:\\M.ZIP", TRANSFER_MOVE | TRANSFER_BATCH), 0);
    EXPECT_FALSE(exists("C:\\SRC\\A.TXT"));
    EXPECT_EQ(members("C:\\M.ZIP").size(), 1u);
    // The log holds the last command line run. The listing just above comes between the move and
    // this check, so the check also relies on listing a ZIP without running an archiver.
    EXPECT_NE(dos_exec_log().tail.find("zip -u -m "), std::string::npos) << dos_exec_log().tail;
    // The ZIP half has already run by now. A failure there still fails the test, even when the LZH
    // half is skipped.
    if (!use_lha()) GTEST_SKIP() << "lha is not installed";
    make_file("C:\\SRC\\B.TXT", "beta");
    ASSERT_EQ(copy("B.TXT", "C:\\SRC", "C:\\M.LZH", TRANSFER_MOVE), 0);
    EXPECT_NE(dos_exec_log().tail.find("lha m "), std::string::npos) << dos_exec_log().tail;
    EXPECT_FALSE(exists("C:\\SRC\\B.TXT"));
    EXPECT_EQ(members("C:\\M.LZH").size(), 1u);
}

TEST_F(Archive, MoveOutOfZipAndDeleteMembers) {
    NEED("zip");
    NEED("unzip");
    make_file("C:\\SRC\\A.TXT", "alpha");
    make_file("C:\\SRC\\B.TXT", "beta");
    ASSERT_EQ(copy("A.TXT", "C:\\SRC", "C:\\X.ZIP"), 0);
    ASSERT_EQ(copy("B.TXT", "C:\\SRC", "C:\\X.ZIP"), 0);
    std::set<std::string> names = members("C:\\X.ZIP");
    ASSERT_EQ(names.size(), 2u);
    // A set is sorted, so with two members the first is A.TXT's and the last is B.TXT's. That is
    // why the file moved out must read "alpha".
    std::string first = *names.begin(), second = *names.rbegin();
    ASSERT_EQ(copy(first.c_str(), "C:\\X.ZIP", "C:\\OUT", TRANSFER_MOVE), 0);
    EXPECT_EQ(read_dos("C:\\OUT\\" + first), "alpha");
    EXPECT_EQ(members("C:\\X.ZIP"), std::set<std::string>{second});
    ASSERT_EQ(delete_entry(second.c_str(), "C:\\X.ZIP", 0), 0);
    EXPECT_NE(dos_exec_log().tail.find("zip -d "), std::string::npos) << dos_exec_log().tail;
    // One member was moved out and the other deleted, so this also covers taking the last member
    // from an archive.
    EXPECT_TRUE(members("C:\\X.ZIP").empty());
}

TEST_F(Archive, DeleteAnLzhMember) {
    if (!use_lha()) GTEST_SKIP() << "lha is not installed";
    make_file("C:\\SRC\\A.TXT", "alpha");
    make_file("C:\\SRC\\B.TXT", "beta");
    ASSERT_EQ(copy("A.TXT", "C:\\SRC", "C:\\X.LZH"), 0);
    ASSERT_EQ(copy("B.TXT", "C:\\SRC", "C:\\X.LZH"), 0);
    std::set<std::string> names = members("C:\\X.LZH");
    ASSERT_EQ(names.size(), 2u);
    ASSERT_EQ(delete_entry(names.begin()->c_str(), "C:\\X.LZH", 0), 0);
    EXPECT_EQ(members("C:\\X.LZH"), std::set<std::string>{*names.rbegin()});
}

// A failing archiver leaves the source files and the archive as they were.
TEST_F(Archive, FailingArchiverLeavesEverything) {
    NEED("zip");
    NEED("unzip");
    make_file("C:\\SRC\\A.TXT", "alpha");
    make_file("C:\\BAD.ZIP", "this is no archive");
    copy("A.TXT", "C:\\SRC", "C:\\BAD.ZIP", TRANSFER_MOVE | TRANSFER_BATCH);
    // Without a run the unchanged files below would prove nothing, so this makes sure an archiver
    // was really started on the bad archive.
    EXPECT_GT(dos_exec_log().runs, 0);
    EXPECT_EQ(read_dos("C:\\SRC\\A.TXT"), "alpha");
    EXPECT_EQ(read_dos("C:\\BAD.ZIP"), "this is no archive");

    ASSERT_EQ(copy("A.TXT", "C:\\SRC", "C:\\GOOD.ZIP"), 0);
    std::string name = *members("C:\\GOOD.ZIP").begin();
    std::string before = read_dos("C:\\GOOD.ZIP");
    // The standard program "false" does nothing and exits with a failure status, so it stands for
    // an extraction that fails. The move must then leave the member in the archive.
    std::strcpy(config.unzip_program, "false");
    EXPECT_NE(copy(name.c_str(), "C:\\GOOD.ZIP", "C:\\OUT", TRANSFER_MOVE), 0);
    EXPECT_EQ(read_dos("C:\\GOOD.ZIP"), before);
    EXPECT_FALSE(exists("C:\\OUT\\" + name));
    // A member that is not there is not extracted, so a move does not delete anything.
    std::strcpy(config.unzip_program, "unzip");
    EXPECT_NE(copy("NOPE.TXT", "C:\\GOOD.ZIP", "C:\\OUT", TRANSFER_MOVE), 0);
    EXPECT_EQ(read_dos("C:\\GOOD.ZIP"), before);
}

// Names that would leave the directory, act as switches or response files, or name many
// members run no archiver at all.
TEST_F(Archive, UnsafeMemberNamesAreRefused) {
    // "A B" would split into two words on a command line, and "C:EVIL" is relative to the current
    // directory of a drive.
    const char *names[] = {"..", "..\\EVIL.TXT", "../EVIL.TXT", "-D", "@LIST", "A B", "*.*",
                           "C:EVIL", ".HIDDEN"};
    for (const char *name : names) {
        int runs = dos_exec_log().runs;
        uint8_t mode = TRANSFER_MOVE;
        EXPECT_NE(archive_transfer(name, "C:\\X.ZIP", "C:\\OUT", &mode, 1), 0) << name;
        // The same name is also tried through the general transfer and delete calls, so the
        // refusal must hold on those routes as well as in archive_transfer.
        EXPECT_NE(copy(name, "C:\\X.ZIP", "C:\\OUT"), 0) << name;
        EXPECT_NE(delete_entry(name, "C:\\X.ZIP", 0), 0) << name;
        // Compared once after the three calls, so a run started by any one of them shows up here.
        EXPECT_EQ(dos_exec_log().runs, runs) << name;
    }
}

// A member stored with ".." in its path, made by the host's python, lands in the
// destination or nowhere, and the archive keeps it.
TEST_F(Archive, MemberPathWithParentStaysInside) {
    NEED("unzip");
    NEED("python3");
    std::string host;
    ASSERT_EQ(dos_host_path("C:\\OUT", &host), 0);
    // The host file c/evil.zip is what the program sees as C:\EVIL.ZIP, so python can write it
    // directly into the drive's directory.
    std::string archive = (root / "c" / "evil.zip").string();
    std::string script = "python3 -c \"import zipfile; z=zipfile.ZipFile('" + archive +
                         "','w'); z.writestr('../ESCAPE.TXT','x'); z.close()\"";
    ASSERT_EQ(std::system(script.c_str()), 0);
    std::string before = read_dos("C:\\EVIL.ZIP");
    std::set<std::string> names = members("C:\\EVIL.ZIP");
    ASSERT_EQ(names.size(), 1u);
    copy(names.begin()->c_str(), "C:\\EVIL.ZIP", "C:\\OUT", TRANSFER_MOVE, 1);
    // From C:\OUT, "../ESCAPE.TXT" would land in the root of drive C. Both letter cases are
    // checked there because host names may be case-sensitive, and the next level up is checked as
    // well.
    EXPECT_FALSE(fs::exists(root / "c" / "ESCAPE.TXT"));
    EXPECT_FALSE(fs::exists(root / "c" / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "ESCAPE.TXT"));
    EXPECT_EQ(read_dos("C:\\EVIL.ZIP"), before);
}

// The command lines the settings make, run against a recording of the last line.
struct LineCase {
    // This and the next field are copied into the settings for each case, since the switches
    // depend on the program's name: storing without compression is "-0" for zip but "-e0" for
    // pkzip.
    const char *zip;
    const char *unzip;
    const char *name;
    int into; // 1 into the archive, 0 out of it
    uint8_t mode;
    uint8_t overwrite;
    const char *archive;
    // Searched for anywhere in the recorded line, so text before or after it does not matter.
    const char *expected_start;
};

TEST_F(Archive, CommandLinesFollowTheSettings) {
    // Overwrite 0 gives zip "-u" and overwrite 1 leaves it out. I.ICN is in the store class, so it
    // gains "-0" and its line becomes "zip -0 -u C:\T.ZIP I.ICN". For a move into an LZH archive,
    // the "u" of the configured "lha u" becomes "m".
    const LineCase cases[] = {
        {"zip", "unzip", "A.TXT", 1, 0, 0, "C:\\T.ZIP", "zip -u C:\\T.ZIP A.TXT"},
        {"zip", "unzip", "A.TXT", 1, 0, 1, "C:\\T.ZIP", "zip C:\\T.ZIP A.TXT"},
        {"zip", "unzip", "I.ICN", 1, 0, 0, "C:\\T.ZIP", "zip -0 -u C:\\T.ZIP I.ICN"},
        {"pkzip", "unzip", "L.KVF", 1, 0, 0, "C:\\T.ZIP", "pkzip -e0 -u C:\\T.ZIP L.KVF"},
        {"zip", "unzip", "A.TXT", 1, TRANSFER_MOVE, 0, "C:\\T.ZIP", "zip -u -m C:\\T.ZIP A.TXT"},
        {"zip", "unzip", "A.TXT", 0, 0, 0, "C:\\T.ZIP", "unzip -u C:\\T.ZIP A.TXT"},
        {"zip", "unzip", "A.TXT", 0, 0, 1, "C:\\T.ZIP", "unzip -o C:\\T.ZIP A.TXT"},
        {"zip", "pkunzip", "A.TXT", 0, 0, 0, "C:\\T.ZIP", "pkunzip -n C:\\T.ZIP A.TXT"},
        {"zip", "unzip", "A.TXT", 1, TRANSFER_MOVE, 0, "C:\\T.ARJ", "arj m -euy C:\\T.ARJ A.TXT"},
        {"zip", "unzip", "I.ICN", 1, 0, 1, "C:\\T.ARJ", "arj u -euym0 -c C:\\T.ARJ I.ICN"},
        {"zip", "unzip", "A.TXT", 0, 0, 1, "C:\\T.ARJ", "arj e -euy -c C:\\T.ARJ A.TXT"},
        {"zip", "unzip", "A.TXT", 1, TRANSFER_MOVE, 1, "C:\\T.LZH", "lha m -c C:\\T.LZH A.TXT"},
        {"zip", "unzip", "A.TXT", 0, 0, 0, "C:\\T.LZH", "lha e C:\\T.LZH A.TXT"},
    };
    make_file("C:\\SRC\\A.TXT", "alpha");
    make_file("C:\\SRC\\I.ICN", "icon");
    make_file("C:\\SRC\\L.KVF", "link");
    for (const LineCase &c : cases) {
        std::strcpy(config.zip_program, c.zip);
        std::strcpy(config.unzip_program, c.unzip);
        // archive_transfer takes the mode by address and may change it, so each case works on its
        // own copy and c.mode still tells what was asked for.
        uint8_t mode = c.mode;
        int runs = dos_exec_log().runs;
        // The results are not looked at, because this test is about the line that was built and
        // not about whether arj or pkzip is installed.
        if (c.into)
            archive_transfer(c.name, "C:\\SRC", c.archive, &mode, c.overwrite);
        else
            archive_transfer(c.name, c.archive, "C:\\OUT", &mode, c.overwrite);
        // Exactly one new run also proves that the recorded line belongs to this case and is not
        // left over from the one before.
        EXPECT_EQ(dos_exec_log().runs, runs + 1) << c.expected_start;
        EXPECT_NE(dos_exec_log().tail.find(c.expected_start), std::string::npos)
            << dos_exec_log().tail;
        if (c.into && (c.mode & TRANSFER_MOVE)) {
            EXPECT_EQ(mode, 0) << c.expected_start; // the archiver moves the file itself
        }
    }
}

// Class 1 is for names whose extension is ICN, in either letter case, or begins with KV. "KV" has
// no extension and "AKV.X" has the letters only in its base name, so both give 0.
TEST(StoreClass, OwnFilesAndIcons) {
    EXPECT_EQ(store_class("A.ICN"), 1);
    EXPECT_EQ(store_class("a.icn"), 1);
    EXPECT_EQ(store_class("L.KVF"), 1);
    EXPECT_EQ(store_class("_.KVN"), 1);
    EXPECT_EQ(store_class("C.KVE"), 1);
    EXPECT_EQ(store_class("A.TXT"), 0);
    EXPECT_EQ(store_class("KV"), 0);
    EXPECT_EQ(store_class("AKV.X"), 0);
}

} // namespace
