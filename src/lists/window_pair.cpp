// The two file windows over one store: switching the active window, moving a list to the top
// of the slots and the pool, the one refresh that re-reads what changed and shares or places
// the other window's list beside the active one, and the window commands of the View menu.
#include "lists/window_pair.h"

#include <cstring>

#include "app/app_state.h"
#include "app/objects.h"
#include "app/status_line.h"
#include "config/config.h"
#include "link/link_line.h"
#include "lists/display.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/sort.h"
#include "lists/util.h"
#include "ops/archive.h"
#include "ops/command_line.h"
#include "ops/runner.h"
#include "sysmgr/sysmgr.h"

WindowPairState window_pair;

namespace {

// The status line's row, cleared before the windows are drawn and before a message.
constexpr int16_t STATUS_X = 1;
constexpr int16_t STATUS_Y = 180;
constexpr int16_t STATUS_WIDTH = 633;
constexpr int16_t STATUS_HEIGHT = 9;
constexpr int16_t MESSAGE_X = 16;
constexpr int16_t MESSAGE_Y = 181;
constexpr uint16_t SMALL_FONT = 0x0808;

// reissue_key 1 asks only for the other window's directory change; no key goes back.
constexpr uint16_t REISSUE_NO_KEY = 1;

// Copies text into a path buffer, cut to what the buffer holds.
void copy_path(char *destination, const char *text) {
    size_t length = std::strlen(text);
    if (length > PATH_SIZE - 1) length = PATH_SIZE - 1;
    std::memmove(destination, text, length);
    destination[length] = 0;
}

bool main_window_focused() {
    return sm_focused_object() == &main_window;
}

// Lists the active window from its first slot and pool start, as set by the caller.
void read_active_list(uint8_t count_free_space) {
    listing.read_end = active_window.first_slot;
    listing.pool_end = active_window.pool_start;
    prepare_read();
    read_directory(resolved_path);
    active_window.end_slot = listing.read_end;
    finish_read(count_free_space);
    active_window.pool_end = listing.pool_end;
}

// Reads the other window into what the active list left, when its list is missing, was
// overwritten or must be redrawn anyway, and moves it to the top of the store. Runs with the
// other window active.
void read_other_window(uint8_t count_free_space, int full) {
    if (!list_settings.split) {
        // The other window's view shows one window: it follows the window just read.
        char path[PATH_SIZE];
        copy_path(path, other_path);
        go_to_directory(path);
        switch_window();
        switch_window();
    }
    if (navigation.full_redraw || active_window.first_slot < listing.read_end || full ||
        active_window.pool_start < listing.pool_end) {
        navigation.full_redraw = 1;
        active_window.first_slot = listing.read_end;
        active_window.pool_start = listing.pool_end;
        read_active_list(count_free_space);
        move_list_to_top();
    }
}

// The other window shows the active window's path: it uses the same slots and pool range.
void share_active_list() {
    std::memcpy(saved_window.caption, active_window.caption, CAPTION_SIZE);
    saved_window.free_space = active_window.free_space;
    saved_window.first_slot = 0;
    saved_window.end_slot = active_window.end_slot;
    saved_window.pool_start = active_window.pool_start;
    saved_window.pool_end = active_window.pool_end;
    listing.pool_full = 1;
}

// Pushes the key a prompt asked to have typed again, and draws a waiting status message.
void finish_refresh_with_focus() {
    if (app.reissue_key) {
        if (app.reissue_key != REISSUE_NO_KEY) {
            stuff_key(app.reissue_key);
            if (app.reissue_key == KEY_CTRL_HELD) stuff_key(KEY_SEARCH_PREFIX);
        }
        app.reissue_key = 0;
    }
    if (uint8_t(status_message[0]) > 1) {
        sm_clear_box(STATUS_X, STATUS_Y, STATUS_WIDTH, STATUS_HEIGHT);
        sm_draw_text(MESSAGE_X, MESSAGE_Y, status_message, 0, SMALL_FONT);
    }
}

// 1 when the cursor designates a slot of the active list.
bool cursor_in_list() {
    return active_window.cursor >= active_window.first_slot &&
           active_window.cursor < active_window.end_slot && active_window.cursor < SLOT_COUNT;
}

} // namespace

void reset_window_pair() {
    window_pair = WindowPairState{};
}

void switch_window() {
    list_settings.side ^= 1;
    int16_t new_cursor = int16_t(saved_window.cursor + saved_window.first_slot);
    int16_t saved_offset = int16_t(active_window.cursor - active_window.first_slot);
    FileWindow old_active = active_window;
    active_window = saved_window;
    saved_window = old_active;
    active_window.cursor = new_cursor;
    saved_window.cursor = saved_offset;

    // The directory change of a switch is no entry: nothing is created, no enter command.
    char remembered[PATH_SIZE];
    char path[PATH_SIZE];
    copy_path(remembered, navigation.history[0].path);
    copy_path(path, other_path);
    navigation.entry_effects = 0;
    go_to_directory(path);
    navigation.entry_effects = 1;
    copy_path(other_path, remembered);
    recompute_page();
}

void move_list_to_top() {
    FileWindow &w = active_window;
    if (w.pool_end < POOL_SIZE && w.pool_start <= w.pool_end) {
        uint16_t d = uint16_t(POOL_SIZE - w.pool_end);
        std::memmove(extra_pool + w.pool_start + d, extra_pool + w.pool_start,
                     size_t(w.pool_end - w.pool_start));
        w.pool_end = POOL_SIZE;
        w.pool_start = uint16_t(w.pool_start + d);
        for (int slot = w.first_slot; slot < w.end_slot; ++slot)
            if (slot >= 0 && file_entries[slot].extra_ref >= POOL_HEAD_SIZE)
                file_entries[slot].extra_ref = uint16_t(file_entries[slot].extra_ref + d);
    }
    if (w.end_slot < SLOT_COUNT && w.first_slot >= 0 && w.first_slot <= w.end_slot) {
        int16_t d = int16_t(SLOT_COUNT - w.end_slot);
        std::memmove(file_entries + w.first_slot + d, file_entries + w.first_slot,
                     sizeof(FileEntry) * size_t(w.end_slot - w.first_slot));
        w.end_slot = SLOT_COUNT;
        w.first_slot = int16_t(w.first_slot + d);
        w.cursor = int16_t(w.cursor + d);
    }
}

void refresh_windows(uint8_t count_free_space) {
    if (listing.icon_registration_mode) {
        // A reload was asked for (Customize, the viewer's Init key). The mode is cleared
        // first so that a reader that keeps it cannot make every refresh reload again.
        listing.icon_registration_mode = 0;
        load_configuration();
    }
    advance_busy_indicator();
    if (main_window_focused() || app.just_resumed) {
        // The viewer or command that worked on a working copy is done with it.
        release_work_copy();
        if (!window_pair.redraw_only) {
            int full = (listing.read_end == SLOT_COUNT || listing.pool_full == 0) ? 1 : 0;
            if (saved_window.first_slot == 0 && list_settings.split) {
                // The other list moves out of the way of the active one.
                switch_window();
                move_list_to_top();
                switch_window();
            }

            display.search_length = 0;
            active_window.first_slot = 0;
            active_window.pool_start = POOL_HEAD_SIZE;
            listing.pool_full = 1;
            read_active_list(count_free_space);
            take_filter_pattern();

            // The paths as entered are compared: the other path keeps "/Palmtop" while the
            // current path holds the Palmtop directory, and two windows there share too.
            int same_path = str_icmp(navigation.history[0].path, other_path) == 0;
            if (!same_path && list_settings.split) {
                switch_window();
                read_other_window(count_free_space, full);
                switch_window();
            } else if (same_path) {
                share_active_list();
                // The other window now shows the list just read: with two windows shown it is
                // drawn too, or it would keep showing rows that are no longer in the store.
                if (list_settings.split) navigation.full_redraw = 1;
            }

            if (navigation.enter_command_request) {
                navigation.enter_command_request = 0;
                char enter[CAPTION_SIZE];
                if (caption_command(enter, active_window.caption, CAPTION_ENTER_COMMAND) == 0) {
                    // The directory's enter command runs now; its own re-read follows it.
                    command_request.options[0] = 0;
                    command_request.open_flag = 0;
                    copy_path(command_request.template_text, enter);
                    run_command();
                    return;
                }
            }
        }
        recompute_page();
    }

    sm_clear_box(STATUS_X, STATUS_Y, STATUS_WIDTH, STATUS_HEIGHT);
    // The status line just cleared is drawn again by the next idle round; a waiting message
    // keeps the row instead. Without this a refresh that no key preceded (a resumption, a
    // re-read deferred past the key's own status line) left the row empty.
    if (uint8_t(status_message[0]) <= STATUS_DRAWN) status_message[0] = STATUS_OUT_OF_DATE;
    draw_windows(navigation.full_redraw);
    app.reread_pending = 0;
    app.run_state = 0;
    window_pair.redraw_only = 0;
    navigation.full_redraw = 1;
    command_line.immediate_reread = 1;
    draw_cursor(1);
    if (main_window_focused()) finish_refresh_with_focus();
}

void other_window() {
    draw_cursor(0);
    if (list_settings.split && listing.read_end != SLOT_COUNT && listing.pool_full) {
        // The other list is still in the store: switch in place.
        switch_window();
        navigation.history[0].cursor_offset =
            uint16_t(active_window.cursor - active_window.first_slot);
        draw_cursor(1);
        return;
    }
    switch_window();
    refresh_windows(list_settings.split ? 0 : 1);
}

void split_window() {
    list_settings.split ^= 1;
    view_settings[view].split = list_settings.split;
    refresh_windows(1);
}

void swap_window() {
    list_settings.side ^= 1;
    window_pair.redraw_only = list_settings.split;
    refresh_windows(0);
}

void copy_window() {
    copy_path(other_path, navigation.history[0].path);
    int16_t offset = int16_t(active_window.cursor - active_window.first_slot);
    navigation.history[0].cursor_offset = uint16_t(offset);
    saved_window.cursor = offset;
    refresh_windows(0);
}

void window_mode() {
    uint8_t mode = uint8_t((list_settings.display_mode + 1) % 3);
    list_settings.display_mode = mode;
    if (view == VIEW_PALMTOP)
        view_settings[VIEW_PALMTOP].display_mode = mode;
    else
        active_window.display_mode = mode;
    window_pair.redraw_only = 1;
    navigation.full_redraw = view;
    refresh_windows(0);
}

void toggle_hidden() {
    set_show_hidden_flag(show_hidden_flag() ? 0 : SHOW_HIDDEN);
    if (cursor_in_list())
        std::memcpy(list_settings.cursor_return_name, file_entries[active_window.cursor].name,
                    NAME_SIZE);
    refresh_windows(0);
}

void toggle_disk_space() {
    list_settings.free_space ^= 1;
    refresh_windows(list_settings.free_space);
}

void toggle_extra_names() {
    list_settings.extra_names ^= 1;
    window_pair.redraw_only = 1;
    refresh_windows(0);
}
