// Copying and moving one entry between two directories, local or remote in any mix: Update
// and Overwrite, same-drive moves by rename, the file copier with its progress text, and the
// copy and move built-in of the command templates.
#include "ops/transfer.h"

#include <cstring>

#include "app/app_state.h"
#include "app/objects.h"
#include "app/status_line.h"
#include "link/fs.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "ops/archive.h"
#include "ops/delete.h"
#include "ops/extra_names.h"
#include "ops/runner.h"
#include "ops/tree_walk.h"
#include "sysmgr/sysmgr.h"

namespace {

// Where the progress text "copied/total" stands on the status line.
constexpr int16_t PROGRESS_X = 488;
constexpr int16_t PROGRESS_COUNT_X = 496;
constexpr int16_t PROGRESS_Y = 181;

bool is_remote(const char *path) {
    return path[0] == '*';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// True when both paths begin with the same two characters: the same palmtop drive, or the
// same drive of the linked machine ("*" and its letter).
bool same_drive(const char *a, const char *b) {
    return a[0] && b[0] && upper(a[0]) == upper(b[0]) && upper(a[1]) == upper(b[1]);
}

// A name that can stand for one entry of a directory: not empty, no wildcard, no path of
// its own. Only "." (the directory itself) may begin with a dot, and only for a directory.
bool acceptable_name(const char *name, uint8_t attributes) {
    if (name[0] == 0 || std::strlen(name) >= NAME_SIZE) return false;
    if (name[0] == '.') return std::strcmp(name, ".") == 0 && (attributes & ATTR_DIRECTORY);
    for (const char *c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':' || *c == '*' || *c == '?') return false;
    return true;
}

// Looks the name up in a directory (all kinds of entries); 1 when found.
int look_up(const char *name, const char *directory, FindData *record) {
    uint16_t is_local;
    return fs_find_first(name, directory, FIND_ALL, record, &is_local) == 0 && record->name[0] != 0;
}

// Date and time as one number that grows with the time stamp.
uint32_t stamp_of(const FindData &record) {
    return uint32_t(record.date) << 16 | record.time;
}

void set_status(const char *text) {
    std::strncpy(status_message, text, STATUS_MESSAGE_SIZE - 1);
    status_message[STATUS_MESSAGE_SIZE - 1] = 0;
}

void draw_progress_count(uint32_t count) {
    char text[9];
    format_number(text, 8, count);
    sm_draw_text(PROGRESS_COUNT_X, PROGRESS_Y, text, STYLE_NORMAL, FONT_SMALL);
}

int copy_with_destination(const char *name, const char *source_dir, const char *destination_dir,
                          bool found, const FindData &existing);

// The file branch of transfer_entry, after the refusals; sets *complete when a rename has
// moved the file so that no source is left to delete.
int transfer_file(const char *name, const char *source_dir, const char *destination_dir,
                  uint8_t mode, uint8_t overwrite, bool *complete) {
    FindData existing;
    bool found = look_up(name, destination_dir, &existing);
    // A directory of that name is never replaced by a file, nor its tree deleted for it.
    if (found && (existing.attributes & ATTR_DIRECTORY)) return -1;

    if (overwrite == 0 && found) {
        FindData source;
        // Only a newer source replaces the destination; an equal stamp counts as done.
        if (look_up(name, source_dir, &source) && stamp_of(existing) >= stamp_of(source)) return 0;
    }

    if ((mode & TRANSFER_MOVE) && same_drive(source_dir, destination_dir)) {
        char source_path[TRANSFER_PATH_SIZE], destination_path[TRANSFER_PATH_SIZE];
        if (join_path(source_path, source_dir, name) != 0) return -1;
        if (join_path(destination_path, destination_dir, name) != 0) return -1;
        // A rename never replaces a file, so the old one goes first.
        if (found) delete_entry(name, destination_dir, existing.attributes);
        *complete = true;
        return fs_rename(source_path, destination_path);
    }

    acquire_copy_buffer();
    int result = copy_with_destination(name, source_dir, destination_dir, found, existing);
    release_copy_buffer();
    return result;
}

// copy_file once the destination has been looked up: `found` and `existing` tell what
// holds the name there.
int copy_with_destination(const char *name, const char *source_dir, const char *destination_dir,
                          bool found, const FindData &existing) {
    char source_path[TRANSFER_PATH_SIZE], destination_path[TRANSFER_PATH_SIZE];
    if (join_path(source_path, source_dir, name) != 0) return -1;
    if (join_path(destination_path, destination_dir, name) != 0) return -1;
    if (!copy_buffer || copy_buffer_size == 0) return -1;

    uint16_t source = 0;
    if (fs_open(&source, source_path) != 0) return -1;
    FindData record;
    if (!look_up(name, source_dir, &record)) {
        fs_close(source);
        return -1;
    }

    // fs_create never replaces a file: an old one goes first. A directory of the name stays,
    // and the copy fails.
    if (found) {
        if (existing.attributes & ATTR_DIRECTORY) {
            fs_close(source);
            return -1;
        }
        delete_entry(name, destination_dir, existing.attributes);
    }

    // Drawn after that deletion, whose own path text would otherwise run over it.
    char text[19];
    std::memcpy(text, "        0/", 10);
    format_number(text + 10, 8, record.size);
    sm_draw_text(PROGRESS_X, PROGRESS_Y, text, STYLE_NORMAL, FONT_SMALL);

    uint16_t destination = 0;
    if (fs_create(&destination, destination_path) != 0) {
        fs_close(source);
        return -1;
    }

    // Between two remote directories the data stays on the linked machine.
    uint8_t keep = is_remote(source_dir) && is_remote(destination_dir) ? 1 : 0;
    int failure = 0;
    uint16_t count = 0;
    do {
        int result = fs_read(source, copy_buffer, copy_buffer_size, &count, keep);
        if (result != 0) {
            failure = result;
            break;
        }
        if (count == 0) break;
        result = fs_write(destination, copy_buffer, count, keep);
        progress_count += count;
        draw_progress_count(progress_count);
        if (result != 0) {
            failure = result;
            break;
        }
    } while (count == copy_buffer_size);

    int closed = fs_close(destination);
    if (failure == 0) failure = closed;
    closed = fs_close(source);
    if (failure == 0) failure = closed;
    if (failure != 0) {
        // Never leave a part of the file behind as if it were the copy.
        delete_entry(name, destination_dir, 0);
        return failure;
    }

    int result = fs_set_time(destination_path, record.date, record.time);
    if (result == 0) result = fs_set_attributes(destination_path, record.attributes);
    return result;
}

} // namespace

int copy_file(const char *name, const char *source_dir, const char *destination_dir) {
    FindData existing;
    bool found = look_up(name, destination_dir, &existing);
    return copy_with_destination(name, source_dir, destination_dir, found, existing);
}

int transfer_entry(const char *name, const char *source_dir, uint8_t attributes,
                   const char *destination_dir, uint8_t mode, uint8_t overwrite) {
    char source_path[TRANSFER_PATH_SIZE];
    if (join_path(source_path, source_dir, name) != 0) {
        // Too long to name: the directory stands for it on the status line.
        set_status(source_dir);
        return -1;
    }
    set_status(source_path);

    if (str_icmp(source_dir, destination_dir) == 0) return -1;
    if (!acceptable_name(name, attributes) || destination_dir[0] == 0) return -1;
    advance_busy_indicator();

    int result = 0;
    bool complete = false;
    // Transfers into or out of archives go through the external archivers.
    if (archive_type(source_dir) != ARCHIVE_NONE || archive_type(destination_dir) != ARCHIVE_NONE)
        result = archive_transfer(name, source_dir, destination_dir, &mode, overwrite);
    else if (attributes & ATTR_DIRECTORY)
        result = transfer_tree(name, source_dir, destination_dir, mode, overwrite);
    else
        result = transfer_file(name, source_dir, destination_dir, mode, overwrite, &complete);

    if ((mode & TRANSFER_MOVE) && result == 0 && !complete)
        result = delete_entry(name, source_dir, attributes);

    if (result == 0) {
        status_message[0] = 0;
    } else if (uint8_t(status_message[0]) <= 1) {
        // A deeper level that succeeded cleared the line; the path that failed is this one.
        set_status(source_path);
    }
    return result;
}

int copy_move_builtin(char letter, const char *name, const char *source_dir, uint8_t attributes,
                      const char *extra_name) {
    app.run_state = 1;
    runner.report_failure = 1;
    std::strncpy(list_settings.cursor_return_name, name, NAME_SIZE - 1);
    list_settings.cursor_return_name[NAME_SIZE - 1] = 0;
    uint8_t mode = TRANSFER_BATCH;
    if (letter == 'm' || letter == 'M') mode |= TRANSFER_MOVE;
    int result =
        transfer_entry(name, source_dir, attributes, resolved_path, mode, uint8_t(overwrite_mode));
    if (result != 0) return -1;
    if (extra_name && extra_name[0]) {
        // The destination gets the text before a move takes it from the source, so that a
        // failure of either leaves it in one of the two places.
        set_extra_name(extra_name, name, resolved_path);
        if (mode & TRANSFER_MOVE) set_extra_name("", name, source_dir);
    }
    return 0;
}
