// Small hand-built LZH, ZIP and ARJ archives for the listing tests: each builder lays out the
// header bytes of one member the way the archivers do.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace archive {

inline void put16(std::string &out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
inline void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct Member {
    std::string name;
    std::string data; // stored as it is (the bytes stand for compressed data too)
    std::string method = "-lh0-";
    uint8_t attributes = 0x20;
    uint16_t date = 0x5A21;         // 2025-01-01
    uint16_t time = 0x6000;         // 12:00:00
    uint32_t original = 0xFFFFFFFF; // 0xFFFFFFFF: the data's length
};

inline uint32_t original_of(const Member &m) {
    return m.original == 0xFFFFFFFF ? uint32_t(m.data.size()) : m.original;
}

// Extended LZH headers: type and payload, chained by their sizes.
using Extended = std::vector<std::pair<uint8_t, std::string>>;

inline std::string chain(const Extended &headers) {
    std::string out;
    for (size_t i = 0; i < headers.size(); ++i) {
        out += char(headers[i].first);
        out += headers[i].second;
        put16(out, i + 1 < headers.size() ? uint32_t(headers[i + 1].second.size() + 3) : 0);
    }
    return out;
}
inline uint16_t first_size(const Extended &headers) {
    return headers.empty() ? 0 : uint16_t(headers[0].second.size() + 3);
}

inline std::string lzh0(const Member &m) {
    std::string h;
    h += char(22 + m.name.size());
    h += char(0); // checksum, not checked by the listing
    h += m.method;
    put32(h, uint32_t(m.data.size()));
    put32(h, original_of(m));
    put16(h, m.time);
    put16(h, m.date);
    h += char(m.attributes);
    h += char(0);
    h += char(m.name.size());
    h += m.name;
    put16(h, 0); // CRC
    return h + m.data;
}

inline std::string lzh1(const Member &m, const Extended &extended = {}) {
    std::string ext = chain(extended);
    std::string h;
    h += char(25 + m.name.size());
    h += char(0);
    h += m.method;
    put32(h, uint32_t(ext.size() + m.data.size()));
    put32(h, original_of(m));
    put16(h, m.time);
    put16(h, m.date);
    h += char(m.attributes);
    h += char(1);
    h += char(m.name.size());
    h += m.name;
    put16(h, 0);
    h += 'M';
    put16(h, first_size(extended));
    return h + ext + m.data;
}

// Level 2: the name travels in an extended header (type 01h); jlha writes the CRC header
// (type 00h) before it.
inline std::string lzh2(const Member &m, const Extended &extended) {
    std::string ext = chain(extended);
    std::string h;
    put16(h, uint32_t(26 + ext.size()));
    h += m.method;
    put32(h, uint32_t(m.data.size()));
    put32(h, original_of(m));
    put32(h, 0x5F000000); // Unix time
    h += char(0x20);
    h += char(2);
    put16(h, 0);
    h += 'U';
    put16(h, first_size(extended));
    return h + ext + m.data;
}

// Every field has its start value, so that a member can be written with its first fields only.
struct ZipMember {
    std::string name = {};
    std::string data = {};
    std::string extra = {};
    uint16_t method = 0;
    uint16_t flags = 0;
    uint16_t date = 0x5A21;
    uint16_t time = 0x6000;
    bool sizes_in_descriptor = false; // flag bit 3, sizes 0 in the local header
};

inline std::string zip_local(const ZipMember &m) {
    std::string h;
    put32(h, 0x04034B50);
    put16(h, 20);
    put16(h, m.flags | (m.sizes_in_descriptor ? 8 : 0));
    put16(h, m.method);
    put16(h, m.time);
    put16(h, m.date);
    put32(h, 0);
    put32(h, m.sizes_in_descriptor ? 0 : uint32_t(m.data.size()));
    put32(h, m.sizes_in_descriptor ? 0 : uint32_t(m.data.size()));
    put16(h, uint32_t(m.name.size()));
    put16(h, uint32_t(m.extra.size()));
    h += m.name + m.extra + m.data;
    if (m.sizes_in_descriptor) {
        put32(h, 0x08074B50);
        put32(h, 0);
        put32(h, uint32_t(m.data.size()));
        put32(h, uint32_t(m.data.size()));
    }
    return h;
}

// A whole ZIP archive: local headers, the central directory and its end record.
inline std::string zip(const std::vector<ZipMember> &members) {
    std::string out, central;
    for (const ZipMember &m : members) {
        uint32_t offset = uint32_t(out.size());
        out += zip_local(m);
        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, m.flags | (m.sizes_in_descriptor ? 8 : 0));
        put16(central, m.method);
        put16(central, m.time);
        put16(central, m.date);
        put32(central, 0);
        put32(central, uint32_t(m.data.size()));
        put32(central, uint32_t(m.data.size()));
        put16(central, uint32_t(m.name.size()));
        put16(central, 0x21); // an extra length whose low byte is above 20h
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name + std::string(0x21, 'x');
    }
    uint32_t start = uint32_t(out.size());
    out += central;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(members.size()));
    put16(out, uint32_t(members.size()));
    put32(out, uint32_t(central.size()));
    put32(out, start);
    put16(out, 0);
    return out;
}

// Every field has its start value, so that a header can be written with its first fields only.
struct ArjHeader {
    std::string name = {};
    std::string data = {};
    std::string comment = {};
    uint8_t type = 0; // 0 binary, 1 text, 2 main header, 3 directory
    uint8_t method = 0;
    uint8_t host = 0; // 0 MS-DOS, 2 Unix
    uint8_t access = 0x20;
    uint8_t first_size = 30; // fixed part: 30 in old archives, 46 in newer ones
    uint16_t date = 0x5A21;
    uint16_t time = 0x6000;
    uint32_t size_field = 0xFFFFFFFF; // bytes 16-19; 0xFFFFFFFF: the data's length
    std::string extended = {};        // one extended header's data, empty for none
};

inline std::string arj(const ArjHeader &a) {
    std::string basic;
    basic += char(a.first_size);
    basic += char(11);
    basic += char(1);
    basic += char(a.host);
    basic += char(0);
    basic += char(a.method);
    basic += char(a.type);
    basic += char(0);
    put16(basic, a.time);
    put16(basic, a.date);
    put32(basic, a.size_field == 0xFFFFFFFF ? uint32_t(a.data.size()) : a.size_field);
    put32(basic, uint32_t(a.data.size()));
    put32(basic, 0);
    put16(basic, 0);
    basic += char(a.access);
    basic += char(0);
    basic += char(0);
    basic += char(0);
    while (basic.size() < a.first_size)
        basic += char(0);
    basic += a.name + '\0' + a.comment + '\0';
    std::string h = "\x60\xEA";
    put16(h, uint32_t(basic.size()));
    h += basic;
    put32(h, 0); // CRC
    if (!a.extended.empty()) {
        put16(h, uint32_t(a.extended.size()));
        h += a.extended;
        put32(h, 0);
    }
    put16(h, 0);
    return h + a.data;
}

inline std::string arj_end() {
    return std::string("\x60\xEA\x00\x00", 4);
}

} // namespace archive
