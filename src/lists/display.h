// Drawing the file windows: frame, titles, the visible page of entries in the window's display
// mode, the cursor and the quick-search line; moving the cursor and paging.
#pragma once

#include <cstdint>

#include "lists/file_list.h"

struct DisplayState {
    int16_t page_first = 0;       // slot of the first entry on the visible page
    int16_t cursor_row = 0;       // the cursor's position on the page
    int16_t deferred_detail = -1; // -2 while a window is redrawn whole, -1 idle, else a slot
    char search_text[14] = {};    // characters typed for the quick search
    uint8_t search_length = 0;
    uint8_t current_entry = 0;    // the cursor designates an entry (not the end entry)
    char current_name[NAME_SIZE] = {};
};
extern DisplayState display;

// Puts the display state back to its start values.
void reset_display();

// Entries per page in the current display mode and split.
int page_size();
// Recomputes page_first and cursor_row from the active cursor.
void recompute_page();

void draw_windows(uint8_t both);
void draw_entry(int slot, int highlight);  // 0 plain, 1 cursor, 4 mark glyph only
void draw_cursor(int state);               // 0 erase, 1 draw, 2 update the current entry only
void move_cursor(int count);
void format_details(char* text, int slot);  // text of at least 27 bytes
int quick_search(int start, int step);
int quick_search_match(int slot);
