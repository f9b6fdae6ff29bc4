// The palmtop's 640 x 200 screen: the pixels, and beside them the text runs that are visible
// now. Every drawing call keeps the two in step: whatever covers a character cell removes that
// character from the text layer, so the text layer reads what a person would read.
#include "palmtop/screen.h"

#include "palmtop/font.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

struct ScreenState {
    Pixel pixels[SCREEN_WIDTH * SCREEN_HEIGHT];
    std::vector<TextRun> runs; // sorted by y, then x
    uint64_t generation;
    bool changed; // set by the drawing call under way when it changed a pixel or a run
    bool text_mode;
};

static ScreenState screen_state = {{}, {}, 0, false, false};

// The LCD's shades for the four pixel values: paper light, ink dark, the second style's grey
// between them, and the lighter shade of the third style's hatching.
static const uint32_t PIXEL_RGB[4] = {0xC8D0B8, 0x182014, 0x687060, 0x98A088};

void screen_reset() {
    std::memset(screen_state.pixels, 0, sizeof screen_state.pixels);
    screen_state.runs.clear();
    screen_state.generation = 0;
    screen_state.changed = false;
    screen_state.text_mode = false;
}

const Pixel *screen_pixels() {
    return screen_state.pixels;
}

uint64_t screen_generation() {
    return screen_state.generation;
}

uint32_t screen_pixel_rgb(Pixel value) {
    return PIXEL_RGB[value & 3];
}

int font_width(uint16_t font) {
    return font == 0x0A0B ? 10 : 8;
}

int font_height(uint16_t font) {
    return font == 0x0A0B ? 11 : 8;
}

int font_glyph_pixel(uint16_t font, uint8_t code, int column, int row) {
    if (column < 0 || row < 0 || column >= font_width(font) || row >= font_height(font)) return 0;
    if (font == 0x0A0B) return (FONT_10X11_GLYPHS[code][row] >> (9 - column)) & 1;
    return (FONT_8X8_GLYPHS[code][row] >> (7 - column)) & 1;
}

// Ends one drawing call: a call that changed something counts as one change of the screen.
static void finish_change() {
    if (screen_state.changed) screen_state.generation++;
    screen_state.changed = false;
}

static void set_pixel(int x, int y, Pixel value) {
    if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return;
    Pixel &p = screen_state.pixels[y * SCREEN_WIDTH + x];
    if (p != value) {
        p = value;
        screen_state.changed = true;
    }
}

// Bytes taken by the character at `i`: a Shift-JIS lead byte and its second byte are one
// character two cells wide.
static size_t char_length(const std::string &text, size_t i) {
    return sjis_lead_byte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

static bool run_less(const TextRun &a, const TextRun &b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
}

static bool same_run(const TextRun &a, const TextRun &b) {
    return a.y == b.y && a.x == b.x && a.font == b.font && a.style == b.style && a.text == b.text;
}

// Splits every run into the pieces for which `keep` holds, and gives each piece the style
// `restyle` returns; `keep` and `restyle` see the pixel box of one character. A run equal to
// `spare` is left alone. Returns true when a run changed.
template <class Keep, class Restyle>
static bool rework_runs(const TextRun *spare, Keep keep, Restyle restyle) {
    bool changed = false;
    std::vector<TextRun> result;
    result.reserve(screen_state.runs.size());
    for (const TextRun &run : screen_state.runs) {
        if (spare && same_run(run, *spare)) {
            result.push_back(run);
            continue;
        }
        int cw = font_width(run.font), ch = font_height(run.font);
        TextRun piece{run.y, run.x, run.font, run.style, {}};
        int cx = run.x;
        for (size_t i = 0; i < run.text.size();) {
            size_t len = char_length(run.text, i);
            int w = cw * static_cast<int>(len);
            bool kept = keep(cx, run.y, w, ch);
            uint16_t style = kept ? restyle(cx, run.y, w, ch, run.style) : run.style;
            if (!kept || style != run.style) changed = true;
            if (kept && !piece.text.empty() && style == piece.style) {
                piece.text.append(run.text, i, len);
            } else {
                if (!piece.text.empty()) result.push_back(piece);
                piece = TextRun{run.y, cx, run.font, style, {}};
                if (kept) piece.text.append(run.text, i, len);
            }
            cx += w;
            i += len;
        }
        if (!piece.text.empty()) result.push_back(piece);
    }
    if (changed) {
        std::stable_sort(result.begin(), result.end(), run_less);
        screen_state.runs.swap(result);
    }
    return changed;
}

static bool boxes_overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
    return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// Removes from the text layer every character whose cell the box touches.
static void trim_runs(int x, int y, int width, int height, const TextRun *spare = nullptr) {
    if (width <= 0 || height <= 0) return;
    // Most boxes touch no text at all; only then is the text layer rebuilt.
    bool touches = false;
    for (const TextRun &run : screen_state.runs) {
        int run_width = font_width(run.font) * static_cast<int>(run.text.size());
        if (boxes_overlap(run.x, run.y, run_width, font_height(run.font), x, y, width, height))
            touches = true;
    }
    if (!touches) return;
    bool changed = rework_runs(
        spare,
        [&](int cx, int cy, int cw, int ch) {
            return !boxes_overlap(cx, cy, cw, ch, x, y, width, height);
        },
        [](int, int, int, int, uint16_t style) { return style; });
    if (changed) screen_state.changed = true;
}

// Draws the two-cell placeholder of a Shift-JIS character: an outlined box.
static int placeholder_pixel(int cw, int ch, int column, int row) {
    int w = 2 * cw;
    if (column < 1 || row < 1 || column > w - 2 || row > ch - 2) return 0;
    return column == 1 || row == 1 || column == w - 2 || row == ch - 2;
}

// The pixel value of one pixel of a character cell in a style. Inverse swaps ink and paper;
// the second style draws in grey; the third hatches the background with diagonal lines so
// that marked entries stand out. The hatching keeps clear of the strokes (`near_ink`: a
// neighbouring pixel is ink), so that the text stays readable on it.
static Pixel style_pixel(uint16_t style, int ink, bool near_ink, int px, int py) {
    bool inverse = style & 1, second = style & 2, third = style & 4;
    Pixel tone = second ? 2 : 1;
    if (ink) return inverse ? 0 : tone;
    if (third && !near_ink && (px + py) % 3 == 0) return inverse ? (second ? 1 : 2) : 3;
    return inverse ? tone : 0;
}

// Whether the glyph pixel at column, row of a character is ink; `placeholder` for the
// two-cell box of a Shift-JIS character.
static int cell_ink(uint16_t font, uint8_t code, bool placeholder, int column, int row) {
    if (placeholder) return placeholder_pixel(font_width(font), font_height(font), column, row);
    return font_glyph_pixel(font, code, column, row);
}

void screen_draw_text(int x, int y, const char *text, int count, uint16_t style, uint16_t font) {
    if (!text) return;
    if (count < 0) count = static_cast<int>(std::strlen(text));
    if (font != 0x0A0B) font = 0x0808;
    int cw = font_width(font), ch = font_height(font);
    std::string all(text, static_cast<size_t>(count));
    for (char &c : all)
        if (c == '\0') c = ' '; // drawn blank, kept as a space in the text layer

    // The run keeps the characters whose cells show at least partly on the screen.
    TextRun run{y, x, font, style, {}};
    int cx = x;
    bool visible_rows = y + ch > 0 && y < SCREEN_HEIGHT;
    for (size_t i = 0; i < all.size();) {
        size_t len = char_length(all, i);
        int w = cw * static_cast<int>(len);
        bool on_screen = visible_rows && cx + w > 0 && cx < SCREEN_WIDTH;
        if (on_screen) {
            if (run.text.empty()) run.x = cx;
            run.text.append(all, i, len);
            for (int row = 0; row < ch; row++)
                for (int col = 0; col < w; col++) {
                    uint8_t code = static_cast<uint8_t>(all[i]);
                    int ink = cell_ink(font, code, len == 2, col, row);
                    bool near_ink = false;
                    if (style & 4)
                        for (int dr = -1; dr <= 1; dr++)
                            for (int dc = -1; dc <= 1; dc++)
                                near_ink |= cell_ink(font, code, len == 2, col + dc, row + dr) != 0;
                    set_pixel(cx + col, y + row,
                              style_pixel(style, ink, near_ink, cx + col, y + row));
                }
        }
        cx += w;
        i += len;
    }
    if (!run.text.empty()) {
        int width = 0;
        for (size_t i = 0; i < run.text.size(); i += char_length(run.text, i))
            width += cw * static_cast<int>(char_length(run.text, i));
        bool present = false;
        for (const TextRun &r : screen_state.runs)
            if (same_run(r, run)) present = true;
        trim_runs(run.x, run.y, width, ch, present ? &run : nullptr);
        if (!present) {
            auto at =
                std::upper_bound(screen_state.runs.begin(), screen_state.runs.end(), run, run_less);
            screen_state.runs.insert(at, run);
            screen_state.changed = true;
        }
    }
    finish_change();
}

// Fills a box without finishing the change, for the calls built from several boxes.
static void fill_box(int x, int y, int width, int height, Pixel value) {
    if (width <= 0 || height <= 0) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, SCREEN_WIDTH), y1 = std::min(y + height, SCREEN_HEIGHT);
    for (int py = y0; py < y1; py++)
        for (int px = x0; px < x1; px++)
            set_pixel(px, py, value);
    trim_runs(x, y, width, height);
}

void screen_fill(int x, int y, int width, int height, Pixel value) {
    fill_box(x, y, width, height, value);
    finish_change();
}

void screen_invert(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + width, SCREEN_WIDTH), y1 = std::min(y + height, SCREEN_HEIGHT);
    for (int py = y0; py < y1; py++)
        for (int px = x0; px < x1; px++) {
            Pixel p = screen_state.pixels[py * SCREEN_WIDTH + px];
            // Ink and paper swap; each shade swaps with its partner of the same style.
            static const Pixel SWAP[4] = {1, 0, 3, 2};
            set_pixel(px, py, SWAP[p & 3]);
        }
    // A character wholly inside the box changes to the inverse style; one only partly inside
    // keeps its style in the text layer (its pixels are still mostly as drawn).
    auto inside = [&](int cx, int cy, int cw, int ch) {
        return cx >= x && cy >= y && cx + cw <= x + width && cy + ch <= y + height;
    };
    bool changed = rework_runs(
        nullptr, [](int, int, int, int) { return true; },
        [&](int cx, int cy, int cw, int ch, uint16_t style) {
            return inside(cx, cy, cw, ch) ? static_cast<uint16_t>(style ^ 1) : style;
        });
    if (changed) screen_state.changed = true;
    finish_change();
}

void screen_line(int x1, int y1, int x2, int y2, Pixel value) {
    if (x1 == x2 || y1 == y2) {
        fill_box(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1,
                 value);
        finish_change();
        return;
    }
    // Bresenham's line, both end points included.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        fill_box(x, y, 1, 1, value);
        if (x == x2 && y == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    finish_change();
}

void screen_frame(int x, int y, int width, int height, Pixel value) {
    if (width <= 0 || height <= 0) return;
    fill_box(x, y, width, 1, value);
    fill_box(x, y + height - 1, width, 1, value);
    fill_box(x, y, 1, height, value);
    fill_box(x + width - 1, y, 1, height, value);
    finish_change();
}

void screen_put_image(int x, int y, const uint16_t *block) {
    if (!block) return;
    // Only one plane of one bit per pixel is understood; anything else is not drawn.
    if (block[0] != 1 || block[1] != 1) return;
    int width = static_cast<int16_t>(block[2]), height = static_cast<int16_t>(block[3]);
    if (width <= 0 || height <= 0) return;
    const uint8_t *rows = reinterpret_cast<const uint8_t *>(block + 4);
    int row_bytes = (width + 7) / 8;
    // The image replaces what was under it, paper for clear bits, so putting it again
    // leaves the same picture.
    int c0 = std::max(0, -x), c1 = std::min(width, SCREEN_WIDTH - x);
    int r0 = std::max(0, -y), r1 = std::min(height, SCREEN_HEIGHT - y);
    for (int r = r0; r < r1; r++)
        for (int c = c0; c < c1; c++) {
            int bit = (rows[r * row_bytes + c / 8] >> (7 - c % 8)) & 1;
            set_pixel(x + c, y + r, bit ? 1 : 0);
        }
    trim_runs(x, y, width, height);
    finish_change();
}

std::vector<TextRun> screen_text_runs() {
    return screen_state.runs;
}

std::string screen_text_dump() {
    std::string out;
    char head[48];
    for (const TextRun &run : screen_state.runs) {
        std::snprintf(head, sizeof head, "%d %d %04X %u|", run.y, run.x, run.font,
                      static_cast<unsigned>(run.style));
        out += head;
        out += run.text;
        out += '\n';
    }
    return out;
}

int screen_write_png(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return 1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4];
    for (int i = 0; i < 4; i++) {
        palette[i].red = static_cast<png_byte>(PIXEL_RGB[i] >> 16);
        palette[i].green = static_cast<png_byte>(PIXEL_RGB[i] >> 8);
        palette[i].blue = static_cast<png_byte>(PIXEL_RGB[i]);
    }
    png_set_PLTE(png, info, palette, 4);
    png_write_info(png, info);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        png_byte row[SCREEN_WIDTH];
        for (int x = 0; x < SCREEN_WIDTH; x++)
            row[x] = screen_state.pixels[y * SCREEN_WIDTH + x] & 3;
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : 1;
}

bool screen_text_mode() {
    return screen_state.text_mode;
}

void screen_set_text_mode(bool on) {
    if (screen_state.text_mode != on) {
        screen_state.text_mode = on;
        screen_state.generation++;
    }
}
