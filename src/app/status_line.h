// The status line, the bottom text row of the main window: the marks count, the cursor
// entry's details and the marked size or free memory; or instead a message that stays until
// the next key; and the viewer's title line while the viewer has the focus.
#pragma once

#include <cstdint>

// The status line's message: its first byte tells the row's state (0 out of date, 1 drawn,
// anything else the first character of a message that stays until the next key).
constexpr int STATUS_MESSAGE_SIZE = 80;
extern char status_message[STATUS_MESSAGE_SIZE];

enum : char {
    STATUS_OUT_OF_DATE = 0,
    STATUS_DRAWN = 1,
};

struct StatusLineState {
    // Set by the command that asks for a configuration reload (F7) and cleared by the reload:
    // until then the entry field stays empty.
    uint8_t reload_pending = 0;
};
extern StatusLineState status_line;

// Puts the status line's state and message back to their start values (out of date).
void reset_status_line();

// 1 when the row shows the status line as drawn or holds a message, 0 when the idle work
// must rebuild it.
int status_line_up_to_date();

// A key reached the main window: the status line must be rebuilt, and a message shown on the
// row is wiped so that none of it stays beside the fields.
void status_line_out_of_date();

// Rebuilds the status line from the marked list, the cursor entry and the free memory, and
// records it as drawn.
void draw_status_line();

// Draws the message over the whole row when the buffer holds one; nothing otherwise.
void draw_status_message();

// The viewer's title line: the file's name and the line number in 7 columns from column 12,
// inverse, at the top of the screen.
void draw_viewer_title(const char *name, uint32_t line_number);
