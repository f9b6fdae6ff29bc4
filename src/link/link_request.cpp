// Request framing on the serial link: checked blocks, long transfers with their progress text,
// the request start with the X1 attention, and the catalogue requests sent from outside the
// file-access layer.
#include "link/link_request.h"

#include <cstring>

#include "app/app_state.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "lists/util.h"
#include "palmtop/dos.h"
#include "sysmgr/sysmgr.h"

void link_begin_request(uint8_t command, uint8_t parameter) {
    advance_busy_indicator();
    link_open();
    // Only X1 needs this step. The branch on the DTR shadow makes sure that at least one control
    // line really flips: DTR goes on if it was off, otherwise it stays on and RTS toggles.
    if (link_settings.link_mode == LINK_X1) {
        // Attention: a line change the link server answers by turning (or keeping) its DTR on.
        if ((app.mcr_shadow & MCR_DTR) == 0)
            app.mcr_shadow |= MCR_DTR;
        else
            app.mcr_shadow ^= MCR_RTS;
        link_ports.out(UART_MODEM_CONTROL, app.mcr_shadow);
        // Line changes that leave DSR off are passed over. The link_ok test is needed because
        // after a failure link_wait_line_change returns at once with the old snapshot, and the
        // loop would spin forever.
        do
            link_wait_line_change();
        while (link_state.link_ok && (link_state.msr_snapshot & MSR_DSR) == 0);
    }
    uint8_t header[2] = {command, parameter};
    link_send_block(header, 2);
}

// The sum restarts with every pass, since a nonzero status repeats the block from data[0]. For the
// data bytes 80h, 90h the sum is 0110h, so 10h and then 01h follow them on the line.
void link_send_block(const void *buffer, uint16_t length) {
    const uint8_t *data = static_cast<const uint8_t *>(buffer);
    advance_busy_indicator();
    for (;;) {
        uint16_t sum = 0;
        for (uint16_t i = 0; i < length; i++) {
            link_send_byte(data[i]);
            sum = static_cast<uint16_t>(sum + data[i]);
        }
        link_send_byte(static_cast<uint8_t>(sum & 0xFF));
        link_send_byte(static_cast<uint8_t>(sum >> 8));
        uint8_t status = link_receive_byte();
        // Once the link has failed, receives return without waiting and may yield any byte.
        // Testing link_ok as well keeps a leftover nonzero status from repeating the block
        // endlessly.
        if (status == 0 || link_state.link_ok == 0) return;
    }
}

// Bytes go straight into the caller's buffer before the sum is checked, and a repeat overwrites
// them. After a failure the buffer may hold partial data, so callers look at link_ok before they
// use it.
void link_receive_block(void *buffer, uint16_t length) {
    uint8_t *data = static_cast<uint8_t *>(buffer);
    advance_busy_indicator();
    for (;;) {
        uint16_t sum = 0;
        for (uint16_t i = 0; i < length; i++) {
            data[i] = link_receive_byte();
            sum = static_cast<uint16_t>(sum + data[i]);
        }
        uint16_t low = link_receive_byte();
        uint16_t high = link_receive_byte();
        int match = static_cast<uint16_t>(low | (high << 8)) == sum;
        // The status goes out before the loop decides, because the sender waits for it after its
        // checksum and repeats the block on anything but 00h.
        link_send_byte(match ? 0 : LINK_BLOCK_BAD);
        if (match || link_state.link_ok == 0) return;
    }
}

// The progress text after a full block: progress_count plus the bytes moved, 8 columns wide.
static void draw_progress(uint32_t done) {
    char text[12];
    format_number(text, 8, progress_count + done);
    sm_draw_text(496, 181, text, 0, 0x0808);
}

void link_send_long(const void *buffer, uint16_t length) {
    const uint8_t *data = static_cast<const uint8_t *>(buffer);
    uint32_t done = 0, rest = length;
    // The comparison is strict, so an exact multiple leaves a full last block: 2048 bytes go as
    // 1024 with a progress text and 1024 without, 2500 as 1024, 1024 and 452.
    while (rest > LINK_BLOCK_SIZE) {
        link_send_block(data + done, LINK_BLOCK_SIZE);
        done += LINK_BLOCK_SIZE;
        rest -= LINK_BLOCK_SIZE;
        draw_progress(done);
    }
    if (rest != 0) link_send_block(data + done, static_cast<uint16_t>(rest));
}

// The block borders are not sent; they follow from length alone. Both ends must therefore already
// agree on it, which is why remote_read receives the count first.
void link_receive_long(void *buffer, uint16_t length) {
    uint8_t *data = static_cast<uint8_t *>(buffer);
    uint32_t done = 0, rest = length;
    while (rest > LINK_BLOCK_SIZE) {
        link_receive_block(data + done, LINK_BLOCK_SIZE);
        done += LINK_BLOCK_SIZE;
        rest -= LINK_BLOCK_SIZE;
        draw_progress(done);
    }
    if (rest != 0) link_receive_block(data + done, static_cast<uint16_t>(rest));
}

void link_receive_status() {
    if (link_receive_byte() != 0) link_state.link_ok = 0;
}

int link_result() {
    return link_state.link_ok ? 0 : 1;
}

// Longest field that the one-byte parameter can describe.
constexpr size_t MAX_FIELD = 255;

int link_path_request(uint8_t command, int attribute, const char *path) {
    size_t n = path ? std::strlen(path) : 0;
    // The "*" that is dropped makes room for the NUL, so n already is the length of the path
    // field: "*C:\A" has n = 5 and sends "C:\A" plus NUL, or 6 bytes with an attribute in front.
    size_t field = attribute >= 0 ? n + 1 : n;
    // A null path has n = 0 and stops at the first test, before path[0] is read.
    if (n < 2 || path[0] != '*' || field > MAX_FIELD) {
        link_state.link_ok = 0;
        return -1;
    }
    uint8_t block[MAX_FIELD];
    uint8_t *at = block;
    if (attribute >= 0) *at++ = static_cast<uint8_t>(attribute);
    std::memcpy(at, path + 1, n); // the path without "*", and its NUL
    link_begin_request(command, static_cast<uint8_t>(field));
    link_send_block(block, static_cast<uint16_t>(field));
    return link_result();
}

// The drive letter travels as the header's parameter, so no data block follows. The reply is low
// byte first: 00h 50h 00h 00h is 20480. *kilobytes is stored after a failure too, so the result
// has to be checked first.
int link_free_space(char drive, uint32_t *kilobytes) {
    uint8_t reply[4] = {0, 0, 0, 0};
    link_begin_request(LINK_FREE_SPACE, static_cast<uint8_t>(drive));
    link_receive_block(reply, 4);
    *kilobytes = reply[0] | (reply[1] << 8) | (reply[2] << 16) | (uint32_t(reply[3]) << 24);
    return link_result();
}

int link_delete(const char *path, uint8_t attributes) {
    // Bit 08h is the mark bit of the lists, never an attribute of the file.
    if (link_path_request(LINK_DELETE, attributes & ~ATTR_VOLUME, path) < 0) return -1;
    link_receive_status();
    return link_result();
}

// The block is built here, not by link_path_request, because the "*" is optional. The NUL counts
// towards the one-byte length, so the directory may have at most 254 characters after the "*".
int link_change_dir(const char *directory) {
    if (!directory) return -1;
    if (directory[0] == '*') directory++;
    size_t m = std::strlen(directory);
    if (m + 1 > MAX_FIELD) {
        link_state.link_ok = 0;
        return -1;
    }
    link_begin_request(LINK_CHANGE_DIR, static_cast<uint8_t>(m + 1));
    link_send_block(directory, static_cast<uint16_t>(m + 1));
    link_receive_status();
    return link_result();
}

int link_execute(const char *line) {
    if (link_path_request(LINK_EXECUTE, -1, line) < 0) return -1;
    link_receive_status();
    return link_result();
}
