// The cable behind COM1: the virtual cable's two-byte frames over a stream socket, the serial
// device backend, pacing, and the link server's one cable over the same code.

#include "palmtop/cable.h"

#include "palmtop/cable_serial.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A connecting end tries again at most this often after a failed attempt or a lost peer.
constexpr uint64_t RECONNECT_INTERVAL_MS = 200;
// A peer that takes nothing for this long while this side has a frame to send counts as gone:
// half a frame on the wire could not be taken back.
constexpr int SEND_STALL_LIMIT_MS = 2000;
// How long a connect may block before it goes on in the background.
constexpr int CONNECT_WAIT_MS = 50;

uint64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t now_ms() {
    return now_us() / 1000u;
}

void sleep_us(uint64_t us) {
    timespec ts{};
    ts.tv_sec = time_t(us / 1000000u);
    ts.tv_nsec = long(us % 1000000u) * 1000;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    bool is_unix = false;
    std::string path;
};

// Parses unix:PATH or tcp:HOST:PORT (HOST an IPv4 address or "localhost").
int parse_spec(const std::string& spec, SocketAddress* address, std::string* error) {
    *address = SocketAddress();
    if (spec.rfind("unix:", 0) == 0) {
        std::string path = spec.substr(5);
        sockaddr_un un{};
        if (path.empty() || path.size() >= sizeof(un.sun_path)) {
            *error = "bad socket path in cable \"" + spec + "\"";
            return -1;
        }
        un.sun_family = AF_UNIX;
        memcpy(un.sun_path, path.c_str(), path.size() + 1);
        memcpy(&address->storage, &un, sizeof(un));
        address->length = socklen_t(sizeof(un));
        address->is_unix = true;
        address->path = path;
        return 0;
    }
    if (spec.rfind("tcp:", 0) == 0) {
        std::string rest = spec.substr(4);
        size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= rest.size()) {
            *error = "cable \"" + spec + "\" needs tcp:HOST:PORT";
            return -1;
        }
        std::string host = rest.substr(0, colon);
        std::string port_text = rest.substr(colon + 1);
        unsigned long port = 0;
        for (char c : port_text) {
            if (c < '0' || c > '9' || port > 65535) {
                port = 65536;
                break;
            }
            port = port * 10 + unsigned(c - '0');
        }
        if (port > 65535 || port_text.size() > 5) {
            *error = "bad port in cable \"" + spec + "\"";
            return -1;
        }
        if (host == "localhost") host = "127.0.0.1";
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(uint16_t(port));
        if (inet_pton(AF_INET, host.c_str(), &in.sin_addr) != 1) {
            *error = "bad host in cable \"" + spec + "\" (an IPv4 address is needed)";
            return -1;
        }
        memcpy(&address->storage, &in, sizeof(in));
        address->length = socklen_t(sizeof(in));
        return 0;
    }
    *error = "cable \"" + spec + "\" must be unix:PATH or tcp:HOST:PORT";
    return -1;
}

bool is_socket_kind(const CableEnd* end) {
    return end->kind == CABLE_CONNECT || end->kind == CABLE_LISTEN;
}

// The four status bits that a socket peer's line byte gives this side.
uint8_t status_from_line_byte(uint8_t lines) {
    uint8_t status = 0;
    if (lines & CABLE_LINE_RTS) status |= 0x01;        // CTS
    if (lines & CABLE_LINE_DTR) status |= 0x02 | 0x08; // DSR and DCD
    return status;
}

// Records a change of the status inputs as a line event.
void note_status(CableEnd* end, uint8_t status) {
    if (status != end->status_seen) {
        uint8_t changed = status ^ end->status_seen;
        end->status_delta |= changed & 0x0B;
        if ((changed & 0x04) && !(status & 0x04)) end->status_delta |= 0x04;
        end->status_seen = status;
        end->line_events++;
    }
}

void set_nodelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

void drop_peer(CableEnd* end) {
    if (end->fd >= 0) close(end->fd);
    end->fd = -1;
    end->connecting = false;
    end->peer_lines = 0;
    end->peer_known = false;
    end->frame_type = 0;
    end->last_attempt_ms = now_ms();
    note_status(end, 0);
}

// Reads whatever the peer has written, as long as the receive buffer has room.
void read_available(CableEnd* end);

// Writes all of a short buffer, reading incoming bytes while the peer's side is full so that
// two sides writing at once cannot block each other. -1 when the peer is gone.
int write_all(CableEnd* end, const uint8_t* data, size_t length) {
    int stalled_ms = 0;
    while (length > 0 && end->fd >= 0) {
        ssize_t n;
        if (is_socket_kind(end))
            n = send(end->fd, data, length, MSG_NOSIGNAL);
        else
            n = write(end->fd, data, length);
        if (n > 0) {
            data += n;
            length -= size_t(n);
            stalled_ms = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (stalled_ms >= SEND_STALL_LIMIT_MS) break;
            pollfd p{end->fd, POLLOUT | POLLIN, 0};
            poll(&p, 1, 1);
            if (p.revents & POLLIN) read_available(end);
            stalled_ms++;
            continue;
        }
        break;
    }
    if (length == 0) return 0;
    if (is_socket_kind(end)) {
        drop_peer(end);
    } else if (end->fd >= 0) {
        end->hung_up = true;
        note_status(end, 0);
    }
    return -1;
}

void send_line_byte(CableEnd* end) {
    uint8_t frame[2] = {CABLE_FRAME_LINES, end->own_lines};
    write_all(end, frame, 2);
}

// A new peer is on the line: it starts with no line byte known, and gets ours.
void peer_arrived(CableEnd* end) {
    end->connecting = false;
    end->peer_lines = 0;
    end->peer_known = false;
    end->frame_type = 0;
    end->session++;
    // Bytes a departed peer left unread belong to no one; the new peer starts clean.
    end->rx_head = 0;
    end->rx_count = 0;
    if (end->kind == CABLE_CONNECT) set_nodelay(end->fd);
    send_line_byte(end);
    // A plugged-in cable shows the other machine's lines at once; waiting a moment for them
    // keeps the first look at the modem status from finding a live peer all off. A peer may
    // greet with its lines down and raise them just after, so the wait is for a line that is
    // on (a peer that keeps all down costs the whole wait, once per connection).
    if (end->kind != CABLE_CONNECT || end->greeting_wait_ms <= 0) return;
    uint64_t deadline = now_ms() + uint64_t(end->greeting_wait_ms);
    while (end->fd >= 0 && end->status_seen == 0 && now_ms() < deadline) {
        pollfd p{end->fd, POLLIN, 0};
        poll(&p, 1, 1);
        read_available(end);
    }
}

// Takes one byte of the socket stream: a frame's type or its value.
void parse_byte(CableEnd* end, uint8_t byte) {
    if (end->frame_type == 0) {
        // Anything but the two frame types is not of the wire format and is skipped, so that a
        // confused peer resynchronises on the next frame.
        if (byte == CABLE_FRAME_DATA || byte == CABLE_FRAME_LINES) end->frame_type = byte;
        return;
    }
    if (end->frame_type == CABLE_FRAME_DATA) {
        int tail = (end->rx_head + end->rx_count) % CABLE_RX_SIZE;
        end->rx[tail] = byte;
        end->rx_count++;
    } else {
        end->peer_lines = byte & (CABLE_LINE_DTR | CABLE_LINE_RTS);
        end->peer_known = true;
        note_status(end, status_from_line_byte(end->peer_lines));
    }
    end->frame_type = 0;
}

void read_available(CableEnd* end) {
    if (end->fd < 0 || end->connecting || end->hung_up) return;
    uint8_t buffer[512];
    for (;;) {
        int room = CABLE_RX_SIZE - end->rx_count;
        // A socket byte is at most one received byte, so reading `room` bytes cannot overflow.
        if (room <= 0) return;
        size_t want = size_t(room) < sizeof(buffer) ? size_t(room) : sizeof(buffer);
        ssize_t n = read(end->fd, buffer, want);
        if (n > 0) {
            if (is_socket_kind(end)) {
                for (ssize_t i = 0; i < n; i++)
                    parse_byte(end, buffer[i]);
            } else {
                for (ssize_t i = 0; i < n; i++) {
                    end->rx[(end->rx_head + end->rx_count) % CABLE_RX_SIZE] = buffer[i];
                    end->rx_count++;
                }
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // End of stream or an error: the peer has gone.
        if (is_socket_kind(end)) {
            drop_peer(end);
        } else {
            // A pty slave whose master has closed reads end of file (or EIO) and polls as hung
            // up; a device with CLOCAL set never does.
            pollfd p{end->fd, POLLIN, 0};
            bool hangup = (n < 0 && errno == EIO) ||
                          (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)));
            if (hangup) {
                end->hung_up = true;
                note_status(end, 0);
            }
        }
        return;
    }
}

void finish_connect(CableEnd* end);

// Starts a connect to the end's spec; a peer that is there is greeted at once.
void try_connect(CableEnd* end) {
    end->attempted = true;
    end->last_attempt_ms = now_ms();
    SocketAddress address;
    std::string ignored;
    if (parse_spec(end->spec, &address, &ignored) != 0) return;
    int fd =
        socket(address.is_unix ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    if (rc == 0) {
        end->fd = fd;
        peer_arrived(end);
    } else if (errno == EINPROGRESS) {
        // A loopback connect completes at once; a short wait spares the first bytes from
        // meeting a cable that is still being plugged in.
        end->fd = fd;
        end->connecting = true;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, CONNECT_WAIT_MS) == 1) finish_connect(end);
    } else {
        close(fd);
    }
}

// Completes a connect under way; a failed one is closed and tried again later.
void finish_connect(CableEnd* end) {
    pollfd p{end->fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0) return;
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(end->fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        close(end->fd);
        end->fd = -1;
        end->connecting = false;
        end->last_attempt_ms = now_ms();
        return;
    }
    peer_arrived(end);
}

// Accepts a waiting peer or reconnects when due.
void ensure_peer(CableEnd* end) {
    if (end->kind == CABLE_LISTEN) {
        if (end->fd >= 0 || end->listen_fd < 0) return;
        int fd = accept4(end->listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        end->fd = fd;
        if (end->unix_path.empty()) set_nodelay(fd);
        peer_arrived(end);
    } else if (end->kind == CABLE_CONNECT) {
        if (end->connecting) {
            finish_connect(end);
            return;
        }
        if (end->fd >= 0) return;
        if (end->attempted && now_ms() - end->last_attempt_ms < RECONNECT_INTERVAL_MS) return;
        try_connect(end);
    } else if (end->kind == CABLE_SERIAL) {
        if (end->fd >= 0 && !end->hung_up && end->modem_ioctls) {
            uint8_t status = 0;
            if (serial_get_status(end->fd, &status) == 0) note_status(end, status);
        }
    }
}

// Closes an end before it is opened anew, keeping its settings (pacing, greeting wait).
void reopen_end(CableEnd* end) {
    unsigned pace_baud = end->pace_baud;
    int greeting_wait_ms = end->greeting_wait_ms;
    cable_end_close(end);
    end->pace_baud = pace_baud;
    end->greeting_wait_ms = greeting_wait_ms;
}

CableEnd host_cable;

} // namespace

int cable_check_spec(const std::string& spec, std::string* error) {
    SocketAddress address;
    return parse_spec(spec, &address, error);
}

// --- Pacing --------------------------------------------------------------------------------------

uint64_t cable_byte_time_us(unsigned baud) {
    if (baud == 0) return 0;
    // Rounded up, so that a paced line never runs faster than its rate.
    return (10u * 1000000ull + baud - 1) / baud;
}

uint64_t cable_pace_next(unsigned baud, uint64_t* line_free_us, uint64_t now_us_value) {
    if (baud == 0) return now_us_value;
    uint64_t start = *line_free_us > now_us_value ? *line_free_us : now_us_value;
    *line_free_us = start + cable_byte_time_us(baud);
    return *line_free_us;
}

// --- One end ------------------------------------------------------------------------------------

int cable_end_listen(CableEnd* end, const std::string& spec, std::string* error) {
    reopen_end(end);
    SocketAddress address;
    if (parse_spec(spec, &address, error) != 0) return -1;
    int fd =
        socket(address.is_unix ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("cannot make a socket: ") + strerror(errno);
        return -1;
    }
    if (address.is_unix) {
        struct stat st {};
        if (lstat(address.path.c_str(), &st) == 0) {
            // Only a socket file is removed, and only when nobody answers on it: an ordinary
            // file of that name, or a live server, is never disturbed.
            if (!S_ISSOCK(st.st_mode)) {
                close(fd);
                *error = "\"" + address.path + "\" exists and is not a socket";
                return -1;
            }
            int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            bool live =
                probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address.storage),
                                      address.length) == 0;
            if (probe >= 0) close(probe);
            if (live) {
                close(fd);
                *error = "another program listens on \"" + address.path + "\"";
                return -1;
            }
            unlink(address.path.c_str());
        }
    } else {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0 ||
        listen(fd, 1) != 0) {
        *error = "cannot listen on \"" + spec + "\": " + strerror(errno);
        close(fd);
        return -1;
    }
    end->kind = CABLE_LISTEN;
    end->spec = spec;
    end->listen_fd = fd;
    if (address.is_unix) end->unix_path = address.path;
    return 0;
}

int cable_end_connect(CableEnd* end, const std::string& spec, std::string* error) {
    reopen_end(end);
    SocketAddress address;
    if (parse_spec(spec, &address, error) != 0) return -1;
    end->kind = CABLE_CONNECT;
    end->spec = spec;
    try_connect(end);
    return 0;
}

int cable_end_open_serial(CableEnd* end, const std::string& device, unsigned speed,
                          std::string* error) {
    reopen_end(end);
    bool modem = true;
    int fd = serial_open(device, speed, &modem, error);
    if (fd < 0) return -1;
    end->kind = CABLE_SERIAL;
    end->spec = device;
    end->fd = fd;
    end->speed = speed;
    end->modem_ioctls = modem;
    end->session = 1;
    uint8_t status = 0x0F;
    if (modem) serial_get_status(fd, &status);
    end->status_seen = status;
    return 0;
}

void cable_end_close(CableEnd* end) {
    if (end->fd >= 0) close(end->fd);
    if (end->listen_fd >= 0) close(end->listen_fd);
    if (!end->unix_path.empty()) unlink(end->unix_path.c_str());
    *end = CableEnd();
}

void cable_end_set_speed(CableEnd* end, unsigned speed) {
    if (end->kind != CABLE_SERIAL || end->fd < 0 || speed == 0 || speed == end->speed) return;
    if (serial_set_speed(end->fd, speed) >= 0) end->speed = speed;
}

void cable_end_set_lines(CableEnd* end, uint8_t lines) {
    lines &= CABLE_LINE_DTR | CABLE_LINE_RTS;
    if (lines == end->own_lines) return;
    end->own_lines = lines;
    if (end->kind == CABLE_SERIAL) {
        if (end->fd >= 0 && end->modem_ioctls)
            serial_set_lines(end->fd, lines & CABLE_LINE_DTR, lines & CABLE_LINE_RTS);
    } else if (is_socket_kind(end) && end->fd >= 0 && !end->connecting) {
        send_line_byte(end);
    }
}

bool cable_end_connected(const CableEnd* end) {
    if (end->kind == CABLE_SERIAL) return end->fd >= 0 && !end->hung_up;
    return is_socket_kind(end) && end->fd >= 0 && !end->connecting;
}

uint8_t cable_end_status(CableEnd* end) {
    if (!cable_end_connected(end)) return 0;
    if (end->kind == CABLE_SERIAL) {
        if (!end->modem_ioctls) return 0x0F;
        uint8_t status = 0;
        if (serial_get_status(end->fd, &status) != 0) return 0;
        note_status(end, status);
        return status;
    }
    return status_from_line_byte(end->peer_lines);
}

CableLines cable_end_peer_lines(CableEnd* end) {
    uint8_t status = cable_end_status(end);
    CableLines lines;
    lines.cts = status & 0x01;
    lines.dsr = status & 0x02;
    lines.ri = status & 0x04;
    lines.dcd = status & 0x08;
    return lines;
}

int cable_end_send(CableEnd* end, uint8_t byte) {
    ensure_peer(end);
    if (!cable_end_connected(end)) return -1;
    // A serial device keeps its own pace; only the virtual cable is slowed down.
    if (end->pace_baud != 0 && is_socket_kind(end)) {
        uint64_t now = now_us();
        uint64_t due = cable_pace_next(end->pace_baud, &end->line_free_us, now);
        if (due > now) sleep_us(due - now);
    }
    if (end->kind == CABLE_SERIAL) return write_all(end, &byte, 1);
    uint8_t frame[2] = {CABLE_FRAME_DATA, byte};
    return write_all(end, frame, 2);
}

int cable_end_take(CableEnd* end, uint8_t* byte) {
    if (end->rx_count == 0) return 0;
    *byte = end->rx[end->rx_head];
    end->rx_head = (end->rx_head + 1) % CABLE_RX_SIZE;
    end->rx_count--;
    return 1;
}

int cable_end_service(CableEnd* end, int timeout_ms) {
    unsigned events = end->line_events;
    ensure_peer(end);
    read_available(end);
    if (end->rx_count > 0 || end->line_events != events) return 1;
    if (timeout_ms <= 0) return 0;

    pollfd p{-1, POLLIN, 0};
    int wait_ms = timeout_ms;
    if (end->kind == CABLE_LISTEN && end->fd < 0) {
        p.fd = end->listen_fd;
    } else if (end->kind == CABLE_CONNECT && end->connecting) {
        p.fd = end->fd;
        p.events = POLLOUT;
    } else if (end->fd >= 0 && !end->hung_up && end->rx_count < CABLE_RX_SIZE) {
        p.fd = end->fd;
    }
    // A serial device's modem lines cannot be waited for with poll(); they are looked at
    // again after each millisecond.
    if (end->kind == CABLE_SERIAL) wait_ms = 1;
    if (p.fd >= 0) {
        poll(&p, 1, wait_ms);
    } else {
        sleep_us(uint64_t(wait_ms) * 1000u);
    }
    ensure_peer(end);
    read_available(end);
    return end->rx_count > 0 || end->line_events != events ? 1 : 0;
}

// --- The host's cable
// ------------------------------------------------------------------------------

namespace {

// Waits up to timeout_ms (negative: no limit) until `done` holds; -1 when the peer is missing
// or left during the wait.
template <typename Done> int wait_for(int timeout_ms, Done done) {
    if (host_cable.kind == CABLE_NONE) return -1;
    bool was_connected = cable_end_connected(&host_cable);
    uint64_t deadline = now_ms() + uint64_t(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int got = cable_end_service(&host_cable, 0);
        if (done(got)) return 1;
        bool connected = cable_end_connected(&host_cable);
        if (was_connected && !connected) return -1;
        was_connected = connected;
        uint64_t now = now_ms();
        if (timeout_ms >= 0 && now >= deadline) return connected ? 0 : -1;
        int slice = 20;
        if (timeout_ms >= 0 && deadline - now < uint64_t(slice)) slice = int(deadline - now);
        got = cable_end_service(&host_cable, slice);
        if (done(got)) return 1;
    }
}

} // namespace

int cable_listen(const std::string& spec, std::string* error) {
    return cable_end_listen(&host_cable, spec, error);
}

int cable_connect(const std::string& spec, std::string* error) {
    return cable_end_connect(&host_cable, spec, error);
}

int cable_open_serial(const std::string& device, unsigned speed, std::string* error) {
    return cable_end_open_serial(&host_cable, device, speed, error);
}

void cable_set_lines(bool dtr, bool rts) {
    cable_end_set_lines(&host_cable,
                        uint8_t((dtr ? CABLE_LINE_DTR : 0) | (rts ? CABLE_LINE_RTS : 0)));
}

CableLines cable_peer_lines() {
    cable_end_service(&host_cable, 0);
    return cable_end_peer_lines(&host_cable);
}

int cable_send(uint8_t byte) {
    return cable_end_send(&host_cable, byte);
}

int cable_receive(uint8_t* byte, int timeout_ms) {
    if (cable_end_take(&host_cable, byte)) return 1;
    int rc = wait_for(timeout_ms, [](int) { return host_cable.rx_count > 0; });
    if (rc == 1) cable_end_take(&host_cable, byte);
    return rc;
}

int cable_wait(int timeout_ms) {
    if (host_cable.rx_count > 0) return 1;
    return wait_for(timeout_ms, [](int got) { return got == 1 || host_cable.rx_count > 0; });
}

bool cable_connected() {
    cable_end_service(&host_cable, 0);
    return cable_end_connected(&host_cable);
}

unsigned cable_session() {
    cable_end_service(&host_cable, 0);
    return host_cable.session;
}

void cable_set_pacing(unsigned baud) {
    host_cable.pace_baud = baud;
    host_cable.line_free_us = 0;
}

void cable_close() {
    cable_end_close(&host_cable);
}
