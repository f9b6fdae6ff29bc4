// Drive keys, the history step and the user keys through whole runs: each key's directory
// and what the window then shows, Shift+Esc walking back through the history, and the
// configuration lines that the Shift and Ctrl function keys and the character keys run.
#include <gtest/gtest.h>

#include <string>

#include "keys_session.h"

namespace {

// Both windows on "/Palmtop" (C:\T, holding PFILE.TXT), drive D mapped with DFILE.TXT,
// drives A and E unmapped.
struct DriveRun : KeysRun {
    explicit DriveRun(const std::string &settings = "")
        : KeysRun("%P 100\r\n%W 111\r\n" + settings) {
        file("T/PFILE.TXT");
        write_file_text(session.drive_dir('D') + "/DFILE.TXT", "d");
        start_in("/Palmtop");
    }
};

struct DriveCase {
    const char *name;
    const char *keys;
    const char *path;
    const char *shown; // an entry's text on the screen
};

class DriveKeys : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveKeys, ShowTheirDrive) {
    const DriveCase &c = GetParam();
    DriveRun run;
    Look look = run_and_look(run, c.keys);
    EXPECT_EQ(look.path, c.path);
    EXPECT_TRUE(screen_shows(look.screen, std::string("10 12 0808 0|") + c.path)) << look.screen;
    EXPECT_TRUE(screen_shows(look.screen, std::string("0A0B 1|") + c.shown)) << look.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DriveKeys,
    ::testing::Values(DriveCase{"ThreeIsC", "\"3\"", "C:\\", "T  "},
                      DriveCase{"FourIsD", "\"4\"", "D:\\", "DFILE   .TXT"},
                      DriveCase{"OneIsAAndNotReady", "\"1\"", "A:\\", "Not Ready"},
                      DriveCase{"FiveIsEAndNotReady", "\"5\"", "E:\\", "Not Ready"},
                      DriveCase{"ZeroIsThePalmtopDirectory", "\"4\" \"0\"", "/Palmtop",
                                "PFILE   .TXT"},
                      DriveCase{"TwoIsNoDriveKey", "\"2\"", "/Palmtop", "PFILE   .TXT"}),
    [](const ::testing::TestParamInfo<DriveCase> &info) { return std::string(info.param.name); });

// Shift+Esc steps back one history entry further on each press in a row; an empty entry
// leaves the window where it is; any other key in between starts again at entry 1.
TEST(HistoryStep, WalksBackOnePressAtATime) {
    DriveRun run;
    std::vector<std::string> seen;
    run.session.on("look", [&] { seen.push_back(navigation.history[0].path); });
    // The history is A:\, D:\, C:\, /Palmtop before the first step.
    run.run("\"3\" \"4\" \"1\" Shift+Esc @call:look Shift+Esc @call:look Shift+Esc @call:look "
            "Shift+Esc @call:look Down Shift+Esc @call:look");
    EXPECT_EQ(seen, (std::vector<std::string>{"D:\\", "C:\\", "/Palmtop", "/Palmtop", "C:\\"}));
    EXPECT_EQ(app.current_key, 0x011B);
}

// With both windows shown on different directories entry 1 is the other window's path: the
// first step skips it.
TEST(HistoryStep, StartsAtEntryTwoBesideAnotherDirectory) {
    DriveRun run("%W 11111\r\n");
    std::string entry_one;
    run.session.on("before", [&] { entry_one = navigation.history[1].path; });
    Look look = run_and_look(run, "\"3\" \"4\" @call:before Shift+Esc");
    EXPECT_EQ(entry_one, "/Palmtop");
    EXPECT_EQ(look.path, "C:\\");
}

// Lines of the user definitions: the Special items, the two "=c" lines (only the first
// counts), a capital key letter that no key reaches, and a line that needs Shift.
constexpr const char *USER_LINES = "%0,,$p C:\\ZERO#Tenth\r\n"
                                   "%1,,$p C:\\ONE#First\r\n"
                                   "%3,,$p C:\\THREE#Third\r\n"
                                   "=C,,$p C:\\WRONG#Capital\r\n"
                                   "=c,,$p C:\\CEE#Cee\r\n"
                                   "=c,,$p C:\\SECOND#Again\r\n"
                                   "=d,t,$p C:\\SHIFTED#Shifted\r\n";

struct UserCase {
    const char *name;
    const char *keys;
    const char *path;
};

class UserKeys : public ::testing::TestWithParam<UserCase> {};

TEST_P(UserKeys, RunTheirConfigurationLine) {
    const UserCase &c = GetParam();
    DriveRun run(USER_LINES);
    Look look = run_and_look(run, c.keys);
    EXPECT_EQ(look.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UserKeys,
    ::testing::Values(UserCase{"ShiftF10RunsTheZeroLine", "Shift+F10", "C:\\ZERO"},
                      UserCase{"CtrlF10RunsTheZeroLine", "Ctrl+F10", "C:\\ZERO"},
                      UserCase{"ShiftF1RunsTheOneLine", "Shift+F1", "C:\\ONE"},
                      UserCase{"CtrlF3RunsTheThreeLine", "Ctrl+F3", "C:\\THREE"},
                      UserCase{"ShiftF2WithoutLineDoesNothing", "Shift+F2", "/Palmtop"},
                      UserCase{"CtrlCRunsTheFirstCLine", "Ctrl+\"c\"", "C:\\CEE"},
                      UserCase{"CapitalCRunsTheLowerCaseLine", "Shift+\"c\"", "C:\\CEE"},
                      UserCase{"KeyWithoutLineDoesNothing", "Ctrl+\"x\"", "/Palmtop"},
                      UserCase{"LineThatNeedsShiftHolds", "Shift+Ctrl+\"d\"", "C:\\SHIFTED"},
                      UserCase{"LineThatNeedsShiftFails", "Ctrl+\"d\"", "/Palmtop"}),
    [](const ::testing::TestParamInfo<UserCase> &info) { return std::string(info.param.name); });

} // namespace
