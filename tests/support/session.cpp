// Scenario sessions and the helpers that run the built programs from tests.

#include "support/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/headless_runner.h"
#include "palmtop/screen.h"

// Gives tests two ways to run the program: inside the test process through Session, or as a child
// process whose output is captured. Session gathers drives, extra arguments and callbacks, turns
// them into a command line for the headless parser, and keeps the screen text and message of the
// run. For children, start_process connects a pipe, and the waiting functions pull from it into
// `seen`, so text read by one wait remains searchable by the next. A pid or output of -1 marks a
// part already reaped or closed, which lets wait_for_exit and stop_process be called again
// afterwards.
extern char **environ;

namespace {

std::string make_temp_dir() {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvar-test-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary directory");
    return buffer.data();
}

} // namespace

TempDir::TempDir() : path(make_temp_dir()) {}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

Session::Session() : root(make_temp_dir()) {
    home = root + "/home";
    out_dir = root + "/out";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(out_dir);
}

Session::~Session() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

std::string Session::drive_dir(char letter) {
    std::string dir = root + "/drive-" + std::string(1, letter);
    std::filesystem::create_directories(dir);
    // Asking again for a letter returns the same directory without adding a second --drive option
    // for it.
    for (const auto &d : drives_)
        if (d.first == letter) return dir;
    drives_.push_back({letter, dir});
    return dir;
}

// Registering a name twice keeps the later function. run() copies the table, so register before
// calling it.
void Session::on(const std::string &name, std::function<void()> fn) {
    calls_[name] = fn;
}

int Session::run(const std::string &script) {
    std::vector<std::string> words = {"kelvar-headless", "--home", home};
    for (const auto &d : drives_) {
        words.push_back("--drive");
        words.push_back(std::string(1, d.first) + "=" + d.second);
    }
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer to the strings in `words`, which must not grow or change from here
    // until parsing is done.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    HeadlessConfig config;
    std::string error;
    // The count leaves out the closing null pointer. If parsing fails, screen_text still holds the
    // previous run's text.
    int parsed = headless_parse_args((int)words.size(), argv.data(), &config, &error);
    if (parsed != 0) {
        message = error;
        return 2;
    }
    // Appended, so script text that came from parsing `args` stays in front.
    config.script += script;
    config.out_dir = out_dir;
    config.calls = calls_;
    HeadlessResult result;
    int code = headless_run(config, &result);
    screen_text = result.screen_text;
    message = result.message;
    return code;
}

// Searches the text stored when the last run returned; a callback during a run still sees the
// earlier text here, and needs screen_now() instead.
bool Session::contains(const std::string &text) const {
    return screen_text.find(text) != std::string::npos;
}

std::string Session::screen_now() {
    return screen_text_dump();
}

std::string binary_dir() {
    // The environment variable wins over the compiled-in directory; an empty value counts as
    // unset.
    const char *dir = getenv("KELVAR_BINARY_DIR");
    if (dir && *dir) return dir;
    return KELVAR_BINARY_DIR;
}

std::string binary_path(const std::string &program) {
    return binary_dir() + "/" + program;
}

bool start_process(ChildProcess *child, const std::vector<std::string> &argv,
                   const std::vector<std::string> &environment, bool merge_stderr) {
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return false;
    // An entry of `environment` replaces the test's own entry of that name: with both present
    // the child would see only the first.
    auto name_of = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env_strings;
    // Given "HOME=/x", an inherited "HOME=/root" is left out here and the given entry is appended
    // below.
    for (char **e = environ; *e; e++) {
        std::string entry = *e;
        bool replaced = std::any_of(environment.begin(), environment.end(),
                                    [&](const std::string &given) {
                                        return name_of(given) == name_of(entry);
                                    });
        if (!replaced) env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), environment.begin(), environment.end());
    std::vector<char *> env;
    for (std::string &e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);
    // All strings and pointer arrays are built before the fork, so the child makes only plain
    // system calls before execve.
    std::vector<std::string> args = argv;
    std::vector<char *> cargs;
    for (std::string &a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        if (merge_stderr) dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // execve does not search PATH, so argv[0] has to be a path, such as one from find_program.
        // A failed exec is seen by the parent as exit code 127, since start_process has already
        // returned true.
        execve(cargs[0], cargs.data(), env.data());
        _exit(127);
    }
    // While the parent held its own write end, reading would never reach the end of the output.
    close(fds[1]);
    child->pid = pid;
    child->output = fds[0];
    child->seen.clear();
    child->exit_code = -1;
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as waiting forever.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? (int)left.count() : 0;
}

// Reads what the child has written within `wait_ms`; returns false once the output has ended.
bool read_some(ChildProcess *child, int wait_ms) {
    if (child->output < 0) return false;
    pollfd p = {child->output, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno == EINTR) return true;
    // A time-out (0) counts as output still open; a poll error counts as ended.
    if (r <= 0) return r == 0;
    char buffer[4096];
    ssize_t n = read(child->output, buffer, sizeof buffer);
    if (n <= 0) {
        close(child->output);
        child->output = -1;
        return false;
    }
    child->seen.append(buffer, (size_t)n);
    return true;
}

// Follows the shell convention: a child killed by SIGKILL (9) gives 137.
int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

bool wait_for_output(ChildProcess *child, const std::string &text, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (child->seen.find(text) == std::string::npos) {
        // Waits are cut into slices of at most 200 ms, with the deadline checked anew before each.
        int left = ms_left(deadline);
        if (left == 0 || !read_some(child, std::min(left, 200))) break;
    }
    return child->seen.find(text) != std::string::npos;
}

int wait_for_exit(ChildProcess *child, int timeout_ms) {
    if (child->pid < 0) return child->exit_code;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        // Does not block, so the loop can go on emptying the pipe while the child runs.
        pid_t r = waitpid(child->pid, &status, WNOHANG);
        if (r == child->pid) {
            child->pid = -1;
            child->exit_code = decode_status(status);
            while (read_some(child, 0) && child->output >= 0) {
            }
            return child->exit_code;
        }
        int left = ms_left(deadline);
        // On time-out the child is still running and its pid is kept: wait again or call
        // stop_process.
        if (left == 0) return -1;
        // Keep the pipe drained so that the child never blocks on a full pipe.
        if (!read_some(child, std::min(left, 20))) poll(nullptr, 0, std::min(left, 20));
    }
}

void stop_process(ChildProcess *child) {
    if (child->pid > 0) {
        kill(child->pid, SIGKILL);
        int status = 0;
        // Can block without a limit because SIGKILL cannot be caught or ignored.
        waitpid(child->pid, &status, 0);
        child->exit_code = decode_status(status);
        child->pid = -1;
    }
    if (child->output >= 0) {
        close(child->output);
        child->output = -1;
    }
}

ProcessResult run_process(const std::vector<std::string> &argv, int timeout_seconds,
                          const std::vector<std::string> &environment) {
    ProcessResult result;
    ChildProcess child;
    if (!start_process(&child, argv, environment)) return result;
    auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    // Reads until the output ends or time runs out; what remains of the time then goes to waiting
    // for the exit.
    while (read_some(&child, std::max(1, std::min(ms_left(deadline), 1000))) &&
           ms_left(deadline) > 0) {
    }
    result.exit_code = wait_for_exit(&child, ms_left(deadline));
    if (result.exit_code == -1) {
        result.timed_out = true;
        stop_process(&child);
    }
    stop_process(&child);
    result.output = child.seen;
    return result;
}

std::string find_program(const std::string &name) {
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        // Empty entries are skipped. With "/usr/bin:/bin" the first pass takes 0 to 8, the second
        // 9 to 13, and start = 14 then ends the loop.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}
