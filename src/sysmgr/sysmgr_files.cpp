// The System Manager's file services (rename, drive check, change and make directory, select
// drive, set attributes), carried out through DOS. Paths come as counted texts: only `length`
// characters are read, whatever follows them.
#include <cstring>

#include "palmtop/dos.h"
#include "sysmgr/sysmgr.h"

constexpr uint16_t SM_PATH_MAX = 127;

// Copies a counted path into a NUL-terminated buffer; -1 when it is too long for DOS.
static int counted_path(const char *text, uint16_t length, char out[SM_PATH_MAX + 1]) {
    if (!text || length > SM_PATH_MAX) return -1;
    std::memcpy(out, text, length);
    out[length] = 0;
    return 0;
}

uint16_t sm_rename(const char *old_path, uint16_t old_length, const char *new_path,
                   uint16_t new_length) {
    char from[SM_PATH_MAX + 1], to[SM_PATH_MAX + 1];
    if (counted_path(old_path, old_length, from) != 0) return DOS_PATH_NOT_FOUND;
    if (counted_path(new_path, new_length, to) != 0) return DOS_PATH_NOT_FOUND;
    return dos_rename(from, to);
}

uint16_t sm_drive_not_ready(uint8_t drive, char *path, uint16_t *word) {
    // The path and the word are the service's scratch; this one needs neither.
    (void)path;
    (void)word;
    if (drive >= 'a' && drive <= 'z') drive = static_cast<uint8_t>(drive - 'a' + 'A');
    if (drive < 'A' || drive > 'Z') return 1;
    uint16_t spc, free_clusters, bps, total;
    return dos_free_space(static_cast<uint8_t>(drive - 'A' + 1), &spc, &free_clusters, &bps,
                          &total) == DOS_OK
               ? 0
               : 1;
}

void sm_change_dir(const char *path, uint16_t length) {
    char text[SM_PATH_MAX + 1];
    if (counted_path(path, length, text) == 0) dos_change_dir(text);
}

void sm_make_dir(const char *path, uint16_t length) {
    char text[SM_PATH_MAX + 1];
    if (counted_path(path, length, text) == 0) dos_make_dir(text);
}

void sm_select_drive(uint8_t drive) {
    if (drive >= 'a' && drive <= 'z') drive = static_cast<uint8_t>(drive - 'a' + 'A');
    if (drive >= 'A' && drive <= 'Z') dos_select_drive(static_cast<uint8_t>(drive - 'A'));
}

uint16_t sm_set_attributes(const char *path, uint16_t length, uint16_t attributes) {
    char text[SM_PATH_MAX + 1];
    if (counted_path(path, length, text) != 0) return DOS_PATH_NOT_FOUND;
    return dos_set_attributes(text, static_cast<uint8_t>(attributes));
}
