// The built-in operations reached from a template by %! and a letter: c copy, m move,
// d delete, and the link, order and extra-name operations.
#pragma once

#include <cstdint>

// Runs built-in `letter` on one entry; 0 on success, -1 on failure.
int run_builtin(char letter, const char* name, const char* source_dir, uint8_t attributes,
                const char* extra_name, int drive_prefix_length);
