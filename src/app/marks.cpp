// Marks and the marked list: the mark bits of the active window's entries, the cut state of
// the Edit menu's Cut and Copy, and the snapshot that copy, move, delete and open work on.
#include "app/marks.h"

#include <cstring>

#include "app/app_state.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "lists/window_pair.h"

namespace {

constexpr uint16_t KEY_HOME = 0x4700;
constexpr uint16_t KEY_SLASH = '/';
constexpr uint16_t KEY_DOUBLE_QUOTE = '"';

constexpr uint8_t ATTR_DIRECTORY_BIT = 0x10;

// The active window's slots, kept inside the store even if a window record is damaged.
int list_start(const FileWindow &window) {
    return window.first_slot < 0
               ? 0
               : (window.first_slot > SLOT_COUNT ? SLOT_COUNT : window.first_slot);
}
int list_end(const FileWindow &window) {
    int end = window.end_slot > SLOT_COUNT ? SLOT_COUNT : window.end_slot;
    return end < list_start(window) ? list_start(window) : end;
}

// Both windows are on the screen and use the same slots: one list shown twice.
int other_shows_same_list() {
    return list_settings.split && saved_window.first_slot == active_window.first_slot &&
           saved_window.end_slot == active_window.end_slot;
}

// Redraws the entries of the visible page of the active window, the cursor entry as plain:
// the caller draws the cursor again.
void redraw_page() {
    int end = list_end(active_window);
    int last = display.page_first + page_size();
    if (last > end) last = end;
    for (int slot = display.page_first < 0 ? 0 : display.page_first; slot < last; ++slot)
        draw_entry(slot, 0);
}

// Whether an entry takes part in mark_all with the key being dispatched.
int qualifies(const FileEntry &entry, uint16_t key) {
    if (key == KEY_SLASH) return 1;
    if ((entry.attributes & ATTR_DIRECTORY_BIT) && key != KEY_DOUBLE_QUOTE) return 0;
    if (entry.name[0] == 0 || entry.name[0] == '.') return 0;
    return str_icmp(entry.name, EXTRA_NAME_FILE) != 0;
}

// Clears every mark of the saved window and redraws its visible entries that lost one.
void clear_other_marks() {
    int cleared = 0;
    for (int slot = list_start(saved_window); slot < list_end(saved_window); ++slot)
        if (file_entries[slot].attributes & ATTR_MARK) {
            file_entries[slot].attributes &= uint8_t(~ATTR_MARK);
            cleared = 1;
        }
    if (!cleared) return;
    switch_window();
    redraw_page();
    switch_window();
}

} // namespace

int can_mark(int slot) {
    if (slot < list_start(active_window) || slot >= list_end(active_window)) return 0;
    const char *name = file_entries[slot].name;
    return name[0] != 0 && name[0] != '.';
}

int marks_made_here() {
    return marked_list.count != 0 && str_icmp(marked_list.marks_dir, resolved_path) == 0;
}

void toggle_mark(int slot) {
    if (list_settings.cut_mode) mark_all(MARK_CANCEL_CUT);
    if (!can_mark(slot)) return;
    file_entries[slot].attributes ^= ATTR_MARK;
    draw_entry(slot, slot == active_window.cursor ? 1 : 0);
    if (other_shows_same_list()) {
        switch_window();
        draw_entry(slot, 0);
        switch_window();
    }
    snapshot_marks();
}

void mark_all(uint8_t mode) {
    if (mode != MARK_RESTYLE) list_settings.cut_mode = 0;
    uint16_t key = app.current_key;
    int none_before = marked_list.count == 0;
    if (mode == MARK_CLEAR || mode == MARK_REVERSE) {
        // The empty end entry never qualifies by its empty name; a list that fills the whole
        // store has none, and its last entry counts like any other.
        for (int slot = list_start(active_window); slot < list_end(active_window); ++slot) {
            FileEntry &entry = file_entries[slot];
            if (!qualifies(entry, key)) continue;
            if (mode == MARK_CLEAR)
                entry.attributes &= uint8_t(~ATTR_MARK);
            else
                entry.attributes ^= ATTR_MARK;
            if (key == KEY_HOME) {
                if (none_before)
                    entry.attributes |= ATTR_MARK;
                else
                    entry.attributes &= uint8_t(~ATTR_MARK);
            }
        }
    }
    redraw_page();
    if (list_settings.split) {
        switch_window();
        redraw_page();
        switch_window();
    }
    snapshot_marks();
    draw_cursor(1);
}

void snapshot_marks() {
    if (list_settings.split && !other_shows_same_list()) clear_other_marks();
    MarkedList &list = marked_list;
    list.count = 0;
    list.total_size = 0;
    int start = list_start(active_window);
    int end = list_end(active_window);
    int any = 0;
    for (int slot = start; slot < end && !any; ++slot)
        any = (file_entries[slot].attributes & ATTR_MARK) != 0;
    if (!any) return;

    std::memcpy(list.marks_dir, resolved_path, PATH_SIZE);
    list.marks_dir[PATH_SIZE - 1] = 0;
    // The pool copy keeps the extra names valid at the same offsets after a re-read.
    uint16_t pool_start = active_window.pool_start;
    uint16_t pool_end = active_window.pool_end > POOL_SIZE ? POOL_SIZE : active_window.pool_end;
    if (pool_start >= POOL_HEAD_SIZE && pool_start < pool_end)
        std::memcpy(list.pool_copy + pool_start, extra_pool + pool_start, pool_end - pool_start);

    for (int slot = start; slot < end; ++slot) {
        const FileEntry &entry = file_entries[slot];
        if (!(entry.attributes & ATTR_MARK)) continue;
        std::memcpy(list.names[list.count], entry.name, NAME_SIZE);
        list.names[list.count][NAME_SIZE - 1] = 0;
        list.attributes[list.count] = entry.attributes;
        list.extra_refs[list.count] = entry.extra_ref;
        ++list.count;
        list.total_size += size_as_shown(entry.size); // a member counts its length
    }
}
