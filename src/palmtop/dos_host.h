// The host's side of the emulated DOS: which host directory each drive letter stands for,
// volume labels, the switch that keeps symbolic links inside their drive, handle ownership for
// a server that bounds its clients' open files, and fault injection for tests.
#pragma once

#include <cstdint>
#include <string>

#include "palmtop/dos.h"

// Puts the emulated DOS back to its start state: no drive mapped, no label, current drive C,
// every handle closed, every search dropped, confinement off, no faults, handle owner 0.
void dos_reset();

// Maps a drive letter (either case) to a host directory; a relative directory is taken from
// the host's current directory. The directory need not exist yet: until it does, the drive
// does not answer. 0 on success, -1 for a letter outside A-Z or an empty directory.
int dos_map_drive(char letter, const std::string &host_dir);
// Removes a drive's mapping (and its label).
void dos_unmap_drive(char letter);
// Host directory of a drive, "" when unmapped.
std::string dos_drive_root(char letter);

// Sets the volume label of a drive: up to 11 characters, upper-cased; empty removes it.
// 0 on success, -1 for a bad letter, a label over 11 characters or a character DOS does not
// allow in labels.
int dos_set_label(char letter, const std::string &label);
// The label as find first reports it: eight characters, "." and the rest ("PALMTOPD.ISK").
std::string dos_label_name(char letter);

// 1 when the drive is mapped and its directory exists.
int dos_drive_ready(char letter);

// When on, a path whose resolution passes through a symbolic link that leads outside the
// drive's root directory is refused (access denied) and such links are left out of listings.
void dos_set_confined(bool on);

// Host path of an existing DOS file or directory; 0 on success or a DOS error code.
uint16_t dos_host_path(const char *path, std::string *host_path);
// Host path of the current directory of the current drive; 0 or a DOS error code.
uint16_t dos_host_current_dir(std::string *host_path);

// Free and total bytes of a drive (1 = A), without the 16-bit limits of function 36h.
uint16_t dos_free_bytes(uint8_t drive, uint64_t *free_bytes, uint64_t *total_bytes);

// Moves a search to entry `position` (0 = the entry find first returned) and fills the record
// with it, as if find next had been called that many times; DOS_NO_MORE_FILES past the end.
uint16_t dos_find_seek(FindData *record, uint16_t position);

// --- Handles ----------------------------------------------------------------------------------
constexpr uint16_t DOS_FIRST_HANDLE = 5; // 0-4 are the standard devices
constexpr int DOS_HANDLE_COUNT = 40;

// Handles opened from now on belong to `owner` (start value 0).
void dos_set_handle_owner(int owner);
// At most `limit` handles for each owner (start value DOS_HANDLE_COUNT); an open beyond it
// fails with DOS_TOO_MANY_OPEN.
void dos_set_handle_limit(int limit);
// Number of open handles of an owner, or of all owners for -1.
int dos_open_handles(int owner);
// Closes every handle of an owner, or every handle for -1.
void dos_close_handles(int owner);

// The names of a host directory are kept between lookups once its times are final, and read
// again whenever its times change; DOS's own changes update them in place. On local file
// systems with fine times a time is final once the clock has moved past it; elsewhere once
// the directory has been left alone for `seconds` (start value 3). Below 0 the names are
// kept whatever the times say, so that tests can see that every change made through DOS
// shows at once.
void dos_trust_listings_after(int seconds);

// --- Fault injection --------------------------------------------------------------------------
// After `bytes` more bytes have been written (through any handle), writes store nothing more:
// they report fewer bytes written than asked, as on a full disk. -1 switches it off.
void dos_fault_disk_full_after(int64_t bytes);
// Free and total space reported for every drive instead of the host's; -1 switches it off.
void dos_fault_free_space(int64_t free_bytes, int64_t total_bytes);
