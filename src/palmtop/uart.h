// The emulated COM1 UART (8250 registers at 3F8h-3FEh) and the cable behind it.
#pragma once

#include <cstdint>
#include <string>

struct PalmtopOptions;

constexpr uint16_t UART_BASE = 0x3F8;

// Register access through the palmtop's port functions (port 3F8h..3FEh).
uint8_t uart_port_in(uint16_t port);
void uart_port_out(uint16_t port, uint8_t value);

// Chooses the cable from the options (--serial, --cable, --cable-baud); none when neither is
// given. 0 on success, else a message in *error.
int uart_configure(const PalmtopOptions &options, std::string *error);
// Closes the cable.
void uart_shutdown();

// The line speed that a divisor gives with the standard UART clock (1: 115200 bit/s, 3: 38400,
// 5: 23040); 0 for divisor 0.
unsigned uart_divisor_speed(uint16_t divisor);
// The speed of the divisor now in the latch.
unsigned uart_speed();
// How many status reads so far have waited for the cable (up to a millisecond each) because
// nothing new had come for a while; the count goes back to 0 with uart_shutdown.
unsigned uart_status_waits();
