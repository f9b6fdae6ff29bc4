// Icons of the icon display mode: the table of .ICN images found in the configured icon
// directories and archives, the one loaded image and its cache, and the drawing of an
// entry's icon above its label.
#pragma once

#include <cstdint>

constexpr int ICON_MAX = 256;
constexpr int ICON_NAME_SIZE = 9;   // base name of the .ICN file: up to 8 characters and a NUL
constexpr int ICON_FILE_SIZE = 200; // an .ICN image: 8 unused bytes, then 32 rows of 6 bytes
constexpr int ICON_BUCKETS = 28;    // first-letter buckets of the file icons
// A location with this bit set lies in the second icon archive of its kind.
constexpr uint32_t ICON_SECOND_ARCHIVE = 0x80000000u;

// Every registered icon: file icons sorted by name from 0 up to folder_start, folder icons
// sorted by name from folder_start up to count. A location is 0 for a file of the icon
// directory, else the offset of the stored member's data in the kind's icon archive.
struct IconTable {
    char names[ICON_MAX][ICON_NAME_SIZE];
    uint32_t locations[ICON_MAX];
    int16_t count;
    int16_t folder_start;
    int16_t pass_start;               // first index of the registration pass under way
    int16_t boundaries[ICON_BUCKETS]; // bucket b of the file icons starts at boundaries[b]
};
extern IconTable icon_table;

// The image in the buffer and the files held open while the windows are drawn.
struct IconState {
    int16_t icon_cache = -2;               // table index of the image, -1 a listed file, -2 none
    char cached_name[ICON_NAME_SIZE] = {}; // name of the listed file when icon_cache is -1
    uint8_t archive_open[4] = {};          // icon archives by their path slots (0 to 3)
    uint16_t archive_handles[4] = {};
    uint8_t listed_open = 0; // the archive the window lists
    uint16_t listed_handle = 0;
    // The image as read; its first 8 bytes become the image block's head before each put.
    alignas(uint16_t) uint8_t image[ICON_FILE_SIZE] = {};
};
extern IconState icon_state;

// Empties the table and puts the icon state back to its start values (no file is closed).
void reset_icons();
// Empties the table; the configuration loader calls it before it reads the file.
void clear_icon_table();

// Fills the table from the configured icon directories and archives through the listing:
// file icons, then the first-letter index, then folder icons. Lists into the active
// window's slots from slot 0; the windows are read again afterwards.
void build_icon_table();
// Registers one .ICN entry found by the listing in registration mode: its base name and its
// data offset in the archive listed (0 for a file of a directory).
void register_icon(const char *base, uint32_t data_offset);

// Closes whatever icon files a previous redraw left open and marks the icon archives closed.
void icons_begin_redraw();
// Closes the icon archives that this redraw opened.
void icons_end_redraw();
// Before a window is drawn: no image is loaded and the listed archive is closed.
void icons_begin_window();
// After a window is drawn: closes the listed archive if it was opened.
void icons_end_window();

// Loads an image into icon_state.image. source 0: the icon of that name in the table for a
// folder (folder != 0) or a file; slot + 1: the listed .ICN file of the entry in that slot,
// by its base name. Returns 0 when the whole image is in the buffer, nonzero otherwise.
int load_icon(const char *name, int source, int folder);

// Draws the icon of the entry at row `row` of the visible page; nothing when it has none.
void draw_icon(int row);
