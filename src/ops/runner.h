// The command runner: carries out the pending command on the marked entries or on the cursor
// entry, with confirmation, stopping at the first failure or when a key is typed ahead.
#pragma once

#include <cstdint>

struct RunnerState {
    uint8_t report_failure = 0;  // set by the built-in operations and %C / %X
};
extern RunnerState runner;

void reset_runner();

// Runs command_request (app_state.h); reads and changes it.
void run_command();
// Fills the command request for opening an entry (Enter, File Open).
void choose_association(const char* name, const char* directory, uint8_t attributes);
// Removes the first entry of the marked list.
void drop_first_mark();
