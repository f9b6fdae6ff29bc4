// Archives made at test time by zip (also streamed, with data descriptors and Zip64 fields),
// arj and jlha (header levels 0, 1 and 2) list the files that went in: names, sizes, dates,
// and for stored small members an in-archive size that points at the member's bytes.
#include "lists/read_directory_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "support/session.h"

namespace {

struct Expected {
    int32_t size;
    uint16_t date;
    uint16_t time;
};

class ArchiveToolsTest : public ListingTest {
  protected:
    void SetUp() override {
        ListingTest::SetUp();
        std::mt19937 random(7);
        setup_bytes.resize(300);
        for (char &c : setup_bytes)
            c = char(random()); // incompressible: every archiver stores it
        write("SRC/A.TXT", "hello\n");
        write("SRC/SETUP.KVD", setup_bytes);
        write("SRC/LONGFILENAME.DOC", std::string(5000, 'd'));
        write("SRC/DOCS/README.TXT", "read me\n");
        // An even second, so that no archiver has to round the time.
        run("touch -t 202403151020.30 A.TXT SETUP.KVD LONGFILENAME.DOC DOCS/README.TXT");
        // What the directory listing says about the same files.
        list("C:\\SRC");
        for (const char *name : {"A.TXT", "SETUP.KVD", "LONGFILE.DOC"})
            from_directory[name] = {entry(name).size, entry(name).date, entry(name).time};
        list("C:\\SRC\\DOCS");
        // The directory shows the long name in its own short form; its date is A.TXT's.
        from_directory["LONGFILE.DOC"] = {5000, from_directory["A.TXT"].date,
                                          from_directory["A.TXT"].time};
        from_directory["README.TXT"] = {entry("README.TXT").size, entry("README.TXT").date,
                                        entry("README.TXT").time};
    }

    // Runs a shell command in the source directory; false (with a skip) if a tool is missing.
    bool have(const char *tool) {
        if (find_program(tool).empty()) return false;
        return true;
    }
    void run(const std::string &command) {
        ProcessResult r = run_process({"/bin/sh", "-c", "cd '" + host("SRC") + "' && " + command});
        ASSERT_EQ(r.exit_code, 0) << command << "\n" << r.output;
    }

    // Checks the listing of an archive against the files, by listed name.
    void check(const char *path, const std::vector<std::string> &expected_names, bool dated,
               bool setup_stored) {
        list(path);
        std::vector<std::string> got = names();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "<end>") << path;
        got.pop_back();
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = expected_names;
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got, want) << path;
        for (const std::string &name : expected_names) {
            const FileEntry &e = entry(name.c_str());
            if (!from_directory.count(name)) continue;
            const Expected &x = from_directory[name];
            EXPECT_EQ(int32_t(size_as_shown(e.size)), x.size) << path << " " << name;
            if (dated) {
                EXPECT_EQ(e.date, x.date) << path << " " << name;
                // Archivers round the seconds their own way.
                EXPECT_LE(std::abs(int(e.time) - int(x.time)), 1) << path << " " << name;
            } else {
                EXPECT_EQ(e.date, 0) << path << " " << name;
            }
        }
        const FileEntry &setup = entry("SETUP.KVD");
        if (!setup_stored) {
            EXPECT_EQ(setup.size, 300) << path;
            return;
        }
        ASSERT_LT(setup.size, 0) << path << ": a stored small member gets an in-archive size";
        uint32_t offset = (uint32_t(setup.size) >> 12) & 0x7FFFF;
        std::string archive = read_file_text(host(path + 3));
        ASSERT_LE(offset + 300, archive.size());
        EXPECT_EQ(archive.substr(offset, 300), setup_bytes) << path << ": data offset";
    }

    std::string setup_bytes;
    std::map<std::string, Expected> from_directory;
};

const std::vector<std::string> ALL = {"A.TXT", "SETUP.KVD", "LONGFILE.DOC", "README.TXT"};

TEST_F(ArchiveToolsTest, Zip) {
    if (!have("zip")) GTEST_SKIP() << "zip is not installed";
    run("zip -q -r ../Z.ZIP A.TXT SETUP.KVD LONGFILENAME.DOC DOCS");
    check("C:\\Z.ZIP", {"A.TXT", "SETUP.KVD", "LONGFILE.DOC", "DOCS/", "README.TXT"}, true, true);
    // Written to a pipe: every member's sizes follow its data in a data descriptor (and
    // nothing can be stored once compressing did not pay).
    run("zip -q -r - A.TXT SETUP.KVD LONGFILENAME.DOC DOCS | cat > ../P.ZIP");
    check("C:\\P.ZIP", {"A.TXT", "SETUP.KVD", "LONGFILE.DOC", "DOCS/", "README.TXT"}, true, false);
}

TEST_F(ArchiveToolsTest, ZipStreamedFromAPipe) {
    if (!have("zip")) GTEST_SKIP() << "zip is not installed";
    // A member read from standard input has Zip64 sizes; written to a pipe also a descriptor.
    run("echo hi | zip -q - - | cat > ../D.ZIP && zip -q ../D.ZIP A.TXT");
    list("C:\\D.ZIP");
    EXPECT_EQ(names(), (std::vector<std::string>{"-", "A.TXT", "<end>"}));
    EXPECT_EQ(entry("-").size, 3);
    EXPECT_EQ(entry("A.TXT").size, 6);
    run("cat SETUP.KVD | zip -q - - > ../F.ZIP && zip -q ../F.ZIP A.TXT");
    list("C:\\F.ZIP");
    EXPECT_EQ(names(), (std::vector<std::string>{"-", "A.TXT", "<end>"}));
    EXPECT_EQ(entry("-").size, 300);
}

TEST_F(ArchiveToolsTest, Arj) {
    if (!have("arj")) GTEST_SKIP() << "arj is not installed";
    run("arj a -y -m0 ../R.ARJ A.TXT SETUP.KVD LONGFILENAME.DOC DOCS/README.TXT >/dev/null");
    // arj on this system writes Unix headers, whose times are Unix times: no date shown.
    check("C:\\R.ARJ", ALL, false, true);
    run("arj a -y ../C.ARJ A.TXT SETUP.KVD LONGFILENAME.DOC DOCS/README.TXT >/dev/null");
    check("C:\\C.ARJ", ALL, false, true);
}

TEST_F(ArchiveToolsTest, LzhHeaderLevels) {
    if (!have("jlha")) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    // Level 0 keeps folders in the name itself; the listing here takes files from the top.
    run("jlha a0 ../L0.LZH A.TXT SETUP.KVD LONGFILENAME.DOC >/dev/null");
    check("C:\\L0.LZH", {"A.TXT", "SETUP.KVD", "LONGFILE.DOC"}, true, true);
    run("jlha a1 ../L1.LZH A.TXT SETUP.KVD LONGFILENAME.DOC DOCS >/dev/null");
    check("C:\\L1.LZH", ALL, true, true);
    run("jlha a2 ../L2.LZH A.TXT SETUP.KVD LONGFILENAME.DOC DOCS >/dev/null");
    check("C:\\L2.LZH", ALL, false, true);
}

} // namespace
