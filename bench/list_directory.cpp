// Time per listed entry of a directory listing: a local directory of 255 files, one of
// 10,000 files (the list stops at 256 slots), and a directory of 255 files on the linked
// machine through kelvar-link, with the number of link requests per entry.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "link/link_line.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "palmtop/dos_host.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"
#include "palmtop/uart.h"

namespace fs = std::filesystem;

namespace {

// Multiplying by 7919, which shares no factor with 100000, gives distinct names for up to 100000
// files in a scattered order, so that sorting has work to do: file 1 is F07919.TXT and file 13 is
// F02947.TXT.
void make_files(const fs::path &dir, int count) {
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.TXT", (i * 7919) % 100000);
        std::ofstream(dir / name) << i;
    }
}

// Sets the path and the window's start afresh before each read, so that every round fills the list
// from slot 0 and the same pool position.
void list(const char *path) {
    std::strcpy(current_path, path);
    std::strcpy(navigation.history[0].path, path);
    active_window.first_slot = 0;
    active_window.pool_start = POOL_HEAD_SIZE;
    listing.pool_full = 1;
    read_window(0);
}

// Lists the path `rounds` times; prints and returns the time per listed entry.
double measure(const char *label, const char *path, int rounds) {
    list(path); // warm the host's directory cache
    int entries = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        list(path);
        // Counts the slots really filled, which for the 10,000-file directory is far below the
        // number of files.
        entries += active_window.end_slot - active_window.first_slot;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 0.102 s for 200 rounds of 255 entries is 51,000 entries, or 2 us each and 0.51
    // ms a listing.
    double per_entry = seconds * 1e6 / entries;
    std::printf("%-34s %6d entries/listing  %9.3f us/entry  %9.3f ms/listing\n", label,
                entries / rounds, per_entry, seconds * 1e3 / rounds);
    return per_entry;
}

// A file that cannot be opened counts as 0 lines, so a log not yet written gives a usable start
// value.
int count_lines(const fs::path &file) {
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

} // namespace

int main(int, char **argv) {
    char pattern[] = "/tmp/kelvar-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    fs::path root = pattern;
    make_files(root / "c" / "D255", 255);
    make_files(root / "c" / "D10000", 10000);

    system_manager_reset();
    dos_reset();
    reset_file_list();
    reset_configuration();
    reset_navigation();
    reset_listing();
    reset_link_state();
    dos_map_drive('C', (root / "c").string());
    std::strcpy(work_dir, "C:\\WORK");
    view_settings[VIEW_FILES].sort_key = SORT_NAME;

    measure("local, 255 files, by name", "C:\\D255", 200);
    measure("local, 10,000 files, by name", "C:\\D10000", 10);
    // Compared with the first row, this shows what sorting adds. The key is put back afterwards
    // because the remote row is also by name.
    view_settings[VIEW_FILES].sort_key = SORT_OFF;
    measure("local, 255 files, unsorted", "C:\\D255", 200);
    view_settings[VIEW_FILES].sort_key = SORT_NAME;

    // The linked machine: kelvar-link next to this program, over a virtual cable.
    fs::path server = fs::path(argv[0]).parent_path() / "kelvar-link";
    fs::path socket = root / "cable.sock", log = root / "requests.log";
    pid_t pid = fork();
    if (pid == 0) {
        // The server offers the same host directory as the local drive C, so the local and remote
        // rows list the same 255 files.
        std::string drive = "C=" + (root / "c").string(), listen = "unix:" + socket.string();
        execl(server.c_str(), server.c_str(), "--drive", drive.c_str(), "--listen", listen.c_str(),
              "--log", log.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // Waits up to 1000 times 10 ms, 10 seconds in all, for the server to create its socket.
    for (int i = 0; i < 1000 && !fs::exists(socket); ++i)
        usleep(10000);
    PalmtopOptions options;
    options.cable = "unix:" + socket.string();
    std::string error;
    if (pid > 0 && fs::exists(socket) && uart_configure(options, &error) == 0) {
        // Lines logged before the measurement are subtracted, leaving those that the listings
        // caused.
        int before = count_lines(log);
        const int rounds = 5;
        measure("remote, 255 files, by name", "*C:\\D255", rounds);
        int requests = count_lines(log) - before;
        // The warm-up listing in measure() also sends requests, hence one round more: 255 entries
        // give 255 * 6 = 1530.
        int entries = (active_window.end_slot - active_window.first_slot) * (rounds + 1);
        std::printf("%-34s %9.3f requests/entry\n", "remote link requests",
                    double(requests) / entries);
        uart_shutdown();
    } else {
        std::printf("remote: kelvar-link not available (%s)\n", error.c_str());
    }
    // The check matters because fork returns -1 on failure, and kill with -1 would signal every
    // process the user may signal.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
    return 0;
}
