// Scenario sessions: the whole program runs headless in the test's own process on temporary
// drives, driven by a key script through the same runner as kelvar-headless.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct Session {
    Session();  // makes the session's temporary root (and its home directory inside)
    ~Session(); // removes the root and everything under it
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    std::string root;    // temporary directory of this session
    std::string home;    // root/home, passed as --home
    std::string out_dir; // root/out, where @snap:NAME writes NAME.txt and NAME.png

    // Creates root/drive-X and maps it as drive X; returns its path.
    std::string drive_dir(char letter);
    // Extra palmtop options, as on kelvar-headless's command line.
    std::vector<std::string> args;
    // The token @call:NAME runs fn at that point of the script.
    void on(const std::string &name, std::function<void()> fn);

    // Runs the program with the script; returns the exit code kelvar-headless would give
    // (0 ended normally, 1 start-up or output failure, 2 bad option or token, 3 did not end).
    // Allowed once per process: the program's state lives in static records.
    int run(const std::string &script);

    std::string screen_text; // the screen's text runs once the script was done
    std::string message;     // the runner's messages (why a run failed, warnings)
    bool contains(const std::string &text) const; // does screen_text show this text?
    // The text runs of the screen as it is now (inside an @call callback).
    static std::string screen_now();

  private:
    std::map<std::string, std::function<void()>> calls_;
    std::vector<std::pair<char, std::string>> drives_;
};

// Where the build put the programs (KELVAR_BINARY_DIR from the environment, else the one
// compiled in), and a program's path there.
std::string binary_dir();
std::string binary_path(const std::string &program);

// Result of running an external program.
struct ProcessResult {
    int exit_code = -1;     // exit status, or 128 + signal when killed
    bool timed_out = false; // killed after the time limit
    std::string output;     // stdout and stderr together
};
// Runs argv[0] with the arguments (extra environment "NAME=VALUE" entries added, or in place of
// the test's own), waiting at most timeout_seconds; the program is killed when it takes longer.
ProcessResult run_process(const std::vector<std::string> &argv, int timeout_seconds = 60,
                          const std::vector<std::string> &environment = {});

// A program started in the background, its output (stdout, and stderr unless kept apart)
// on a pipe.
struct ChildProcess {
    int pid = -1;
    int output = -1;    // read end of the output pipe
    std::string seen;   // output read so far
    int exit_code = -1; // once it has ended: exit status, or 128 + signal
};
// Starts argv[0]; `environment` entries "NAME=VALUE" are added to the test's environment, each
// in place of the test's own entry of that name.
// Returns false when it could not be started.
bool start_process(ChildProcess *child, const std::vector<std::string> &argv,
                   const std::vector<std::string> &environment = {}, bool merge_stderr = true);
// Reads the child's output until it holds `text`, the output ends or timeout_ms pass; returns
// whether the text appeared.
bool wait_for_output(ChildProcess *child, const std::string &text, int timeout_ms);
// Waits up to timeout_ms for the child to end; returns its exit code, or -1 on time-out.
int wait_for_exit(ChildProcess *child, int timeout_ms);
// Kills the child if it still runs and collects it.
void stop_process(ChildProcess *child);

// Finds a program on PATH; empty when there is none.
std::string find_program(const std::string &name);

// A temporary directory removed with everything in it when it goes out of scope.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
};

std::string read_file_text(const std::string &path);
void write_file_text(const std::string &path, const std::string &text);
