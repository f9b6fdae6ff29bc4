// The command prompts and the confirmation dialogs: opening the right prompt for the command,
// the edit line's keys (user F-keys, Enter, the histories, Tab, Esc), Rename and Copy As, and
// confirming a command.
#include "app/prompts.h"

#include <cstring>

#include "app/app_state.h"
#include "app/key_dispatch.h"
#include "app/menus.h"
#include "app/objects.h"
#include "config/config.h"
#include "link/fs.h"
#include "link/link_line.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "ops/command_line.h"
#include "ops/delete.h"
#include "ops/extra_names.h"
#include "ops/report.h"
#include "ops/runner.h"
#include "ops/transfer.h"
#include "ops/tree_walk.h"

PromptState prompts;

void reset_prompts() {
    prompts = PromptState{};
}

namespace {

constexpr int USER_KEY_COUNT = 40;
constexpr int NEW_NAME_MAX = 12;
constexpr int STAGING_SIZE = PATH_SLOT_SIZE + 2;
constexpr uint16_t F_KEY_FIRST = 0x3B;
constexpr uint16_t SHIFT_F_KEY_FIRST = 0x54;
constexpr uint16_t CTRL_F_KEY_FIRST = 0x5E;
constexpr uint16_t F_KEY_RANGE = 10;
constexpr uint8_t FIND_ANY = 0x16; // hidden, system and directories too

bool has_option(char letter) {
    return str_has_char(command_request.options, letter) != 0;
}

bool general_kind() {
    uint8_t kind = command_request.prompt_kind;
    return kind == PROMPT_GENERAL || kind == PROMPT_DESTINATION || kind == PROMPT_FILTER;
}

bool name_kind() {
    uint8_t kind = command_request.prompt_kind;
    return kind == PROMPT_NAME || kind == PROMPT_COPY_AS;
}

// The keys whose prompt sends the directory change and the key itself to the other window.
bool command_key_reissues() {
    uint16_t key = app.current_key;
    return key == KEY_F2 || key == KEY_F3 || key == '-';
}

// F1-F10, Shift+F1-F10 and Ctrl+F1-F10 as 0-9; -1 for any other key.
int function_key_number(uint16_t key) {
    if (key & 0xFF) return -1;
    uint16_t high = uint16_t(key >> 8);
    const uint16_t firsts[] = {F_KEY_FIRST, SHIFT_F_KEY_FIRST, CTRL_F_KEY_FIRST};
    for (uint16_t first : firsts)
        if (high >= first && high < first + F_KEY_RANGE) return high - first;
    return -1;
}

// The text of the open prompt: the command's template buffer, cut to what the edit line
// holds.
void set_prompt_text(ObjectRecord *line, const char *text) {
    size_t room = line->count > 0 ? size_t(line->count) - 1 : 0;
    if (room > sizeof command_request.template_text - 1)
        room = sizeof command_request.template_text - 1;
    size_t length = std::strlen(text);
    if (length > room) length = room;
    std::memmove(command_request.template_text, text, length);
    command_request.template_text[length] = 0;
}

// Start of the line before the one at `position` in the command history.
int previous_line_start(int position) {
    int start = position - 1; // the NUL of the line before
    while (start > 0 && prompts.command_history[start - 1] != 0)
        --start;
    return start;
}

// Up and Down in a prompt: the first of them pressed goes to older lines, the other back.
void walk_history(ObjectRecord *line, uint16_t key) {
    const HistoryEntry *directories = navigation.history;
    const char *history = prompts.command_history;
    bool paths = has_option('\\');
    const char *text = "";
    if (prompts.history_direction == 0 || prompts.history_direction == key) {
        prompts.history_direction = key;
        int position = prompts.history_position;
        if (paths) {
            if (position < HISTORY_SIZE - 2 && directories[position + 2].path[0]) ++position;
            text = directories[position + 1].path;
        } else if (position < 0) {
            if (history[0]) position = 0;
            text = position < 0 ? "" : history;
        } else {
            int next = position + int(std::strlen(history + position)) + 1;
            if (next < COMMAND_HISTORY_SIZE && history[next]) position = next;
            text = history + position;
        }
        prompts.history_position = int16_t(position);
    } else if (prompts.history_position > 0) {
        if (paths) {
            --prompts.history_position;
            text = directories[prompts.history_position + 1].path;
        } else {
            prompts.history_position = int16_t(previous_line_start(prompts.history_position));
            text = history + prompts.history_position;
        }
    } else {
        prompts.history_position = -1;
    }
    set_prompt_text(line, text);
}

void end_prompt(ObjectRecord *line) {
    prompts.prompt_open = 1;
    sm_send(line, MSG_END_DIALOG, 1, 0);
    prompts.prompt_open = 0;
}

// The cursor entry of the active window, or null.
const FileEntry *cursor_entry() {
    int cursor = active_window.cursor;
    if (cursor < 0 || cursor >= SLOT_COUNT) return nullptr;
    return &file_entries[cursor];
}

// A new name must name an entry in the directory itself: no path, drive or wildcard.
bool valid_new_name(const char *name) {
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char *p = name; *p; ++p)
        if (std::strchr("\\/:*?", *p) || uint8_t(*p) < 0x20) return false;
    return true;
}

bool name_in_window(const char *name) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
        if (slot >= 0 && slot < SLOT_COUNT && str_icmp(file_entries[slot].name, name) == 0)
            return true;
    return false;
}

// Removes whatever carries `name` in the staging directory, so the rename there can go on.
int clear_staged_name(const char *name, const char *staging) {
    FindData found = {};
    uint16_t is_local = 0;
    if (fs_find_first(name, staging, FIND_ANY, &found, &is_local) != 0) return 0;
    return delete_entry(name, staging, found.attributes);
}

// Rename and Copy As after Enter in their prompt.
void rename_entry() {
    const FileEntry *entry = cursor_entry();
    if (!entry || !entry->name[0]) {
        report_failure();
        return;
    }
    char old_name[NAME_SIZE];
    std::memcpy(old_name, entry->name, NAME_SIZE);
    uint8_t attributes = entry->attributes & uint8_t(~ATTR_MARK);
    char extra[EXTRA_NAME_MAX + 1];
    std::strncpy(extra, entry_extra_name(active_window.cursor), EXTRA_NAME_MAX);
    extra[EXTRA_NAME_MAX] = 0;
    char new_name[NAME_SIZE];
    int length = 0;
    for (const char *p = command_request.template_text; *p && length < NEW_NAME_MAX; ++p)
        new_name[length++] = *p;
    new_name[length] = 0;
    bool copy_as = command_request.prompt_kind == PROMPT_COPY_AS;
    if (!valid_new_name(new_name) || (!copy_as && name_in_window(new_name))) {
        report_failure();
        return;
    }
    char directory[PATH_SIZE];
    std::memcpy(directory, resolved_path, PATH_SIZE);
    bool staged = copy_as || path_kind(directory) > 0;
    char staging[STAGING_SIZE] = {};
    if (staged) {
        // The entry is copied into the work directory of its own machine, renamed there and
        // moved back, so a Copy As keeps the entry under its old name beside the new one.
        if (directory[0] == '*') {
            staging[0] = '*';
            std::strcpy(staging + 1, remote_dir);
        } else {
            std::strcpy(staging, work_dir);
        }
        fs_mkdir(staging); // fails harmlessly when it is there
        if (transfer_entry(old_name, directory, attributes, staging, 0, 1) != 0 ||
            clear_staged_name(new_name, staging) != 0) {
            report_failure();
            return;
        }
    }
    const char *place = staged ? staging : directory;
    char old_path[TRANSFER_PATH_SIZE];
    char new_path[TRANSFER_PATH_SIZE];
    if (join_path(old_path, place, old_name) != 0 || join_path(new_path, place, new_name) != 0 ||
        fs_rename(old_path, new_path) != 0) {
        report_failure();
        return;
    }
    if (staged && transfer_entry(new_name, staging, attributes, directory, TRANSFER_MOVE, 1) != 0) {
        report_failure();
        return;
    }
    if (!copy_as && path_kind(directory) > 0) {
        // The archive took the entry under its new name once the staged one has left the
        // work directory; only then does the old member go. A change of letter case only may
        // name the same member, which must stay.
        FindData left = {};
        uint16_t is_local = 0;
        bool arrived =
            fs_find_first(new_name, staging, FIND_ANY, &left, &is_local) != 0 || left.name[0] == 0;
        if (!arrived) {
            report_failure();
            return;
        }
        if (str_icmp(old_name, new_name) != 0) delete_entry(old_name, directory, attributes);
        size_t options_length = std::strlen(command_request.options);
        if (!has_option('r') && options_length + 1 < sizeof command_request.options) {
            command_request.options[options_length] = 'r';
            command_request.options[options_length + 1] = 0;
        }
    }
    if (!copy_as && extra[0] && str_icmp(old_name, new_name) != 0) {
        // Written for the new name first: a failure then leaves the text under the old one.
        if (set_extra_name(extra, new_name, directory) == 0)
            set_extra_name("", old_name, directory);
    }
    app.run_state = 1;
    deferred_reread();
}

// Extra Name and Extra Title after Enter in their prompt.
void set_entry_extra_name() {
    const FileEntry *entry = cursor_entry();
    if (set_extra_name(command_request.template_text, entry ? entry->name : "", resolved_path) !=
        0) {
        // The report has re-read the windows already; another re-read now would draw them
        // over its message box and leave the box invisible but waiting for a key.
        report_failure();
        return;
    }
    app.run_state = 1;
    deferred_reread();
}

// After Enter in a general prompt: remember the line and run the edited command.
void run_general_prompt() {
    if ((app.shift_state & SHIFT_ANY) && !has_option('k')) {
        size_t n = std::strlen(command_request.options);
        if (n + 1 < sizeof command_request.options) {
            command_request.options[n] = 'k';
            command_request.options[n + 1] = 0;
        }
    }
    if (!has_option('\\') && !has_option('&')) remember_command(command_request.template_text);
    if (command_key_reissues()) app.reissue_key = app.current_key;
    command_request.open_flag = 0;
    run_command();
    command_request.prompt_kind = PROMPT_GENERAL;
}

} // namespace

void remember_command(const char *text) {
    char *history = prompts.command_history;
    size_t length = std::strlen(text);
    // An empty line would end the history at its front.
    if (length == 0 || str_icmp(text, history) == 0) return;
    if (length > COMMAND_HISTORY_SIZE - 1) length = COMMAND_HISTORY_SIZE - 1;
    std::memmove(history + length + 1, history, COMMAND_HISTORY_SIZE - (length + 1));
    std::memcpy(history, text, length);
    history[length] = 0;
    for (int i = COMMAND_HISTORY_SIZE - 1; i >= 0 && uint8_t(history[i]) >= 0x20; --i)
        history[i] = 0;
}

void open_prompt(const char *expanded, int position) {
    if (app.reissue_key == 0 && has_option('\'')) app.reissue_key = 1;
    prompts.prompt_open = 1;
    deferred_reread();
    if (!has_option('@')) stuff_key(KEY_END);
    char text[sizeof command_request.template_text];
    int length = 0;
    for (; length < position && length < int(sizeof text) - 1 && expanded[length]; ++length)
        text[length] = expanded[length];
    text[length] = 0;
    prompts.prompt_open = 0;
    prompts.history_direction = 0;
    std::memcpy(command_request.template_text, text, size_t(length) + 1);
    prompts.history_position = -1;

    ObjectRecord *dialog = &command_prompt;
    if (name_kind()) {
        if (has_option('+')) {
            dialog = &name_prompt;
        } else {
            short_prompt.labels = user_labels[3];
            dialog = &short_prompt;
        }
    } else if (has_option('\\')) {
        dialog = &path_prompt;
    } else if (has_option('&')) {
        short_prompt.labels = user_labels[2];
        dialog = &short_prompt;
    }
    sm_send(dialog, MSG_OPEN, 1, 0);
}

int prompt_line_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message != MSG_KEY) return sm_default_handling(CLASS_EDIT, object, message, p1, p2);
    app.shift_state = sm_shift_state();
    uint16_t key = p1;

    int number = function_key_number(key);
    if (number >= 0) {
        int index = number;
        if (!has_option('\\')) index += 10;
        if (has_option('&')) index += 10;
        if (name_kind()) index += 20;
        if (command_key_reissues()) app.reissue_key = app.current_key;
        const char *label = index < USER_KEY_COUNT ? user_key_label[index] : "";
        if (label[0] && str_icmp(label, "OK") == 0) {
            app.reissue_key = 0;
            key = KEY_ENTER;
        } else if (label[0]) {
            end_prompt(object);
            command_request.prompt_kind = PROMPT_GENERAL;
            run_user_definition('%', 'j', index);
            return 1;
        }
    }

    if (key == KEY_ENTER || key == KEY_LINE_FEED) {
        end_prompt(object);
        if (name_kind()) {
            advance_busy_indicator();
            if (has_option('+'))
                set_entry_extra_name();
            else
                rename_entry();
        } else {
            run_general_prompt();
        }
        return 1;
    }

    if ((key == KEY_UP || key == KEY_DOWN) && !has_option('&') && general_kind()) {
        walk_history(object, key);
        sm_send(object, MSG_DRAW, DRAW_ALL, 0);
        sm_default_handling(CLASS_EDIT, object, MSG_KEY, KEY_HOME, 0);
        return sm_default_handling(CLASS_EDIT, object, MSG_KEY, KEY_END, 0);
    }

    if (key == KEY_TAB && !has_option('+')) {
        stuff_key('/');
        stuff_key('%');
        command_request.prompt_kind = PROMPT_GENERAL;
        key = KEY_ESC;
    }

    if (key == KEY_ESC && general_kind()) {
        end_prompt(object);
        return 1;
    }
    return sm_default_handling(CLASS_EDIT, object, message, key, p2);
}

void open_confirmation() {
    if (sm_focused_object() != &main_window) return;
    const char *t = command_request.template_text;
    ObjectRecord *dialog = &message_box;
    char operation = t[0] == '%' && t[1] == '!' ? t[2] : 0;
    if (operation == 'c' || operation == 'C' || operation == 'm' || operation == 'M') {
        message_box.labels = copy_labels;
        for (int i = 0; i < marked_list.count; ++i)
            if ((marked_list.attributes[i] & ATTR_DIRECTORY) ||
                name_in_window(marked_list.names[i])) {
                dialog = &copy_confirmation;
                break;
            }
    } else {
        message_box.labels = dialog_labels;
    }
    sm_send(dialog, MSG_OPEN, 1, 0);
}

int confirm_dialog_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message == MSG_KEY) {
        if (p1 == KEY_ENTER || p1 == KEY_LINE_FEED || p1 == KEY_F10 ||
            (p1 == app.current_key && !has_option('w'))) {
            sm_send(object, MSG_END_DIALOG, 1, 0);
            command_request.confirmed = 1;
            run_command();
            return 1;
        }
        list_settings.cursor_return_name[0] = 0;
        app.current_key = 0;
    }
    return sm_default_handling(CLASS_DIALOG, object, message, p1, p2);
}

namespace {

// Makes the confirmed command a link, a copy or a move, and confirms it.
void choose_operation(char letter) {
    if (std::strlen(command_request.template_text) >= 3) command_request.template_text[2] = letter;
    stuff_key(KEY_ENTER);
}

} // namespace

void choose_link() {
    choose_operation('l');
}

void choose_copy() {
    choose_operation('c');
}

void choose_move() {
    choose_operation('m');
}
