// The System Manager's drawing services on the screen: the file window frame as the list
// display draws it, highlights in both modes, counted text and lines.
#include "palmtop/screen.h"
#include "sysmgr/sysmgr.h"
#include "sysmgr/sysmgr_draw.h"

#include <gtest/gtest.h>

#include <string>

#ifndef KELVAR_BINARY_DIR
#define KELVAR_BINARY_DIR "/tmp"
#endif

namespace {

Pixel pixel_at(int x, int y) {
    return screen_pixels()[y * SCREEN_WIDTH + x];
}

int ink_in(int x, int y, int width, int height) {
    int n = 0;
    for (int r = y; r < y + height; r++)
        for (int c = x; c < x + width; c++)
            n += pixel_at(c, r) != 0;
    return n;
}

// The frame and one window page as the list display draws them (one window, full width).
void draw_window_frame() {
    sm_clear_box(0, 9, 640, 1);
    sm_clear_box(0, 19, 635, 1);
    sm_draw_box(0, 18, 636, 3);
    sm_draw_line(0, 179, 635, 179, 1);
    sm_draw_line(0, 8, 0, 189, 1);
    sm_draw_box(638, 8, 2, 182);
    sm_draw_line(635, 8, 635, 190, 1);
    sm_draw_box(1, 189, 638, 2);
    sm_clear_box(1, 8, 634, 10);
    sm_draw_text(12, 10, "C:\\DOCS", 0, FONT_SMALL);
    sm_draw_text(571, 10, "1234 KB", 0, FONT_SMALL);
    sm_clear_box(1, 21, 634, 158);
}

TEST(Services, WindowFrameLinesMeetAndSurviveTheClears) {
    screen_reset();
    draw_window_frame();
    // The thick bar under the title, from the left edge to the right line.
    for (int x = 0; x <= 635; x++)
        for (int y = 18; y <= 20; y++)
            ASSERT_EQ(pixel_at(x, y), 1) << x << "," << y;
    // The left edge and the right double edge run from the title bar to the bottom bar.
    for (int y = 8; y <= 189; y++) {
        ASSERT_EQ(pixel_at(0, y), 1) << y;
        ASSERT_EQ(pixel_at(635, y), 1) << y;
        ASSERT_EQ(pixel_at(638, y), 1) << y;
        ASSERT_EQ(pixel_at(639, y), 1) << y;
        if (y < 189) {
            ASSERT_EQ(pixel_at(637, y), 0) << y; // the gap of the double edge
        }
    }
    for (int x = 0; x <= 635; x++)
        ASSERT_EQ(pixel_at(x, 179), 1) << x;
    for (int x = 1; x <= 638; x++) {
        ASSERT_EQ(pixel_at(x, 189), 1) << x;
        ASSERT_EQ(pixel_at(x, 190), 1) << x;
    }
    // Inside: the list area and the status row are paper.
    EXPECT_EQ(ink_in(1, 21, 634, 158), 0);
    EXPECT_EQ(ink_in(1, 180, 634, 9), 0);
    // The title's text sits inside the title bar and is the only text.
    EXPECT_GT(ink_in(12, 10, 56, 8), 0);
    EXPECT_EQ(screen_text_dump(), "10 12 0808 0|C:\\DOCS\n10 571 0808 0|1234 KB\n");
}

TEST(Services, ListEntriesAndDetailCursor) {
    screen_reset();
    draw_window_frame();
    // Entry rows as the four-column and detail modes place them: mark glyph 10 to the left.
    sm_draw_char(6, 23, 0x04, 0, FONT_LARGE);
    sm_draw_counted_text(16, 23, "README  .TXT                   ", 0, FONT_LARGE, 12);
    sm_draw_counted_text(16, 36, "SYSTEM  .INI", 2, FONT_LARGE, 12);
    sm_draw_counted_text(16, 49, "CUT     .DOC", 4, FONT_LARGE, 12);
    sm_draw_char(136, 49, 0x0F, 0, FONT_LARGE);
    // The cursor's detail box, filled, with the inverse details on it.
    sm_draw_counted_text(16, 62, "DATA    .BIN", 1, FONT_LARGE, 12);
    sm_highlight(136, 62, 182, 11, 1, 1);
    sm_draw_text(142, 64, "   1024 03-05-17 17:05", 1, FONT_SMALL);
    EXPECT_EQ(pixel_at(136, 62), 1);
    EXPECT_EQ(pixel_at(317, 72), 1);
    EXPECT_EQ(pixel_at(318, 72), 0);
    EXPECT_EQ(screen_text_dump(), "10 12 0808 0|C:\\DOCS\n"
                                  "10 571 0808 0|1234 KB\n"
                                  "23 6 0A0B 0|\x04\n"
                                  "23 16 0A0B 0|README  .TXT\n"
                                  "36 16 0A0B 2|SYSTEM  .INI\n"
                                  "49 16 0A0B 4|CUT     .DOC\n"
                                  "49 136 0A0B 0|\x0F\n"
                                  "62 16 0A0B 1|DATA    .BIN\n"
                                  "64 142 0808 1|   1024 03-05-17 17:05\n");
    // Erasing the cursor paints the box paper; the details under it go with it.
    sm_highlight(136, 62, 182, 11, 0, 1);
    EXPECT_EQ(ink_in(136, 62, 182, 11), 0);
    EXPECT_EQ(screen_text_runs().back().text, "DATA    .BIN");
    EXPECT_EQ(screen_write_png(KELVAR_BINARY_DIR "/screen_window.png"), 0);
}

TEST(Services, IconCursorOutlinesAreDrawnAndErasedAroundTheLabel) {
    screen_reset();
    sm_draw_counted_text(38 - 4 * 6, 70, "README", 0, FONT_SMALL, 6);
    std::string before = screen_text_dump();
    // The two rectangles of the icon cursor at cell 0.
    sm_highlight(4, 25, 68, 74, 1, 0);
    sm_highlight(3, 24, 70, 76, 1, 0);
    EXPECT_EQ(pixel_at(3, 24), 1);
    EXPECT_EQ(pixel_at(4, 25), 1);
    EXPECT_EQ(pixel_at(72, 99), 1);
    EXPECT_EQ(pixel_at(71, 98), 1);
    EXPECT_EQ(pixel_at(5, 26), 0); // inside stays as it was
    EXPECT_EQ(pixel_at(2, 24), 0); // outside too
    EXPECT_EQ(ink_in(3, 24, 70, 76), 2 * (70 + 76 - 2) + 2 * (68 + 74 - 2) + ink_in(14, 70, 48, 8));
    EXPECT_EQ(screen_text_dump(), before);
    sm_highlight(4, 25, 68, 74, 0, 0);
    sm_highlight(3, 24, 70, 76, 0, 0);
    EXPECT_EQ(ink_in(3, 24, 70, 76), ink_in(14, 70, 48, 8));
    EXPECT_GT(ink_in(14, 70, 48, 8), 0);
    EXPECT_EQ(screen_text_dump(), before);
}

TEST(Services, CountedTextCharactersAndLines) {
    screen_reset();
    // The count limits the text; a NUL ends it earlier.
    sm_draw_counted_text(0, 0, "ABCDEF", 0, FONT_SMALL, 3);
    const char short_text[] = {'X', 'Y', '\0', 'Z'};
    sm_draw_counted_text(0, 20, short_text, 0, FONT_SMALL, 200);
    sm_draw_counted_text(0, 40, "unseen", 0, FONT_SMALL, 0);
    sm_draw_char(100, 40, 'q', 5, FONT_LARGE);
    EXPECT_EQ(screen_text_dump(), "0 0 0808 0|ABC\n20 0 0808 0|XY\n40 100 0A0B 5|q\n");
    // Lines include both end points; mode 0 draws paper.
    sm_draw_line(10, 100, 20, 100, 1);
    EXPECT_EQ(ink_in(0, 100, 640, 1), 11);
    sm_draw_line(15, 100, 15, 100, 0);
    EXPECT_EQ(pixel_at(15, 100), 0);
    sm_draw_line(300, 150, 310, 160, 1);
    EXPECT_EQ(ink_in(300, 150, 11, 11), 11);
    // Empty and off-screen boxes change nothing.
    uint64_t g = screen_generation();
    sm_draw_box(317, 8, 0, 171);
    sm_draw_box(700, 300, 10, 10);
    sm_clear_box(-50, -50, 10, 10);
    EXPECT_EQ(screen_generation(), g);
    // A cleared box takes the text under it.
    sm_clear_box(0, 0, 640, 30);
    EXPECT_EQ(screen_text_dump(), "40 100 0A0B 5|q\n");
}

TEST(Services, FontsAreRemembered) {
    sm_draw_reset();
    EXPECT_EQ(sm_font_a(), FONT_LARGE);
    EXPECT_EQ(sm_font_b(), FONT_SMALL);
    sm_set_font_a(FONT_SMALL);
    sm_set_font_b(FONT_LARGE);
    EXPECT_EQ(sm_font_a(), FONT_SMALL);
    EXPECT_EQ(sm_font_b(), FONT_LARGE);
    sm_draw_reset();
    EXPECT_EQ(sm_font_a(), FONT_LARGE);
}

} // namespace
