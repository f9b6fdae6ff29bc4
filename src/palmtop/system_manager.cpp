// The System Manager's application services (registration, start, suspend, resume), its text
// compare and upper-casing, and the one reset that puts every part of it back to its start.
#include "palmtop/system_manager.h"
#include "palmtop/console.h"
#include "palmtop/font.h"
#include "palmtop/screen.h"

static ApplicationLog app_log;

const ApplicationLog &application_log() {
    return app_log;
}

void app_begin() {
    app_log.begun++;
}

void app_reserve(uint16_t amount) {
    app_log.reserved = amount;
}

void app_set_name(const FarPtr *name) {
    const char *text = far_text(name);
    app_log.app_name = text ? text : "";
}

void app_start(void *context_block) {
    app_log.context_block = context_block;
    app_log.starts++;
}

void app_suspend() {
    app_log.suspends++;
    // Other applications run now; the program's data may come back elsewhere.
    palmtop_move_data_segment();
}

void app_resume(void *context_block) {
    app_log.context_block = context_block;
    app_log.resumes++;
    // Another application or a child program had the screen: the application is drawn
    // again, frame first (after a child program on a cleared screen).
    if (console_take_screen_lent()) screen_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    if (ObjectRecord *frame = toolkit_frame()) toolkit_send(frame, MSG_DRAW, DRAW_ALL, 0);
    if (ObjectRecord *focus = toolkit_focus()) toolkit_send(focus, MSG_DRAW, DRAW_ALL, 0);
}

// Nothing is buffered between the program and the screen or keyboard, so there is nothing to
// flush before an error report; the call is only counted.
void app_prepare_report() {
    app_log.reports_prepared++;
}

void app_note_final_call() {
    app_log.final_call = 1;
}

static uint8_t fold(uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 32) : byte;
}

int16_t text_compare(const char *a, uint16_t a_length, const char *b, uint16_t b_length) {
    if (!a) a_length = 0;
    if (!b) b_length = 0;
    uint16_t n = a_length < b_length ? a_length : b_length;
    int second_byte = 0; // the byte at i is the second byte of a double-byte character
    for (uint16_t i = 0; i < n; i++) {
        uint8_t x = uint8_t(a[i]);
        uint8_t y = uint8_t(b[i]);
        if (!second_byte) {
            x = fold(x);
            y = fold(y);
        }
        if (x != y) return int16_t(int(y) - int(x));
        second_byte = !second_byte && sjis_lead_byte(uint8_t(a[i]));
    }
    return int16_t(int(b_length) - int(a_length));
}

void text_upper_char(char *character) {
    if (character) *character = char(fold(uint8_t(*character)));
}

void system_manager_reset() {
    bios_reset();
    events_reset();
    heap_reset();
    clip_reset();
    menu_reset();
    toolkit_reset();
    app_log = ApplicationLog{};
    console_take_screen_lent(); // a child's screen from before belongs to no one now
}
