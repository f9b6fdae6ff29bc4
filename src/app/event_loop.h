// The event loop's parts that other code and the tests reach: one event's handling, the idle
// work, the viewer's keyboard drain, quitting, and the far-pointer table.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

// Ends the run: runs the configured quit command once (if there is one), then asks the loop
// to stop. Also the handler of the menu items "&Quit" and "E&xit".
void quit_command();

// The System Manager's block for start and resumption, and the event record.
constexpr int CONTEXT_BLOCK_SIZE = 286;
extern uint8_t context_block[CONTEXT_BLOCK_SIZE];
extern EventRecord event_record;

// Puts the loop's own records (event record, context block, random generator) back to their
// start values.
void reset_event_loop();

// Acts on one event the System Manager delivered (key, idle, close, suspend, resume).
void handle_event(const EventRecord &event);
// The work done on each idle event.
void idle_work();
// While the viewer reads keys directly: feeds the keys in the BIOS keyboard buffer to the
// focused object, stopping when a key makes a window re-read due (that key stays queued).
void drain_viewer_keys();

// Every far pointer in the static tables that the System Manager reads; refix_far_pointers
// writes the current data segment into each.
extern FarPtr *const *const far_pointer_table;
extern const int FAR_POINTER_COUNT;

// The program name given to the System Manager at start-up.
extern FarPtr program_name;

// The program's pseudo-random numbers: a linear congruential generator seeded at start-up.
void seed_random(uint16_t seed);
// The next number, 0..7FFFh.
uint16_t next_random();
