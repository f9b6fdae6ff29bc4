// Archive listings from hand-built headers: LZH levels 0, 1 and 2, ZIP members with folders,
// extra fields and data descriptors, ARJ main, binary and text-mode headers; member names,
// sizes (in-archive sizes of small stored members), dates, attributes and data offsets; the
// extra-name member; damaged and truncated archives.
#include "archive_builders.h"
#include "lists/read_directory_fixture.h"

namespace {

using namespace archive;
using Names = std::vector<std::string>;

// Builds small archives in memory, lists them and compares names, sizes, dates and attributes with
// what went in. Each test keeps the bytes of the members as separate strings, because their
// lengths give the data offset that a stored .KVD or .KVF member must report. The helper here
// packs that offset and the length into the negative size value the listing uses, and the
// expectations are built from it. Later tests cut archives at each byte and use names too long for
// the header buffer, where the listing must end early but still close with its end entry.
int32_t in_archive(uint32_t offset, uint32_t length) {
    // Bit 31 marks the value, the offset starts at bit 12 and the length fills the bits below.
    // Offset 1000h and length 300 give 80000000h + 1000000h + 300. The length must stay below
    // 4096, or it would run into the offset.
    return int32_t(0x80000000u + (offset << 12) + length);
}

TEST_F(ListingTest, LzhLevelsZeroAndOne) {
    Member a{"A.TXT", "hello!"};
    // The packed data is 40 bytes but the original size is 5000, so the test can tell which of the
    // two the listing shows. The name is cut to eight letters before the extension.
    Member b{"LONGFILENAME.DOC", std::string(40, 'z'), "-lh5-", 0x21, 0x4A3C, 0x1234, 5000};
    // A folder marked by attribute 10h alone, under a file method; it must not be listed, but its
    // bytes still count towards later offsets.
    Member dir{"DOCS", "", "-lh0-", 0x10};
    Member kvd{"CMD.KVD", "ab"};
    // Both levels must give the same listing. Only the header length differs, so the loop changes
    // the builder and the fixed part of the offset.
    for (int level : {0, 1}) {
        auto build = [&](const Member &m) { return level == 0 ? lzh0(m) : lzh1(m); };
        std::string first = build(a), second = build(b), third = build(dir);
        write("L.LZH", first + second + third + build(kvd) + std::string(1, '\0'));
        list("C:\\L.LZH");
        EXPECT_EQ(names(), (Names{"A.TXT", "LONGFILE.DOC", "CMD.KVD", "<end>"})) << level;
        // Stored and small as well, yet a .TXT member keeps its plain size; the in-archive form is
        // expected for CMD.KVD alone here.
        EXPECT_EQ(entry("A.TXT").size, 6);
        EXPECT_EQ(entry("A.TXT").attributes, 0x20);
        const FileEntry &long_one = entry("LONGFILE.DOC");
        EXPECT_EQ(long_one.size, 5000);
        EXPECT_EQ(long_one.date, 0x4A3C);
        EXPECT_EQ(long_one.time, 0x1234);
        EXPECT_EQ(long_one.attributes, 0x21);
        // The stored .KVD member's data follows its header, after the three members before.
        uint32_t offset = uint32_t(first.size() + second.size() + third.size() +
                                   (level == 0 ? 24 : 27) + kvd.name.size());
        // The fixed header bytes plus the 7 letters of CMD.KVD make 31 bytes at level 0 and 34 at
        // level 1, counted from the end of the third member.
        EXPECT_EQ(entry("CMD.KVD").size, in_archive(offset, 2)) << level;
    }
}

TEST_F(ListingTest, LzhStoredSetupMemberGetsItsInArchiveSize) {
    // A first member sized so that the stored SETUP.KVD's data starts at 1000h.
    std::string setup_header_and_name = lzh0(Member{"SETUP.KVD", ""});
    // The SETUP.KVD header takes 24 + 9 = 33 bytes and the FILLER.BIN header 24 + 10 = 34, so the
    // filler is 4096 - 33 - 34 = 4029 bytes.
    uint32_t filler = 0x1000 - uint32_t(setup_header_and_name.size()) - (24 + 10);
    std::string archive = lzh0(Member{"FILLER.BIN", std::string(filler, 'f'), "-lh5-"}) +
                          lzh0(Member{"SETUP.KVD", std::string(300, 's')});
    // Checks the arithmetic above before the listing is judged by it: 4096 bytes up to the data,
    // then the 300 of the data itself.
    ASSERT_EQ(archive.size(), 0x1000u + 300);
    write("S.LZH", archive + std::string(1, '\0'));
    list("C:\\S.LZH");
    EXPECT_EQ(entry("SETUP.KVD").size, int32_t(0x80000000u + 0x1000000u + 300));
    EXPECT_EQ(size_as_shown(entry("SETUP.KVD").size), 300u);
    EXPECT_EQ(entry("FILLER.BIN").size, int32_t(filler)); // compressed: no in-archive size
}

TEST_F(ListingTest, LzhLevelOneExtendedHeaders) {
    // A long name in type 01h and the folder in type 02h; the data starts after them.
    Member m{"SHORT.KVF", "xyz"};
    // The folder comes before the name, so the reader has to go by the type byte and not by
    // position. The name found there replaces SHORT.KVF from the base header.
    Extended ext = {{0x02, "DOCS\xFF"}, {0x01, "NOTES.KVF"}, {0x54, std::string(4, '\0')}};
    // Two ways to store a folder: the -lhd- method, and a file method with attribute 10h. Neither
    // may appear in the list.
    Member folder{"", "", "-lhd-", 0x20};
    Member old_folder{"OLD", "", "-lh0-", 0x10};
    std::string first = lzh1(folder, {{0x02, "DOCS\xFF"}});
    std::string second = lzh1(old_folder);
    std::string third = lzh1(m, ext);
    write("E.LZH", first + second + third + std::string(1, '\0'));
    list("C:\\E.LZH");
    EXPECT_EQ(names(), (Names{"NOTES.KVF", "<end>"}));
    // The data is the last thing in the third member, so taking its length off the total gives its
    // start without counting the extended headers.
    uint32_t data = uint32_t(first.size() + second.size() + third.size() - m.data.size());
    EXPECT_EQ(entry("NOTES.KVF").size, in_archive(data, 3));
}

TEST_F(ListingTest, LzhLevelTwoFindsTheNameByType) {
    // The base header has no name at level 2. Here the name sits behind another extended header,
    // while in the second member it comes first.
    Extended crc_first = {{0x00, "\x12\x34"}, {0x01, "README.TXT"}, {0x40, "\x20\x00"}};
    Extended name_only = {{0x01, "B.KVD"}};
    std::string first = lzh2(Member{"", "0123456789"}, crc_first);
    std::string second = lzh2(Member{"", "kv"}, name_only);
    write("T.LZH", first + second + lzh2(Member{"", "", "-lhd-"}, {{0x02, "SUB\xFF"}}) +
                       std::string(1, '\0'));
    list("C:\\T.LZH");
    EXPECT_EQ(names(), (Names{"README.TXT", "B.KVD", "<end>"}));
    EXPECT_EQ(entry("README.TXT").size, 10);
    EXPECT_EQ(entry("README.TXT").date, 0) << "level 2 shows no date";
    EXPECT_EQ(entry("README.TXT").time, 0);
    EXPECT_EQ(entry("B.KVD").size, in_archive(uint32_t(first.size() + second.size() - 2), 2));
}

// A folder member keeps its whole name with the slash, while a file shows just the part after its
// last slash. README.TXT has 24 extra bytes before its data; a reader that did not skip them would
// miss the next member.
TEST_F(ListingTest, ZipFoldersExtraFieldsAndCentralDirectory) {
    std::vector<ZipMember> members = {
        {"DOCS/", ""},
        {"DOCS/README.TXT", "read me", std::string(24, 'e'), 8, 0, 0x4A3C, 0x1234},
        {"A/B/C.KVF", "kvf"},
        {"name.txt", "n"},
    };
    std::string archive = zip(members);
    write("Z.ZIP", archive);
    list("C:\\Z.ZIP");
    EXPECT_EQ(names(), (Names{"DOCS/", "README.TXT", "C.KVF", "name.txt", "<end>"}))
        << "the central directory lists nothing";
    const FileEntry &readme = entry("README.TXT");
    EXPECT_EQ(readme.size, 7);
    EXPECT_EQ(readme.date, 0x4A3C);
    EXPECT_EQ(readme.time, 0x1234);
    EXPECT_EQ(readme.attributes, 0x20);
    // C.KVF starts after two whole members. Its own data follows 30 fixed header bytes and the 9
    // letters of A/B/C.KVF, as it has no extra field.
    uint32_t kvf_data = uint32_t(zip_local(members[0]).size() + zip_local(members[1]).size() + 30 +
                                 members[2].name.size());
    EXPECT_EQ(entry("C.KVF").size, in_archive(kvf_data, 3));
}

// With the sizes absent from the local header, the reader cannot step over the data by that header
// alone. LAST.TXT, which has normal sizes, shows that the walk is still in step after two such
// members.
TEST_F(ListingTest, ZipMembersWithDataDescriptorsTakeTheirSizesFromTheCentralDirectory) {
    ZipMember streamed{"STREAM.TXT", "streamed data"};
    streamed.sizes_in_descriptor = true;
    ZipMember also{"ALSO.KVD", "abc"};
    also.sizes_in_descriptor = true;
    std::vector<ZipMember> members = {{"FIRST.TXT", "1"}, streamed, also, {"LAST.TXT", "last"}};
    write("D.ZIP", zip(members));
    list("C:\\D.ZIP");
    EXPECT_EQ(names(), (Names{"FIRST.TXT", "STREAM.TXT", "ALSO.KVD", "LAST.TXT", "<end>"}));
    EXPECT_EQ(entry("STREAM.TXT").size, 13);
    // Two whole members, then the fixed 30 bytes of the local header and the 8 letters of
    // ALSO.KVD.
    uint32_t data = uint32_t(zip_local(members[0]).size() + zip_local(members[1]).size() + 30 + 8);
    EXPECT_EQ(entry("ALSO.KVD").size, in_archive(data, 3));
    EXPECT_EQ(entry("LAST.TXT").size, 4);
}

TEST_F(ListingTest, ArjMainBinaryAndTextHeaders) {
    ArjHeader main{"ARCHIVE.ARJ"};
    main.type = 2;
    main.size_field = 0x5A215A21; // a date in the main header, no size
    ArjHeader binary{"DIR/PROG.EXE", std::string(50, 'p')};
    binary.access = 0x21;
    binary.date = 0x4A3C;
    binary.time = 0x1234;
    ArjHeader text{"NOTES.TXT", "text"};
    // A type 1 header is a text-mode file. It is left out of the list, but its length still counts
    // in the offset of the member after it.
    text.type = 1;
    // The slash is in the comment, so the search for the last folder separator must stop at the
    // end of the name.
    ArjHeader kvd{"X.KVD", "kv", "a comment with a / in it"};
    std::string before = arj(main) + arj(binary) + arj(text);
    write("A.ARJ", before + arj(kvd) + arj_end());
    list("C:\\A.ARJ");
    EXPECT_EQ(names(), (Names{"PROG.EXE", "X.KVD", "<end>"}));
    const FileEntry &prog = entry("PROG.EXE");
    EXPECT_EQ(prog.size, 50);
    EXPECT_EQ(prog.attributes, 0x21);
    EXPECT_EQ(prog.date, 0x4A3C);
    EXPECT_EQ(prog.time, 0x1234);
    // Old layout: data at pos + n + 42, n the name and comment lengths.
    uint32_t n = uint32_t(kvd.name.size() + kvd.comment.size());
    // The name has 5 letters and the comment 24, so n is 29 and the data lies 71 bytes after the
    // start of this header.
    EXPECT_EQ(entry("X.KVD").size, in_archive(uint32_t(before.size()) + n + 42, 2));
}

TEST_F(ListingTest, ArjNewerHeadersWideSizesAndExtendedHeaders) {
    ArjHeader main{"NEW.ARJ"};
    main.type = 2;
    main.first_size = 46;
    main.size_field = 0x12345678;
    ArjHeader unix_file{"script.sh", "#!/bin/sh\n"};
    unix_file.first_size = 46;
    // Because of this host value the access byte is not used as attributes, and the entry shows
    // plain 20h.
    unix_file.host = 2;
    unix_file.access = 0xA4; // a Unix mode's low byte: not DOS attributes
    ArjHeader commented{"C.KVD", "kv", std::string(300, 'c')}; // basic header over 255 bytes
    commented.first_size = 46;
    commented.extended = "extended data";
    std::string before = arj(main) + arj(unix_file) + arj(commented);
    // This member is found only if the reader steps over the long header, the extended header and
    // the data of C.KVD correctly.
    ArjHeader last{"LAST.TXT", "z"};
    last.first_size = 46;
    write("N.ARJ", before + arj(last) + arj_end());
    list("C:\\N.ARJ");
    EXPECT_EQ(names(), (Names{"script.sh", "C.KVD", "LAST.TXT", "<end>"}));
    EXPECT_EQ(entry("script.sh").attributes, 0x20);
    // The two data bytes end the third block, so their offset is the total length less 2, whatever
    // the headers take up.
    EXPECT_EQ(entry("C.KVD").size, in_archive(uint32_t(before.size() - 2), 2));
}

TEST_F(ListingTest, ExtraNamesFromAStoredMemberAreReadOnlyToItsSize) {
    // No line end after the text: the next member's header must not run on into it.
    std::vector<ZipMember> members = {
        {"_.KVN", "A.TXT first\r\n. Archive title\r\nB.TXT second"},
        {"A.TXT", "a"},
        {"B.TXT", "b"},
    };
    write("K.ZIP", zip(members));
    // With hidden entries off, the _.KVN member has no slot, yet its text still has to supply the
    // names and the caption.
    set_show_hidden_flag(0);
    list("C:\\K.ZIP");
    EXPECT_EQ(names(), (Names{"A.TXT", "B.TXT", "<end>"}));
    EXPECT_STREQ(entry_extra_name(slot_of("A.TXT")), "first");
    // Equality matters here: text read past the member's size would be added to this last name.
    EXPECT_STREQ(entry_extra_name(slot_of("B.TXT")), "second");
    EXPECT_STREQ(active_window.caption, "Archive title");
    set_show_hidden_flag(SHOW_HIDDEN);
    list("C:\\K.ZIP");
    EXPECT_NE(slot_of("_.KVN"), -1);
    EXPECT_STREQ(entry_extra_name(slot_of("B.TXT")), "second");
}

// The listing must still be well formed without a file: the parent entry, if wanted, and then the
// end entry.
TEST_F(ListingTest, ArchiveThatCannotBeOpenedListsAsEmpty) {
    list_settings.parent_entry = 1;
    list("C:\\MISSING.ZIP");
    EXPECT_EQ(names(), (Names{"..", "<end>"}));
}

// Every cut of a good archive lists a leading part of its members, never more.
TEST_F(ListingTest, TruncatedArchivesListTheMembersBeforeTheCut) {
    std::vector<std::pair<std::string, std::string>> archives = {
        {"T.LZH", lzh0(Member{"A.TXT", "aaaa"}) + lzh1(Member{"B.TXT", "bb"}) +
                      lzh2(Member{"", "c"}, {{0x00, "xx"}, {0x01, "C.TXT"}}) +
                      std::string(1, '\0')},
        {"T.ZIP", zip({{"A.TXT", "aaaa"}, {"B.TXT", "bb"}, {"C.TXT", "c"}})},
        {"T.ARJ", arj(ArjHeader{"T.ARJ", "", "", 2}) + arj(ArjHeader{"A.TXT", "aaaa"}) +
                      arj(ArjHeader{"B.TXT", "bb"}) + arj(ArjHeader{"C.TXT", "c"}) + arj_end()},
    };
    for (const auto &[name, bytes] : archives) {
        std::string path = "C:\\" + name;
        Names whole = {"A.TXT", "B.TXT", "C.TXT", "<end>"};
        write(name, bytes);
        list(path.c_str());
        // The uncut archive is checked first, so the loop below compares against a listing known
        // to be right.
        ASSERT_EQ(names(), whole) << name;
        // Tries each length from an empty file to one byte short, which puts the cut inside
        // headers, names, data and end marks in turn.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            write(name, bytes.substr(0, cut));
            list(path.c_str());
            Names got = names();
            ASSERT_GE(got.size(), 1u);
            ASSERT_LE(got.size(), whole.size());
            // The last element is the end entry and is checked on its own. A cut that only touches
            // the bytes after C.TXT may still leave all three names.
            for (size_t i = 0; i + 1 < got.size(); ++i)
                ASSERT_EQ(got[i], whole[i]) << name << " cut at " << cut;
            ASSERT_EQ(got.back(), "<end>");
        }
    }
}

// In each format a good member stands on both sides of the long one. The first is listed and the
// third is not: the reader stops at a name it cannot hold and does not look for the next header.
TEST_F(ListingTest, NamesThatRunPastTheHeaderBufferEndTheListing) {
    std::string long_name(185, 'N');
    write("L.ZIP", zip({{"A.TXT", "a"}, {long_name, "x"}, {"C.TXT", "c"}}));
    list("C:\\L.ZIP");
    EXPECT_EQ(names(), (Names{"A.TXT", "<end>"}));
    Member lzh_long{std::string(190, 'n'), "x"};
    write("L.LZH", lzh0(Member{"A.TXT", "a"}) + lzh0(lzh_long) + lzh0(Member{"C.TXT", "c"}));
    list("C:\\L.LZH");
    EXPECT_EQ(names(), (Names{"A.TXT", "<end>"}));
    ArjHeader arj_long{std::string(180, 'j'), "x"};
    write("L.ARJ", arj(ArjHeader{"A.TXT", "a"}) + arj(arj_long) + arj(ArjHeader{"C.TXT", "c"}));
    list("C:\\L.ARJ");
    EXPECT_EQ(names(), (Names{"A.TXT", "<end>"}));
}

} // namespace
