// A directory and a ZIP archive on the linked machine, reached through kelvar-link over a
// virtual cable, list the same as the same host files do on a palmtop drive.
#include "lists/read_directory_fixture.h"

#include <unistd.h>

#include "archive_builders.h"
#include "palmtop/palmtop.h"
#include "palmtop/uart.h"
#include "support/session.h"

namespace {

struct Listed {
    std::string name;
    uint8_t attributes;
    int32_t size;
    uint16_t date, time;
    std::string extra;
    bool operator==(const Listed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Listed &e) {
    return out << e.name << " " << int(e.attributes) << " " << e.size << " " << e.date << " "
               << e.time << " '" << e.extra << "'";
}

class RemoteListingTest : public ListingTest {
  protected:
    void SetUp() override {
        ListingTest::SetUp();
        if (HasFatalFailure()) return;
        std::string socket = root + "/cable.sock";
        std::string server = binary_path("kelvar-link");
        ASSERT_EQ(access(server.c_str(), X_OK), 0) << "kelvar-link is not built: " << server;
        ASSERT_TRUE(start_process(
            &link_server, {server, "--drive", "C=" + root + "/c", "--listen", "unix:" + socket}));
        // The server listens once its socket file exists.
        for (int i = 0; i < 500 && access(socket.c_str(), F_OK) != 0; ++i)
            wait_for_output(&link_server, "\x01", 10);
        ASSERT_EQ(access(socket.c_str(), F_OK), 0) << link_server.seen;
        PalmtopOptions options;
        options.cable = "unix:" + socket;
        std::string error;
        ASSERT_EQ(uart_configure(options, &error), 0) << error;
    }
    void TearDown() override {
        uart_shutdown();
        stop_process(&link_server);
        ListingTest::TearDown();
    }

    std::vector<Listed> listed() const {
        std::vector<Listed> out;
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot) {
            const FileEntry &e = file_entries[slot];
            out.push_back({e.name, e.attributes, e.size, e.date, e.time, entry_extra_name(slot)});
        }
        return out;
    }

    ChildProcess link_server;
};

TEST_F(RemoteListingTest, DirectoryZipAndFreeSpaceLikeLocalOnes) {
    write("SUB/A.TXT", "alpha");
    write("SUB/BIG.DAT", std::string(70000, 'b'));
    write("SUB/_.KVN", "A.TXT First letter\r\n. Remote title\r\n");
    make_dir("SUB/INNER");
    using namespace archive;
    write("Z.ZIP", zip({{"DOCS/", ""}, {"DOCS/README.TXT", "read me"}, {"SMALL.KVD", "kv"}}));
    ASSERT_EQ(dos_map_drive('D', root + "/c"), 0);
    view_settings[VIEW_FILES].sort_key = SORT_NAME;
    list_settings.parent_entry = 1;
    set_show_hidden_flag(SHOW_HIDDEN);

    struct Case {
        const char *local;
        const char *remote;
    };
    const Case cases[] = {{"D:\\SUB", "*C:\\SUB"}, {"D:\\Z.ZIP", "*C:\\Z.ZIP"}};
    for (const Case &c : cases) {
        list(c.local);
        std::vector<Listed> local = listed();
        std::string local_caption = active_window.caption;
        ASSERT_GT(local.size(), 2u) << c.local;
        list(c.remote);
        EXPECT_EQ(listed(), local) << c.remote;
        EXPECT_EQ(std::string(active_window.caption), local_caption) << c.remote;
    }
    // An archive at the linked machine's root is read in place there (one in a directory
    // goes through a working copy); its small stored member points into it.
    list("*C:\\Z.ZIP");
    const FileEntry &small = entry("SMALL.KVD");
    EXPECT_LT(small.size, 0);
    EXPECT_EQ(size_as_shown(small.size), 2u);
    list("*C:\\SUB");
    EXPECT_STREQ(entry_extra_name(slot_of("A.TXT")), "First letter");
    EXPECT_STREQ(active_window.caption, "Remote title");

    // The free space of the linked machine's drive, asked for with its own request. (One
    // server per test program: the emulated UART keeps its cable for the process.)
    list_settings.free_space = 1;
    active_window.free_space = 0;
    list("*C:\\SUB", 1);
    uint64_t free_bytes = 0, total_bytes = 0;
    ASSERT_EQ(dos_free_bytes(4, &free_bytes, &total_bytes), 0);
    // The same host disk; other programs may write meanwhile.
    double expected = double(free_bytes) / 1024;
    EXPECT_NEAR(double(active_window.free_space), expected, expected * 0.02 + 64);
}

} // namespace
