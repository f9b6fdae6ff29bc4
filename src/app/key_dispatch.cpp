// The file windows' key dispatch. Every key that reaches main_window, typed or pushed by a
// menu item, is offered in a fixed order to navigation and marking, the quick search, Enter,
// Tab, the built-in command keys and the drive and user keys; a command key fills the one
// CommandRequest and hands it to the runner, so every command has a single implementation.
#include "app/key_dispatch.h"

#include <cstring>

#include "app/app_state.h"
#include "app/clipboard.h"
#include "app/event_loop.h"
#include "app/marks.h"
#include "app/objects.h"
#include "app/status_line.h"
#include "config/config.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "ops/archive.h"
#include "ops/command_line.h"
#include "ops/definitions.h"
#include "ops/report.h"
#include "ops/runner.h"
#include "palmtop/machine.h"

namespace {

constexpr uint8_t ATTR_DIRECTORY_BIT = 0x10;
// Row refusal masks: the command does not run on a directory or a marked cursor entry.
constexpr uint8_t REFUSE_DIRECTORY_OR_MARKED = 0x18;
constexpr uint8_t REFUSE_MARKED = 0x08;

constexpr uint16_t KEYBOARD_DATA_PORT = 0x60;
constexpr uint8_t SCAN_KEYPAD_DEL = 0x53;
constexpr uint8_t RUN_STATE_REREAD = 0x01;
constexpr uint8_t RUN_STATE_QUEUED = 0x02;
constexpr uint8_t RUN_STATE_VIEWER_KEYS = 4;
constexpr uint16_t DRAW_BIT_CONTENTS = 0x0004;

// Navigation steps by display mode, without and with both windows shown.
struct Geometry {
    int16_t row_step[2];
    int16_t page_step[2];
    int16_t column_step;
};
constexpr Geometry GEOMETRY[3] = {
    {{8, 4}, {16, 8}, 1},   // icons
    {{1, 1}, {48, 24}, 12}, // four columns
    {{1, 1}, {24, 12}, 12}, // details
};

void set_title(const char *title) {
    copy_text(command_request.title, title, sizeof command_request.title);
}

// Fills the command request for one command key.
void set_request(const char *title, const char *template_text, const char *options,
                 uint8_t prompt_kind) {
    set_title(title);
    copy_text(command_request.template_text, template_text, sizeof command_request.template_text);
    copy_text(command_request.options, options, sizeof command_request.options);
    command_request.prompt_kind = prompt_kind;
}

// The cursor slot when it designates a slot of the active list, else -1.
int cursor_slot() {
    int cursor = active_window.cursor;
    if (cursor < 0 || cursor < active_window.first_slot || cursor >= active_window.end_slot ||
        cursor >= SLOT_COUNT)
        return -1;
    return cursor;
}

// The cursor entry, or an empty entry when the cursor designates none.
const FileEntry &cursor_entry() {
    static const FileEntry NO_ENTRY = {};
    int slot = cursor_slot();
    return slot < 0 ? NO_ENTRY : file_entries[slot];
}

// The cursor entry is a real entry: its name is not empty and does not begin with ".".
int cursor_is_real() {
    const char *name = cursor_entry().name;
    return name[0] != 0 && name[0] != '.';
}

int shift_held() {
    return (app.shift_state & SHIFT_ANY) != 0;
}

int is_digit(uint16_t key) {
    return key >= '0' && key <= '9';
}

// The key adds a character to the quick search.
int is_search_key(uint16_t key) {
    int letter_like = (key >= 0x41 && key <= 0x7A) || key == '.';
    if (letter_like && key != '\\' && key != KEY_GRAVE && !(app.shift_state & SHIFT_CTRL) &&
        int(!shift_held()) != int(config.search_needs_shift != 0))
        return 1;
    if ((display.search_length != 0 || app.previous_key == KEY_CTRL_HELD) && is_digit(key))
        return 1;
    return key == '_';
}

// Appends the character to the search text and moves to the first name that begins with
// it; a character that no name continues with is dropped again.
void add_search_character(char character) {
    if (display.search_length >= sizeof display.search_text) return;
    display.search_text[display.search_length++] = character;
    if (quick_search(active_window.first_slot, 1) != 0) --display.search_length;
}

// Ends the quick search.
void end_search() {
    display.search_length = 0;
}

// Keys of a running quick search; 1 when the key belonged to it.
int search_key(uint16_t key) {
    int cursor = active_window.cursor;
    switch (key) {
    case KEY_ESC:
        end_search();
        return 1;
    case KEY_DOWN:
        quick_search(cursor + 1, 1);
        return 1;
    case KEY_UP:
        quick_search(cursor - 1, -1);
        return 1;
    case KEY_BACKSPACE:
        --display.search_length;
        quick_search(cursor, 1);
        return 1;
    default:
        end_search();
        return 0;
    }
}

// Cursor movement; 1 when the key moves the cursor.
int navigation_step(uint16_t key) {
    uint8_t mode =
        list_settings.display_mode < 3 ? list_settings.display_mode : uint8_t(DISPLAY_DETAILS);
    const Geometry &geometry = GEOMETRY[mode];
    int split = list_settings.split ? 1 : 0;
    int step = 0;
    switch (key) {
    case KEY_CTRL_DOWN:
        step = 999;
        break;
    case KEY_CTRL_UP:
        step = -(active_window.cursor - active_window.first_slot);
        break;
    case KEY_PAGE_DOWN:
        step = geometry.page_step[split];
        break;
    case KEY_PAGE_UP:
        step = -geometry.page_step[split];
        break;
    case KEY_RIGHT:
        step = geometry.column_step;
        break;
    case KEY_LEFT:
        step = -geometry.column_step;
        break;
    case KEY_DOWN:
        step = geometry.row_step[split];
        break;
    case KEY_UP:
        step = -geometry.row_step[split];
        break;
    default:
        return 0;
    }
    end_search();
    // move_cursor keeps the cursor between the first entry and the end entry.
    if (cursor_slot() >= 0) move_cursor(step);
    return 1;
}

// The copy family: Copy (F2), Move (F3), Link ("-", Ctrl+-), Goto (F5) and Paste.
void copy_family(uint16_t key) {
    set_request("Copy", "%!c", "", PROMPT_GENERAL);
    if (key == KEY_F5) set_title("Goto");
    if (key == KEY_F3 || (key == KEY_PASTE && list_settings.cut_mode)) {
        set_title("Move");
        command_request.template_text[2] = 'm';
    }
    if (key == '-' || key == KEY_CTRL_UNDERSCORE) {
        key = app.current_key = '-';
        set_title("Link");
        command_request.template_text[2] = 'l';
    }
    if (marked_list.count == 0 && (key == KEY_F2 || key == KEY_F3 || key == '-'))
        toggle_mark(active_window.cursor);
    if (marked_list.count == 0 && key != KEY_F5) return; // the cursor entry, no options
    if (marks_made_here() || key == KEY_F5) {
        // The destination prompt, offering the previous directory.
        copy_text(command_request.template_text, navigation.history[1].path,
                  sizeof command_request.template_text);
        append_text(command_request.template_text, "%k", sizeof command_request.template_text);
        copy_text(command_request.options, "\\@", sizeof command_request.options);
        command_request.prompt_kind = PROMPT_DESTINATION;
    } else {
        // Marks made elsewhere come into the current directory.
        copy_text(command_request.options, "dfl", sizeof command_request.options);
    }
}

// The attribute dialog for the cursor entry, showing its attributes, date and time as the
// window shows them.
void open_attribute_dialog() {
    int slot = cursor_slot();
    const FileEntry &entry = file_entries[slot];
    set_title(entry.name);
    attribute_bits = uint16_t(entry.attributes & ~ATTR_MARK);
    std::memset(attribute_detail, 0, sizeof attribute_detail);
    format_details(attribute_detail, slot);
    attribute_date_format = list_settings.date_format;
    sm_send(&attribute_dialog, MSG_OPEN, 1, 0);
}

// The help file: the configuration file's name with HLP in place of its extension.
void help_request() {
    char path[sizeof config_path];
    copy_text(path, config_path, sizeof path);
    size_t length = std::strlen(path);
    if (length >= 3) std::memcpy(path + length - 3, "HLP", 3);
    set_request("Command", "$v ", "", PROMPT_GENERAL);
    append_text(command_request.template_text, path, sizeof command_request.template_text);
}

} // namespace

int main_window_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message == MSG_DRAW) {
        if ((p1 & DRAW_BIT_CONTENTS) && app.run_state != RUN_STATE_VIEWER_KEYS) main_window_drawn();
        return sm_default_handling(CLASS_WINDOW, object, message, p1, p2);
    }
    if (message != MSG_KEY) return sm_default_handling(CLASS_WINDOW, object, message, p1, p2);

    app.previous_key = app.current_key;
    app.current_key = p1 == KEY_LINE_FEED ? uint16_t(KEY_ENTER) : p1;
    command_request.prompt_kind = PROMPT_GENERAL;
    command_request.options[0] = 0;
    command_request.template_text[0] = 0;
    status_message[0] = 0; // the status line is out of date

    if (app.reread_pending) {
        // While a re-read is due, typed characters are dropped; other keys arrive as key 0.
        if (app.current_key == KEY_PASTE || app.current_key < 0x100) return 1;
        app.current_key = 0;
    }
    if (handle_navigation_key()) return 1;
    if (app.current_key == KEY_ENTER) {
        open_current_entry();
        return 1;
    }
    if (app.current_key == KEY_TAB) {
        other_window();
        return 1;
    }
    if (dispatch_builtin_key()) return 1;
    if (dispatch_drive_and_user_key()) return 1;
    return sm_default_handling(CLASS_WINDOW, object, message, p1, p2);
}

void main_window_drawn() {
    if (sm_focused_object() != &main_window) return;
    if (app.clipboard_scan_pending) scan_clipboard();
    if (app.reread_pending && type_ahead_check() != 0) return;
    if (app.run_state & RUN_STATE_QUEUED) {
        run_command();
        return;
    }
    release_work_copy();
    app.run_state = RUN_STATE_REREAD;
    deferred_reread();
}

int handle_navigation_key() {
    set_title("Command");
    uint16_t key = app.current_key;
    if (key == KEY_SHIFT_PREFIX || key == KEY_SEARCH_PREFIX) return 1;
    app.shift_state = sm_shift_state();
    if (app.previous_key == KEY_SHIFT_PREFIX) app.shift_state |= SHIFT_RIGHT;

    if (key == KEY_SPACE) {
        if (shift_held()) {
            toggle_extra_names();
            return 1;
        }
        toggle_mark(active_window.cursor);
        key = (display.search_length != 0 || list_settings.display_mode != DISPLAY_ICONS)
                  ? KEY_DOWN
                  : KEY_RIGHT;
    } else if (shift_held()) {
        switch (key) {
        case '<':
        case ',':
            set_request("Extra Title", active_window.caption, "dr/@+.", PROMPT_NAME);
            append_text(command_request.template_text, "%k", sizeof command_request.template_text);
            command_request.open_flag = 0;
            run_command();
            return 1;
        case '>':
        case '.':
            // The keypad Del key gives "." with Shift; the keyboard controller tells them apart.
            key = port_in(KEYBOARD_DATA_PORT) == SCAN_KEYPAD_DEL ? KEY_DEL : KEY_GRAVE;
            break;
        case KEY_UP:
        case '8':
            toggle_mark(active_window.cursor);
            key = KEY_UP;
            break;
        case KEY_RIGHT:
        case '6':
            toggle_mark(active_window.cursor);
            key = KEY_RIGHT;
            break;
        case KEY_LEFT:
        case '4':
            toggle_mark(active_window.cursor);
            key = KEY_LEFT;
            break;
        case KEY_DOWN:
        case '2':
            toggle_mark(active_window.cursor);
            key = KEY_DOWN;
            break;
        default:
            break;
        }
    }
    app.current_key = key;

    if (is_search_key(key)) {
        add_search_character(char(key));
        return 1;
    }
    if (display.search_length != 0 && search_key(key)) return 1;
    return navigation_step(key);
}

void open_current_entry() {
    app.current_key = KEY_ENTER;
    command_request.options[0] = 0;
    command_request.template_text[0] = 0;
    set_title("Open");
    if (cursor_entry().name[0] == '.') {
        view_up();
        return;
    }
    if (shift_held()) {
        // Shift+Enter opens the marked entries in a random order.
        MarkedList &list = marked_list;
        int count = list.count > SLOT_COUNT ? SLOT_COUNT : list.count;
        for (int i = 0; i < count; ++i) {
            int j = next_random() % count;
            char name[NAME_SIZE];
            std::memcpy(name, list.names[i], NAME_SIZE);
            std::memcpy(list.names[i], list.names[j], NAME_SIZE);
            std::memcpy(list.names[j], name, NAME_SIZE);
            uint8_t attributes = list.attributes[i];
            list.attributes[i] = list.attributes[j];
            list.attributes[j] = attributes;
            uint16_t ref = list.extra_refs[i];
            list.extra_refs[i] = list.extra_refs[j];
            list.extra_refs[j] = ref;
        }
    }
    command_request.open_flag = 1;
    run_command();
}

int dispatch_builtin_key() {
    uint16_t key = app.current_key;
    const FileEntry &entry = cursor_entry();
    uint8_t refusal = 0;
    switch (key) {
    case KEY_F10:
        if (current_path[0] != '*' && cursor_is_real())
            set_request("Command", "%c %k", "d@", PROMPT_GENERAL);
        else
            set_request("Command", "%k", "d@", PROMPT_GENERAL);
        break;
    case KEY_F9:
        set_request("Edit", "%e %p%c", "", PROMPT_GENERAL);
        refusal = REFUSE_DIRECTORY_OR_MARKED;
        break;
    case KEY_F8:
        set_request("View", "%v %p%c", "", PROMPT_GENERAL);
        refusal = REFUSE_DIRECTORY_OR_MARKED;
        break;
    case KEY_F7:
        // Customize: the configuration is edited, then read again at the next re-read.
        set_request("Command", "%e %z0", "dr/", PROMPT_GENERAL);
        listing.icon_registration_mode = 1;
        break;
    case KEY_F6:
        if (cursor_is_real()) set_request("Rename", "%c%k", "dr/@", PROMPT_NAME);
        refusal = REFUSE_MARKED;
        break;
    case KEY_F4:
        if (archive_type(current_path) == ARCHIVE_NONE)
            set_request("Filter", "%k", "d&@", PROMPT_FILTER);
        break;
    case KEY_PASTE:
        if (app.just_resumed) return 1;
        copy_family(key);
        break;
    case KEY_F2:
    case KEY_F3:
    case KEY_F5:
    case '-':
    case KEY_CTRL_UNDERSCORE:
        copy_family(key);
        break;
    case KEY_F1:
        help_request();
        break;
    case KEY_ZOOM:
        window_mode();
        return 1;
    case '+':
        if (!cursor_is_real() || (entry.attributes & ATTR_DIRECTORY_BIT)) return 0;
        open_attribute_dialog();
        return 1;
    case KEY_COPY:
    case KEY_CUT:
        if (!marks_made_here()) toggle_mark(active_window.cursor);
        list_settings.cut_mode = key == KEY_CUT ? 1 : 0;
        mark_all(MARK_RESTYLE);
        return 1;
    case KEY_DEL:
        if (marks_made_here() || (marked_list.count == 0 && cursor_is_real()))
            set_request("Delete", "%!d", "dflqw", PROMPT_GENERAL);
        break;
    case '}':
        toggle_disk_space();
        return 1;
    case '~':
        swap_window();
        return 1;
    case '=':
        copy_window();
        return 1;
    case KEY_SHIFT_TAB:
        split_window();
        return 1;
    case '\\':
    case '|':
        view_up();
        return 1;
    case KEY_ESC:
    case KEY_BACKSPACE:
        if (shift_held()) {
            history_back();
            app.current_key = KEY_HISTORY_STEP;
        } else {
            view_up();
        }
        return 1;
    case KEY_CTRL_TAB:
        toggle_hidden();
        return 1;
    case KEY_GRAVE:
        if (marks_made_here() && current_path[0] != '*')
            set_request("Order", "%!o", "dfl", PROMPT_GENERAL);
        break;
    case ',':
        if (entry.name[0]) {
            set_request("Extra Name", entry_extra_name(cursor_slot()), "dr/@+", PROMPT_NAME);
            append_text(command_request.template_text, "%k", sizeof command_request.template_text);
        }
        break;
    case '%':
        if (cursor_is_real()) set_request("Copy As", "%c%k", "dr/@", PROMPT_COPY_AS);
        break;
    case '/':
        mark_all(MARK_CLEAR);
        return 1;
    case KEY_HOME:
    case KEY_END:
    case '"':
    case '*':
        mark_all(MARK_REVERSE);
        return 1;
    default:
        return 0;
    }
    if (command_request.template_text[0] == 0) return 0;
    if (cursor_entry().attributes & refusal) return 1;
    command_request.open_flag = 0;
    run_command();
    return 1;
}

int dispatch_drive_and_user_key() {
    uint16_t key = app.current_key;
    switch (key) {
    case '0':
    case '1':
    case '3':
    case '4':
    case '5':
    case '6':
        go_to_drive_key(key - '0');
        return 1;
    default:
        break;
    }
    if (key >= KEY_SHIFT_F1 && key <= KEY_CTRL_F10 && (key & 0xFF) == 0) {
        char digit = char(((key - KEY_SHIFT_F1) >> 8) % 10 + '1');
        if (digit == ':') digit = '0';
        run_user_definition('%', digit, 0);
        return 1;
    }
    if (key < 0x100) {
        char letter = char(key < 0x20 ? key + 0x60 : key);
        if (letter >= 'A' && letter <= 'Z') letter = char(letter - 'A' + 'a');
        run_user_definition('=', letter, 0);
        return 1;
    }
    return 0;
}

void run_user_definition(char prefix, char letter, int index) {
    command_request.options[0] = 0;
    command_request.template_text[0] = 0;
    command_request.open_flag = 0;
    if (config_reader_open(config_path) != 0) return;
    int seen = 0;
    while (config_reader.more == 1) {
        if (config_read_char() == uint8_t(prefix) && config_read_char() == uint8_t(letter)) {
            if (seen == index) {
                // The rest of the line is a definition line whose conditions are checked for
                // the active directory and no entry attributes.
                apply_definition_line(resolved_path, 0);
                break;
            }
            ++seen;
        }
        while (config_reader.current_char > 0x0A)
            config_read_char();
    }
    config_reader_end();
    run_command();
}
