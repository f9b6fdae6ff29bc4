// Listing of a directory, a directory on the linked machine, or an LZH, ZIP or ARJ archive
// into the active window's slots: the parent entry, the entries in sort order, the end entry,
// the marks, the cursor, the free space and the extra names of "_.KVN".
#pragma once

#include <cstdint>

#include "lists/file_list.h"

// Each archive header is read into this many bytes, and nothing outside them is touched.
constexpr int HEADER_BUFFER_SIZE = 200;

// State of the listing in progress, with its start values.
struct ListingState {
    int16_t read_end = 0;               // next slot to fill; the end slot once done
    uint16_t pool_end = POOL_HEAD_SIZE; // next free byte of the extra-name pool
    uint8_t pool_full = 1;              // cleared when an extra name did not fit the pool
    uint8_t follow_clipboard_paths = 1; // set by every listing for the clipboard exchange
    // Icon registration mode (2 or 1 while the icon table is filled, 0 for a normal listing;
    // nonzero outside registration: a configuration reload is pending). While it is set,
    // entries with method 0 go to the icon table instead of the list.
    uint8_t icon_registration_mode = 0;
    uint8_t parent_first = 0;        // the listing put the parent entry first
    uint32_t extra_names_offset = 0; // data offset of a stored "_.KVN" member, 0 for none
    uint32_t extra_names_size = 0;   // its stored size
    char name_buffer[9] = {};        // base name of the entry added last
    uint16_t archive_handle = 0;     // the archive being listed
    uint32_t header_start = 0;       // file offset of the bytes in the header buffer
    uint16_t header_count = 0;       // how many of them the last read brought
    // The central directory of the ZIP archive being listed, looked up only for members
    // whose local header leaves their sizes to a data descriptor or a Zip64 field.
    uint8_t zip_directory = 0; // 0 not looked for, 1 found, 2 not found
    uint32_t zip_directory_start = 0;
    uint32_t zip_directory_end = 0;
    uint32_t zip_directory_cursor = 0; // entry where the next look-up starts
    uint8_t header[HEADER_BUFFER_SIZE] = {};
};
extern ListingState listing;

// Puts the listing state back to its start values.
void reset_listing();

// Resolves the current path, changes directory and checks the drive; a drive that does not
// answer gets the not-ready entry. Sets the cursor to -1 (not chosen yet).
void prepare_read();

// Lists the path into the slots from listing.read_end on: the parent entry, then the
// directory's or archive's entries in sort order, then the marks, the cursor on
// cursor_return_name and the end entry.
void read_directory(const char *path);

// Adds one entry in sort order: the name squeezed to 8.3 form, small stored members of an
// archive given their in-archive size, hidden and system entries and "_.KVN" left out unless
// shown. method: an archive member's compression method, else 1 on a remote path and 0 on
// a local one; data_offset: a member's data in the archive, else 0.
void add_entry(const char *name, uint8_t attributes, uint16_t date, uint16_t time, int32_t size,
               uint8_t method, uint32_t data_offset);

// Places the cursor (remembered offset, cursor advance, clamped into the list), computes the
// free space when asked to (count_free_space nonzero) and attaches the extra names and the
// extra title of "_.KVN".
void finish_read(uint8_t count_free_space);

// The mark bit (08h) for the entry in a slot when it was marked in this directory, else 0.
uint8_t mark_from_list(int slot);

// One window's whole listing in its calling order, from the active window's first slot and
// pool start: prepare_read, read_directory of the resolved path, finish_read.
void read_window(uint8_t count_free_space);
