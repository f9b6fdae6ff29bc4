// Definition files and association lines: reading a link or command file as a template,
// following a file link, and choosing the association line for an entry.
#include "ops/definitions.h"

#include <cstring>

#include "app/app_state.h"
#include "config/config.h"
#include "link/fs.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "ops/archive.h"
#include "ops/report.h"
#include "ops/runner.h"
#include "ops/templates.h"

DefinitionState definition;

void reset_definitions() {
    definition = DefinitionState{};
}

namespace {

constexpr int FULL_PATH_SIZE = PATH_SIZE + NAME_SIZE + 2;
constexpr int LINK_PATH_MAX = 117;
constexpr uint8_t END_OF_TEXT = 0x1A;
constexpr int KEY_FIELD_MAX = 80;
constexpr uint32_t MEMBER_OFFSET_MASK = 0x7FFFF; // bits 12-30 of an in-archive size
constexpr uint32_t MEMBER_LENGTH_MASK = 0xFFF;   // bits 0-11

bool has_option(char letter) {
    return str_has_char(command_request.options, letter) != 0;
}

uint8_t lower(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + 0x20) : c;
}

// Reads up to `count` bytes of an open file into the definition text; returns how many.
int read_bytes(uint16_t handle, int count) {
    int length = 0;
    while (length < count) {
        uint16_t got = 0;
        if (fs_read(handle, definition.text + length, uint16_t(count - length), &got, 0) != 0)
            break;
        if (got == 0) break;
        if (got > count - length) got = uint16_t(count - length); // never past the buffer
        length += got;
    }
    return length;
}

// Cuts the text at a NUL or 1Ah and turns every CR and LF into ";".
int convert_text(int length) {
    int i = 0;
    for (; i < length; ++i) {
        char &c = definition.text[i];
        if (c == 0 || uint8_t(c) == END_OF_TEXT) break;
        if (c == '\r' || c == '\n') c = ';';
    }
    definition.text[i] = 0;
    definition.length = uint16_t(i);
    return i;
}

// The archive member under the cursor, read in place when it is stored without compression
// (its size field then holds its offset and length).
bool read_member_in_place(const char *directory, const char *name, int *length) {
    int cursor = active_window.cursor;
    if (path_kind(directory) <= 0 || cursor < 0 || cursor >= SLOT_COUNT) return false;
    const FileEntry &entry = file_entries[cursor];
    if (entry.size >= 0 || str_icmp(entry.name, name) != 0) return false;
    uint32_t size = uint32_t(entry.size);
    uint16_t handle = 0;
    *length = 0;
    if (fs_open(&handle, directory) != 0) return true;
    int count = int(size & MEMBER_LENGTH_MASK);
    if (count > DEFINITION_MAX) count = DEFINITION_MAX;
    if (fs_seek(handle, (size >> 12) & MEMBER_OFFSET_MASK) == 0)
        *length = read_bytes(handle, count);
    fs_close(handle);
    return true;
}

// Reads the key field of the current line (from the current character up to the first ",",
// "#" or control character) into `key`.
void read_key_field(char key[KEY_FIELD_MAX + 1]) {
    int length = 0;
    uint8_t c = config_reader.current_char;
    while (c >= 0x20 && c != ',' && c != '#') {
        if (length < KEY_FIELD_MAX) key[length++] = char(c);
        c = config_read_char();
    }
    key[length] = 0;
}

// Does one of the extension patterns of a "." line match the association key?
bool extension_matches(const char *field, const char key[4]) {
    for (const char *p = field; *p; ++p) {
        if (*p != '.') continue;
        char pattern[3] = {' ', ' ', ' '};
        int n = 0;
        while (n < 3 && p[1] && p[1] != '.' && p[1] != ' ')
            pattern[n++] = *++p;
        bool same = true;
        for (int i = 0; i < 3 && same; ++i)
            same = pattern[i] == '?' || lower(uint8_t(pattern[i])) == uint8_t(key[i]);
        if (same) return true;
    }
    return false;
}

// Does the name field of a ":" line (blanks at its end left out) equal the name?
bool name_matches(const char *field, const char *name) {
    char text[KEY_FIELD_MAX + 1];
    std::strcpy(text, field + 1);
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        text[--length] = 0;
    return str_icmp(text, name) == 0;
}

// Moves the reader to the first character of the next line; returns it (0 at the end).
uint8_t next_line() {
    while (config_reader.more && config_reader.current_char != '\n')
        config_read_char();
    return config_reader.more ? config_read_char() : 0;
}

} // namespace

int read_definition_file(const char *directory, const char *name) {
    int length = 0;
    if (!read_member_in_place(directory, name, &length)) {
        char path[FULL_PATH_SIZE];
        // A remote or archive entry is read from its working copy in the work directory
        // unless the option / asks for it where it is.
        const char *place = (path_kind(directory) != 0 && !has_option('/')) ? work_dir : directory;
        if (place == work_dir) fetch_work_copy(directory, name);
        if (std::strlen(place) >= size_t(PATH_SIZE) || std::strlen(name) >= size_t(NAME_SIZE))
            return 0;
        std::strcpy(path, place);
        path_join(path, name);
        uint16_t handle = 0;
        if (fs_open(&handle, path) != 0) {
            definition.text[0] = 0;
            definition.length = 0;
            return 0;
        }
        length = read_bytes(handle, DEFINITION_MAX);
        fs_close(handle);
    }
    return convert_text(length);
}

int follow_file_link(const char *template_text, const char *directory) {
    char path[LINK_PATH_MAX + 1];
    int length = 0;
    for (const char *p = definition.text; *p && *p != ';' && uint8_t(*p) > ' '; ++p)
        if (length < LINK_PATH_MAX) path[length++] = *p;
    path[length] = 0;

    char linked_directory[PATH_SIZE] = {};
    char linked_name[NAME_SIZE] = {};
    char *slash = std::strrchr(path, '\\');
    const char *name_part = slash ? slash + 1 : path;
    if (std::strlen(name_part) >= size_t(NAME_SIZE)) return -1;
    std::strcpy(linked_name, name_part);

    char place[LINK_PATH_MAX + PATH_SIZE + 2] = {};
    if (!slash) {
        // A bare name lies next to the link file.
        std::strcpy(place, directory);
    } else {
        *slash = 0;
        if (path[0] == '\\') {
            // No drive: take the link file's own drive (with its "*" for a remote path).
            const char *colon = std::strchr(directory, ':');
            size_t drive = colon ? size_t(colon - directory + 1) : 0;
            std::memcpy(place, directory, drive);
            place[drive] = 0;
        }
        std::strcat(place, path);
        // A drive root keeps its "\".
        size_t n = std::strlen(place);
        if (n > 0 && place[n - 1] == ':') std::strcat(place, "\\");
    }
    if (std::strlen(place) >= size_t(PATH_SIZE) || !linked_name[0]) return -1;
    std::strcpy(linked_directory, place);

    const char *to_run = template_text;
    if (command_request.open_flag) {
        choose_association(linked_name, linked_directory, 0);
        to_run = command_request.template_text;
    }
    return run_template(to_run, linked_name, linked_directory, 0, "");
}

int apply_definition_line(const char *directory, uint8_t attributes) {
    read_config_fields();
    const char *options = config_fields.options;
    auto has = [&](char letter) { return str_has_char(options, letter) != 0; };
    bool marked = marked_list.count > 0;
    bool holds = true;
    if (has('m') && !(marked || has('f'))) holds = false;
    if (marked && command_request.open_flag && !(has('m') || has('f'))) holds = false;
    if (has('t') && !(app.shift_state & SHIFT_ANY)) holds = false;
    if (has('c') && !(app.shift_state & SHIFT_CTRL)) holds = false;
    if (has('p') && view != VIEW_PALMTOP) holds = false;
    if ((attributes & 0x10) && !has('d')) holds = false;
    if (has('a') && path_kind(directory) <= 0) holds = false;
    if (has('*') && directory[0] != '*') holds = false;
    if (has('>') && !list_settings.side) holds = false;
    if (has('%') && !list_settings.split) holds = false;
    if (has('o') && str_icmp(directory, resolved_path) == 0) holds = false;
    if (has('s') && str_icmp(directory, resolved_path) != 0) holds = false;
    if (!holds) return 0;
    std::strncpy(command_request.options, options, sizeof command_request.options - 1);
    command_request.options[sizeof command_request.options - 1] = 0;
    std::strncpy(command_request.template_text, config_fields.command,
                 sizeof command_request.template_text - 1);
    command_request.template_text[sizeof command_request.template_text - 1] = 0;
    set_title_from(config_fields.title);
    return 1;
}

void association_key(const char *name, char key[4]) {
    key[0] = key[1] = key[2] = ' ';
    key[3] = 0;
    const char *dot = std::strchr(name, '.');
    if (dot) {
        for (int i = 0; i < 3 && dot[1 + i] && dot[1 + i] != ','; ++i)
            key[i] = dot[1 + i];
    }
    str_set_case(key, 0);
}

void match_association(const char *name, const char *directory, uint8_t attributes) {
    char key[4];
    association_key(name, key);
    if (config_reader_open(config_path) != 0) return;
    uint8_t c = config_read_char();
    bool done = false;
    while (!done && config_reader.more) {
        if (c != '.' && c != ':') {
            c = next_line();
            continue;
        }
        char field[KEY_FIELD_MAX + 1];
        read_key_field(field);
        bool matches = c == '.' ? extension_matches(field, key) : name_matches(field, name);
        if (!matches) {
            c = next_line();
            continue;
        }
        done = apply_definition_line(directory, attributes) != 0;
        c = next_line();
        // The lines that begin with a blank or "#" are alternatives of the line before.
        while (!done && config_reader.more && (c == ' ' || c == '#')) {
            read_key_field(field);
            done = apply_definition_line(directory, attributes) != 0;
            c = next_line();
        }
    }
    config_reader_end();
}
