// String, path, number and keyboard helpers used throughout the program, and the one work
// buffer shared by the file copier and every text reader.
#pragma once

#include <cstddef>
#include <cstdint>

// Archive kinds as archive_type and path_kind report them.
enum : int {
    ARCHIVE_NONE = 0,
    ARCHIVE_LZH = 1,
    ARCHIVE_ZIP = 2,
    ARCHIVE_ARJ = 3,
};
// path_kind of a path on the linked machine that is not an archive.
constexpr int PATH_REMOTE = -1;

// Size of the scratch text that stands in for the work buffer when the heap grants nothing;
// the status line builds its text in the same bytes (never while an operation runs).
constexpr uint16_t SCRATCH_AREA_SIZE = 200;
extern char scratch_area[SCRATCH_AREA_SIZE];

// The work buffer: valid between acquire_copy_buffer and release_copy_buffer.
extern uint8_t *copy_buffer;
extern uint16_t copy_buffer_size;

// Returns 1 if the string holds the character (given in lower case; A-Z in the string fold
// to a-z), else 0.
int str_has_char(const char *text, char character);

// Compares two strings ignoring ASCII case; the result is the folded byte of b minus the
// folded byte of a at the first difference, so it is positive when b sorts after a.
int16_t str_icmp(const char *a, const char *b);

// Changes a-z / A-Z in place to upper (upper != 0) or lower case, leaving the second byte
// of every Shift-JIS double-byte character alone.
void str_set_case(char *text, int upper);

// Reads a decimal (base 10) or hexadecimal (base 16) number after leading spaces; 16-bit
// arithmetic that wraps. FFFFh when no digit was found.
uint16_t parse_number(const char *text, int base);

// Writes value right-aligned in width columns and a NUL; the fill is "0" for width 2 and a
// space otherwise; a wider number keeps only its last width digits.
void format_number(char *destination, int width, uint32_t value);

// 1 ".LZH", 2 ".ZIP", 3 ".ARJ" by the last four characters of the name, 0 otherwise.
int archive_type(const char *name);

// archive_type of the path if nonzero, else -1 for a remote path ("*..."), else 0.
int path_kind(const char *path);

// Appends name to the directory, with a "\" between unless the directory is empty or ends in
// "\" or a control character; a name of "." leaves the directory as it is. The caller
// guarantees room.
void path_join(char *directory, const char *name);

// Copies text into a buffer of `size` bytes: at most size - 1 characters and a NUL.
void copy_text(char *destination, const char *text, size_t size);

// Appends text to the NUL-terminated contents of a buffer of `size` bytes, cutting it to fit.
void append_text(char *destination, const char *text, size_t size);

// Pushes a key into the BIOS keyboard buffer as if typed (a bare letter gets its scan code);
// key 0 instead prepares an error report. Marks a key as waiting in either case.
void stuff_key(uint16_t key);

// Takes the work buffer: the largest of 28672 down to 4096 bytes (steps of 4096) that the
// heap grants, else the 200-byte scratch area.
void acquire_copy_buffer();
// Gives the work buffer back to the heap (the scratch area stays).
void release_copy_buffer();
