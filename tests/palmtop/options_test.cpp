// The palmtop's options, its settings file and first-run provisioning of drives C and D.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "palmtop/dos.h"
#include "palmtop/dos_host.h"
#include "palmtop/palmtop.h"
#include "support/session.h"

namespace {

// One call of the parser. The arguments have no program name in front, so parsing starts at index
// 0. The result is 1 for an option taken, 0 for one that is not the palmtop's and -1 for a bad
// value. The index moves only on 1: by two when the value is a separate argument, by one when it
// is joined with an equals sign.
struct ParseCase {
    std::vector<std::string> args;
    int result;        // of palmtop_parse_option
    int next_index;    // where *index is afterwards
    std::string check; // a summary of the options afterwards
};

// Leaves out whatever is unset, so an empty string means that the parser changed none of these
// fields. That is how the cases check that refused and foreign options leave no trace.
std::string summary(const PalmtopOptions &o) {
    std::string s;
    for (const auto &[l, d] : o.drives)
        s += std::string("drive ") + l + "=" + d + ";";
    for (const auto &[l, n] : o.labels)
        s += std::string("label ") + l + "=" + n + ";";
    if (o.heap_bytes) s += "heap " + std::to_string(o.heap_bytes) + ";";
    if (!o.home.empty()) s += "home " + o.home + ";";
    if (!o.serial_device.empty()) s += "serial " + o.serial_device + ";";
    if (!o.cable.empty()) s += "cable " + o.cable + ";";
    if (o.cable_baud) s += "baud " + std::to_string(o.cable_baud) + ";";
    return s;
}

TEST(PalmtopOptions, ParsesEachOptionInBothForms) {
    // The value is split at its first equals sign, so C=/a=b names the directory /a=b, and a
    // lower-case drive letter is stored as a capital. An option's name must match whole:
    // --driveway is not --drive. Labels hold at most 11 characters, and a TCP cable needs both a
    // host and a port that fits 16 bits, which 99999 does not.
    const ParseCase cases[] = {
        {{"--drive", "C=/data/c"}, 1, 2, "drive C=/data/c;"},
        {{"--drive=d=rel/dir"}, 1, 1, "drive D=rel/dir;"},
        {{"--drive", "C=/a=b"}, 1, 2, "drive C=/a=b;"},
        {{"--label", "C=PalmDisk"}, 1, 2, "label C=PalmDisk;"},
        {{"--label=E=MY DISK"}, 1, 1, "label E=MY DISK;"},
        {{"--heap", "300000"}, 1, 2, "heap 300000;"},
        {{"--heap=65536"}, 1, 1, "heap 65536;"},
        {{"--home", "/tmp/h"}, 1, 2, "home /tmp/h;"},
        {{"--serial=/dev/ttyS0"}, 1, 1, "serial /dev/ttyS0;"},
        {{"--cable", "unix:/tmp/link.sock"}, 1, 2, "cable unix:/tmp/link.sock;"},
        {{"--cable=tcp:localhost:4000"}, 1, 1, "cable tcp:localhost:4000;"},
        {{"--cable-baud", "19200"}, 1, 2, "baud 19200;"},
        // Not the palmtop's: left for the caller.
        {{"--script", "x"}, 0, 0, ""},
        {{"file.txt"}, 0, 0, ""},
        {{"--driveway=1"}, 0, 0, ""},
        // Bad values.
        {{"--drive"}, -1, 0, ""},
        {{"--drive="}, -1, 0, ""},
        {{"--drive", "1=/x"}, -1, 0, ""},
        {{"--drive", "C:/x"}, -1, 0, ""},
        {{"--drive", "C="}, -1, 0, ""},
        {{"--label", "C=PALMTOPDISK1"}, -1, 0, ""}, // 12 characters
        {{"--label", "C=A.B"}, -1, 0, ""},
        {{"--heap", "12k"}, -1, 0, ""},
        {{"--heap", "-5"}, -1, 0, ""},
        {{"--heap", "99999999999999999999999"}, -1, 0, ""},
        {{"--home="}, -1, 0, ""},
        {{"--cable", "serial:/dev/x"}, -1, 0, ""},
        {{"--cable", "unix:"}, -1, 0, ""},
        {{"--cable", "tcp:host"}, -1, 0, ""},
        {{"--cable", "tcp:host:99999"}, -1, 0, ""},
        {{"--cable", "tcp::80"}, -1, 0, ""},
        {{"--cable-baud", "fast"}, -1, 0, ""},
    };
    for (const ParseCase &t : cases) {
        std::vector<char *> argv;
        // The parser takes writable char pointers as main receives them, so they point into a copy
        // of the case's strings. The copy must not grow or change while argv is in use.
        std::vector<std::string> args = t.args;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        PalmtopOptions options;
        std::string error;
        int index = 0;
        int r = palmtop_parse_option(static_cast<int>(args.size()), argv.data(), &index, &options,
                                     &error);
        std::string label = t.args[0] + (t.args.size() > 1 ? " " + t.args[1] : "");
        EXPECT_EQ(r, t.result) << label;
        EXPECT_EQ(index, t.next_index) << label;
        EXPECT_EQ(summary(options), t.check) << label;
        // An error text has to appear exactly when the result is -1, so a foreign option must not
        // leave one either.
        EXPECT_EQ(error.empty(), r != -1) << label << ": " << error;
    }
}

TEST(PalmtopOptions, RepeatedDrivesAndALoopOverArguments) {
    std::vector<std::string> args = {"prog",         "--drive", "C=/c",  "--other",
                                     "--drive=E=/e", "--label", "E=DATA"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    PalmtopOptions options;
    std::string error;
    std::vector<std::string> others;
    // The parser moves i past what it takes, so the caller steps on only for a 0. Here i goes 1,
    // 3, 4, 5, 7. A -1 leaves i where it is, and without the assertion the loop would never end.
    for (int i = 1; i < static_cast<int>(argv.size());) {
        int r =
            palmtop_parse_option(static_cast<int>(argv.size()), argv.data(), &i, &options, &error);
        ASSERT_GE(r, 0) << error;
        if (r == 0) others.push_back(argv[i++]);
    }
    EXPECT_EQ(summary(options), "drive C=/c;drive E=/e;label E=DATA;");
    EXPECT_EQ(others, std::vector<std::string>{"--other"});
    EXPECT_NE(std::string(palmtop_options_help()).find("--drive X=DIR"), std::string::npos);
}

// Gives each test a new directory tree with its own user home, so that starting the palmtop cannot
// touch the real one. The palmtop's home is only named, not created, because making it is part of
// what is tested.
class PalmtopStart : public ::testing::Test {
  protected:
    std::string base, home, user;

    void SetUp() override {
        // A writable array, since mkdtemp replaces the six X characters in place with the name it
        // chose.
        char templ[] = "/tmp/kelvar-start-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        base = templ;
        home = base + "/kelvar-home";
        user = base + "/user";
        mkdir(user.c_str(), 0777);
        setenv("HOME", user.c_str(), 1);
        // A value inherited from the environment would take precedence over HOME when the default
        // home is chosen.
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        // The palmtop is stopped and the drives are reset before the directories they map are
        // deleted.
        palmtop_stop();
        dos_reset();
        (void)std::system(("rm -rf '" + base + "'").c_str());
    }
    std::string text(const std::string &path) { return read_file_text(path); }
    bool exists(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

TEST_F(PalmtopStart, FirstRunMakesDriveCAndMapsTheUsersHomeAsD) {
    PalmtopOptions options;
    options.home = home;
    std::string error;
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_EQ(dos_drive_root('C'), home + "/C");
    EXPECT_EQ(dos_drive_root('D'), user);
    EXPECT_EQ(dos_drive_root('E'), "");
    // Drives count from zero for A, so 2 is C.
    EXPECT_EQ(dos_current_drive(), 2);
    std::string env = home + "/C/_dat/kelvar.env";
    ASSERT_TRUE(exists(env));
    EXPECT_TRUE(exists(home + "/C/_dat/tmp"));
    std::string starter = text(env);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with the line. Lines end in CR LF as in a DOS file.
    EXPECT_EQ(starter.rfind("%T,0,C:\\_DAT\\TMP\r\n", 0), 0u) << starter;
    EXPECT_NE(starter.find("%Z C:\\_DAT\r\n"), std::string::npos);
    // Through DOS the file is where the configuration is looked for.
    uint16_t h;
    // The host file has a lower-case name and is opened with capitals, so the lookup must ignore
    // case.
    ASSERT_EQ(dos_open("C:\\_DAT\\KELVAR.ENV", 0, &h), DOS_OK);
    dos_close(h);

    // A second start never overwrites what the user changed, nor adds twins of any case.
    palmtop_stop();
    { std::ofstream(env, std::ios::binary) << "%Y 21\r\n"; }
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_EQ(text(env), "%Y 21\r\n");
    palmtop_stop();
    // On a host that tells case apart, a plain check for _dat would now miss the directory and
    // make a second one beside it. The start must find _DAT as DOS would and leave it alone.
    ASSERT_EQ(rename((home + "/C/_dat").c_str(), (home + "/C/_DAT").c_str()), 0);
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_FALSE(exists(home + "/C/_dat"));
    EXPECT_EQ(text(home + "/C/_DAT/kelvar.env"), "%Y 21\r\n");
}

TEST_F(PalmtopStart, HomeDefaultsToTheXdgDataDirectory) {
    PalmtopOptions options;
    std::string error;
    // With no home given, XDG_DATA_HOME decides. Once it is unset, the second start falls back to
    // .local/share under HOME. The variables are read at each start, so the palmtop has to be
    // stopped and started again.
    setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_EQ(dos_drive_root('C'), base + "/xdg/kelvar/C");
    palmtop_stop();
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_EQ(dos_drive_root('C'), user + "/.local/share/kelvar/C");
}

TEST_F(PalmtopStart, SettingsFileWithCommandLineOverIt) {
    // The settings file lies inside the palmtop's home, so the directory must exist before the
    // start would make it.
    mkdir(home.c_str(), 0777);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the start reads it. Its lines also try a comment, leading blanks, a CR before the
    // line end and an empty line.
    std::ofstream(home + "/palmtop.ini") << "# the palmtop's drives\n"
                                         << "drive C=" << base << "/ini-c\n"
                                         << "  drive E=~/e-drive\r\n"
                                         << "label C=fromini\n"
                                         << "\n"
                                         << "heap 300000\n";
    PalmtopOptions options;
    options.home = home;
    // The command line wins letter by letter: it replaces drive E and the label of C, while drive
    // C still comes from the file.
    options.drives = {{'E', base + "/cmd-e"}};
    options.labels = {{'C', "CMDLINE"}};
    std::string error;
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_EQ(dos_drive_root('C'), base + "/ini-c");
    EXPECT_EQ(dos_drive_root('E'), base + "/cmd-e");
    EXPECT_EQ(dos_drive_root('D'), ""); // drives were named: no defaults
    EXPECT_EQ(dos_label_name('C'), "CMDLINE");
    EXPECT_FALSE(exists(base + "/ini-c")); // a named drive is not provisioned
    EXPECT_FALSE(dos_drive_ready('C'));

    palmtop_stop();
    // With no drive on the command line, the file's own E counts again, and its tilde stands for
    // HOME.
    options.drives.clear();
    ASSERT_EQ(palmtop_start(options, &error), 0) << error;
    EXPECT_EQ(dos_drive_root('E'), user + "/e-drive");
}

TEST_F(PalmtopStart, AMalformedSettingsFileStopsTheStartWithItsLine) {
    mkdir(home.c_str(), 0777);
    std::ofstream(home + "/palmtop.ini") << "drive C=/x\nlabel C=WAY TOO LONG LABEL\n";
    PalmtopOptions options;
    options.home = home;
    std::string error;
    EXPECT_NE(palmtop_start(options, &error), 0);
    EXPECT_NE(error.find("palmtop.ini:2"), std::string::npos) << error;
}

TEST_F(PalmtopStart, AHomeThatCannotBeMadeIsReported) {
    // A directory cannot be made beneath a plain file, whatever rights the user has, so this fails
    // even for root, where a write-protected directory would not.
    std::ofstream(base + "/plainfile") << "x";
    PalmtopOptions options;
    options.home = base + "/plainfile/home";
    std::string error;
    EXPECT_NE(palmtop_start(options, &error), 0);
    EXPECT_NE(error.find("home"), std::string::npos) << error;
}

} // namespace
