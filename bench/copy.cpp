// The copy engine against the host's cp: one large file and a tree of small files, palmtop
// drive to palmtop drive, each as a ratio to cp (cp -r) run in the same process on the same
// temporary directories; then one file each way over the virtual cable to a link server.
// Usage: bench_copy [--big-mb N] [--files N] [--remote-kb N] [--mode wide|narrow|x1]
// (defaults 200, 2000, 1024, wide). Goals: large file at most 1.5 times cp, tree at most 3.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "config/config.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "ops/transfer.h"
#include "palmtop/dos_host.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"
#include "palmtop/uart.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same 1 MiB chunk is written over and over, with the last write cut to what remains, so a
// 1500-byte file takes one write of 1500 bytes and a size of 0 leaves an empty file. The seed
// shifts the byte pattern so that files differ.
void write_pattern(const std::string &path, size_t size, int seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); i++)
        chunk[i] = char((i * 131 + seed) & 0xFF);
    for (size_t done = 0; done < size; done += chunk.size())
        out.write(chunk.data(), std::streamsize(std::min(chunk.size(), size - done)));
}

// Runs a shell command and returns its seconds, or -1 when it failed.
double time_command(const std::string &command) {
    // The time includes starting the shell that std::system runs, which weighs more on short
    // commands than on long ones.
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return seconds_since(start);
}

// Times one transfer; -1 when it failed.
double time_transfer(const char *name, const char *source, uint8_t attributes,
                     const char *destination) {
    auto start = Clock::now();
    int result = transfer_entry(name, source, attributes, destination, 0, 1);
    double seconds = seconds_since(start);
    return result == 0 ? seconds : -1;
}

// Puts the emulated machine and the program's own state back to their start values; main calls it
// once, before it maps the drives.
void reset_program() {
    system_manager_reset();
    dos_reset();
    reset_file_list();
    reset_configuration();
    reset_link_state();
    reset_app_state();
}

// Starts the link server on a socket and waits for its "ready"; its pid, or -1.
int start_server(const std::string &program, const std::string &drive, const std::string &sock,
                 const char *mode) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    int pid = fork();
    if (pid == 0) {
        // The child's standard output becomes the pipe, which is where the parent looks for the
        // word "ready".
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        std::string drive_arg = "C=" + drive, listen = "unix:" + sock;
        execl(program.c_str(), program.c_str(), "--drive", drive_arg.c_str(), "--listen",
              listen.c_str(), "--mode", mode, "--silence-ms", "60000", (char *)nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // With the parent's copy of the write end closed, read returns 0 once the child is gone; left
    // open, it would keep the loop waiting for the full 10 seconds.
    close(pipe_fds[1]);
    std::string seen;
    char buffer[256];
    auto start = Clock::now();
    while (seen.find("ready") == std::string::npos && seconds_since(start) < 10) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        // The wait is cut into 100 ms slices so that the 10-second limit is checked even when the
        // server prints nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        // Output is gathered across reads because "ready" may arrive split between two of them.
        seen.append(buffer, size_t(n));
    }
    close(pipe_fds[0]);
    if (seen.find("ready") == std::string::npos) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

int main(int argc, char **argv) {
    long big_mb = 200, files = 2000, remote_kb = 1024;
    const char *mode = "wide";
    // Options are read in pairs of name and value. An unknown name is skipped together with its
    // value, and a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--big-mb")
            big_mb = std::atol(argv[i + 1]);
        else if (option == "--files")
            files = std::atol(argv[i + 1]);
        else if (option == "--remote-kb")
            remote_kb = std::atol(argv[i + 1]);
        else if (option == "--mode")
            mode = argv[i + 1];
    }
    char templ[] = "/tmp/kelvar-bench-copy-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    std::string dir = templ;
    // "c" and "d" become the palmtop's drives, "cp" takes the copies made by the host's cp, and
    // "r" is the drive the link server offers.
    for (const char *sub : {"c", "d", "cp", "r"})
        fs::create_directories(dir + "/" + sub);

    reset_program();
    dos_map_drive('C', dir + "/c");
    dos_map_drive('D', dir + "/d");

    // One large file.
    write_pattern(dir + "/c/big.dat", size_t(big_mb) << 20, 1);
    // Reading the file once brings it into the host's cache, so that the first cp, which runs
    // before the engine, does not pay alone for reading the disk.
    std::system(("cat " + dir + "/c/big.dat > /dev/null").c_str());
    // Best of three runs each, the copies removed between runs.
    double cp_big = 1e9, ours_big = 1e9;
    for (int run = 0; run < 3; run++) {
        // Both targets go before each run, so that each copy creates a new file instead of
        // overwriting one.
        fs::remove(dir + "/cp/big.dat");
        fs::remove(dir + "/d/big.dat");
        // A failed run gives -1, which std::min keeps over any real time, so a single failure in
        // three runs still shows in the printed line.
        cp_big = std::min(cp_big, time_command("cp " + dir + "/c/big.dat " + dir + "/cp/big.dat"));
        // The host file is big.dat; the transfer asks for it by its DOS name in capitals. 0x20 is
        // the DOS archive attribute of a plain file, where the tree below passes 0x10, a
        // directory.
        ours_big = std::min(ours_big, time_transfer("BIG.DAT", "C:\\", 0x20, "D:\\"));
    }
    std::printf("large file %ld MB: engine %.3f s, cp %.3f s, ratio %.2f (goal 1.5)\n", big_mb,
                ours_big, cp_big, cp_big > 0 ? ours_big / cp_big : 0);
    fs::remove(dir + "/c/big.dat");
    fs::remove(dir + "/d/big.dat");
    fs::remove(dir + "/cp/big.dat");

    // A tree of small files: 20 directories of files / 20 files of 1 to 4 KB.
    fs::create_directories(dir + "/c/tree");
    for (long i = 0; i < files; i++) {
        std::string sub = dir + "/c/tree/d" + std::to_string(i % 20);
        fs::create_directories(sub);
        // Sizes run from 1024 to 4095 bytes. File 40 goes to d0 and has 1024 + 3880 % 3072 = 1832
        // bytes, with 40 as its seed.
        write_pattern(sub + "/f" + std::to_string(i) + ".dat", size_t(1024 + (i * 97) % 3072),
                      int(i));
    }
    double cp_tree = 1e9, ours_tree = 1e9;
    for (int run = 0; run < 3; run++) {
        // The old copy has to go first: given an existing target directory, cp -r would put the
        // new one inside it as tree/tree.
        fs::remove_all(dir + "/cp/tree");
        fs::remove_all(dir + "/d/tree");
        cp_tree = std::min(cp_tree, time_command("cp -r " + dir + "/c/tree " + dir + "/cp/tree"));
        ours_tree = std::min(ours_tree, time_transfer("TREE", "C:\\", 0x10, "D:\\"));
    }
    // Counts the regular files left by the last run, so that a fast time for an incomplete tree
    // can be recognised.
    long copied = 0;
    for (auto &entry : fs::recursive_directory_iterator(dir + "/d/tree"))
        copied += entry.is_regular_file();
    std::printf("tree of %ld files (%ld copied): engine %.3f s, cp -r %.3f s, ratio %.2f "
                "(goal 3)\n",
                files, copied, ours_tree, cp_tree, cp_tree > 0 ? ours_tree / cp_tree : 0);

    // One file each way over the virtual cable.
    std::string program = fs::path(argv[0]).parent_path().string() + "/kelvar-link";
    std::string sock = dir + "/cable.sock";
    int server = start_server(program, dir + "/r", sock, mode);
    if (server < 0) {
        std::printf("remote: the link server did not start (%s)\n", program.c_str());
    } else {
        link_settings = LinkSettings{};
        // The program's end has to use the same line mode as the server was given with --mode. Any
        // string other than "narrow" and "x1" selects wide here.
        link_settings.link_mode = uint16_t(std::strcmp(mode, "narrow") == 0 ? LINK_NARROW
                                           : std::strcmp(mode, "x1") == 0   ? LINK_X1
                                                                            : LINK_WIDE);
        PalmtopOptions options;
        options.cable = "unix:" + sock;
        std::string error;
        if (uart_configure(options, &error) != 0) {
            std::printf("remote: %s\n", error.c_str());
        } else {
            write_pattern(dir + "/c/remote.dat", size_t(remote_kb) << 10, 2);
            // The star marks a path on the linked machine, whose drive C is the "r" directory
            // passed to start_server.
            double up = time_transfer("REMOTE.DAT", "C:\\", 0x20, "*C:\\");
            // Without the local original, the way back has to create the file anew from the linked
            // machine's copy.
            fs::remove(dir + "/c/remote.dat");
            double down = time_transfer("REMOTE.DAT", "*C:\\", 0x20, "C:\\");
            double kb = double(remote_kb);
            std::printf("remote %ld KB (%s): palmtop to linked machine %.2f s (%.1f KB/s), "
                        "back %.2f s (%.1f KB/s)\n",
                        remote_kb, mode, up, up > 0 ? kb / up : 0, down, down > 0 ? kb / down : 0);
            uart_shutdown();
        }
        // The server is stopped after the palmtop's end of the cable has shut down, and waited for
        // so that it is gone before its drive and socket are deleted.
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    dos_reset();
    fs::remove_all(dir);
    return 0;
}
