// kelvar-link: the link server on the other end of the palmtop's cable. It serves host
// directories as drives and answers the palmtop's requests in its line discipline.
#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "linkserver/server_engine.h"
#include "palmtop/cable.h"
#include "palmtop/dos_host.h"

static const char USAGE[] =
    "usage: kelvar-link --drive C=DIR [--drive X=DIR]...\n"
    "                   (--listen unix:PATH | --listen tcp:127.0.0.1:PORT | --serial DEV)\n"
    "                   [--mode wide|narrow|x1] [--half-rate] [--speed 115200|38400|23040]\n"
    "                   [--cable-baud N] [--allow-exec] [--log FILE] [--silence-ms N]\n"
    "\n"
    "  --drive X=DIR    serve host directory DIR as drive X (at least one)\n"
    "  --listen SPEC    accept the palmtop's virtual cable on a unix socket or a loopback port\n"
    "  --serial DEV     use a serial device (or the slave of a pseudo-terminal)\n"
    "  --mode M         line discipline, the same as the palmtop's Remote setting (wide)\n"
    "  --half-rate      every byte as two units of four bits, as the palmtop's Halfrate\n"
    "  --speed N        serial speed in bit/s (115200)\n"
    "  --cable-baud N   pace the virtual cable's data to N bit/s (unpaced when absent)\n"
    "  --allow-exec     run command lines sent by the palmtop (refused otherwise)\n"
    "  --log FILE       write one line per request to FILE (- for standard output)\n"
    "  --silence-ms N   give a request up after N ms without a sign of the palmtop (3000)\n"
    "\n"
    "Requests stay inside the served drives: no \"..\" or symbolic link leads out of a root.\n";

// Set by the signal handler and read through server.line.stop, hence the atomic.
static std::atomic<int> stop_requested{0};

// The handler only raises the flag. Closing the cable and the log is left to main after server_run
// returns, since such calls are not allowed in a signal handler.
static void on_signal(int) {
    stop_requested.store(1);
}

// Engine state is large (two 64 KB buffers), so it is static rather than on the stack.
static LinkServer server;
static CableEnd cable;

// Returns the exit code, so that main can report and leave in one statement. Startup errors end
// with 2, --help and a normal stop with 0.
static int fail(const std::string &message) {
    std::fprintf(stderr, "kelvar-link: %s\n", message.c_str());
    return 2;
}

int main(int argc, char **argv) {
    std::vector<std::pair<char, std::string>> drives;
    std::string listen, serial, log_path;
    unsigned speed = 115200, cable_baud = 0;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it as
        // an option of its own. At the end of the list it returns false and leaves i and *out
        // alone.
        auto value = [&](std::string *out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (option == "--drive") {
            // Three characters are the least that hold a letter, "=" and a directory: "C=/"
            // passes, "C=" does not. The length is tested before text[1] is read.
            if (!value(&text) || text.size() < 3 || text[1] != '=')
                return fail("--drive needs X=DIR");
            // Drives are only collected here and mapped after the loop, so a mistake in a later
            // option is reported before any mapping starts.
            drives.emplace_back(text[0], text.substr(2));
        } else if (option == "--listen") {
            if (!value(&listen)) return fail("--listen needs unix:PATH or tcp:127.0.0.1:PORT");
        } else if (option == "--serial") {
            if (!value(&serial)) return fail("--serial needs a device");
        } else if (option == "--mode") {
            if (!value(&text)) return fail("--mode needs wide, narrow or x1");
            if (text == "wide")
                server.line.mode = LINE_WIDE;
            else if (text == "narrow")
                server.line.mode = LINE_NARROW;
            else if (text == "x1")
                server.line.mode = LINE_X1;
            else
                return fail("--mode needs wide, narrow or x1");
        } else if (option == "--half-rate") {
            server.line.half_rate = 1;
        } else if (option == "--speed") {
            if (!value(&text)) return fail("--speed needs 115200, 38400 or 23040");
            speed = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
            // Text that is no number becomes 0 in strtoul and is refused here along with the other
            // speeds.
            if (speed != 115200 && speed != 38400 && speed != 23040)
                return fail("--speed needs 115200, 38400 or 23040");
        } else if (option == "--cable-baud") {
            if (!value(&text)) return fail("--cable-baud needs a number");
            cable_baud = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
        } else if (option == "--silence-ms") {
            if (!value(&text)) return fail("--silence-ms needs a number");
            long ms = std::strtol(text.c_str(), nullptr, 10);
            // The lower limit also catches text without a number, which strtol turns into 0; the
            // upper one keeps the value within an int for the cast below.
            if (ms < 50 || ms > 600000) return fail("--silence-ms needs 50 to 600000");
            server.line.silence_ms = static_cast<int>(ms);
        } else if (option == "--allow-exec") {
            server.allow_exec = 1;
        } else if (option == "--log") {
            if (!value(&log_path)) return fail("--log needs a file");
        } else {
            return fail("unknown option " + option + " (see --help)");
        }
    }
    if (drives.empty()) return fail("at least one --drive X=DIR is needed (see --help)");
    // The two tests are equal when both options are missing and when both are given, so one
    // comparison refuses both cases. From here on, an empty serial means that listen is set.
    if (listen.empty() == serial.empty()) return fail("give one of --listen and --serial");

    // The drives are set up before the cable is opened, so a bad drive ends the program before a
    // palmtop can connect.
    dos_reset();
    dos_set_confined(true);
    dos_set_handle_owner(1);
    dos_set_handle_limit(SERVER_HANDLE_LIMIT);
    for (auto &[letter, dir] : drives)
        if (dos_map_drive(letter, dir) != 0) return fail("bad drive " + std::string(1, letter));
    // The first --drive given becomes the current drive. There is at least one, as an empty list
    // was refused above. Drive numbers count from 0 for A: "c" becomes "C", which gives 2.
    char first = drives.front().first;
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 32);
    dos_select_drive(static_cast<uint8_t>(first - 'A'));

    if (!log_path.empty()) {
        // The log is opened for appending, so the lines of earlier runs are kept.
        server.log = log_path == "-" ? stdout : std::fopen(log_path.c_str(), "a");
        if (!server.log) return fail("cannot open the log " + log_path);
    }

    std::string error;
    int opened = serial.empty() ? cable_end_listen(&cable, listen, &error)
                                : cable_end_open_serial(&cable, serial, speed, &error);
    if (opened != 0) return fail(error);
    cable.pace_baud = cable_baud;
    // Tests and scripts wait for this line before they connect.
    std::printf("kelvar-link: ready on %s\n", serial.empty() ? listen.c_str() : serial.c_str());
    // Standard output is buffered in full when it goes to a pipe or file. Without the flush a
    // waiting script would not see the ready line while the server runs.
    std::fflush(stdout);

    // A paced cable sleeps once a byte; the default timer slack of 50 us would stretch every
    // such sleep by more than half a byte time at 115200 bit/s.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Writing to a socket whose other end has closed raises SIGPIPE, which would end the process.
    // Ignored, it leaves the write to fail with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    // The line keeps pointers to the cable and the stop flag. Both are static, so they stay valid
    // for the whole run, and both must be set before server_run starts.
    server.line.end = &cable;
    server.line.stop = &stop_requested;
    server_run(&server);
    cable_end_close(&cable);
    // Only a file opened here is closed; with "--log -" the stream is stdout, which the C runtime
    // flushes at exit.
    if (server.log && server.log != stdout) std::fclose(server.log);
    return 0;
}
