// A link server process on a virtual cable in a temporary directory, and the program's COM1
// plugged into it, for end-to-end tests of the link. Every wait of the program is bounded: a
// front-end pump holds Alt once the session's deadline has passed, which ends any link wait.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "palmtop/palmtop.h"
#include "palmtop/uart.h"
#include "support/session.h"

namespace remote {

inline std::chrono::steady_clock::time_point deadline;
inline bool deadline_passed = false;

// When set, Alt is also held as soon as it returns true.
inline bool (*abort_when)() = nullptr;

inline void deadline_pump() {
    if (abort_when && abort_when()) palmtop_set_port60(0x38);
    if (std::chrono::steady_clock::now() > deadline) {
        deadline_passed = true;
        palmtop_set_port60(0x38);
    }
}

// Gives the program's next waits `seconds` before Alt ends them.
inline void allow(int seconds) {
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    deadline_passed = false;
    abort_when = nullptr;
    palmtop_set_port60(0);
}

inline const char *mode_name(int mode) {
    return mode == LINK_NARROW ? "narrow" : mode == LINK_X1 ? "x1" : "wide";
}

// Units the link server moved (in and out) over the requests its log lists from line `from` on.
inline uint64_t logged_units(const std::string &log, size_t from = 0) {
    std::istringstream in(read_file_text(log));
    std::string line;
    uint64_t total = 0;
    for (size_t n = 0; std::getline(in, line); n++) {
        size_t at = line.rfind("units ");
        if (n < from || at == std::string::npos) continue;
        unsigned long long a = 0, b = 0;
        if (std::sscanf(line.c_str() + at, "units %llu/%llu", &a, &b) == 2) total += a + b;
    }
    return total;
}

// Lines the link server's log holds so far.
inline size_t log_lines(const std::string &log) {
    std::string text = read_file_text(log);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

struct Session {
    TempDir dir;
    ChildProcess server;
    std::string sock = dir.path + "/cable.sock";
    std::string drive = dir.path + "/c";
    std::string log = dir.path + "/link.log";
    std::string cable_baud; // --cable-baud on both ends when set

    Session() { std::filesystem::create_directories(drive); }
    ~Session() { stop(); }

    // Starts kelvar-link serving `drive` as C and plugs the program in with the same mode and
    // half-rate. False when the server did not come up.
    bool start(int mode, bool half_rate, std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {binary_path("kelvar-link"),
                                         "--drive",
                                         "C=" + drive,
                                         "--listen",
                                         "unix:" + sock,
                                         "--mode",
                                         mode_name(mode),
                                         "--log",
                                         log};
        if (half_rate) argv.push_back("--half-rate");
        if (!cable_baud.empty()) {
            argv.push_back("--cable-baud");
            argv.push_back(cable_baud);
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!start_process(&server, argv)) return false;
        if (!wait_for_output(&server, "ready", 10000)) return false;
        reset_app_state();
        reset_link_state();
        link_settings = LinkSettings{};
        link_settings.link_mode = static_cast<uint16_t>(mode);
        link_settings.half_rate = half_rate ? 1 : 0;
        PalmtopOptions options;
        options.cable = "unix:" + sock;
        if (!cable_baud.empty()) options.cable_baud = unsigned(std::stoul(cable_baud));
        std::string error;
        if (uart_configure(options, &error) != 0) return false;
        PalmtopHost host;
        host.pump = deadline_pump;
        palmtop_set_host(host);
        allow(20);
        return true;
    }

    // What the idle work does between commands: the port is closed, its lines dropped.
    void idle() {
        app.link_port_open = 0;
        app.mcr_shadow = 0x08;
        link_ports.out(UART_MODEM_CONTROL, 0x08);
    }

    void stop() {
        uart_shutdown();
        palmtop_set_host(PalmtopHost{});
        palmtop_set_port60(0);
        stop_process(&server);
    }

    std::string host_path(const std::string &name) const { return drive + "/" + name; }

    // Host path of a file the link server made: DOS gives new host names in lower case.
    std::string made_path(const std::string &name) const {
        std::string lower = name;
        for (size_t i = name.rfind('/') == std::string::npos ? 0 : name.rfind('/');
             i < lower.size(); i++)
            lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
        return std::filesystem::exists(host_path(name)) ? host_path(name) : host_path(lower);
    }
};

} // namespace remote
