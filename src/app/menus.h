// The menu bar and its pull-downs, the F-key label rows, and the menu items' own handlers.
// The System Manager reads these tables each time a menu opens; the program edits check marks
// and texts in place.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

// Pull-downs and the bar, each ended by an all-zero item.
extern MenuItem menu_bar[];
extern MenuItem file_menu[];
extern MenuItem edit_menu[];
extern MenuItem view_menu[];
extern MenuItem special_menu[];
extern MenuItem sort_menu[];
extern MenuItem drive_menu[];

// Item positions the program touches.
constexpr int FILE_ITEM_OPEN = 0;     // its text is rewritten when the cursor is drawn
constexpr int VIEW_ITEM_HIDDEN = 6;   // its flags word is the show-hidden flag (20h or 0)
constexpr int SORT_ITEM_REVERSE = 5;  // items 0-4 are Off, Name, Type, Size, Date

// Text buffers of the first File item and of the ten Special items (filled by the
// configuration loader: label, padding, "Shift+F" and the digit).
extern char file_open_text[20];
extern char special_item_text[10][29];

// The 40 user key labels (at most 7 characters each); user row r shows labels 10r..10r+9.
extern char user_key_label[40][8];

// Label rows.
extern LabelRecord main_labels[];
extern LabelRecord dialog_labels[];
extern LabelRecord copy_labels[];
extern LabelRecord viewer_labels[];
extern LabelRecord user_labels[4][10];

// Menu handlers that act directly.
void sort_by_off();
void sort_by_name();
void sort_by_type();
void sort_by_size();
void sort_by_date();
void flip_sort_direction();
void create_space();
void open_remote_dialog();
