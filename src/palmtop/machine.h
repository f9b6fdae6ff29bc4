// The palmtop's hardware as a DOS program reaches it: the BIOS data area and BIOS services,
// the graphics BIOS image call, I/O ports, the data segment and the application heap.
#pragma once

#include <cstddef>
#include <cstdint>

// --- BIOS data area (segment 0040h) ---------------------------------------------------------
constexpr uint16_t BIOS_KEY_HEAD = 0x1A;    // word: offset of the oldest key
constexpr uint16_t BIOS_KEY_TAIL = 0x1C;    // word: offset of the next free slot
constexpr uint16_t BIOS_KEY_BUFFER = 0x1E;  // 16 slots of one word, 1Eh..3Dh
constexpr uint16_t BIOS_KEY_BUFFER_END = 0x3E;
constexpr uint16_t BIOS_TIMER_TICKS = 0x6C; // dword: timer ticks since midnight

uint8_t bios_peek(uint16_t offset);          // byte at 0040:offset
uint16_t bios_peek_word(uint16_t offset);    // word at 0040:offset
void bios_poke_word(uint16_t offset, uint16_t value);

// Keyboard service 05h (INT 16h, AH = 05h): puts a key word at the buffer's tail; returns 0,
// or 1 when the buffer is full and the key was dropped.
uint8_t bios_push_key(uint16_t key_word);

// Video service 00h (INT 10h, AH = 00h): sets a video mode; mode 3 is the 80 x 25 text mode a
// child program expects.
void bios_set_video_mode(uint8_t mode);

// Graphics BIOS INT 5Fh function 0Eh: puts an image block with its top left corner at x, y.
// Block: four words (planes, bits, width, height) then the rows, most significant bit leftmost.
void gfx_put_image(int16_t x, int16_t y, const uint16_t* block);

// --- I/O ports --------------------------------------------------------------------------------
// Port 60h: the keyboard controller's last scan code (make code while held, break code with
// bit 7 once released). Ports 3F8h-3FEh: the COM1 UART.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// --- Data segment and heap ----------------------------------------------------------------------
// The program's data segment. It changes whenever the application is suspended, the heap grows
// or shrinks, or a child program has run; far pointers must then be re-fixed.
uint16_t cpu_data_segment();

// Allocates from the application heap (DOS function 48h); null when the heap cannot grant it.
void* heap_allocate(size_t bytes);
// Returns a block to the heap (DOS function 49h).
void heap_release(void* block);
