// The program's System Manager services for keys, events, the application, the clipboard,
// text, memory and objects, each handed to the palmtop's System Manager. (The file services
// and the drawing services have their own files.)
#include "sysmgr/sysmgr.h"

#include "palmtop/system_manager.h"

// Each function here is a single forwarding call that adds no checks, conversions or state:
// arguments, pointers included, go through unchanged and results come back as they are, so
// preconditions and call order rest with the caller.
uint16_t sm_shift_state() {
    return keyboard_shift_state();
}
void sm_prepare_report() {
    app_prepare_report();
}
void sm_get_event(EventRecord *record) {
    smgr_get_event(record);
}
uint16_t sm_key_waiting() {
    return smgr_key_waiting();
}

void sm_begin_application() {
    app_begin();
}
// Passes the address of the caller's FarPtr; its offset is read only while its segment matches the
// current data segment, so it must be re-fixed after that segment moves.
void sm_set_app_name(const FarPtr *name) {
    app_set_name(name);
}
void sm_reserve(uint16_t amount) {
    app_reserve(amount);
}
void sm_start(void *context_block) {
    app_start(context_block);
}
void sm_suspend() {
    app_suspend();
}
void sm_resume(void *context_block) {
    app_resume(context_block);
}
uint32_t sm_free_memory() {
    return heap_free_bytes();
}

void sm_clipboard_begin() {
    clip_begin();
}
void sm_clipboard_end() {
    clip_end();
}
// Zero means opened, so a plain truth test on the result reads backwards; sm_clip_find follows the
// same convention.
uint16_t sm_clip_open() {
    return clip_open();
}
void sm_clip_close() {
    clip_close();
}
void sm_clip_set_owner(const char *owner) {
    clip_set_owner(owner);
}
void sm_clip_begin_format(const char *name) {
    clip_begin_format(name);
}
void sm_clip_end_format() {
    clip_end_format();
}
uint16_t sm_clip_find(const char *name, uint16_t *index, uint16_t *size) {
    return clip_find(name, index, size);
}
// The 16-bit length limits one call to 65535 bytes; passing 70000 would wrap to 4464.
void sm_clip_write(const void *data, uint16_t length) {
    clip_write(data, length);
}
void sm_clip_read(uint16_t index, void *buffer, uint16_t length) {
    clip_read(index, buffer, length);
}

// Zero means equal and the sign orders the texts, so the result is not a match flag.
int16_t sm_compare(const char *a, uint16_t a_length, const char *b, uint16_t b_length) {
    return text_compare(a, a_length, b, b_length);
}
void sm_upper_char(char *character) {
    text_upper_char(character);
}

int sm_send(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    return toolkit_send(object, message, p1, p2);
}
// The class is a separate argument because builtin_class counts only when an object has no
// handler; a program handler names here the class it falls back on.
int sm_default_handling(uint16_t object_class, ObjectRecord *object, uint16_t message, uint16_t p1,
                        uint16_t p2) {
    return toolkit_default(object_class, object, message, p1, p2);
}
ObjectRecord *sm_focused_object() {
    return toolkit_focus();
}
void sm_set_focus(ObjectRecord *object) {
    toolkit_set_focus(object);
}
