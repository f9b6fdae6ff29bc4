// Find first and find next: wildcards on the 8.3 fields, the attribute mask, the volume label,
// "." and "..", copied records, recycled searches and limits.
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>

#include "dos_test_tree.h"

namespace {

// These tests drive DOS-style find first and find next over directories made on the host, and
// compare the names, attributes and sizes that come back. DosFind builds a small root of mixed
// entries, while DosFindMany builds one crowded directory and many others to search in between. A
// search lives in its FindData record: dos_find_first fills it with the first match, and
// dos_find_next moves that same record on until it returns DOS_NO_MORE_FILES and empties the name.
// Many tests first take a full listing with find_all, then check that an interrupted, copied or
// repositioned search yields the same names in the same order.
class DosFind : public DosTree {
  protected:
    void SetUp() override {
        // The base class must run first, since the paths in c and the calls on drive C below rely
        // on what it sets up.
        DosTree::SetUp();
        for (const char *n :
             {"a.txt", "abc.doc", "ac.txt", "noext", "hidden.txt", "sys.bin", "ro.txt"})
            host_file(c + "/" + n, n);
        mkdir((c + "/sub").c_str(), 0777);
        host_file(c + "/sub/inner.txt");
        chmod((c + "/ro.txt").c_str(), 0444);
        // The value is hexadecimal text, passed as 4 bytes without its terminator. 0x22 is hidden
        // plus archive and 0x24 is system plus archive. If either call fails, xattrs stays false,
        // so a test can skip instead of failing on a file system without such attributes.
        xattrs = setxattr((c + "/hidden.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0 &&
                 setxattr((c + "/sys.bin").c_str(), "user.DOSATTRIB", "0x24", 4, 0) == 0;
        // Eleven characters fill a label exactly. It comes back in upper case and split like a
        // file name, 8 and 3: PALMTOPD.ISK.
        ASSERT_EQ(dos_set_label('C', "PalmtopDisk"), 0);
    }
    bool xattrs = false;
};

// One search and the complete set of names it must return; a surplus name fails the case just as a
// missing one does.
struct FindCase {
    const char *path;
    uint8_t attributes;
    std::vector<std::string> names; // in any order
};

TEST_F(DosFind, WildcardsAndAttributeMask) {
    if (!xattrs) GTEST_SKIP() << "the temporary file system keeps no extended attributes";
    const std::vector<std::string> plain = {"A.TXT", "ABC.DOC", "AC.TXT", "NOEXT", "RO.TXT"};
    // Takes its argument by value, so plain stays unchanged from one row to the next.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), plain.begin(), plain.end());
        return more;
    };
    // Bits 0x02, 0x04 and 0x10 add hidden, system and directory entries to the plain ones. 0x08 on
    // its own replaces the files with the label, but combined with other bits, as in 0x3F, it adds
    // the label to them.
    const FindCase cases[] = {
        {"C:\\*.*", 0x00, plain}, // read-only and archive entries always come
        {"C:\\*.*", 0x01, plain},
        {"C:\\*.*", 0x20, plain},
        {"C:\\*.*", 0x10, with({"SUB"})},
        {"C:\\*.*", 0x02, with({"HIDDEN.TXT"})},
        {"C:\\*.*", 0x04, with({"SYS.BIN"})},
        {"C:\\*.*", 0x08, {"PALMTOPD.ISK"}}, // label only
        {"C:\\*.*", 0x37, with({"SUB", "HIDDEN.TXT", "SYS.BIN"})},
        {"C:\\*.*", 0x3F, with({"PALMTOPD.ISK", "SUB", "HIDDEN.TXT", "SYS.BIN"})},
        {"C:\\*.TXT", 0x00, {"A.TXT", "AC.TXT", "RO.TXT"}},
        {"C:\\*.TXT", 0x02, {"A.TXT", "AC.TXT", "RO.TXT", "HIDDEN.TXT"}},
        {"C:\\A?C.*", 0x00, {"ABC.DOC"}}, // "?" does not match nothing: AC.TXT stays out
        {"C:\\A*.TXT", 0x00, {"A.TXT", "AC.TXT"}},
        {"C:\\*", 0x10, {"NOEXT", "SUB"}}, // "*" alone: names without extension
        {"C:\\*.", 0x00, {"NOEXT"}},
        {"C:\\????????.???", 0x00, plain},
        {"C:\\a.txt", 0x00, {"A.TXT"}},
        {"C:\\NOPE.*", 0x3F, {}},
        {"C:\\SUB\\*.*", 0x00, {"INNER.TXT"}},
        {"C:\\SUB\\*.*", 0x10, {".", "..", "INNER.TXT"}},
        {"C:\\SUB\\*.*", 0x08, {}}, // labels live in the root
        {"C:\\SUB\\*", 0x10, {".", ".."}},
        {"C:\\PALM*.*", 0x08, {"PALMTOPD.ISK"}},
        {"C:\\X*.*", 0x08, {}},
    };
    for (const FindCase &fc : cases) {
        auto got = find_all(fc.path, fc.attributes);
        auto want = fc.names;
        // Both sides are sorted because this test checks which names match, not their order.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << fc.path << " attributes " << int(fc.attributes);
    }
}

TEST_F(DosFind, RecordsCarryAttributesSizesAndTheLabel) {
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\*.*", 0x08, &r), DOS_OK);
    EXPECT_STREQ(r.name, "PALMTOPD.ISK");
    // The unary plus passes a promoted copy, so the macro binds no reference to the record's field
    // and an 8-bit value prints as a number.
    EXPECT_EQ(+r.attributes, ATTR_VOLUME);
    EXPECT_EQ(+r.size, 0u);
    EXPECT_EQ(dos_find_next(&r), DOS_NO_MORE_FILES);
    EXPECT_EQ(r.name[0], 0);

    ASSERT_EQ(dos_set_label('C', "mydisk"), 0);
    ASSERT_EQ(dos_find_first("C:\\*.*", 0x08, &r), DOS_OK);
    EXPECT_STREQ(r.name, "MYDISK");
    // An empty label removes the label, so the label search that follows finds nothing.
    ASSERT_EQ(dos_set_label('C', ""), 0);
    EXPECT_EQ(dos_find_first("C:\\*.*", 0x08, &r), DOS_NO_MORE_FILES);
    // Twelve characters are one too many, and a wildcard is not allowed in a label; both are
    // refused with -1.
    EXPECT_EQ(dos_set_label('C', "TWELVECHARSX"), -1);
    EXPECT_EQ(dos_set_label('C', "A*B"), -1);

    ASSERT_EQ(dos_find_first("C:\\RO.TXT", 0, &r), DOS_OK);
    EXPECT_EQ(+r.attributes, ATTR_READ_ONLY | ATTR_ARCHIVE);
    // SetUp wrote the file's own name into it, and "ro.txt" is 6 bytes long.
    EXPECT_EQ(+r.size, 6u);
    ASSERT_EQ(dos_find_first("C:\\SUB", 0x10, &r), DOS_OK);
    EXPECT_EQ(+r.attributes, ATTR_DIRECTORY);
    EXPECT_EQ(+r.size, 0u);
    // Even an exact name does not bring up a directory unless the mask has 0x10.
    ASSERT_EQ(dos_find_first("C:\\SUB", 0x00, &r), DOS_NO_MORE_FILES);
}

TEST_F(DosFind, ACopiedRecordContinuesItsSearch) {
    FindData a;
    ASSERT_EQ(dos_find_first("C:\\*.*", 0x37, &a), DOS_OK);
    ASSERT_EQ(dos_find_next(&a), DOS_OK);
    FindData b;
    // A raw byte copy must be enough to continue from, so running the original to its end may not
    // end the copy.
    std::memcpy(&b, &a, sizeof a);
    std::vector<std::string> rest_a, rest_b;
    while (dos_find_next(&a) == DOS_OK)
        rest_a.push_back(a.name);
    // Another search in between must not disturb the copy.
    FindData other;
    ASSERT_EQ(dos_find_first("C:\\SUB\\*.*", 0x10, &other), DOS_OK);
    while (dos_find_next(&b) == DOS_OK)
        rest_b.push_back(b.name);
    EXPECT_EQ(rest_a.size(), 6u); // eight entries, two taken before the copy
    EXPECT_EQ(rest_a, rest_b);
}

TEST_F(DosFind, ARecycledSearchGoesOnWithItsOwnEntries) {
    std::vector<std::string> all = find_all("C:\\*.*", 0x37);
    FindData old;
    ASSERT_EQ(dos_find_first("C:\\*.*", 0x37, &old), DOS_OK);
    // Each of these searches is abandoned after its first entry, so they pile up without ever
    // being finished.
    for (int i = 0; i < 100; ++i) {
        FindData r;
        ASSERT_EQ(dos_find_first("C:\\SUB\\*.*", 0x10, &r), DOS_OK);
    }
    // dos_find_first has already delivered the first name, so the list must start with it to equal
    // a full listing.
    std::vector<std::string> got = {old.name};
    while (dos_find_next(&old) == DOS_OK)
        got.push_back(old.name);
    EXPECT_EQ(got, all);
    EXPECT_EQ(old.name[0], 0);
    // A record of garbage is no search either.
    FindData junk;
    std::memset(&junk, 0x5A, sizeof junk);
    EXPECT_EQ(dos_find_next(&junk), DOS_NO_MORE_FILES);
    std::memset(&junk, 0, sizeof junk);
    EXPECT_EQ(dos_find_next(&junk), DOS_NO_MORE_FILES);
}

// Many files in one directory, many other directories beside it.
class DosFindMany : public DosTree {
  protected:
    void SetUp() override {
        DosTree::SetUp();
        mkdir((c + "/many").c_str(), 0777);
        for (int i = 0; i < 300; ++i)
            host_file(c + "/many/f" + std::to_string(i) + ".txt", "x");
        for (int i = 0; i < 60; ++i)
            mkdir((d + "/o" + std::to_string(i)).c_str(), 0777);
    }
    // Searches 60 other directories and the same one with other patterns, more than the
    // snapshots kept.
    void search_elsewhere() {
        // One call makes 120 searches. An ASSERT that fails here leaves only this helper, and the
        // calling test carries on.
        for (int i = 0; i < 60; ++i) {
            FindData r;
            std::string other = "D:\\O" + std::to_string(i) + "\\*.*";
            ASSERT_EQ(dos_find_first(other.c_str(), 0x10, &r), DOS_OK);
            std::string same = "C:\\MANY\\F" + std::to_string(i) + ".TXT";
            ASSERT_EQ(dos_find_first(same.c_str(), 0, &r), DOS_OK);
        }
    }
};

TEST_F(DosFindMany, AFindNextAfterManyOtherSearchesGoesOnInOrder) {
    std::vector<std::string> all = find_all("C:\\MANY\\*.*", 0x10);
    // 300 files plus "." and "..", which a mask with 0x10 brings up in a subdirectory.
    ASSERT_EQ(all.size(), 302u);
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\MANY\\*.*", 0x10, &r), DOS_OK);
    std::vector<std::string> got = {r.name};
    FindData copy;
    for (int round = 0; dos_find_next(&r) == DOS_OK; ++round) {
        got.push_back(r.name);
        // Find first gave entry 1 and round 0 gave entry 2, so round 5 gives entry 7. The copy
        // must therefore continue at all[7].
        if (round == 5) copy = r; // holds the seventh entry
        // The 301 successful calls are rounds 0 to 300, so the other searches run seven times, at
        // 0, 50 and so on up to 300.
        if (round % 50 == 0) search_elsewhere();
    }
    EXPECT_EQ(got, all);
    // A copy taken before the searches in between goes on from where it was.
    search_elsewhere();
    std::vector<std::string> rest;
    while (dos_find_next(&copy) == DOS_OK)
        rest.push_back(copy.name);
    EXPECT_EQ(rest, std::vector<std::string>(all.begin() + 7, all.end()));
}

TEST_F(DosFindMany, ASearchGoesOnAfterEntriesRemovedAndAddedMeanwhile) {
    std::vector<std::string> all = find_all("C:\\MANY\\*.TXT", 0);
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\MANY\\*.TXT", 0, &r), DOS_OK);
    // One find first and 99 find nexts leave the record on the hundredth name, all[99].
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(dos_find_next(&r), DOS_OK);
    ASSERT_EQ(r.name, all[99]);
    // The entry just returned goes, as in a move, with one before it and one after it.
    std::string gone_after = all[150];
    // In plain name order these are F188, F107 and F233. None may be among F0 to F59, because
    // search_elsewhere() still has to find those.
    for (const std::string &name : {all[99], all[10], gone_after})
        ASSERT_EQ(dos_delete(("C:\\MANY\\" + name).c_str()), DOS_OK) << name;
    // A name that sorts before the position must not come now.
    host_file(c + "/many/a.txt");
    search_elsewhere();
    std::vector<std::string> rest;
    while (dos_find_next(&r) == DOS_OK)
        rest.push_back(r.name);
    // all[10] and all[99] lie before this range, so only the later deletion has to be taken out,
    // leaving 199 names.
    std::vector<std::string> want(all.begin() + 100, all.end());
    want.erase(std::find(want.begin(), want.end(), gone_after));
    EXPECT_EQ(rest, want);
}

TEST_F(DosFindMany, ASearchWhoseDirectoryWasReplacedEnds) {
    mkdir((c + "/many/sub").c_str(), 0777);
    host_file(c + "/many/sub/one.txt");
    host_file(c + "/many/sub/two.txt");
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\MANY\\SUB\\*.TXT", 0, &r), DOS_OK);
    ASSERT_EQ(dos_rename("C:\\MANY\\SUB", "C:\\MANY\\OLD"), DOS_OK);
    ASSERT_EQ(dos_make_dir("C:\\MANY\\SUB"), DOS_OK);
    // This name matches the pattern and sorts after ONE.TXT, so a search that resumed by path and
    // name alone would wrongly return it.
    host_file(c + "/many/sub/zzz.txt");
    search_elsewhere();
    EXPECT_EQ(dos_find_next(&r), DOS_NO_MORE_FILES);
    EXPECT_EQ(r.name[0], 0);
}

TEST_F(DosFindMany, ASearchWhoseDirectoryWasForgottenEndsInsteadOfReturningAnothersEntries) {
    for (int i = 0; i < 1100; ++i)
        mkdir((d + "/x" + std::to_string(i)).c_str(), 0777);
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\MANY\\*.TXT", 0, &r), DOS_OK);
    // Pushes out the search's snapshot, so that continuing would depend on its directory still
    // being remembered.
    search_elsewhere();
    // Far more directories than are remembered, none of them above the search's own.
    for (int i = 0; i < 1100; ++i) {
        FindData other;
        std::string path = "D:\\X" + std::to_string(i) + "\\*.*";
        ASSERT_EQ(dos_find_first(path.c_str(), 0x10, &other), DOS_OK);
    }
    EXPECT_EQ(dos_find_next(&r), DOS_NO_MORE_FILES);
    EXPECT_EQ(r.name[0], 0);
}

TEST_F(DosFindMany, ASearchAboveTheDirectoriesSearchedSinceIsNotForgotten) {
    for (int i = 0; i < 1100; ++i)
        mkdir((c + "/many/x" + std::to_string(i)).c_str(), 0777);
    std::vector<std::string> all = find_all("C:\\MANY\\*.TXT", 0);
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\MANY\\*.TXT", 0, &r), DOS_OK);
    // As many directories as in the previous test, but these lie below C:\MANY. Searching them
    // must keep their parent remembered, so the older search runs to its end.
    for (int i = 0; i < 1100; ++i) {
        FindData other;
        std::string path = "C:\\MANY\\X" + std::to_string(i) + "\\*.*";
        ASSERT_EQ(dos_find_first(path.c_str(), 0x10, &other), DOS_OK);
    }
    std::vector<std::string> got = {r.name};
    while (dos_find_next(&r) == DOS_OK)
        got.push_back(r.name);
    EXPECT_EQ(got, all);
}

TEST_F(DosFind, SeekMovesASearchToAPosition) {
    std::vector<std::string> all = find_all("C:\\*.*", 0x37);
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\*.*", 0x37, &r), DOS_OK);
    // Positions count from zero, and the next find continues from there: 3 gives all[3], then
    // all[4]. A position equal to the number of entries is already past the end.
    ASSERT_EQ(dos_find_seek(&r, 3), DOS_OK);
    EXPECT_EQ(r.name, all[3]);
    ASSERT_EQ(dos_find_next(&r), DOS_OK);
    EXPECT_EQ(r.name, all[4]);
    EXPECT_EQ(dos_find_seek(&r, static_cast<uint16_t>(all.size())), DOS_NO_MORE_FILES);
}

TEST_F(DosFind, BadSearchesFailCleanly) {
    FindData r;
    // Filling the record first shows that the failing call itself empties the name.
    std::memset(&r, 0x41, sizeof r);
    std::string deep = "C:\\" + std::string(130, 'A') + "\\*.*";
    EXPECT_EQ(dos_find_first(deep.c_str(), 0x37, &r), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(r.name[0], 0);
    // In order: a missing directory, a file used as a directory, a drive that is not there, a
    // character DOS does not allow, and a wildcard in the directory part. Only failure is
    // required, not a particular code.
    const char *bad[] = {"C:\\MISSING\\*.*", "C:\\A.TXT\\*.*", "Q:\\*.*", "C:\\A+B\\*.*",
                         "C:\\*.*\\*.*"};
    for (const char *p : bad) {
        EXPECT_NE(dos_find_first(p, 0x37, &r), DOS_OK) << p;
        EXPECT_EQ(r.name[0], 0) << p;
    }
    // The directory exists but the pattern is empty, so this counts as nothing found and not as a
    // bad path.
    EXPECT_EQ(dos_find_first("C:\\SUB\\", 0x37, &r), DOS_NO_MORE_FILES);
    EXPECT_EQ(dos_find_first(nullptr, 0x37, &r), DOS_PATH_NOT_FOUND);
}

TEST_F(DosFind, RelativeSearchesUseTheCurrentDirectory) {
    ASSERT_EQ(dos_change_dir("C:\\SUB"), DOS_OK);
    EXPECT_EQ(find_all("*.*", 0), std::vector<std::string>{"INNER.TXT"});
    EXPECT_EQ(find_all("C:*.*", 0), std::vector<std::string>{"INNER.TXT"});
    // ".." leads from SUB back to the root. ABC.DOC fits the name part but not the extension.
    EXPECT_EQ(find_all("..\\A*.TXT", 0), (std::vector<std::string>{"A.TXT", "AC.TXT"}));
}

TEST_F(DosFind, TheDirectoryIsReadOnceAtFindFirst) {
    FindData r;
    ASSERT_EQ(dos_find_first("C:\\*.TXT", 0, &r), DOS_OK);
    std::string first = r.name;
    // The new file matches the pattern but arrives after find first, so it must not appear in this
    // search.
    host_file(c + "/late.txt");
    std::vector<std::string> rest;
    while (dos_find_next(&r) == DOS_OK)
        rest.push_back(r.name);
    EXPECT_EQ(rest.size(), 2u); // the snapshot: A.TXT, AC.TXT, RO.TXT
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "LATE.TXT"), 0);
}

} // namespace
