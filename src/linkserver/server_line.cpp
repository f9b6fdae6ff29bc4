// The server's side of the line disciplines. Every acknowledgement mirrors the palmtop's:
// what it waits for after a unit, the server gives, and the other way round.
#include "linkserver/server_line.h"

#include <chrono>

#include "palmtop/cable.h"

// How long one look at the cable may block while waiting.
constexpr int SLICE_MS = 20;

static uint64_t now_ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

static uint8_t peer_status(ServerLine *line) {
    return cable_end_status(line->end) & 0x0F;
}

static void set_lines(ServerLine *line, uint8_t lines) {
    line->own_lines = lines;
    cable_end_set_lines(line->end, lines);
}

void line_start(ServerLine *line) {
    line->failed = 0;
    line->session = line->end->session;
    set_lines(line, line->mode == LINE_X1 ? 0 : CABLE_LINE_DTR | CABLE_LINE_RTS);
    line->snapshot = peer_status(line);
}

// 1 while the current peer is still the one the line was started for.
static int same_peer(ServerLine *line) {
    return cable_end_connected(line->end) && line->end->session == line->session;
}

// Waits inside a request until a data byte is waiting; fails the request after the silence
// time or when the peer leaves.
static int wait_data(ServerLine *line) {
    if (line->failed) return 0;
    uint64_t deadline = now_ms() + uint64_t(line->silence_ms);
    for (;;) {
        if (line->end->rx_count > 0) return 1;
        cable_end_service(line->end, SLICE_MS);
        if (line->end->rx_count > 0) return 1;
        if (!same_peer(line) || now_ms() >= deadline) {
            line->failed = 1;
            return 0;
        }
    }
}

// Waits inside a request until the peer's lines differ from the snapshot and takes them.
static int wait_line_change(ServerLine *line) {
    if (line->failed) return 0;
    uint64_t deadline = now_ms() + uint64_t(line->silence_ms);
    for (;;) {
        uint8_t status = peer_status(line);
        if (status != line->snapshot && same_peer(line)) {
            line->snapshot = status;
            return 1;
        }
        cable_end_service(line->end, SLICE_MS);
        if (!same_peer(line) || now_ms() >= deadline) {
            line->failed = 1;
            return 0;
        }
    }
}

static uint8_t take_byte(ServerLine *line) {
    uint8_t byte = 0;
    cable_end_take(line->end, &byte);
    return byte;
}

static void send_data(ServerLine *line, uint8_t byte) {
    if (line->failed) return;
    if (cable_end_send(line->end, byte) != 0) line->failed = 1;
}

int line_wait_request(ServerLine *line) {
    for (;;) {
        if (line->stop && line->stop->load()) return 0;
        if (!same_peer(line)) return -1;
        if (line->mode != LINE_X1) {
            if (line->end->rx_count > 0) {
                line->failed = 0;
                return 1;
            }
        } else {
            uint8_t status = peer_status(line);
            if (status != line->snapshot) {
                line->snapshot = status;
                // The palmtop dropping its lines at the end of a command is no attention:
                // the attention always leaves its DTR on.
                if (status & STATUS_DSR) {
                    line->failed = 0;
                    // The answer: a change that leaves this side's DTR on.
                    if (line->own_lines & CABLE_LINE_DTR)
                        set_lines(line, line->own_lines ^ CABLE_LINE_RTS);
                    else
                        set_lines(line, line->own_lines | CABLE_LINE_DTR);
                    return 1;
                }
            }
        }
        cable_end_service(line->end, SLICE_MS);
    }
}

void line_flush(ServerLine *line) {
    uint8_t byte;
    cable_end_service(line->end, 0);
    while (cable_end_take(line->end, &byte))
        cable_end_service(line->end, 0);
}

uint8_t line_receive_unit(ServerLine *line) {
    uint8_t unit = 0;
    if (line->failed) return 0;
    switch (line->mode) {
    case LINE_NARROW:
        if (!wait_data(line)) return 0;
        unit = take_byte(line);
        send_data(line, 0xAA); // the answer the palmtop waits for
        break;
    case LINE_X1:
        for (int i = 0; i < 8; i++) {
            if (!wait_line_change(line)) return 0;
            unit = static_cast<uint8_t>(unit * 2 + ((line->snapshot & STATUS_DSR) ? 1 : 0));
            set_lines(line, line->own_lines ^ CABLE_LINE_RTS); // bit taken
        }
        break;
    default: // Wide
        if (!wait_data(line)) return 0;
        unit = take_byte(line);
        set_lines(line, line->own_lines ^ CABLE_LINE_RTS); // the acknowledgement
        break;
    }
    line->units_in++;
    return unit;
}

void line_send_unit(ServerLine *line, uint8_t unit) {
    if (line->failed) return;
    switch (line->mode) {
    case LINE_NARROW:
        if (!wait_data(line)) return;
        take_byte(line); // the palmtop's "ready"
        send_data(line, unit);
        break;
    case LINE_X1:
        for (int bit = 7; bit >= 0; bit--) {
            if (!wait_line_change(line)) return; // the palmtop is ready for the bit
            uint8_t value = (unit >> bit) & 1;
            uint8_t dtr = (line->own_lines & CABLE_LINE_DTR) ? 1 : 0;
            if (value == dtr)
                set_lines(line, line->own_lines ^ CABLE_LINE_RTS);
            else
                set_lines(line, line->own_lines ^ CABLE_LINE_DTR);
        }
        break;
    default: // Wide
        line->snapshot = peer_status(line);
        send_data(line, unit);
        wait_line_change(line);
        break;
    }
    line->units_out++;
}

void line_send_byte(ServerLine *line, uint8_t value) {
    line_send_unit(line, value);
    if (line->half_rate) line_send_unit(line, value >> 4);
}

uint8_t line_receive_byte(ServerLine *line) {
    uint8_t low = line_receive_unit(line);
    if (!line->half_rate) return low;
    uint8_t high = line_receive_unit(line);
    return static_cast<uint8_t>((low & 0x0F) + (high << 4));
}

void line_receive_block(ServerLine *line, uint8_t *buffer, uint16_t length) {
    while (!line->failed) {
        uint16_t sum = 0;
        for (uint16_t i = 0; i < length; i++) {
            buffer[i] = line_receive_byte(line);
            sum = static_cast<uint16_t>(sum + buffer[i]);
        }
        uint16_t low = line_receive_byte(line);
        uint16_t high = line_receive_byte(line);
        int match = static_cast<uint16_t>(low | (high << 8)) == sum;
        line_send_byte(line, match ? 0x00 : 0xFF);
        if (match) return;
    }
}

void line_send_block(ServerLine *line, const uint8_t *buffer, uint16_t length) {
    while (!line->failed) {
        uint16_t sum = 0;
        for (uint16_t i = 0; i < length; i++) {
            line_send_byte(line, buffer[i]);
            sum = static_cast<uint16_t>(sum + buffer[i]);
        }
        line_send_byte(line, static_cast<uint8_t>(sum));
        line_send_byte(line, static_cast<uint8_t>(sum >> 8));
        if (line_receive_byte(line) == 0x00) return;
    }
}

void line_receive_long(ServerLine *line, uint8_t *buffer, uint16_t length) {
    uint32_t done = 0;
    while (done < length && !line->failed) {
        uint16_t part = static_cast<uint16_t>(length - done > 1024 ? 1024 : length - done);
        line_receive_block(line, buffer + done, part);
        done += part;
    }
}

void line_send_long(ServerLine *line, const uint8_t *buffer, uint16_t length) {
    uint32_t done = 0;
    while (done < length && !line->failed) {
        uint16_t part = static_cast<uint16_t>(length - done > 1024 ? 1024 : length - done);
        line_send_block(line, buffer + done, part);
        done += part;
    }
}
