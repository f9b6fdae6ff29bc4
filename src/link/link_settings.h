// The link's settings: edited by the Remote dialog and set by the configuration file.
#pragma once

#include <cstdint>

struct LinkSettings {
    uint16_t link_speed = 1;  // UART baud-rate divisor: 1 115200, 3 38400, 5 23040 bit/s
    uint16_t link_mode = 0;   // 0 Wide, 1 Narrow, 2 X1
    uint16_t half_rate = 0;   // bit 0: half-rate
};

extern LinkSettings link_settings;
