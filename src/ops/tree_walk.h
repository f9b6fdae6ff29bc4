// The directory branch of transfer_entry, and the enumeration rule that every walk follows
// when it may remove entries from the directory it enumerates (the tree transfer, the mirror
// pass and the recursive delete).
#pragma once

#include <cstdint>

#include "palmtop/dos.h"

// Working paths of a transfer or a delete: at most 79 characters and the NUL.
constexpr int TRANSFER_PATH_SIZE = 80;
// Attribute mask of every look-up and walk: read-only, hidden, system, directory, archive.
constexpr uint8_t FIND_ALL = 0x37;

// Joins directory and name into out (TRANSFER_PATH_SIZE bytes), with a "\" between unless the
// directory ends in one; the name "." adds nothing. -1, with out empty, when the result would
// not fit: a path is never cut.
int join_path(char *out, const char *directory, const char *name);

// What a walk's handler did with one entry.
enum : int {
    WALK_KEPT = 0,    // the entry is still in the directory
    WALK_REMOVED = 1, // the entry has left the directory
    WALK_STOP = 2,    // end the walk here
};
using WalkHandler = int (*)(const FindData *entry, void *context);

// Enumerates directory ("*.*", FIND_ALL) and calls handler for every entry whose name does not
// begin with "."; the position follows the removals so that a remote search finds the entry
// after each one, and the enumeration starts over when the first entry has gone. 0 when the
// walk ran to its end, 1 when a handler stopped it.
int walk_directory(const char *directory, WalkHandler handler, void *context);

// Copies, moves or mirrors the directory `name` of source_dir into destination_dir (the name
// "." stands for source_dir itself, whose contents then go into destination_dir). Removing a
// moved source directory is the caller's (transfer_entry). 0 on success, -1 when the
// destination lies inside the source tree or a path would be too long, else the first
// failing entry's result.
int transfer_tree(const char *name, const char *source_dir, const char *destination_dir,
                  uint8_t mode, uint8_t overwrite);
