// The text viewer: a file shown page by page over the full width of the screen, in a normal
// and a zoomed size, with simple HTML anchor lines shown as their link text. Its state keeps
// its values between viewings, so viewing the same file again continues where it was.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

constexpr int VIEWER_PATH_SIZE = 80;     // viewed paths, at most 79 characters
constexpr int VIEWER_OPEN_SIZE = 116;    // the file actually read
constexpr int VIEWER_WINDOW_SIZE = 2048; // bytes of the file held at a time
constexpr int VIEWER_REFILL_AT = 1964;   // a row never starts further into the window
constexpr int VIEWER_PAGES = 256;        // page table entries, page p in entry p mod 256
constexpr int VIEWER_LINK_SIZE = 81;     // a link target, at most 80 characters
constexpr int VIEWER_HISTORY = 12;       // files the Back key returns through
constexpr int VIEWER_ROW_SIZE = 200;     // one row's text

// Positions past every row: nothing is shown until the scan sets the real position.
constexpr uint16_t VIEW_LINE_BEYOND = 0xFFFF;
constexpr uint16_t VIEW_LINE_LAST = 0xFFFE;

// Search codes that pending_anchor may hold instead of a name.
constexpr char ANCHOR_PREVIOUS = 0x1E;
constexpr char ANCHOR_NEXT = 0x1F;

// One file of the link history and the absolute row it was shown from.
struct ViewerHistoryEntry {
    char path[VIEWER_PATH_SIZE];
    uint16_t row;
};

struct ViewerState {
    char viewed_path[VIEWER_PATH_SIZE] = {};
    char viewed_name[VIEWER_PATH_SIZE] = {};
    char open_path[VIEWER_OPEN_SIZE] = {};
    uint16_t view_page = 0;       // page the scan starts from
    uint16_t view_first_line = 0; // first row shown, counted from the start of view_page
    uint8_t view_rows = 20;
    uint8_t view_columns = 80;
    uint8_t view_zoom = 0;
    uint8_t data_ended = 0;  // the last draw reached the end of the data
    uint32_t top_offset = 0; // file offset of the first row shown
    uint32_t page_table[VIEWER_PAGES] = {};
    char text_window[VIEWER_WINDOW_SIZE + 1] = {};
    uint32_t window_base = 0;     // file offset of text_window[0]
    uint16_t window_position = 0; // next unread byte of the window
    uint16_t window_count = 0;    // bytes the last read brought
    char current_link[VIEWER_LINK_SIZE] = {};
    char pending_anchor[VIEWER_LINK_SIZE] = {};
    uint16_t anchor_return_row = 0;
    uint16_t anchor_countdown = 0;
    ViewerHistoryEntry link_history[VIEWER_HISTORY] = {};
    uint16_t link_history_count = 0;
};
extern ViewerState viewer;

// Puts the viewer back to its start values.
void reset_viewer();

// The handler of viewer_line: keys move through the file, a draw message with the contents
// bit draws the page; everything else goes to the built-in viewer-line handling.
int viewer_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2);

// Draws the page at the current position.
void viewer_draw_page();

// Handles one key of the viewer as the key table gives it.
void viewer_key(uint16_t key);

// Shows the file named by a "$v " command line. `text` is the path after "$v ": absolute, or
// relative to the directory of the item the template ran for; `options` are the command's
// options, whose leading number is the first line to show. Returns 0.
int view_file_command(const char *text, const char *options);

// Draws the viewer's title line: the viewed file's name and the line number shown.
void draw_viewer_title_line();

// --- Row layout, shared by the page scan and the tests --------------------------------------

// Lays out an ordinary row of `columns` columns from text[*position] (a NUL-terminated
// window) into row; advances *position past the bytes taken and returns the characters
// in the row.
int layout_plain_row(const char *text, uint16_t *position, int columns, char *row);

// Does the NUL-terminated text begin with the tag, in either letter case?
int tag_matches(const char *text, const char *tag);

// Is the path absolute: a drive colon second, or third after the "*" of the linked machine?
int is_absolute_path(const char *path);

// Is the text at `text` an anchor line ("<A " with "=" as its eighth byte)?
int is_anchor_line(const char *text);

// Does the text begin with the link tag ("<A HREF=" and a quotation mark)?
int is_link_line(const char *text);

// Lays out an anchor line from text[*position]: its link text up to "<", the line's end or
// `columns` characters; the rest of the line is skipped. Returns the characters in the row.
int layout_anchor_row(const char *text, uint16_t *position, int columns, char *row);
