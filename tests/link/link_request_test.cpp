// Checked blocks, long transfers and the requests of the catalogue, byte for byte against a
// recording linked machine, in every line discipline with and without half-rate.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "app/app_state.h"
#include "app/status_line.h"
#include "link/fs_remote.h"
#include "link/link_line.h"
#include "link/link_request.h"
#include "link/link_settings.h"
#include "link/scripted_peer.h"
#include "palmtop/screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The app state, link state, settings and scripted peer are globals shared by the tests, so every
// test starts here and scripts its peer only afterwards. Steps scripted or counters set before
// this call would not survive it.
void start(int mode, bool half_rate) {
    reset_app_state();
    reset_link_state();
    link_settings = LinkSettings{};
    progress_count = 0;
    scripted::reset(mode, half_rate);
    scripted::attach();
    status_message[0] = 0;
    // progress_text() searches the text runs on the screen, so a progress text left by an earlier
    // transfer would be taken for one drawn by the current transfer.
    screen_reset();
}

// The NUL counts towards the length in the request header: "C:\\A.TXT" has 8 characters, so its
// block has 9 bytes and the open header carries 09h.
Bytes text_bytes(const char *text) {
    return Bytes(text, text + std::strlen(text) + 1); // with its NUL
}

// Joins fields that travel in one block under one checksum, such as an attribute byte and a path,
// or the two paths of a rename. Fields sent as separate items get a checksum each.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One exchange of a request: a block the program sends, a block or a status byte the peer
// sends back.
struct Item {
    // The direction is seen from the program: SENT bytes end up in the peer's record, while both
    // REPLY kinds are what the peer puts on the line.
    enum Kind { SENT, REPLY_BLOCK, REPLY_STATUS } kind;
    Bytes bytes;
};

Item sent(Bytes b) {
    return {Item::SENT, std::move(b)};
}
Item reply(Bytes b) {
    return {Item::REPLY_BLOCK, std::move(b)};
}
// A status travels as one bare byte, unlike reply(), whose bytes go as a checked block that the
// program has to acknowledge.
Item status(uint8_t s) {
    return {Item::REPLY_STATUS, {s}};
}

// Scripts the peer for the items and returns the bytes the program must send: each block
// with its checksum, and 00h for every block it receives intact.
Bytes script(const std::vector<Item> &items) {
    Bytes expected;
    // Every request opens with the attention, so it is scripted once, ahead of the first block. It
    // adds nothing to the expected bytes.
    scripted::attention();
    for (const Item &item : items) {
        switch (item.kind) {
        case Item::SENT: {
            // The peer is told only how many bytes to take. Their content is checked later, when
            // the caller compares the peer's record with the returned bytes.
            scripted::expect_block(item.bytes.size());
            expected.insert(expected.end(), item.bytes.begin(), item.bytes.end());
            uint16_t sum = scripted::sum_of(item.bytes);
            // The 16-bit checksum goes low byte first, directly after the data.
            expected.push_back(uint8_t(sum));
            expected.push_back(uint8_t(sum >> 8));
            break;
        }
        case Item::REPLY_BLOCK:
            scripted::send_block(item.bytes);
            expected.push_back(0x00);
            break;
        case Item::REPLY_STATUS:
            // The program does not acknowledge a status byte, so nothing is added to the expected
            // bytes here.
            scripted::send_bytes(item.bytes);
            break;
        }
    }
    return expected;
}

// Builds the reply to a search. The 21 search bytes run from 40h to 54h, all different, so a
// shifted or shortened copy shows up.
FindData find_record(const char *name, uint8_t attributes) {
    FindData record = {};
    for (int i = 0; i < 21; i++)
        record.search[i] = uint8_t(0x40 + i);
    record.attributes = attributes;
    record.time = 0x6021;
    record.date = 0x2C45;
    record.size = 123456;
    // The record starts zeroed and the copy stops one byte short of the field, so the name keeps
    // its terminating NUL even when it is cut.
    std::strncpy(record.name, name, sizeof record.name - 1);
    return record;
}

// The record goes over the line as its raw memory image, so the test depends on the exact field
// order and packing of FindData.
Bytes record_bytes(const FindData &record) {
    const uint8_t *at = reinterpret_cast<const uint8_t *>(&record);
    return Bytes(at, at + sizeof record);
}

// The items serve twice: they script the peer and yield the bytes the program must send. The
// result also fixes the expected link_ok, nonzero for 0 and zero for 1. An entry with nothing more
// to verify leaves out check and gets the empty one.
struct Case {
    const char *name;
    std::vector<Item> items;
    std::function<int()> run;
    int result; // 0 success, 1 failure
    std::function<void()> check = [] {};
};

// The requests write here because the lambdas run after catalogue() has returned, when its locals
// would be gone. start() does not clear these, so values carry over between cases: the refused
// oversized read must turn the 1024 left by the case before it into 0.
uint16_t handle_out;
uint16_t count_out;
FindData record_out;
uint8_t buffer_out[64];

// A header is the request code and a second byte. With a path block, that byte is the block's
// length: for a find in C:\\DOC\\*.* it is 1 attribute byte, 10 characters and the NUL, so 0Ch.
// Otherwise it is 0, the keep flag of a read or write, or the drive letter for free space. Numbers
// go low byte first, so 70000 (11170h) is sent as 70 11 01 00. The star of a remote path is not
// sent, and bit 15 marks a remote handle only on the program's side: 0005h from the peer becomes
// 8005h.
std::vector<Case> catalogue() {
    return {
        {"open *C:\\A.TXT",
         {sent({0x3D, 0x09}), sent(text_bytes("C:\\A.TXT")), reply({0x05, 0x00})},
         [] { return remote_open(&handle_out, "*C:\\A.TXT"); },
         0,
         [] { EXPECT_EQ(handle_out, 0x8005); }},
        {"open refused: negative handle keeps bit 15",
         {sent({0x3D, 0x06}), sent(text_bytes("C:\\NO")), reply({0xFF, 0xFF})},
         [] { return remote_open(&handle_out, "*C:\\NO"); },
         1,
         [] { EXPECT_EQ(handle_out & 0x8000, 0x8000); }},
        {"create *D:\\NEW",
         {sent({0x5B, 0x07}), sent(text_bytes("D:\\NEW")), reply({0x07, 0x00})},
         [] { return remote_create(&handle_out, "*D:\\NEW"); },
         0,
         [] { EXPECT_EQ(handle_out, 0x8007); }},
        {"find first in *C:\\DOC, *.* with 3Fh",
         {sent({0x4E, 0x0C}), sent(concat({{0x3F}, text_bytes("C:\\DOC\\*.*")})),
          reply(record_bytes(find_record("A.TXT", 0x20)))},
         [] { return remote_find_first("*C:\\DOC\\*.*", 0x3F, &record_out); },
         0,
         [] {
             EXPECT_STREQ(record_out.name, "A.TXT");
             uint32_t size = record_out.size; // (a packed field: copied before comparing)
             EXPECT_EQ(size, 123456u);
             // This is the last of the 21 search bytes, 54h, so the search area must have arrived
             // up to its end.
             EXPECT_EQ(record_out.search[20], 0x40 + 20);
         }},
        {"find first: empty name fails",
         {sent({0x4E, 0x08}), sent(concat({{0x37}, text_bytes("C:\\*.Q")})),
          reply(record_bytes(find_record("", 0x00)))},
         [] { return remote_find_first("*C:\\*.Q", 0x37, &record_out); },
         1},
        {"find first: empty name of a volume label counts as found",
         {sent({0x4E, 0x08}), sent(concat({{0x08}, text_bytes("C:\\*.*")})),
          reply(record_bytes(find_record("", 0x08)))},
         [] { return remote_find_first("*C:\\*.*", 0x08, &record_out); },
         0},
        {"find next continues the last search",
         {sent({0x4F, 0x00}), reply(record_bytes(find_record("B.TXT", 0x20)))},
         [] { return remote_find_next(&record_out, "*C:\\DOC", 0); },
         0,
         [] { EXPECT_STREQ(record_out.name, "B.TXT"); }},
        {"find next: empty name fails even with bit 08h",
         {sent({0x4F, 0x00}), reply(record_bytes(find_record("", 0x08)))},
         [] { return remote_find_next(&record_out, "*C:\\DOC", 0); },
         1},
        {"find next at position 3 of *C:\\ sends C:\\*.* with 37h",
         {sent({0x4F, 0x08}), sent(concat({{0x37}, text_bytes("C:\\*.*")})), sent({0x03, 0x00}),
          reply(record_bytes(find_record("SUB", 0x10)))},
         [] { return remote_find_next(&record_out, "*C:\\", 3); },
         0,
         [] { EXPECT_STREQ(record_out.name, "SUB"); }},
        {"find next at position 300 of *C:\\DOC",
         {sent({0x4F, 0x0C}), sent(concat({{0x37}, text_bytes("C:\\DOC\\*.*")})),
          sent({0x2C, 0x01}), reply(record_bytes(find_record("Z", 0x20)))},
         [] { return remote_find_next(&record_out, "*C:\\DOC", 300); },
         0},
        {"close sends the handle without bit 15",
         {sent({0x3E, 0x00}), sent({0x05, 0x00}), status(0x00)},
         [] { return remote_close(0x8005); },
         0},
        {"close refused",
         {sent({0x3E, 0x00}), sent({0x05, 0x00}), status(0x06)},
         [] { return remote_close(0x8005); },
         1},
        {"read of 20 bytes",
         {sent({0x3F, 0x00}), sent({0x05, 0x00}), sent({20, 0x00}), reply({3, 0}),
          reply({'a', 'b', 'c'})},
         [] { return remote_read(0x8005, buffer_out, 20, &count_out, 0); },
         0,
         [] {
             EXPECT_EQ(count_out, 3);
             // Only 3 bytes are compared although 20 were asked for: the count in the peer's
             // reply, not the request, sets the size of the data block.
             EXPECT_EQ(std::memcmp(buffer_out, "abc", 3), 0);
         }},
        {"read reply of count 0 is followed by no data block",
         {sent({0x3F, 0x00}), sent({0x05, 0x00}), sent({20, 0x00}), reply({0, 0})},
         [] { return remote_read(0x8005, buffer_out, 20, &count_out, 0); },
         0,
         [] { EXPECT_EQ(count_out, 0); }},
        {"read failure FFFFh",
         {sent({0x3F, 0x00}), sent({0x05, 0x00}), sent({20, 0x00}), reply({0xFF, 0xFF})},
         [] { return remote_read(0x8005, buffer_out, 20, &count_out, 0); },
         1},
        {"read with keep flag leaves the buffer untouched",
         {sent({0x3F, 0x01}), sent({0x05, 0x00}), sent({0x00, 0x04}), reply({0x00, 0x04})},
         [] {
             // Filling the buffer with a known value makes any byte written by the read visible.
             std::memset(buffer_out, 0x5A, sizeof buffer_out);
             // 1024 bytes may be asked for with a 64-byte buffer only because the keep flag is
             // set: the count comes back alone and no data block follows it. Without the flag a
             // read of this size would run past buffer_out.
             return remote_read(0x8005, buffer_out, 1024, &count_out, 1);
         },
         0,
         [] {
             EXPECT_EQ(count_out, 1024);
             for (uint8_t b : buffer_out)
                 EXPECT_EQ(b, 0x5A);
         }},
        {"read answering more than asked is refused",
         {sent({0x3F, 0x00}), sent({0x05, 0x00}), sent({2, 0x00}), reply({40, 0})},
         [] { return remote_read(0x8005, buffer_out, 2, &count_out, 0); },
         1,
         [] { EXPECT_EQ(count_out, 0); }},
        {"write of 3 bytes",
         {sent({0x40, 0x00}), sent({0x06, 0x00}), sent({3, 0}), sent({'x', 'y', 'z'}), status(0)},
         [] { return remote_write(0x8006, "xyz", 3, 0); },
         0},
        {"write with keep flag sends no data",
         {sent({0x40, 0x01}), sent({0x06, 0x00}), sent({0x00, 0x04}), status(0)},
         [] { return remote_write(0x8006, nullptr, 1024, 1); },
         0},
        {"write refused (disk full)",
         {sent({0x40, 0x00}), sent({0x06, 0x00}), sent({1, 0}), sent({'q'}), status(0x1D)},
         [] { return remote_write(0x8006, "q", 1, 0); },
         1},
        {"rename *C:\\A to *C:\\B",
         {sent({0x56, 0x0A}), sent(concat({text_bytes("C:\\A"), text_bytes("C:\\B")})), status(0)},
         [] { return remote_rename("*C:\\A", "*C:\\B"); },
         0},
        {"set attributes 29h writes 21h",
         {sent({0x43, 0x06}), sent(concat({{0x21}, text_bytes("C:\\F")})), status(0)},
         [] { return remote_set_attributes("*C:\\F", 0x29); },
         0},
        {"set time: path, then time and date",
         {sent({0x57, 0x05}), sent(text_bytes("C:\\F")), sent({0x21, 0x60, 0x45, 0x2C}), status(0)},
         [] { return remote_set_time("*C:\\F", 0x2C45, 0x6021); },
         0},
        {"set time refused fails",
         {sent({0x57, 0x05}), sent(text_bytes("C:\\F")), sent({0, 0, 0, 0}), status(2)},
         [] { return remote_set_time("*C:\\F", 0, 0); },
         1},
        {"make directory: the status is not checked",
         {sent({0x39, 0x05}), sent(text_bytes("C:\\D")), status(0x05)},
         [] { return remote_mkdir("*C:\\D"); },
         0},
        {"seek to 70000",
         {sent({0x42, 0x00}), sent({0x05, 0x00}), sent({0x70, 0x11, 0x01, 0x00}), status(0)},
         [] { return remote_seek(0x8005, 70000); },
         0},
        {"delete a file: the mark bit is cleared",
         {sent({0x41, 0x06}), sent(concat({{0x21}, text_bytes("C:\\F")})), status(0)},
         [] { return link_delete("*C:\\F", 0x29); },
         0},
        {"remove a directory",
         {sent({0x41, 0x06}), sent(concat({{0x10}, text_bytes("C:\\D")})), status(0)},
         [] { return link_delete("*C:\\D", 0x18); },
         0},
        {"free space of drive C",
         {sent({0x36, 'C'}), reply({0x00, 0x10, 0x02, 0x00})},
         [] {
             uint32_t kb = 0;
             int r = link_free_space('C', &kb);
             // The value is checked here because kb is local to this lambda. The reply 00 10 02
             // 00, low byte first, is 00021000h.
             EXPECT_EQ(kb, 0x21000u);
             return r;
         },
         0},
        {"change directory with or without its star",
         {sent({0x3B, 0x07}), sent(text_bytes("C:\\DOC")), status(0)},
         [] { return link_change_dir("*C:\\DOC"); },
         0},
        {"execute a command line",
         {sent({0x4B, 0x0A}), sent(text_bytes("CHKDSK /F")), status(0)},
         [] { return link_execute("*CHKDSK /F"); },
         0},
        {"execute refused",
         {sent({0x4B, 0x04}), sent(text_bytes("DIR")), status(0xFF)},
         [] { return link_execute("*DIR"); },
         1},
    };
}

// The parameters are the line mode and the half-rate flag. Three modes with two settings each run
// the whole catalogue six times.
class RequestFraming : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Each request of the catalogue sends exactly its header and blocks, reads its reply, and
// turns the reply into the result.
TEST_P(RequestFraming, CatalogueByteForByte) {
    auto [mode, half_rate] = GetParam();
    for (const Case &c : catalogue()) {
        SCOPED_TRACE(c.name);
        start(mode, half_rate);
        // The peer needs its whole script before the request runs, because the call returns only
        // once the exchange is over.
        Bytes expected = script(c.items);
        int result = c.run();
        EXPECT_EQ(result, c.result);
        // A refusal by the peer must clear link_ok just as a broken exchange would, so callers may
        // test either the result or the flag.
        EXPECT_EQ(link_state.link_ok != 0, c.result == 0);
        EXPECT_EQ(scripted::peer.received, expected);
        // The comparison above finds wrong or extra bytes from the program. This one finds a
        // program that stops before it has taken all of the peer's replies.
        EXPECT_TRUE(scripted::script_done());
        c.check();
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, RequestFraming,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()));

// Data of `length` bytes whose blocks can be told apart.
Bytes pattern(size_t length) {
    Bytes data(length);
    // i * 7 alone repeats every 256 bytes, which would make all full blocks equal. Adding i / 256
    // shifts each stretch by one: byte 0 is 0, but byte 1024, the first of the second block, is 4.
    // A block that is repeated or out of order therefore changes the data.
    for (size_t i = 0; i < length; i++)
        data[i] = uint8_t(i * 7 + i / 256);
    return data;
}

// Finds the progress text by its exact screen position, so moving the text in the program means
// changing it here too. An empty string means that none was drawn.
std::string progress_text() {
    for (const TextRun &run : screen_text_runs())
        if (run.y == 181 && run.x == 496) return run.text;
    return "";
}

// Long transfers go as blocks of 1024 and a last block of the rest; the progress text is
// drawn after every full block but the last, from progress_count.
TEST(LongTransfer, BlocksAndProgressText) {
    struct Case {
        size_t length;
        std::vector<size_t> blocks;
        const char *progress; // last progress text drawn, "" for none
    } cases[] = {
        {1, {1}, ""},
        {1024, {1024}, ""},
        {1025, {1024, 1}, "    6024"},
        {3000, {1024, 1024, 952}, "    7048"},
        {4096, {1024, 1024, 1024, 1024}, "    8072"},
    };
    // The same table serves both directions, first sending, then receiving, since the two must cut
    // the data alike.
    for (int receive = 0; receive < 2; receive++)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.length) + (receive ? " received" : " sent"));
            start(LINK_WIDE, false);
            // The port is opened directly, without a request, so the peer's record holds nothing
            // but the blocks or acknowledgements of the transfer.
            link_open();
            // A start other than 0 shows that the text continues the running count. For 3000 bytes
            // it is drawn after two full blocks: 5000 + 2 * 1024 = 7048. For 4096 the fourth block
            // is the last and draws nothing, which leaves 5000 + 3 * 1024 = 8072.
            progress_count = 5000;
            Bytes data = pattern(c.length);
            Bytes expected;
            size_t at = 0;
            for (size_t n : c.blocks) {
                Bytes part(data.begin() + at, data.begin() + at + n);
                at += n;
                if (receive) {
                    scripted::send_block(part);
                    // When receiving, the program's only output is one 00h for each block.
                    expected.push_back(0);
                } else {
                    scripted::expect_block(n);
                    expected.insert(expected.end(), part.begin(), part.end());
                    uint16_t sum = scripted::sum_of(part);
                    expected.push_back(uint8_t(sum));
                    expected.push_back(uint8_t(sum >> 8));
                }
            }
            Bytes got(c.length, 0);
            if (receive)
                link_receive_long(got.data(), uint16_t(c.length));
            else
                link_send_long(data.data(), uint16_t(c.length));
            EXPECT_EQ(link_state.link_ok, 0xFF);
            EXPECT_TRUE(scripted::script_done());
            EXPECT_EQ(scripted::peer.received, expected);
            if (receive) {
                EXPECT_EQ(got, data);
            }
            EXPECT_EQ(progress_text(), c.progress);
        }
}

// A transfer of length 0 sends no block at all.
TEST(LongTransfer, EmptyRunSendsNothing) {
    start(LINK_WIDE, false);
    link_open();
    // The null pointers are deliberate: with length 0 neither call may touch its buffer.
    link_send_long(nullptr, 0);
    link_receive_long(nullptr, 0);
    EXPECT_TRUE(scripted::peer.received.empty());
    EXPECT_EQ(link_state.link_ok, 0xFF);
}

// A block the receiver finds wrong is answered FFh and goes again in full, in both
// directions, as often as it takes.
TEST(CheckedBlock, BadChecksumIsRepeated) {
    for (int mode : {LINK_WIDE, LINK_NARROW, LINK_X1}) {
        SCOPED_TRACE(mode);
        start(mode, true);
        link_open();
        // The data contains FFh and 00h, the values that also serve as answers, so a data byte
        // must not be mistaken for one.
        Bytes data = {0x10, 0x20, 0xFF, 0x00, 0x7E};
        uint16_t sum = scripted::sum_of(data);
        // One complete sending is 5 data bytes and 2 checksum bytes. A repeat has to include both,
        // so three sendings give 21 bytes.
        Bytes one = concat({data, {uint8_t(sum), uint8_t(sum >> 8)}});
        // The program's block is refused twice, then taken.
        scripted::expect_block(data.size(), 0xFF);
        // An answer of 01h leads to a repeat just as FFh does; here only 00h ends the sending.
        scripted::expect_block(data.size(), 0x01);
        scripted::expect_block(data.size(), 0x00);
        link_send_block(data.data(), uint16_t(data.size()));
        EXPECT_EQ(scripted::peer.received, concat({one, one, one}));
        EXPECT_TRUE(scripted::script_done());

        // The peer's block arrives damaged once: the program answers FFh, then 00h.
        scripted::peer.received.clear();
        scripted::send_block(data, true);
        scripted::send_block(data);
        Bytes got(data.size());
        // The repeat happens inside this one call, and the good copy must overwrite whatever the
        // damaged one left in the buffer.
        link_receive_block(got.data(), uint16_t(got.size()));
        EXPECT_EQ(got, data);
        EXPECT_EQ(scripted::peer.received, (Bytes{0xFF, 0x00}));
        EXPECT_EQ(link_state.link_ok, 0xFF);
        EXPECT_TRUE(scripted::script_done());
    }
}

// The X1 attention turns DTR on (or flips RTS when it already is) and waits until the link
// server's DTR is on before the header goes.
TEST(RequestStart, X1AttentionWaitsForTheServersDtr) {
    start(LINK_X1, false);
    scripted::expect_request();
    link_begin_request(0x4F, 0);
    EXPECT_TRUE(scripted::script_done());
    EXPECT_EQ(link_state.link_ok, 0xFF);
    // Collects just the modem control writes, in order, since opening the port may write other
    // registers in between.
    std::vector<uint8_t> mcr;
    for (auto &w : scripted::peer.writes)
        if (w.port == UART_MODEM_CONTROL) mcr.push_back(w.value);
    // A fatal check, because the next two lines index the vector.
    ASSERT_GE(mcr.size(), 2u);
    EXPECT_EQ(mcr[0], 0x08); // the port opened with DTR and RTS off
    EXPECT_EQ(mcr[1], 0x09); // the attention: DTR on
    // The header 4F 00 is followed by its checksum 004Fh, low byte first, which happens to look
    // like the header again.
    EXPECT_EQ(scripted::peer.received, (Bytes{0x4F, 0x00, 0x4F, 0x00}));

    // With DTR already on, the attention flips RTS instead.
    scripted::peer.received.clear();
    uint8_t before = app.mcr_shadow | MCR_DTR;
    // The program's shadow and the peer's view of the register are set to the same value. If they
    // differed, the peer could see line changes that the attention did not make.
    app.mcr_shadow = before;
    scripted::peer.program_mcr = before;
    scripted::expect_request();
    link_begin_request(0x4F, 0);
    EXPECT_TRUE(scripted::script_done());
    EXPECT_EQ(scripted::peer.received, (Bytes{0x4F, 0x00, 0x4F, 0x00}));

    // The peer never answers: Alt ends the wait, and no header bit goes.
    start(LINK_X1, false);
    // No request is scripted this time, so the server's DTR never comes on and the wait would not
    // end without Alt.
    scripted::peer.alt_after_polls = 500;
    link_begin_request(0x4F, 0);
    EXPECT_EQ(link_state.link_ok, 0);
    EXPECT_TRUE(scripted::peer.units_received.empty());
}

// Paths that are not remote, or too long for the one-byte length, are refused before anything
// goes on the line.
TEST(RequestStart, UnsendablePathsAreRefused) {
    start(LINK_WIDE, false);
    char longest[300];
    longest[0] = '*';
    // The star, 298 letters and the NUL fill the 300 bytes. Without the star, 299 bytes would have
    // to be sent, more than the 255 that the length byte can hold.
    std::memset(longest + 1, 'A', 298);
    longest[299] = 0;
    // -1 means refused on the program's side, while a refusal by the peer gives 1.
    EXPECT_EQ(remote_open(&handle_out, "C:\\LOCAL"), -1);
    EXPECT_EQ(remote_open(&handle_out, longest), -1);
    // One local path is enough to refuse a rename, even when the other is remote.
    EXPECT_EQ(remote_rename("*C:\\A", "C:\\B"), -1);
    // A star with no path after it is refused as well.
    EXPECT_EQ(remote_set_attributes("*", 0x20), -1);
    EXPECT_EQ(link_state.link_ok, 0);
    // Not one register write is allowed, so the check must come before the port is even opened.
    EXPECT_TRUE(scripted::peer.writes.empty());
}

// Open and create set progress_count to 0, also when they fail.
TEST(RequestStart, OpenResetsProgressCount) {
    start(LINK_WIDE, false);
    // Set after start(), which clears the counter itself, so that the 0 at the end can only come
    // from the open.
    progress_count = 777;
    // The returned bytes are not needed here, as the catalogue already compares those of a refused
    // open.
    script({sent({0x3D, 0x05}), sent(text_bytes("C:\\X")), reply({0xFF, 0xFF})});
    EXPECT_EQ(remote_open(&handle_out, "*C:\\X"), 1);
    EXPECT_EQ(progress_count, 0u);
}

} // namespace
