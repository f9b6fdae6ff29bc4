// Benchmark: remote read of a file through the program's link code and the link server's
// engine, in each line discipline with and without half-rate, on an unpaced virtual cable and
// on one paced at 115200 bit/s (both ends). Prints bytes per second; for the paced cable the
// share of its ceiling of 11520 bytes/s, for the unpaced cable the share of the cable's own
// round-trip rate (one byte there and one line change back), measured in the same run.
//
// usage: bench_link_read [UNPACED_BYTES [PACED_BYTES [paced]]]  (defaults 1048576 and 65536;
// "paced" leaves the unpaced rows out)
// The sizes are those of Wide and Narrow mode without half-rate; half-rate reads half as much
// and X1 mode (eight line changes a unit) an eighth, so that every row ends in minutes.
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "link/fs_remote.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "linkserver/server_engine.h"
#include "palmtop/cable.h"
#include "palmtop/dos_host.h"
#include "palmtop/palmtop.h"
#include "palmtop/uart.h"

namespace fs = std::filesystem;

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static LinkServer server;

// Reads `size` bytes of BIG.DAT over a cable at `baud` (0 unpaced); returns bytes per second,
// or -1 when the read failed.
static double remote_read_rate(const std::string &dir, int mode, bool half_rate, unsigned baud,
                               size_t size) {
    std::string sock = dir + "/bench.sock";
    CableEnd end;
    std::string error;
    if (cable_end_listen(&end, "unix:" + sock, &error) != 0) return -1;
    end.pace_baud = baud;
    std::atomic<int> stop{0};
    server = LinkServer{};
    server.line.end = &end;
    server.line.mode = mode;
    server.line.half_rate = half_rate;
    server.line.stop = &stop;
    std::thread thread([] {
        // As kelvar-link does: the paced cable sleeps once a byte, and the default timer slack
        // of 50 us would stretch every sleep by most of a byte time.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        server_run(&server);
    });

    reset_app_state();
    reset_link_state();
    link_settings = LinkSettings{};
    link_settings.link_mode = uint16_t(mode);
    link_settings.half_rate = half_rate ? 1 : 0;
    PalmtopOptions options;
    options.cable = "unix:" + sock;
    options.cable_baud = baud;
    uart_configure(options, &error);

    std::vector<uint8_t> buffer(28672); // the copy engine's largest work buffer
    uint16_t handle = 0;
    double rate = -1;
    if (remote_open(&handle, "*C:\\BIG.DAT") == 0) {
        auto start = std::chrono::steady_clock::now();
        size_t total = 0;
        uint16_t count = 0;
        while (total < size) {
            uint16_t want = uint16_t(std::min<size_t>(buffer.size(), size - total));
            if (remote_read(handle, buffer.data(), want, &count, 0) != 0 || count == 0) break;
            total += count;
        }
        double elapsed = seconds_since(start);
        if (total == size) rate = double(total) / elapsed;
        remote_close(handle);
    }
    uart_shutdown();
    stop = 1;
    thread.join();
    cable_end_close(&end);
    return rate;
}

// Round trips per second of the bare virtual cable between two threads, as the program and
// the server use it: a data byte one way, a line change back as its acknowledgement.
static double cable_round_trip_rate(const std::string &dir, int trips) {
    std::string spec = "unix:" + dir + "/ping.sock";
    static CableEnd a, b;
    std::string error;
    if (cable_end_listen(&a, spec, &error) != 0) return -1;
    if (cable_end_connect(&b, spec, &error) != 0) return -1;
    for (int i = 0; i < 400 && !(cable_end_connected(&a) && cable_end_connected(&b)); i++) {
        cable_end_service(&a, 5);
        cable_end_service(&b, 5);
    }
    std::thread echo([trips] {
        uint8_t lines = 0, byte = 0;
        for (int i = 0; i < trips; i++) {
            while (!cable_end_take(&a, &byte))
                cable_end_service(&a, 20);
            lines ^= CABLE_LINE_RTS;
            cable_end_set_lines(&a, lines);
        }
    });
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < trips; i++) {
        unsigned seen = b.line_events;
        cable_end_send(&b, uint8_t(i));
        while (b.line_events == seen)
            cable_end_service(&b, 1);
    }
    double rate = trips / seconds_since(start);
    echo.join();
    cable_end_close(&b);
    cable_end_close(&a);
    return rate;
}

int main(int argc, char **argv) {
    size_t unpaced_size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1048576;
    size_t paced_size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 65536;
    std::string dir = fs::temp_directory_path() / ("kelvar-bench-" + std::to_string(getpid()));
    fs::create_directories(dir + "/c");
    {
        std::ofstream out(dir + "/c/BIG.DAT", std::ios::binary);
        std::string chunk(65536, 0);
        for (size_t i = 0; i < chunk.size(); i++)
            chunk[i] = char(i * 13);
        for (size_t done = 0; done < std::max(unpaced_size, paced_size); done += chunk.size())
            out.write(chunk.data(), std::streamsize(chunk.size()));
    }
    dos_reset();
    dos_set_confined(true);
    dos_map_drive('C', dir + "/c");

    double trips = cable_round_trip_rate(dir, 5000);
    std::printf("virtual cable round trips (byte out, line change back): %.0f per second\n\n",
                trips);
    std::fflush(stdout);
    std::printf("%-7s %-5s %-8s %9s %12s %8s\n", "mode", "half", "cable", "bytes", "bytes/s",
                "share");
    const char *names[] = {"wide", "narrow", "x1"};
    bool paced_only = argc > 3 && std::string(argv[3]) == "paced";
    for (unsigned baud : {0u, 115200u})
        for (int mode = 0; mode < 3 && !(paced_only && baud == 0); mode++)
            for (bool half : {false, true}) {
                size_t size =
                    (baud ? paced_size : unpaced_size) / (half ? 2 : 1) / (mode == 2 ? 8 : 1);
                double rate = remote_read_rate(dir, mode, half, baud, size);
                double share = baud ? rate / 11520.0 : rate / trips;
                std::printf("%-7s %-5s %-8s %9zu %12.0f %7.1f%%\n", names[mode],
                            half ? "yes" : "no", baud ? "115200" : "unpaced", size, rate,
                            100.0 * share);
                std::fflush(stdout);
            }
    fs::remove_all(dir);
    return 0;
}
