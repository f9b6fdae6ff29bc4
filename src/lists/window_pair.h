// The window pair: switching windows, moving a list to the top of the store, the one refresh
// that re-reads and redraws what changed, and the window commands of the View menu.
#pragma once

#include <cstdint>

struct WindowPairState {
    uint8_t redraw_only = 0;  // the next refresh only repaints
};
extern WindowPairState window_pair;

void reset_window_pair();

void switch_window();
void move_list_to_top();
void refresh_windows(uint8_t count_free_space);

// Window commands; each ends with the refresh it needs.
void other_window();
void split_window();
void swap_window();
void copy_window();
void window_mode();
void toggle_hidden();
void toggle_disk_space();
void toggle_extra_names();
