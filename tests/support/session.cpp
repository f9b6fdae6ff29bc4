// Scenario sessions and the helpers that run the built programs from tests.

#include "support/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frontend/headless_runner.h"
#include "palmtop/screen.h"

extern char** environ;

namespace {

std::string make_temp_dir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvar-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary directory");
    return buffer.data();
}

}  // namespace

TempDir::TempDir() : path(make_temp_dir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string read_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file_text(const std::string& path, const std::string& text) {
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
    for (const auto& d : drives_)
        if (d.first == letter) return dir;
    drives_.push_back({letter, dir});
    return dir;
}

void Session::on(const std::string& name, std::function<void()> fn) { calls_[name] = fn; }

int Session::run(const std::string& script) {
    std::vector<std::string> words = {"kelvar-headless", "--home", home};
    for (const auto& d : drives_) {
        words.push_back("--drive");
        words.push_back(std::string(1, d.first) + "=" + d.second);
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    HeadlessConfig config;
    std::string error;
    int parsed = headless_parse_args((int)words.size(), argv.data(), &config, &error);
    if (parsed != 0) {
        message = error;
        return 2;
    }
    config.script += script;
    config.out_dir = out_dir;
    config.calls = calls_;
    HeadlessResult result;
    int code = headless_run(config, &result);
    screen_text = result.screen_text;
    message = result.message;
    return code;
}

bool Session::contains(const std::string& text) const {
    return screen_text.find(text) != std::string::npos;
}

std::string Session::screen_now() { return screen_text_dump(); }

std::string binary_dir() {
    const char* dir = getenv("KELVAR_BINARY_DIR");
    if (dir && *dir) return dir;
    return KELVAR_BINARY_DIR;
}

std::string binary_path(const std::string& program) { return binary_dir() + "/" + program; }

ProcessResult run_process(const std::vector<std::string>& argv, int timeout_seconds,
                          const std::vector<std::string>& environment) {
    ProcessResult result;
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return result;
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; e++) env_strings.push_back(*e);
    env_strings.insert(env_strings.end(), environment.begin(), environment.end());
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        execve(cargs[0], cargs.data(), env.data());
        _exit(127);
    }
    close(fds[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        int r = poll(&p, 1, (int)std::min<long long>(left, 1000));
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, (size_t)n);
    }
    close(fds[0]);
    // The output may end before the program does: wait for it within the same limit.
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        poll(nullptr, 0, 10);
    }
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    return result;
}
