// The UART driver of the serial link: programs COM1 directly (no BIOS, no interrupts) and
// moves units and bytes by polling, in the three line disciplines.
#include "link/link_line.h"

#include <cstring>

#include "app/app_state.h"
#include "app/status_line.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "palmtop/machine.h"

LinkState link_state;
LinkPorts link_ports = {port_in, port_out};

void reset_link_state() {
    link_state = LinkState{};
    link_ports = LinkPorts{port_in, port_out};
}

// The two busy images in the graphics BIOS block format: planes, bits, width, height, then
// 17 rows of two bytes with the leftmost pixel in the top bit of the first byte.
// (Four words then 34 bytes: no padding, and the record keeps the alignment of its words.)
struct BusyImage {
    uint16_t head[4];
    uint8_t rows[34];
};
static_assert(sizeof(BusyImage) == 42);

static const BusyImage BUSY_IMAGE_A = {
    {1, 1, 16, 17}, {0xFF, 0xFE, 0xFF, 0xFE, 0x40, 0x04, 0x40, 0x04, 0x2F, 0xE8, 0x13, 0x90,
                     0x0D, 0x60, 0x02, 0x80, 0x02, 0x80, 0x0D, 0x60, 0x11, 0x10, 0x21, 0x08,
                     0x43, 0x84, 0x5F, 0xF4, 0x40, 0x04, 0xFF, 0xFE, 0xFF, 0xFE}};
static const BusyImage BUSY_IMAGE_B = {
    {1, 1, 16, 17}, {0x00, 0x00, 0x00, 0x00, 0xC0, 0x03, 0xF0, 0x0F, 0xCC, 0x33, 0xC6, 0x63,
                     0xC2, 0x43, 0xC1, 0x83, 0xDE, 0x7B, 0xDD, 0xBB, 0xDA, 0x5B, 0xD6, 0x6B,
                     0xCC, 0x33, 0xF0, 0x0F, 0xC0, 0x03, 0x00, 0x00, 0x00, 0x00}};

static const char CANNOT_CONNECT[] = "Cannot Connect.";

// Modem status bits 4-7 as the UART shows them now.
static uint8_t modem_lines() {
    return link_ports.in(UART_MODEM_STATUS)&MSR_LINES;
}

// Records "Cannot Connect." and fails the request (no modem status line is on).
static void cannot_connect() {
    std::memcpy(status_message, CANNOT_CONNECT, sizeof CANNOT_CONNECT);
    link_state.link_ok = 0;
}

// One pass of every wait: holding Alt fails the request. Returns 1 while the wait may go on.
static int wait_may_go_on() {
    if (link_ports.in(KEYBOARD_DATA_PORT) == SCAN_ALT) link_state.link_ok = 0;
    return link_state.link_ok != 0;
}

// Waits until a received byte is in the data register (or the request fails).
static void wait_for_data() {
    while (wait_may_go_on())
        if (link_ports.in(UART_LINE_STATUS)&LSR_DATA_READY) return;
}

// The Wide receive wait: as wait_for_data, but a modem status of 00h (the cable pulled, or the
// linked machine gone, while it was to send) fails the wait with "Cannot Connect.", as the
// Wide send does; nothing could arrive any more.
static void wait_for_wide_data() {
    while (wait_may_go_on()) {
        if (link_ports.in(UART_LINE_STATUS)&LSR_DATA_READY) return;
        if (modem_lines() == 0) {
            cannot_connect();
            return;
        }
    }
}

// Waits until modem status bits 4-7 differ from the snapshot and takes the new bits. With
// fail_on_zero, a modem status of 00h (the cable pulled during a Wide send) fails the wait.
static void wait_for_line_change(int fail_on_zero) {
    while (wait_may_go_on()) {
        uint8_t status = link_ports.in(UART_MODEM_STATUS);
        if (fail_on_zero && status == 0) {
            link_state.link_ok = 0;
            return;
        }
        if ((status & MSR_LINES) != link_state.msr_snapshot) {
            link_state.msr_snapshot = status & MSR_LINES;
            return;
        }
    }
}

void link_wait_line_change() {
    wait_for_line_change(0);
}

static void write_mcr() {
    link_ports.out(UART_MODEM_CONTROL, app.mcr_shadow);
}

void link_open() {
    if (app.link_port_open == 0) {
        app.mcr_shadow =
            link_settings.link_mode == LINK_X1 ? MCR_OUT2 : MCR_OUT2 | MCR_RTS | MCR_DTR;
        link_ports.out(UART_INTERRUPT_ENABLE, 0);
        link_ports.out(UART_LINE_CONTROL, 0x83);
        link_ports.out(UART_DATA, static_cast<uint8_t>(link_settings.link_speed));
        link_ports.out(UART_INTERRUPT_ENABLE, 0);
        link_ports.out(UART_LINE_CONTROL, 0x03);
        write_mcr();
        // Drain what arrived while the port was closed. The count is bounded only so that a
        // line that never stops delivering cannot hold the program here forever.
        for (int i = 0; i < 65536 && (link_ports.in(UART_LINE_STATUS)&LSR_DATA_READY); i++)
            link_ports.in(UART_DATA);
    }
    link_state.link_ok = 0xFF;
    app.link_port_open = 0xFF;
}

void link_send_unit(uint8_t unit) {
    switch (link_settings.link_mode) {
    case LINK_NARROW:
        link_ports.out(UART_DATA, unit);
        wait_for_data();
        link_ports.in(UART_DATA); // the linked machine's answer
        break;
    case LINK_X1:
        for (int bit = 7; bit >= 0; bit--) {
            uint8_t value = (unit >> bit) & 1;
            if (value == (app.mcr_shadow & MCR_DTR))
                app.mcr_shadow ^= MCR_RTS;
            else
                app.mcr_shadow ^= MCR_DTR;
            write_mcr();
            wait_for_line_change(0);
        }
        break;
    default: // Wide
        link_state.msr_snapshot = modem_lines();
        if (link_state.msr_snapshot == 0) cannot_connect();
        link_ports.out(UART_DATA, unit);
        wait_for_line_change(1);
        break;
    }
}

uint8_t link_receive_unit() {
    uint8_t unit = 0;
    switch (link_settings.link_mode) {
    case LINK_NARROW:
        link_ports.out(UART_DATA, 0x55); // ready for the next byte
        wait_for_data();
        unit = link_ports.in(UART_DATA);
        break;
    case LINK_X1:
        for (int i = 0; i < 8; i++) {
            app.mcr_shadow ^= MCR_DTR; // ready for the next bit
            write_mcr();
            wait_for_line_change(0);
            unit = static_cast<uint8_t>(unit * 2 + ((link_state.msr_snapshot & MSR_DSR) ? 1 : 0));
        }
        break;
    default: // Wide
        if (modem_lines() == 0) cannot_connect();
        wait_for_wide_data();
        unit = link_ports.in(UART_DATA);
        app.mcr_shadow ^= MCR_RTS; // the acknowledgement the sender waits for
        write_mcr();
        break;
    }
    return unit;
}

void link_send_byte(uint8_t value) {
    link_send_unit(value);
    if (link_settings.half_rate & 1) link_send_unit(value >> 4);
}

uint8_t link_receive_byte() {
    uint8_t low = link_receive_unit();
    if ((link_settings.half_rate & 1) == 0) return low;
    uint8_t high = link_receive_unit();
    return static_cast<uint8_t>((low & 0x0F) + (high << 4));
}

// Left edge of the busy image: the middle of the screen when one window is shown, else the
// middle of the active half.
static int16_t busy_indicator_x() {
    if (list_settings.split == 0) return 304;
    return list_settings.side == 0 ? 144 : 464;
}

void advance_busy_indicator() {
    const BusyImage &image = link_state.busy_phase == 0 ? BUSY_IMAGE_B : BUSY_IMAGE_A;
    gfx_put_image(busy_indicator_x(), 92, reinterpret_cast<const uint16_t *>(&image));
    link_state.busy_phase = static_cast<uint8_t>(1 - link_state.busy_phase);
    app.run_state = 1;
}
