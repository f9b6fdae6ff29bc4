// The System Manager's drawing services: text, characters, boxes, lines and highlights on the
// palmtop's screen. Coordinates are pixels, a text's x, y its top left corner.
#include "sysmgr/sysmgr_draw.h"
#include "sysmgr/sysmgr.h"

#include "palmtop/screen.h"

struct DrawState {
    uint16_t font_a;
    uint16_t font_b;
};

static DrawState draw_state = {FONT_LARGE, FONT_SMALL};

uint16_t sm_font_a() {
    return draw_state.font_a;
}
uint16_t sm_font_b() {
    return draw_state.font_b;
}
void sm_draw_reset() {
    draw_state = DrawState{FONT_LARGE, FONT_SMALL};
}

void sm_set_font_a(uint16_t font) {
    draw_state.font_a = font;
}
void sm_set_font_b(uint16_t font) {
    draw_state.font_b = font;
}

// 0x6811: a NUL-terminated text.
void sm_draw_text(int16_t x, int16_t y, const char *text, uint16_t style, uint16_t font) {
    if (!text) return;
    screen_draw_text(x, y, text, -1, style, font);
}

// 0x6812: one character.
void sm_draw_char(int16_t x, int16_t y, uint8_t character, uint16_t style, uint16_t font) {
    char c = static_cast<char>(character);
    screen_draw_text(x, y, &c, 1, style, font);
}

// 0x6828: at most `count` characters; the text ends early at a NUL, so a count longer than
// the text never reads past its end.
void sm_draw_counted_text(int16_t x, int16_t y, const char *text, uint16_t style, uint16_t font,
                          uint16_t count) {
    if (!text) return;
    int length = 0;
    while (length < count && text[length] != '\0')
        length++;
    screen_draw_text(x, y, text, length, style, font);
}

// 0x6814: mode 1 fills the box, ink when `state` is nonzero (the cursor) and paper when it is
// 0; mode 0 draws the box's outline, ink to show it and paper to erase it.
void sm_highlight(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t state,
                  uint16_t mode) {
    Pixel value = state ? 1 : 0;
    if (mode == 1)
        screen_fill(x, y, width, height, value);
    else
        screen_frame(x, y, width, height, value);
}

// 0x6816: a box filled with ink.
void sm_draw_box(int16_t x, int16_t y, int16_t width, int16_t height) {
    screen_fill(x, y, width, height, 1);
}

// 0x6818: a box cleared to paper; the text under it goes too.
void sm_clear_box(int16_t x, int16_t y, int16_t width, int16_t height) {
    screen_fill(x, y, width, height, 0);
}

// 0x6819: a line with both end points; mode 0 draws paper, any other mode ink.
void sm_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t mode) {
    screen_line(x1, y1, x2, y2, mode ? 1 : 0);
}
