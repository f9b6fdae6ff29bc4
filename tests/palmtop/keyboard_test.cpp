// The BIOS keyboard buffer, the key codes the System Manager delivers, the shift state and the
// I/O ports.
#include <gtest/gtest.h>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr.h"

namespace {

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        system_manager_reset();
        screen_reset();
        palmtop_set_host({});
    }
};

uint16_t head() {
    return bios_peek_word(BIOS_KEY_HEAD);
}
uint16_t tail() {
    return bios_peek_word(BIOS_KEY_TAIL);
}

TEST_F(Keyboard, PushPutsTheWordAtTheTailInOrder) {
    EXPECT_EQ(head(), 0x1E);
    EXPECT_EQ(tail(), 0x1E);
    EXPECT_EQ(bios_push_key(0x1E61), 0);
    EXPECT_EQ(bios_push_key(0x3B00), 0);
    EXPECT_EQ(head(), 0x1E);
    EXPECT_EQ(tail(), 0x22);
    EXPECT_EQ(bios_peek_word(0x1E), 0x1E61);
    EXPECT_EQ(bios_peek_word(0x20), 0x3B00);
    EXPECT_EQ(sm_key_waiting(), 0x61); // the oldest key, not taken
    EXPECT_EQ(head(), 0x1E);
}

TEST_F(Keyboard, TailWrapsFromTheLastSlotToTheFirst) {
    bios_poke_word(BIOS_KEY_HEAD, 0x3C);
    bios_poke_word(BIOS_KEY_TAIL, 0x3C);
    EXPECT_EQ(bios_push_key(0x1C0D), 0);
    EXPECT_EQ(bios_peek_word(0x3C), 0x1C0D);
    EXPECT_EQ(tail(), 0x1E);
    EXPECT_EQ(bios_push_key(0x011B), 0);
    EXPECT_EQ(tail(), 0x20);
    // Both keys come out in order, the head wrapping the same way.
    EventRecord record{};
    sm_get_event(&record);
    EXPECT_EQ(record.key, 0x0D);
    EXPECT_EQ(head(), 0x1E);
    sm_get_event(&record);
    EXPECT_EQ(record.key, 0x1B);
    EXPECT_EQ(head(), 0x20);
}

TEST_F(Keyboard, FullBufferDropsTheKeyAndKeepsTheOthers) {
    // 16 slots hold 15 keys: the tail may never run into the head.
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(bios_push_key(uint16_t(0x1E61 + i)), 0) << i;
    EXPECT_EQ(bios_push_key(0x2C7A), 1);
    palmtop_type_key(0x2C7A); // the front-end's keys are dropped the same way
    EXPECT_EQ(tail(), 0x3C);
    EventRecord record{};
    for (int i = 0; i < 15; i++) {
        sm_get_event(&record);
        ASSERT_EQ(record.kind, EVENT_KEY);
        EXPECT_EQ(record.key, 0x61 + i);
    }
    sm_get_event(&record);
    EXPECT_EQ(record.kind, EVENT_NONE);
}

TEST_F(Keyboard, PointersOutsideTheBufferEmptyItInsteadOfWritingElsewhere) {
    bios_poke_word(BIOS_KEY_TAIL, 0x50); // would aim the next key at other BIOS data
    EXPECT_EQ(bios_push_key(0x1E61), 0);
    EXPECT_EQ(head(), 0x1E);
    EXPECT_EQ(tail(), 0x20);
    EXPECT_EQ(bios_peek_word(0x50), 0);
    EXPECT_EQ(sm_key_waiting(), 0x61);
    bios_poke_word(BIOS_KEY_HEAD, 0x1F); // odd: not a slot
    EXPECT_EQ(sm_key_waiting(), 0);
    EXPECT_EQ(head(), 0x1E);
}

TEST(KeyDelivery, CharacterScanAndUnchangedWords) {
    struct Case {
        uint16_t word, delivered;
    } cases[] = {
        {0x1E61, 0x0061},                   // a
        {0x1E41, 0x0041},                   // A
        {0x2E03, 0x0003},                   // Ctrl+C
        {0x1C0D, 0x000D},                   // Enter
        {0x011B, 0x001B},                   // Esc
        {0x002C, 0x002C},                   // a pushed character without scan code
        {0x3B00, 0x3B00},                   // F1
        {0x5300, 0x5300},                   // Del
        {0x53E0, 0x5300},                   // grey Del
        {0x48E0, 0x4800},                   // grey Up
        {0xC800, 0xC800},                   // the menu key
        {0x7E83, 0x7E83},                   // the program's pseudo keys stay as they are
        {0xFE83, 0xFE83}, {0x00E0, 0x00E0}, // a character E0h without scan code
        {0x0000, 0x0000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(key_delivery_code(c.word), c.delivered) << std::hex << c.word;
}

TEST_F(Keyboard, EventCarriesDeliveredKeyAndScanCode) {
    palmtop_type_key(0x1E61);
    palmtop_type_key(0x4400);
    EventRecord record{};
    sm_get_event(&record);
    EXPECT_EQ(record.kind, EVENT_KEY);
    EXPECT_EQ(record.key, 0x61);
    EXPECT_EQ(record.key2, 0x1E);
    EXPECT_EQ(sm_key_waiting(), 0x4400);
    sm_get_event(&record);
    EXPECT_EQ(record.key, 0x4400);
    EXPECT_EQ(sm_key_waiting(), 0);
}

TEST_F(Keyboard, ShiftStatePortsAndVideoMode) {
    palmtop_set_shift_state(SHIFT_ALT | SHIFT_LEFT);
    EXPECT_EQ(sm_shift_state(), SHIFT_ALT | SHIFT_LEFT);
    palmtop_set_port60(0x53);
    EXPECT_EQ(port_in(0x60), 0x53);
    palmtop_set_port60(0xB8); // Alt released
    EXPECT_EQ(port_in(0x60), 0xB8);
    EXPECT_EQ(port_in(0x61), 0xFF);
    port_out(0x61, 0x12); // ignored
    EXPECT_EQ(port_in(0x61), 0xFF);

    bios_set_video_mode(3);
    EXPECT_TRUE(screen_text_mode());
    bios_set_video_mode(0x12);
    EXPECT_FALSE(screen_text_mode());
    EXPECT_EQ(bios_video_mode(), 0x12);
}

TEST_F(Keyboard, TimerTicksCountFromMidnight) {
    uint32_t ticks =
        bios_peek_word(BIOS_TIMER_TICKS) | uint32_t(bios_peek_word(BIOS_TIMER_TICKS + 2)) << 16;
    EXPECT_LE(ticks, 1573040u);     // ticks in a day at 18.2 Hz
    EXPECT_EQ(bios_peek(0x100), 0); // outside the data area
}

} // namespace
