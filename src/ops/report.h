// The one error message of the file operations ("Cannot " and the command's title) and the
// check for a key typed ahead, which long work uses to stop or to put off re-reading.
#pragma once

#include <cstdint>

// Turns the failed command into a message box titled "Cannot " and its title (cut to 30
// characters); keeps nothing else of the command.
void report_failure();

// The key waiting to be read, 0 when none. A key the program pushed itself counts; Space and
// the cursor, page and function keys all report 3900h.
uint16_t type_ahead_check();

// Modes of the command runner's confirmation step (runner.cpp).
enum : int {
    CONFIRM_MARKED = 0, // before running on the marked entries
    CONFIRM_ENTRY = 1,  // before running on one entry; an "Open" takes the entry's extra name
    CONFIRM_REPORT = 2, // the error report's message box
};

// The command runner's confirmation step: opens the confirmation (or the error message) for
// the pending command, unless there is nothing to confirm.
void confirmation_step(int mode);

// Sets the command's title from a text: up to its first ".", "#" or control character, at most
// 30 characters, every "&" left out; only when the text begins with a character above a blank.
void set_title_from(const char *text);
