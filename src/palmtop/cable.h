// The cable behind COM1, as the host sees it: a real serial device, or a virtual cable over a
// stream socket (unix:PATH or tcp:127.0.0.1:PORT). The link server uses the calls at the top
// (one cable per process); the emulated UART drives its own CableEnd through the same code.
//
// Virtual cable wire format, both directions: frames of two bytes, 44h followed by a data byte,
// or 4Ch followed by the sender's line byte (bit 0 DTR, bit 1 RTS). Each side sends its line
// byte when it connects and whenever DTR or RTS change. The receiver maps the peer's DTR to its
// own DSR and DCD and the peer's RTS to its CTS; RI stays off; with no peer all four are off.
#pragma once

#include <cstdint>
#include <string>

// The modem status inputs as the receiving side sees them.
struct CableLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
};

constexpr uint8_t CABLE_FRAME_DATA = 0x44;  // 'D': a data byte follows
constexpr uint8_t CABLE_FRAME_LINES = 0x4C; // 'L': the sender's line byte follows
constexpr uint8_t CABLE_LINE_DTR = 0x01;
constexpr uint8_t CABLE_LINE_RTS = 0x02;

// --- The host's cable (the link server's side) -------------------------------------------------
// Listens on unix:PATH (a stale socket file is removed first) or tcp:127.0.0.1:PORT and accepts
// one peer at a time, a new peer once the old one has left. 0 on success, else a message.
int cable_listen(const std::string& spec, std::string* error);
// Connects to unix:PATH or tcp:HOST:PORT; reconnects (at most every 200 ms) after the peer left.
int cable_connect(const std::string& spec, std::string* error);
// Opens a serial device (or pty slave) raw 8N1 at `speed` bit/s.
int cable_open_serial(const std::string& device, unsigned speed, std::string* error);
// Sets this side's DTR and RTS (sent to a socket peer when they change).
void cable_set_lines(bool dtr, bool rts);
// The peer's lines as this side's modem status inputs.
CableLines cable_peer_lines();
// Sends one data byte; 0 on success, -1 when no peer is connected or the write failed.
int cable_send(uint8_t byte);
// Waits up to timeout_ms (0: just looks, negative: no limit) for a data byte: 1 got one,
// 0 time-out, -1 no peer connected when the call ends (a listening cable still waits for a
// new peer until the time-out).
int cable_receive(uint8_t* byte, int timeout_ms);
// Waits up to timeout_ms for a data byte or a change of the peer's lines: 1 something arrived
// (or is waiting), 0 time-out, -1 no peer when the call ends.
int cable_wait(int timeout_ms);
// True while a peer is connected (a serial device counts as connected while open).
bool cable_connected();
// Number of peers connected so far; a new value means a new peer (start its protocol afresh).
unsigned cable_session();
// Paces sent data frames to `baud` bit/s, 10 bits a byte (0: unpaced).
void cable_set_pacing(unsigned baud);
// Closes the cable and returns it to its start state (settings included).
void cable_close();

// Checks that `spec` is unix:PATH or tcp:HOST:PORT; 0 when it is, else a message.
int cable_check_spec(const std::string& spec, std::string* error);

// --- Pacing ----------------------------------------------------------------------------------
// The time one byte takes on a line of `baud` bit/s (10 bits: start, 8 data, stop), in
// microseconds; 0 when unpaced.
uint64_t cable_byte_time_us(unsigned baud);
// Given the time at which the line becomes free (*line_free_us) and the time now, returns the
// time at which the next byte may go and moves *line_free_us past it.
uint64_t cable_pace_next(unsigned baud, uint64_t* line_free_us, uint64_t now_us);

// --- One end of a cable ----------------------------------------------------------------------
enum CableKind : int {
    CABLE_NONE = 0,    // nothing attached
    CABLE_SERIAL = 1,  // a serial device
    CABLE_CONNECT = 2, // a socket that this side connects
    CABLE_LISTEN = 3,  // a socket on which this side accepts a peer
};

constexpr int CABLE_RX_SIZE = 4096;

struct CableEnd {
    int kind = CABLE_NONE;
    std::string spec;        // unix:PATH or tcp:HOST:PORT, or the device path
    std::string unix_path;   // socket file made by a listening end (removed on close)
    int listen_fd = -1;      // listening socket
    int fd = -1;             // the peer's socket, or the serial device
    bool connecting = false; // a non-blocking connect is under way on fd
    uint64_t last_attempt_ms = 0;
    bool attempted = false;   // a connect was tried at least once
    unsigned session = 0;     // peers connected so far
    uint8_t own_lines = 0;    // CABLE_LINE_DTR | CABLE_LINE_RTS
    uint8_t peer_lines = 0;   // the peer's last line byte (socket)
    bool peer_known = false;  // a line byte came from the current peer
    bool modem_ioctls = true; // false on a pty: the lines count as all on while open
    bool hung_up = false;     // the serial device reported a hang-up (a pty whose master closed)
    uint8_t status_seen = 0;  // the modem status inputs last seen (bit 0 CTS .. bit 3 DCD)
    uint8_t status_delta = 0; // changes since the owner last cleared it: bits 0, 1, 3 any
                              // change of CTS, DSR, DCD; bit 2 RI going off (the UART's deltas)
    unsigned speed = 0;       // serial speed applied
    unsigned pace_baud = 0;
    int greeting_wait_ms = 0; // a connecting end waits up to this long for a peer's line to be on
    uint64_t line_free_us = 0;
    unsigned line_events = 0; // changes of the peer's lines seen so far
    uint8_t frame_type = 0;   // first byte of a frame read, 0 when none
    uint8_t rx[CABLE_RX_SIZE] = {};
    int rx_head = 0;
    int rx_count = 0;
};

// Each returns 0 on success, else a message in *error; the end is closed first (its pacing
// and greeting wait are kept).
int cable_end_listen(CableEnd* end, const std::string& spec, std::string* error);
int cable_end_connect(CableEnd* end, const std::string& spec, std::string* error);
int cable_end_open_serial(CableEnd* end, const std::string& device, unsigned speed,
                          std::string* error);
void cable_end_close(CableEnd* end);
// Applies a new serial speed (a no-op for sockets).
void cable_end_set_speed(CableEnd* end, unsigned speed);
void cable_end_set_lines(CableEnd* end, uint8_t lines);
CableLines cable_end_peer_lines(CableEnd* end);
// The same as four bits: bit 0 CTS, bit 1 DSR, bit 2 RI, bit 3 DCD (the order of the UART's
// modem status register bits 4-7).
uint8_t cable_end_status(CableEnd* end);
bool cable_end_connected(const CableEnd* end);
int cable_end_send(CableEnd* end, uint8_t byte);
// Takes the oldest received data byte: 1 got one, 0 none waiting.
int cable_end_take(CableEnd* end, uint8_t* byte);
// Brings the end up to date without waiting beyond timeout_ms: accepts or reconnects a peer
// when due, reads what has arrived. Returns 1 when data is waiting or the lines changed during
// the call, 0 otherwise.
int cable_end_service(CableEnd* end, int timeout_ms);
