// Program-wide state of the application shell: the pending command, the key state shared by
// the event loop, key dispatch and menus, and the flags that hand work to the idle loop.
#pragma once

#include <cstdint>

// The one pending command. Every key that reaches the main window clears template, options
// and prompt kind; the prompts edit `template_text` in place.
struct CommandRequest {
    char template_text[256];
    char title[31];
    char options[22];
    uint8_t prompt_kind;  // PROMPT_GENERAL, PROMPT_DESTINATION, ...
    uint8_t open_flag;    // the command opens the cursor entry
    uint8_t confirmed;    // the confirmation was accepted
};

enum : uint8_t {
    PROMPT_GENERAL = 0,
    PROMPT_DESTINATION = 2,
    PROMPT_FILTER = 4,
    PROMPT_NAME = 6,
    PROMPT_COPY_AS = 7,
};

// Pseudo keys of the program's own.
enum : uint16_t {
    KEY_SHIFT_PREFIX = 0x7E83,  // makes the next key count as shifted
    KEY_SEARCH_PREFIX = 0xFE83,
    KEY_CTRL_HELD = 0xFE04,
    KEY_MENU = 0xC800,
};

// Run-time state of the shell, with the values the program starts with.
struct AppState {
    uint16_t quit_requested = 0;
    uint8_t startup_pending = 1;
    uint8_t just_resumed = 1;
    uint8_t clipboard_scan_pending = 1;
    uint8_t reread_pending = 0;
    uint8_t run_state = 0;
    uint8_t link_port_open = 0;
    uint8_t mcr_shadow = 0x0B;
    uint16_t current_key = 0;
    uint16_t previous_key = 0;
    uint16_t shift_state = 0;
    uint16_t reissue_key = 0;
    uint8_t key_stuffed = 0;
};

extern CommandRequest command_request;
extern AppState app;

// Puts the shell's state back to its start values.
void reset_app_state();

// Writes the current data segment into every far pointer the System Manager reads.
void refix_far_pointers();
