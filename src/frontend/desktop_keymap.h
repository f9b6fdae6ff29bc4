// The desktop window's keyboard: which key word and port-60h make code a key press on the
// host's keyboard gives the palmtop, including the palmtop's own keys (Menu, Zoom, Cut, Copy,
// Paste) on free PC keys. Printable keys without Ctrl or Alt leave the character to the text
// input that follows the press.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include "frontend/pc_keyboard.h"

// What one key press gives.
struct DesktopKey {
    uint16_t key_word = 0;     // 0: no key word from the press itself
    uint8_t make_code = 0;     // the PC make code port 60h shows while it is down (0: none)
    bool text_follows = false; // the character arrives as text input (printable, no Ctrl/Alt)
    bool modifier = false;     // Shift, Ctrl, Alt and the lock keys: state only
};

// Shift-state bits of the host's modifier state.
inline uint16_t desktop_shift_bits(unsigned mod) {
    uint16_t bits = 0;
    if (mod & KMOD_RSHIFT) bits |= SHIFT_RIGHT;
    if (mod & KMOD_LSHIFT) bits |= SHIFT_LEFT;
    if (mod & KMOD_CTRL) bits |= SHIFT_CTRL;
    if (mod & KMOD_ALT) bits |= SHIFT_ALT;
    return bits;
}

// The PC make code of a host key (set 1; the grey keys without their E0h prefix), 0 if none.
inline uint8_t desktop_make_code(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        static const uint8_t LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return LETTERS[sc - SDL_SCANCODE_A];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
        return (uint8_t)(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return (uint8_t)(0x3B + (sc - SDL_SCANCODE_F1));
    switch (sc) {
    case SDL_SCANCODE_RETURN:
        return 0x1C;
    case SDL_SCANCODE_ESCAPE:
        return 0x01;
    case SDL_SCANCODE_BACKSPACE:
        return 0x0E;
    case SDL_SCANCODE_TAB:
        return 0x0F;
    case SDL_SCANCODE_SPACE:
        return 0x39;
    case SDL_SCANCODE_MINUS:
        return 0x0C;
    case SDL_SCANCODE_EQUALS:
        return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
        return 0x2B;
    case SDL_SCANCODE_NONUSHASH:
        return 0x2B;
    case SDL_SCANCODE_SEMICOLON:
        return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
        return 0x28;
    case SDL_SCANCODE_GRAVE:
        return 0x29;
    case SDL_SCANCODE_COMMA:
        return 0x33;
    case SDL_SCANCODE_PERIOD:
        return 0x34;
    case SDL_SCANCODE_SLASH:
        return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0x56;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x3A;
    case SDL_SCANCODE_F11:
        return 0x57;
    case SDL_SCANCODE_F12:
        return 0x58;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x46;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x45;
    case SDL_SCANCODE_INSERT:
        return 0x52;
    case SDL_SCANCODE_HOME:
        return 0x47;
    case SDL_SCANCODE_PAGEUP:
        return 0x49;
    case SDL_SCANCODE_DELETE:
        return 0x53;
    case SDL_SCANCODE_END:
        return 0x4F;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x51;
    case SDL_SCANCODE_RIGHT:
        return 0x4D;
    case SDL_SCANCODE_LEFT:
        return 0x4B;
    case SDL_SCANCODE_DOWN:
        return 0x50;
    case SDL_SCANCODE_UP:
        return 0x48;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x37;
    case SDL_SCANCODE_KP_MINUS:
        return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x4E;
    case SDL_SCANCODE_KP_ENTER:
        return 0x1C;
    case SDL_SCANCODE_KP_1:
        return 0x4F;
    case SDL_SCANCODE_KP_2:
        return 0x50;
    case SDL_SCANCODE_KP_3:
        return 0x51;
    case SDL_SCANCODE_KP_4:
        return 0x4B;
    case SDL_SCANCODE_KP_5:
        return 0x4C;
    case SDL_SCANCODE_KP_6:
        return 0x4D;
    case SDL_SCANCODE_KP_7:
        return 0x47;
    case SDL_SCANCODE_KP_8:
        return 0x48;
    case SDL_SCANCODE_KP_9:
        return 0x49;
    case SDL_SCANCODE_KP_0:
        return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x53;
    case SDL_SCANCODE_LCTRL:
        return SCAN_CTRL;
    case SDL_SCANCODE_RCTRL:
        return SCAN_CTRL;
    case SDL_SCANCODE_LSHIFT:
        return SCAN_LEFT_SHIFT;
    case SDL_SCANCODE_RSHIFT:
        return SCAN_RIGHT_SHIFT;
    case SDL_SCANCODE_LALT:
        return SCAN_ALT;
    case SDL_SCANCODE_RALT:
        return SCAN_ALT;
    default:
        return 0;
    }
}

// Returns the named key by its name in the key table.
inline const NamedKey &desktop_named(const char *name) {
    return *find_named_key(name, strlen(name));
}

// The named key a host key stands for (cursor block, F-keys, Enter, Esc, Tab, Backspace,
// Space), or null.
inline const NamedKey *desktop_named_key(SDL_Scancode sc) {
    static const struct {
        SDL_Scancode sc;
        const char *name;
    } NAMED[] = {{SDL_SCANCODE_RETURN, "Enter"},  {SDL_SCANCODE_ESCAPE, "Esc"},
                 {SDL_SCANCODE_TAB, "Tab"},       {SDL_SCANCODE_BACKSPACE, "Backspace"},
                 {SDL_SCANCODE_SPACE, "Space"},   {SDL_SCANCODE_UP, "Up"},
                 {SDL_SCANCODE_DOWN, "Down"},     {SDL_SCANCODE_LEFT, "Left"},
                 {SDL_SCANCODE_RIGHT, "Right"},   {SDL_SCANCODE_HOME, "Home"},
                 {SDL_SCANCODE_END, "End"},       {SDL_SCANCODE_PAGEUP, "PgUp"},
                 {SDL_SCANCODE_PAGEDOWN, "PgDn"}, {SDL_SCANCODE_INSERT, "Ins"},
                 {SDL_SCANCODE_DELETE, "Del"},    {SDL_SCANCODE_F1, "F1"},
                 {SDL_SCANCODE_F2, "F2"},         {SDL_SCANCODE_F3, "F3"},
                 {SDL_SCANCODE_F4, "F4"},         {SDL_SCANCODE_F5, "F5"},
                 {SDL_SCANCODE_F6, "F6"},         {SDL_SCANCODE_F7, "F7"},
                 {SDL_SCANCODE_F8, "F8"},         {SDL_SCANCODE_F9, "F9"},
                 {SDL_SCANCODE_F10, "F10"}};
    for (const auto &n : NAMED)
        if (n.sc == sc) return &desktop_named(n.name);
    return nullptr;
}

// The keypad: with NumLock (or Shift without it) the digits and "." with the keypad's scan
// codes, otherwise the cursor block; the keypad Del key is 5300h with port 60h at 53h, and
// with Shift it types "." as 532Eh.
inline bool desktop_keypad_key(SDL_Scancode sc, unsigned mod, DesktopKey *key) {
    static const struct {
        SDL_Scancode sc;
        char digit;
        const char *name;
    } PAD[] = {{SDL_SCANCODE_KP_0, '0', "Ins"},     {SDL_SCANCODE_KP_1, '1', "End"},
               {SDL_SCANCODE_KP_2, '2', "Down"},    {SDL_SCANCODE_KP_3, '3', "PgDn"},
               {SDL_SCANCODE_KP_4, '4', "Left"},    {SDL_SCANCODE_KP_5, '5', nullptr},
               {SDL_SCANCODE_KP_6, '6', "Right"},   {SDL_SCANCODE_KP_7, '7', "Home"},
               {SDL_SCANCODE_KP_8, '8', "Up"},      {SDL_SCANCODE_KP_9, '9', "PgUp"},
               {SDL_SCANCODE_KP_PERIOD, '.', "Del"}};
    uint16_t shift = desktop_shift_bits(mod);
    uint8_t make = desktop_make_code(sc);
    for (const auto &p : PAD) {
        if (p.sc != sc) continue;
        key->make_code = make;
        bool digits = ((mod & KMOD_NUM) != 0) != ((shift & SHIFT_ANY) != 0);
        if (shift & (SHIFT_CTRL | SHIFT_ALT)) digits = false;
        if (digits)
            key->key_word = (uint16_t)(make << 8 | (unsigned char)p.digit);
        else if (p.name)
            key->key_word = named_key_word(desktop_named(p.name), shift);
        return true;
    }
    static const struct {
        SDL_Scancode sc;
        char c;
    } OPS[] = {{SDL_SCANCODE_KP_PLUS, '+'},
               {SDL_SCANCODE_KP_MINUS, '-'},
               {SDL_SCANCODE_KP_MULTIPLY, '*'},
               {SDL_SCANCODE_KP_DIVIDE, '/'}};
    for (const auto &o : OPS) {
        if (o.sc != sc) continue;
        key->make_code = make;
        key->key_word = (shift & SHIFT_ALT) ? (uint16_t)(make << 8)
                                            : (uint16_t)(make << 8 | (unsigned char)o.c);
        return true;
    }
    if (sc == SDL_SCANCODE_KP_ENTER) {
        key->make_code = make;
        key->key_word = named_key_word(desktop_named("Enter"), shift);
        return true;
    }
    return false;
}

// What pressing host key `sc` with modifier state `mod` gives the palmtop. The palmtop's own
// keys sit on keys the program has no other use for: Menu F12 (and Alt tapped alone, handled
// by the window), Zoom F11, Cut Shift+Del, Copy Ctrl+Ins, Paste Shift+Ins (grey keys only).
inline DesktopKey desktop_key(SDL_Scancode sc, unsigned mod) {
    DesktopKey key;
    uint16_t shift = desktop_shift_bits(mod);
    key.make_code = desktop_make_code(sc);
    switch (sc) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_MODE:
        key.modifier = true;
        return key;
    default:
        break;
    }
    bool only_shift = (shift & SHIFT_ANY) && !(shift & (SHIFT_CTRL | SHIFT_ALT));
    bool only_ctrl = (shift & SHIFT_CTRL) && !(shift & (SHIFT_ANY | SHIFT_ALT));
    if (sc == SDL_SCANCODE_F12) {
        key.key_word = KEY_MENU;
        return key;
    }
    if (sc == SDL_SCANCODE_F11) {
        key.key_word = KEY_ZOOM;
        return key;
    }
    if (sc == SDL_SCANCODE_DELETE && only_shift) {
        key.key_word = KEY_CUT;
        return key;
    }
    if (sc == SDL_SCANCODE_INSERT && only_ctrl) {
        key.key_word = KEY_COPY;
        return key;
    }
    if (sc == SDL_SCANCODE_INSERT && only_shift) {
        key.key_word = KEY_PASTE;
        return key;
    }
    if (desktop_keypad_key(sc, mod, &key)) return key;
    if (const NamedKey *named = desktop_named_key(sc)) {
        key.key_word = named_key_word(*named, shift);
        return key;
    }
    if (key.make_code && scan_char(key.make_code, false)) {
        if (shift & (SHIFT_CTRL | SHIFT_ALT))
            key.key_word = char_key_word(key.make_code, shift);
        else
            key.text_follows = true;
    }
    return key;
}

// The key word for one character of text input: the US scan code of the key that types it
// and the character; 0 for characters beyond ASCII or without a key.
inline uint16_t desktop_text_key_word(unsigned char c) {
    uint8_t scan = 0;
    bool shifted = false;
    if (!char_key(c, &scan, &shifted)) return 0;
    return (uint16_t)(scan << 8 | c);
}
