// The BIOS side of the palmtop: the data area at segment 0040h with its keyboard buffer and
// timer tick count, keyboard service 05h, the video mode, the shift state, and the I/O ports
// (keyboard controller data port 60h, the COM1 UART, nothing elsewhere).
#include <chrono>
#include <ctime>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"
#include "palmtop/uart.h"

constexpr int BIOS_AREA_SIZE = 256;
constexpr uint8_t VIDEO_MODE_TEXT = 3;
// The BIOS timer runs at 1193182 / 65536 ticks per second (about 18.2 Hz).
constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;

struct BiosState {
    uint8_t area[BIOS_AREA_SIZE];
    uint8_t video_mode;
    uint16_t shift_state;
    uint8_t port60;
};

// Empty keyboard buffer, text mode, nothing held.
static constexpr BiosState bios_start_state() {
    BiosState start{};
    start.area[BIOS_KEY_HEAD] = BIOS_KEY_BUFFER;
    start.area[BIOS_KEY_TAIL] = BIOS_KEY_BUFFER;
    start.video_mode = VIDEO_MODE_TEXT;
    return start;
}

static BiosState bios = bios_start_state();

static void store_word(uint16_t offset, uint16_t value) {
    bios.area[offset] = uint8_t(value);
    bios.area[offset + 1] = uint8_t(value >> 8);
}

static uint16_t load_word(uint16_t offset) {
    return uint16_t(bios.area[offset] | bios.area[offset + 1] << 8);
}

// Writes the ticks since local midnight into 0040:006Ch.
static void update_timer_ticks() {
    using namespace std::chrono;
    std::time_t now = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    uint32_t ticks = uint32_t(seconds * TICKS_PER_SECOND);
    store_word(BIOS_TIMER_TICKS, uint16_t(ticks));
    store_word(BIOS_TIMER_TICKS + 2, uint16_t(ticks >> 16));
}

static bool is_timer_byte(uint16_t offset) {
    return offset >= BIOS_TIMER_TICKS && offset < BIOS_TIMER_TICKS + 4;
}

uint8_t bios_peek(uint16_t offset) {
    if (offset >= BIOS_AREA_SIZE) return 0;
    if (is_timer_byte(offset)) update_timer_ticks();
    return bios.area[offset];
}

uint16_t bios_peek_word(uint16_t offset) {
    return uint16_t(bios_peek(offset) | bios_peek(uint16_t(offset + 1)) << 8);
}

void bios_poke_word(uint16_t offset, uint16_t value) {
    if (offset < BIOS_AREA_SIZE) bios.area[offset] = uint8_t(value);
    if (offset + 1 < BIOS_AREA_SIZE) bios.area[offset + 1] = uint8_t(value >> 8);
}

// A head or tail pointer that the program may have written: inside the buffer and even.
static bool valid_slot(uint16_t offset) {
    return offset >= BIOS_KEY_BUFFER && offset < BIOS_KEY_BUFFER_END && (offset & 1) == 0;
}

// A pointer outside the buffer would make the BIOS read and write other data: the buffer is
// emptied instead.
static void repair_pointers() {
    if (!valid_slot(load_word(BIOS_KEY_HEAD)) || !valid_slot(load_word(BIOS_KEY_TAIL))) {
        store_word(BIOS_KEY_HEAD, BIOS_KEY_BUFFER);
        store_word(BIOS_KEY_TAIL, BIOS_KEY_BUFFER);
    }
}

static uint16_t next_slot(uint16_t offset) {
    offset = uint16_t(offset + 2);
    return offset >= BIOS_KEY_BUFFER_END ? BIOS_KEY_BUFFER : offset;
}

uint8_t bios_push_key(uint16_t key_word) {
    repair_pointers();
    uint16_t tail = load_word(BIOS_KEY_TAIL);
    uint16_t next = next_slot(tail);
    if (next == load_word(BIOS_KEY_HEAD)) return 1; // full: one slot always stays free
    store_word(tail, key_word);
    store_word(BIOS_KEY_TAIL, next);
    return 0;
}

uint16_t keyboard_peek_word(int *waiting) {
    repair_pointers();
    uint16_t head = load_word(BIOS_KEY_HEAD);
    *waiting = head != load_word(BIOS_KEY_TAIL);
    return *waiting ? load_word(head) : 0;
}

uint16_t keyboard_take_word(int *taken) {
    uint16_t word = keyboard_peek_word(taken);
    if (*taken) store_word(BIOS_KEY_HEAD, next_slot(load_word(BIOS_KEY_HEAD)));
    return word;
}

uint16_t key_delivery_code(uint16_t key_word) {
    uint8_t low = uint8_t(key_word);
    uint8_t scan = uint8_t(key_word >> 8);
    if (low == 0 || (low == 0xE0 && scan != 0)) return uint16_t(scan << 8);
    if (low < 0x80) return low;
    return key_word;
}

void bios_set_video_mode(uint8_t mode) {
    bios.video_mode = mode;
    screen_set_text_mode(mode == VIDEO_MODE_TEXT);
}

uint8_t bios_video_mode() {
    return bios.video_mode;
}

void palmtop_type_key(uint16_t key_word) {
    bios_push_key(key_word);
}

void palmtop_set_shift_state(uint16_t shift_state) {
    bios.shift_state = shift_state;
}

uint16_t keyboard_shift_state() {
    return bios.shift_state;
}

void palmtop_set_port60(uint8_t scan_code) {
    bios.port60 = scan_code;
}

static bool uart_port(uint16_t port) {
    return port >= UART_BASE && port <= UART_BASE + 6;
}

uint8_t port_in(uint16_t port) {
    // The program polls ports in its waits; the front-end keeps its window alive meanwhile.
    palmtop_pump();
    if (port == 0x60) return bios.port60;
    if (uart_port(port)) return uart_port_in(port);
    return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
    if (uart_port(port)) uart_port_out(port, value);
}

// Part of system_manager_reset.
void bios_reset() {
    bios = bios_start_state();
}
