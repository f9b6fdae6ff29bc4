// The System Manager's clipboard, its text compare and upper-casing, and the record of the
// application's calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr.h"

namespace {

class SystemManager : public ::testing::Test {
  protected:
    void SetUp() override { system_manager_reset(); }
};

// The program's way of writing the clipboard.
void write_text(const char *text) {
    sm_clipboard_begin();
    ASSERT_EQ(sm_clip_open(), 0);
    sm_clip_set_owner("ZidIdud");
    sm_clip_begin_format("TEXT");
    sm_clip_write(text, uint16_t(std::strlen(text)));
    sm_clip_end_format();
    sm_clip_close();
    sm_clipboard_end();
}

// The program's way of reading it, into a buffer of `room` bytes; "" when there is no text.
std::string read_text(uint16_t room) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    uint16_t length = 0;
    if (sm_clip_open() == 0) {
        uint16_t index = 0, size = 0;
        if (sm_clip_find("TEXT", &index, &size) == 0) {
            length = size < room - 1 ? size : uint16_t(room - 1);
            sm_clip_read(index, buffer, length);
        }
        sm_clip_close();
    }
    EXPECT_EQ(buffer[length], '#') << "read past the length asked for";
    return std::string(buffer, length);
}

TEST_F(SystemManager, ClipboardTextRoundTripsAndBridgesToTheDesktop) {
    write_text("C:\\DOC\\LETTER.TXT");
    EXPECT_EQ(read_text(64), "C:\\DOC\\LETTER.TXT");
    EXPECT_EQ(read_text(8), "C:\\DOC\\"); // at most the room less one
    EXPECT_EQ(palmtop_clipboard_text(), "C:\\DOC\\LETTER.TXT");
    EXPECT_EQ(clip_owner(), "ZidIdud");

    palmtop_set_clipboard_text("`$v README.TXT");
    EXPECT_EQ(read_text(64), "`$v README.TXT");
    write_text(""); // what the program leaves when it ends
    EXPECT_EQ(palmtop_clipboard_text(), "");
    EXPECT_EQ(read_text(64), "");
}

TEST_F(SystemManager, ClipboardRefusesUseWhileClosedOrOpenTwice) {
    write_text("one");
    uint16_t index = 7, size = 7;
    EXPECT_NE(sm_clip_find("TEXT", &index, &size), 0); // not open
    sm_clip_begin_format("TEXT");
    sm_clip_write("two", 3);
    EXPECT_EQ(palmtop_clipboard_text(), "one");
    ASSERT_EQ(sm_clip_open(), 0);
    EXPECT_NE(sm_clip_open(), 0);
    EXPECT_NE(sm_clip_find("PICT", &index, &size), 0);
    EXPECT_EQ(sm_clip_find("TEXT", &index, &size), 0);
    EXPECT_EQ(size, 3);
    char buffer[4] = "xxx";
    sm_clip_read(uint16_t(index + 5), buffer, 3); // no such representation
    EXPECT_STREQ(buffer, "xxx");
    sm_clip_close();
}

TEST_F(SystemManager, CompareIgnoresLetterCaseAndOrdersLikeStrIcmp) {
    struct Case {
        const char *a;
        const char *b;
        int sign; // positive: b sorts after a
    } cases[] = {
        {"abc", "ABC", 0},
        {"<br>", "<BR>", 0},
        {"abc", "ABD", 1},
        {"ABD", "abc", -1},
        {"A", "AB", 1},
        {"AB", "A", -1},
        {"", "", 0},
        {"Z", "_", 1}, // 5Fh after 5Ah
        {"README", "readme", 0},
        {"\x82\x61", "\x82\x41", -1}, // second bytes of a double-byte character keep their case
        {"\x82\x61", "\x82\x61", 0},
        {"\xE0", "a", -1}, // bytes compare unsigned
    };
    for (const Case &c : cases) {
        int result = sm_compare(c.a, uint16_t(std::strlen(c.a)), c.b, uint16_t(std::strlen(c.b)));
        int sign = result > 0 ? 1 : result < 0 ? -1 : 0;
        EXPECT_EQ(sign, c.sign) << c.a << " / " << c.b;
    }
    EXPECT_EQ(sm_compare("abc", 3, "ABD", 3), 1);                 // the folded byte difference
    EXPECT_EQ(sm_compare("<A HREF=\"x", 9, "<a href=\"y", 9), 0); // only the counted part
    EXPECT_EQ(sm_compare(nullptr, 5, "", 0), 0);
}

TEST_F(SystemManager, UpperCharChangesOnlyLetters) {
    const char in[] = "az AZ09_\x82";
    const char out[] = "AZ AZ09_\x82";
    for (size_t i = 0; i < sizeof in - 1; i++) {
        char c = in[i];
        sm_upper_char(&c);
        EXPECT_EQ(c, out[i]) << i;
    }
}

TEST_F(SystemManager, ApplicationCallsAreRecorded) {
    char context[286];
    FarPtr name{"Kelvar", cpu_data_segment()};
    sm_reserve(512);
    sm_start(context);
    sm_set_app_name(&name);
    sm_begin_application();
    sm_prepare_report();
    const ApplicationLog &log = application_log();
    EXPECT_EQ(log.reserved, 512);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.context_block, context);
    EXPECT_EQ(log.app_name, "Kelvar");
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.reports_prepared, 1);
    EXPECT_EQ(log.final_call, 0);
    system_manager_reset();
    EXPECT_EQ(application_log().starts, 0);
    EXPECT_EQ(application_log().app_name, "");
}

} // namespace
