// The palmtop's command interpreter on temporary drives: which arguments a program receives
// for DOS paths, relative names, response files, aliases and wildcards; names full of
// characters a host shell would act on; unknown programs; MAXDOS and COMMAND; redirection and
// pipes; and COMMAND /K with an interactive shell on the console answering typed keys.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "palmtop/command_interpreter.h"
#include "palmtop/console.h"
#include "palmtop/dos_test_tree.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace {

// Each argument of printf's output in brackets, one per line.
const char *const SHOW = "printf \"[%s]\\n\" ";

class Interpreter : public DosTree {
  protected:
    std::string doc;

    void SetUp() override {
        DosTree::SetUp();
        interpreter_reset();
        system_manager_reset();
        screen_reset();
        doc = c + "/doc";
        mkdir(doc.c_str(), 0777);
        host_file(doc + "/report.txt", "b\na\n");
        host_file(doc + "/Long Name File.txt", "long");
        host_file(doc + "/.secret.txt", "hidden");
        host_file(doc + "/verylong", "cut");
        host_file(d + "/data.bin", "data");
        ASSERT_EQ(dos_change_dir("C:\\DOC"), DOS_OK);
    }

    void TearDown() override {
        palmtop_set_host(PalmtopHost{});
        DosTree::TearDown();
    }

    // Runs a line without the console; returns what its programs wrote.
    std::string run(const std::string &line, int *result = nullptr) {
        char name[] = "/tmp/kelvar-interp-out-XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        int r = interpreter_run_line(line.c_str(), nullptr, fd);
        if (result) *result = r;
        close(fd);
        std::string out = host_text(name);
        unlink(name);
        return out;
    }

    // The DOS name the emulated DOS shows for a host name of the current directory.
    std::string dos_name_of(const std::string &host_name) {
        for (const std::string &name : find_all("*.*", 0))
            if (dos_text(name.c_str()) == host_text(doc + "/" + host_name)) return name;
        return "";
    }
};

struct ArgumentCase {
    const char *word;     // a word of the line (after the printf format)
    const char *expected; // the argument printf gets; "<C>" and "<D>" stand for the drives
};

// Words that name DOS paths become host paths (relative ones stay relative to the directory
// the program runs in); anything else reaches the program exactly as written.
const ArgumentCase ARGUMENT_CASES[] = {
    {"C:\\DOC\\REPORT.TXT", "<C>/doc/report.txt"},
    {"c:\\doc\\report.txt", "<C>/doc/report.txt"},
    {"REPORT.TXT", "report.txt"},
    {"..\\DOC\\REPORT.TXT", "report.txt"},
    {"\\DOC\\REPORT.TXT", "<C>/doc/report.txt"},
    {"@REPORT.TXT", "@report.txt"},
    {"@C:\\DOC\\REPORT.TXT", "@<C>/doc/report.txt"},
    {"D:DATA.BIN", "<D>/data.bin"},
    {"C:\\DOC\\NEW.LZH", "<C>/doc/new.lzh"}, // an archive still to be made
    {"C:\\DOC", "<C>/doc"},
    {"NOFILE.TXT", "NOFILE.TXT"},
    {"/C", "/C"},
    {"-x", "-x"},
    {"\"C:\\DOC\\REPORT.TXT\"", "C:\\DOC\\REPORT.TXT"}, // quotes keep a word literal
    {"Z:\\X.TXT", "Z:\\X.TXT"},                         // no such drive
    {"verylongword", "verylongword"}, // not cut to VERYLONG, which exists
    {"*.XYZ", "*.XYZ"},               // a pattern without matches stays
};

TEST_F(Interpreter, WordsThatNameDosPathsBecomeHostPaths) {
    for (const ArgumentCase &test : ARGUMENT_CASES) {
        std::string expected = test.expected;
        for (auto [mark, root] : {std::pair<std::string, std::string>{"<C>", c}, {"<D>", d}}) {
            size_t at = expected.find(mark);
            if (at != std::string::npos) expected.replace(at, mark.size(), root);
        }
        EXPECT_EQ(run(SHOW + std::string(test.word)), "[" + expected + "]\n") << test.word;
    }
}

TEST_F(Interpreter, AliasOfALongNameBecomesTheLongHostName) {
    std::string alias = dos_name_of("Long Name File.txt");
    ASSERT_NE(alias, "");
    ASSERT_NE(alias, "LONG NAME FILE.TXT");
    EXPECT_EQ(run(SHOW + alias), "[Long Name File.txt]\n");
    EXPECT_EQ(run(SHOW + std::string("C:\\DOC\\") + alias), "[" + doc + "/Long Name File.txt]\n");
}

TEST_F(Interpreter, WildcardsExpandToTheHostNamesOfTheirDosMatches) {
    // Hidden entries are left out, as DOS leaves them out of its searches.
    EXPECT_EQ(run(SHOW + std::string("*.TXT")), "[Long Name File.txt]\n[report.txt]\n");
    EXPECT_EQ(run(SHOW + std::string("C:\\DOC\\R?PORT.*")), "[" + doc + "/report.txt]\n");
    EXPECT_EQ(run(SHOW + std::string("\"*.TXT\"")), "[*.TXT]\n");
    // A match that begins with "-" cannot be read as an option.
    host_file(doc + "/-rf.txt", "");
    EXPECT_EQ(run(SHOW + std::string("-*.TXT")), "[-*.TXT]\n");
    EXPECT_EQ(run(SHOW + std::string("?RF.TXT")), "[./-rf.txt]\n");
}

TEST_F(Interpreter, NamesWithShellCharactersAreOneLiteralArgumentAndRunNothing) {
    host_file(doc + "/$(ID).TXT", "x");
    host_file(doc + "/A&B.TXT", "y");
    host_file(doc + "/`PWD`.TXT", "z");
    EXPECT_EQ(run(SHOW + std::string("$(ID).TXT A&B.TXT `PWD`.TXT")),
              "[$(ID).TXT]\n[A&B.TXT]\n[`PWD`.TXT]\n");
    EXPECT_EQ(run(SHOW + std::string("A*.TXT $*.TXT")), "[A&B.TXT]\n[$(ID).TXT]\n");
    // Unmatched text with the same characters is passed on as it is, never interpreted.
    EXPECT_EQ(run(SHOW + std::string("$(touch) ;x &y")), "[$(touch)]\n[;x]\n[&y]\n");
    EXPECT_FALSE(host_exists(doc + "/touch"));
}

TEST_F(Interpreter, UnknownProgramGivesAShortMessageAndFails) {
    int result = 0;
    std::string out = run("NOSUCHPROGRAM REPORT.TXT", &result);
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find(BAD_COMMAND_TEXT), std::string::npos) << out;
    EXPECT_EQ(interpreter_exit_code(), 1);

    // On the console the message is on the text screen.
    EXPECT_EQ(interpreter_run("/C NOSUCHPROGRAM"), 1);
    EXPECT_NE(screen_text_dump().find(BAD_COMMAND_TEXT), std::string::npos)
        << screen_text_dump();
    EXPECT_FALSE(screen_text_mode());
}

TEST_F(Interpreter, ProgramsAreFoundByDosNamesAndExitCodesKept) {
    int result = -1;
    EXPECT_EQ(run("PRINTF.EXE \"[%s]\\n\" A", &result), "[A]\n");
    EXPECT_EQ(result, 0);
    run("FALSE", &result);
    EXPECT_EQ(result, 0); // it ran; its exit code is its own
    EXPECT_EQ(interpreter_exit_code(), 1);
    run("true");
    EXPECT_EQ(interpreter_exit_code(), 0);
    EXPECT_EQ(interpreter_run_line("   ", nullptr, CHILD_NO_OUTPUT), -1);
}

TEST_F(Interpreter, MaxdosAndCommandInFrontRunTheRest) {
    const char *lines[] = {
        "MAXDOS printf \"[%s]\\n\" REPORT.TXT",
        "MAXDOS COMMAND /C printf \"[%s]\\n\" REPORT.TXT",
        "COMMAND /C MAXDOS printf \"[%s]\\n\" REPORT.TXT",
        "C:\\COMMAND.COM /C printf \"[%s]\\n\" REPORT.TXT",
    };
    for (const char *line : lines)
        EXPECT_EQ(run(line), "[report.txt]\n") << line;
}

TEST_F(Interpreter, RedirectionAndPipesWithDosPaths) {
    EXPECT_EQ(run("printf \"[%s]\\n\" REPORT.TXT > C:\\DOC\\OUT.TXT"), "");
    EXPECT_EQ(host_text(doc + "/out.txt"), "[report.txt]\n");
    EXPECT_EQ(dos_text("C:\\DOC\\OUT.TXT"), "[report.txt]\n"); // DOS sees the new file at once
    run("printf more>>OUT.TXT");
    EXPECT_EQ(host_text(doc + "/out.txt"), "[report.txt]\nmore");
    EXPECT_EQ(run("sort < REPORT.TXT | head -n 1"), "a\n");
    EXPECT_EQ(run("printf x > NUL"), "");

    int result = 0;
    EXPECT_NE(run("printf x > Z:\\OUT.TXT", &result).find("File creation error"), std::string::npos);
    EXPECT_EQ(result, 1);
    EXPECT_NE(run("sort < NOFILE.TXT", &result).find("File not found"), std::string::npos);
    EXPECT_EQ(result, 1);
    for (const char *bad : {"printf x >", "| sort", "printf x | | sort"}) {
        EXPECT_NE(run(bad, &result).find("Syntax error"), std::string::npos) << bad;
        EXPECT_EQ(result, 1) << bad;
    }
}

TEST_F(Interpreter, RunsInTheDirectoryGiven) {
    EXPECT_EQ(run("pwd"), doc + "\n");
    char name[] = "/tmp/kelvar-interp-out-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(interpreter_run_line("pwd", "D:\\", fd), 0);
    close(fd);
    EXPECT_EQ(host_text(name), d + "\n");
    unlink(name);
    EXPECT_EQ(interpreter_run_line("pwd", "C:\\NODIR", CHILD_NO_OUTPUT), 1);
}

// Keys typed by the front-end whenever the console's child has gone quiet.
std::deque<uint16_t> typed_keys;
std::string screen_seen;

void type_next_key(int) {
    screen_seen = screen_text_dump();
    if (typed_keys.empty()) return;
    palmtop_type_key(typed_keys.front());
    typed_keys.pop_front();
}

void queue_text(const std::string &text) {
    for (char ch : text)
        typed_keys.push_back(ch == '\r' ? 0x1C0D : uint16_t(uint8_t(ch)));
}

TEST_F(Interpreter, CommandKeepsAnInteractiveShellUntilTheUserLeavesIt) {
    setenv("SHELL", "/bin/sh", 1);
    PalmtopHost host;
    host.quiet = type_next_key;
    palmtop_set_host(host);
    typed_keys.clear();
    queue_text("echo in-$((6*7))\rexit\r");

    EXPECT_EQ(interpreter_run("/K printf \"[%s]\\n\" REPORT.TXT"), 0);
    EXPECT_TRUE(typed_keys.empty());
    std::string text = screen_text_dump();
    // The line ran first, in the DOS directory, then the shell answered what was typed.
    EXPECT_NE(text.find("[report.txt]"), std::string::npos) << text;
    EXPECT_NE(text.find("in-42"), std::string::npos) << text;
    EXPECT_FALSE(screen_text_mode());

    // A lone COMMAND is the shell alone, in the current directory.
    typed_keys.clear();
    queue_text("pwd\rexit\r");
    EXPECT_EQ(interpreter_run(""), 0);
    EXPECT_NE(screen_text_dump().find(doc), std::string::npos) << screen_text_dump();
}

} // namespace
