// The program's own command lines and the deferred re-read step: a line's options after "|",
// the window actions chosen by option letters, the $-commands, "cp " and key macros.
#include "ops/command_line.h"

#include <cstring>

#include "app/app_state.h"
#include "app/clipboard.h"
#include "config/config.h"
#include "link/fs.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "ops/archive.h"
#include "ops/dos_command.h"
#include "ops/report.h"
#include "ops/runner.h"
#include "ops/transfer.h"
#include "viewer/viewer.h"

CommandLineState command_line;

void reset_command_line() {
    command_line = CommandLineState{};
}

namespace {

constexpr int OPTIONS_MAX = int(sizeof command_request.options) - 1;
constexpr int FILTER_MAX = int(sizeof list_settings.filter_pattern) - 1;
constexpr uint16_t NO_NUMBER = 0xFFFF; // parse_number found no digit

// Scan codes of the letters by their low five bits (A = 1 ... Z = 26); 0 for the rest.
const uint8_t ALT_SCAN_CODES[32] = {
    0,    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0,    0,    0,    0,    0,
};

bool has_option(char letter) {
    return str_has_char(command_request.options, letter) != 0;
}

void set_options(const char *text, int length) {
    if (length > OPTIONS_MAX) length = OPTIONS_MAX;
    std::memcpy(command_request.options, text, size_t(length));
    command_request.options[length] = 0;
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

uint8_t upper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c;
}

// Copies a path of at most 63 characters into a path buffer; 0 for a longer text, which
// names no directory the windows can show.
int copy_path_text(char *path, const char *text) {
    size_t length = std::strlen(text);
    if (length >= size_t(PATH_SIZE)) return 0;
    std::memcpy(path, text, length + 1);
    return 1;
}

// Options given in the line itself, after "|" or before "||".
void take_line_options(char *line, int *keep_shell) {
    char *bar = std::strchr(line, '|');
    if (!bar) return;
    if (bar[1] == '|') {
        *bar = 0;
        set_options(line, int(bar - line));
        std::memmove(line, bar + 2, std::strlen(bar + 2) + 1);
    } else {
        *bar = 0;
        set_options(bar + 1, int(std::strlen(bar + 1)));
    }
    if (has_option('k')) *keep_shell = 1;
}

// Option e: the line is a key code in hexadecimal, after a four-character prefix when it is
// longer than four characters.
void queue_key_code(const char *line) {
    if (std::strlen(line) > 4) line += 4;
    uint16_t key = parse_number(line, 16);
    // No digit queues nothing; key 0 would start an error report instead of a key.
    if (key == NO_NUMBER || key == 0) return;
    stuff_key(key);
}

// Option j: the line is the position of the entry to put the cursor on.
void jump_to_entry(const char *line) {
    uint16_t number = parse_number(line, 10);
    if (number == NO_NUMBER) return;
    int position = active_window.cursor - active_window.first_slot;
    move_cursor(int(number) - position);
}

// Option \: the line is a directory to show, in the other window with the other-window
// request.
void show_directory(char *line) {
    if (app.reissue_key != 0) {
        if (app.run_state == 0) draw_cursor(0);
        switch_window();
        navigation.full_redraw = str_icmp(line, current_path) != 0;
    } else {
        navigation.full_redraw = list_settings.split == 0;
    }
    go_to_directory(line);
    if (has_option('<') && list_settings.side) {
        list_settings.side = 0;
        navigation.full_redraw = 1;
    }
    if (app.reread_pending) navigation.full_redraw = 1;
    if (!navigation.full_redraw || has_option('~')) {
        refresh_windows(1);
    } else {
        navigation.full_redraw = 1;
        app.run_state = 1;
    }
}

// Option &: the line is the window's filter pattern.
void set_filter(const char *line) {
    char *pattern = list_settings.filter_pattern;
    int length = 0;
    if (line[0] == '.') pattern[length++] = '*';
    for (const char *p = line; *p && length < FILTER_MAX; ++p)
        pattern[length++] = *p;
    pattern[length] = 0;
    int cursor = active_window.cursor;
    if (cursor >= 0 && cursor < SLOT_COUNT)
        std::memcpy(list_settings.cursor_return_name, file_entries[cursor].name, NAME_SIZE);
    refresh_windows(0);
}

// The next word of a "cp " line: its characters above a blank, into a buffer of `size`.
// Returns the character after the word; the word must fit.
const char *take_word(const char *text, char *word, int size, bool *fits) {
    int length = 0;
    while (uint8_t(*text) > ' ') {
        if (length < size - 1)
            word[length++] = *text;
        else
            *fits = false;
        ++text;
    }
    word[length] = 0;
    return text;
}

// "cp " followed by three flag characters, a separator and the words name, source directory,
// destination directory.
int internal_copy(const char *text) {
    if (std::strlen(text) < 4) return -1;
    uint8_t mode = uint8_t(text[0] & 3);
    uint8_t attributes = (text[1] & 1) ? 0x10 : 0;
    uint8_t overwrite = uint8_t(text[2] & 1);
    char name[NAME_SIZE];
    char source[PATH_SIZE];
    char destination[PATH_SIZE];
    bool fits = true;
    const char *p = take_word(text + 4, name, NAME_SIZE, &fits);
    if (*p != ' ') return -1;
    p = take_word(p + 1, source, PATH_SIZE, &fits);
    if (*p != ' ') return -1;
    take_word(p + 1, destination, PATH_SIZE, &fits);
    // A word too long for its buffer or a missing word names no entry that can be copied.
    if (!fits || !name[0] || !source[0] || !destination[0]) return -1;
    return transfer_entry(name, source, attributes, destination, mode, overwrite);
}

// "$w ": window display settings as the configuration's %W gives them.
void set_window_display(const char *text) {
    uint16_t number = parse_number(text, 10);
    if (number == NO_NUMBER) return;
    apply_window_settings(number);
    fs_change_dir(current_path);
}

// The key named inside braces, 0 for a name that stands for no key. `end` is the name's end.
uint16_t named_key(const char *name, const char *end) {
    if (name >= end) return 0;
    auto at = [&](int offset) -> uint8_t {
        return name + offset < end ? uint8_t(name[offset]) : 0;
    };
    switch (upper(uint8_t(name[0]))) {
    case 'A':
        return uint16_t(ALT_SCAN_CODES[at(4) & 0x1F] << 8);
    case 'B':
        return 0x0E08;
    case 'C':
        return uint16_t(at(5) & 0x1F);
    case 'E':
        return upper(at(1)) == 'S' ? 0x001B : 0x1C0D;
    case 'F': {
        uint16_t n = 0;
        bool digits = false;
        for (const char *p = name + 1; p < end && *p >= '0' && *p <= '9'; ++p) {
            n = uint16_t(n * 10 + (*p - '0'));
            digits = true;
        }
        return digits ? uint16_t(n * 256 + 0x3A00) : 0x2100;
    }
    case 'M':
        return KEY_MENU;
    case 'P':
        return 0xD600;
    case 'S':
        return upper(at(1)) == 'P' ? 0x3920 : KEY_SHIFT_PREFIX;
    case 'T':
        return 0x0F09;
    case 'X': {
        char digits[8] = {};
        int n = 0;
        for (const char *p = name + 1; p < end && n < 7; ++p)
            digits[n++] = *p;
        uint16_t key = parse_number(digits, 16);
        return key == NO_NUMBER ? 0 : key;
    }
    case 'Z':
        return 0xD000;
    default:
        return 0;
    }
}

} // namespace

void queue_key_macro(const char *text) {
    const char *p = text;
    while (*p) {
        if (*p != '{') {
            stuff_key(uint8_t(*p));
            ++p;
            continue;
        }
        const char *name = p + 1;
        const char *end = name;
        while (*end && *end != '}')
            ++end;
        uint16_t key = named_key(name, end);
        // Key 0 would prepare an error report rather than queue a key.
        if (key) stuff_key(key);
        p = *end ? end + 1 : end;
    }
}

int run_command_line(char *line, int keep_shell) {
    take_line_options(line, &keep_shell);
    char *text = line;
    while (*text && uint8_t(*text) <= ' ')
        ++text;
    if (has_option('\'') && app.reissue_key == 0) app.reissue_key = 1;
    if (has_option('r')) {
        // The working copy the command changed goes back where it came from.
        command_line.write_back = 1;
        work_copy.write_back = 1;
    }
    if (has_option('e')) {
        queue_key_code(text);
        return 0;
    }
    if (has_option('j')) {
        jump_to_entry(text);
        return 0;
    }
    if (has_option('\\')) {
        char path[PATH_SIZE];
        if (*text && copy_path_text(path, text)) show_directory(path);
        return 0;
    }
    if (has_option('&')) {
        set_filter(text);
        return 0;
    }
    if (starts_with(text, "cp ")) return internal_copy(text + 3);
    if (starts_with(text, "$m ")) {
        queue_key_macro(text + 3);
        return 0;
    }
    if (starts_with(text, "$c ")) {
        write_clipboard_text(text + 3);
        listing.follow_clipboard_paths = 0;
        return 0;
    }
    if (starts_with(text, "$t ")) return 0;
    if (starts_with(text, "$x ")) text += 3;
    if (starts_with(text, "$v ")) return view_file_command(text + 3, command_request.options);

    // From here on the command counts as having changed something.
    app.run_state = 1;
    app.reread_pending = 1;
    if (starts_with(text, "$w ")) {
        set_window_display(text + 3);
        return 0;
    }
    if (has_option('=')) {
        write_clipboard_text(text);
        if (app.reissue_key != 0) switch_window();
        scan_clipboard();
        return 0;
    }
    if (starts_with(text, "$p ")) {
        char path[PATH_SIZE];
        if (copy_path_text(path, text + 3)) go_to_directory(path);
        return 0;
    }
    if (*text == 0 || *text == '#') {
        runner.report_failure = 1;
        command_request.options[0] = 0;
        return 0;
    }
    if (*text == '*') return run_linked_command(text);
    return run_dos_command(text, keep_shell);
}

void deferred_reread() {
    if (app.run_state & 1) {
        if ((type_ahead_check() == 0 || has_option('~')) && command_line.immediate_reread)
            refresh_windows(1);
        else if (app.reread_pending > 2)
            refresh_windows(1);
        else
            ++app.reread_pending;
    }
    command_request.confirmed = 0;
}
