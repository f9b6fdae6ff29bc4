// Expansion of command templates: each %-code inserts a name, a path or a configured text, or
// opens a prompt, runs a built-in operation or a definition file; ";" ends a line and a first
// comma turns the line so far into option letters.
#include "ops/templates.h"

#include <cstring>

#include "app/app_state.h"
#include "app/prompts.h"
#include "config/config.h"
#include "link/fs.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "ops/archive.h"
#include "ops/builtin.h"
#include "ops/command_line.h"
#include "ops/definitions.h"
#include "ops/runner.h"
#include "sysmgr/sysmgr.h"

TemplateState template_state;

void reset_templates() {
    template_state = TemplateState{};
}

namespace {

constexpr int TEMPLATE_DEPTH_MAX = 8;
constexpr int OPTIONS_MAX = int(sizeof command_request.options) - 1;

bool has_option(char letter) {
    return str_has_char(command_request.options, letter) != 0;
}

bool ends_with_kvf(const char *name) {
    size_t length = std::strlen(name);
    return length >= 4 && str_icmp(name + length - 4, ".KVF") == 0;
}

// The line being built: never past its 128 bytes, whatever is inserted.
struct Output {
    char text[COMMAND_LINE_SIZE];
    int length;

    void clear() {
        length = 0;
        text[0] = 0;
    }
    void add(char c) {
        if (length < COMMAND_LINE_SIZE - 1) {
            text[length++] = c;
            text[length] = 0;
        }
    }
    void add(const char *s) {
        while (*s)
            add(*s++);
    }
    void add_counted(const char *s, int count) {
        for (int i = 0; i < count && s[i]; ++i)
            add(s[i]);
    }
};

// The item a template runs for, copied, so that a command that changes the marked list or
// reads another definition file does not change it underneath the expansion.
struct Item {
    char name[NAME_SIZE];
    char directory[PATH_SIZE];
    uint8_t attributes;
    char extra_name[EXTRA_NAME_MAX + 1];
};

// Inserts a path; a remote path loses its "*" unless the option " keeps it. With
// `work_copy`, a remote or archive directory stands for the work directory (where the
// temporary copy lies) unless the option / uses it where it is, and a "\" ends the path.
void add_path(Output &out, const char *path, bool with_backslash) {
    if (with_backslash && path_kind(path) != 0 && !has_option('/')) path = work_dir;
    if (path[0] == '*' && !has_option('"')) ++path;
    out.add(path);
    if (with_backslash && (out.length == 0 || out.text[out.length - 1] != '\\')) out.add('\\');
}

// The physical directory of the other window.
void other_directory(char *destination) {
    char path[PATH_SIZE];
    copy_text(path, other_path, sizeof path);
    resolve_path(destination, path);
}

bool cursor_entry_has_name() {
    int cursor = active_window.cursor;
    return cursor >= 0 && cursor < SLOT_COUNT && file_entries[cursor].name[0] != 0;
}

// Length of the prefix the item's directory shares with the active one, as the built-ins
// take it: 0 on another drive, 2 on the same drive, 3 on the same remote drive.
int drive_prefix_length(const char *directory) {
    for (int i = 0; i < 2; ++i) {
        char a = directory[i], b = resolved_path[i];
        if (a >= 'a' && a <= 'z') a = char(a - 0x20);
        if (b >= 'a' && b <= 'z') b = char(b - 0x20);
        if (a != b) return 0;
        if (a == 0) break;
    }
    return resolved_path[0] == '*' ? 3 : 2;
}

int expand(const char *source, const Item &item);

// True when the template names the item itself (%C or %X).
bool names_item(const char *source) {
    for (const char *p = source; p[0] && p[1]; ++p) {
        if (p[0] != '%') continue;
        char code = p[1];
        if (code == 'C' || code == 'c' || code == 'X' || code == 'x') return true;
        ++p; // "%%" and any other code are passed over whole
    }
    return false;
}

// True when a "/" stands from the start of the ";"-separated segment of the template's first
// comma to its end: those options will keep the item where it is.
bool comma_options_hold_slash(const char *source) {
    const char *comma = std::strchr(source, ',');
    if (!comma) return false;
    const char *segment = comma;
    while (segment > source && segment[-1] != ';')
        --segment;
    return std::strchr(segment, '/') != nullptr;
}

// Runs a template for the same item one level deeper.
int run_again(const char *source, const Item &item) {
    return run_template(source, item.name, item.directory, item.attributes, item.extra_name);
}

int expand(const char *source, const Item &item) {
    fs_change_dir(item.directory);
    if (!(source[0] == '%' && source[1] == '!') && command_request.prompt_kind == 0 &&
        ends_with_kvf(item.name) && read_definition_file(item.directory, item.name) > 0)
        return follow_file_link(source, item.directory);

    copy_text(template_state.item_directory, item.directory, sizeof template_state.item_directory);
    navigation.cursor_advance = has_option('n') ? 1 : 0;
    if (sm_shift_state() & SHIFT_ALT) return -1;
    // A command on a remote or archive item's name works on a local copy of it.
    if (names_item(source) && path_kind(item.directory) != 0 && !has_option('/') &&
        !comma_options_hold_slash(source)) {
        fetch_work_copy(item.directory, item.name);
        fs_change_dir(item.directory); // the archiver may have left another one current
    }

    Output out;
    out.clear();
    bool literal = false;    // after %V or %E the rest is copied as it stands
    bool comma_seen = false; // the first comma of a line sets the options
    const char *p = source;
    while (*p && out.length < COMMAND_LINE_MAX) {
        char c = *p++;
        if (literal) {
            out.add(c);
            continue;
        }
        if (c == ';' && command_request.prompt_kind != PROMPT_NAME) {
            if (run_command_line(out.text, 0) != 0) return -1;
            out.clear();
            comma_seen = false;
            continue;
        }
        if (c == ',' && !comma_seen && command_request.prompt_kind == 0) {
            int n = out.length < OPTIONS_MAX ? out.length : OPTIONS_MAX;
            std::memcpy(command_request.options, out.text, size_t(n));
            command_request.options[n] = 0;
            out.clear();
            comma_seen = true;
            continue;
        }
        if (c != '%') {
            out.add(c);
            continue;
        }
        if (*p == 0) { // a "%" at the end stands for itself
            out.add('%');
            break;
        }
        char code = *p++;
        sm_upper_char(&code);
        switch (code) {
        case 'C':
        case 'X': {
            runner.report_failure = 1;
            copy_text(list_settings.cursor_return_name, item.name, NAME_SIZE);
            if (marked_list.count == 0 && !cursor_entry_has_name()) {
                app.run_state = 0;
                return -1;
            }
            if ((item.attributes & ATTR_DIRECTORY) && !has_option('d') && !has_option('e') &&
                !has_option('\\'))
                return 0;
            if (code == 'C') {
                out.add(item.name);
            } else {
                const char *dot = std::strchr(item.name, '.');
                out.add_counted(item.name, dot ? int(dot - item.name) : NAME_SIZE);
            }
            break;
        }
        case 'P':
            add_path(out, item.directory, true);
            break;
        case 'Q':
            add_path(out, item.directory, false);
            break;
        case 'O':
            add_path(out, resolved_path, true);
            break;
        case 'R':
            add_path(out, resolved_path, false);
            break;
        case 'M':
        case 'N': {
            char other[PATH_SIZE];
            other_directory(other);
            add_path(out, other, code == 'M');
            break;
        }
        case 'S':
            if (marked_list.count) add_path(out, marked_list.marks_dir, false);
            break;
        case 'T':
            add_path(out, config.path_slots[SLOT_WORK_DIR], false);
            break;
        case '$':
            add_path(out, config.path_slots[SLOT_REMOTE_DIR], false);
            break;
        case 'A':
        case 'G':
        case 'Z': {
            // Only the lowest bit of the character after the code counts.
            int odd = 0;
            if (*p) odd = *p++ & 1;
            if (code == 'A')
                add_path(out, config.path_slots[odd ? 2 : 0], false);
            else if (code == 'G')
                add_path(out, config.path_slots[odd ? 3 : 1], false);
            else
                add_path(out, odd ? config.path_slots[SLOT_PALMTOP_DIR] : config_path, false);
            break;
        }
        case 'I':
            add_path(out, config.path_slots[SLOT_FILE_ICON_DIR], false);
            break;
        case 'F':
            add_path(out, config.path_slots[SLOT_FOLDER_ICON_DIR], false);
            break;
        case 'V':
            out.add(config.viewer_template);
            literal = true;
            break;
        case 'E':
            out.add(config.editor_template);
            literal = true;
            break;
        case '*':
            if (item.directory[0] == '*') out.add('*');
            break;
        case 'K':
            open_prompt(out.text, out.length);
            return 0;
        case '!': {
            char letter = *p;
            if (!letter) return -1;
            return run_builtin(letter, item.name, item.directory, item.attributes, item.extra_name,
                               drive_prefix_length(item.directory));
        }
        case '@':
            if (read_definition_file(item.directory, item.name) > 0)
                return run_again(definition.text, item);
            break;
        default: // %% and unknown codes give a single "%"
            out.add('%');
            break;
        }
    }
    if (literal) return run_again(out.text, item);
    return run_command_line(out.text, has_option('k'));
}

} // namespace

int run_template(const char *template_text, const char *name, const char *directory,
                 uint8_t attributes, const char *extra_name) {
    if (template_state.depth >= TEMPLATE_DEPTH_MAX) return -1;
    // The template may be the command request's own buffer or the definition text, both of
    // which the run may overwrite; it is expanded from a copy.
    char source[DEFINITION_MAX + 1];
    copy_text(source, template_text, sizeof source);
    Item item;
    copy_text(item.name, name ? name : "", sizeof item.name);
    copy_text(item.directory, directory ? directory : "", sizeof item.directory);
    item.attributes = attributes;
    copy_text(item.extra_name, extra_name ? extra_name : "", sizeof item.extra_name);
    ++template_state.depth;
    int result = expand(source, item);
    --template_state.depth;
    return result;
}
