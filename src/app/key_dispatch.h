// The file windows' key dispatch: the main window's handler, which offers each key in turn to
// navigation and marking, the quick search, Enter and Tab, the built-in command keys, and the
// drive and user-defined keys, before the System Manager's own window handling.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

// Key codes as the System Manager delivers them: a character key is its character code, any
// other key its scan code times 256.
enum : uint16_t {
    KEY_BACKSPACE = 0x08,
    KEY_TAB = 0x09,
    KEY_LINE_FEED = 0x0A,
    KEY_ENTER = 0x0D,
    KEY_CTRL_UNDERSCORE = 0x1F, // Ctrl+- : Link, as "-"
    KEY_ESC = 0x1B,
    KEY_SPACE = 0x20,
    KEY_GRAVE = 0x60, // Order
    KEY_F1 = 0x3B00,
    KEY_F2 = 0x3C00,
    KEY_F3 = 0x3D00,
    KEY_F4 = 0x3E00,
    KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_SHIFT_F1 = 0x5400,
    KEY_CTRL_F10 = 0x6700,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_PAGE_UP = 0x4900,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_PAGE_DOWN = 0x5100,
    KEY_DEL = 0x5300,
    KEY_CTRL_UP = 0x8D00,
    KEY_CTRL_DOWN = 0x9100,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_CTRL_TAB = 0x9400,
    KEY_ZOOM = 0xD000,
    KEY_CUT = 0xD400,
    KEY_COPY = 0xD500,
    KEY_PASTE = 0xD600,
    KEY_HISTORY_STEP = 0x011B, // recorded after a Shift+Esc history step
};

// The handler that the System Manager calls for main_window (declared in app/objects.h).
int main_window_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2);

// The main window was drawn: scans the clipboard when due, then runs a queued command or the
// re-read that is due.
void main_window_drawn();

// Cursor movement, marking with Space and Shift, the quick search; 1 when it took the key.
int handle_navigation_key();

// Enter, and the File menu's Open: goes up from the parent entry, otherwise opens the cursor
// entry or the marked entries (shuffled first when Shift is held).
void open_current_entry();

// The built-in command keys; 1 when it took the key.
int dispatch_builtin_key();

// The drive keys, the Shift and Ctrl function keys and the user-defined character keys; 1
// when it took the key.
int dispatch_drive_and_user_key();

// Runs the index-th (from 0) line of the configuration file that begins with the prefix
// character followed by the key letter. Nothing runs when the file does not open; a command
// with an empty template runs when no line matches.
void run_user_definition(char prefix, char letter, int index);
