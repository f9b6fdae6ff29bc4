// The emulated COM1 UART (8250 registers at 3F8h-3FEh) over the cable.

#include "palmtop/uart.h"

#include "palmtop/cable.h"
#include "palmtop/palmtop.h"

uint8_t uart_port_in(uint16_t) { return 0; }
void uart_port_out(uint16_t, uint8_t) {}
int uart_configure(const PalmtopOptions&, std::string*) { return 0; }
void uart_shutdown() {}
