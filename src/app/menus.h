// The menu bar and its pull-downs, the F-key label rows, and the menu items' own handlers.
// The System Manager reads these tables each time a menu opens; the program edits check marks
// and texts in place.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

// Number of items in the bar and each pull-down, and of the label texts.
constexpr int MENU_BAR_ITEMS = 9;
constexpr int FILE_MENU_ITEMS = 11;
constexpr int EDIT_MENU_ITEMS = 11;
constexpr int VIEW_MENU_ITEMS = 11;
constexpr int SPECIAL_MENU_ITEMS = 10;
constexpr int SORT_MENU_ITEMS = 6;
constexpr int DRIVE_MENU_ITEMS = 6;
constexpr int MENU_BAR_SUBMENUS = 6; // bar items 0-5 open the pull-downs
constexpr int LABEL_TEXT_COUNT = 24; // main 10, dialog 2, copy 3 of its own, viewer 9

// Pull-downs and the bar, each ended by an all-zero item.
extern MenuItem menu_bar[MENU_BAR_ITEMS + 1];
extern MenuItem file_menu[FILE_MENU_ITEMS + 1];
extern MenuItem edit_menu[EDIT_MENU_ITEMS + 1];
extern MenuItem view_menu[VIEW_MENU_ITEMS + 1];
extern MenuItem special_menu[SPECIAL_MENU_ITEMS + 1];
extern MenuItem sort_menu[SORT_MENU_ITEMS + 1];
extern MenuItem drive_menu[DRIVE_MENU_ITEMS + 1];

// Item positions the program touches.
constexpr int FILE_ITEM_OPEN = 0;    // its text is rewritten when the cursor is drawn
constexpr int VIEW_ITEM_HIDDEN = 6;  // its flags word is the show-hidden flag (20h or 0)
constexpr int SORT_ITEM_REVERSE = 5; // items 0-4 are Off, Name, Type, Size, Date

// Text buffers of the first File item and of the ten Special items (filled by the
// configuration loader: label, padding, "Shift+F" and the digit).
extern char file_open_text[20];
extern char special_item_text[10][29];

// The 40 user key labels (at most 7 characters each); user row r shows labels 10r..10r+9.
extern char user_key_label[40][8];

// Label rows.
extern LabelRecord main_labels[10];
extern LabelRecord dialog_labels[2];
extern LabelRecord copy_labels[5];
extern LabelRecord viewer_labels[9];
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

// Handler of the labels whose F-keys reach the focused object as key events: does nothing.
void no_label_action();

// Sets the Sort menu's check marks: 20h on the item of `sort_key`, 0 on the other four, and
// on "&Reverse" 30h when reversed, 10h when not.
void set_sort_checks(uint8_t sort_key, uint8_t reverse);

// Puts the menus' changeable parts (check marks, texts set at run time) back to their start
// values.
void reset_menu_state();

// Far pointers to the texts of the menus and label rows, one per item or label (the far-pointer
// table of the event loop names each of them).
extern FarPtr menu_bar_text[MENU_BAR_ITEMS];
extern FarPtr file_menu_text[FILE_MENU_ITEMS];
extern FarPtr edit_menu_text[EDIT_MENU_ITEMS];
extern FarPtr view_menu_text[VIEW_MENU_ITEMS];
extern FarPtr special_menu_text[SPECIAL_MENU_ITEMS];
extern FarPtr sort_menu_text[SORT_MENU_ITEMS];
extern FarPtr drive_menu_text[DRIVE_MENU_ITEMS];
extern FarPtr label_text[LABEL_TEXT_COUNT];
extern FarPtr user_label_text[40];
