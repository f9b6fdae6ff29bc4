// The command runner: applies the pending command to the cursor entry or to each marked
// entry, with confirmation, stopping at the first reported failure or when a key waits, and
// chooses what opening an entry does.
#include "ops/runner.h"

#include <cstring>

#include "app/app_state.h"
#include "app/prompts.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "ops/archive.h"
#include "ops/command_line.h"
#include "ops/definitions.h"
#include "ops/report.h"
#include "ops/templates.h"
#include "palmtop/dos.h"

RunnerState runner;

void reset_runner() {
    runner = RunnerState{};
}

namespace {

constexpr uint16_t MODIFIER_KEYS = 0x0F; // Shift, Ctrl and Alt in the shift state
constexpr uint8_t RUN_STOPPED = 2;
constexpr int MARKED_TEMPLATE_MAX = 30; // of a .KVM file run for each marked entry

bool has_option(char letter) {
    return str_has_char(command_request.options, letter) != 0;
}

bool ends_with(const char *name, const char *extension) {
    size_t length = std::strlen(name);
    size_t n = std::strlen(extension);
    return length >= n && str_icmp(name + length - n, extension) == 0;
}

// The active window's cursor entry, or null while no entry is chosen.
const FileEntry *cursor_entry() {
    int cursor = active_window.cursor;
    if (cursor < 0 || cursor >= SLOT_COUNT) return nullptr;
    return &file_entries[cursor];
}

const char *cursor_extra_name() {
    int cursor = active_window.cursor;
    return (cursor >= 0 && cursor < SLOT_COUNT) ? entry_extra_name(cursor) : "";
}

// The extra name of the first marked entry, from the marked list's copy of the pool.
const char *first_marked_extra_name() {
    uint16_t ref = marked_list.extra_refs[0];
    return ref < POOL_SIZE ? &marked_list.pool_copy[ref] : "";
}

bool modifier_held() {
    return (app.shift_state & MODIFIER_KEYS) != 0;
}

// Opening with entries marked applies to them when the cursor is on a plain file, or when a
// modifier is held; a directory, an archive or a directory link under the cursor is entered.
bool open_applies_to_marks(const FileEntry *entry) {
    if (modifier_held()) return true;
    if (!entry || !entry->name[0] || (entry->attributes & ATTR_DIRECTORY)) return false;
    return archive_type(entry->name) == 0 && !ends_with(entry->name, ".KVD");
}

void run_on_cursor_entry(const FileEntry *entry) {
    app.run_state = 0;
    const char *name = entry ? entry->name : "";
    uint8_t attributes = entry ? entry->attributes : 0;
    if (command_request.open_flag) choose_association(name, resolved_path, attributes);
    if (!command_request.confirmed && has_option('q')) {
        confirmation_step(CONFIRM_ENTRY);
        return;
    }
    if (run_template(command_request.template_text, name, resolved_path, attributes,
                     cursor_extra_name()) != 0)
        report_failure();
    deferred_reread();
}

void run_on_marked_entries(const FileEntry *entry) {
    bool marked_command_file = entry && ends_with(entry->name, ".KVM");
    // The cursor entry's name, kept: a re-read during the loop refills the entry slots.
    char command_file[NAME_SIZE] = {};
    if (marked_command_file) std::memcpy(command_file, entry->name, NAME_SIZE);
    if (!command_request.confirmed && !has_option('z') && app.run_state != RUN_STOPPED) {
        confirmation_step(marked_command_file ? CONFIRM_ENTRY : CONFIRM_MARKED);
        return;
    }
    app.run_state &= 1;
    while (marked_list.count > 0 && app.run_state != RUN_STOPPED) {
        if (command_request.open_flag) {
            if (marked_command_file && !modifier_held()) {
                // Its first 30 characters are the command for each marked entry.
                if (read_definition_file(resolved_path, command_file) > 0) {
                    std::memcpy(command_request.template_text, definition.text,
                                MARKED_TEMPLATE_MAX);
                    command_request.template_text[MARKED_TEMPLATE_MAX] = 0;
                }
            } else {
                choose_association(marked_list.names[0], marked_list.marks_dir,
                                   marked_list.attributes[0]);
            }
        }
        runner.report_failure = 0;
        int result =
            run_template(command_request.template_text, marked_list.names[0], marked_list.marks_dir,
                         marked_list.attributes[0], first_marked_extra_name());
        if (result != 0 && runner.report_failure) {
            report_failure(); // the entry stays marked
            return;
        }
        drop_first_mark();
        app.run_state |= 1;
        if (type_ahead_check() != 0 && marked_list.count > 0) app.run_state = RUN_STOPPED;
    }
    deferred_reread();
}

} // namespace

void run_command() {
    navigation.full_redraw = 1;
    const FileEntry *entry = cursor_entry();
    display.current_entry = entry && entry->name[0] && entry->name[0] != '.' ? 1 : 0;
    bool marked;
    if (marked_list.count == 0)
        marked = false;
    else if (command_request.open_flag)
        marked = open_applies_to_marks(entry);
    else if (has_option('u'))
        marked = false;
    else
        marked = has_option('m') || has_option('f');
    if (marked)
        run_on_marked_entries(entry);
    else
        run_on_cursor_entry(entry);
}

void confirmation_step(int mode) {
    if (command_request.template_text[0] == 0 && !command_request.open_flag &&
        mode != CONFIRM_REPORT)
        return;
    if (mode == CONFIRM_ENTRY && str_icmp(command_request.title, "Open") == 0) {
        const char *extra = cursor_extra_name();
        if (extra[0]) set_title_from(extra);
    }
    if (app.run_state != 0) refresh_windows(0);
    open_confirmation();
}

void drop_first_mark() {
    if (marked_list.count == 0) return;
    int rest = marked_list.count - 1;
    std::memmove(marked_list.names[0], marked_list.names[1], size_t(rest) * NAME_SIZE);
    std::memmove(&marked_list.attributes[0], &marked_list.attributes[1], size_t(rest));
    std::memmove(&marked_list.extra_refs[0], &marked_list.extra_refs[1],
                 size_t(rest) * sizeof marked_list.extra_refs[0]);
    --marked_list.count;
    app.current_key = 0xFFFF;
}

void choose_association(const char *name, const char *directory, uint8_t attributes) {
    command_request.options[0] = 0;
    command_request.template_text[0] = 0;
    if (!modifier_held()) {
        if ((attributes & ATTR_DIRECTORY) || archive_type(name) != 0) {
            if (!list_settings.split) navigation.full_redraw = 1;
            // An archive inside an archive or on the linked machine is listed from a local
            // working copy (resolve_path names it). The copy stays in the work directory:
            // nothing writes it back or deletes it when the registration is forgotten.
            if (!(attributes & ATTR_DIRECTORY) && path_kind(directory) != 0) {
                fetch_work_copy(directory, name);
                reset_archive();
            }
            std::strncpy(command_request.template_text, name, NAME_SIZE - 1);
            command_request.template_text[NAME_SIZE - 1] = 0;
            std::strcpy(command_request.options, "\\");
            return;
        }
        char key[4];
        association_key(name, key);
        if (str_icmp(key, "kvd") == 0) {
            std::strcpy(command_request.template_text, "%@");
            std::strcpy(command_request.options, "\\");
            return;
        }
        if (str_icmp(key, "kve") == 0) {
            std::strcpy(command_request.template_text, "%@");
            return;
        }
        if (str_icmp(key, "kvm") == 0) {
            std::strcpy(command_request.template_text, "%@");
            std::strcpy(command_request.options, "q");
            return;
        }
    }
    match_association(name, directory, attributes);
}
