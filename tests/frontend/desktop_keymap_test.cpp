// The desktop window's keyboard mapping: host key presses and the key words, port-60h codes
// and text input they give the palmtop.

#include "frontend/desktop_keymap.h"

#include <gtest/gtest.h>

namespace {

// Feeds SDL scan codes and modifier masks to the keyboard mapping and compares the result with the
// key words and make codes a PC keyboard gives. A press takes one of two paths: desktop_key()
// returns the finished key word, or it returns 0 with text_follows set, and the word comes later
// from desktop_text_key_word() when the character arrives as text input. Modifier keys take
// neither path and only change the shift state, which desktop_shift_bits() derives from the SDL
// mask. Each row of the press table is one test of the first function.
struct PressCase {
    const char *what;
    SDL_Scancode sc;
    unsigned mod;
    uint16_t key_word;
    uint8_t make_code;
    bool text_follows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PressCase; without it a failing row would be printed as raw bytes.
void PrintTo(const PressCase &c, std::ostream *os) {
    *os << c.what;
}

class DesktopPressTest : public ::testing::TestWithParam<PressCase> {};

// A key word of 0 is ambiguous by itself, so text_follows is checked with it: for "a" it is true
// and the character is still to come, for Ctrl+1 it is false and the press gives no word.
TEST_P(DesktopPressTest, GivesThePalmtopKeyWord) {
    const PressCase &c = GetParam();
    DesktopKey key = desktop_key(c.sc, c.mod);
    EXPECT_EQ(key.key_word, c.key_word) << c.what;
    EXPECT_EQ(key.make_code, c.make_code) << c.what;
    EXPECT_EQ(key.text_follows, c.text_follows) << c.what;
    EXPECT_FALSE(key.modifier) << c.what;
}

// The make code follows the physical key and ignores modifiers, while the key word changes with
// them: Shift+F1 is 0x5400 and Shift+F10 is 9 higher in the high byte, 0x5D00, but port 60h shows
// 0x3B and 0x44 as without Shift. On the keypad Shift and NumLock cancel each other, so keypad 2
// with both is the arrow key, 0x5000.
INSTANTIATE_TEST_SUITE_P(
    Keys, DesktopPressTest,
    ::testing::Values(
        PressCase{"F1", SDL_SCANCODE_F1, 0, 0x3B00, 0x3B, false},
        PressCase{"Shift+F1", SDL_SCANCODE_F1, KMOD_LSHIFT, 0x5400, 0x3B, false},
        PressCase{"RShift+F10", SDL_SCANCODE_F10, KMOD_RSHIFT, 0x5D00, 0x44, false},
        PressCase{"Ctrl+F10", SDL_SCANCODE_F10, KMOD_LCTRL, 0x6700, 0x44, false},
        PressCase{"Alt+F3", SDL_SCANCODE_F3, KMOD_LALT, 0x6A00, 0x3D, false},
        PressCase{"Tab", SDL_SCANCODE_TAB, 0, 0x0F09, 0x0F, false},
        PressCase{"Shift+Tab", SDL_SCANCODE_TAB, KMOD_LSHIFT, 0x0F00, 0x0F, false},
        PressCase{"Ctrl+Tab", SDL_SCANCODE_TAB, KMOD_RCTRL, 0x9400, 0x0F, false},
        PressCase{"Ctrl+Down", SDL_SCANCODE_DOWN, KMOD_LCTRL, 0x9100, 0x50, false},
        PressCase{"Esc", SDL_SCANCODE_ESCAPE, 0, 0x011B, 0x01, false},
        PressCase{"Shift+Esc", SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, 0x011B, 0x01, false},
        PressCase{"Enter", SDL_SCANCODE_RETURN, 0, 0x1C0D, 0x1C, false},
        PressCase{"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, 0x1C0D, 0x1C, false},
        PressCase{"Space", SDL_SCANCODE_SPACE, 0, 0x3920, 0x39, false},
        PressCase{"Del", SDL_SCANCODE_DELETE, 0, 0x5300, 0x53, false},
        // The palmtop's own keys.
        PressCase{"F12 Menu", SDL_SCANCODE_F12, 0, 0xC800, 0x58, false},
        PressCase{"F11 Zoom", SDL_SCANCODE_F11, 0, 0xD000, 0x57, false},
        PressCase{"Shift+Del Cut", SDL_SCANCODE_DELETE, KMOD_LSHIFT, 0xD400, 0x53, false},
        PressCase{"Ctrl+Ins Copy", SDL_SCANCODE_INSERT, KMOD_LCTRL, 0xD500, 0x52, false},
        PressCase{"Shift+Ins Paste", SDL_SCANCODE_INSERT, KMOD_RSHIFT, 0xD600, 0x52, false},
        PressCase{"Ctrl+Del", SDL_SCANCODE_DELETE, KMOD_LCTRL, 0x9300, 0x53, false},
        // The keypad Del key without NumLock is Del with port 60h at 53h; with Shift it types
        // "." from that key, which the program tells from the "." key by port 60h.
        PressCase{"keypad Del", SDL_SCANCODE_KP_PERIOD, 0, 0x5300, 0x53, false},
        PressCase{"Shift+keypad Del", SDL_SCANCODE_KP_PERIOD, KMOD_LSHIFT, 0x532E, 0x53, false},
        PressCase{"keypad . with NumLock", SDL_SCANCODE_KP_PERIOD, KMOD_NUM, 0x532E, 0x53, false},
        PressCase{"keypad 8", SDL_SCANCODE_KP_8, 0, 0x4800, 0x48, false},
        PressCase{"keypad 8 with NumLock", SDL_SCANCODE_KP_8, KMOD_NUM, 0x4838, 0x48, false},
        PressCase{"Shift+keypad 2 with NumLock", SDL_SCANCODE_KP_2, KMOD_NUM | KMOD_LSHIFT, 0x5000,
                  0x50, false},
        PressCase{"keypad +", SDL_SCANCODE_KP_PLUS, 0, 0x4E2B, 0x4E, false},
        // Letters: the character comes as text input unless Ctrl or Alt is down.
        PressCase{"a", SDL_SCANCODE_A, 0, 0, 0x1E, true},
        PressCase{"Shift+a", SDL_SCANCODE_A, KMOD_LSHIFT, 0, 0x1E, true},
        PressCase{"Ctrl+c", SDL_SCANCODE_C, KMOD_LCTRL, 0x2E03, 0x2E, false},
        PressCase{"Alt+x", SDL_SCANCODE_X, KMOD_LALT, 0x2D00, 0x2D, false},
        PressCase{"Alt+1", SDL_SCANCODE_1, KMOD_LALT, 0x7800, 0x02, false},
        PressCase{"Ctrl+-", SDL_SCANCODE_MINUS, KMOD_LCTRL, 0x0C1F, 0x0C, false},
        PressCase{"Ctrl+1 (no key word)", SDL_SCANCODE_1, KMOD_LCTRL, 0, 0x02, false},
        PressCase{"period", SDL_SCANCODE_PERIOD, 0, 0, 0x34, true}));

TEST(DesktopModifiers, AreStateOnlyAndMapToTheShiftBits) {
    for (SDL_Scancode sc : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL,
                            SDL_SCANCODE_RALT, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR}) {
        DesktopKey key = desktop_key(sc, 0);
        EXPECT_TRUE(key.modifier) << sc;
        EXPECT_EQ(key.key_word, 0) << sc;
    }
    EXPECT_EQ(desktop_key(SDL_SCANCODE_LALT, 0).make_code, 0x38);
    EXPECT_EQ(desktop_key(SDL_SCANCODE_LCTRL, 0).make_code, 0x1D);
    EXPECT_EQ(desktop_key(SDL_SCANCODE_RSHIFT, 0).make_code, 0x36);
    EXPECT_EQ(desktop_shift_bits(KMOD_RSHIFT), 0x01);
    // Left Shift 0x02, Ctrl 0x04 and Alt 0x08 add up to 0x0E; NumLock and CapsLock are in the mask
    // to show that they add no bits.
    EXPECT_EQ(desktop_shift_bits(KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_NUM | KMOD_CAPS),
              0x0E);
}

// The high byte is the scan code of the key that carries the character and the low byte is the
// character itself, so "." and ">" share 0x34. 0xE9 and 0x7F have no key here and give 0.
TEST(DesktopText, CharactersTakeTheScanCodeOfTheirKey) {
    const struct {
        unsigned char c;
        uint16_t key_word;
    } cases[] = {{'a', 0x1E61}, {'A', 0x1E41},  {'.', 0x342E}, {'>', 0x343E}, {'~', 0x297E},
                 {' ', 0x3920}, {'\\', 0x2B5C}, {'0', 0x0B30}, {0xE9, 0},     {0x7F, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(desktop_text_key_word(c.c), c.key_word) << (int)c.c;
}

} // namespace
