// The palmtop's 640 x 200 screen: pixels for the window and the PNG snapshots, and beside them
// the text runs that are visible now, which tests and the headless runner read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 200;

// Pixel values: 0 paper, 1 ink; 2 and 3 are the shades of the second and third text styles.
using Pixel = uint8_t;

struct TextRun {
    int y, x;
    uint16_t font;   // 0x0808 or 0x0A0B
    uint16_t style;  // bits: 1 inverse, 2 second style, 4 third style
    std::string text;
};

// Starts with a blank screen.
void screen_reset();
const Pixel* screen_pixels();  // SCREEN_WIDTH * SCREEN_HEIGHT values, row by row
// Counts every change of the screen, so that a front-end knows when to present a frame.
uint64_t screen_generation();

// Drawing; coordinates are clipped to the screen.
void screen_draw_text(int x, int y, const char* text, int count, uint16_t style, uint16_t font);
void screen_fill(int x, int y, int width, int height, Pixel value);
void screen_invert(int x, int y, int width, int height);
void screen_line(int x1, int y1, int x2, int y2, Pixel value);
void screen_frame(int x, int y, int width, int height, Pixel value);  // rectangle outline
void screen_put_image(int x, int y, const uint16_t* block);
// Cell size of a font.
int font_width(uint16_t font);
int font_height(uint16_t font);

// The visible text runs, sorted by y, then x.
std::vector<TextRun> screen_text_runs();
// One line per run: "Y X FONT STYLE|TEXT" (font in hex, style decimal).
std::string screen_text_dump();
// Writes the screen as a PNG (scale 1); 0 on success.
int screen_write_png(const std::string& path);

// The 80 x 25 text console shown while a child program runs (video mode 3).
bool screen_text_mode();
void screen_set_text_mode(bool on);

// The LCD shade of a pixel value as 0xRRGGBB, for the window and the PNG snapshots.
uint32_t screen_pixel_rgb(Pixel value);
