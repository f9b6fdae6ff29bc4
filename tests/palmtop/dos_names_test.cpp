// DOS names over host names: aliases for long, odd and colliding names, their stability, and
// lookups without regard to case and through aliases.
#include <fcntl.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "dos_test_tree.h"
#include "palmtop/dos_internal.h"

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

// Host name -> DOS name pairs of a directory as reading it gives them, in host-name order.
static std::vector<std::pair<std::string, std::string>> host_and_dos(const std::string &dir) {
    std::vector<DirName> names;
    EXPECT_EQ(dos_list_host_dir(dir, &names), 0) << dir;
    std::vector<std::pair<std::string, std::string>> out;
    for (const DirName &n : names)
        out.emplace_back(n.host, n.dos);
    return out;
}

TEST_F(DosNames, MovesThatKeepTheDosNameKeepTheHostName) {
    // Each case moves one entry of C:\Tn\SRC into C:\Tn\DST (or renames it in SRC) and
    // checks both directories' host names and the DOS names they show, before and after. A
    // name ending in "/" is a directory holding "Build Notes.txt".
    using Names = std::vector<std::pair<std::string, std::string>>;
    struct Move {
        const char *what;
        std::vector<std::string> source, target; // host names made before the move
        const char *from, *to;                   // below C:\Tn
        uint16_t result;
        Names source_before, source_after, target_after;
        const char *answers = nullptr; // where the moved entry is found afterwards
    };
    const Move moves[] = {
        {"a long directory name keeps itself",
         {"My Projects/"},
         {},
         "SRC\\MYPROJ~1",
         "DST\\MYPROJ~1",
         DOS_OK,
         {{"My Projects", "MYPROJ~1"}},
         {},
         {{"My Projects", "MYPROJ~1"}},
         "DST\\MYPROJ~1"},
        {"a long file name keeps itself, named in lower case",
         {"Build Notes.txt", "a.txt"},
         {"z.txt"},
         "src\\buildn~1.txt",
         "dst\\buildn~1.txt",
         DOS_OK,
         {{"Build Notes.txt", "BUILDN~1.TXT"}, {"a.txt", "A.TXT"}},
         {{"a.txt", "A.TXT"}},
         {{"Build Notes.txt", "BUILDN~1.TXT"}, {"z.txt", "Z.TXT"}},
         "DST\\BUILDN~1.TXT"},
        {"an upper-case short name into the trash",
         {"DOCS/"},
         {},
         "SRC\\DOCS",
         "DST\\DOCS",
         DOS_OK,
         {{"DOCS", "DOCS"}},
         {},
         {{"DOCS", "DOCS"}},
         "DST\\DOCS"},
        {"a mixed-case short name",
         {"ReadMe.Txt"},
         {"other.txt"},
         "SRC\\README.TXT",
         "DST\\readme.txt",
         DOS_OK,
         {{"ReadMe.Txt", "README.TXT"}},
         {},
         {{"ReadMe.Txt", "README.TXT"}, {"other.txt", "OTHER.TXT"}},
         "DST\\README.TXT"},
        {"an alias taken in the target: refused, nothing moves",
         {"My Projects/"},
         {"My Project Plan"},
         "SRC\\MYPROJ~1",
         "DST\\MYPROJ~1",
         DOS_ACCESS_DENIED,
         {{"My Projects", "MYPROJ~1"}},
         {{"My Projects", "MYPROJ~1"}},
         {{"My Project Plan", "MYPROJ~1"}}},
        {"an alias the long name would not get in the target",
         {"My Projects", "My Projects Old"},
         {},
         "SRC\\MYPROJ~2",
         "DST\\MYPROJ~2",
         DOS_OK,
         {{"My Projects", "MYPROJ~1"}, {"My Projects Old", "MYPROJ~2"}},
         {{"My Projects", "MYPROJ~1"}},
         {{"myproj~2", "MYPROJ~2"}},
         "DST\\MYPROJ~2"},
        {"a case twin of a long name in the target holds the alias",
         {"My Projects/"},
         {"MY PROJECTS"},
         "SRC\\MYPROJ~1",
         "DST\\MYPROJ~1",
         DOS_ACCESS_DENIED,
         {{"My Projects", "MYPROJ~1"}},
         {{"My Projects", "MYPROJ~1"}},
         {{"MY PROJECTS", "MYPROJ~1"}}},
        {"case twins in the target: the lower-case name is made",
         {"Docs/"},
         {"DOcs", "dOCS"},
         "SRC\\DOCS",
         "DST\\DOCS",
         DOS_OK,
         {{"Docs", "DOCS"}},
         {},
         {{"DOcs", "DOCS~1"}, {"dOCS", "DOCS~2"}, {"docs", "DOCS~3"}},
         "DST\\DOCS~3"},
        {"case twins in the target holding the lower-case name: refused",
         {"Docs/"},
         {"DOCS", "docs"},
         "SRC\\DOCS",
         "DST\\DOCS",
         DOS_ACCESS_DENIED,
         {{"Docs", "DOCS"}},
         {{"Docs", "DOCS"}},
         {{"DOCS", "DOCS~1"}, {"docs", "DOCS~2"}}},
        {"a move to a new name",
         {"My Projects/"},
         {},
         "SRC\\MYPROJ~1",
         "DST\\PROJECTS",
         DOS_OK,
         {{"My Projects", "MYPROJ~1"}},
         {},
         {{"projects", "PROJECTS"}},
         "DST\\PROJECTS"},
        {"a rename in place to a new name",
         {"DOCS/", "Build Notes.txt"},
         {},
         "SRC\\BUILDN~1.TXT",
         "SRC\\NOTES.TXT",
         DOS_OK,
         {{"Build Notes.txt", "BUILDN~1.TXT"}, {"DOCS", "DOCS"}},
         {{"DOCS", "DOCS"}, {"notes.txt", "NOTES.TXT"}},
         {},
         "SRC\\NOTES.TXT"},
    };
    int number = 0;
    for (const Move &m : moves) {
        SCOPED_TRACE(m.what);
        std::string top = "T" + std::to_string(++number);
        std::string src = c + "/" + top + "/src", dst = c + "/" + top + "/dst";
        ASSERT_EQ(mkdir((c + "/" + top).c_str(), 0777), 0);
        ASSERT_EQ(mkdir(src.c_str(), 0777), 0);
        ASSERT_EQ(mkdir(dst.c_str(), 0777), 0);
        for (const auto &[dir, names] : {std::pair{src, m.source}, std::pair{dst, m.target}})
            for (const std::string &n : names) {
                if (n.back() != '/') {
                    host_file(dir + "/" + n, n);
                    continue;
                }
                std::string sub = dir + "/" + n.substr(0, n.size() - 1);
                ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
                host_file(sub + "/Build Notes.txt", "notes");
            }
        EXPECT_EQ(host_and_dos(src), m.source_before);
        std::string from = "C:\\" + top + "\\" + m.from, to = "C:\\" + top + "\\" + m.to;
        ASSERT_EQ(dos_rename(from.c_str(), to.c_str()), m.result);
        EXPECT_EQ(host_and_dos(src), m.source_after);
        EXPECT_EQ(host_and_dos(dst), m.target_after);
        // The moved entry answers to the DOS name it shows now, a directory with its contents.
        if (m.result != DOS_OK) continue;
        auto at = std::find_if(m.source_before.begin(), m.source_before.end(), [&](const auto &n) {
            return strcasecmp(n.second.c_str(), m.from + 4) == 0;
        });
        ASSERT_NE(at, m.source_before.end());
        std::string now = "C:\\" + top + "\\" + m.answers;
        bool is_dir =
            std::find(m.source.begin(), m.source.end(), at->first + "/") != m.source.end();
        if (is_dir)
            EXPECT_EQ(dos_text((now + "\\BUILDN~1.TXT").c_str()), "notes");
        else
            EXPECT_EQ(dos_text(now.c_str()), at->first);
    }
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

// Host name -> DOS name pairs of a listing, in its order, with a check that its index by DOS
// name points at each entry.
static std::vector<std::pair<std::string, std::string>> pairs_of(const HostListing &l) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < l.names.size(); ++i) {
        out.emplace_back(l.names[i].host, l.names[i].dos);
        auto found = l.by_dos.find(l.names[i].dos);
        EXPECT_TRUE(found != l.by_dos.end() && found->second == i) << l.names[i].dos;
    }
    EXPECT_EQ(l.by_dos.size(), l.names.size());
    return out;
}

TEST_F(DosNames, KeptNamesFollowDosChangesAsAFreshReadingWould) {
    // DOS's own changes update the kept names in place; after each step they must be what
    // reading the directory again gives, aliases and their numbering included. The names
    // are kept whatever the times say, so nothing else refreshes them.
    dos_trust_listings_after(-1);
    std::string dir = c + "/dir", sub = c + "/dir/sub";
    mkdir(dir.c_str(), 0777);
    for (const char *n :
         {"LONGFI~1.TXT", "LongFileName.txt", "longfilename2.txt", "Foo.TXT", "FOO.txt",
          "readme.txt", "Zeta.txt", "Zeta long name.txt", "Zeta long name 2.txt"})
        host_file(dir + "/" + n, n);
    enum Op { CREATE_NEW, MAKE_DIR, DELETE, REMOVE_DIR, RENAME, FIND };
    struct Step {
        Op op;
        const char *path, *other;
        uint16_t result;
    };
    const Step steps[] = {
        {CREATE_NEW, "C:\\DIR\\NEW.TXT", nullptr, DOS_OK}, // between two names
        {CREATE_NEW, "C:\\DIR\\AAA", nullptr, DOS_OK},     // before the lower-case ones
        {CREATE_NEW, "C:\\DIR\\ZZZ.TXT", nullptr, DOS_OK}, // at the end
        {CREATE_NEW, "C:\\DIR\\FOO.TXT", nullptr, DOS_OK}, // a third case twin
        {CREATE_NEW, "C:\\DIR\\README.TXT", nullptr, DOS_FILE_EXISTS},
        {CREATE_NEW, "C:\\DIR\\ZETA.TXT", nullptr, DOS_FILE_EXISTS},
        {CREATE_NEW, "C:\\DIR\\LONGFI~3.TXT", nullptr, DOS_FILE_EXISTS}, // an alias
        {CREATE_NEW, "C:\\DIR\\LONGFI~4.TXT", nullptr, DOS_OK},          // a new name like one
        {MAKE_DIR, "C:\\DIR\\SUB", nullptr, DOS_OK},
        {FIND, "C:\\DIR\\SUB\\*.*", nullptr, DOS_OK},
        {RENAME, "C:\\DIR\\NEW.TXT", "C:\\DIR\\SUB\\NEW.TXT", DOS_OK},
        {RENAME, "C:\\DIR\\LONGFI~2.TXT", "C:\\DIR\\SHORT.TXT", DOS_OK}, // an alias goes
        {DELETE, "C:\\DIR\\LONGFI~1.TXT", nullptr, DOS_OK}, // frees ~1 for another alias
        {DELETE, "C:\\DIR\\AAA", nullptr, DOS_OK},
        {RENAME, "C:\\DIR\\README.TXT", "C:\\DIR\\READ~1.TXT", DOS_OK},
        {RENAME, "C:\\DIR\\ZETA.TXT", "C:\\DIR\\SUB\\ZETA.TXT", DOS_OK}, // keeps "Zeta.txt"
        {RENAME, "C:\\DIR\\SUB\\ZETA.TXT", "C:\\DIR\\ZETA.TXT", DOS_OK},
        {RENAME, "C:\\DIR\\LONGFI~1.TXT", "C:\\DIR\\SUB\\LONGFI~1.TXT", DOS_OK}, // a long name
        {RENAME, "C:\\DIR\\SUB\\LONGFI~1.TXT", "C:\\DIR\\LONGFI~1.TXT", DOS_OK},
        // "Zeta long name.txt" would be ZETALO~1.TXT in SUB, so it goes as "zetalo~2.txt"
        // and comes back so.
        {RENAME, "C:\\DIR\\ZETALO~2.TXT", "C:\\DIR\\SUB\\ZETALO~2.TXT", DOS_OK},
        {RENAME, "C:\\DIR\\SUB\\ZETALO~2.TXT", "C:\\DIR\\ZETALO~2.TXT", DOS_OK},
        {DELETE, "C:\\DIR\\FOO~1.TXT", nullptr, DOS_OK}, // a twin goes: the others renumber
        {REMOVE_DIR, "C:\\DIR\\SUB", nullptr, DOS_ACCESS_DENIED},
        {DELETE, "C:\\DIR\\SUB\\NEW.TXT", nullptr, DOS_OK},
        {REMOVE_DIR, "C:\\DIR\\SUB", nullptr, DOS_OK},
        {CREATE_NEW, "C:\\DIR\\SUB", nullptr, DOS_OK}, // a file where the directory was
    };
    for (const Step &step : steps) {
        uint16_t rc = DOS_OK, h;
        switch (step.op) {
        case CREATE_NEW:
            rc = dos_create_new(step.path, ATTR_ARCHIVE, &h);
            if (rc == DOS_OK) dos_close(h);
            break;
        case MAKE_DIR:
            rc = dos_make_dir(step.path);
            break;
        case DELETE:
            rc = dos_delete(step.path);
            break;
        case REMOVE_DIR:
            rc = dos_remove_dir(step.path);
            break;
        case RENAME:
            rc = dos_rename(step.path, step.other);
            break;
        case FIND:
            find_all(step.path, 0x37);
            break;
        }
        ASSERT_EQ(rc, step.result) << step.path;
        for (const std::string &host_dir : {dir, sub}) {
            struct stat st;
            if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            HostListing fresh;
            ASSERT_EQ(dos_list_host_dir(host_dir, &fresh.names), 0);
            for (size_t i = 0; i < fresh.names.size(); ++i)
                fresh.by_dos.emplace(fresh.names[i].dos, i);
            const HostListing *kept = dos_host_listing(host_dir);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(pairs_of(*kept), pairs_of(fresh)) << "after " << step.path;
        }
    }
    // The twins renumbered when one of them went: FOO.txt was FOO~1.TXT.
    EXPECT_EQ(dos_text("C:\\DIR\\FOO~1.TXT"), "Foo.TXT");
    EXPECT_EQ(dos_text("C:\\DIR\\LONGFI~1.TXT"), "longfilename2.txt");
    // The moves that kept their DOS names kept their host names; the one that could not
    // took the lower-case form of its DOS name.
    EXPECT_TRUE(host_exists(dir + "/Zeta.txt"));
    EXPECT_TRUE(host_exists(dir + "/longfilename2.txt"));
    EXPECT_EQ(host_text(dir + "/zetalo~2.txt"), "Zeta long name.txt");
    EXPECT_FALSE(host_exists(dir + "/Zeta long name.txt"));
}

TEST_F(DosNames, OtherProgramsChangesAfterDosChangesAreSeen) {
    // After a change of its own DOS keeps the directory's names with the directory's new
    // times; a later change by another program (here with an old time put on the directory,
    // so that the times differ whatever the clock's resolution) is seen at the next lookup.
    mkdir((c + "/live").c_str(), 0777);
    auto other_program = [&](const std::function<void()> &change) {
        change();
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (c + "/live").c_str(), times, 0), 0);
    };
    uint16_t h;
    ASSERT_EQ(dos_create_new("C:\\LIVE\\A.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    EXPECT_EQ(find_all("C:\\LIVE\\*.*", 0), std::vector<std::string>{"A.TXT"});
    other_program([&] { host_file(c + "/live/b.txt", "b"); });
    EXPECT_EQ(dos_text("C:\\LIVE\\B.TXT"), "b");
    ASSERT_EQ(dos_create_new("C:\\LIVE\\C.TXT", ATTR_ARCHIVE, &h), DOS_OK);
    dos_close(h);
    other_program([&] { host_file(c + "/live/A.txt", "twin"); }); // A.TXT loses its name
    EXPECT_EQ(find_all("C:\\LIVE\\*.*", 0),
              (std::vector<std::string>{"A~1.TXT", "A~2.TXT", "B.TXT", "C.TXT"}));
    EXPECT_EQ(dos_text("C:\\LIVE\\A.TXT"), "<error 2>");
    EXPECT_EQ(dos_create_new("C:\\LIVE\\A.TXT", ATTR_ARCHIVE, &h), DOS_FILE_EXISTS);
    ASSERT_EQ(dos_delete("C:\\LIVE\\C.TXT"), DOS_OK);
    other_program([&] { ASSERT_EQ(unlink((c + "/live/b.txt").c_str()), 0); });
    EXPECT_EQ(dos_text("C:\\LIVE\\B.TXT"), "<error 2>");
    EXPECT_EQ(find_all("C:\\LIVE\\*.*", 0), (std::vector<std::string>{"A~1.TXT", "A~2.TXT"}));
    EXPECT_EQ(host_text(c + "/live/A.txt"), "twin");
}

} // namespace
