// The link server's protocol engine in the test's own process: it serves a temporary drive on
// a virtual cable from a thread, and the program's link primitives send it requests, the
// well-formed ones and the malformed ones a broken or hostile peer could send.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "link/fs_remote.h"
#include "link/link_line.h"
#include "link/link_request.h"
#include "link/link_settings.h"
#include "link/remote_session.h"
#include "linkserver/server_engine.h"
#include "palmtop/cable.h"
#include "palmtop/dos_host.h"

namespace fs = std::filesystem;

namespace {

// The engine serving dir/c as drive C from a thread, and the program plugged in.
struct InProcessServer {
    TempDir dir;
    std::string sock = dir.path + "/cable.sock";
    std::string drive = dir.path + "/c";
    CableEnd end;
    std::atomic<int> stop{0};
    std::thread thread;
    LinkServer *server = new LinkServer;
    std::string log_path = dir.path + "/log";

    explicit InProcessServer(int mode = LINK_WIDE) {
        fs::create_directories(drive);
        dos_reset();
        dos_set_confined(true);
        dos_map_drive('C', drive);
        std::string error;
        EXPECT_EQ(cable_end_listen(&end, "unix:" + sock, &error), 0) << error;
        server->line.end = &end;
        server->line.mode = mode;
        server->line.silence_ms = 300;
        server->line.stop = &stop;
        server->log = std::fopen(log_path.c_str(), "w");
        thread = std::thread([this] { server_run(server); });

        reset_app_state();
        reset_link_state();
        link_settings = LinkSettings{};
        link_settings.link_mode = uint16_t(mode);
        PalmtopOptions options;
        options.cable = "unix:" + sock;
        EXPECT_EQ(uart_configure(options, &error), 0) << error;
        PalmtopHost host;
        host.pump = remote::deadline_pump;
        palmtop_set_host(host);
        remote::allow(10);
    }
    ~InProcessServer() {
        uart_shutdown();
        palmtop_set_host(PalmtopHost{});
        palmtop_set_port60(0);
        stop = 1;
        thread.join();
        cable_end_close(&end);
        std::fclose(server->log);
        delete server;
    }
    std::string log() { return read_file_text(log_path); }
};

// A request the program could never send: the header, then blocks of any shape.
void raw_request(uint8_t command, uint8_t parameter, std::vector<std::vector<uint8_t>> blocks) {
    link_begin_request(command, parameter);
    for (auto &b : blocks)
        link_send_block(b.data(), uint16_t(b.size()));
}

std::vector<uint8_t> bytes(const char *text, size_t length) {
    return std::vector<uint8_t>(text, text + length);
}

// Malformed requests get a failure reply and leave the server in step: the request after
// each one is answered normally.
TEST(ServerEngine, MalformedRequestsFailAndTheServerStaysInStep) {
    InProcessServer s;
    write_file_text(s.drive + "/A.TXT", "alpha");
    struct Case {
        const char *name;
        uint8_t command, parameter;
        std::vector<std::vector<uint8_t>> blocks;
        enum { STATUS, HANDLE, FIND } reply;
    } cases[] = {
        {"open: path without NUL", 0x3D, 8, {bytes("C:\\A.TXT", 8)}, Case::HANDLE},
        {"open: NUL inside the block", 0x3D, 9, {bytes("C:\\A\0TXT\0", 9)}, Case::HANDLE},
        {"open: empty block", 0x3D, 0, {{}}, Case::HANDLE},
        {"close: unknown handle", 0x3E, 0, {{0x33, 0x00}}, Case::STATUS},
        {"close: handle 0", 0x3E, 0, {{0x00, 0x00}}, Case::STATUS},
        {"close: a standard device", 0x3E, 0, {{0x01, 0x00}}, Case::STATUS},
        {"seek: unknown handle", 0x42, 0, {{0x09, 0x00}, {0, 0, 0, 0}}, Case::STATUS},
        {"rename: one path only", 0x56, 9, {bytes("C:\\A.TXT\0", 9)}, Case::STATUS},
        {"rename: no NUL at the end", 0x56, 6, {bytes("C:\\A\0B", 6)}, Case::STATUS},
        {"find first: only the attribute", 0x4E, 1, {{0x37}}, Case::FIND},
        {"delete: path without NUL",
         0x41,
         5,
         {bytes("\x20"
                "C:\\A",
                5)},
         Case::STATUS},
        {"unknown command", 0x99, 0, {}, Case::STATUS},
        {"execute without permission", 0x4B, 3, {bytes("LS\0", 3)}, Case::STATUS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> blocks = c.blocks;
        raw_request(c.command, c.parameter, blocks);
        ASSERT_EQ(link_state.link_ok, 0xFF) << "the request did not get through";
        if (c.reply == Case::STATUS) {
            EXPECT_NE(link_receive_byte(), 0x00);
        } else if (c.reply == Case::HANDLE) {
            uint8_t handle[2];
            link_receive_block(handle, 2);
            EXPECT_EQ(handle[1] & 0x80, 0x80);
        } else {
            FindData record;
            link_receive_block(&record, sizeof record);
            EXPECT_EQ(record.name[0], 0);
        }
        // In step: a real request is answered.
        uint16_t handle = 0;
        ASSERT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);
        char text[8] = {};
        uint16_t count = 0;
        EXPECT_EQ(remote_read(handle, text, 8, &count, 0), 0);
        EXPECT_STREQ(text, "alpha");
        EXPECT_EQ(remote_close(handle), 0);
    }
    EXPECT_TRUE(fs::exists(s.drive + "/A.TXT"));
    EXPECT_FALSE(remote::deadline_passed);
}

// A header that promises a longer block than comes: the server gives the request up after
// the silence time (the palmtop's own wait ends with Alt), and the next request is served.
TEST(ServerEngine, ShortBlockIsGivenUp) {
    static InProcessServer *current;
    InProcessServer s;
    current = &s;
    write_file_text(s.drive + "/A.TXT", "alpha");
    // The palmtop waits for a status that never comes, until Alt: held once the server has
    // given the request up.
    remote::abort_when = [] { return current->log().find("given up") != std::string::npos; };
    raw_request(0x3D, 40, {bytes("C:\\A.TXT", 9)});
    EXPECT_EQ(link_state.link_ok, 0);
    EXPECT_NE(s.log().find("given up"), std::string::npos);
    app.link_port_open = 0; // the idle work closes the port; the next request drains it
    remote::allow(10);
    uint16_t handle = 0;
    EXPECT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);
    EXPECT_FALSE(remote::deadline_passed);
}

// Paths cannot leave the drive: ".." stops at the root, a drive that is not served does not
// answer, a symbolic link that leads out is refused.
TEST(ServerEngine, RequestsStayInsideTheServedDrive) {
    InProcessServer s;
    write_file_text(s.dir.path + "/SECRET.TXT", "secret");
    fs::create_symlink(s.dir.path, s.drive + "/OUT");
    auto outside = [&] {
        std::set<std::string> names;
        for (auto &e : fs::directory_iterator(s.dir.path))
            names.insert(e.path().filename());
        return names;
    };
    std::set<std::string> before = outside();
    uint16_t handle = 0;
    FindData record;
    for (const char *path : {"*C:\\..\\SECRET.TXT", "*C:\\..\\..\\..\\etc\\passwd",
                             "*C:\\OUT\\SECRET.TXT", "*D:\\SECRET.TXT"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(remote_open(&handle, path), 1);
        if (remote_create(&handle, path) == 0) remote_close(handle);
        link_delete(path, 0x20);
        remote_set_attributes(path, 0x01);
    }
    EXPECT_EQ(outside(), before);
    EXPECT_EQ(remote_find_first("*C:\\OUT\\*.*", 0x37, &record), 1);
    EXPECT_EQ(remote_rename("*C:\\OUT\\SECRET.TXT", "*C:\\MINE.TXT"), 1);
    EXPECT_EQ(read_file_text(s.dir.path + "/SECRET.TXT"), "secret");
    EXPECT_FALSE(fs::exists(s.drive + "/MINE.TXT"));
    EXPECT_FALSE(remote::deadline_passed);
}

// Open files are bounded per peer; closing one makes room again.
TEST(ServerEngine, OpenHandlesAreBounded) {
    InProcessServer s;
    write_file_text(s.drive + "/A.TXT", "a");
    std::vector<uint16_t> handles;
    for (int i = 0; i < SERVER_HANDLE_LIMIT; i++) {
        uint16_t h = 0;
        ASSERT_EQ(remote_open(&h, "*C:\\A.TXT"), 0) << i;
        handles.push_back(h);
    }
    uint16_t extra = 0;
    EXPECT_EQ(remote_open(&extra, "*C:\\A.TXT"), 1);
    EXPECT_EQ(remote_close(handles.back()), 0);
    EXPECT_EQ(remote_open(&extra, "*C:\\A.TXT"), 0);
    EXPECT_FALSE(remote::deadline_passed);
}

// A write with the keep flag and nothing kept fails and writes nothing; a read with the keep
// flag sends no data and the write after it stores exactly what was read.
TEST(ServerEngine, KeepFlagNeedsAKeptRead) {
    InProcessServer s;
    write_file_text(s.drive + "/A.TXT", "0123456789");
    uint16_t in = 0, out = 0, count = 0;
    ASSERT_EQ(remote_create(&out, "*C:\\B.TXT"), 0);
    EXPECT_EQ(remote_write(out, nullptr, 4, 1), 1);
    ASSERT_EQ(remote_open(&in, "*C:\\A.TXT"), 0);
    ASSERT_EQ(remote_read(in, nullptr, 4, &count, 1), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(remote_write(out, nullptr, 5, 1), 1); // more than was kept
    EXPECT_EQ(remote_write(out, nullptr, 4, 1), 0);
    EXPECT_EQ(remote_close(out), 0);
    EXPECT_EQ(read_file_text(s.drive + "/b.txt"), "0123");
    EXPECT_EQ(s.server->data_bytes, 0u);
    EXPECT_FALSE(remote::deadline_passed);
}

// A request cut short (the palmtop falls silent inside it) is given up after the silence
// time, and the next request is answered; a peer that leaves has its files closed and a new
// peer is served.
TEST(ServerEngine, SilenceAndDisconnectResetTheServer) {
    InProcessServer s;
    write_file_text(s.drive + "/A.TXT", "a");
    uint16_t handle = 0;
    ASSERT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);

    // Only the header of an open: the path block never comes.
    link_begin_request(0x3D, 9);
    ASSERT_EQ(link_state.link_ok, 0xFF);
    for (int i = 0; i < 500 && s.log().find("given up") == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(s.log().find("given up"), std::string::npos);
    uint16_t second = 0;
    EXPECT_EQ(remote_open(&second, "*C:\\A.TXT"), 0);

    // The palmtop unplugs and plugs in again: its old handles are gone.
    uart_shutdown();
    for (int i = 0; i < 500 && s.server->handle_count != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(s.server->handle_count, 0);
    PalmtopOptions options;
    options.cable = "unix:" + s.sock;
    std::string error;
    ASSERT_EQ(uart_configure(options, &error), 0);
    app.link_port_open = 0;
    EXPECT_EQ(remote_close(handle), 1);
    EXPECT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);
    EXPECT_FALSE(remote::deadline_passed);
}

// A read never answers FFFFh bytes, which would read as a failure.
TEST(ServerEngine, ReadOfFFFFhIsCappedBelowTheFailureValue) {
    InProcessServer s(LINK_NARROW);
    write_file_text(s.drive + "/BIG.DAT", std::string(70000, 'x'));
    uint16_t handle = 0, count = 0;
    ASSERT_EQ(remote_open(&handle, "*C:\\BIG.DAT"), 0);
    EXPECT_EQ(remote_read(handle, nullptr, 0xFFFF, &count, 1), 0);
    EXPECT_EQ(count, SERVER_READ_LIMIT);
    EXPECT_FALSE(remote::deadline_passed);
}

} // namespace
