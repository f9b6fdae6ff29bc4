// Copying and moving: the one transfer of a named entry between two directories (files here,
// directory trees through the tree walk), the file copier, and the copy and move built-in.
#pragma once

#include <cstdint>

enum : uint8_t {
    TRANSFER_MOVE = 1,    // remove the source after a successful transfer
    TRANSFER_MIRROR = 2,  // delete destination entries the source directory lacks
    TRANSFER_BATCH = 4,   // one archiver call may take the whole marked list
};

// Copies, moves or mirrors one entry; 0 on success, -1 for the engine's own refusals, else
// the failing layer's code. `overwrite` is 0 Update, 1 Overwrite.
int transfer_entry(const char* name, const char* source_dir, uint8_t attributes,
                   const char* destination_dir, uint8_t mode, uint8_t overwrite);

// Copies one file; the caller holds the copy buffer. 0 on success.
int copy_file(const char* name, const char* source_dir, const char* destination_dir);

// The copy (letter c) and move (letter m) built-in for one entry of the marked list: the
// entry goes from source_dir into the active window's directory with the confirmation's
// Update or Overwrite choice, and its extra name (may be "") goes with it. 0 on success, -1 on
// failure.
int copy_move_builtin(char letter, const char* name, const char* source_dir, uint8_t attributes,
                      const char* extra_name);
