// Raw byte exchange with the far end of a virtual cable or a pseudo-terminal, for the tests
// that play the other machine themselves.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <unistd.h>
#include <vector>

// Reads exactly n bytes from fd, waiting at most two seconds; fewer on time-out or close.
inline std::vector<uint8_t> read_bytes(int fd, size_t n) {
    std::vector<uint8_t> out;
    for (int waits = 0; out.size() < n && waits < 2000;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1) <= 0) {
            waits++;
            continue;
        }
        uint8_t buffer[4096];
        size_t want = n - out.size() < sizeof(buffer) ? n - out.size() : sizeof(buffer);
        ssize_t got = read(fd, buffer, want);
        if (got <= 0) break;
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// True when nothing can be read from fd right now.
inline bool nothing_waiting(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

// Writes all the bytes to fd in one call; a short write fails the test.
inline void write_bytes(int fd, const std::vector<uint8_t> &bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}
