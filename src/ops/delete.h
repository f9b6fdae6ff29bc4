// Deleting entries: files and whole trees, local and remote, and the trash.
#pragma once

#include <cstdint>

// Deletes one entry (a directory with its tree); 0 on success.
int delete_entry(const char* name, const char* directory, uint16_t attributes);

// The delete built-in (%!d) for one entry: into the trash (the work directory) when the
// configuration switches it on, unless Shift is held or the entry is the trash or lies in
// it; the quit command always uses the trash. The entry's extra name (may be "") leaves the
// directory's extra-name file with it. 0 on success, -1 on failure.
int delete_builtin(const char* name, const char* directory, uint8_t attributes,
                   const char* extra_name);
