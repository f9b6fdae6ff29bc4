// Serial devices under the cable: raw 8N1 set-up, speeds, and the modem control and status
// lines through the terminal ioctls.
#pragma once

#include <cstdint>
#include <string>

// Opens `device` non-blocking, raw 8N1 at `speed`, DTR and RTS off. Returns the descriptor, or
// -1 with a message in *error. *modem_ioctls is false when the device has no modem lines (a pty).
int serial_open(const std::string& device, unsigned speed, bool* modem_ioctls, std::string* error);
// Sets both directions to `speed` bit/s: a standard rate directly, any other through the custom
// speed ioctl, else the nearest standard rate. 0 when the exact speed was set, 1 when the
// nearest standard rate was used, -1 on failure.
int serial_set_speed(int fd, unsigned speed);
// The custom speed ioctl alone (termios2 with BOTHER); 0 on success.
int serial_set_custom_speed(int fd, unsigned speed);
// Raises or lowers DTR and RTS.
void serial_set_lines(int fd, bool dtr, bool rts);
// Reads CTS, DSR, RI and DCD as bits 0-3 into *status; -1 when the ioctl fails.
int serial_get_status(int fd, uint8_t* status);
