// The link's settings, edited by the Remote dialog and set by the configuration file, and the
// transfer count that the file-access layer and the long transfers share.
#pragma once

#include <cstdint>

struct LinkSettings {
    uint16_t link_speed = 1;  // UART baud-rate divisor: 1 115200, 3 38400, 5 23040 bit/s
    uint16_t link_mode = 0;   // 0 Wide, 1 Narrow, 2 X1
    uint16_t half_rate = 0;   // bit 0: half-rate
};

extern LinkSettings link_settings;

// Bytes moved by the current copy; the long transfers show it, open and create reset it.
extern uint32_t progress_count;
