// Deleting entries: files and whole trees, local and remote, and the trash.
#pragma once

#include <cstdint>

// Deletes one entry (a directory with its tree); 0 on success.
int delete_entry(const char* name, const char* directory, uint16_t attributes);
