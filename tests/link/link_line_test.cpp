// The UART driver against a simulated UART and a scripted linked machine: port programming,
// the three line disciplines in both directions, half-rate, the missing cable, the Alt abort
// and the busy indicator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "app/app_state.h"
#include "app/status_line.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "link/scripted_peer.h"
#include "lists/file_list.h"
#include "palmtop/screen.h"

namespace {

void start(int mode, bool half_rate) {
    reset_app_state();
    reset_link_state();
    link_settings = LinkSettings{};
    scripted::reset(mode, half_rate);
    scripted::attach();
    status_message[0] = 0;
}

std::vector<uint8_t> mcr_writes() {
    std::vector<uint8_t> values;
    for (auto &w : scripted::peer.writes)
        if (w.port == UART_MODEM_CONTROL) values.push_back(w.value);
    return values;
}

class LinkDiscipline : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Every byte value goes out and comes back whole in each discipline, with and without
// half-rate, and the peer sees exactly the units the discipline prescribes.
TEST_P(LinkDiscipline, EveryByteValueCrossesBothWays) {
    auto [mode, half_rate] = GetParam();
    start(mode, half_rate);
    link_open();
    scripted::expect_bytes(256);
    std::vector<uint8_t> back;
    for (int v = 0; v < 256; v++)
        back.push_back(static_cast<uint8_t>(255 - v));
    scripted::send_bytes(back);

    for (int v = 0; v < 256; v++)
        link_send_byte(static_cast<uint8_t>(v));
    std::vector<uint8_t> got;
    for (int v = 0; v < 256; v++)
        got.push_back(link_receive_byte());

    EXPECT_EQ(link_state.link_ok, 0xFF);
    EXPECT_TRUE(scripted::script_done());
    ASSERT_EQ(scripted::peer.received.size(), 256u);
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(scripted::peer.received[v], v);
    EXPECT_EQ(got, back);
    EXPECT_EQ(scripted::peer.units_received.size(), half_rate ? 512u : 256u);
    EXPECT_EQ(status_message[0], 0);
}

INSTANTIATE_TEST_SUITE_P(AllModes, LinkDiscipline,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()));

// link_open writes the UART set-up in order, with DTR and RTS on except in X1 mode, drains
// stale input, and leaves an open port alone until the idle work has closed it.
TEST(LinkOpen, ProgramsTheUartOncePerBurst) {
    struct Case {
        int mode;
        uint16_t speed;
        uint8_t mcr;
    } cases[] = {{LINK_WIDE, 1, 0x0B}, {LINK_NARROW, 3, 0x0B}, {LINK_X1, 5, 0x08}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        start(c.mode, false);
        link_settings.link_speed = c.speed;
        scripted::peer.stale_input = {0x12, 0x34, 0x56};
        link_open();
        std::vector<std::pair<uint16_t, uint8_t>> expected = {
            {0x3F9, 0x00}, {0x3FB, 0x83}, {0x3F8, uint8_t(c.speed)},
            {0x3F9, 0x00}, {0x3FB, 0x03}, {0x3FC, c.mcr}};
        std::vector<std::pair<uint16_t, uint8_t>> seen;
        for (auto &w : scripted::peer.writes)
            seen.push_back({w.port, w.value});
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(scripted::peer.stale_input.empty());
        EXPECT_EQ(app.mcr_shadow, c.mcr);
        EXPECT_EQ(app.link_port_open, 0xFF);
        EXPECT_EQ(link_state.link_ok, 0xFF);

        // A speed chosen while the port is open waits for the idle work to close it.
        link_settings.link_speed = 3;
        link_state.link_ok = 0;
        link_open();
        EXPECT_EQ(scripted::peer.writes.size(), expected.size());
        EXPECT_EQ(link_state.link_ok, 0xFF);
        app.link_port_open = 0;
        link_open();
        ASSERT_EQ(scripted::peer.writes.size(), 2 * expected.size());
        EXPECT_EQ(scripted::peer.writes[expected.size() + 2].value, 3);
    }
}

// Wide mode without a cable puts "Cannot Connect." on the status line and fails at once, in
// both directions.
TEST(LinkWide, NoCableCannotConnect) {
    for (int receive = 0; receive < 2; receive++) {
        SCOPED_TRACE(receive);
        start(LINK_WIDE, false);
        scripted::peer.cable = false;
        link_open();
        if (receive)
            link_receive_byte();
        else
            link_send_byte(0x41);
        EXPECT_EQ(link_state.link_ok, 0);
        EXPECT_STREQ(status_message, "Cannot Connect.");
        EXPECT_LT(scripted::peer.polls, 10);
    }
}

// A Wide wait for a byte ends with "Cannot Connect." as soon as the cable is pulled (or the
// linked machine goes away) while the program waits, rather than waiting for Alt.
TEST(LinkWide, CablePulledWhileWaitingForAByteCannotConnect) {
    start(LINK_WIDE, false);
    link_open();
    scripted::peer.unplug_after_polls = scripted::peer.polls + 500;
    link_receive_byte();
    EXPECT_EQ(link_state.link_ok, 0);
    EXPECT_STREQ(status_message, "Cannot Connect.");
    EXPECT_FALSE(scripted::peer.alt);
    EXPECT_LT(scripted::peer.polls, 5000);
}

// Narrow mode cannot see a missing cable: the wait lasts until Alt is held, and then fails
// without a message; the steps after it no longer wait.
TEST(LinkNarrow, NoCableWaitsUntilAlt) {
    start(LINK_NARROW, false);
    scripted::peer.cable = false;
    scripted::peer.alt_after_polls = 5000;
    link_open();
    link_send_byte(0x41);
    EXPECT_EQ(link_state.link_ok, 0);
    EXPECT_GE(scripted::peer.polls, 5000);
    EXPECT_EQ(status_message[0], 0);
    long polls = scripted::peer.polls;
    for (int i = 0; i < 10; i++)
        link_receive_byte();
    EXPECT_LT(scripted::peer.polls - polls, 40);
}

// Holding Alt ends a wait in every discipline; nothing is reported on the status line.
TEST(LinkAbort, AltEndsTheWaitInEveryMode) {
    for (int mode : {LINK_WIDE, LINK_NARROW, LINK_X1}) {
        SCOPED_TRACE(mode);
        start(mode, false);
        link_open();
        scripted::peer.alt_after_polls = 300; // the peer stays silent: nothing scripted
        link_receive_byte();
        EXPECT_EQ(link_state.link_ok, 0);
        EXPECT_EQ(status_message[0], 0);
    }
}

// In half-rate the byte A7h goes as the units A7h and 0Ah, and the units A7h and 0Ah are
// formed into A7h again: only the low four bits of each unit count.
TEST(LinkHalfRate, ByteGoesAsTwoUnits) {
    for (int mode : {LINK_WIDE, LINK_NARROW, LINK_X1}) {
        SCOPED_TRACE(mode);
        start(mode, true);
        link_open();
        scripted::expect_bytes(1);
        link_send_byte(0xA7);
        EXPECT_EQ(scripted::peer.units_received, (std::vector<uint8_t>{0xA7, 0x0A}));

        // The peer sends raw units: A7h (low half 7) and 0Ah (high half A).
        scripted::peer.half_rate = false;
        scripted::send_bytes({0xA7, 0x0A});
        EXPECT_EQ(link_receive_byte(), 0xA7);
        // Upper bits of the second unit are dropped as well.
        scripted::send_bytes({0xF3, 0x5C});
        EXPECT_EQ(link_receive_byte(), 0xC3);
        EXPECT_EQ(link_state.link_ok, 0xFF);
        EXPECT_TRUE(scripted::script_done());
    }
}

// In X1 mode sending 00h with DTR already off flips RTS eight times and never DTR; every
// write changes exactly one of the two lines and DTR holds the bit just sent.
TEST(LinkX1, EachBitChangesOneLine) {
    start(LINK_X1, false);
    link_open();
    ASSERT_EQ(app.mcr_shadow & MCR_DTR, 0);
    scripted::expect_bytes(2);
    size_t before = mcr_writes().size();
    link_send_unit(0x00);
    std::vector<uint8_t> writes = mcr_writes();
    ASSERT_EQ(writes.size() - before, 8u);
    uint8_t previous = 0x08;
    for (size_t i = before; i < writes.size(); i++) {
        EXPECT_EQ(writes[i] & MCR_DTR, 0);
        EXPECT_EQ((writes[i] ^ previous) & (MCR_DTR | MCR_RTS), MCR_RTS);
        previous = writes[i];
    }

    before = writes.size();
    link_send_unit(0xB4); // 1011 0100
    writes = mcr_writes();
    ASSERT_EQ(writes.size() - before, 8u);
    for (int bit = 7; bit >= 0; bit--) {
        uint8_t w = writes[before + 7 - bit];
        EXPECT_EQ(w & MCR_DTR, (0xB4 >> bit) & 1);
        uint8_t changed = (w ^ previous) & (MCR_DTR | MCR_RTS);
        EXPECT_TRUE(changed == MCR_DTR || changed == MCR_RTS);
        previous = w;
    }
    EXPECT_EQ(scripted::peer.received, (std::vector<uint8_t>{0x00, 0xB4}));
}

// The busy indicator alternates image B and image A at one place near the middle of the
// active window, and asks for a re-read of the windows.
TEST(BusyIndicator, AlternatesTwoImagesAtTheActiveWindow) {
    static const uint16_t image_a[17] = {0xFFFE, 0xFFFE, 0x4004, 0x4004, 0x2FE8, 0x1390,
                                         0x0D60, 0x0280, 0x0280, 0x0D60, 0x1110, 0x2108,
                                         0x4384, 0x5FF4, 0x4004, 0xFFFE, 0xFFFE};
    static const uint16_t image_b[17] = {0x0000, 0x0000, 0xC003, 0xF00F, 0xCC33, 0xC663,
                                         0xC243, 0xC183, 0xDE7B, 0xDDBB, 0xDA5B, 0xD66B,
                                         0xCC33, 0xF00F, 0xC003, 0x0000, 0x0000};
    auto shows = [](int x, const uint16_t *rows) {
        const Pixel *pixels = screen_pixels();
        for (int r = 0; r < 17; r++)
            for (int c = 0; c < 16; c++) {
                int want = (rows[r] >> (15 - c)) & 1;
                if ((pixels[(92 + r) * SCREEN_WIDTH + x + c] != 0) != (want != 0)) return false;
            }
        return true;
    };
    struct Case {
        uint8_t split, side;
        int x;
    } cases[] = {{0, 0, 304}, {0, 1, 304}, {1, 0, 144}, {1, 1, 464}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        start(LINK_WIDE, false);
        screen_reset();
        list_settings.split = c.split;
        list_settings.side = c.side;
        app.run_state = 0;
        advance_busy_indicator();
        EXPECT_TRUE(shows(c.x, image_b));
        EXPECT_EQ(app.run_state, 1);
        advance_busy_indicator();
        EXPECT_TRUE(shows(c.x, image_a));
        advance_busy_indicator();
        EXPECT_TRUE(shows(c.x, image_b));
    }
}

} // namespace
