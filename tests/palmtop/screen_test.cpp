// The screen: the text layer under clears and overdraws, the dump, the glyphs of both fonts,
// the image put, the text styles and the PNG snapshot.
#include "palmtop/font.h"
#include "palmtop/machine.h"
#include "palmtop/screen.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifndef KELVAR_BINARY_DIR
// Stands in when the build gives no directory. It must expand to a string literal, because the PNG
// paths below are built by joining it to another literal.
#define KELVAR_BINARY_DIR "/tmp"
#endif

namespace {

// Cells of this font are 8 by 8 pixels and those of the other 10 wide by 11 high. The expected
// columns, rows and clip results below are worked out from these sizes.
constexpr uint16_t SMALL = 0x0808;
constexpr uint16_t LARGE = 0x0A0B;

// There is no bounds check: an x equal to SCREEN_WIDTH would silently read the first pixel of the
// next row, so callers must keep both coordinates on the screen.
Pixel pixel_at(int x, int y) {
    return screen_pixels()[y * SCREEN_WIDTH + x];
}

// The pixels of a box, row by row.
std::vector<Pixel> box_pixels(int x, int y, int width, int height) {
    std::vector<Pixel> out;
    for (int r = 0; r < height; r++)
        for (int c = 0; c < width; c++)
            out.push_back(pixel_at(x + c, y + r));
    return out;
}

// Adds up the glyph pixels as numbers, so the full-block check below holds only if an ink pixel
// reads as exactly 1.
int ink_count(uint16_t font, uint8_t code) {
    int n = 0;
    for (int r = 0; r < font_height(font); r++)
        for (int c = 0; c < font_width(font); c++)
            n += font_glyph_pixel(font, code, c, r);
    return n;
}

// The length of -1 means up to the NUL; the style test passes a real count instead.
void draw(int x, int y, const char *text, uint16_t style = 0, uint16_t font = SMALL) {
    screen_draw_text(x, y, text, -1, style, font);
}

// A dump line gives y before x, then the font in four hex digits, the style, a bar and the text.
// So "0 24 0808 0|LO WORLD" is a run that starts at x 24 on the top row.
struct LayerCase {
    const char *name;
    std::function<void()> act; // runs on a screen holding "HELLO WORLD" at (0, 0), small font
    const char *dump;
};

class TextLayer : public ::testing::TestWithParam<LayerCase> {};

TEST_P(TextLayer, KeepsOnlyTheVisibleCharacters) {
    screen_reset();
    draw(0, 0, "HELLO WORLD");
    GetParam().act();
    EXPECT_EQ(screen_text_dump(), GetParam().dump);
}

// Character i covers x 8i to 8i+7 and y 0 to 7. Clearing x 16 to 23 therefore removes character 2,
// the first L, and leaves "HE" at 0 and "LO WORLD" at 24. The frame from x 30 to 49 has its side
// edges in characters 3 and 6 and its top edge off the screen, so those two vanish while the "O "
// between them stays.
const LayerCase LAYER_CASES[] = {
    {"clear_elsewhere", [] { screen_fill(0, 8, 640, 10, 0); }, "0 0 0808 0|HELLO WORLD\n"},
    {"clear_middle_splits", [] { screen_fill(16, 0, 8, 8, 0); },
     "0 0 0808 0|HE\n0 24 0808 0|LO WORLD\n"},
    {"one_pixel_takes_the_character", [] { screen_fill(7, 7, 1, 1, 0); },
     "0 8 0808 0|ELLO WORLD\n"},
    {"clear_all", [] { screen_fill(0, 0, 640, 200, 0); }, ""},
    {"ink_box_hides_text", [] { screen_fill(80, 0, 8, 1, 1); }, "0 0 0808 0|HELLO WORL\n"},
    {"ink_box_over_first", [] { screen_fill(-5, -5, 8, 6, 1); }, "0 8 0808 0|ELLO WORLD\n"},
    {"overdraw_same_cells", [] { draw(8, 0, "XY"); },
     "0 0 0808 0|H\n0 8 0808 0|XY\n0 24 0808 0|LO WORLD\n"},
    {"overdraw_same_text_other_style", [] { draw(0, 0, "HELLO WORLD", 1); },
     "0 0 0808 1|HELLO WORLD\n"},
    {"overdraw_between_cells", [] { draw(4, 2, "Z", 0, LARGE); },
     "0 16 0808 0|LLO WORLD\n2 4 0A0B 0|Z\n"},
    {"horizontal_line", [] { screen_line(0, 3, 15, 3, 1); }, "0 16 0808 0|LLO WORLD\n"},
    {"diagonal_line_hits_only_its_cells", [] { screen_line(0, 7, 100, 20, 1); },
     "0 8 0808 0|ELLO WORLD\n"},
    {"frame_edges_only", [] { screen_frame(30, -1, 20, 20, 1); },
     "0 0 0808 0|HEL\n0 32 0808 0|O \n0 56 0808 0|ORLD\n"},
    {"image_over_text",
     [] {
         // The header ends with width 8 and height 2, so each row is one byte and both rows fit in
         // the last word. Put at x 40, the block covers character 5, the space between the words.
         static const uint16_t block[4 + 1] = {1, 1, 8, 2, 0xFFFF};
         screen_put_image(40, 0, block);
     },
     "0 0 0808 0|HELLO\n0 48 0808 0|WORLD\n"},
    {"invert_whole_cells", [] { screen_invert(8, 0, 16, 8); },
     "0 0 0808 0|H\n0 8 0808 1|EL\n0 24 0808 0|LO WORLD\n"},
    {"invert_part_of_a_cell_keeps_style", [] { screen_invert(0, 0, 4, 8); },
     "0 0 0808 0|HELLO WORLD\n"},
    {"invert_twice_restores",
     [] {
         // The two calls take characters 1 and 2 to style 1 and back to 0. The expected dump still
         // has three runs: pieces that were split apart are not joined again when their styles
         // match once more.
         screen_invert(8, 0, 16, 8);
         screen_invert(8, 0, 16, 8);
     },
     "0 0 0808 0|H\n0 8 0808 0|EL\n0 24 0808 0|LO WORLD\n"},
};

// gtest needs these names to be unique and made of letters, digits and underscores, which a new
// row in the table must respect.
INSTANTIATE_TEST_SUITE_P(Cases, TextLayer, ::testing::ValuesIn(LAYER_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TextLayerOther, ShiftJisCharacterStaysWhole) {
    screen_reset();
    // The literal is split because B is a hex digit: written together, the escape would swallow
    // it. The character pair takes x 8 to 23, which puts B at 24.
    draw(0, 0,
         "A\x82\xA0"
         "B");
    screen_fill(16, 0, 1, 1, 0); // the second cell of the double-byte character
    EXPECT_EQ(screen_text_dump(), "0 0 0808 0|A\n0 24 0808 0|B\n");
    // Its placeholder is two cells wide, and a lone lead byte at the end is one character.
    screen_reset();
    // C is a hex digit too, hence the split. The pair takes x 0 to 15, C takes 16 to 23 and the
    // lone lead byte 24 to 31, so the one-pixel clear at x 24 hits the lone byte alone.
    draw(0, 0,
         "\x82\xA0"
         "C\x82");
    auto runs = screen_text_runs();
    ASSERT_EQ(runs.size(), 1u);
    screen_fill(24, 0, 1, 1, 0);
    EXPECT_EQ(screen_text_dump(), std::string("0 0 0808 0|\x82\xA0"
                                              "C\n"));
}

TEST(TextLayerOther, ClippedTextKeepsItsVisibleCharacters) {
    screen_reset();
    // A spans x 636 to 643 and is partly visible; B would start at 644, past the last column.
    draw(636, 0, "ABC");
    // X ends at x -5 and is dropped, while Y spans -4 to 3 and stays. The run that is left keeps
    // its true start, so the dump shows a negative column.
    draw(-12, 20, "XYZ");
    draw(0, 198, "Q", 0, LARGE);
    // Row 199 is the last one, so nothing of this text is visible and no run may remain for it.
    draw(0, 200, "gone");
    EXPECT_EQ(screen_text_dump(), "0 636 0808 0|A\n20 -4 0808 0|YZ\n198 0 0A0B 0|Q\n");
}

TEST(TextLayerOther, RunsSortedByRowThenColumnAndDumpFormat) {
    screen_reset();
    // The drawing order differs from the expected order on purpose. Two of the texts share row 50,
    // so their places are settled by the column, 10 before 300.
    draw(300, 50, "c", 2, LARGE);
    draw(10, 50, "b", 5);
    draw(500, 10, "a");
    draw(0, 120, "d", 7, LARGE);
    auto runs = screen_text_runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_EQ(runs[3].text, "d");
    EXPECT_EQ(screen_text_dump(),
              "10 500 0808 0|a\n50 10 0808 5|b\n50 300 0A0B 2|c\n120 0 0A0B 7|d\n");
}

TEST(Generation, CountsOnlyRealChanges) {
    screen_reset();
    uint64_t start = screen_generation();
    draw(0, 181, "Status 12");
    uint64_t after_first = screen_generation();
    EXPECT_GT(after_first, start);
    // The idle loop redraws the same status line again and again: no change, no new frame.
    draw(0, 181, "Status 12");
    // This box is already paper and lies clear of the status line, so filling it with paper must
    // not count as a change.
    screen_fill(0, 0, 10, 10, 0);
    EXPECT_EQ(screen_generation(), after_first);
    draw(0, 181, "Status 13");
    EXPECT_GT(screen_generation(), after_first);
    uint64_t g = screen_generation();
    // Nothing is drawn between the two readings, so the rise must come from the switch of mode
    // itself.
    screen_set_text_mode(true);
    EXPECT_TRUE(screen_text_mode());
    EXPECT_GT(screen_generation(), g);
}

TEST(Glyphs, CodePage437Shapes) {
    for (uint16_t font : {SMALL, LARGE}) {
        SCOPED_TRACE(font);
        EXPECT_EQ(ink_count(font, ' '), 0);
        EXPECT_EQ(ink_count(font, 0), 0);
        for (int code : {0x04, 0x0F, int('A'), int('g'), 0xC9, 0xDB})
            EXPECT_GT(ink_count(font, static_cast<uint8_t>(code)), 4);
        // The diamond is symmetric about its middle column (w - 2 - c mirrors column c in both
        // fonts, whose glyphs leave the last column free) and differs from the sun-like marker.
        int w = font_width(font);
        bool mirror = true, differs = false;
        for (int r = 0; r < font_height(font); r++)
            for (int c = 0; c < w; c++) {
                int here = font_glyph_pixel(font, 0x04, c, r);
                // The last column is left out because its mirror would be column -1, outside the
                // glyph. In the small font column 0 pairs with 6 and column 3 with itself; in the
                // large one 0 pairs with 8 and 4 with itself.
                if (c < w - 1 && here != font_glyph_pixel(font, 0x04, w - 2 - c, r)) mirror = false;
                if (here != font_glyph_pixel(font, 0x0F, c, r)) differs = true;
            }
        EXPECT_TRUE(mirror);
        EXPECT_TRUE(differs);
        // The full block fills its cell.
        EXPECT_EQ(ink_count(font, 0xDB), font_width(font) * font_height(font));
    }
}

// Which edges of the cell a glyph touches: left, right, top, bottom.
struct Edges {
    bool left, right, top, bottom;
};

// Looks at the outermost rows and columns alone, and one ink pixel is enough to set an edge. A
// pixel in a corner of the cell counts for both edges that meet there.
Edges edges_of(uint16_t font, uint8_t code) {
    Edges e{};
    int w = font_width(font), h = font_height(font);
    for (int r = 0; r < h; r++) {
        e.left |= font_glyph_pixel(font, code, 0, r);
        e.right |= font_glyph_pixel(font, code, w - 1, r);
    }
    for (int c = 0; c < w; c++) {
        e.top |= font_glyph_pixel(font, code, c, 0);
        e.bottom |= font_glyph_pixel(font, code, c, h - 1);
    }
    return e;
}

TEST(Glyphs, BoxDrawingLinesJoinAcrossCells) {
    // A line joins its neighbour only if its ink reaches the shared edge. Corners show the
    // direction: 0xDA must touch right and bottom, and a touch on the left or top would be a stray
    // stub.
    struct {
        uint8_t code;
        Edges edges;
    } const cases[] = {
        {0xC4, {true, true, false, false}}, {0xCD, {true, true, false, false}},
        {0xB3, {false, false, true, true}}, {0xBA, {false, false, true, true}},
        {0xC5, {true, true, true, true}},   {0xCE, {true, true, true, true}},
        {0xDA, {false, true, false, true}}, {0xC9, {false, true, false, true}},
        {0xBC, {true, false, true, false}}, {0xD9, {true, false, true, false}},
    };
    for (uint16_t font : {SMALL, LARGE})
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << std::hex << font << " " << int(c.code));
            Edges e = edges_of(font, c.code);
            EXPECT_EQ(e.left, c.edges.left);
            EXPECT_EQ(e.right, c.edges.right);
            EXPECT_EQ(e.top, c.edges.top);
            EXPECT_EQ(e.bottom, c.edges.bottom);
        }
    // Double lines are drawn double: two separate rows of ink in the horizontal one.
    for (uint16_t font : {SMALL, LARGE}) {
        // Column 0 is enough to count the strokes, since the cases above require this glyph to
        // reach the left edge.
        int rows = 0;
        for (int r = 0; r < font_height(font); r++)
            rows += font_glyph_pixel(font, 0xCD, 0, r);
        EXPECT_EQ(rows, 2) << std::hex << font;
    }
    // On screen, three horizontal lines in a row make one unbroken line.
    screen_reset();
    draw(0, 0, "\xC4\xC4\xC4", 0, LARGE);
    int row = -1;
    // Finds the line's row from the screen rather than assuming it; 11 is the height of a large
    // cell.
    for (int r = 0; r < 11 && row < 0; r++)
        if (pixel_at(0, r)) row = r;
    // Must stop the test here: with row still -1 the loop below would read before the start of the
    // pixels.
    ASSERT_GE(row, 0);
    for (int x = 0; x < 30; x++)
        EXPECT_EQ(pixel_at(x, row), 1) << x;
}

TEST(Glyphs, TextCellStartsAtTopLeft) {
    screen_reset();
    // The full block has ink in its whole cell, so its corners give the exact extent: 100 + 10 - 1
    // = 109 across and 50 + 11 - 1 = 60 down. The other four points lie just outside.
    draw(100, 50, "\xDB", 0, LARGE);
    EXPECT_EQ(pixel_at(100, 50), 1);
    EXPECT_EQ(pixel_at(109, 60), 1);
    EXPECT_EQ(pixel_at(99, 50), 0);
    EXPECT_EQ(pixel_at(110, 50), 0);
    EXPECT_EQ(pixel_at(100, 61), 0);
    EXPECT_EQ(pixel_at(100, 49), 0);
}

// The busy hourglass, as the link draws it: 16 wide, 17 rows of two bytes.
const uint16_t HOURGLASS_ROWS[17] = {0xFFFE, 0xFFFE, 0x4004, 0x4004, 0x2FE8, 0x1390,
                                     0x0D60, 0x0280, 0x0280, 0x0D60, 0x1110, 0x2108,
                                     0x4384, 0x5FF4, 0x4004, 0xFFFE, 0xFFFE};

std::vector<uint16_t> hourglass_block() {
    std::vector<uint16_t> block = {1, 1, 16, 17};
    for (uint16_t row : HOURGLASS_ROWS) {
        // Each row is two bytes in screen order: the left eight pixels first.
        uint8_t bytes[2] = {static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row)};
        uint16_t word;
        // Copying the bytes keeps the left one first in memory whatever the byte order of the
        // host. Pushing the row value itself would swap the two halves of the picture on a
        // little-endian machine.
        std::memcpy(&word, bytes, 2);
        block.push_back(word);
    }
    return block;
}

TEST(ImagePut, RowsLandMostSignificantBitLeftmost) {
    screen_reset();
    auto block = hourglass_block();
    gfx_put_image(200, 100, block.data());
    // Column c is bit 15 - c of the row value. Row 2 is 0x4004, with bits 14 and 2 set, so its ink
    // is at columns 1 and 13.
    for (int r = 0; r < 17; r++)
        for (int c = 0; c < 16; c++)
            ASSERT_EQ(pixel_at(200 + c, 100 + r), (HOURGLASS_ROWS[r] >> (15 - c)) & 1)
                << r << "," << c;
    EXPECT_EQ(pixel_at(199, 100), 0);
    EXPECT_EQ(pixel_at(200, 117), 0);
}

TEST(ImagePut, OddWidthRowsArePaddedToBytes) {
    screen_reset();
    // 10 wide: two bytes a row; the six bits past the width are ignored.
    uint8_t bytes[8 + 4] = {1, 0, 1, 0, 10, 0, 2, 0, 0x80, 0x3F, 0x40, 0xC0};
    uint16_t block[6];
    // The header bytes are written low byte first, so a little-endian host reads them as 1, 1, 10
    // and 2. Of 0x3F only the top two bits fall inside the width, and both are clear; the top two
    // bits of 0xC0 are set and give ink in columns 8 and 9.
    std::memcpy(block, bytes, sizeof bytes);
    screen_put_image(3, 4, block);
    std::vector<Pixel> expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80 3F: padding bits set
                                   0, 1, 0, 0, 0, 0, 0, 0, 1, 1}; // 40 C0
    EXPECT_EQ(box_pixels(3, 4, 10, 2), expected);
    // The first column past the width (3 + 10 = 13), where a padding bit of 0x3F would show if it
    // were drawn.
    EXPECT_EQ(pixel_at(13, 4), 0);
}

TEST(ImagePut, SixteenPutsGiveThePictureOfOne) {
    // An icon: a 48 x 32 block put 16 times over a busy background.
    std::vector<uint16_t> icon = {1, 1, 48, 32};
    // A row of 48 pixels is six bytes or three words. The cast wraps the growing value to 16 bits,
    // which gives a varied but repeatable pattern.
    for (int i = 0; i < 32 * 3; i++)
        icon.push_back(static_cast<uint16_t>(0x5A3C + 977 * i));
    // Each call starts from a fresh screen and ink background. The box returned is larger than
    // both the background and the icon, so stray pixels around them would also make the pictures
    // differ.
    auto picture = [&](int times) {
        screen_reset();
        screen_fill(10, 30, 60, 50, 1);
        for (int i = 0; i < times; i++)
            gfx_put_image(16, 36, icon.data());
        return box_pixels(0, 20, 90, 70);
    };
    auto once = picture(1);
    // A put that toggled pixels would fail here: an even number of puts would cancel out and leave
    // the plain background.
    EXPECT_EQ(picture(16), once);
    // The image replaced the ink background: its clear bits show paper.
    int paper = 0;
    // Reads the screen as the last call of picture left it. The whole area was ink beforehand, so
    // a put that only added ink would leave no paper at all.
    for (Pixel p : box_pixels(16, 36, 48, 32))
        paper += p == 0;
    EXPECT_GT(paper, 100);
}

TEST(ImagePut, ClippedAndUnknownBlocksAreSafe) {
    screen_reset();
    auto block = hourglass_block();
    // At x 632 columns 0 to 7 of the image are visible and at y 190 rows 0 to 9; the pixel tested
    // at x 639 is column 7.
    screen_put_image(632, 190, block.data());
    screen_put_image(-10, -10, block.data());
    EXPECT_EQ(pixel_at(639, 190), 1); // row 0 of the image: columns 0-14 ink
    EXPECT_EQ(pixel_at(0, 5), 1);     // row 15, column 10
    // Read after the two clipped puts, which do change the screen, so that it covers just the four
    // refused blocks: a plane count of 2, a width of 0, a width of 0xFFF0 that is -16 as a signed
    // word, and a null pointer.
    uint64_t g = screen_generation();
    const uint16_t two_planes[] = {2, 1, 16, 1, 0xFFFF};
    const uint16_t empty[] = {1, 1, 0, 5};
    const uint16_t negative[] = {1, 1, 0xFFF0, 5};
    screen_put_image(0, 0, two_planes);
    screen_put_image(0, 0, empty);
    screen_put_image(0, 0, negative);
    screen_put_image(0, 0, nullptr);
    EXPECT_EQ(screen_generation(), g);
}

// Perceived brightness of a pixel value, 0-255.
int brightness(Pixel p) {
    uint32_t rgb = screen_pixel_rgb(p);
    // The weights add up to 100, so equal components keep their value and the result stays within
    // 0 to 255.
    return static_cast<int>(((rgb >> 16 & 255) * 30 + (rgb >> 8 & 255) * 59 + (rgb & 255) * 11) /
                            100);
}

TEST(Styles, AllEightAreDistinctAndReadable) {
    screen_reset();
    std::vector<std::vector<Pixel>> looks;
    for (uint16_t font : {SMALL, LARGE})
        for (uint16_t style = 0; style < 8; style++) {
            // Gives each style a place of its own: two characters are at most 20 pixels wide and
            // the places are 70 apart, with one row for each font.
            int x = 8 + style * 70, y = font == SMALL ? 10 : 30;
            screen_draw_text(x, y, "Ag", 2, style, font);
            looks.push_back(box_pixels(x, y, 2 * font_width(font), font_height(font)));
            // Every glyph pixel stands out from every background pixel of the same cell.
            int weakest = 255;
            // Takes the smallest difference over every pair of ink and background pixels in the
            // cell of A, so a single unreadable pair fails the style even if the rest contrast
            // well.
            for (int r = 0; r < font_height(font); r++)
                for (int c = 0; c < font_width(font); c++) {
                    if (!font_glyph_pixel(font, 'A', c, r)) continue;
                    Pixel ink = pixel_at(x + c, y + r);
                    for (int r2 = 0; r2 < font_height(font); r2++)
                        for (int c2 = 0; c2 < font_width(font); c2++)
                            if (!font_glyph_pixel(font, 'A', c2, r2))
                                weakest = std::min(weakest,
                                                   std::abs(brightness(ink) -
                                                            brightness(pixel_at(x + c2, y + r2))));
                }
            EXPECT_GE(weakest, 40) << "style " << style << " font " << std::hex << font;
        }
    // Looks of the same size come from the same font, 128 pixels against 220, so each font's eight
    // styles are compared with one another in 28 pairs.
    for (size_t i = 0; i < looks.size(); i++)
        for (size_t j = i + 1; j < looks.size(); j++)
            if (looks[i].size() == looks[j].size()) {
                EXPECT_NE(looks[i], looks[j]) << i << " " << j;
            }
    // A sample sheet for looking at the styles.
    draw(8, 60, "0 plain  1 inverse  2 second  3 second+inverse", 0, SMALL);
    draw(8, 72, "4 third  5 third+inverse  6 second+third  7 all", 0, SMALL);
    for (uint16_t style = 0; style < 8; style++) {
        // Four styles to a line, the other four below: style 5 lands at x 164, y 106. The longest
        // sample is 112 pixels wide and fits the step of 156.
        screen_draw_text(8 + (style % 4) * 156, 90 + (style / 4) * 16, "README  TXT", -1, style,
                         LARGE);
        screen_draw_text(8 + (style % 4) * 156, 130 + (style / 4) * 12, "12345 03-05-17", -1, style,
                         SMALL);
    }
    EXPECT_EQ(screen_write_png(KELVAR_BINARY_DIR "/screen_styles.png"), 0);
}

TEST(Png, WrittenAndReadBack) {
    screen_reset();
    draw(0, 0, "Kelvar", 0, LARGE);
    screen_fill(100, 100, 20, 10, 1);
    draw(0, 20, "second", 2);
    draw(0, 40, "third", 4);
    std::string path = KELVAR_BINARY_DIR "/screen_png_test.png";
    ASSERT_EQ(screen_write_png(path), 0);

    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> data;
    png_uint_32 width = 0, height = 0;
    // With no error handler given, libpng reports an error by jumping back to this point with a
    // nonzero value. The block is then passed over and the cleanup after it still runs.
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_expand(png); // palette to RGB
        png_set_strip_alpha(png);
        // Must follow the two transforms and come before the row size is asked for; otherwise the
        // size would describe the rows as stored, not the three bytes a pixel delivered here.
        png_read_update_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        size_t row_bytes = png_get_rowbytes(png, info);
        EXPECT_EQ(row_bytes, width * 3);
        data.resize(row_bytes * height);
        // libpng writes through one pointer per row, all into data, which therefore has to have
        // its full size before the pointers are taken.
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; y++)
            rows[y] = &data[y * row_bytes];
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    // The loops below index data with fixed sizes, so a wrong size has to end the test first.
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 200u);
    int mismatches = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 640; x++) {
            uint32_t want = screen_pixel_rgb(pixel_at(x, y));
            const png_byte *p = &data[(y * 640 + x) * 3];
            uint32_t got = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
            // Counted and checked once, because a wrong palette would otherwise report a failure
            // for each of 128000 pixels.
            mismatches += got != want;
        }
    EXPECT_EQ(mismatches, 0);
    // Paper is light and ink dark, like the LCD.
    EXPECT_GT(brightness(0), 150);
    EXPECT_LT(brightness(1), 60);
    // A path that cannot be opened must be reported through the result.
    EXPECT_NE(screen_write_png("/nonexistent-dir/x.png"), 0);
}

} // namespace
