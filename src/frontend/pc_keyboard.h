// The PC keyboard as the palmtop's BIOS sees it: scan codes, the key words that the named keys
// and the printable characters give with Shift, Ctrl and Alt, and the palmtop's own keys.
// Shared by the headless runner's script and the desktop window's keyboard mapping.
#pragma once

#include <cstdint>
#include <cstring>
#include <strings.h>

// Shift-state bits as service 0x4103 reports them.
constexpr uint16_t SHIFT_RIGHT = 0x01;
constexpr uint16_t SHIFT_LEFT = 0x02;
constexpr uint16_t SHIFT_CTRL = 0x04;
constexpr uint16_t SHIFT_ALT = 0x08;
constexpr uint16_t SHIFT_ANY = SHIFT_RIGHT | SHIFT_LEFT;

// Make codes of the keys that can be held.
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_LEFT_SHIFT = 0x2A;
constexpr uint8_t SCAN_RIGHT_SHIFT = 0x36;
constexpr uint8_t SCAN_ALT = 0x38;
constexpr uint8_t SCAN_DEL = 0x53;
// Bit that turns a make code into its break code.
constexpr uint8_t SCAN_BREAK = 0x80;

// The palmtop's own keys (no PC make code: port 60h is left as it is when they are typed).
constexpr uint16_t KEY_MENU = 0xC800;
constexpr uint16_t KEY_ZOOM = 0xD000;
constexpr uint16_t KEY_CUT = 0xD400;
constexpr uint16_t KEY_COPY = 0xD500;
constexpr uint16_t KEY_PASTE = 0xD600;

// A named key and the key words it gives alone and with Shift, Ctrl and Alt (BIOS service
// 10h forms; Alt wins over Ctrl, Ctrl over Shift, as in the BIOS). `scan` 0: no make code.
struct NamedKey {
    const char *name;
    uint8_t scan;
    uint16_t plain, shift, ctrl, alt;
};

inline constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", 0x1C, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Esc", 0x01, 0x011B, 0x011B, 0x011B, 0x0100},
    {"Tab", 0x0F, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Backspace", 0x0E, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Space", 0x39, 0x3920, 0x3920, 0x3920, 0x3920},
    {"Up", 0x48, 0x4800, 0x4800, 0x8D00, 0x9800},
    {"Down", 0x50, 0x5000, 0x5000, 0x9100, 0xA000},
    {"Left", 0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"Right", 0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"Home", 0x47, 0x4700, 0x4700, 0x7700, 0x9700},
    {"End", 0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"PgUp", 0x49, 0x4900, 0x4900, 0x8400, 0x9900},
    {"PgDn", 0x51, 0x5100, 0x5100, 0x7600, 0xA100},
    {"Ins", 0x52, 0x5200, 0x5200, 0x9200, 0xA200},
    {"Del", 0x53, 0x5300, 0x5300, 0x9300, 0xA300},
    {"F1", 0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x40, 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x43, 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x57, 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x58, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {"Menu", 0, KEY_MENU, KEY_MENU, KEY_MENU, KEY_MENU},
    {"Zoom", 0, KEY_ZOOM, KEY_ZOOM, KEY_ZOOM, KEY_ZOOM},
    {"Cut", 0, KEY_CUT, KEY_CUT, KEY_CUT, KEY_CUT},
    {"Copy", 0, KEY_COPY, KEY_COPY, KEY_COPY, KEY_COPY},
    {"Paste", 0, KEY_PASTE, KEY_PASTE, KEY_PASTE, KEY_PASTE},
};

// Returns the named key (names compared without regard to case), or null.
inline const NamedKey *find_named_key(const char *name, size_t length) {
    for (const NamedKey &key : NAMED_KEYS)
        if (strlen(key.name) == length && strncasecmp(key.name, name, length) == 0) return &key;
    return nullptr;
}

// The key word of a named key with the given shift state.
inline uint16_t named_key_word(const NamedKey &key, uint16_t shift_state) {
    if (shift_state & SHIFT_ALT) return key.alt;
    if (shift_state & SHIFT_CTRL) return key.ctrl;
    if (shift_state & SHIFT_ANY) return key.shift;
    return key.plain;
}

// The US layout of the printable keys: for each scan code from 02h, the character it types
// alone and with Shift (a space: no printable key at that code).
inline constexpr char PLAIN_ROW[] = "1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./";
inline constexpr char SHIFT_ROW[] = "!@#$%^&*()_+  QWERTYUIOP{}  ASDFGHJKL:\"~ |ZXCVBNM<>?";
constexpr uint8_t ROW_FIRST_SCAN = 0x02;
constexpr uint8_t SCAN_SPACE = 0x39;

// Finds the key that types the printable ASCII character `c`: its scan code and whether Shift
// is needed. Returns false for characters no key of the layout types.
inline bool char_key(unsigned char c, uint8_t *scan, bool *shifted) {
    if (c == ' ') {
        *scan = SCAN_SPACE;
        *shifted = false;
        return true;
    }
    if (c <= ' ' || c >= 0x7F) return false;
    for (size_t i = 0; i + 1 < sizeof PLAIN_ROW; i++) {
        if (PLAIN_ROW[i] != ' ' && PLAIN_ROW[i] == (char)c) {
            *scan = (uint8_t)(ROW_FIRST_SCAN + i);
            *shifted = false;
            return true;
        }
        if (SHIFT_ROW[i] != ' ' && SHIFT_ROW[i] == (char)c) {
            *scan = (uint8_t)(ROW_FIRST_SCAN + i);
            *shifted = true;
            return true;
        }
    }
    return false;
}

// The character a printable key types alone (`shifted` false) or with Shift.
inline char scan_char(uint8_t scan, bool shifted) {
    if (scan == SCAN_SPACE) return ' ';
    if (scan < ROW_FIRST_SCAN || scan >= ROW_FIRST_SCAN + sizeof PLAIN_ROW - 1) return 0;
    char c = (shifted ? SHIFT_ROW : PLAIN_ROW)[scan - ROW_FIRST_SCAN];
    return c == ' ' ? 0 : c;
}

// The key word the printable key `scan` gives with the shift state, as the BIOS makes it:
// Alt gives the scan code alone (the digit row and "-" "=" their own codes 78h-83h), Ctrl the
// control character where there is one, Shift the shifted character. Returns 0 when a PC
// keyboard gives no key word for that combination (Ctrl with most digits and punctuation).
inline uint16_t char_key_word(uint8_t scan, uint16_t shift_state) {
    if (scan == SCAN_SPACE) return 0x3920;
    char plain = scan_char(scan, false);
    if (!plain) return 0;
    if (shift_state & SHIFT_ALT) {
        if (scan >= 0x02 && scan <= 0x0D) return (uint16_t)((scan + 0x76) << 8);
        return (uint16_t)(scan << 8);
    }
    if (shift_state & SHIFT_CTRL) {
        if (plain >= 'a' && plain <= 'z') return (uint16_t)(scan << 8 | (plain - 'a' + 1));
        switch (plain) {
        case '[':
            return 0x1A1B;
        case '\\':
            return 0x2B1C;
        case ']':
            return 0x1B1D;
        case '-':
            return 0x0C1F;
        case '6':
            return 0x071E;
        case '2':
            return 0x0300;
        default:
            return 0;
        }
    }
    char c = scan_char(scan, (shift_state & SHIFT_ANY) != 0);
    return (uint16_t)(scan << 8 | (unsigned char)c);
}
