// The remote branches of the file-access layer: each operation is one request to the link
// server, and its result is 0 while link_ok stayed set, else 1 (-1 when a path cannot be sent).
#include "link/fs_remote.h"

#include <cstring>

#include "link/link_line.h"
#include "link/link_request.h"
#include "link/link_settings.h"
#include "lists/util.h"

// Remote handles are kept with bit 15 set and travel with it clear.
constexpr uint16_t REMOTE_HANDLE_BIT = 0x8000;

// Room of a joined search path (directory, "\", pattern).
constexpr size_t JOINED_PATH_SIZE = 80;

static void put_word(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

static uint16_t get_word(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// Sends the 2-byte block of a handle, bit 15 cleared.
static void send_handle(uint16_t handle) {
    uint8_t block[2];
    put_word(block, handle & ~REMOTE_HANDLE_BIT);
    link_send_block(block, 2);
}

int remote_find_first(const char *path, uint8_t attributes, FindData *record) {
    if (link_path_request(LINK_FIND_FIRST, attributes, path) < 0) return -1;
    link_receive_block(record, sizeof(FindData));
    // An empty name is no entry, except for a volume label, which may have none.
    if (record->name[0] == 0 && (record->attributes & ATTR_VOLUME) == 0) link_state.link_ok = 0;
    return link_result();
}

int remote_find_next(FindData *record, const char *directory, uint16_t position) {
    if (position == 0) {
        link_begin_request(LINK_FIND_NEXT, 0);
    } else {
        // The link server restarts the search of the directory and answers the entry at this
        // position, so that searches of other directories in between do not disturb it.
        char path[JOINED_PATH_SIZE];
        if (!directory || std::strlen(directory) + 5 > sizeof path) {
            link_state.link_ok = 0;
            return -1;
        }
        std::strcpy(path, directory);
        path_join(path, "*.*");
        if (link_path_request(LINK_FIND_NEXT, 0x37, path) < 0) return -1;
        uint8_t block[2];
        put_word(block, position);
        link_send_block(block, 2);
    }
    link_receive_block(record, sizeof(FindData));
    if (record->name[0] == 0) link_state.link_ok = 0;
    return link_result();
}

// Open (3Dh) and create (5Bh): the reply is the handle; bit 15 set in it is a failure. The
// stored handle carries bit 15 in every case, so that its close goes to the link server.
static int open_or_create(uint8_t command, uint16_t *handle, const char *path) {
    progress_count = 0;
    *handle = REMOTE_HANDLE_BIT;
    if (link_path_request(command, -1, path) < 0) return -1;
    uint8_t reply[2] = {0xFF, 0xFF};
    link_receive_block(reply, 2);
    uint16_t value = get_word(reply);
    if (value & REMOTE_HANDLE_BIT) link_state.link_ok = 0;
    *handle = value | REMOTE_HANDLE_BIT;
    return link_result();
}

int remote_open(uint16_t *handle, const char *path) {
    return open_or_create(LINK_OPEN, handle, path);
}

int remote_create(uint16_t *handle, const char *path) {
    return open_or_create(LINK_CREATE, handle, path);
}

int remote_close(uint16_t handle) {
    link_begin_request(LINK_CLOSE, 0);
    send_handle(handle);
    link_receive_status();
    return link_result();
}

int remote_read(uint16_t handle, void *buffer, uint16_t count, uint16_t *count_read, uint8_t keep) {
    uint8_t block[2];
    link_begin_request(LINK_READ, keep);
    send_handle(handle);
    put_word(block, count);
    link_send_block(block, 2);
    block[0] = block[1] = 0xFF;
    link_receive_block(block, 2);
    uint16_t got = get_word(block);
    *count_read = got;
    if (got == 0xFFFF) {
        link_state.link_ok = 0;
        *count_read = 0;
    } else if (got > count) {
        // More than was asked for would not fit the caller's buffer: the reply is wrong.
        link_state.link_ok = 0;
        *count_read = 0;
    } else if (keep == 0 && link_state.link_ok) {
        link_receive_long(buffer, got);
    }
    return link_result();
}

int remote_write(uint16_t handle, const void *buffer, uint16_t count, uint8_t keep) {
    uint8_t block[2];
    link_begin_request(LINK_WRITE, keep);
    send_handle(handle);
    put_word(block, count);
    link_send_block(block, 2);
    if (keep == 0) link_send_long(buffer, count);
    link_receive_status();
    return link_result();
}

int remote_rename(const char *old_path, const char *new_path) {
    if (!old_path || !new_path) return -1;
    size_t p = std::strlen(old_path), q = std::strlen(new_path);
    // Both paths must be remote; a rename never moves a file between the machines.
    if (p < 2 || q < 2 || old_path[0] != '*' || new_path[0] != '*' || p + q > 255) {
        link_state.link_ok = 0;
        return -1;
    }
    uint8_t block[255];
    std::memcpy(block, old_path + 1, p);
    std::memcpy(block + p, new_path + 1, q);
    link_begin_request(LINK_RENAME, static_cast<uint8_t>(p + q));
    link_send_block(block, static_cast<uint16_t>(p + q));
    link_receive_status();
    return link_result();
}

int remote_set_attributes(const char *path, uint8_t attributes) {
    // Bit 08h is the mark bit of the lists and never reaches a file.
    if (link_path_request(LINK_SET_ATTRIBUTES, attributes & ~ATTR_VOLUME, path) < 0) return -1;
    link_receive_status();
    return link_result();
}

int remote_set_time(const char *path, uint16_t date, uint16_t time) {
    if (link_path_request(LINK_SET_TIME, -1, path) < 0) return -1;
    uint8_t block[4];
    put_word(block, time);
    put_word(block + 2, date);
    link_send_block(block, 4);
    link_receive_status();
    return link_result();
}

int remote_mkdir(const char *path) {
    if (link_path_request(LINK_MAKE_DIR, -1, path) < 0) return -1;
    // The status is not looked at: only a broken link fails the request.
    link_receive_byte();
    return link_result();
}

int remote_seek(uint16_t handle, uint32_t position) {
    uint8_t block[4];
    link_begin_request(LINK_SEEK, 0);
    send_handle(handle);
    put_word(block, static_cast<uint16_t>(position));
    put_word(block + 2, static_cast<uint16_t>(position >> 16));
    link_send_block(block, 4);
    link_receive_status();
    return link_result();
}
