// The shared helpers: string compare and case, numbers in and out, path kinds and joins,
// pushed keys and the work buffer's heap fallbacks.
#include "lists/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app_state.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"

namespace {

// The result is the byte of b minus the byte of a at the first difference, after folding a to z
// into capitals. The sign is the reverse of strcmp: "abc" against "ABD" gives 44h - 43h = 1.
TEST(StrIcmp, SignAndFolding) {
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "ABD", 1}, // D minus C: positive when b sorts after a
        {"ABD", "abc", -1},
        {"A", "AB", 0x42}, // the end of a against the B of b
        {"AB", "a", -0x42},
        {"Readme.Txt", "README.TXT", 0},
        {"", "", 0},
        {"_", "a", 0x41 - 0x5F},               // a folds to A, not _ to lower case
        {"\xE0", "A", 0x41 - 0xE0},            // bytes taken as unsigned
        {"\x82\x61", "\x82\x41", 0},           // a double-byte second byte of 61h folds too
        {"\x82\x7B", "\x82\x5B", 0x5B - 0x7B}, // but nothing else does
    };
    for (const Case &c : cases)
        EXPECT_EQ(str_icmp(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
}

// The string is folded to lower case but the character is not, so callers must pass letters in
// lower case: "cRw" has 'r', while "abc" does not have 'A'.
TEST(StrHasChar, FoldsTheStringOnly) {
    struct Case {
        const char *text;
        char character;
        int expected;
    };
    const Case cases[] = {
        {"cRw", 'r', 1},     {"RW", 'w', 1},         {"abc", 'd', 0}, {"", 'a', 0},
        {"C:\\A^B", '^', 1}, {"Title#icon", '#', 1}, {"abc", 'A', 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str_has_char(c.text, c.character), c.expected) << c.text << " " << c.character;
}

// A lead byte and the byte after it are passed over as a pair, so 83h 41h stays whole although 41h
// alone is "A". A lead byte right before the NUL must not carry the scan past the end.
TEST(StrSetCase, KeepsDoubleByteCharactersWhole) {
    struct Case {
        const char *text;
        int upper;
        const char *expected;
    };
    const Case cases[] = {
        {"Abc.TXT", 0, "abc.txt"},
        {"Abc.txt", 1, "ABC.TXT"},
        {"\x83\x41"
         "B",
         0,
         "\x83\x41"
         "b"},                         // second byte 41h is no letter here
        {"\x82\x61x", 1, "\x82\x61X"}, // nor is 61h
        {"\xE0\x41\x9F\x61"
         "a",
         1,
         "\xE0\x41\x9F\x61"
         "A"},
        {"\xA0"
         "a",
         1,
         "\xA0"
         "A"},                 // A0h begins no double-byte character
        {"a\x81", 1, "A\x81"}, // a lead byte at the very end
    };
    for (const Case &c : cases) {
        char text[32];
        std::strcpy(text, c.text);
        str_set_case(text, c.upper);
        EXPECT_STREQ(text, c.expected);
    }
}

// Leading spaces are skipped and reading stops at the first character that is no digit of the
// base. Values wrap at 16 bits: 65537 gives 1. Text without digits gives FFFFh, which "65535"
// gives too, so the result alone does not tell them apart.
TEST(ParseNumber, DigitsBasesAndWrap) {
    struct Case {
        const char *text;
        int base;
        uint16_t expected;
    };
    const Case cases[] = {
        {"  12x", 10, 12},     {"FF", 16, 255},        {"ff", 16, 255},     {"7E83", 16, 0x7E83},
        {"xyz", 10, 0xFFFF},   {"", 10, 0xFFFF},       {"   ", 16, 0xFFFF}, {"AB", 10, 0xFFFF},
        {"0", 10, 0},          {"65537", 10, 1},       {"12 3", 10, 12},    {"1FFFF", 16, 0xFFFF},
        {"65535", 10, 0xFFFF}, {"10000F", 16, 0x000F}, {"-5", 10, 0xFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_number(c.text, c.base), c.expected)
            << '"' << c.text << "\" base " << c.base;
}

// Width 2 fills with zeros, the wider fields with spaces. A number too long for the width loses
// its leading digits: 120034 in 4 gives 0034, whose zeros are digits and not fill.
TEST(FormatNumber, FillAlignmentAndTruncation) {
    struct Case {
        uint32_t value;
        int width;
        const char *expected;
    };
    const Case cases[] = {
        {7, 2, "07"},
        {0, 2, "00"},
        {0, 8, "       0"},
        {5, 4, "   5"},
        {1005, 4, "1005"},
        {100, 4, " 100"},
        {123456, 4, "3456"},
        {120034, 4, "0034"},
        {12, 1, "2"},
        {4294967295u, 12, "  4294967295"},
        {4294967295u, 3, "295"},
        {42, 25, "                       42"},
    };
    for (const Case &c : cases) {
        char out[32];
        std::memset(out, 'X', sizeof out);
        format_number(out, c.width, c.value);
        EXPECT_STREQ(out, c.expected) << c.value << " in " << c.width;
    }
}

// The archive ending takes precedence over the leading "*", so a remote archive reports its
// archive type and PATH_REMOTE is left for other remote paths. Four characters are needed: "ZIP"
// is too short, and "A.ZIPX" ends in "ZIPX".
TEST(ArchiveTypeAndPathKind, ByTheLastFourCharacters) {
    struct Case {
        const char *path;
        int archive;
        int kind;
    };
    const Case cases[] = {
        {"A.LZH", ARCHIVE_LZH, ARCHIVE_LZH},
        {"c:\\x\\b.zip", ARCHIVE_ZIP, ARCHIVE_ZIP},
        {"C:\\X\\Y.Arj", ARCHIVE_ARJ, ARCHIVE_ARJ},
        {".ZIP", ARCHIVE_ZIP, ARCHIVE_ZIP},
        {"ZIP", 0, 0},
        {"A.ZIPX", 0, 0},
        {"", 0, 0},
        {"*C:\\ARC\\A.ZIP", ARCHIVE_ZIP, ARCHIVE_ZIP}, // a remote archive is an archive
        {"*C:\\DOC", 0, PATH_REMOTE},
        {"*", 0, PATH_REMOTE},
        {"C:\\DOC", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(archive_type(c.path), c.archive) << c.path;
        EXPECT_EQ(path_kind(c.path), c.kind) << c.path;
    }
}

// A "\" goes in after "C:" or "C:\DOS", but not after an empty directory or one that already ends
// in "\". The name "." adds nothing.
TEST(PathJoin, SeparatorOnlyWhereNeeded) {
    struct Case {
        const char *directory;
        const char *name;
        const char *expected;
    };
    const Case cases[] = {
        {"C:\\", "A.TXT", "C:\\A.TXT"}, {"C:\\DOS", ".", "C:\\DOS"},
        {"C:\\DOS", "A", "C:\\DOS\\A"}, {"", "A", "A"},
        {"C:", "A", "C:\\A"},           {"*C:\\", "*.*", "*C:\\*.*"},
        {"$p ", "X", "$p X"}, // after a space (or any control character) no separator
    };
    for (const Case &c : cases) {
        char path[64];
        std::strcpy(path, c.directory);
        path_join(path, c.name);
        EXPECT_STREQ(path, c.expected);
    }
}

class StuffKey : public ::testing::Test {
  protected:
    void SetUp() override {
        system_manager_reset();
        reset_app_state();
    }
};

// The size counts the NUL. With size 4, "XY" leaves room for one more character, so appending
// "ABC" gives "XYA".
TEST(CopyAndAppendText, CutToTheBufferAndNeverPastIt) {
    const struct {
        const char *start, *text;
        size_t size;
        const char *copied, *appended;
    } cases[] = {
        {"", "ABC", 8, "ABC", "ABC"},
        {"XY", "ABC", 4, "ABC", "XYA"},    // a cut copy, and an append cut to the room left
        {"XYZ", "ABC", 4, "ABC", "XYZ"},   // a full buffer takes nothing more
        {"", "ABCDEFGH", 1, "", ""},       // room for the NUL only
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + "+" + c.text);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        copy_text(buffer, c.text, c.size);
        EXPECT_STREQ(buffer, c.copied);
        // The first byte behind the given size must still hold the fill.
        EXPECT_EQ(buffer[c.size], '#');
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.start);
        if (std::strlen(c.start) >= c.size) buffer[c.size - 1] = 0;
        append_text(buffer, c.text, c.size);
        EXPECT_STREQ(buffer, c.appended);
    }
}

// A plain letter gets its scan code in the high byte: 61h becomes 1E61h, and 'A' keeps its own low
// byte with the same scan code, 1E41h. The digit and the keys that already have a high byte pass
// unchanged.
TEST_F(StuffKey, LettersGetTheirScanCodes) {
    struct Case {
        uint16_t key;
        uint16_t pushed;
    };
    const Case cases[] = {
        {0x61, 0x1E61}, {'A', 0x1E41},    {'Z', 0x2C5A},    {'q', 0x1071},    {'m', 0x326D},
        {'1', 0x0031},  {0x3B00, 0x3B00}, {0x7E83, 0x7E83}, {0x2E03, 0x2E03},
    };
    for (const Case &c : cases) {
        app.key_stuffed = 0;
        stuff_key(c.key);
        int taken = 0;
        EXPECT_EQ(keyboard_take_word(&taken), c.pushed) << std::hex << c.key;
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(app.current_key, c.pushed);
        EXPECT_EQ(app.key_stuffed, 0xFF);
    }
}

// Key 0 puts nothing in the keyboard buffer and leaves current_key alone, yet key_stuffed is set
// as for a real key.
TEST_F(StuffKey, KeyZeroPreparesAReportInstead) {
    app.current_key = 0x1234;
    int before = application_log().reports_prepared;
    stuff_key(0);
    EXPECT_EQ(application_log().reports_prepared, before + 1);
    int waiting = 1;
    keyboard_peek_word(&waiting);
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(app.key_stuffed, 0xFF);
    EXPECT_EQ(app.current_key, 0x1234);
}

TEST_F(StuffKey, FullBufferDropsTheKeyQuietly) {
    for (int i = 0; i < 40; ++i)
        stuff_key('a');
    EXPECT_EQ(app.key_stuffed, 0xFF);
    int count = 0, taken = 1;
    // The comma takes a word first and then tests taken, so the loop ends once the buffer is empty
    // and does not count that last try.
    while (keyboard_take_word(&taken), taken)
        ++count;
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 16);
}

// The size falls with the heap: 20000 bytes still give 16384, 8191 give 4096, and 4095 give no
// block, so the 200-byte scratch area serves instead.
TEST(CopyBuffer, LargestGrantedSizeElseScratch) {
    struct Case {
        size_t heap_limit;
        uint16_t size;
    };
    const Case cases[] = {
        {1 << 20, 28672}, {28672 + 4000, 28672}, {20000, 16384},
        {8191, 4096},     {4095, 200},           {1, 200},
    };
    for (const Case &c : cases) {
        system_manager_reset();
        palmtop_set_heap_limit(c.heap_limit);
        acquire_copy_buffer();
        ASSERT_NE(copy_buffer, nullptr);
        EXPECT_EQ(copy_buffer_size, c.size) << "heap limit " << c.heap_limit;
        if (c.size == SCRATCH_AREA_SIZE) {
            EXPECT_EQ(copy_buffer, reinterpret_cast<uint8_t *>(scratch_area));
        } else {
            EXPECT_GE(heap_used_bytes(), c.size);
        }
        std::memset(copy_buffer, 0xA5, copy_buffer_size); // all of it is usable
        // Release must suit both sources: the heap is empty and the size 0 afterwards, whether a
        // block or the scratch area was in use.
        release_copy_buffer();
        EXPECT_EQ(heap_used_bytes(), 0u);
        EXPECT_EQ(copy_buffer_size, 0);
    }
    // The last row left a limit of 1 byte, which would stay for later tests in the same run.
    palmtop_set_heap_limit(0); // back to the default size
}

} // namespace
