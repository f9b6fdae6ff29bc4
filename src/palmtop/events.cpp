// The System Manager's event service 0x4109: keys from the BIOS keyboard buffer, events the
// front-end posts (close, suspend, resume), and idle events; once the program has been idle
// for a few events in a row with nothing changing, the front-end's quiet hook gets its turn.
#include <chrono>
#include <deque>

#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

// Idle events in a row, with no key and no screen change, before the quiet hook is called.
constexpr int QUIET_IDLE_RUN = 3;
// How long the quiet hook may wait for input.
constexpr int QUIET_WAIT_MS = 30;
// Least wall time between two calls of the front-end's pump.
constexpr auto PUMP_INTERVAL = std::chrono::milliseconds(5);

struct EventState {
    std::deque<uint8_t> posted;
    int quiet_count = 0;
    uint64_t last_generation = 0;
};

struct HostState {
    PalmtopHost host;
    std::chrono::steady_clock::time_point last_pump;
};

static EventState events;
static HostState host_state;

void palmtop_set_host(const PalmtopHost &host) {
    host_state.host = host;
}

void palmtop_pump() {
    if (!host_state.host.pump) return;
    auto now = std::chrono::steady_clock::now();
    if (now - host_state.last_pump < PUMP_INTERVAL) return;
    host_state.last_pump = now;
    host_state.host.pump();
}

int palmtop_wait_quietly() {
    if (!host_state.host.quiet) return 0;
    host_state.host.quiet(QUIET_WAIT_MS);
    return 1;
}

void palmtop_post_event(uint8_t kind) {
    // Kind 0 is what "nothing waiting" reads as and kind 1 needs a key: neither can be posted.
    if (kind == EVENT_NONE || kind == EVENT_KEY) return;
    events.posted.push_back(kind);
}

int palmtop_pending_events() {
    return int(events.posted.size());
}

int palmtop_quiet_count() {
    return events.quiet_count;
}

// Fills the record with the next key or posted event; returns 0 when there is none.
static int take_event(EventRecord *record) {
    int taken = 0;
    uint16_t word = keyboard_take_word(&taken);
    if (taken) {
        record->kind = EVENT_KEY;
        record->key = key_delivery_code(word);
        record->key2 = uint8_t(word >> 8);
        return 1;
    }
    if (!events.posted.empty()) {
        record->kind = events.posted.front();
        events.posted.pop_front();
        return 1;
    }
    return 0;
}

void smgr_get_event(EventRecord *record) {
    if (!record) return;
    if (record->request == 2) {
        // The program's last call: nothing more is delivered.
        app_note_final_call();
        record->kind = EVENT_NONE;
        return;
    }
    palmtop_pump();
    record->key = 0;
    record->key2 = 0;
    if (take_event(record)) {
        events.quiet_count = 0;
        events.last_generation = screen_generation();
        return;
    }
    uint64_t generation = screen_generation();
    if (generation != events.last_generation) {
        events.last_generation = generation;
        events.quiet_count = 0;
    } else {
        events.quiet_count++;
    }
    if (events.quiet_count >= QUIET_IDLE_RUN && palmtop_wait_quietly() && take_event(record)) {
        events.quiet_count = 0;
        events.last_generation = screen_generation();
        return;
    }
    record->kind = EVENT_NONE;
}

uint16_t smgr_key_waiting() {
    int waiting = 0;
    uint16_t word = keyboard_peek_word(&waiting);
    return waiting ? key_delivery_code(word) : 0;
}

void events_reset() {
    events = EventState{};
    host_state.last_pump = {}; // the next chance to pump is taken
}
