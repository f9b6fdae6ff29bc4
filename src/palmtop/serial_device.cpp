// Serial devices under the cable: raw 8N1 through termios, standard and custom speeds, and the
// modem lines through TIOCMBIS, TIOCMBIC and TIOCMGET.

#include "palmtop/cable_serial.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct StandardRate {
    unsigned bits_per_second;
    speed_t code;
};

const StandardRate STANDARD_RATES[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},         {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

// The standard rate nearest to `speed`.
const StandardRate& nearest_rate(unsigned speed) {
    const StandardRate* best = &STANDARD_RATES[0];
    for (const StandardRate& rate : STANDARD_RATES) {
        long diff = labs(long(rate.bits_per_second) - long(speed));
        long best_diff = labs(long(best->bits_per_second) - long(speed));
        // The strict comparison keeps the earlier, lower rate on a tie: 122 lies 12 away from both
        // 110 and 134 and gives 110, while 31250 gives 38400.
        if (diff < best_diff) best = &rate;
    }
    return *best;
}

int set_standard_rate(int fd, speed_t code) {
    termios tio{};
    // Starting from the device's current settings changes the rate alone and keeps the raw mode
    // that serial_open has set.
    if (tcgetattr(fd, &tio) != 0) return -1;
    cfsetispeed(&tio, code);
    cfsetospeed(&tio, code);
    return tcsetattr(fd, TCSANOW, &tio);
}

} // namespace

int serial_set_speed(int fd, unsigned speed) {
    for (const StandardRate& rate : STANDARD_RATES)
        if (rate.bits_per_second == speed) return set_standard_rate(fd, rate.code) == 0 ? 0 : -1;
    if (serial_set_custom_speed(fd, speed) == 0) return 0;
    // A driver without custom speeds gets the nearest standard rate; both ends of a cable
    // between two such hosts then agree again.
    return set_standard_rate(fd, nearest_rate(speed).code) == 0 ? 1 : -1;
}

int serial_open(const std::string& device, unsigned speed, bool* modem_ioctls, std::string* error) {
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting for a carrier, since CLOCAL is not set yet.
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open serial device \"" + device + "\": " + strerror(errno);
        return -1;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        *error = "\"" + device + "\" is not a serial device";
        close(fd);
        return -1;
    }
    cfmakeraw(&tio);
    // Hardware flow control is off so that the driver leaves RTS to serial_set_lines. Without
    // HUPCL, closing the port does not drop the modem lines.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero a read returns at once with whatever has arrived, even nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = "cannot set up \"" + device + "\": " + strerror(errno);
        close(fd);
        return -1;
    }
    // A speed of 0 keeps the rate the device already has.
    if (speed != 0) serial_set_speed(fd, speed);
    // Flushing after the setup drops bytes that were received or queued under the old settings.
    tcflush(fd, TCIOFLUSH);
    int bits = 0;
    *modem_ioctls = ioctl(fd, TIOCMGET, &bits) == 0;
    // The port starts with its handshake lines down, as an unprogrammed UART has them.
    if (*modem_ioctls) serial_set_lines(fd, false, false);
    return fd;
}

void serial_set_lines(int fd, bool dtr, bool rts) {
    // Each line lands in exactly one mask: DTR on with RTS off gives on = TIOCM_DTR and off =
    // TIOCM_RTS. Setting and clearing by mask leaves the other modem bits alone.
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on) ioctl(fd, TIOCMBIS, &on);
    if (off) ioctl(fd, TIOCMBIC, &off);
}

// Packs the four input lines into bits 0 to 3, so CTS and DSR together give 03h. On failure it
// returns -1 and leaves *status untouched.
int serial_get_status(int fd, uint8_t* status) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return -1;
    uint8_t s = 0;
    if (bits & TIOCM_CTS) s |= 0x01;
    if (bits & TIOCM_DSR) s |= 0x02;
    if (bits & TIOCM_RNG) s |= 0x04;
    if (bits & TIOCM_CAR) s |= 0x08;
    *status = s;
    return 0;
}
