// The Link built-in (%!l), which writes a link file naming an entry's path into the active
// window's directory, and the Order built-in (%!o), which makes the order of a directory on
// the disk follow the window's list with the marked entries at the cursor.
#pragma once

#include <cstdint>

// Links one entry of `directory` from the active directory: a ".KVF" file (".KVD" for a
// directory or an archive) holding the entry's path less its first `drive_prefix_length`
// characters, with the entry's extra name; a link file is copied instead. 0 or -1.
int link_builtin(const char *name, const char *directory, uint8_t attributes,
                 const char *extra_name, int drive_prefix_length);

// Reorders the active window's directory through the work directories KV0.$ (marked entries)
// and KV1.$ (the others) at the root of its drive, then empties the marked list. Every entry
// that left the directory is brought back, also when a move fails. 0, or 1 on failure.
int order_builtin();
