// The COM1 registers as the program uses them, against a raw virtual-cable peer in the test, with
// nothing attached, and over a pseudo-terminal as serial device.

#include "palmtop/cable.h"
#include "palmtop/palmtop.h"
#include "palmtop/uart.h"
#include "support/raw_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t DATA = 0x3F8, IER = 0x3F9, IIR = 0x3FA, LCR = 0x3FB, MCR = 0x3FC, LSR = 0x3FD,
                   MSR = 0x3FE;

// The register writes with which the program opens the port for a request.
void program_port(uint8_t divisor, uint8_t mcr) {
    uart_port_out(IER, 0);
    uart_port_out(LCR, 0x83);
    uart_port_out(DATA, divisor);
    uart_port_out(IER, 0);
    uart_port_out(LCR, 0x03);
    uart_port_out(MCR, mcr);
}

// Polls the modem status (each poll waits up to a millisecond) until its upper bits are `high`;
// returns the last value read.
uint8_t msr_until(uint8_t high) {
    uint8_t msr = 0;
    for (int i = 0; i < 3000; i++) {
        msr = uart_port_in(MSR);
        if ((msr & 0xF0) == high) break;
    }
    return msr;
}

bool data_ready_within_bound() {
    for (int i = 0; i < 2000; i++)
        if (uart_port_in(LSR) & 0x01) return true;
    return false;
}

// A listening unix socket in a temporary directory plays the other machine.
class UartCableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kelvar-uart-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/com1.sock";
        listener = listen_at(path);
        PalmtopOptions options;
        options.cable = "unix:" + path;
        std::string error;
        ASSERT_EQ(uart_configure(options, &error), 0) << error;
    }
    void TearDown() override {
        uart_shutdown();
        if (peer >= 0) close(peer);
        if (listener >= 0) close(listener);
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    static int listen_at(const std::string &where) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        snprintf(un.sun_path, sizeof(un.sun_path), "%s", where.c_str());
        unlink(where.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&un), sizeof(un)), 0);
        EXPECT_EQ(listen(fd, 1), 0);
        return fd;
    }
    // Accepts the palmtop's connection, polling the UART meanwhile.
    void accept_peer() {
        for (int i = 0; i < 3000 && peer < 0; i++) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 0) == 1)
                peer = accept(listener, nullptr, nullptr);
            else
                uart_port_in(MSR);
        }
        ASSERT_GE(peer, 0);
    }
    std::string dir, path;
    int listener = -1;
    int peer = -1;
};

// The fixture's listener maker for tests that need several listeners.
struct UartCableTestAccess : UartCableTest {
    using UartCableTest::listen_at;
};

TEST_F(UartCableTest, ProgrammingConnectsAndMcrLinesTravelAsLineFrames) {
    // Configuring alone does not plug the cable in.
    EXPECT_TRUE(nothing_waiting(listener));
    EXPECT_EQ(uart_port_in(MSR), 0x00);

    program_port(1, 0x0B);
    accept_peer();
    // Line byte at connect (MCR still 0), then DTR+RTS from the MCR write; a data byte; an MCR
    // write that leaves DTR and RTS alone sends nothing; OUT2 and loopback never travel.
    uart_port_out(DATA, 0x41);
    uart_port_out(MCR, 0x0B);
    uart_port_out(MCR, 0x1B);
    uart_port_out(MCR, 0x09);
    uart_port_out(MCR, 0x0A);
    uart_port_out(MCR, 0x08);
    std::vector<uint8_t> expected = {0x4C, 0x00, 0x4C, 0x03, 0x44, 0x41,
                                     0x4C, 0x01, 0x4C, 0x02, 0x4C, 0x00};
    EXPECT_EQ(read_bytes(peer, expected.size()), expected);
    EXPECT_TRUE(nothing_waiting(peer));
    EXPECT_EQ(uart_port_in(MCR), 0x08);
}

TEST_F(UartCableTest, ModemStatusFollowsThePeersLineByteWithDeltas) {
    program_port(1, 0x0B);
    accept_peer();
    // Connected but the peer has said nothing yet: all lines off.
    EXPECT_EQ(uart_port_in(MSR) & 0xF0, 0x00);

    struct Step {
        uint8_t line_byte;
        uint8_t msr; // the first reading: lines and the delta bits of the change
    };
    // Peer DTR -> DSR (bit 5) and DCD (bit 7); peer RTS -> CTS (bit 4); RI (bit 6) stays off.
    const Step steps[] = {
        {0x03, 0xB0 | 0x0B}, {0x01, 0xA0 | 0x01}, {0x02, 0x10 | 0x0B},
        {0x00, 0x00 | 0x01}, {0x01, 0xA0 | 0x0A},
    };
    for (const Step &step : steps) {
        write_bytes(peer, {0x4C, step.line_byte});
        uint8_t msr = msr_until(step.msr & 0xF0);
        EXPECT_EQ(msr, step.msr) << int(step.line_byte);
        // The delta bits are cleared by the reading.
        EXPECT_EQ(uart_port_in(MSR), step.msr & 0xF0) << int(step.line_byte);
    }

    // Two changes between readings: the lines are back as before, but the deltas show it.
    write_bytes(peer, {0x4C, 0x03, 0x4C, 0x01});
    uint8_t msr = 0;
    for (int i = 0; i < 3000 && (msr & 0x0F) == 0; i++)
        msr = uart_port_in(MSR);
    EXPECT_EQ(msr & 0xF0, 0xA0);
    EXPECT_EQ(msr & 0x01, 0x01);
}

TEST_F(UartCableTest, ReceivedBytesSetDataReadyUntilRead) {
    program_port(1, 0x0B);
    accept_peer();
    EXPECT_EQ(uart_port_in(LSR), 0x60); // transmitter empty, nothing received
    EXPECT_EQ(uart_port_in(IIR), 0x01);

    write_bytes(peer, {0x44, 0x5A, 0x44, 0x44});
    ASSERT_TRUE(data_ready_within_bound());
    EXPECT_EQ(uart_port_in(LSR), 0x61);
    EXPECT_EQ(uart_port_in(DATA), 0x5A);
    ASSERT_TRUE(data_ready_within_bound());
    EXPECT_EQ(uart_port_in(DATA), 0x44);
    EXPECT_EQ(uart_port_in(LSR) & 0x01, 0x00);
    // With nothing new the data register keeps its last byte.
    EXPECT_EQ(uart_port_in(DATA), 0x44);

    // The drain loop of the port's opening empties stale input.
    write_bytes(peer, {0x44, 1, 0x44, 2, 0x44, 3});
    ASSERT_TRUE(data_ready_within_bound());
    int drained = 0;
    for (int i = 0; i < 3000 && drained < 3; i++)
        if (uart_port_in(LSR) & 0x01) {
            uart_port_in(DATA);
            drained++;
        }
    EXPECT_EQ(drained, 3);
    EXPECT_EQ(uart_port_in(LSR) & 0x01, 0x00);
}

// Reads a status register that has nothing new until a read waits for the cable; false when
// none does within the bound (the port would spin).
bool quiet_reads_start_waiting(uint16_t port) {
    unsigned waits = uart_status_waits();
    for (int i = 0; i < 1000000; i++) {
        uart_port_in(port);
        if (uart_status_waits() != waits) return true;
    }
    return false;
}

// The status reads right after the line was busy return at once, however slow the host:
// the program's Wide send reads the modem status before every unit and finds nothing new.
// Reads that go on finding nothing then wait, so that a long wait gives the processor away.
TEST_F(UartCableTest, QuietStatusReadsWaitOnlyOnceTheLineHasBeenQuiet) {
    program_port(1, 0x0B);
    accept_peer();
    write_bytes(peer, {0x4C, 0x03});
    ASSERT_EQ(msr_until(0xB0) & 0xF0, 0xB0);
    uint8_t lines = 0x03;
    struct Action {
        const char *name;
        std::function<void()> act;
    };
    const Action actions[] = {
        {"data write", [] { uart_port_out(DATA, 0x41); }},
        {"register write", [] { uart_port_out(MCR, 0x0B); }},
        {"data read", [] { uart_port_in(DATA); }},
        {"peer line change",
         [&] {
             lines ^= 0x02;
             write_bytes(peer, {0x4C, lines});
             uint8_t msr = 0;
             for (int i = 0; i < 3000 && (msr & 0x0F) == 0; i++)
                 msr = uart_port_in(MSR);
             EXPECT_NE(msr & 0x0F, 0);
         }},
        {"received byte",
         [&] {
             write_bytes(peer, {0x44, 0x5A});
             EXPECT_TRUE(data_ready_within_bound());
             uart_port_in(DATA);
         }},
    };
    for (uint16_t port : {MSR, LSR}) {
        for (const Action &action : actions) {
            ASSERT_TRUE(quiet_reads_start_waiting(port)) << action.name;
            action.act();
            unsigned waits = uart_status_waits();
            for (int i = 0; i < 8; i++) {
                uart_port_in(MSR);
                uart_port_in(LSR);
            }
            EXPECT_EQ(uart_status_waits(), waits) << action.name << " port " << port;
            EXPECT_TRUE(quiet_reads_start_waiting(port)) << action.name;
        }
    }
    (void)read_bytes(peer, 64);
}

TEST_F(UartCableTest, DivisorLatchAndSpeeds) {
    struct Case {
        uint8_t divisor;
        unsigned speed;
    };
    const Case cases[] = {{1, 115200}, {3, 38400}, {5, 23040}};
    for (const Case &c : cases) {
        program_port(c.divisor, 0x0B);
        EXPECT_EQ(uart_speed(), c.speed);
        uart_port_out(LCR, 0x83);
        EXPECT_EQ(uart_port_in(DATA), c.divisor);
        EXPECT_EQ(uart_port_in(IER), 0x00);
        EXPECT_EQ(uart_port_in(LCR), 0x83);
        uart_port_out(LCR, 0x03);
        EXPECT_EQ(uart_port_in(LCR), 0x03);
    }
    EXPECT_EQ(uart_divisor_speed(0), 0u);
    EXPECT_EQ(uart_divisor_speed(12), 9600u);

    // Writes to the latch never reach the cable as data; IER is its own register again after.
    accept_peer();
    uart_port_out(LCR, 0x83);
    uart_port_out(DATA, 0x77);
    uart_port_out(IER, 0x00);
    uart_port_out(LCR, 0x03);
    uart_port_out(IER, 0x05);
    EXPECT_EQ(uart_port_in(IER), 0x05);
    EXPECT_EQ(read_bytes(peer, 4), (std::vector<uint8_t>{0x4C, 0x00, 0x4C, 0x03}));
    EXPECT_TRUE(nothing_waiting(peer));
}

TEST_F(UartCableTest, PeerLeavingDropsTheLinesAndANewPeerIsReached) {
    program_port(1, 0x0B);
    accept_peer();
    EXPECT_EQ(read_bytes(peer, 4), (std::vector<uint8_t>{0x4C, 0x00, 0x4C, 0x03}));
    write_bytes(peer, {0x4C, 0x03});
    EXPECT_EQ(msr_until(0xB0) & 0xF0, 0xB0);

    close(peer);
    peer = -1;
    uint8_t msr = msr_until(0x00);
    EXPECT_EQ(msr, 0x0B); // all off, with the changes flagged
    // Bytes written while nobody is there are lost, not stored up.
    uart_port_out(DATA, 0x99);

    // The other machine comes back on a new socket; the UART finds it by itself.
    close(listener);
    listener = listen_at(path);
    accept_peer();
    EXPECT_EQ(read_bytes(peer, 2), (std::vector<uint8_t>{0x4C, 0x03}));
    write_bytes(peer, {0x4C, 0x01, 0x44, 0x21});
    EXPECT_EQ(msr_until(0xA0) & 0xF0, 0xA0);
    ASSERT_TRUE(data_ready_within_bound());
    EXPECT_EQ(uart_port_in(DATA), 0x21);
    uart_port_out(DATA, 0x22);
    EXPECT_EQ(read_bytes(peer, 2), (std::vector<uint8_t>{0x44, 0x22}));
}

TEST(UartNoCable, NothingAttached) {
    PalmtopOptions options;
    std::string error;
    ASSERT_EQ(uart_configure(options, &error), 0);
    program_port(1, 0x0B);
    uart_port_out(DATA, 0x55);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(uart_port_in(MSR), 0x00);
        EXPECT_EQ(uart_port_in(LSR), 0x60);
    }
    EXPECT_EQ(uart_port_in(MCR), 0x0B);
    uart_shutdown();
}

TEST(UartNoCable, PeerMissingReadsAllLinesOff) {
    PalmtopOptions options;
    options.cable = "unix:/nonexistent-dir/kelvar.sock";
    std::string error;
    ASSERT_EQ(uart_configure(options, &error), 0) << error;
    program_port(1, 0x0B);
    uart_port_out(DATA, 0x55);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(uart_port_in(MSR), 0x00);
        EXPECT_EQ(uart_port_in(LSR) & 0x01, 0x00);
    }
    uart_shutdown();
}

TEST(UartNoCable, BadOptionsAreRefused) {
    struct Case {
        const char *serial;
        const char *cable;
    };
    const Case cases[] = {
        {"/dev/null", ""},             // not a terminal
        {"/nonexistent/ttyS0", ""},    // no such device
        {"", "com1"},                  // no cable kind
        {"", "tcp:127.0.0.1:70000"},   // port out of range
        {"/dev/ttyS0", "unix:/tmp/x"}, // both at once
    };
    for (const Case &c : cases) {
        PalmtopOptions options;
        options.serial_device = c.serial;
        options.cable = c.cable;
        std::string error;
        EXPECT_NE(uart_configure(options, &error), 0) << c.serial << c.cable;
        EXPECT_FALSE(error.empty()) << c.serial << c.cable;
        EXPECT_EQ(uart_port_in(MSR), 0x00);
    }
    uart_shutdown();
}

TEST(UartSerial, PseudoTerminalCarriesRawBytesBothWays) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    termios tio{};
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);

    PalmtopOptions options;
    options.serial_device = ptsname(master);
    std::string error;
    ASSERT_EQ(uart_configure(options, &error), 0) << error;
    // A pty has no modem lines; they read as all on while it is open.
    EXPECT_EQ(uart_port_in(MSR), 0xF0);
    program_port(5, 0x0B); // 23040 bit/s: a custom speed or the nearest standard one
    EXPECT_EQ(uart_speed(), 23040u);

    std::vector<uint8_t> all;
    for (int i = 0; i < 256; i++)
        all.push_back(uint8_t(255 - i));
    for (uint8_t b : all)
        uart_port_out(DATA, b);
    EXPECT_EQ(read_bytes(master, all.size()), all);

    std::vector<uint8_t> back;
    for (int i = 0; i < 256; i++)
        back.push_back(uint8_t(i));
    write_bytes(master, back);
    for (uint8_t expected : back) {
        ASSERT_TRUE(data_ready_within_bound());
        ASSERT_EQ(uart_port_in(DATA), expected);
    }
    EXPECT_EQ(uart_port_in(LSR) & 0x01, 0x00);

    // The far end closing is a hang-up: the lines go off.
    close(master);
    EXPECT_EQ(msr_until(0x00) & 0xF0, 0x00);
    uart_shutdown();
}

// A listener on 127.0.0.1 at a port of the system's choosing; its spec in *spec.
int listen_tcp(std::string *spec) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(in);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&in), sizeof(in)), 0);
    EXPECT_EQ(listen(fd, 1), 0);
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&in), &length), 0);
    *spec = "tcp:127.0.0.1:" + std::to_string(ntohs(in.sin_port));
    return fd;
}

TEST(UartSessions, EachSessionReachesItsOwnPeer) {
    // Virtual-cable sessions one after the other in the same process, each against a listener
    // of its own: after uart_shutdown the UART and its cable start again from nothing, so each
    // programming plugs into its own peer with its own speed.
    char tmpl[] = "/tmp/kelvar-uart-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    struct Session {
        std::string spec;
        int listener;
        uint8_t divisor, sent, received;
    };
    std::vector<Session> sessions = {
        {"unix:" + dir + "/first.sock", UartCableTestAccess::listen_at(dir + "/first.sock"), 3,
         0x31, 0x41},
        {"unix:" + dir + "/second.sock", UartCableTestAccess::listen_at(dir + "/second.sock"), 1,
         0x32, 0x42},
        {"", -1, 12, 0x33, 0x43},
    };
    sessions[2].listener = listen_tcp(&sessions[2].spec);
    for (Session &s : sessions) {
        SCOPED_TRACE(s.spec);
        PalmtopOptions options;
        options.cable = s.spec;
        std::string error;
        ASSERT_EQ(uart_configure(options, &error), 0) << error;
        // A fresh UART: nothing programmed, no lines, nothing received.
        EXPECT_EQ(uart_port_in(MCR), 0x00);
        EXPECT_EQ(uart_port_in(LCR), 0x00);
        EXPECT_EQ(uart_port_in(MSR), 0x00);
        EXPECT_EQ(uart_port_in(LSR), 0x60);
        program_port(s.divisor, 0x0B);
        EXPECT_EQ(uart_speed(), 115200u / s.divisor);
        int peer = -1;
        for (int n = 0; n < 3000 && peer < 0; n++) {
            pollfd p{s.listener, POLLIN, 0};
            if (poll(&p, 1, 0) == 1)
                peer = accept(s.listener, nullptr, nullptr);
            else
                uart_port_in(MSR);
        }
        ASSERT_GE(peer, 0);
        for (const Session &other : sessions) {
            if (&other == &s) continue;
            EXPECT_TRUE(nothing_waiting(other.listener)) << other.spec;
        }
        uart_port_out(DATA, s.sent);
        EXPECT_EQ(read_bytes(peer, 6),
                  (std::vector<uint8_t>{0x4C, 0x00, 0x4C, 0x03, 0x44, s.sent}));
        write_bytes(peer, {0x4C, 0x03, 0x44, s.received});
        EXPECT_EQ(msr_until(0xB0) & 0xF0, 0xB0);
        ASSERT_TRUE(data_ready_within_bound());
        EXPECT_EQ(uart_port_in(DATA), s.received);
        uart_shutdown();
        // The cable is unplugged: the peer sees the end of the stream.
        uint8_t byte;
        pollfd p{peer, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 1000), 1);
        EXPECT_EQ(read(peer, &byte, 1), 0);
        close(peer);
    }
    for (const Session &s : sessions)
        close(s.listener);
    unlink((dir + "/first.sock").c_str());
    unlink((dir + "/second.sock").c_str());
    rmdir(dir.c_str());
}

} // namespace
