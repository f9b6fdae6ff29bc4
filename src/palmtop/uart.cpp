// The emulated COM1 UART: the 8250 registers at 3F8h-3FEh as the program programs and polls
// them, over the cable chosen at start-up (none, a serial device, or a virtual cable).

#include "palmtop/uart.h"

#include "palmtop/cable.h"
#include "palmtop/palmtop.h"

#include <ctime>

namespace {

// How long a poll that finds nothing new may wait for the cable. The host's pump runs from
// port_in itself, so the window stays painted while the program polls.
constexpr int IDLE_WAIT_MS = 1;
// A status read that finds nothing new returns at once while the line has been busy lately:
// for this many such reads in a row, or this long after the last change, data-register
// access or register write. The program reads the modem status once before every unit it
// sends, and only the reads of a long wait should give the host's processor away.
constexpr int QUIET_READS_AT_ONCE = 16;
constexpr int64_t QUIET_AT_ONCE_NS = 50000;
// How long plugging in the virtual cable waits for the other machine's line byte.
constexpr int GREETING_WAIT_MS = 250;

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t LSR_TRANSMITTER_EMPTY = 0x40;

struct UartState {
    uint8_t divisor_low = 0;
    uint8_t divisor_high = 0;
    uint16_t applied_divisor = 0; // the divisor last given to a serial device
    uint8_t ier = 0;
    uint8_t lcr = 0;
    uint8_t mcr = 0;
    uint8_t rbr = 0;         // the last byte received; read again while nothing new came
    bool programmed = false; // LCR, divisor or MCR written at least once
    std::string cable_spec;  // --cable, connected once the UART is programmed
    unsigned cable_baud = 0;
    int quiet_reads = 0;       // status reads in a row that found nothing new
    int64_t last_activity = 0; // monotonic ns of the last change or data/register access
    unsigned status_waits = 0; // status reads that waited for the cable
};

UartState uart;
CableEnd uart_cable;

uint16_t divisor() {
    return uint16_t(uart.divisor_low | (uart.divisor_high << 8));
}

// The first programming of the UART plugs the virtual cable in.
void note_programmed() {
    if (uart.programmed) return;
    uart.programmed = true;
    if (!uart.cable_spec.empty()) {
        std::string ignored;
        uart_cable.greeting_wait_ms = GREETING_WAIT_MS;
        cable_end_connect(&uart_cable, uart.cable_spec, &ignored);
        uart_cable.pace_baud = uart.cable_baud;
        cable_end_set_lines(&uart_cable, uart.mcr & (MCR_DTR | MCR_RTS));
    }
}

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Something happened on the line or the program touched it: the next quiet reads return at
// once again.
void note_activity() {
    uart.quiet_reads = 0;
    uart.last_activity = now_ns();
}

// True when a status read that found nothing new should wait for the cable.
bool quiet_for_long() {
    if (uart.quiet_reads < QUIET_READS_AT_ONCE) {
        ++uart.quiet_reads;
        return false;
    }
    return now_ns() - uart.last_activity >= QUIET_AT_ONCE_NS;
}

// A poll that found nothing new waits a moment for the cable instead of spinning.
void idle_wait() {
    ++uart.status_waits;
    if (uart_cable.kind == CABLE_NONE) {
        timespec ts{0, IDLE_WAIT_MS * 1000000L};
        nanosleep(&ts, nullptr);
    } else {
        cable_end_service(&uart_cable, IDLE_WAIT_MS);
    }
}

uint8_t read_line_status() {
    cable_end_service(&uart_cable, 0);
    if (uart_cable.rx_count == 0 && quiet_for_long()) idle_wait();
    if (uart_cable.rx_count > 0) note_activity();
    uint8_t lsr = LSR_THR_EMPTY | LSR_TRANSMITTER_EMPTY;
    if (uart_cable.rx_count > 0) lsr |= LSR_DATA_READY;
    return lsr;
}

uint8_t read_modem_status() {
    cable_end_service(&uart_cable, 0);
    uint8_t status = cable_end_status(&uart_cable);
    if (uart_cable.status_delta == 0 && quiet_for_long()) {
        idle_wait();
        status = cable_end_status(&uart_cable);
    }
    if (uart_cable.status_delta != 0) note_activity();
    uint8_t msr = uint8_t(status << 4) | (uart_cable.status_delta & 0x0F);
    uart_cable.status_delta = 0;
    return msr;
}

} // namespace

unsigned uart_divisor_speed(uint16_t value) {
    return value == 0 ? 0 : 115200u / value;
}

unsigned uart_speed() {
    return uart_divisor_speed(divisor());
}

unsigned uart_status_waits() {
    return uart.status_waits;
}

uint8_t uart_port_in(uint16_t port) {
    switch (port) {
    case UART_BASE + 0:
        if (uart.lcr & LCR_DLAB) return uart.divisor_low;
        note_activity();
        cable_end_service(&uart_cable, 0);
        cable_end_take(&uart_cable, &uart.rbr);
        return uart.rbr;
    case UART_BASE + 1:
        return (uart.lcr & LCR_DLAB) ? uart.divisor_high : uart.ier;
    case UART_BASE + 2:
        return 0x01; // no interrupt pending; interrupts are never enabled
    case UART_BASE + 3:
        return uart.lcr;
    case UART_BASE + 4:
        return uart.mcr;
    case UART_BASE + 5:
        return read_line_status();
    case UART_BASE + 6:
        return read_modem_status();
    default:
        return 0xFF;
    }
}

void uart_port_out(uint16_t port, uint8_t value) {
    note_activity();
    switch (port) {
    case UART_BASE + 0:
        if (uart.lcr & LCR_DLAB) {
            uart.divisor_low = value;
            note_programmed();
        } else {
            cable_end_send(&uart_cable, value); // lost when nothing is attached
        }
        break;
    case UART_BASE + 1:
        if (uart.lcr & LCR_DLAB) {
            uart.divisor_high = value;
            note_programmed();
        } else {
            uart.ier = value & 0x0F;
        }
        break;
    case UART_BASE + 3:
        uart.lcr = value;
        note_programmed();
        // The speed takes effect once the divisor latch is closed again.
        if (!(value & LCR_DLAB) && divisor() != 0 && divisor() != uart.applied_divisor) {
            uart.applied_divisor = divisor();
            cable_end_set_speed(&uart_cable, uart_divisor_speed(divisor()));
        }
        break;
    case UART_BASE + 4:
        // Bit 4 (loopback) is kept but has no effect; OUT1 and OUT2 are not wired.
        uart.mcr = value & 0x1F;
        note_programmed();
        cable_end_set_lines(&uart_cable, uart.mcr & (MCR_DTR | MCR_RTS));
        break;
    default:
        break; // FIFO control, line status and modem status ignore writes
    }
}

int uart_configure(const PalmtopOptions &options, std::string *error) {
    uart_shutdown();
    if (!options.serial_device.empty() && !options.cable.empty()) {
        *error = "--serial and --cable cannot be used together";
        return -1;
    }
    if (!options.serial_device.empty()) {
        // The device is opened now so that a wrong name is reported at start-up; its lines
        // stay down until the program raises them.
        return cable_end_open_serial(&uart_cable, options.serial_device, 115200, error) == 0 ? 0
                                                                                             : -1;
    }
    if (!options.cable.empty()) {
        if (cable_check_spec(options.cable, error) != 0) return -1;
        uart.cable_spec = options.cable;
        uart.cable_baud = options.cable_baud;
    }
    return 0;
}

// Everything the UART and its cable hold goes back to the start values, so that the next
// uart_configure begins a session as at start-up.
void uart_shutdown() {
    cable_end_close(&uart_cable);
    uart = UartState();
}
