// The writer of the extra-name file "_.KVN": the old file is read into the work buffer, the
// entry's line is taken out and the new one added at the end. The result is written under a
// name of its own and put in the old file's place only once it is complete, so that a full
// disk or a failing link half-way leaves the old file, and every other line, as it was.
#include "ops/extra_names.h"

#include <cstdint>
#include <cstring>

#include "app/app_state.h"
#include "app/marks.h"
#include "link/fs.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "ops/delete.h"
#include "ops/tree_walk.h"

namespace {

// Room kept behind the old content for the line that is added; an old file that leaves less
// of the buffer is not rewritten.
constexpr uint16_t LINE_ROOM = 80;
// Longest text written. With a line end before it, the key, the blank and CR LF the new line
// stays within LINE_ROOM, and the directory reading counts all of it.
constexpr int TEXT_MAX = 60;
// Everything from this byte on is not part of the text.
constexpr uint8_t END_OF_FILE = 0x1A;
// The new content until it is complete, and the old file until the new one has its name.
// Neither name is ever read as extra names.
constexpr const char *NEW_FILE = "_.KV$";
constexpr const char *OLD_FILE = "_.KV~";

bool is_lead_byte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

uint8_t fold(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c;
}

// A character that ends a line: any control character but the tab.
bool ends_line(uint8_t c) {
    return c < 0x20 && c != '\t';
}

// 1 when the directory holds an entry of this name (of any kind).
bool present(const char *name, const char *directory) {
    FindData record;
    uint16_t is_local = 0;
    return fs_find_first(name, directory, FIND_ALL, &record, &is_local) == 0 && record.name[0];
}

// Removes an entry of this name if there is one; 0 when none is left.
int remove_if_present(const char *name, const char *directory) {
    if (!present(name, directory)) return 0;
    delete_entry(name, directory, 0);
    return present(name, directory) ? -1 : 0;
}

// The key of the line: "." for the directory's title, else the entry's name in upper case.
// -1 for a name that cannot stand at the start of a line.
int make_key(char *key, const char *name) {
    if (str_has_char(command_request.options, '.')) {
        std::strcpy(key, ".");
        return 0;
    }
    size_t length = std::strlen(name);
    if (length == 0 || length >= size_t(NAME_SIZE)) return -1;
    for (size_t i = 0; i < length; ++i)
        if (uint8_t(name[i]) <= ' ') return -1;
    std::memcpy(key, name, length + 1);
    str_set_case(key, 1);
    return 0;
}

// Length of the text as it is written: up to the first line-ending character and at most
// TEXT_MAX bytes, a double-byte character kept whole.
int text_length(const char *text) {
    int length = 0;
    while (length < TEXT_MAX && text[length] && !ends_line(uint8_t(text[length]))) {
        if (is_lead_byte(uint8_t(text[length]))) {
            if (length + 2 > TEXT_MAX || text[length + 1] == 0) break;
            ++length;
        }
        ++length;
    }
    return length;
}

// True when the line (its bytes up to and with its end) belongs to the key: after any
// leading blanks the key, in any letter case, followed by a blank, a control character or
// nothing.
bool line_of_key(const uint8_t *line, uint16_t length, const char *key) {
    uint16_t i = 0;
    while (i < length && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    for (const char *k = key; *k; ++k, ++i)
        if (i >= length || fold(line[i]) != fold(uint8_t(*k))) return false;
    return i == length || line[i] <= ' ';
}

// Takes every line of the key out of the content in place; returns the new length.
uint16_t remove_lines(uint8_t *content, uint16_t length, const char *key) {
    uint16_t read = 0, kept = 0;
    while (read < length) {
        uint16_t start = read;
        while (read < length && !ends_line(content[read]))
            ++read;
        // The character that ends the line and the CR and LF after it belong to it.
        if (read < length) {
            ++read;
            while (read < length && (content[read] == '\r' || content[read] == '\n'))
                ++read;
        }
        if (line_of_key(content + start, uint16_t(read - start), key)) continue;
        std::memmove(content + kept, content + start, read - start);
        kept = uint16_t(kept + (read - start));
    }
    return kept;
}

// Reads the whole file into the work buffer, at most `limit` bytes; the length read, or -1
// when it cannot be read or fills the limit.
int read_content(const char *path, uint16_t limit) {
    uint16_t handle = 0;
    if (fs_open(&handle, path) != 0) return -1;
    uint16_t total = 0;
    int failure = 0;
    while (total < limit) {
        uint16_t got = 0;
        if (fs_read(handle, copy_buffer + total, uint16_t(limit - total), &got, 0) != 0) {
            failure = 1;
            break;
        }
        if (got == 0) break;
        if (got > limit - total) got = uint16_t(limit - total);
        total = uint16_t(total + got);
    }
    if (fs_close(handle) != 0) failure = 1;
    if (failure || total >= limit) return -1;
    return total;
}

// Writes the content as a new file; 0 when it is complete on the disk, else the partial
// file is removed.
int write_content(const char *path, const char *directory, uint16_t length) {
    uint16_t handle = 0;
    if (fs_create(&handle, path) != 0) return -1;
    int failure = fs_write(handle, copy_buffer, length, 0);
    if (fs_close(handle) != 0) failure = 1;
    if (failure) {
        delete_entry(NEW_FILE, directory, 0);
        return -1;
    }
    return 0;
}

// Puts the written new file in the old one's place. The old file keeps another name until
// the new one has its own, and gets it back when that fails.
int replace_file(const char *directory, const char *file_path, const char *new_path,
                 const char *old_path, bool old_exists) {
    if (old_exists) {
        if (remove_if_present(OLD_FILE, directory) != 0 || fs_rename(file_path, old_path) != 0) {
            delete_entry(NEW_FILE, directory, 0);
            return -1;
        }
    }
    if (fs_rename(new_path, file_path) != 0) {
        if (old_exists) fs_rename(old_path, file_path);
        delete_entry(NEW_FILE, directory, 0);
        return -1;
    }
    // A copy left over here is removed by the next change.
    if (old_exists) delete_entry(OLD_FILE, directory, 0);
    return 0;
}

// The change itself, with the work buffer held.
int change_file(const char *text, const char *key, const char *directory) {
    char file_path[TRANSFER_PATH_SIZE], new_path[TRANSFER_PATH_SIZE], old_path[TRANSFER_PATH_SIZE];
    if (join_path(file_path, directory, EXTRA_NAME_FILE) != 0 ||
        join_path(new_path, directory, NEW_FILE) != 0 ||
        join_path(old_path, directory, OLD_FILE) != 0)
        return -1;
    if (!copy_buffer || copy_buffer_size <= LINE_ROOM) return -1;

    bool old_exists = present(EXTRA_NAME_FILE, directory);
    // A change that stopped between its two renames left the old file under the other name.
    if (!old_exists && present(OLD_FILE, directory) && fs_rename(old_path, file_path) == 0)
        old_exists = true;

    uint16_t length = 0;
    if (old_exists) {
        int read = read_content(file_path, uint16_t(copy_buffer_size - LINE_ROOM));
        if (read < 0) return -1;
        length = uint16_t(read);
        const void *end = std::memchr(copy_buffer, END_OF_FILE, length);
        if (end) length = uint16_t(static_cast<const uint8_t *>(end) - copy_buffer);
    }
    length = remove_lines(copy_buffer, length, key);

    int text_bytes = text_length(text);
    if (text_bytes > 0) {
        // A last line without its end would run into the new one.
        if (length > 0 && copy_buffer[length - 1] != '\r' && copy_buffer[length - 1] != '\n') {
            copy_buffer[length++] = '\r';
            copy_buffer[length++] = '\n';
        }
        size_t key_bytes = std::strlen(key);
        std::memcpy(copy_buffer + length, key, key_bytes);
        length = uint16_t(length + key_bytes);
        copy_buffer[length++] = ' ';
        std::memcpy(copy_buffer + length, text, size_t(text_bytes));
        length = uint16_t(length + text_bytes);
        copy_buffer[length++] = '\r';
        copy_buffer[length++] = '\n';
    }

    if (length == 0) {
        // Nothing is left to say: the file goes.
        if (!old_exists) return 0;
        return delete_entry(EXTRA_NAME_FILE, directory, 0) == 0 ? 0 : -1;
    }
    if (remove_if_present(NEW_FILE, directory) != 0) return -1;
    if (write_content(new_path, directory, length) != 0) return -1;
    return replace_file(directory, file_path, new_path, old_path, old_exists);
}

} // namespace

int set_extra_name(const char *text, const char *name, const char *directory) {
    if (!text || !name || !directory || directory[0] == 0) return -1;
    char key[NAME_SIZE];
    if (make_key(key, name) != 0) return -1;
    // In an archive the file is a member, changed through a working copy that the archive
    // work writes back; until that exists the change is refused and nothing is touched.
    if (path_kind(directory) > 0) return -1;

    acquire_copy_buffer();
    int result = change_file(text, key, directory);
    release_copy_buffer();
    return result;
}
