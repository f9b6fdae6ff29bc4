// The drawing state of the System Manager: the two fonts the application chose at start-up.
#pragma once

#include <cstdint>

// The fonts last set by services 0x681B and 0x681D.
uint16_t sm_font_a();
uint16_t sm_font_b();
// Puts the drawing state back to its start values.
void sm_draw_reset();
