// The graphics BIOS of the palmtop (software interrupt 5Fh) as far as the program uses it:
// function 0Eh, which puts an image block on the screen.
#include "palmtop/machine.h"
#include "palmtop/screen.h"

// The image replaces the pixels under it (set bits ink, clear bits paper), so the icon
// drawing, which issues the call several times in a row, gets the same picture as from one.
void gfx_put_image(int16_t x, int16_t y, const uint16_t *block) {
    screen_put_image(x, y, block);
}
