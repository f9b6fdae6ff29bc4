// The file-access layer: every file operation of the program, on a palmtop path through DOS
// or the System Manager, on a remote path ("*...") or a remote handle (bit 15 set) as a
// request to the link server. Each returns 0 for success, nonzero for failure.
#pragma once

#include <cstdint>

#include "palmtop/dos.h"

// A handle with this bit set belongs to the link server (its handle in bits 0-14).
constexpr uint16_t REMOTE_HANDLE = 0x8000;
// Longest path fs_find_first builds from a directory and a pattern.
constexpr int FIND_PATH_MAX = 79;

// Starts a search for pattern in directory; *is_local tells fs_find_next which side holds it.
int fs_find_first(const char *pattern, const char *directory, uint8_t attributes, FindData *record,
                  uint16_t *is_local);
// Continues a search; directory and position matter only for remote searches (position:
// entries already taken from this directory, or 0 to continue the server's last search).
int fs_find_next(FindData *record, uint16_t is_local, const char *directory, uint16_t position);
// Opens a file for reading. Resets progress_count.
int fs_open(uint16_t *handle, const char *path);
// Creates a file that does not exist yet (archive attribute). Resets progress_count.
int fs_create(uint16_t *handle, const char *path);
int fs_close(uint16_t handle);
// Reads up to count bytes; *count_read is 0 at the end. keep (remote only): the data stays
// on the linked machine.
int fs_read(uint16_t handle, void *buffer, uint16_t count, uint16_t *count_read, uint8_t keep);
// Writes count bytes; a short write (disk full) fails with FFFFh.
int fs_write(uint16_t handle, const void *buffer, uint16_t count, uint8_t keep);
// Renames or moves within one machine.
int fs_rename(const char *old_path, const char *new_path);
// Sets the attributes; the mark bit 08h never reaches the file.
int fs_set_attributes(const char *path, uint8_t attributes);
// Sets date and time (DOS form). A palmtop file whose date cannot be set is no failure.
int fs_set_time(const char *path, uint16_t date, uint16_t time);
// Makes a directory; succeeds also when it exists or could not be made (remote: fails only
// when the link fails).
int fs_mkdir(const char *path);
// Moves the file pointer to a position from the start.
int fs_seek(uint16_t handle, uint32_t position);
// Loads the current view's settings and the Sort menu's check marks, then makes the path
// the palmtop's current drive and directory (the work directory for a remote path or an
// archive).
void fs_change_dir(const char *path);
