// DOS (INT 21h) as the program calls it, over the emulated drives. Every function returns 0 for
// success or a DOS error code.
#pragma once

#include <cstdint>

// DOS error codes.
enum : uint16_t {
    DOS_OK = 0,
    DOS_INVALID_FUNCTION = 1,
    DOS_FILE_NOT_FOUND = 2,
    DOS_PATH_NOT_FOUND = 3,
    DOS_TOO_MANY_OPEN = 4,
    DOS_ACCESS_DENIED = 5,
    DOS_INVALID_HANDLE = 6,
    DOS_INSUFFICIENT_MEMORY = 8,
    DOS_INVALID_ACCESS = 12,
    DOS_INVALID_DRIVE = 15,
    DOS_CURRENT_DIRECTORY = 16,
    DOS_NOT_SAME_DEVICE = 17,
    DOS_NO_MORE_FILES = 18,
    DOS_WRITE_PROTECT = 19,
    DOS_NOT_READY = 21,
    DOS_WRITE_FAULT = 29,
    DOS_READ_FAULT = 30,
    DOS_GENERAL_FAILURE = 31,
    DOS_SHARING_VIOLATION = 32,
    DOS_FILE_EXISTS = 80,
};

// DOS attribute bits.
enum : uint8_t {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
};

// The 43-byte find record (disk transfer area layout). The first 21 bytes are the search state
// of the machine that made the record; a copy of the record continues the same search.
#pragma pack(push, 1)
struct FindData {
    uint8_t search[21];
    uint8_t attributes;
    uint16_t time;  // hours * 2048 + minutes * 32 + seconds / 2
    uint16_t date;  // (year - 1980) * 512 + month * 32 + day
    uint32_t size;
    char name[13];  // 8.3, NUL-terminated; empty when nothing was found
};
#pragma pack(pop)
static_assert(sizeof(FindData) == 43);

uint16_t dos_find_first(const char* path, uint8_t attributes, FindData* record); // 4Eh
uint16_t dos_find_next(FindData* record);                                         // 4Fh
uint16_t dos_open(const char* path, uint8_t mode, uint16_t* handle);              // 3Dh
uint16_t dos_create(const char* path, uint8_t attributes, uint16_t* handle);      // 3Ch: truncates
uint16_t dos_create_new(const char* path, uint8_t attributes, uint16_t* handle);  // 5Bh: fails if it exists
uint16_t dos_close(uint16_t handle);                                              // 3Eh
uint16_t dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* count_read);        // 3Fh
uint16_t dos_write(uint16_t handle, const void* buffer, uint16_t count, uint16_t* written);    // 40h
// Moves the file pointer (method 0 start, 1 current, 2 end); the new position goes to *position.
uint16_t dos_seek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position);    // 42h
uint16_t dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date);              // 5700h
uint16_t dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date);                // 5701h
uint16_t dos_delete(const char* path);                                            // 41h
uint16_t dos_remove_dir(const char* path);                                        // 3Ah
uint16_t dos_make_dir(const char* path);                                          // 39h
uint16_t dos_change_dir(const char* path);                                        // 3Bh
uint16_t dos_get_attributes(const char* path, uint8_t* attributes);               // 4300h
uint16_t dos_set_attributes(const char* path, uint8_t attributes);                // 4301h
uint16_t dos_rename(const char* old_path, const char* new_path);                  // 56h
// Free space of a drive (0 = default, 1 = A, ...): sectors per cluster, free clusters,
// bytes per sector, total clusters, each within what the 16-bit fields can express.
uint16_t dos_free_space(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                        uint16_t* bytes_per_sector, uint16_t* total_clusters);     // 36h
uint8_t dos_current_drive();                                                      // 19h: 0 = A
void dos_select_drive(uint8_t drive);                                             // 0Eh: 0 = A
// Current directory of a drive (0 = default, 1 = A, ...) without drive and leading "\".
uint16_t dos_current_dir(uint8_t drive, char* buffer64);                          // 47h

// --- Programs and the environment ---------------------------------------------------------
// 4Bh (AL = 00h): runs `program` (a DOS path) with its command tail and waits for it to end.
// The command interpreter that COMSPEC names is the palmtop's own; any other program is
// started on the host. The data segment moves while a program runs. 0 when it ran, or a DOS
// error code (DOS_FILE_NOT_FOUND when there is no such program).
uint16_t dos_exec(const char* program, const char* command_tail);
// 4Dh: exit code of the program dos_exec ran last.
uint16_t dos_exit_code();
// The value of a variable of the palmtop's environment (the name compared in upper case),
// cut to fit `size` bytes with its NUL. Returns the value's length, 0 when it is not set.
uint16_t dos_environment(const char* name, char* buffer, uint16_t size);
// 3700h: the switch character of command lines ("/").
char dos_switch_char();
