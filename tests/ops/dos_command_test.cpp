// DOS commands and commands for the linked machine: the command text handed to the command
// interpreter (COMMAND /K, the memory check with MAXDOS, the switch), the screen's text mode
// and its hand-back, the window re-read that follows; commands on the linked machine through
// kelvar-link, and the starter configuration's editor and command prompt.
#include "ops/dos_command.h"

#include <deque>
#include <string>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "link/link_request.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "link/remote_session.h"
#include "ops/command_line.h"
#include "ops/ops_drives.h"
#include "palmtop/command_interpreter.h"
#include "palmtop/console.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "support/session.h"

namespace {

using ops_test::Drives;

// A whole run: the start-up command is a DOS command that makes a file; afterwards the
// application has the screen again and the window, re-read at once, lists the new file.
TEST(DosCommandRun, StartUpCommandRunsAndTheWindowShowsItsFile) {
    Session session;
    std::string c = session.drive_dir('C');
    ops_test::fs::create_directories(c + "/kelvar");
    ops_test::fs::create_directories(c + "/work");
    write_file_text(c + "/kelvar/kelvar.env", "%Z C:\\WORK\r\n%O,,printf made > MADE.TXT\r\n");
    ASSERT_EQ(session.run(""), 0) << session.message;
    EXPECT_EQ(read_file_text(c + "/work/made.txt"), "made");
    EXPECT_EQ(dos_exec_log().tail, "/C printf made > MADE.TXT");
    EXPECT_TRUE(session.contains("|  Kelvar")) << session.screen_text;
    EXPECT_TRUE(session.contains("|Dos")) << session.screen_text;
    EXPECT_TRUE(session.contains("made.txt") || session.contains("MADE.TXT")) << session.screen_text;
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
}

// Keys typed whenever the child on the console has gone quiet.
std::deque<uint16_t> typed_keys;
bool text_mode_seen = false;
std::string console_seen; // the screen's text at the last quiet moment of the console

void type_next_key(int) {
    text_mode_seen = text_mode_seen || screen_text_mode();
    if (console_active()) console_seen = screen_text_dump();
    if (typed_keys.empty()) return;
    palmtop_type_key(typed_keys.front());
    typed_keys.pop_front();
}

void queue_text(const std::string &text) {
    for (char ch : text)
        typed_keys.push_back(ch == '\r' ? 0x1C0D : uint16_t(uint8_t(ch)));
}

class DosCommand : public Drives {
  protected:
    void SetUp() override {
        Drives::SetUp();
        interpreter_reset();
        reset_command_line();
        navigation = NavigationState{};
        std::strcpy(current_path, "C:\\");
        ASSERT_EQ(dos_change_dir("C:\\"), DOS_OK);
        setenv("SHELL", "/bin/sh", 1);
        PalmtopHost host;
        host.quiet = type_next_key;
        palmtop_set_host(host);
        typed_keys.clear();
        text_mode_seen = false;
        console_seen.clear();
    }
    void TearDown() override {
        palmtop_set_host(PalmtopHost{});
        Drives::TearDown();
    }

    // Runs `line` as a DOS command with `options` and `free_kb` KB of free memory; returns the
    // command tail the interpreter was given.
    std::string tail_for(const char *line, const char *options, size_t free_kb, int keep = 0) {
        std::strcpy(command_request.options, options);
        palmtop_set_heap_limit(free_kb * 1024);
        EXPECT_EQ(run_dos_command(line, keep), 0);
        return dos_exec_log().tail;
    }
};

struct MemoryCase {
    const char *options;
    size_t free_kb;
    const char *tail;
};

// With no number (or one below 48) only less than 25 KB free puts MAXDOS in front; a number
// is the KB the command needs, compared with what is free less the 26 KB the program keeps.
const MemoryCase MEMORY_CASES[] = {
    {"", 20, "/C MAXDOS true"},     {"", 24, "/C MAXDOS true"},
    {"", 25, "/C true"},            {"", 300, "/C true"},
    {"200", 150, "/C MAXDOS true"}, {"200", 300, "/C true"},
    {"200", 226, "/C true"},        {"200", 225, "/C MAXDOS true"},
    {"30", 30, "/C true"},          {" 60x", 80, "/C MAXDOS true"},
    {"x200", 150, "/C true"},
};

TEST_F(DosCommand, MemoryCheckPutsMaxdosInFront) {
    for (const MemoryCase &test : MEMORY_CASES)
        EXPECT_EQ(tail_for("true", test.options, test.free_kb), test.tail)
            << "options \"" << test.options << "\", " << test.free_kb << " KB free";
    EXPECT_EQ(dos_exec_log().program, PALMTOP_COMSPEC);
}

TEST_F(DosCommand, KeepShellRunsThroughCommandKAndTheShellStaysUntilLeft) {
    ops_test::fs::path c = root / "c";
    std::ofstream(c / "a.txt") << "a";
    std::ofstream(c / "b.txt") << "b";
    std::ofstream(c / "c.doc") << "c";
    queue_text("echo still-$((40+2))\rexit\r");
    EXPECT_EQ(tail_for("ls *.TXT", "", 300, 1), "/C COMMAND /K ls *.TXT");
    EXPECT_TRUE(typed_keys.empty());
    EXPECT_TRUE(text_mode_seen);
    const std::string &text = console_seen;
    EXPECT_NE(text.find("a.txt"), std::string::npos) << text;
    EXPECT_EQ(text.find("c.doc"), std::string::npos) << text;
    EXPECT_NE(text.find("still-42"), std::string::npos) << text;
    // Afterwards the application has the screen again: nothing of the console is left.
    EXPECT_FALSE(screen_text_mode());
    EXPECT_EQ(screen_text_dump().find("still-42"), std::string::npos) << screen_text_dump();

    // With little memory MAXDOS comes first, in front of COMMAND /K.
    queue_text("exit\r");
    EXPECT_EQ(tail_for("ls", "", 20, 1), "/C MAXDOS COMMAND /K ls");
}

// Options in the line itself set the keep-shell flag: both forms run through COMMAND /K.
TEST_F(DosCommand, LineOptionKRunsTheLineThroughCommandK) {
    palmtop_set_heap_limit(300 * 1024);
    const char *lines[][2] = {{"dir *.TXT|k", "/C COMMAND /K dir *.TXT"},
                              {"k||dir", "/C COMMAND /K dir"},
                              {"dir", "/C dir"}};
    for (auto &test : lines) {
        char line[COMMAND_LINE_SIZE];
        std::strcpy(line, test[0]);
        command_request.options[0] = 0;
        queue_text("exit\r");
        EXPECT_EQ(run_command_line(line, 0), 0) << test[0];
        EXPECT_EQ(dos_exec_log().tail, test[1]) << test[0];
        typed_keys.clear();
    }
    // A line for the linked machine never reaches the interpreter; with no linked machine
    // it fails.
    char linked[COMMAND_LINE_SIZE] = "*CHKDSK";
    int runs = dos_exec_log().runs;
    EXPECT_EQ(run_command_line(linked, 0), 1);
    EXPECT_EQ(dos_exec_log().runs, runs);
}

TEST_F(DosCommand, AfterTheChildTheScreenIsTakenBackAndTheWindowReRead) {
    uint16_t segment = cpu_data_segment();
    int resumes = application_log().resumes;
    app.run_state = 1;
    command_line.immediate_reread = 0;
    EXPECT_EQ(run_dos_command("printf done", 0), 0);
    EXPECT_NE(cpu_data_segment(), segment);
    for (int i = 0; i < FAR_POINTER_COUNT; i++)
        EXPECT_EQ(far_pointer_table[i]->segment, cpu_data_segment()) << i;
    EXPECT_EQ(application_log().resumes, resumes + 1);
    EXPECT_EQ(application_log().context_block, context_block);
    EXPECT_EQ(app.run_state, 1);
    EXPECT_EQ(navigation.full_redraw, 1);
    EXPECT_EQ(command_line.immediate_reread, 1);
    EXPECT_FALSE(screen_text_mode());

    // A remote window is re-read by the idle loop, not at once.
    std::strcpy(current_path, "*C:\\DOC");
    EXPECT_EQ(run_dos_command("true", 0), 0);
    EXPECT_EQ(command_line.immediate_reread, 0);
}

TEST_F(DosCommand, FailingCommandsAreNotReported) {
    EXPECT_EQ(run_dos_command("NOSUCHPROGRAM", 0), 0);
    EXPECT_EQ(run_dos_command("false", 0), 0);
    EXPECT_EQ(dos_exec_log().runs, 2);
}

TEST_F(DosCommand, InterpreterIsTheOneComspecNames) {
    dos_set_environment("COMSPEC", "");
    EXPECT_EQ(run_dos_command("true", 0), 0);
    EXPECT_EQ(dos_exec_log().program, "COMMAND");
    EXPECT_EQ(dos_exec_log().tail, "/C true");
}

// ---- Commands for the linked machine, through kelvar-link ---------------------------------------

class LinkedCommand : public DosCommand {
  protected:
    remote::Session link;

    void SetUp() override {
        DosCommand::SetUp();
        ops_test::fs::create_directories(link.drive + "/work");
        ops_test::fs::create_directories(link.drive + "/other");
        std::strcpy(remote_dir, "C:\\WORK");
    }
    void TearDown() override {
        link.stop();
        DosCommand::TearDown();
    }
};

TEST_F(LinkedCommand, RunsInTheRemoteDirectoryFromALocalWindow) {
    ASSERT_TRUE(link.start(LINK_WIDE, false, {"--allow-exec"}));
    EXPECT_EQ(run_linked_command("*touch RAN"), 0);
    EXPECT_TRUE(ops_test::fs::exists(link.drive + "/work/RAN"));

    // A remote window is its own start directory, unless the options hold "$".
    std::strcpy(current_path, "*C:\\OTHER");
    link.idle();
    EXPECT_EQ(run_linked_command("*touch HERE"), 0);
    EXPECT_TRUE(ops_test::fs::exists(link.drive + "/other/HERE"));
    std::strcpy(command_request.options, "$");
    link.idle();
    EXPECT_EQ(run_linked_command("*touch THERE"), 0);
    EXPECT_TRUE(ops_test::fs::exists(link.drive + "/work/THERE"));
}

TEST_F(LinkedCommand, FailsWhenTheLinkedMachineRefusesOrCannotChangeDirectory) {
    ASSERT_TRUE(link.start(LINK_WIDE, false));
    EXPECT_EQ(run_linked_command("*touch RAN"), 1); // no --allow-exec
    EXPECT_FALSE(ops_test::fs::exists(link.drive + "/work/RAN"));
    std::strcpy(remote_dir, "C:\\MISSING");
    link.idle();
    EXPECT_EQ(run_linked_command("*touch RAN"), 1);
}

} // namespace

// ---- The starter configuration's editor and command prompt ---------------------------------------

// The KELVAR.ENV a first run writes, with the environment variables given.
std::string starter_configuration(const char *visual, const char *editor) {
    TempDir home;
    visual ? setenv("VISUAL", visual, 1) : unsetenv("VISUAL");
    editor ? setenv("EDITOR", editor, 1) : unsetenv("EDITOR");
    PalmtopOptions options;
    options.home = home.path;
    std::string error;
    EXPECT_EQ(palmtop_start(options, &error), 0) << error;
    palmtop_stop();
    return read_file_text(home.path + "/C/_dat/kelvar.env");
}

TEST(StarterConfiguration, NamesTheHostEditorAndTheCommandPrompt) {
    std::string text = starter_configuration(nullptr, "myedit -w");
    EXPECT_NE(text.find("\r\n%E,,myedit -w\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n%0,,COMMAND#&Dos prompt\r\n"), std::string::npos) << text;
    EXPECT_NE(starter_configuration("view-it", "myedit").find("%E,,view-it\r\n"), std::string::npos);
    // An editor that would break the setting line or the template is not taken.
    text = starter_configuration("bad#editor", "odd%editor");
    EXPECT_EQ(text.find("bad"), std::string::npos) << text;
    EXPECT_EQ(text.find("odd"), std::string::npos) << text;
    EXPECT_NE(text.find("%E,,"), std::string::npos) << text;
}
