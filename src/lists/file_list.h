// The list store that both file windows share: 256 entry slots and one extra-name pool, the
// active and saved window state, the paths, the two views' settings, the program-wide list
// settings and the snapshot of the marked entries.
#pragma once

#include <cstdint>

#include "app/menus.h"

constexpr int SLOT_COUNT = 256;
constexpr int POOL_SIZE = 3096;
constexpr int PATH_SIZE = 64; // path buffers: at most 63 characters and a NUL
constexpr int NAME_SIZE = 13; // 8.3 names: at most 12 characters and a NUL
constexpr int CAPTION_SIZE = 32;
constexpr int EXTRA_NAME_MAX = 40;

// Fixed texts at the head of the extra-name pool, by their offsets (the extra_ref values).
enum : uint16_t {
    EXTRA_NONE = 0,       // ""
    EXTRA_PARENT = 1,     // ".View Up#viewup"
    EXTRA_NOT_READY = 17, // "Not Ready"
    EXTRA_BLANK = 27,     // "_": the entry's name is shown blank
    POOL_HEAD_SIZE = 29,  // first offset of the windows' extra names
};

// In a list the volume-label bit of DOS marks an entry.
constexpr uint8_t ATTR_MARK = 0x08;

enum DisplayMode : uint8_t {
    DISPLAY_ICONS = 0,
    DISPLAY_NAMES = 1,   // four columns of names
    DISPLAY_DETAILS = 2, // names with details
};

enum SortKey : uint8_t {
    SORT_OFF = 0,
    SORT_NAME = 1,
    SORT_TYPE = 2,
    SORT_SIZE = 3,
    SORT_DATE = 4,
};
constexpr int SORT_KEY_COUNT = 5;

// View indexes: a path that begins with "/" or holds "^" belongs to the Palmtop view.
enum : uint8_t {
    VIEW_FILES = 0,
    VIEW_PALMTOP = 1,
};

// One slot of the shared store. An empty name marks the end entry or the not-ready entry.
struct FileEntry {
    char name[NAME_SIZE];
    uint8_t attributes; // DOS bits; 08h is the mark bit
    int32_t size;       // negative: in-archive size (bit 31, offset in 12-30, length in 0-11)
    uint16_t date;      // DOS form, 0 = no date
    uint16_t time;      // DOS form
    uint16_t extra_ref; // pool offset of the extra name (EXTRA_* or 29 and above)
};

// The state of one window. In the active copy `cursor` is a slot number (-1 while a listing
// has not chosen one); in the saved copy it is the offset from `first_slot`.
struct FileWindow {
    int16_t first_slot = 0;
    int16_t end_slot = 0;
    int16_t cursor = 0;
    uint16_t pool_start = POOL_HEAD_SIZE;
    uint16_t pool_end = POOL_HEAD_SIZE;
    uint32_t free_space = 0; // KB
    char caption[CAPTION_SIZE] = {};
    uint8_t display_mode = DISPLAY_ICONS;
};

// Settings of one view. `display_mode` counts only in the Palmtop view; in the file view
// each window keeps its own in its FileWindow.
struct ViewSettings {
    uint8_t display_mode = DISPLAY_ICONS;
    uint8_t split = 0;
    uint8_t sort_key = SORT_OFF;
    uint8_t reverse = 0;
};

// The current values loaded from the view of the active path, and the settings that hold
// for both windows. The show-hidden flag is kept apart: it is the Hidden item's check mark.
struct ListSettings {
    uint8_t display_mode = DISPLAY_ICONS;
    uint8_t split = 0;
    uint8_t sort_key = SORT_OFF;
    uint8_t reverse = 0;
    uint8_t side = 0;             // 1: the active window is drawn in the right half
    uint8_t extra_names = 0;      // 1: extra names in place of file names
    uint8_t upper_case_names = 0; // 1: file names stay upper case with extra names shown
    uint8_t parent_entry = 0;     // nonzero: subdirectory listings start with ".."
    uint8_t free_space = 0;       // 1: title bars show the drive's free space
    uint8_t date_format = 0;      // 0 YY-MM-DD, 1 MM/DD/YY, 2 DD/MM/YY, 3 DD.MM.YY
    uint8_t cut_mode = 0;         // 1: marked entries wait for Paste after Cut
    char filter_pattern[14] = "*.*";
    char cursor_return_name[NAME_SIZE] = {};
};

// Snapshot of the marked entries of one window, in list order.
struct MarkedList {
    char names[SLOT_COUNT][NAME_SIZE];
    uint8_t attributes[SLOT_COUNT];
    uint16_t extra_refs[SLOT_COUNT];
    char pool_copy[POOL_SIZE]; // the window's pool range at the same offsets
    uint16_t count;
    uint32_t total_size;
    char marks_dir[PATH_SIZE]; // resolved_path of the window the marks were made in
};

extern FileEntry file_entries[SLOT_COUNT];
extern char extra_pool[POOL_SIZE];
extern FileWindow active_window;
extern FileWindow saved_window;
extern char current_path[PATH_SIZE];
extern char other_path[PATH_SIZE];
extern char resolved_path[PATH_SIZE];
extern uint8_t view; // VIEW_FILES or VIEW_PALMTOP: the view of the active path
extern ViewSettings view_settings[2];
extern ListSettings list_settings;
extern MarkedList marked_list;

// Show-hidden flag: 20h lists hidden and system entries and the extra-name file, 0 leaves
// them out. It lives in the Hidden item of the View menu so that the menu shows it.
constexpr uint16_t SHOW_HIDDEN = 0x20;
inline uint16_t show_hidden_flag() {
    return view_menu[VIEW_ITEM_HIDDEN].flags;
}
inline void set_show_hidden_flag(uint16_t flag) {
    view_menu[VIEW_ITEM_HIDDEN].flags = flag;
}

// Writes the fixed texts at offsets 0 to 28 of the pool and "_" at 27 of the marked list's
// pool copy.
void lay_out_pool_head();

// Puts the store, both windows, the paths, the views, the list settings and the marked list
// back to their start values, with the pool head laid out.
void reset_file_list();

// The size an entry shows and adds up: the member's length for an in-archive size.
uint32_t size_as_shown(int32_t size);

// The extra name of the entry in a slot ("" for none).
const char *entry_extra_name(int slot);

// VIEW_PALMTOP for a path that begins with "/" or holds "^", else VIEW_FILES.
uint8_t view_of_path(const char *path);
