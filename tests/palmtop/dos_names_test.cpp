// DOS names over host names: aliases for long, odd and colliding names, their stability, and
// lookups without regard to case and through aliases.
#include <fcntl.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "dos_test_tree.h"

namespace {

class DosNames : public DosTree {};

// Host name -> the name DOS shows for it, all in one directory (so the twins and the real
// "LONGFI~1.TXT" take part in the same alias numbering).
const std::map<std::string, std::string> EXPECTED = {
    {"readme.txt", "README.TXT"}, // short, lower case
    {"MiXeD.c", "MIXED.C"},       // mixed case, unique
    {"NOEXT", "NOEXT"},
    {"LONGFI~1.TXT", "LONGFI~1.TXT"},     // a real short name that looks like an alias
    {"LongFileName.txt", "LONGFI~2.TXT"}, // ~1 is taken by the real name above
    {"longfilename2.txt", "LONGFI~3.TXT"},
    {"a b.txt", "AB~1.TXT"},    // space is not a DOS character
    {".bashrc", "BASHRC~1"},    // leading dot
    {"Data.TXT", "DATA~1.TXT"}, // case twins: neither keeps its name
    {"data.txt", "DATA~2.TXT"},
    {"page.html", "PAGE~1.HTM"},       // extension too long
    {"archive.tar.gz", "ARCHIV~1.GZ"}, // the last dot starts the extension
    {"a+b", "A_B~1"},                  // a character DOS does not allow
    {"x.", "X~1"},                     // a trailing dot
};

TEST_F(DosNames, AliasesForLongOddAndCollidingNames) {
    for (const auto &[host, dos] : EXPECTED)
        host_file(c + "/" + host);
    auto listed = find_all("C:\\*.*", 0x37);
    std::multiset<std::string> got(listed.begin(), listed.end()), want;
    for (const auto &[host, dos] : EXPECTED)
        want.insert(dos);
    EXPECT_EQ(got, want);
    // Each alias opens its own host file.
    for (const auto &[host, dos] : EXPECTED) {
        host_file(c + "/" + host, host);
        EXPECT_EQ(dos_text(("C:\\" + dos).c_str()), host) << dos;
    }
}

TEST_F(DosNames, AliasesDependOnTheSetOfNamesNotOnCreationOrder) {
    const char *names[] = {"Second long name.txt", "first long name.txt", "Third-Long-Name.txt",
                           "first long name.doc"};
    for (const char *n : names)
        host_file(c + "/" + n, n);
    for (int i = 3; i >= 0; --i)
        host_file(d + "/" + names[i], names[i]);
    auto on_c = find_all("C:\\*.*", 0x37), on_d = find_all("D:\\*.*", 0x37);
    EXPECT_EQ(on_c, on_d);
    EXPECT_EQ(on_c.size(), 4u);
    // Listing again, and after a name leaves and comes back, gives the same aliases.
    EXPECT_EQ(find_all("C:\\*.*", 0x37), on_c);
    std::string moved = base + "/moved.txt";
    ASSERT_EQ(rename((c + "/first long name.txt").c_str(), moved.c_str()), 0);
    ASSERT_EQ(rename(moved.c_str(), (c + "/first long name.txt").c_str()), 0);
    EXPECT_EQ(find_all("C:\\*.*", 0x37), on_c);
    for (const std::string &alias : on_c) {
        std::string text = dos_text(("C:\\" + alias).c_str());
        EXPECT_EQ(dos_text(("D:\\" + alias).c_str()), text);
    }
}

TEST_F(DosNames, ManySimilarLongNamesGetDistinctAliases) {
    mkdir((c + "/many").c_str(), 0777);
    for (int i = 0; i < 150; ++i)
        host_file(c + "/many/report-" + std::to_string(1000 + i) + ".text");
    auto listed = find_all("C:\\MANY\\*.*", 0);
    std::set<std::string> unique(listed.begin(), listed.end());
    EXPECT_EQ(listed.size(), 150u);
    EXPECT_EQ(unique.size(), 150u);
    EXPECT_TRUE(unique.count("REPORT~1.TEX"));
    EXPECT_TRUE(unique.count("REPORT~9.TEX"));
    EXPECT_TRUE(unique.count("REPOR~10.TEX"));
    EXPECT_TRUE(unique.count("REPO~100.TEX"));
    for (const std::string &n : unique)
        EXPECT_LE(n.size(), 12u) << n;
}

TEST_F(DosNames, LookupsIgnoreCaseAndAcceptAliases) {
    host_file(c + "/ReadMe.Txt", "readme");
    mkdir((c + "/Some Folder").c_str(), 0777);
    host_file(c + "/Some Folder/inner file.text", "inner");
    const char *paths[] = {"C:\\README.TXT", "c:\\readme.txt", "C:/ReAdMe.tXt", "README.TXT"};
    for (const char *p : paths)
        EXPECT_EQ(dos_text(p), "readme") << p;
    EXPECT_EQ(dos_text("C:\\SOMEFO~1\\INNERF~1.TEX"), "inner");
    EXPECT_EQ(dos_text("c:\\somefo~1\\innerf~1.tex"), "inner");
    EXPECT_EQ(dos_change_dir("C:\\somefo~1"), DOS_OK);
    char current[64];
    ASSERT_EQ(dos_current_dir(3, current), DOS_OK);
    EXPECT_STREQ(current, "SOMEFO~1");
    EXPECT_EQ(dos_text("INNERF~1.TEX"), "inner");
    // The long host name itself is no DOS name; DOS cuts it to 8.3 and finds nothing.
    EXPECT_EQ(dos_text("C:\\SOMEFO~1\\inner file.text"), "<error 3>");
    EXPECT_EQ(dos_text("C:\\SOMEFO~1\\INNERFILE.TEXT"), "<error 2>");
}

TEST_F(DosNames, NamesMadeThroughDosAreLowerCaseOnTheHost) {
    uint16_t h;
    ASSERT_EQ(dos_create_new("C:\\New.Txt", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    ASSERT_EQ(dos_make_dir("C:\\NEWDIR"), DOS_OK);
    ASSERT_EQ(dos_create_new("C:\\NEWDIR\\LONGFILENAME.TEXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    EXPECT_TRUE(host_exists(c + "/new.txt"));
    EXPECT_TRUE(host_exists(c + "/newdir/longfile.tex")); // cut to 8.3 as DOS does
    ASSERT_EQ(dos_rename("C:\\NEW.TXT", "C:\\NEWDIR\\Moved.Txt"), DOS_OK);
    EXPECT_TRUE(host_exists(c + "/newdir/moved.txt"));
}

TEST_F(DosNames, CreatingOverACaseTwinNeverReplacesIt) {
    // "Data.TXT" and "data.txt" both have aliases, so "DATA.TXT" names neither of them; a
    // new file of that name would be "data.txt", which exists.
    host_file(c + "/Data.TXT", "one");
    host_file(c + "/data.txt", "two");
    uint16_t h;
    EXPECT_EQ(dos_create_new("C:\\DATA.TXT", ATTR_ARCHIVE, &h), DOS_FILE_EXISTS);
    EXPECT_NE(dos_create("C:\\DATA.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    host_file(c + "/other.txt", "three");
    EXPECT_NE(dos_rename("C:\\OTHER.TXT", "C:\\DATA.TXT"), DOS_OK);
    EXPECT_EQ(host_text(c + "/Data.TXT"), "one");
    EXPECT_EQ(host_text(c + "/data.txt"), "two");
    EXPECT_EQ(host_text(c + "/other.txt"), "three");
}

TEST_F(DosNames, DoubleByteNamesKeepTheirSecondByte) {
    // Shift-JIS "\x83\x61" has the second byte 'a': it must not be upper-cased.
    std::string name = "\x83\x61.TXT";
    uint16_t h;
    ASSERT_EQ(dos_create_new(("C:\\" + name).c_str(), ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    EXPECT_TRUE(host_exists(c + "/\x83\x61.txt"));
    auto listed = find_all("C:\\*.*", 0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], name);
}

TEST_F(DosNames, ChangesToAnOldDirectoryAreSeenAtOnce) {
    // A directory untouched for years has its names cached; every change, by the host or
    // through DOS, must still show in the next lookup.
    mkdir((c + "/old").c_str(), 0777);
    host_file(c + "/old/a.txt", "a");
    auto age = [&] {
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (c + "/old").c_str(), times, 0), 0);
    };
    age();
    EXPECT_EQ(find_all("C:\\OLD\\*.*", 0), std::vector<std::string>{"A.TXT"});
    EXPECT_EQ(dos_text("C:\\OLD\\A.TXT"), "a");
    host_file(c + "/old/b.txt", "b");
    age(); // even with its old time put back
    EXPECT_EQ(dos_text("C:\\OLD\\B.TXT"), "b");
    ASSERT_EQ(rename((c + "/old/a.txt").c_str(), (c + "/old/A long name.txt").c_str()), 0);
    EXPECT_EQ(dos_text("C:\\OLD\\A.TXT"), "<error 2>");
    EXPECT_EQ(dos_text("C:\\OLD\\ALONGN~1.TXT"), "a");
    age();
    EXPECT_EQ(find_all("C:\\OLD\\*.*", 0), (std::vector<std::string>{"ALONGN~1.TXT", "B.TXT"}));
    uint16_t h;
    ASSERT_EQ(dos_create_new("C:\\OLD\\C.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    age();
    EXPECT_EQ(dos_text("C:\\OLD\\C.TXT"), "");
    ASSERT_EQ(dos_delete("C:\\OLD\\B.TXT"), DOS_OK);
    age();
    EXPECT_EQ(dos_text("C:\\OLD\\B.TXT"), "<error 2>");
    EXPECT_EQ(dos_create_new("C:\\OLD\\B.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
}

TEST_F(DosNames, ChangesThroughDosDropKeptNamesAtOnce) {
    // Names kept whatever the directory's times say: only the changes' own bookkeeping keeps
    // the lookups right.
    dos_trust_listings_after(-1);
    mkdir((c + "/dir").c_str(), 0777);
    host_file(c + "/dir/a.txt", "a");
    EXPECT_EQ(find_all("C:\\DIR\\*.*", 0x10), (std::vector<std::string>{".", "..", "A.TXT"}));
    uint16_t h;
    ASSERT_EQ(dos_create_new("C:\\DIR\\B.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    EXPECT_EQ(dos_text("C:\\DIR\\B.TXT"), "");
    ASSERT_EQ(dos_rename("C:\\DIR\\A.TXT", "C:\\DIR\\C.TXT"), DOS_OK);
    EXPECT_EQ(dos_text("C:\\DIR\\C.TXT"), "a");
    EXPECT_EQ(dos_text("C:\\DIR\\A.TXT"), "<error 2>");
    ASSERT_EQ(dos_rename("C:\\DIR\\C.TXT", "C:\\C.TXT"), DOS_OK);
    EXPECT_EQ(dos_text("C:\\C.TXT"), "a");
    ASSERT_EQ(dos_create_new("C:\\DIR\\C.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    ASSERT_EQ(dos_make_dir("C:\\DIR\\SUB"), DOS_OK);
    EXPECT_EQ(dos_change_dir("C:\\DIR\\SUB"), DOS_OK);
    EXPECT_EQ(dos_change_dir("C:\\"), DOS_OK);
    ASSERT_EQ(dos_remove_dir("C:\\DIR\\SUB"), DOS_OK);
    EXPECT_EQ(dos_change_dir("C:\\DIR\\SUB"), DOS_PATH_NOT_FOUND);
    ASSERT_EQ(dos_delete("C:\\DIR\\B.TXT"), DOS_OK);
    EXPECT_EQ(find_all("C:\\DIR\\*.*", 0x10), (std::vector<std::string>{".", "..", "C.TXT"}));
    EXPECT_EQ(dos_create_new("C:\\DIR\\B.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
}

} // namespace
