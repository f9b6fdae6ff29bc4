// The link server's end of the serial line: the Wide, Narrow and X1 disciplines with the roles
// of the palmtop reversed, half-rate, checked blocks and long transfers, over one cable end.
// Inside a request every wait is limited by the silence time; a wait that runs out, or a peer
// that leaves, marks the request failed and every later step returns at once.
#pragma once

#include <atomic>
#include <cstdint>

struct CableEnd;

enum : int {
    LINE_WIDE = 0,
    LINE_NARROW = 1,
    LINE_X1 = 2,
};

// Modem status bits as cable_end_status reports them.
enum : uint8_t {
    STATUS_CTS = 0x01,
    STATUS_DSR = 0x02,
};

struct ServerLine {
    CableEnd *end = nullptr;
    int mode = LINE_WIDE;
    int half_rate = 0;
    int silence_ms = 3000;                  // longest quiet inside a request before it is given up
    uint8_t own_lines = 0;                  // CABLE_LINE_DTR | CABLE_LINE_RTS as last set
    uint8_t snapshot = 0;                   // the peer's lines (status bits) as last taken
    int failed = 0;                         // the current request was given up
    unsigned session = 0;                   // the cable's peer count when the line was last started
    uint64_t units_in = 0;                  // units received since the line was set up
    uint64_t units_out = 0;                 // units sent
    const std::atomic<int> *stop = nullptr; // set nonzero to end waiting for a request
};

// Puts the line in its state for a new peer: Wide and Narrow raise DTR and RTS (so the
// palmtop sees a cable), X1 starts with both off. Clears the failed mark.
void line_start(ServerLine *line);

// Waits without a time limit for the start of the next request: a data byte in Wide and
// Narrow, the attention in X1 (a change of the peer's lines that leaves its DTR on), which is
// answered. Returns 1 when a request starts, 0 when the stop flag was set, -1 when the peer
// left or a new one arrived (the caller starts the line again).
int line_wait_request(ServerLine *line);

// Drops whatever data is still waiting from a request that was given up.
void line_flush(ServerLine *line);

void line_send_unit(ServerLine *line, uint8_t unit);
uint8_t line_receive_unit(ServerLine *line);
void line_send_byte(ServerLine *line, uint8_t value);
uint8_t line_receive_byte(ServerLine *line);

// Checked blocks: a block received is answered 00h, or FFh and received again; a block sent
// is sent again until it is answered 00h.
void line_receive_block(ServerLine *line, uint8_t *buffer, uint16_t length);
void line_send_block(ServerLine *line, const uint8_t *buffer, uint16_t length);
// Runs of up to 65535 bytes as blocks of 1024 and a last block of the rest.
void line_receive_long(ServerLine *line, uint8_t *buffer, uint16_t length);
void line_send_long(ServerLine *line, const uint8_t *buffer, uint16_t length);
