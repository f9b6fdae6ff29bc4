// Command lines for the linked machine (4Bh): run as a program with literal arguments, never
// through a shell, in the served drive's current directory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "linkserver/server_engine.h"

// Splits the line at blanks and tabs; empty words are dropped.
static std::vector<std::string> split_words(const char *line) {
    std::vector<std::string> words;
    std::string word;
    for (const char *at = line;; at++) {
        if (*at == ' ' || *at == '\t' || *at == 0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*at == 0) break;
        } else {
            word += *at;
        }
    }
    return words;
}

int server_execute(const char *line, const char *host_dir) {
    std::vector<std::string> words = split_words(line);
    if (words.empty()) return 1;
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it unseen.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return 1;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return 1;
    }
    if (child == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        int error = 0;
        if (chdir(host_dir) != 0) {
            error = errno;
        } else {
            execvp(argv[0], argv.data());
            error = errno;
        }
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return got > 0 ? 1 : 0;
}
