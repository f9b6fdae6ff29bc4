// The lowest layer of the serial link on COM1: programming the UART, moving single units and
// bytes in the Wide, Narrow and X1 line disciplines, half-rate, the Alt abort and the busy
// indicator. Failures are never returned: they clear link_state.link_ok.
#pragma once

#include <cstdint>

// UART registers of COM1 and the keyboard controller's data port.
enum : uint16_t {
    UART_DATA = 0x3F8,             // transmit / receive; divisor low byte while LCR bit 7 is set
    UART_INTERRUPT_ENABLE = 0x3F9, // divisor high byte while LCR bit 7 is set
    UART_LINE_CONTROL = 0x3FB,
    UART_MODEM_CONTROL = 0x3FC,
    UART_LINE_STATUS = 0x3FD,
    UART_MODEM_STATUS = 0x3FE,
    KEYBOARD_DATA_PORT = 0x60,
};

// Modem control bits (mcr_shadow) and modem status bits.
enum : uint8_t {
    MCR_DTR = 0x01,
    MCR_RTS = 0x02,
    MCR_OUT2 = 0x08,
    MSR_DSR = 0x20,
    MSR_LINES = 0xF0, // CTS, DSR, RI, DCD
    LSR_DATA_READY = 0x01,
    SCAN_ALT = 0x38,
};

// Line disciplines (link_settings.link_mode).
enum : uint16_t {
    LINK_WIDE = 0,
    LINK_NARROW = 1,
    LINK_X1 = 2,
};

// State of the link for the current request, with its start values.
struct LinkState {
    uint8_t link_ok = 0;      // FFh while the request may go on; 0 after an abort or failure
    uint8_t msr_snapshot = 0; // modem status bits 4-7 as last taken
    uint8_t busy_phase = 0;   // 0: image B is drawn next, 1: image A
};
extern LinkState link_state;

// How the link reaches the ports: the palmtop's port_in / port_out unless a test puts a
// simulated UART in their place.
struct LinkPorts {
    uint8_t (*in)(uint16_t port);
    void (*out)(uint16_t port, uint8_t value);
};
extern LinkPorts link_ports;

// Puts the link state and the port functions back to their start values.
void reset_link_state();

// Programs the UART when the port is closed, drains stale input, and starts a request
// (link_ok := FFh).
void link_open();

// Moves one unit (8 bits on the line) in the current line discipline.
void link_send_unit(uint8_t unit);
uint8_t link_receive_unit();

// Moves one byte: one unit, or two units (low half first) in half-rate.
void link_send_byte(uint8_t value);
uint8_t link_receive_byte();

// Waits until modem status bits 4-7 differ from link_state.msr_snapshot and takes them (the
// handshake wait of X1 mode and of the X1 attention).
void link_wait_line_change();

// Draws the next of the two busy images near the middle of the active window.
void advance_busy_indicator();
