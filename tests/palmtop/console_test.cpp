// The child's text console: what a child writes shows as the console's text runs (with
// inverse text, cursor addressing and line drawing characters), keys typed meanwhile reach the
// child as a terminal sends them, and the screen is in graphics mode again afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>

#include "palmtop/console.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace {

class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        system_manager_reset();
        screen_reset();
        bios_set_video_mode(6);
    }
    void TearDown() override { palmtop_set_host(PalmtopHost{}); }
};

// The text the child writes, then its exit status (for the fork: a plain static text).
const char* child_text = "";
int child_exit = 0;

void write_and_exit(void*) {
    ssize_t ignored = write(1, child_text, std::strlen(child_text));
    (void)ignored;
    _exit(child_exit);
}

void run_cat(void*) {
    char* argv[] = {const_cast<char*>("cat"), nullptr};
    execvp("cat", argv);
    _exit(127);
}

// Runs a child that writes `text` and returns the screen's text runs afterwards.
std::string console_output(const char* text, int* status = nullptr) {
    child_text = text;
    int got = -1;
    EXPECT_EQ(console_run(write_and_exit, nullptr, &got), 0);
    if (status) *status = got;
    return screen_text_dump();
}

bool text_mode_seen = false;
std::deque<uint16_t> keys;

void watch_and_type(int) {
    text_mode_seen = text_mode_seen || (screen_text_mode() && console_active());
    if (!keys.empty()) {
        palmtop_type_key(keys.front());
        keys.pop_front();
    }
}

TEST_F(Console, ChildOutputShowsAsConsoleText) {
    int status = -1;
    child_exit = 7;
    std::string text = console_output("first line\r\nsecond line\r\n", &status);
    EXPECT_EQ(status, 7);
    EXPECT_STREQ(console_row_text(0), "first line");
    EXPECT_STREQ(console_row_text(1), "second line");
    EXPECT_NE(text.find("0 0 0808 0|first line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("8 0 0808 0|second line\n"), std::string::npos) << text;
    EXPECT_FALSE(screen_text_mode());
    EXPECT_EQ(bios_video_mode(), 6);
    EXPECT_EQ(console_active(), 0);
    child_exit = 0;
}

TEST_F(Console, TerminalControlsPlaceAndStyleTheText) {
    // Cursor addressing to row 5, column 10; inverse text; a line drawing character and one
    // the screen's font cannot show on its own.
    std::string text = console_output("\x1b[5;10HXY \x1b[7mINV\x1b[0m\r\n\xe2\x94\x80 \xc3\xa9");
    EXPECT_NE(text.find("32 72 0808 0|XY\n"), std::string::npos) << text;
    EXPECT_NE(text.find("32 96 0808 1|INV\n"), std::string::npos) << text;
    EXPECT_STREQ(console_row_text(5), "\xC4 ?");
    // A clear screen leaves nothing of the earlier text.
    text = console_output("old\x1b[2J\x1b[Hnew");
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    EXPECT_NE(text.find("|new"), std::string::npos) << text;
}

TEST_F(Console, WholeScreenIsTheConsoleWhileTheChildRuns) {
    screen_draw_text(0, 100, "Kelvar window", -1, 0, 0x0A0B);
    std::string text = console_output("\x1b[20;1Hbottom");
    EXPECT_EQ(text.find("Kelvar window"), std::string::npos) << text;
    EXPECT_NE(text.find("152 0 0808 0|bottom\n"), std::string::npos) << text;
}

TEST_F(Console, TypedKeysReachTheChild) {
    PalmtopHost host;
    host.quiet = watch_and_type;
    palmtop_set_host(host);
    keys = {0x1E61, 0x3062, 0x2E63, 0x1C0D, 0x2004}; // a b c Enter Ctrl+D
    text_mode_seen = false;
    int status = -1;
    ASSERT_EQ(console_run(run_cat, nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(text_mode_seen);
    // The terminal echoes the line, then cat writes it back.
    EXPECT_STREQ(console_row_text(0), "abc");
    EXPECT_STREQ(console_row_text(1), "abc");
    EXPECT_FALSE(screen_text_mode());
}

struct KeyCase {
    uint16_t key_word;
    const char* bytes;
};

const KeyCase KEY_CASES[] = {
    {0x1E61, "a"},        {0x1C0D, "\r"},       {0x0E08, "\x7f"},     {0x011B, "\x1b"},
    {0x2E03, "\x03"},     {0x4800, "\x1b[A"},   {0x48E0, "\x1b[A"},   {0x4B00, "\x1b[D"},
    {0x5300, "\x1b[3~"},  {0x3B00, "\x1bOP"},   {0x4400, "\x1b[21~"}, {0x2D00, "\x1bx"},
    {0x0F00, "\x1b[Z"},   {0xD000, ""},         {0x0000, ""},
};

TEST(ConsoleKeys, BiosKeyWordsBecomeTerminalBytes) {
    for (const KeyCase& test : KEY_CASES) {
        char out[16];
        int n = console_key_bytes(test.key_word, out, sizeof out);
        EXPECT_EQ(std::string(out, size_t(n)), test.bytes) << std::hex << test.key_word;
    }
}

} // namespace
