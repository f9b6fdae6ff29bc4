// The kelvar-link program: its options, command lines for the linked machine, and Narrow mode
// over real pseudo-terminals through the serial-device backend.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/status_line.h"
#include "link/fs_remote.h"
#include "link/link_request.h"
#include "link/remote_session.h"
#include "palmtop/screen.h"

namespace fs = std::filesystem;

namespace {

TEST(LinkServerProgram, HelpAndBadOptions) {
    ProcessResult help = run_process({binary_path("kelvar-link"), "--help"}, 10);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("--allow-exec"), std::string::npos);
    EXPECT_NE(help.output.find("--listen"), std::string::npos);

    TempDir dir;
    std::string sock = "unix:" + dir.path + "/s";
    std::vector<std::vector<std::string>> bad = {
        {"--listen", sock},           // no drive
        {"--drive", "C=" + dir.path}, // no cable
        {"--drive", "C=" + dir.path, "--listen", sock, "--serial", "/dev/null"},
        {"--drive", "C", "--listen", sock}, // drive without a directory
        {"--drive", "C=" + dir.path, "--listen", sock, "--mode", "fast"},
        {"--drive", "C=" + dir.path, "--listen", sock, "--speed", "9600"},
        {"--drive", "C=" + dir.path, "--listen", "tcp:nowhere"},
        {"--drive", "C=" + dir.path, "--listen", sock, "--bogus"},
        {"--drive", "C=" + dir.path, "--listen", sock, "--log"},
    };
    for (auto args : bad) {
        args.insert(args.begin(), binary_path("kelvar-link"));
        ProcessResult r = run_process(args, 10);
        EXPECT_EQ(r.exit_code, 2) << args.back();
        EXPECT_NE(r.output.find("kelvar-link:"), std::string::npos) << args.back();
    }
}

// Without --allow-exec a command line is refused; with it the command runs in the directory
// of the change-directory request, as a program with literal arguments (no shell).
TEST(LinkServerProgram, CommandLinesRunOnlyWhenAllowed) {
    for (int allowed = 0; allowed < 2; allowed++) {
        SCOPED_TRACE(allowed);
        remote::Session link;
        fs::create_directories(link.host_path("WORK"));
        std::vector<std::string> extra;
        if (allowed) extra.push_back("--allow-exec");
        ASSERT_TRUE(link.start(LINK_WIDE, false, extra));
        ASSERT_EQ(link_change_dir("*C:\\WORK"), 0);
        int result = link_execute("*touch MADE.TXT A;touch B");
        if (!allowed) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(fs::is_empty(link.host_path("WORK")));
            EXPECT_NE(read_file_text(link.log).find("not allowed"), std::string::npos);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(fs::exists(link.host_path("WORK/MADE.TXT")));
        EXPECT_TRUE(fs::exists(link.host_path("WORK/A;touch"))); // one literal argument
        EXPECT_TRUE(fs::exists(link.host_path("WORK/B")));
        EXPECT_FALSE(fs::exists(link.host_path("WORK/A")));
        EXPECT_EQ(link_execute("*no-such-program-here"), 1);
        EXPECT_EQ(link_change_dir("*C:\\NOWHERE"), 1);
        EXPECT_FALSE(remote::deadline_passed);
    }
}

// Holding Alt before a request fails it at once; holding it in the middle of a long read ends
// the read. Once the server is done with the broken request, the next command is served.
TEST(LinkServerProgram, AltAbortsAndTheNextCommandWorks) {
    remote::Session link;
    write_file_text(link.host_path("BIG.DAT"), std::string(30000, 'b'));
    write_file_text(link.host_path("A.TXT"), "a");
    ASSERT_TRUE(link.start(LINK_WIDE, false, {"--silence-ms", "200"}));
    // The aborted request leaves the server in its own time: it either gives the request up
    // after the silence or finishes it into the void. Either way it logs one more line.
    auto wait_log_lines = [&](size_t count) {
        for (int i = 0; i < 1000; i++) {
            std::string text = read_file_text(link.log);
            if (size_t(std::count(text.begin(), text.end(), '\n')) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };

    palmtop_set_port60(0x38);
    FindData record;
    EXPECT_EQ(remote_find_first("*C:\\*.*", 0x37, &record), 1);
    EXPECT_EQ(status_message[0], 0);
    ASSERT_TRUE(wait_log_lines(1)) << read_file_text(link.log);
    link.idle();
    remote::allow(20);
    uint16_t handle = 0, count = 0;
    ASSERT_EQ(remote_open(&handle, "*C:\\BIG.DAT"), 0);

    // Alt goes down once the first full block has shown its progress text.
    remote::abort_when = [] {
        for (const TextRun &run : screen_text_runs())
            if (run.y == 181 && run.x == 496) return true;
        return false;
    };
    std::string buffer(30000, 0);
    EXPECT_EQ(remote_read(handle, buffer.data(), 30000, &count, 0), 1);
    ASSERT_TRUE(wait_log_lines(3)) << read_file_text(link.log);
    link.idle();
    remote::allow(20);
    EXPECT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);
    EXPECT_EQ(remote_read(handle, buffer.data(), 10, &count, 0), 0);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(remote::deadline_passed);
}

// Opens a pseudo-terminal in raw mode; returns the master and the slave's path.
bool open_pty(int *master, std::string *slave_path) {
    int slave = -1;
    char name[128];
    if (openpty(master, &slave, name, nullptr, nullptr) != 0) return false;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    *slave_path = name;
    // The slave stays open in the test, so that the master sees no hang-up between users.
    return true;
}

// Narrow mode needs only the data lines, so it works over a pseudo-terminal: the program's
// COM1 on one pty, kelvar-link on another, the test relaying bytes between their masters.
TEST(LinkServerProgram, NarrowOverPseudoTerminals) {
    int master_a = -1, master_b = -1;
    std::string slave_a, slave_b;
    ASSERT_TRUE(open_pty(&master_a, &slave_a));
    ASSERT_TRUE(open_pty(&master_b, &slave_b));
    std::atomic<int> stop{0};
    std::thread relay([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p[2] = {{master_a, POLLIN, 0}, {master_b, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; i++) {
                if (!(p[i].revents & POLLIN)) continue;
                ssize_t n = read(p[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    ssize_t w = write(i == 0 ? master_b : master_a, buffer, size_t(n));
                    (void)w;
                }
            }
        }
    });

    TempDir dir;
    fs::create_directories(dir.path + "/c");
    write_file_text(dir.path + "/c/A.TXT", std::string(2000, 'n'));
    ChildProcess server;
    ASSERT_TRUE(
        start_process(&server, {binary_path("kelvar-link"), "--drive", "C=" + dir.path + "/c",
                                "--serial", slave_b, "--mode", "narrow"}));
    ASSERT_TRUE(wait_for_output(&server, "ready", 10000));

    reset_app_state();
    reset_link_state();
    link_settings = LinkSettings{};
    link_settings.link_mode = LINK_NARROW;
    PalmtopOptions options;
    options.serial_device = slave_a;
    std::string error;
    ASSERT_EQ(uart_configure(options, &error), 0) << error;
    PalmtopHost host;
    host.pump = remote::deadline_pump;
    palmtop_set_host(host);
    remote::allow(20);

    FindData record;
    EXPECT_EQ(remote_find_first("*C:\\*.*", 0x37, &record), 0);
    EXPECT_STREQ(record.name, "A.TXT");
    uint16_t handle = 0, count = 0;
    std::string buffer(4096, 0);
    ASSERT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);
    EXPECT_EQ(remote_read(handle, buffer.data(), 4096, &count, 0), 0);
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(buffer.substr(0, 2000), std::string(2000, 'n'));
    EXPECT_EQ(remote_close(handle), 0);
    EXPECT_FALSE(remote::deadline_passed);

    uart_shutdown();
    palmtop_set_host(PalmtopHost{});
    stop_process(&server);
    stop = 1;
    relay.join();
    close(master_a);
    close(master_b);
}

} // namespace
