// The custom serial speed ioctl (termios2 with BOTHER). The kernel's termios2 header clashes
// with the C library's termios, so it lives alone in this file.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "palmtop/cable_serial.h"

int serial_set_custom_speed(int fd, unsigned speed) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
    tio.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = speed;
    tio.c_ospeed = speed;
    if (ioctl(fd, TCSETS2, &tio) != 0) return -1;
    // A driver that rounds the rate may report another value; anything within 3% still
    // frames bytes correctly.
    if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
    unsigned got = tio.c_ospeed;
    unsigned diff = got > speed ? got - speed : speed - got;
    return diff * 100 <= speed * 3 ? 0 : -1;
}
