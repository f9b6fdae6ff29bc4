// Key scripts: the tokens and the key words, shift states and port-60h codes they give, bad
// tokens, and whole runs of the program through the runner, in process and as kelvar-headless.

#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/headless_runner.h"
#include "palmtop/machine.h"
#include "support/session.h"
#include "sysmgr/sysmgr.h"

namespace {

// Checks how script text becomes a list of ScriptStep values, and then how the program behaves
// when such a list drives it. The parser tests compare the steps field by field, or the position
// and reason in the error text for a bad token. The run tests use Session, which runs the program
// in process so that callbacks can look at its state between steps, or start kelvar-headless as a
// child process and judge its exit code, output and files. A failed parse is only recorded here,
// not fatal, so callers check the number of steps before they index them.
std::vector<ScriptStep> parse_ok(const std::string &script,
                                 const std::vector<std::string> &calls = {}) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_EQ(parse_script(script, &steps, &error, calls), 0) << script << ": " << error;
    return steps;
}

// The shift field uses the PC's bits, 0x02 for Shift, 0x04 for Ctrl and 0x08 for Alt, so Ctrl+Alt
// is 0x0C.
struct KeyCase {
    const char *token;
    uint16_t key_word;
    uint16_t shift;
    uint8_t make_code;
};

// Keeps the token readable in failure messages; it has to be in the namespace of KeyCase for
// GoogleTest to find it.
void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << c.token;
}

class KeyTokenTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTokenTest, GivesThePcKeyWordWithTheModifiersHeld) {
    const KeyCase &c = GetParam();
    std::vector<ScriptStep> steps = parse_ok(c.token);
    // Fatal, because the checks below index the first step, which a token that failed to parse
    // would not supply.
    ASSERT_EQ(steps.size(), 1u) << c.token;
    EXPECT_EQ(steps[0].kind, STEP_KEY);
    EXPECT_EQ(steps[0].key_word, c.key_word) << c.token;
    EXPECT_EQ(steps[0].shift, c.shift) << c.token;
    EXPECT_EQ(steps[0].make_code, c.make_code) << c.token;
}

// A quoted character after a modifier is changed as the keyboard would change it: Ctrl keeps the
// low five bits, so "c", 0x63, gives 0x03, and Alt leaves the low byte 0. Ctrl+"A" has shift state
// 0x06, because the capital itself needs Shift on top of Ctrl. Key names are accepted in either
// case, as "Enter" and "enter" show.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTokenTest,
    ::testing::Values(
        KeyCase{"F1", 0x3B00, 0, 0x3B}, KeyCase{"Shift+F1", 0x5400, 0x02, 0x3B},
        KeyCase{"Ctrl+F1", 0x5E00, 0x04, 0x3B}, KeyCase{"Alt+F1", 0x6800, 0x08, 0x3B},
        KeyCase{"F10", 0x4400, 0, 0x44}, KeyCase{"Shift+F10", 0x5D00, 0x02, 0x44},
        KeyCase{"Ctrl+F10", 0x6700, 0x04, 0x44}, KeyCase{"Tab", 0x0F09, 0, 0x0F},
        KeyCase{"Shift+Tab", 0x0F00, 0x02, 0x0F}, KeyCase{"Ctrl+Tab", 0x9400, 0x04, 0x0F},
        KeyCase{"Ctrl+Down", 0x9100, 0x04, 0x50}, KeyCase{"Ctrl+Up", 0x8D00, 0x04, 0x48},
        KeyCase{"Up", 0x4800, 0, 0x48}, KeyCase{"PgDn", 0x5100, 0, 0x51},
        KeyCase{"Home", 0x4700, 0, 0x47}, KeyCase{"End", 0x4F00, 0, 0x4F},
        KeyCase{"Ins", 0x5200, 0, 0x52}, KeyCase{"Del", 0x5300, 0, 0x53},
        KeyCase{"Esc", 0x011B, 0, 0x01}, KeyCase{"Shift+Esc", 0x011B, 0x02, 0x01},
        KeyCase{"Enter", 0x1C0D, 0, 0x1C}, KeyCase{"enter", 0x1C0D, 0, 0x1C},
        KeyCase{"Space", 0x3920, 0, 0x39}, KeyCase{"Backspace", 0x0E08, 0, 0x0E},
        KeyCase{"Shift+Backspace", 0x0E08, 0x02, 0x0E}, KeyCase{"Ctrl+Alt+Del", 0xA300, 0x0C, 0x53},
        // The palmtop's own keys have no PC make code and leave port 60h alone.
        KeyCase{"Menu", 0xC800, 0, 0}, KeyCase{"Zoom", 0xD000, 0, 0}, KeyCase{"Cut", 0xD400, 0, 0},
        KeyCase{"Copy", 0xD500, 0, 0}, KeyCase{"Paste", 0xD600, 0, 0},
        // Raw key words; port 60h shows the high byte only when it is a make code.
        KeyCase{"key:7E83", 0x7E83, 0, 0}, KeyCase{"key:5300", 0x5300, 0, 0x53},
        KeyCase{"Shift+key:532e", 0x532E, 0x02, 0x53}, KeyCase{"key:1f", 0x001F, 0, 0},
        // One character with a modifier, as a PC keyboard gives it.
        KeyCase{"Ctrl+\"c\"", 0x2E03, 0x04, 0x2E}, KeyCase{"Ctrl+\"-\"", 0x0C1F, 0x04, 0x0C},
        KeyCase{"Alt+\"x\"", 0x2D00, 0x08, 0x2D}, KeyCase{"Alt+\"1\"", 0x7800, 0x08, 0x02},
        KeyCase{"Shift+\"a\"", 0x1E41, 0x02, 0x1E}, KeyCase{"Shift+\".\"", 0x343E, 0x02, 0x34},
        KeyCase{"Shift+\",\"", 0x333C, 0x02, 0x33}, KeyCase{"Ctrl+\"A\"", 0x1E01, 0x06, 0x1E}));

TEST(ScriptText, TypesEachCharacterAsThePcKeyboardSendsIt) {
    // a B 1 ! " space \ . and a byte beyond ASCII (typed without a scan code).
    std::vector<ScriptStep> steps = parse_ok("\"aB1!\\\" \\\\.\xE9\"");
    // A character that needs Shift brings the bit 0x02 without being told to, so "1" and "!" have
    // the same scan code 0x02 and differ in the low byte and the shift state. The last character
    // has no key, so its high byte is 0.
    const struct {
        uint16_t key_word, shift;
    } expected[] = {{0x1E61, 0}, {0x3042, 0x02}, {0x0231, 0}, {0x0221, 0x02}, {0x2822, 0x02},
                    {0x3920, 0}, {0x2B5C, 0},    {0x342E, 0}, {0x00E9, 0}};
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].kind, STEP_KEY) << i;
        EXPECT_EQ(steps[i].key_word, expected[i].key_word) << i;
        EXPECT_EQ(steps[i].shift, expected[i].shift) << i;
        EXPECT_EQ(steps[i].token, 1) << i;
    }
}

// Tokens count from 1 and offsets from 0, so F2 after two blanks is token 1 at offset 2. The
// quoted text gives three steps, and all belong to token 2; the line feed and the tab separate
// tokens as blanks do.
TEST(ScriptText, QuotedSpacesStayInsideOneTokenAndCountTokens) {
    std::vector<ScriptStep> steps = parse_ok("  F2 \"a b\"\n\tEnter");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].token, 1);
    EXPECT_EQ(steps[0].offset, 2);
    EXPECT_EQ(steps[1].token, 2);
    EXPECT_EQ(steps[2].key_word, 0x3920);
    EXPECT_EQ(steps[3].token, 2);
    EXPECT_EQ(steps[4].token, 3);
    EXPECT_EQ(steps[4].key_word, 0x1C0D);
}

// A held modifier carries both its shift bit and its make code, while Esc has only the make code.
// A release step stores the plain make code, 0x38 for Alt, without the release bit, and releasing
// Ctrl parses although nothing held it. The named events are short forms of @event with a fixed
// number, such as 2 for @close. The clipboard text is escaped twice, once for C++ and once for the
// script.
TEST(ScriptCommands, HoldReleaseEventsSnapshotsClipboardAndCalls) {
    std::vector<ScriptStep> steps =
        parse_ok("@hold:Alt @release:alt @hold:Esc @hold:Shift @release:Ctrl @suspend @resume "
                 "@close @quit @event:6 @snap:after-1 @clip:\"C:\\\\DOC \\\"x\\\"\" @call:mark",
                 {"mark"});
    ASSERT_EQ(steps.size(), 13u);
    const struct {
        StepKind kind;
        uint16_t shift;
        uint8_t make;
        uint8_t event;
        const char *text;
    } expected[] = {
        {STEP_HOLD, 0x08, 0x38, 0, ""},    {STEP_RELEASE, 0x08, 0x38, 0, ""},
        {STEP_HOLD, 0, 0x01, 0, ""},       {STEP_HOLD, 0x02, 0x2A, 0, ""},
        {STEP_RELEASE, 0x04, 0x1D, 0, ""}, {STEP_EVENT, 0, 0, 4, ""},
        {STEP_EVENT, 0, 0, 3, ""},         {STEP_EVENT, 0, 0, 2, ""},
        {STEP_EVENT, 0, 0, 5, ""},         {STEP_EVENT, 0, 0, 6, ""},
        {STEP_SNAP, 0, 0, 0, "after-1"},   {STEP_CLIP, 0, 0, 0, "C:\\DOC \"x\""},
        {STEP_CALL, 0, 0, 0, "mark"},
    };
    for (size_t i = 0; i < steps.size(); i++) {
        EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
        EXPECT_EQ(steps[i].shift, expected[i].shift) << i;
        EXPECT_EQ(steps[i].make_code, expected[i].make) << i;
        EXPECT_EQ(steps[i].event_kind, expected[i].event) << i;
        EXPECT_EQ(steps[i].text, expected[i].text) << i;
    }
}

struct BadCase {
    const char *script;
    const char *where; // token number and offset the message must name
    const char *why;   // part of the reason
};

void PrintTo(const BadCase &c, std::ostream *os) {
    *os << c.script;
}

class BadTokenTest : public ::testing::TestWithParam<BadCase> {};

// The only callback name given is "known", so the @call:unknown row fails on the name and not on
// the form of the command. Position and reason are searched for as parts of the message, which
// leaves the rest of its wording free.
TEST_P(BadTokenTest, IsRejectedWithItsPosition) {
    const BadCase &c = GetParam();
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_EQ(parse_script(c.script, &steps, &error, {"known"}), 2) << c.script;
    EXPECT_NE(error.find(c.where), std::string::npos) << c.script << " -> " << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.script << " -> " << error;
}

// The offset is that of the token's first character, even when the fault lies further in: "Enter
// F1"x"" is reported at 6, where F1 begins. An event number must fit one byte, so 256 is the first
// one refused. A snapshot name becomes a file name in the output directory, and names with path
// parts are refused. In the "tab" row the quotes hold a real tab character, which no typed text
// may contain.
INSTANTIATE_TEST_SUITE_P(
    Tokens, BadTokenTest,
    ::testing::Values(BadCase{"F1 Bogus", "token 2 at offset 3", "unknown key name"},
                      BadCase{"Enter Shift+", "token 2 at offset 6", "needs a key"},
                      BadCase{"Shift+Bogus", "token 1 at offset 0", "unknown key name"},
                      BadCase{"F1 \"abc", "token 2 at offset 3", "no closing quote"},
                      BadCase{"\"a\\n\"", "token 1", "backslash"},
                      BadCase{"\"a\"b", "token 1", "closing quote"},
                      BadCase{"Ctrl+\"1\"", "token 1", "no key word"},
                      BadCase{"Alt+\"\xE9\"", "token 1", "cannot be typed"},
                      BadCase{"\"tab\there\"", "token 1", "cannot be typed"},
                      BadCase{"Tab key:12345", "token 2 at offset 4", "hexadecimal"},
                      BadCase{"key:xyz", "token 1", "hexadecimal"},
                      BadCase{"@event:256", "token 1", "0 to 255"},
                      BadCase{"@event:", "token 1", "0 to 255"},
                      BadCase{"@snap:../x", "token 1", "snapshot name"},
                      BadCase{"@snap:/tmp/x", "token 1", "snapshot name"},
                      BadCase{"@snap:", "token 1", "snapshot name"},
                      BadCase{"@hold:Tab", "token 1", "can be held"},
                      BadCase{"Shift+@close", "token 1", "modifiers"},
                      BadCase{"@call:unknown", "token 1", "no callback"},
                      BadCase{"@clip:x", "token 1", "unknown @ command"},
                      BadCase{"Esc \"x\"@clip:", "token 2", "closing quote"},
                      BadCase{"Enter F1\"x\"", "token 2 at offset 6", "only modifiers or @clip:"}));

// ---- Whole runs ---------------------------------------------------------------------------------

// The program shows its frame title and the F-key labels once it has started.
bool shows_main_screen(const std::string &screen_text) {
    for (const char *label : {"|  Kelvar", "|Help", "|Copy", "|Move", "|Dos"})
        if (screen_text.find(label) == std::string::npos) return false;
    return true;
}

TEST(HeadlessRun, EndsAfterTheScriptAndKeepsTheScreenText) {
    Session session;
    session.drive_dir('C');
    // Counts the calls, because the check inside the callback would pass unnoticed if the callback
    // never ran.
    int snapped = 0;
    session.on("look", [&] {
        snapped++;
        EXPECT_TRUE(shows_main_screen(Session::screen_now())) << Session::screen_now();
    });
    EXPECT_EQ(session.run("@call:look @snap:start"), 0) << session.message;
    EXPECT_EQ(snapped, 1);
    // The screen text is still there after the run has ended, so it can be compared without a
    // snapshot.
    EXPECT_TRUE(shows_main_screen(session.screen_text)) << session.screen_text;
    std::string snap = read_file_text(session.out_dir + "/start.txt");
    EXPECT_TRUE(shows_main_screen(snap)) << snap;
    // file_size() throws when the file is missing, which GoogleTest also reports as a failure.
    EXPECT_TRUE(std::filesystem::file_size(session.out_dir + "/start.png") > 0);
}

TEST(HeadlessRun, HeldKeysShowInTheShiftStateAndPort60UntilReleased) {
    Session session;
    session.drive_dir('C');
    std::vector<std::pair<uint16_t, uint8_t>> seen;
    // Records the shift state and port 60h at the moment each @call:see is reached, while the
    // program is still running.
    session.on("see", [&] { seen.push_back({sm_shift_state(), port_in(0x60)}); });
    // A typed key's modifier and make code are let go at the quiet after it was taken; a
    // held Esc keeps port 60h at its make code until its release.
    EXPECT_EQ(session.run("@hold:Esc @call:see key:7E83 @call:see @release:Esc @call:see "
                          "Shift+key:7E83 @call:see Shift+\"~\" @call:see"),
              0)
        << session.message;
    // A release sets bit 0x80 on the make code: Esc goes from 0x01 to 0x81, and the "~" key, 0x29,
    // ends as 0xA9. The raw word 7E83 has no make code, so the port keeps the value it had before,
    // with Shift as well as without. The shift state is 0 in each row because Shift is let go
    // before the callback looks.
    const std::pair<uint16_t, uint8_t> expected[] = {
        {0, 0x01}, {0, 0x01}, {0, 0x81}, {0, 0x81}, {0, 0xA9}};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        EXPECT_EQ(seen[i].second, expected[i].second) << i;
    }
}

// The valid @call:count stands before the bad token and still must not run: the whole script is
// parsed before its first step is carried out.
TEST(HeadlessRun, BadTokenStopsTheRunBeforeTheProgramStarts) {
    Session session;
    int calls = 0;
    session.on("count", [&] { calls++; });
    EXPECT_EQ(session.run("@call:count Frobnicate"), 2);
    EXPECT_EQ(calls, 0);
    EXPECT_NE(session.message.find("token 2"), std::string::npos) << session.message;
}

TEST(HeadlessProgram, CloseEndsTheRunAndWritesTheScreenText) {
    TempDir dir;
    std::string home = dir.path + "/home", text = dir.path + "/out.txt",
                png = dir.path + "/out.png";
    std::filesystem::create_directories(home);
    ProcessResult r = run_process({binary_path("kelvar-headless"), "--home", home, "--script",
                                   "@close", "--screen-text", text, "--png", png});
    // Checked apart from the exit code, so that a run which hangs is told from one that ends with
    // an error.
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::string screen = read_file_text(text);
    EXPECT_TRUE(shows_main_screen(screen)) << screen;
    ASSERT_TRUE(std::filesystem::exists(png));
    // A PNG file begins with a byte that is not text, 0x89, and the letters "PNG" follow at index
    // 1.
    EXPECT_EQ(read_file_text(png).substr(1, 3), "PNG");
}

// Covers an unknown option, an option without its value, a script that does not parse and a script
// file that does not exist. Each must end with 2, the value parse_script() returns for a bad
// token, and must print something, so that a caller sees a reason.
TEST(HeadlessProgram, BadOptionsAndTokensExitWithTwo) {
    TempDir dir;
    const std::vector<std::string> bad[] = {
        {"--no-such-option"},
        {"--script"},
        {"--script", "Enter Bogus"},
        {"--script-file", dir.path + "/missing"},
    };
    for (const auto &args : bad) {
        std::vector<std::string> argv = {binary_path("kelvar-headless"), "--home", dir.path};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult r = run_process(argv);
        EXPECT_EQ(r.exit_code, 2) << args[0] << ": " << r.output;
        EXPECT_FALSE(r.output.empty()) << args[0];
    }
    // The position reaches the user through the program's output: "Enter " is 6 characters long,
    // so the second token starts at offset 6.
    ProcessResult r = run_process({binary_path("kelvar-headless"), "--script", "Enter Bogus"});
    EXPECT_NE(r.output.find("token 2 at offset 6"), std::string::npos) << r.output;
    ProcessResult help = run_process({binary_path("kelvar-headless"), "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("--script"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("--drive"), std::string::npos) << help.output;
}

} // namespace
