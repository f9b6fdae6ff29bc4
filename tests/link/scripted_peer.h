// A simulated COM1 UART with a scripted linked machine behind it, for tests of the line
// disciplines and of the framing. The program's port reads and writes (through link_ports)
// drive the simulation one step at a time, in one thread: the peer follows a script of steps
// (receive so many bytes, send these bytes, answer the X1 attention) and records every byte the
// program sent. When the script has run out, or after too many polls without progress, the
// simulation holds Alt so that the program's wait ends instead of hanging the test.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "app/app_state.h"
#include "link/link_line.h"
#include "link/link_settings.h"

namespace scripted {

enum StepKind { RECEIVE, SEND, ATTENTION };

struct Step {
    StepKind kind;
    std::vector<uint8_t> bytes; // SEND: the bytes; RECEIVE: filled with what arrived
    size_t count = 0;           // RECEIVE: how many bytes
};

struct PortWrite {
    uint16_t port;
    uint8_t value;
};

struct Peer {
    bool cable = true; // false: nothing attached (modem status 00h, no data)
    int mode = 0;
    bool half_rate = false;
    std::deque<Step> steps;
    std::vector<uint8_t> received;       // every byte the program sent, in order
    std::vector<uint8_t> units_received; // every unit the program sent
    std::vector<PortWrite> writes;       // every port write of the program
    std::vector<uint8_t> stale_input;    // bytes waiting before the port is opened
    long polls = 0;                      // port reads of the program
    long alt_after_polls = 200000;       // hold Alt after this many reads without progress
    long unplug_after_polls = -1;        // pull the cable after this many reads (-1: never)
    long idle_polls = 0;
    bool ran_out = false; // the program went past the end of the script
    bool alt = false;
    // Peer's own lines: DTR shows as DSR and DCD, RTS as CTS.
    bool peer_dtr = true, peer_rts = true;
    uint8_t program_mcr = 0;
    // Unit moving to the program (data register), and whether it is waiting.
    bool data_ready = false;
    uint8_t data = 0;
    // Units of the current SEND byte still to go; unit assembly of the current RECEIVE byte.
    std::deque<uint8_t> out_units;
    std::vector<uint8_t> in_units;
    int bits_in = 0;
    uint8_t bit_unit = 0;
    int bits_out = -1; // X1: bits of the unit being sent still to present
    uint8_t out_unit = 0;
    bool narrow_answer_due = false;
    bool finish_after_bits = false; // X1: the SEND step ends once this unit's bits are out
    bool wide_ack_due = false;      // Wide: the program has read a unit and not yet toggled RTS
    uint8_t lcr = 0;
};

inline Peer peer;

inline void reset(int mode, bool half_rate) {
    peer = Peer{};
    peer.mode = mode;
    peer.half_rate = half_rate;
    peer.peer_dtr = mode != LINK_X1;
    peer.peer_rts = mode != LINK_X1;
    link_settings.link_mode = static_cast<uint16_t>(mode);
    link_settings.half_rate = half_rate ? 1 : 0;
}

inline uint8_t modem_status() {
    if (!peer.cable) return 0;
    uint8_t status = 0;
    if (peer.peer_rts) status |= 0x10;        // CTS
    if (peer.peer_dtr) status |= 0x20 | 0x80; // DSR, DCD
    return status;
}

inline void progress() {
    peer.idle_polls = 0;
}

// --- Script building ---------------------------------------------------------------------------
inline void expect_bytes(size_t count) {
    peer.steps.push_back({RECEIVE, {}, count});
}
inline void send_bytes(std::vector<uint8_t> bytes) {
    if (!bytes.empty()) peer.steps.push_back({SEND, std::move(bytes), 0});
}
inline void attention() {
    if (peer.mode == LINK_X1) peer.steps.push_back({ATTENTION, {}, 0});
}
inline uint16_t sum_of(const std::vector<uint8_t> &data) {
    uint16_t sum = 0;
    for (uint8_t b : data)
        sum = static_cast<uint16_t>(sum + b);
    return sum;
}
// The program sends a block of `length` data bytes; the peer answers `status`.
inline void expect_block(size_t length, uint8_t status = 0) {
    expect_bytes(length + 2);
    send_bytes({status});
}
// The peer sends a block (with a wrong checksum when `corrupt`); the program answers one byte.
inline void send_block(const std::vector<uint8_t> &data, bool corrupt = false) {
    std::vector<uint8_t> bytes = data;
    uint16_t sum = static_cast<uint16_t>(sum_of(data) + (corrupt ? 1 : 0));
    bytes.push_back(static_cast<uint8_t>(sum));
    bytes.push_back(static_cast<uint8_t>(sum >> 8));
    send_bytes(bytes);
    expect_bytes(1);
}
// The start of a request: the attention (X1 only) and the header block.
inline void expect_request() {
    attention();
    expect_block(2);
}

// --- The simulation ------------------------------------------------------------------------------
inline Step *current_step() {
    return peer.steps.empty() ? nullptr : &peer.steps.front();
}

inline void finish_step() {
    peer.steps.pop_front();
    progress();
}

// Units of a byte on the line.
inline std::deque<uint8_t> units_of(uint8_t value) {
    std::deque<uint8_t> units{value};
    if (peer.half_rate) units.push_back(static_cast<uint8_t>(value >> 4));
    return units;
}

// Makes the next unit of a SEND step the one to go; false when the step has none left.
inline bool next_out_unit(uint8_t *unit) {
    Step *step = current_step();
    if (!step || step->kind != SEND) return false;
    if (peer.out_units.empty()) {
        if (step->bytes.empty()) return false;
        peer.out_units = units_of(step->bytes.front());
        step->bytes.erase(step->bytes.begin());
    }
    *unit = peer.out_units.front();
    peer.out_units.pop_front();
    // In X1 mode the unit still has its eight bits to go: the step ends after the last one.
    if (peer.out_units.empty() && step->bytes.empty()) {
        if (peer.mode == LINK_X1)
            peer.finish_after_bits = true;
        else
            finish_step();
    }
    return true;
}

// A unit from the program arrived during a RECEIVE step.
inline void unit_arrived(uint8_t unit) {
    peer.units_received.push_back(unit);
    progress();
    Step *step = current_step();
    if (!step || step->kind != RECEIVE) {
        peer.ran_out = true;
        return;
    }
    peer.in_units.push_back(unit);
    size_t need = peer.half_rate ? 2 : 1;
    if (peer.in_units.size() < need) return;
    uint8_t value = peer.half_rate
                        ? static_cast<uint8_t>((peer.in_units[0] & 0x0F) + (peer.in_units[1] << 4))
                        : peer.in_units[0];
    peer.in_units.clear();
    step->bytes.push_back(value);
    peer.received.push_back(value);
    if (step->bytes.size() == step->count) finish_step();
}

inline bool receiving() {
    Step *step = current_step();
    return step && step->kind == RECEIVE;
}

inline uint8_t port_in(uint16_t port) {
    peer.polls++;
    if (++peer.idle_polls > peer.alt_after_polls) peer.alt = true;
    if (peer.unplug_after_polls >= 0 && peer.polls > peer.unplug_after_polls) peer.cable = false;
    switch (port) {
    case KEYBOARD_DATA_PORT:
        return peer.alt ? SCAN_ALT : 0x00;
    case UART_MODEM_STATUS:
        return modem_status();
    case UART_LINE_STATUS:
        if (!peer.cable) return 0x60;
        if (!peer.stale_input.empty()) return 0x61;
        if (peer.mode == LINK_WIDE && !peer.data_ready && !peer.wide_ack_due) {
            uint8_t unit;
            if (next_out_unit(&unit)) {
                peer.data = unit;
                peer.data_ready = true;
            }
        }
        return peer.data_ready || peer.narrow_answer_due ? 0x61 : 0x60;
    case UART_DATA:
        if (!peer.stale_input.empty()) {
            uint8_t b = peer.stale_input.front();
            peer.stale_input.erase(peer.stale_input.begin());
            return b;
        }
        if (peer.narrow_answer_due) {
            peer.narrow_answer_due = false;
            return 0xAA;
        }
        if (peer.data_ready) {
            peer.data_ready = false;
            // In Wide mode the next unit goes only after the program's acknowledgement.
            if (peer.mode == LINK_WIDE) peer.wide_ack_due = true;
            return peer.data;
        }
        return 0;
    default:
        return 0;
    }
}

inline void port_out(uint16_t port, uint8_t value) {
    peer.writes.push_back({port, value});
    if (port == UART_LINE_CONTROL) peer.lcr = value;
    if (!peer.cable) return;
    if (port == UART_DATA) {
        // Writes while the divisor latch is reached program the speed, not data.
        if (peer.lcr & 0x80) return;
        if (peer.mode == LINK_WIDE) {
            unit_arrived(value);
            peer.peer_rts = !peer.peer_rts; // the acknowledgement
        } else if (peer.mode == LINK_NARROW) {
            if (receiving()) {
                unit_arrived(value);
                peer.narrow_answer_due = true;
            } else {
                uint8_t unit;
                if (next_out_unit(&unit)) { // the program's "ready"
                    peer.data = unit;
                    peer.data_ready = true;
                } else {
                    peer.ran_out = true;
                }
            }
        }
        return;
    }
    if (port != UART_MODEM_CONTROL) return;
    uint8_t old = peer.program_mcr;
    peer.program_mcr = value;
    if (peer.mode == LINK_WIDE && ((old ^ value) & MCR_RTS)) peer.wide_ack_due = false;
    if (peer.mode != LINK_X1 || ((old ^ value) & (MCR_DTR | MCR_RTS)) == 0) return;
    Step *step = current_step();
    if (step && step->kind == ATTENTION) {
        if (value & MCR_DTR) {
            // The answer: a change that leaves the peer's DTR on.
            if (peer.peer_dtr)
                peer.peer_rts = !peer.peer_rts;
            else
                peer.peer_dtr = true;
            finish_step();
        }
        return;
    }
    if (receiving()) {
        peer.bit_unit = static_cast<uint8_t>(peer.bit_unit * 2 + ((value & MCR_DTR) ? 1 : 0));
        peer.peer_rts = !peer.peer_rts; // bit taken
        if (++peer.bits_in == 8) {
            peer.bits_in = 0;
            uint8_t unit = peer.bit_unit;
            peer.bit_unit = 0;
            unit_arrived(unit);
        }
        return;
    }
    // Sending: the program is ready for the next bit.
    if (peer.bits_out < 0) {
        if (!next_out_unit(&peer.out_unit)) {
            peer.ran_out = true;
            return;
        }
        peer.bits_out = 7;
    }
    bool bit = (peer.out_unit >> peer.bits_out) & 1;
    if (bit == peer.peer_dtr)
        peer.peer_rts = !peer.peer_rts;
    else
        peer.peer_dtr = bit;
    peer.bits_out--;
    if (peer.bits_out < 0 && peer.finish_after_bits) {
        peer.finish_after_bits = false;
        finish_step();
    }
    progress();
}

// Puts the simulation in place of the palmtop's ports.
inline void attach() {
    link_ports.in = port_in;
    link_ports.out = port_out;
}

inline bool script_done() {
    return peer.steps.empty() && !peer.ran_out;
}

} // namespace scripted
