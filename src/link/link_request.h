// Checked blocks, long transfers and requests on the serial link, and the requests of the
// catalogue that other parts of the program send themselves (free space, delete, change
// directory, execute). The outcome of every step is link_state.link_ok.
#pragma once

#include <cstdint>

// Command bytes: the number of the DOS function the link server carries out.
enum : uint8_t {
    LINK_FREE_SPACE = 0x36,
    LINK_MAKE_DIR = 0x39,
    LINK_CHANGE_DIR = 0x3B,
    LINK_OPEN = 0x3D,
    LINK_CLOSE = 0x3E,
    LINK_READ = 0x3F,
    LINK_WRITE = 0x40,
    LINK_DELETE = 0x41,
    LINK_SEEK = 0x42,
    LINK_SET_ATTRIBUTES = 0x43,
    LINK_EXECUTE = 0x4B,
    LINK_FIND_FIRST = 0x4E,
    LINK_FIND_NEXT = 0x4F,
    LINK_RENAME = 0x56,
    LINK_SET_TIME = 0x57,
    LINK_CREATE = 0x5B,
};

// Data bytes per block of a long transfer.
constexpr uint16_t LINK_BLOCK_SIZE = 1024;
// Status byte of a block whose checksum did not match (a matching one is answered 00h).
constexpr uint8_t LINK_BLOCK_BAD = 0xFF;

// Opens the port, sets link_ok := FFh, gives the X1 attention and sends the header block.
void link_begin_request(uint8_t command, uint8_t parameter);

// One checked block (length 1 to 65535): data, 16-bit sum low byte first, status byte;
// repeated until the receiver answers 00h or the request fails.
void link_send_block(const void *buffer, uint16_t length);
void link_receive_block(void *buffer, uint16_t length);

// A run of up to 65535 bytes as blocks of 1024 and a last block of the rest; after each full
// block but the last the status line shows progress_count plus the bytes moved so far.
void link_send_long(const void *buffer, uint16_t length);
void link_receive_long(void *buffer, uint16_t length);

// Receives the reply status byte; anything but 00h clears link_ok.
void link_receive_status();

// 0 while link_ok is set, else 1: the result of a remote operation.
int link_result();

// Starts the request command for the remote path ("*" first) with the block P'+NUL, or with
// A+P'+NUL when attribute is 0..255. Returns 0 when the header and block went, 1 when the link
// failed, -1 (nothing sent, link_ok 0) for a path that is not remote or is too long for the
// one-byte length.
int link_path_request(uint8_t command, int attribute, const char *path);

// Free space of drive (the letter after "*") in units of 1024 bytes; 0 or 1 as link_result.
int link_free_space(char drive, uint32_t *kilobytes);
// Deletes a remote file, or removes a remote directory when attributes hold 10h; the mark bit
// 08h is cleared before it goes.
int link_delete(const char *path, uint8_t attributes);
// Makes directory (with or without its leading "*") current on the linked machine.
int link_change_dir(const char *directory);
// Runs a command line ("*" first) on the linked machine.
int link_execute(const char *line);
