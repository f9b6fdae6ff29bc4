// Directory navigation: the eight-path history with its cursor offsets, composing and
// entering paths, View Up, and the physical place behind a window's path.
#pragma once

#include <cstdint>

#include "lists/file_list.h"

constexpr int HISTORY_SIZE = 8;

struct HistoryEntry {
    char path[PATH_SIZE];
    uint16_t cursor_offset;  // cursor minus first slot when the path was last shown
};

struct NavigationState {
    HistoryEntry history[HISTORY_SIZE] = {};  // newest first; entry 0 is the active path
    uint8_t entry_effects = 1;      // clear while switch_window changes directory
    uint8_t enter_command_request = 0;  // consumed by the window refresh
    uint8_t full_redraw = 0;        // the refresh redraws everything
    uint8_t cursor_advance = 0;     // the next listing moves the cursor one entry on
    uint8_t history_index = 1;      // entry of the last history back step (1-7)
};
extern NavigationState navigation;

// Puts the history and the navigation flags back to their start values.
void reset_navigation();

// Index of the first history entry equal to the path (case-insensitive), or 8.
int history_find(const char* path);

// The physical directory or archive behind a window path. A path that begins with "/" is the
// Palmtop directory, and the path itself is overwritten with it. An archive inside an archive
// or on the linked machine resolves to its working copy in the work directory.
void resolve_path(char* destination, char* path);

// Changes the active window's directory (the buffer may be rewritten).
void go_to_directory(char* path);

// The View Up command (Esc), and "\" / "|" going to the root.
void view_up();

// The history back step (Shift+Esc).
void history_back();

// A drive key: 0 "/Palmtop", 1 A:, 3 C:, 4 D:, 5 E:, 6 F:.
void go_to_drive_key(int key_digit);

// Fields of an extra title "Title#LEAVE#ENTER".
enum : int {
    CAPTION_LEAVE_COMMAND = 1, // after the first "#", up to the next "#" or the end
    CAPTION_ENTER_COMMAND = 2, // everything after the second "#"
};
// Copies the leave or enter command of a caption into destination (at least CAPTION_SIZE
// bytes). Returns 0, or -1 when the caption has no such field (destination is then "").
int caption_command(char* destination, const char* caption, int field);
