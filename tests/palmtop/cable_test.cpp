// The link server's cable: the wire format against a raw socket peer, one peer at a time,
// spec checks, the receive buffer, pacing arithmetic and a pseudo-terminal as serial device.

#include "palmtop/cable.h"
#include "palmtop/cable_serial.h"
#include "support/raw_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int connect_unix(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    snprintf(un.sun_path, sizeof(un.sun_path), "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&un), sizeof(un)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A TCP socket listening on a free loopback port; *port receives the port.
int listen_tcp(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in));
    listen(fd, 1);
    socklen_t len = sizeof(in);
    getsockname(fd, reinterpret_cast<sockaddr*>(&in), &len);
    *port = ntohs(in.sin_port);
    return fd;
}

class CableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kelvar-cable-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/link.sock";
    }
    void TearDown() override {
        cable_close();
        for (int fd : fds)
            close(fd);
        unlink(path.c_str());
        unlink((dir + "/plain").c_str());
        rmdir(dir.c_str());
    }
    // Connects a raw peer to the listening cable and lets the cable accept it.
    int peer() {
        int fd = connect_unix(path);
        EXPECT_GE(fd, 0);
        fds.push_back(fd);
        for (int i = 0; i < 2000 && !cable_connected(); i++)
            cable_wait(1);
        EXPECT_TRUE(cable_connected());
        return fd;
    }
    std::string dir, path;
    std::vector<int> fds;
};

TEST_F(CableTest, ListeningSideSpeaksTheWireFormat) {
    std::string error;
    ASSERT_EQ(cable_listen("unix:" + path, &error), 0) << error;
    EXPECT_FALSE(cable_connected());
    EXPECT_EQ(cable_session(), 0u);
    int fd = peer();
    EXPECT_EQ(cable_session(), 1u);

    // The listener greets with its line byte, then sends changes and data frames only.
    cable_set_lines(true, false);
    cable_set_lines(true, false); // no change, no frame
    cable_set_lines(true, true);
    ASSERT_EQ(cable_send(0x44), 0);
    ASSERT_EQ(cable_send(0x4C), 0);
    cable_set_lines(false, false);
    std::vector<uint8_t> expected = {0x4C, 0x00, 0x4C, 0x01, 0x4C, 0x03,
                                     0x44, 0x44, 0x44, 0x4C, 0x4C, 0x00};
    EXPECT_EQ(read_bytes(fd, expected.size()), expected);
    EXPECT_TRUE(nothing_waiting(fd));

    // Before the peer sent a line byte its lines count as off.
    CableLines lines = cable_peer_lines();
    EXPECT_FALSE(lines.cts || lines.dsr || lines.ri || lines.dcd);
    EXPECT_EQ(cable_wait(0), 0);

    write_bytes(fd, {0x4C, 0x02});
    EXPECT_EQ(cable_wait(2000), 1);
    lines = cable_peer_lines();
    EXPECT_TRUE(lines.cts);
    EXPECT_FALSE(lines.dsr || lines.dcd || lines.ri);

    write_bytes(fd, {0x44, 0x7E, 0x44, 0x44, 0x4C, 0x01});
    uint8_t byte = 0;
    ASSERT_EQ(cable_receive(&byte, 2000), 1);
    EXPECT_EQ(byte, 0x7E);
    ASSERT_EQ(cable_receive(&byte, 2000), 1);
    EXPECT_EQ(byte, 0x44);
    lines = cable_peer_lines();
    EXPECT_FALSE(lines.cts);
    EXPECT_TRUE(lines.dsr && lines.dcd);
    EXPECT_EQ(cable_receive(&byte, 0), 0);
}

TEST_F(CableTest, MalformedTrafficIsSkippedAndLineByteMasked) {
    std::string error;
    ASSERT_EQ(cable_listen("unix:" + path, &error), 0) << error;
    int fd = peer();
    // Stray bytes outside a frame are skipped; the unused bits of a line byte are ignored.
    write_bytes(fd, {0x00, 0xFF, 0x13, 0x44, 0x41, 0x99, 0x4C, 0xFE, 0x44, 0x00});
    uint8_t byte = 0;
    ASSERT_EQ(cable_receive(&byte, 2000), 1);
    EXPECT_EQ(byte, 0x41);
    ASSERT_EQ(cable_receive(&byte, 2000), 1);
    EXPECT_EQ(byte, 0x00);
    CableLines lines = cable_peer_lines();
    EXPECT_TRUE(lines.cts);
    EXPECT_FALSE(lines.dsr || lines.dcd || lines.ri);
}

TEST_F(CableTest, ReceiveBufferKeepsOrderBeyondItsSize) {
    std::string error;
    ASSERT_EQ(cable_listen("unix:" + path, &error), 0) << error;
    int fd = peer();
    std::vector<uint8_t> raw;
    const int count = CABLE_RX_SIZE * 2 + 123;
    for (int i = 0; i < count; i++) {
        raw.push_back(CABLE_FRAME_DATA);
        raw.push_back(uint8_t(i * 7));
    }
    write_bytes(fd, raw);
    for (int i = 0; i < count; i++) {
        uint8_t byte = 0;
        ASSERT_EQ(cable_receive(&byte, 2000), 1) << i;
        ASSERT_EQ(byte, uint8_t(i * 7)) << i;
    }
    uint8_t none = 0;
    EXPECT_EQ(cable_receive(&none, 0), 0);
}

TEST_F(CableTest, OnePeerAtATimeAndANewOneAfterTheOldLeft) {
    std::string error;
    ASSERT_EQ(cable_listen("unix:" + path, &error), 0) << error;
    int first = peer();
    EXPECT_EQ(read_bytes(first, 2), (std::vector<uint8_t>{0x4C, 0x00}));
    write_bytes(first, {0x4C, 0x03});
    EXPECT_EQ(cable_wait(2000), 1);
    cable_set_lines(false, true);
    EXPECT_EQ(read_bytes(first, 2), (std::vector<uint8_t>{0x4C, 0x02}));

    // A second caller waits in the backlog and hears nothing while the first is on the line.
    int second = connect_unix(path);
    ASSERT_GE(second, 0);
    fds.push_back(second);
    EXPECT_EQ(cable_wait(0), 0);
    EXPECT_TRUE(nothing_waiting(second));

    // The first peer leaves a byte unread behind; it is not handed to the next peer's session.
    write_bytes(first, {0x44, 0x66});
    EXPECT_EQ(cable_wait(2000), 1);
    close(first);
    fds.erase(fds.begin());
    uint8_t byte = 0;

    // The waiting caller is taken next, its lines off until it speaks, and greeted with the
    // lines as they are now.
    for (int i = 0; i < 2000 && cable_session() < 2; i++)
        cable_wait(1);
    EXPECT_EQ(cable_session(), 2u);
    CableLines lines = cable_peer_lines();
    EXPECT_FALSE(lines.cts || lines.dsr || lines.dcd);
    EXPECT_EQ(read_bytes(second, 2), (std::vector<uint8_t>{0x4C, 0x02}));
    write_bytes(second, {0x44, 0x99});
    ASSERT_EQ(cable_receive(&byte, 2000), 1);
    EXPECT_EQ(byte, 0x99);
}

TEST_F(CableTest, UnixListenRemovesOnlyAStaleSocketFile) {
    std::string error;
    // A plain file of the name is left alone.
    std::string plain = dir + "/plain";
    int f = open(plain.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(write(f, "keep", 4), 4);
    close(f);
    EXPECT_NE(cable_listen("unix:" + plain, &error), 0);
    EXPECT_FALSE(error.empty());
    struct stat st {};
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);

    // A socket file left behind by a dead listener is replaced.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    snprintf(un.sun_path, sizeof(un.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&un), sizeof(un)), 0);
    close(stale);
    error.clear();
    ASSERT_EQ(cable_listen("unix:" + path, &error), 0) << error;
    peer();

    // While this cable listens a second listener on the same path is refused; closing the
    // cable removes its socket file.
    CableEnd other;
    EXPECT_NE(cable_end_listen(&other, "unix:" + path, &error), 0);
    cable_close();
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST_F(CableTest, TcpListenAndConnect) {
    std::string error;
    int port = 0;
    int probe = listen_tcp(&port);
    close(probe);
    ASSERT_EQ(cable_listen("tcp:127.0.0.1:" + std::to_string(port), &error), 0) << error;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fds.push_back(fd);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(uint16_t(port));
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof(in)), 0);
    for (int i = 0; i < 2000 && !cable_connected(); i++)
        cable_wait(1);
    EXPECT_EQ(read_bytes(fd, 2), (std::vector<uint8_t>{0x4C, 0x00}));
    write_bytes(fd, {0x44, 0x31});
    uint8_t byte = 0;
    ASSERT_EQ(cable_receive(&byte, 2000), 1);
    EXPECT_EQ(byte, 0x31);
    cable_close();

    // The connecting side greets a raw listener with its line byte.
    int listener = listen_tcp(&port);
    fds.push_back(listener);
    ASSERT_EQ(cable_connect("tcp:localhost:" + std::to_string(port), &error), 0) << error;
    cable_set_lines(true, true);
    for (int i = 0; i < 2000 && !cable_connected(); i++)
        cable_wait(1);
    ASSERT_TRUE(cable_connected());
    int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    fds.push_back(accepted);
    EXPECT_EQ(read_bytes(accepted, 4), (std::vector<uint8_t>{0x4C, 0x00, 0x4C, 0x03}));
    ASSERT_EQ(cable_send(0xA5), 0);
    EXPECT_EQ(read_bytes(accepted, 2), (std::vector<uint8_t>{0x44, 0xA5}));
}

TEST_F(CableTest, ConnectingEndWaitsForThePeersGreeting) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    fds.push_back(listener);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    snprintf(un.sun_path, sizeof(un.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&un), sizeof(un)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The other machine answers a new caller with its lines up, as a server does.
    std::thread other([listener] {
        int fd = accept(listener, nullptr, nullptr);
        // Lines down at first, raised right after: the wait is for the raised lines.
        uint8_t greeting[4] = {CABLE_FRAME_LINES, 0, CABLE_FRAME_LINES,
                               CABLE_LINE_DTR | CABLE_LINE_RTS};
        if (fd >= 0) {
            (void)!write(fd, greeting, 2);
            (void)!write(fd, greeting + 2, 2);
            uint8_t byte;
            while (read(fd, &byte, 1) > 0) {
            } // stays until the test's end closes
            close(fd);
        }
    });
    CableEnd end;
    end.greeting_wait_ms = 5000; // a bound, not a delay: the wait ends with the line byte
    std::string error;
    ASSERT_EQ(cable_end_connect(&end, "unix:" + path, &error), 0) << error;
    // Seen without any further service of the end.
    EXPECT_TRUE(end.peer_known);
    EXPECT_EQ(end.status_seen, 0x0B);
    EXPECT_EQ(end.greeting_wait_ms, 5000);
    cable_end_close(&end);
    other.join();
}

TEST(CableSpec, BadSpecsAreRefusedWithAMessage) {
    const char* bad[] = {"",
                         "unix:",
                         "tcp:127.0.0.1",
                         "tcp::80",
                         "tcp:127.0.0.1:",
                         "tcp:127.0.0.1:99999",
                         "tcp:127.0.0.1:8x",
                         "tcp:no.such.host:80",
                         "serial:/dev/ttyS0",
                         "/tmp/sock"};
    for (const char* spec : bad) {
        std::string error;
        EXPECT_NE(cable_check_spec(spec, &error), 0) << spec;
        EXPECT_FALSE(error.empty()) << spec;
        error.clear();
        EXPECT_NE(cable_connect(spec, &error), 0) << spec;
        EXPECT_FALSE(cable_connected());
    }
    std::string long_path = "unix:/" + std::string(200, 'a');
    std::string error;
    EXPECT_NE(cable_check_spec(long_path, &error), 0);
    for (const char* good : {"unix:/tmp/x.sock", "tcp:127.0.0.1:5000", "tcp:localhost:1"}) {
        EXPECT_EQ(cable_check_spec(good, &error), 0) << good;
    }
}

TEST(CableSpec, NothingOpenIsNeverConnected) {
    cable_close();
    uint8_t byte = 0;
    EXPECT_EQ(cable_receive(&byte, 10), -1);
    EXPECT_EQ(cable_wait(10), -1);
    EXPECT_EQ(cable_send(1), -1);
    EXPECT_FALSE(cable_connected());
    CableLines lines = cable_peer_lines();
    EXPECT_FALSE(lines.cts || lines.dsr || lines.ri || lines.dcd);
}

TEST(CablePacing, ByteTimesAndSchedule) {
    struct Case {
        unsigned baud;
        uint64_t byte_us;
    };
    // 10 bits a byte, rounded up so that the paced line never runs fast.
    const Case cases[] = {{0, 0},       {115200, 87}, {38400, 261}, {23040, 435},
                          {9600, 1042}, {300, 33334}, {10000000, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(cable_byte_time_us(c.baud), c.byte_us) << c.baud;

    // Back-to-back bytes queue up behind each other; an idle line earns no credit.
    uint64_t free_at = 0;
    EXPECT_EQ(cable_pace_next(9600, &free_at, 5000), 5000u + 1042);
    EXPECT_EQ(cable_pace_next(9600, &free_at, 5000), 5000u + 2084);
    EXPECT_EQ(cable_pace_next(9600, &free_at, 5500), 5000u + 3126);
    EXPECT_EQ(cable_pace_next(9600, &free_at, 100000), 100000u + 1042);
    // Unpaced: every byte may go now and the line time is untouched.
    free_at = 7;
    EXPECT_EQ(cable_pace_next(0, &free_at, 50), 50u);
    EXPECT_EQ(free_at, 7u);
    // N bytes sent at once finish after N byte times.
    free_at = 0;
    uint64_t last = 0;
    for (int i = 0; i < 100; i++)
        last = cable_pace_next(38400, &free_at, 0);
    EXPECT_EQ(last, 100u * 261);
}

// A pseudo-terminal pair: the cable opens the slave, the test plays the device's far end on
// the master.
class CableSerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave_name = ptsname(master);
        termios tio{};
        tcgetattr(master, &tio);
        cfmakeraw(&tio);
        tcsetattr(master, TCSANOW, &tio);
    }
    void TearDown() override {
        cable_close();
        if (master >= 0) close(master);
    }
    int master = -1;
    std::string slave_name;
};

TEST_F(CableSerialTest, RawBytesBothWaysAndLinesOnWhileOpen) {
    std::string error;
    ASSERT_EQ(cable_open_serial(slave_name, 38400, &error), 0) << error;
    EXPECT_TRUE(cable_connected());
    // A pty has no modem lines: they count as all on while the device is open.
    CableLines lines = cable_peer_lines();
    EXPECT_TRUE(lines.cts && lines.dsr && lines.ri && lines.dcd);
    cable_set_lines(true, true); // no modem lines to move; must not fail or hang

    // Every byte value passes untouched: no newline, flow-control or signal characters.
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; i++)
        all.push_back(uint8_t(i));
    for (uint8_t b : all)
        ASSERT_EQ(cable_send(b), 0);
    EXPECT_EQ(read_bytes(master, all.size()), all);

    std::vector<uint8_t> back(all.rbegin(), all.rend());
    write_bytes(master, back);
    for (uint8_t expected : back) {
        uint8_t byte = 0;
        ASSERT_EQ(cable_receive(&byte, 2000), 1);
        ASSERT_EQ(byte, expected);
    }
}

TEST_F(CableSerialTest, SpeedsIncludingNonStandardOnes) {
    std::string error;
    ASSERT_EQ(cable_open_serial(slave_name, 115200, &error), 0) << error;
    int fd = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(serial_set_speed(fd, 38400), 0);
    termios tio{};
    tcgetattr(fd, &tio);
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B38400));
    // 23040 bit/s is no standard rate: the custom speed or, failing that, the nearest rate.
    EXPECT_GE(serial_set_speed(fd, 23040), 0);
    close(fd);
}

TEST(CableSerial, MissingOrNonTerminalDeviceIsRefused) {
    std::string error;
    EXPECT_NE(cable_open_serial("/nonexistent/ttyS9", 115200, &error), 0);
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_NE(cable_open_serial("/dev/null", 115200, &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(cable_connected());
}

} // namespace
