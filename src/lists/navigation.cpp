// Changing the active window's directory: composing the new path from the current one, the
// eight-path history with each path's cursor offset, the effects of entering a path (a new
// directory or LZH archive is created, extra names are switched on, the filter is reset),
// View Up, the history back step and the drive keys.
#include "lists/navigation.h"

#include <cstring>

#include "app/app_state.h"
#include "config/config.h"
#include "link/fs.h"
#include "lists/display.h"
#include "lists/sort.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "ops/archive.h"
#include "ops/runner.h"

namespace {

constexpr int PATH_MAX_LENGTH = PATH_SIZE - 1;
constexpr uint16_t KEY_HISTORY_BACK = 0x011B; // recorded as current_key by the history step
constexpr int HISTORY_BACK_LAST = HISTORY_SIZE - 1;
constexpr uint8_t CASE_BIT = 0x20;

// Copies text into a path buffer, cut to what the buffer holds.
void copy_path(char *destination, const char *text) {
    size_t length = std::strlen(text);
    if (length > PATH_MAX_LENGTH) length = PATH_MAX_LENGTH;
    std::memmove(destination, text, length);
    destination[length] = 0;
}

// The character at a position, NUL past the end of the text.
char char_at(const char *text, size_t length, size_t position) {
    return position < length ? text[position] : 0;
}

// Length of the root part: drive letter, colon and "\", after a "*" for the linked machine.
size_t root_length(const char *path) {
    return path[0] == '*' ? 4 : 3;
}

bool is_lead_byte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// Position of the last "\" before the position `before`, or -1. The second byte of a
// double-byte character may be 5Ch and is no separator.
int last_separator(const char *path, int before) {
    int found = -1;
    for (int i = 0; i < before && path[i]; ++i) {
        if (is_lead_byte(uint8_t(path[i])) && path[i + 1]) {
            ++i;
            continue;
        }
        if (path[i] == '\\') found = i;
    }
    return found;
}

// True when the path ends in a "\" that is a separator (not the tail of a double-byte
// character).
bool ends_in_separator(const char *path) {
    int length = int(std::strlen(path));
    return length > 0 && last_separator(path, length) == length - 1;
}

// True for a drive letter and a colon and nothing more, after a leading "*".
bool is_bare_drive(const char *path) {
    size_t off = path[0] == '*' ? 1 : 0;
    return std::strlen(path) == off + 2 && path[off + 1] == ':';
}

// The first of history entries 0 to 6 on the bare drive's drive (first two characters equal
// with letter case ignored) that holds no "^", or null.
const char *remembered_drive_path(const char *drive) {
    for (int i = 0; i < HISTORY_SIZE - 1; ++i) {
        const char *entry = navigation.history[i].path;
        if ((uint8_t(entry[0]) & ~CASE_BIT) == (uint8_t(drive[0]) & ~CASE_BIT) &&
            (uint8_t(entry[1]) & ~CASE_BIT) == (uint8_t(drive[1]) & ~CASE_BIT) &&
            !str_has_char(entry, '^'))
            return entry;
    }
    return nullptr;
}

// Composes the current path from the given one: "\..." replaces everything after the drive
// part, a short or drive-less path is a step below the current path (ignored when the
// result would not stay under 63 characters), anything else replaces the path.
void compose_path(const char *path) {
    size_t length = std::strlen(path);
    size_t off = path[0] == '*' ? 1 : 0;
    size_t current_length = std::strlen(current_path);
    if (path[0] == '\\') {
        size_t drive_part = current_path[0] == '*' ? 3 : 2;
        if (drive_part > current_length) drive_part = current_length;
        if (drive_part + length > PATH_MAX_LENGTH) return;
        std::memcpy(current_path + drive_part, path, length + 1);
        return;
    }
    if (length == 1 ||
        (char_at(path, length, off + 1) != ':' && char_at(path, length, off + 2) != '\\')) {
        if (current_length + length < PATH_MAX_LENGTH) path_join(current_path, path);
        return;
    }
    std::memcpy(current_path, path, length + 1);
}

// The effects of entering a path that neither window was on: the enter command is asked
// for, and a path that does not exist yet is made so that it can be filled (a directory,
// or an empty LZH archive; ZIP and ARJ archives cannot be created empty by copying into
// them). Both calls fail harmlessly when the path exists.
void apply_entry_effects() {
    navigation.enter_command_request = 1;
    int kind = archive_type(current_path);
    if (kind == ARCHIVE_LZH) {
        uint16_t handle = 0;
        if (fs_create(&handle, current_path) == 0) fs_close(handle);
    } else if (kind == ARCHIVE_NONE) {
        fs_mkdir(current_path);
    }
}

// Puts the current path at the head of the history, moving it from where it was or
// dropping the oldest entry; returns the cursor offset the history remembered for it.
uint16_t push_history() {
    int k = history_find(current_path);
    uint16_t remembered = k < HISTORY_SIZE ? navigation.history[k].cursor_offset : 0;
    if (k == HISTORY_SIZE) k = HISTORY_SIZE - 1;
    for (int j = k; j > 0; --j)
        navigation.history[j] = navigation.history[j - 1];
    copy_path(navigation.history[0].path, current_path);
    return remembered;
}

// Makes the working copy of an archive being left the registered one, to be written back.
void register_archive_copy(const char *p, const char *name) {
    release_work_copy();
    char path[PATH_SIZE];
    char home[PATH_SIZE];
    copy_path(path, p);
    resolve_path(home, path);
    size_t length = std::strlen(name);
    if (length >= sizeof work_copy.name) return;
    std::memcpy(work_copy.name, name, length + 1);
    std::memcpy(work_copy.home, home, sizeof work_copy.home);
    work_copy.home[sizeof work_copy.home - 1] = 0;
    work_copy.write_back = 1;
}

// One step up from p: the name left becomes the cursor's return name and p is cut before
// it, keeping a root's "\". Returns 0 when p moved, -1 at a root.
int go_up_once(char *p) {
    int length = int(std::strlen(p));
    if (length <= int(root_length(p))) return -1;
    int c = last_separator(p, length - 1);
    if (c < 0) return -1;
    size_t name_length = std::strlen(p + c + 1);
    if (name_length > NAME_SIZE - 1) name_length = NAME_SIZE - 1;
    std::memcpy(list_settings.cursor_return_name, p + c + 1, name_length);
    list_settings.cursor_return_name[name_length] = 0;
    if (ends_in_separator(list_settings.cursor_return_name))
        list_settings.cursor_return_name[name_length - 1] = 0;
    // A "\" at the end of the root part stays; any other is where p ends now.
    if (c + 1 == int(root_length(p)))
        p[c + 1] = 0;
    else
        p[c] = 0;
    // An archive left from a remote directory or another archive was listed from its working
    // copy, which may have changed: it goes back where it came from.
    if (path_kind(p) != 0 && archive_type(list_settings.cursor_return_name) != ARCHIVE_NONE)
        register_archive_copy(p, list_settings.cursor_return_name);
    return 0;
}

} // namespace

int caption_command(char *destination, const char *caption, int field) {
    destination[0] = 0;
    const char *text = caption;
    for (int i = 0; i < field; ++i) {
        text = std::strchr(text, '#');
        if (text == nullptr) return -1;
        ++text;
    }
    size_t length = 0;
    while (text[length] && !(field == CAPTION_LEAVE_COMMAND && text[length] == '#'))
        ++length;
    if (length > CAPTION_SIZE - 1) length = CAPTION_SIZE - 1;
    std::memcpy(destination, text, length);
    destination[length] = 0;
    return 0;
}

void go_to_directory(char *given) {
    // Work on a copy: the caller's buffer may be the history or the other path.
    char path[PATH_SIZE];
    if (std::strlen(given) > PATH_MAX_LENGTH) return; // no such path can be entered
    copy_path(path, given);

    if (navigation.entry_effects) {
        if (!list_settings.extra_names) navigation.full_redraw = 1;
        list_settings.extra_names = 1;
        if (clear_filter_pattern()) app.run_state = 1;
    }

    if (is_bare_drive(path)) {
        const char *remembered = remembered_drive_path(path);
        if (remembered != nullptr) {
            copy_path(path, remembered);
        } else {
            size_t length = std::strlen(path);
            path[length] = '\\'; // the drive's root
            path[length + 1] = 0;
        }
    }

    if (path[0] == '/') {
        copy_path(current_path, "/Palmtop");
        view = VIEW_PALMTOP;
    } else {
        compose_path(path);
        if (std::strlen(current_path) > root_length(current_path) &&
            ends_in_separator(current_path))
            current_path[std::strlen(current_path) - 1] = 0;
        str_set_case(current_path, 1);
        view = str_has_char(current_path, '^') ? VIEW_PALMTOP : VIEW_FILES;
        int s = list_settings.split ? 1 : 0;
        if (navigation.entry_effects && str_icmp(current_path, navigation.history[0].path) != 0 &&
            str_icmp(current_path, navigation.history[s].path) != 0)
            apply_entry_effects();
    }

    uint16_t remembered_offset = push_history();
    resolve_path(resolved_path, current_path);
    fs_change_dir(resolved_path);
    navigation.history[0].cursor_offset = remembered_offset;
}

void view_up() {
    uint16_t key = app.current_key;
    bool to_root = key == '\\' || key == '|';
    if (!to_root && str_has_char(active_window.caption, '#')) {
        command_request.options[0] = 0;
        command_request.open_flag = 0;
        char leave[CAPTION_SIZE];
        caption_command(leave, active_window.caption, CAPTION_LEAVE_COMMAND);
        if (leave[0]) {
            // The directory's leave command takes the place of going up.
            copy_path(command_request.template_text, leave);
            run_command();
            return;
        }
    }

    if (navigation.history[0].path[0] == '/' ||
        (key == '\\' && std::strlen(current_path) <= root_length(current_path))) {
        move_cursor(active_window.first_slot - active_window.cursor);
        return;
    }

    navigation.full_redraw = list_settings.split ? 0 : 1;
    char p[PATH_SIZE];
    copy_path(p, current_path);
    if (to_root) {
        while (p[0] != '/' && go_up_once(p) == 0)
            continue;
    } else {
        go_up_once(p);
    }
    if (str_icmp(p, current_path) != 0 && key != '|') go_to_directory(p);
    refresh_windows(0);
    navigation.full_redraw = 1;
}

void history_back() {
    if (app.previous_key == KEY_HISTORY_BACK) {
        if (navigation.history_index < HISTORY_BACK_LAST) ++navigation.history_index;
    } else {
        navigation.history_index =
            (list_settings.split && str_icmp(other_path, navigation.history[0].path) != 0) ? 2 : 1;
    }
    const char *entry = navigation.history[navigation.history_index].path;
    if (entry[0]) {
        navigation.full_redraw = list_settings.split ? 0 : 1;
        char path[PATH_SIZE];
        copy_path(path, entry);
        go_to_directory(path);
        refresh_windows(1);
    }
    app.current_key = KEY_HISTORY_BACK;
}

void go_to_drive_key(int key_digit) {
    char path[PATH_SIZE];
    if (key_digit == 0) {
        copy_path(path, "/Palmtop");
    } else if (key_digit == 1 || (key_digit >= 3 && key_digit <= 6)) {
        path[0] = char('0' + key_digit + 0x10); // 1 A, 3 C, 4 D, 5 E, 6 F
        path[1] = ':';
        path[2] = 0;
    } else {
        return;
    }
    navigation.full_redraw = list_settings.split ? 0 : 1;
    go_to_directory(path);
    refresh_windows(1);
}
