// The link server's protocol engine: receives each request from the palmtop, carries out its
// DOS function on the served drives through the emulated DOS, and sends the reply. It runs
// over one cable end, so that the kelvar-link program and the tests drive the same code.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "linkserver/server_line.h"
#include "palmtop/dos.h"

// Open files one peer may hold at a time.
constexpr int SERVER_HANDLE_LIMIT = 16;
// Largest read answered: one less than FFFFh, which the reply reserves for failure.
constexpr uint16_t SERVER_READ_LIMIT = 0xFFFE;

struct LinkServer {
    ServerLine line;
    int allow_exec = 0;                         // 4Bh runs commands only when set
    FILE *log = nullptr;                        // one line per request when set
    uint16_t handles[SERVER_HANDLE_LIMIT] = {}; // DOS handles this peer opened
    int handle_count = 0;
    uint16_t keep_length = 0; // bytes of the last read with keep flag 1
    int keep_valid = 0;
    int search_active = 0; // `search` continues the last find
    FindData search = {};
    uint64_t requests = 0;   // requests answered since start
    uint64_t data_bytes = 0; // file data bytes carried over the cable by reads and writes
    uint8_t keep[65536] = {};
    uint8_t data[65536] = {};
};

// Puts the engine in its start state for a new peer: closes the files and drops the search
// and the kept data of the one before, and starts the line.
void server_new_peer(LinkServer *server);

// Serves one request whose start line_wait_request has just seen. Returns 0 when the request
// was answered, 1 when it was given up (silence, a peer that left).
int server_handle_request(LinkServer *server);

// Serves peers one after the other until the stop flag of the line is set; returns 0.
int server_run(LinkServer *server);

