// The palmtop's System Manager as the emulator implements it: events, keys, objects and the
// dialog toolkit, menus, label rows, clipboard, heap and far pointers. src/sysmgr/sysmgr.cpp
// forwards the program's service calls here; front-ends and tests use the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sysmgr/sysmgr.h"

// Puts the whole System Manager back to its start state: BIOS data area and keyboard buffer,
// shift state, event queue, quiet count, focus stack, open dialogs and menus, clipboard,
// heap (its blocks are freed), data segment, error counts and the log of application calls.
// The front-end hooks (palmtop_set_host) are kept.
void system_manager_reset();

// --- Keys ---------------------------------------------------------------------------------------
// The key code the System Manager delivers for a BIOS key word:
//   low byte 1..7Fh            -> the character code (1E61h -> 61h, 2E03h -> 03h);
//   low byte 0, or E0h with a
//   nonzero scan code          -> scan code times 256 (3B00h -> 3B00h, 48E0h -> 4800h);
//   low byte 80h..FFh (but not
//   the E0h case above)        -> the word unchanged (7E83h, FE83h, 00E0h).
// A word of 0 delivers 0.
uint16_t key_delivery_code(uint16_t key_word);
// Takes the oldest key word out of the keyboard buffer; 0 and *taken = 0 when it is empty.
uint16_t keyboard_take_word(int *taken);
// The oldest key word without taking it; 0 and *waiting = 0 when the buffer is empty.
uint16_t keyboard_peek_word(int *waiting);
uint16_t keyboard_shift_state();
// The video mode last set with BIOS video service 00h (3 at start).
uint8_t bios_video_mode();

// --- Events --------------------------------------------------------------------------------------
void smgr_get_event(EventRecord *record); // 0x4109
uint16_t smgr_key_waiting();              // 0x4912
// Calls the front-end's pump when a few milliseconds have passed since the last call; for
// every place where the program may work or wait for long.
void palmtop_pump();
// Calls the front-end's quiet hook (if any) with a short wait; returns 1 when a hook ran.
int palmtop_wait_quietly();
// Number of events still queued by palmtop_post_event.
int palmtop_pending_events();

// --- Data segment, heap and far pointers
// ------------------------------------------------------------ Moves the data segment (suspend,
// heap calls, child programs).
void palmtop_move_data_segment();
// The text a far pointer names, or null when the pointer (or its offset) is null or its segment
// is not the current data segment; a stale segment is counted (palmtop_stale_pointer_count).
const char *far_text(const FarPtr *pointer);
// The same check for a far pointer to any record (sub-menus).
const void *far_address(const FarPtr *pointer);
uint32_t heap_free_bytes(); // 0x490C
size_t heap_used_bytes();

// --- Objects and the toolkit
// -------------------------------------------------------------------------
int toolkit_send(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2); // 0x6808
int toolkit_default(uint16_t object_class, ObjectRecord *object, uint16_t message, uint16_t p1,
                    uint16_t p2);             // 0x6809
ObjectRecord *toolkit_focus();                // 0x680B
void toolkit_set_focus(ObjectRecord *object); // 0x6813
// Number of dialogs open now, and the innermost one (null when none).
int toolkit_open_dialogs();
ObjectRecord *toolkit_top_dialog();
// The control of the innermost open dialog that has the input focus (null when none).
ObjectRecord *toolkit_focused_control();
// Cursor position and first shown character of the focused edit field of the innermost dialog.
int toolkit_edit_cursor();
int toolkit_edit_scroll();
// How the last dialog ended: 0 OK, 1 Cancel (the p1 of its message 11), -1 none yet.
int toolkit_last_end_value();
// The application frame last opened or drawn (null before), repainted after a menu closes.
ObjectRecord *toolkit_frame();
void toolkit_reset();

// --- Menus
// ---------------------------------------------------------------------------------------------
// Runs the menu bar of `window` until an item is chosen or the menu is left; returns 1.
int menu_run(ObjectRecord *window, MenuItem *bar);
// 1 while a menu is open.
int menu_is_open();
void menu_reset();

// --- Clipboard
// ----------------------------------------------------------------------------------------
void clip_begin();                                                     // 0x4603
void clip_end();                                                       // 0x4604
uint16_t clip_open();                                                  // 0x4701
void clip_close();                                                     // 0x4702
void clip_set_owner(const char *owner);                                // 0x4703
void clip_begin_format(const char *name);                              // 0x4705
void clip_end_format();                                                // 0x4706
uint16_t clip_find(const char *name, uint16_t *index, uint16_t *size); // 0x4708
void clip_write(const void *data, uint16_t length);                    // 0x4709
void clip_read(uint16_t index, void *buffer, uint16_t length);         // 0x470A
// Owner name given by the last writer.
std::string clip_owner();
void clip_reset();

// --- Text
// ---------------------------------------------------------------------------------------------
// 0x5602: compares two counted texts, ignoring the case of ASCII letters (the quick search and
// the viewer's tag checks rely on that). Bytes compare as unsigned values with a-z taken as A-Z;
// the second byte of a Shift-JIS character is compared as it is. Returns 0 when equal; otherwise
// the sign follows the program's str_icmp: positive when b sorts after a (b's byte minus a's at
// the first difference, or b's length minus a's when one text begins the other).
int16_t text_compare(const char *a, uint16_t a_length, const char *b, uint16_t b_length);
// 0x5607: a-z become A-Z; every other character stays.
void text_upper_char(char *character);

// --- Application calls, recorded for front-ends and tests
// -------------------------------------------
struct ApplicationLog {
    int begun = 0;                 // 0x4602 calls
    uint16_t reserved = 0;         // 0x460B argument
    std::string app_name;          // 0x4609 text (empty while none was readable)
    void *context_block = nullptr; // 0x6801 / 0x6803 argument
    int starts = 0;                // 0x6801 calls
    int suspends = 0;              // 0x6802 calls
    int resumes = 0;               // 0x6803 calls
    int reports_prepared = 0;      // 0x4106 calls
    int final_call = 0;            // 1 once 0x4109 was called with request byte 2
};
const ApplicationLog &application_log();
void app_begin();                      // 0x4602
void app_reserve(uint16_t amount);     // 0x460B
void app_set_name(const FarPtr *name); // 0x4609
void app_start(void *context_block);   // 0x6801
void app_suspend();                    // 0x6802: the data segment moves
void app_resume(void *context_block);  // 0x6803
void app_prepare_report();             // 0x4106
void app_note_final_call();

// --- Parts of system_manager_reset -------------------------------------------------------------
void bios_reset();
void events_reset();
void heap_reset();
