// The host's side of the emulated palmtop: its options, start-up, and the calls through which a
// front-end (desktop window, headless runner, tests) feeds it input and watches it work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Options shared by kelvar, kelvar-headless and (the drive and cable parts) kelvar-link.
struct PalmtopOptions {
    std::vector<std::pair<char, std::string>> drives;  // --drive X=DIR
    std::vector<std::pair<char, std::string>> labels;  // --label X=NAME
    size_t heap_bytes = 0;                              // --heap BYTES (0: the default)
    std::string home;                                   // --home DIR
    std::string serial_device;                          // --serial DEV
    std::string cable;                                  // --cable unix:PATH | tcp:HOST:PORT
    unsigned cable_baud = 0;                            // --cable-baud N (0: unpaced)
};

// Parses the palmtop option at argv[*index] (and its value), advancing *index past it.
// Returns 1 when the option was one of the palmtop's, 0 when it is not, -1 on a bad value
// (with a message in *error).
int palmtop_parse_option(int argc, char** argv, int* index, PalmtopOptions* options,
                         std::string* error);

// Usage lines of the palmtop options, for --help texts.
const char* palmtop_options_help();

// Sets the palmtop up (home, drives, heap, cable); 0 on success, else a message in *error.
int palmtop_start(const PalmtopOptions& options, std::string* error);
// Ends the palmtop's host resources (cable, child console).
void palmtop_stop();

// --- Input from the host -----------------------------------------------------------------------
// A key pressed as the keyboard sends it: the BIOS key word goes into the keyboard buffer
// (dropped when full). Modifier and held-key state are separate (below).
void palmtop_type_key(uint16_t key_word);
// Held keys for the shift state (service 0x4103) and port 60h.
void palmtop_set_shift_state(uint16_t shift_state);
// The keyboard controller's last scan code as port 60h reads it.
void palmtop_set_port60(uint8_t scan_code);
// Queues an event of the given kind for service 0x4109 (2 close, 3 resume, 4 suspend, 5 ...).
void palmtop_post_event(uint8_t kind);

// --- Hooks of the front-end ----------------------------------------------------------------------
struct PalmtopHost {
    // Called often while the program works or waits (event fetches, port polls, link waits):
    // the front-end pumps its window events and presents the screen when a frame is due.
    void (*pump)() = nullptr;
    // Called by service 0x4109 once the program has been quiet for several idle events in a
    // row; the front-end may block up to `milliseconds` for input, or feed the next input.
    void (*quiet)(int milliseconds) = nullptr;
};
void palmtop_set_host(const PalmtopHost& host);

// Number of idle events delivered in a row without a screen change or key; the headless
// runner feeds its next token once the program has been quiet.
int palmtop_quiet_count();

// Size limit of the application heap (bytes); the program's work buffer comes from it.
void palmtop_set_heap_limit(size_t bytes);

// --- Clipboard bridge --------------------------------------------------------------------------------
std::string palmtop_clipboard_text();
void palmtop_set_clipboard_text(const std::string& text);

// --- Errors counted by the System Manager ------------------------------------------------------------
// Far pointers whose segment was stale when the System Manager read them.
int palmtop_stale_pointer_count();
