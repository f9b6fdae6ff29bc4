// Listing of directories and of LZH, ZIP and ARJ archives as if they were directories: one
// header read per member into the 200-byte header buffer, entries inserted in sort order as
// they are found, then the marks, the cursor, the free space and the extra names.
#include "lists/read_directory.h"

#include <cstring>

#include "config/config.h"
#include "link/fs.h"
#include "link/link_request.h"
#include "lists/icons.h"
#include "lists/navigation.h"
#include "lists/sort.h"
#include "lists/util.h"
#include "palmtop/dos.h"
#include "sysmgr/sysmgr.h"

ListingState listing;

namespace {

constexpr uint8_t FIND_ALL = 0x3F;
// Attributes that keep a volume-label record from naming the caption.
constexpr uint8_t LABEL_REJECT = 0x80 | 0x40 | 0x10 | 0x04 | 0x02;

constexpr char EXTRA_NAMES_FILE[] = "_.KVN";
constexpr int CAPTION_MAX = 30;
// Longest member name kept from a header (LZH and ZIP names are counted in one byte or a
// word; longer ones cannot fit the header buffer anyway).
constexpr int MEMBER_NAME_MAX = 255;

// In-archive sizes: the member's data offset sits in bits 12-30, its length in bits 0-11.
constexpr uint32_t IN_ARCHIVE = 0x80000000u;
constexpr uint32_t IN_ARCHIVE_OFFSET_LIMIT = 0x80000;
constexpr uint32_t IN_ARCHIVE_LENGTH_LIMIT = 0x1000;

uint16_t u16(const uint8_t *p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t u32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The lead byte of a Shift-JIS double-byte character.
bool is_lead_byte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of text cut to at most limit bytes without splitting a double-byte character.
int whole_characters(const char *text, int length, int limit) {
    int at = 0;
    while (at < length) {
        int step = is_lead_byte(uint8_t(text[at])) && at + 1 < length ? 2 : 1;
        if (at + step > limit) break;
        at += step;
    }
    return at;
}

void copy_whole_characters(char *destination, const char *text, int limit) {
    int length = int(std::strlen(text));
    length = whole_characters(text, length, limit);
    std::memcpy(destination, text, size_t(length));
    destination[length] = 0;
}

// --- Header buffer -----------------------------------------------------------------------------

// Reads up to 200 bytes of the archive at a position into the header buffer, which is
// cleared first so that nothing of an earlier header survives a short read.
uint16_t read_header(uint32_t position) {
    std::memset(listing.header, 0, sizeof listing.header);
    uint16_t got = 0;
    fs_seek(listing.archive_handle, position);
    if (fs_read(listing.archive_handle, listing.header, HEADER_BUFFER_SIZE, &got, 0) != 0) got = 0;
    if (got > HEADER_BUFFER_SIZE) got = HEADER_BUFFER_SIZE;
    listing.header_start = position;
    listing.header_count = got;
    return got;
}

// The archive's bytes [position, position + length) in the header buffer, read there when
// they are not; null when they lie past the end of the file or exceed the buffer.
const uint8_t *header_bytes(uint64_t position, uint32_t length) {
    if (length > HEADER_BUFFER_SIZE || position + length > 0xFFFFFFFFull) return nullptr;
    uint64_t start = listing.header_start;
    if (position < start || position + length > start + listing.header_count) {
        read_header(uint32_t(position));
        if (length > listing.header_count) return nullptr;
        start = position;
    }
    return listing.header + (position - start);
}

// Copies a counted name out of the header buffer.
void take_name(char *destination, const uint8_t *source, int length) {
    if (length > MEMBER_NAME_MAX) length = MEMBER_NAME_MAX;
    std::memcpy(destination, source, size_t(length));
    destination[length] = 0;
}

// The part after the last "/" among the first length - 1 characters: a trailing "/" stays.
const char *after_last_slash(const char *name, int length) {
    const char *listed = name;
    for (int i = 0; i + 1 < length && name[i]; ++i)
        if (name[i] == '/') listed = name + i + 1;
    return listed;
}

// --- LZH -------------------------------------------------------------------------------------

// Walks the extended headers of an LZH member from position, the first one of first_size
// bytes, until a size of 0 or the limit; takes the name from the header of type 01h. Returns
// the position after the last one, or 0 when a header does not pass its test.
uint64_t walk_lzh_extended(uint64_t position, uint16_t first_size, uint64_t limit, char *name) {
    uint16_t size = first_size;
    while (size != 0) {
        if (size < 3 || position + size > limit) return 0;
        const uint8_t *p = header_bytes(position, 1);
        if (!p) return 0;
        if (p[0] == 0x01) {
            uint32_t length = size - 3u;
            if (length > MEMBER_NAME_MAX) return 0;
            p = header_bytes(position + 1, length);
            if (!p) return 0;
            take_name(name, p, int(length));
        }
        p = header_bytes(position + size - 2, 2);
        if (!p) return 0;
        position += size;
        size = u16(p);
    }
    return position;
}

void list_lzh() {
    uint64_t pos = 0;
    while (listing.read_end < SLOT_COUNT) {
        uint16_t got = read_header(uint32_t(pos));
        const uint8_t *h = listing.header;
        if (got < 22 || h[2] != '-' || h[3] != 'l' || h[4] != 'h') return;
        uint8_t level = h[20];
        uint32_t compressed = u32(h + 7);
        int32_t original = int32_t(u32(h + 11));
        uint16_t time = u16(h + 15);
        uint16_t date = u16(h + 17);
        uint8_t attributes = h[19];
        uint8_t method = uint8_t(h[5] - '0');
        // -lhd- members are directories whatever their attribute byte says.
        bool directory = (attributes & ATTR_DIRECTORY) || h[5] == 'd';
        char name[MEMBER_NAME_MAX + 1] = {};
        uint64_t data = 0;
        uint64_t next = 0;
        if (level == 0 || level == 1) {
            uint32_t length = h[0] + 2u;
            int n = h[21];
            if (22 + n > got || length < 24u + n) return;
            take_name(name, h + 22, n);
            data = pos + length;
            if (level == 1) {
                // Extended headers follow; the compressed size counts them.
                const uint8_t *p = header_bytes(pos + length - 2, 2);
                if (!p) return;
                uint64_t end = pos + length + compressed;
                data = walk_lzh_extended(pos + length, u16(p), end, name);
                if (data == 0) return;
            }
            next = pos + length + compressed;
        } else if (level == 2) {
            uint32_t length = u16(h);
            if (got < 26 || length < 26) return;
            // The name is in the extended header of type 01h, wherever it stands.
            if (walk_lzh_extended(pos + 26, u16(h + 24), pos + length, name) == 0) return;
            time = date = 0; // level 2 keeps a Unix time, which the list does not show
            data = pos + length;
            next = data + compressed;
        } else {
            return;
        }
        if (next > 0xFFFFFFFFull) return;
        if (!directory) add_entry(name, attributes, date, time, original, method, uint32_t(data));
        pos = next;
    }
}

// --- ZIP -------------------------------------------------------------------------------------

constexpr uint32_t ZIP_LOCAL = 0x04034B50;
constexpr uint32_t ZIP_CENTRAL = 0x02014B50;
constexpr uint32_t ZIP_END = 0x06054B50;
constexpr uint32_t ZIP64_LOCATOR = 0x07064B50;
constexpr uint32_t ZIP64_END = 0x06064B50;
constexpr uint32_t ZIP_UNKNOWN = 0xFFFFFFFF;
constexpr uint16_t ZIP_DESCRIPTOR_FLAG = 0x0008;
constexpr int ZIP_LONGEST_COMMENT = 65535;

// Size of the archive file, found by reads alone (the file-access layer seeks from the start
// only): a read that brings less than the buffer ends at the end of the file.
bool find_file_size(uint32_t inside, uint32_t *size) {
    uint64_t low = inside; // the file is known to reach at least here
    uint64_t high = 0;     // a read here brought nothing
    uint64_t step = 4096;
    for (int probes = 0; probes < 80; ++probes) {
        uint64_t at = high ? low + (high - low) / 2 : low + step;
        if (high && high - low <= HEADER_BUFFER_SIZE) at = low;
        if (at > 0xFFFFFFFFull) at = 0xFFFFFFFFull;
        uint16_t got = read_header(uint32_t(at));
        if (got > 0 && got < HEADER_BUFFER_SIZE) {
            *size = uint32_t(at + got);
            return true;
        }
        if (got == HEADER_BUFFER_SIZE) {
            if (high && at + HEADER_BUFFER_SIZE >= high) {
                *size = uint32_t(at + HEADER_BUFFER_SIZE);
                return true;
            }
            low = at + HEADER_BUFFER_SIZE;
            step *= 2;
        } else {
            if (at == low) {
                *size = uint32_t(low);
                return true;
            }
            high = at;
        }
        if (at == 0xFFFFFFFFull && got) return false;
    }
    return false;
}

// Finds the central directory from the end-of-central-directory record (and its Zip64 form).
bool locate_zip_directory(uint32_t inside) {
    uint32_t size = 0;
    if (!find_file_size(inside, &size) || size < 22) return false;
    uint64_t lowest = size > 22u + ZIP_LONGEST_COMMENT ? size - 22u - ZIP_LONGEST_COMMENT : 0;
    uint64_t window = size > HEADER_BUFFER_SIZE ? size - HEADER_BUFFER_SIZE : 0;
    for (;;) {
        uint16_t got = read_header(uint32_t(window));
        for (int i = int(got) - 22; i >= 0; --i) {
            const uint8_t *p = listing.header + i;
            if (u32(p) != ZIP_END || window + i + 22 + u16(p + 20) != size) continue;
            uint32_t start = u32(p + 16);
            uint32_t length = u32(p + 12);
            uint64_t record = window + i;
            if (start == ZIP_UNKNOWN && record >= 20) {
                const uint8_t *locator = header_bytes(record - 20, 20);
                if (!locator || u32(locator) != ZIP64_LOCATOR) return false;
                uint64_t at = u32(locator + 8) | (uint64_t(u32(locator + 12)) << 32);
                const uint8_t *end = header_bytes(at, 56);
                if (!end || u32(end) != ZIP64_END || u32(end + 44) || u32(end + 52)) return false;
                start = u32(end + 48);
                length = u32(end + 40);
            }
            if (uint64_t(start) + length > size) return false;
            listing.zip_directory_start = start;
            listing.zip_directory_end = start + length;
            listing.zip_directory_cursor = start;
            return true;
        }
        if (window <= lowest) return false;
        window =
            window > lowest + HEADER_BUFFER_SIZE - 22 ? window - (HEADER_BUFFER_SIZE - 22) : lowest;
    }
}

struct CentralEntry {
    uint32_t compressed;
    uint32_t original;
    uint32_t local_offset;
    uint32_t length; // of the whole central directory entry
};

// Reads the central directory entry at a position, Zip64 values included.
bool read_central_entry(uint64_t at, CentralEntry *entry) {
    const uint8_t *p = header_bytes(at, 46);
    if (!p || u32(p) != ZIP_CENTRAL) return false;
    entry->compressed = u32(p + 20);
    entry->original = u32(p + 24);
    entry->local_offset = u32(p + 42);
    uint16_t n = u16(p + 28), m = u16(p + 30), k = u16(p + 32);
    entry->length = 46u + n + m + k;
    if (entry->original != ZIP_UNKNOWN && entry->compressed != ZIP_UNKNOWN &&
        entry->local_offset != ZIP_UNKNOWN)
        return true;
    // The Zip64 extra field (01h) holds, in this order, each value given as FFFFFFFFh.
    uint64_t field = at + 46 + n;
    uint64_t end = field + m;
    while (field + 4 <= end) {
        p = header_bytes(field, 4);
        if (!p) return false;
        uint16_t id = u16(p), size = u16(p + 2);
        if (id == 0x0001) {
            uint32_t *values[3] = {&entry->original, &entry->compressed, &entry->local_offset};
            uint64_t at_value = field + 4;
            for (uint32_t *value : values) {
                if (*value != ZIP_UNKNOWN) continue;
                if (at_value + 8 > field + 4 + size) return false;
                p = header_bytes(at_value, 8);
                if (!p || u32(p + 4) != 0) return false; // beyond what a list can hold
                *value = u32(p);
                at_value += 8;
            }
            return true;
        }
        field += 4u + size;
    }
    return false;
}

// Sizes of the member whose local header is at pos, and the position of the next local
// header, from the central directory.
bool central_sizes(uint32_t pos, uint32_t *compressed, uint32_t *original, uint64_t *next) {
    if (listing.zip_directory == 0) listing.zip_directory = locate_zip_directory(pos) ? 1 : 2;
    if (listing.zip_directory != 1) return false;
    uint64_t start = listing.zip_directory_start, end = listing.zip_directory_end;
    uint64_t at = listing.zip_directory_cursor;
    bool wrapped = false;
    // Entries usually follow the order of the local headers, so the search starts after
    // the entry found last and normally succeeds at once.
    for (;;) {
        if (at >= end) {
            if (wrapped) return false;
            wrapped = true;
            at = start;
            continue;
        }
        if (wrapped && at >= listing.zip_directory_cursor) return false;
        CentralEntry entry;
        if (!read_central_entry(at, &entry)) {
            if (wrapped) return false;
            wrapped = true;
            at = start;
            continue;
        }
        uint64_t following = at + entry.length;
        if (entry.local_offset == pos) {
            *compressed = entry.compressed;
            *original = entry.original;
            listing.zip_directory_cursor = uint32_t(following);
            CentralEntry after;
            if (following < end && read_central_entry(following, &after)) {
                // Out of order: the member after this one cannot be found; the listing ends.
                *next = after.local_offset > pos ? after.local_offset : 0;
            } else {
                *next = start; // the last member: the central directory follows
            }
            return true;
        }
        at = following;
    }
}

void list_zip() {
    listing.zip_directory = 0;
    uint64_t pos = 0;
    while (listing.read_end < SLOT_COUNT) {
        uint16_t got = read_header(uint32_t(pos));
        const uint8_t *h = listing.header;
        if (got < 31 || u32(h) != ZIP_LOCAL || h[30] <= 0x20) return;
        uint16_t flags = u16(h + 6);
        uint8_t method = h[8];
        uint16_t time = u16(h + 10);
        uint16_t date = u16(h + 12);
        uint32_t compressed = u32(h + 18);
        uint32_t original = u32(h + 22);
        int n = u16(h + 26);
        uint16_t e = u16(h + 28);
        if (30 + n > got) return; // the name runs past the header buffer
        char name[MEMBER_NAME_MAX + 1];
        take_name(name, h + 30, n);
        uint64_t data = pos + 30 + n + e;
        uint64_t next = data + compressed;
        bool descriptor = (flags & ZIP_DESCRIPTOR_FLAG) != 0;
        bool sizes_elsewhere = (descriptor && compressed == 0 && original == 0) ||
                               compressed == ZIP_UNKNOWN || original == ZIP_UNKNOWN;
        if (descriptor || sizes_elsewhere) {
            uint32_t c = 0, o = 0;
            uint64_t after = 0;
            if (central_sizes(uint32_t(pos), &c, &o, &after)) {
                compressed = c;
                original = o;
                next = after;
            } else if (sizes_elsewhere) {
                return;
            }
        }
        if (data > 0xFFFFFFFFull) return;
        add_entry(after_last_slash(name, n), ATTR_ARCHIVE, date, time, int32_t(original), method,
                  uint32_t(data));
        if (next <= pos || next > 0xFFFFFFFFull) return;
        pos = next;
    }
}

// --- ARJ -------------------------------------------------------------------------------------

constexpr uint16_t ARJ_HEADER_LIMIT = 2600; // longest basic header ARJ writes
constexpr uint8_t ARJ_BINARY = 0;
constexpr uint8_t ARJ_MAIN = 2;
constexpr uint8_t ARJ_UNIX = 2; // host number

// Hosts whose ARJ headers carry DOS attributes in the access-mode byte: MS-DOS, OS/2 and
// Windows; the others (Unix among them) store their own modes there.
bool arj_dos_host(uint8_t host) {
    return host == 0 || host == 5 || host == 10 || host == 11;
}

void list_arj() {
    uint64_t pos = 0;
    while (listing.read_end < SLOT_COUNT) {
        uint16_t got = read_header(uint32_t(pos));
        const uint8_t *h = listing.header;
        if (got < 5 || h[0] != 0x60 || h[1] != 0xEA) return;
        uint16_t size = u16(h + 2); // the basic header from byte 4 to the comment's NUL
        if (size == 0 || size > ARJ_HEADER_LIMIT) return;
        uint8_t first = h[4]; // the fixed part before the name: 30 in old archives
        if (first < 30 || first >= size || 4 + first >= got) return;
        uint8_t type = h[10];
        uint32_t compressed = u32(h + 16);
        // The name runs to its NUL, which must lie inside the header and the buffer.
        int name_start = 4 + first;
        int name_limit = 4 + size < got ? 4 + size : got;
        int name_end = name_start;
        while (name_end < name_limit && h[name_end])
            ++name_end;
        if (name_end >= name_limit) return;
        char name[MEMBER_NAME_MAX + 1];
        take_name(name, h + name_start, name_end - name_start);
        uint8_t attributes = arj_dos_host(h[7]) ? h[30] : uint8_t(ATTR_ARCHIVE);
        uint16_t time = u16(h + 12), date = u16(h + 14);
        // A Unix host stores a Unix time there, which the list does not show (as for LZH
        // level 2).
        if (h[7] == ARJ_UNIX) time = date = 0;
        int32_t original = int32_t(u32(h + 20));
        uint8_t method = h[9];
        // After the basic header: its CRC, then extended headers (size, data, CRC) up to a
        // size of 0.
        uint64_t at = pos + 4 + size + 4;
        const uint8_t *p = header_bytes(at, 2);
        if (!p) return;
        uint16_t extended = u16(p);
        at += 2;
        while (extended != 0) {
            at += extended + 4u;
            p = header_bytes(at, 2);
            if (!p) return;
            extended = u16(p);
            at += 2;
        }
        uint64_t data = at;
        // The main header's size field is a date: no data follows it.
        uint64_t next = type == ARJ_MAIN ? data : data + compressed;
        if (next > 0xFFFFFFFFull) return;
        if (type == ARJ_BINARY) {
            int length = int(std::strlen(name));
            add_entry(after_last_slash(name, length + 1), attributes, date, time, original, method,
                      uint32_t(data));
        }
        pos = next;
    }
}

// --- Directories -----------------------------------------------------------------------------

void list_files(const char *path) {
    FindData record;
    std::memset(&record, 0, sizeof record);
    uint16_t is_local = 1;
    uint8_t method = path[0] == '*' ? 1 : 0;
    int result = fs_find_first(list_settings.filter_pattern, path, FIND_ALL, &record, &is_local);
    while (result == 0 && listing.read_end < SLOT_COUNT) {
        record.name[NAME_SIZE - 1] = 0; // a remote record need not end its name
        if (record.attributes & ATTR_VOLUME) {
            if (!(record.attributes & LABEL_REJECT)) {
                // The label's eleven characters run on: the "." find puts ninth goes.
                char label[NAME_SIZE];
                std::memcpy(label, record.name, NAME_SIZE);
                if (label[8] == '.') std::memmove(label + 8, label + 9, NAME_SIZE - 9);
                copy_whole_characters(active_window.caption, label, CAPTION_MAX);
            }
        } else if (record.name[0] != '.' && record.name[0] != 0) {
            add_entry(record.name, record.attributes, record.date, record.time,
                      int32_t(record.size), method, 0);
        }
        result = fs_find_next(&record, is_local, path, 0);
    }
}

// --- Extra names -----------------------------------------------------------------------------

// Stores a text as the extra name of the first listed entry of that name.
void attach_extra_name(const char *token, const char *text) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot) {
        FileEntry &entry = file_entries[slot];
        if (entry.name[0] == 0 || str_icmp(entry.name, token) != 0) continue;
        int length = int(std::strlen(text));
        length = whole_characters(text, length, EXTRA_NAME_MAX);
        if (POOL_SIZE - 1 - int(listing.pool_end) < length) {
            listing.pool_full = 0;
        } else if (length == 1 && text[0] == '_') {
            entry.extra_ref = EXTRA_BLANK;
        } else {
            entry.extra_ref = listing.pool_end;
            std::memcpy(extra_pool + listing.pool_end, text, size_t(length));
            extra_pool[listing.pool_end + length] = 0;
            listing.pool_end = uint16_t(listing.pool_end + length + 1);
        }
        return;
    }
}

// Reads the extra-name lines through the character reader until the data ends.
void read_extra_name_lines() {
    for (;;) {
        read_line_token();
        char *token = token_buffer;
        char *cut = token;
        while (uint8_t(*cut) > 0x20)
            ++cut;
        if (*cut == ' ') {
            *cut = 0;
            char *text = cut + 1;
            while (*text == ' ')
                ++text;
            attach_extra_name(token, text);
            if (str_icmp(token, ".") == 0) copy_whole_characters(active_window.caption, text, CAPTION_MAX);
        }
        uint8_t end = config_reader.current_char;
        if (end != '\r' && end != '\n') return;
    }
}

void read_extra_names() {
    uint16_t handle = 0;
    bool in_archive = listing.extra_names_offset != 0;
    if (in_archive) {
        if (fs_open(&handle, resolved_path) != 0) return;
        fs_seek(handle, listing.extra_names_offset);
    } else {
        char path[PATH_SIZE + sizeof EXTRA_NAMES_FILE + 1];
        std::memcpy(path, resolved_path, PATH_SIZE);
        path[PATH_SIZE - 1] = 0;
        path_join(path, EXTRA_NAMES_FILE);
        if (fs_open(&handle, path) != 0) return;
    }
    config_reader_begin(handle);
    if (in_archive && copy_buffer_size > 0) {
        // The member is read only as far as its stored size, so that the archive's bytes
        // after it are never taken for lines; a NUL after the data ends the reading.
        uint32_t want = listing.extra_names_size;
        if (want > uint32_t(copy_buffer_size - 1)) want = copy_buffer_size - 1u;
        uint16_t got = 0;
        if (fs_read(handle, copy_buffer, uint16_t(want), &got, 0) != 0) got = 0;
        if (got > want) got = uint16_t(want);
        copy_buffer[got] = 0;
        config_reader.position = 0;
        config_reader.bytes_left = uint16_t(got + 1);
        config_reader.more = 1;
        config_reader.more_after_refill = 0;
    }
    read_extra_name_lines();
    config_reader_end();
}

// --- Free space ------------------------------------------------------------------------------

void compute_free_space() {
    if (navigation.history[0].path[0] == '/') {
        active_window.free_space = sm_free_memory() >> 10;
        return;
    }
    if (current_path[0] == '*') {
        uint32_t kilobytes = 0;
        if (link_free_space(current_path[1], &kilobytes) == 0) active_window.free_space = kilobytes;
        return;
    }
    uint16_t sectors = 0, clusters = 0, bytes = 0, total = 0;
    uint8_t drive = uint8_t(uint8_t(current_path[0]) - 0x40);
    if (dos_free_space(drive, &sectors, &clusters, &bytes, &total) != 0) return;
    uint32_t space = ((uint32_t(clusters) * bytes) >> 9) * sectors;
    active_window.free_space = space >> 1;
}

} // namespace

void reset_listing() {
    listing = ListingState{};
}

void prepare_read() {
    listing.read_end = active_window.first_slot;
    resolve_path(resolved_path, current_path);
    fs_change_dir(resolved_path);
    if (path_kind(current_path) == 0) {
        uint16_t word = 0;
        if (sm_drive_not_ready(uint8_t(resolved_path[0]), resolved_path, &word) != 0) {
            if (listing.read_end >= 0 && listing.read_end < SLOT_COUNT) {
                FileEntry &entry = file_entries[listing.read_end];
                std::memset(&entry, 0, sizeof entry);
                entry.attributes = ATTR_DIRECTORY;
                entry.extra_ref = EXTRA_NOT_READY;
                ++listing.read_end;
            }
        } else if (navigation.history[0].path[0] != '/') {
            std::memcpy(current_path, resolved_path, PATH_SIZE);
            std::memcpy(navigation.history[0].path, resolved_path, PATH_SIZE);
        }
    }
    listing.follow_clipboard_paths = 1;
    active_window.cursor = -1;
}

void read_directory(const char *path) {
    listing.extra_names_offset = 0;
    listing.extra_names_size = 0;
    listing.parent_first = 0;
    active_window.caption[0] = 0;
    if (listing.read_end != active_window.first_slot) {
        list_settings.cursor_return_name[0] = 0;
        return;
    }
    if (listing.read_end < 0 || listing.read_end > SLOT_COUNT) return;
    int root = path[0] == '*' ? 4 : 3;
    if (list_settings.parent_entry && int(std::strlen(path)) > root &&
        str_icmp(path, work_dir) != 0 && listing.read_end < SLOT_COUNT && view == VIEW_FILES) {
        FileEntry &entry = file_entries[listing.read_end];
        std::memset(&entry, 0, sizeof entry);
        std::memcpy(entry.name, "..", 3);
        entry.attributes = ATTR_DIRECTORY;
        entry.extra_ref = EXTRA_PARENT;
        ++listing.read_end;
        listing.parent_first = 1;
    }
    int type = archive_type(path);
    if (type == ARCHIVE_NONE) {
        list_files(path);
    } else if (fs_open(&listing.archive_handle, path) == 0) {
        listing.header_start = 0;
        listing.header_count = 0;
        if (type == ARCHIVE_LZH) list_lzh();
        if (type == ARCHIVE_ZIP) list_zip();
        if (type == ARCHIVE_ARJ) list_arj();
        fs_close(listing.archive_handle);
    }
    for (int slot = active_window.first_slot; slot < listing.read_end; ++slot) {
        FileEntry &entry = file_entries[slot];
        entry.attributes = uint8_t((entry.attributes & ~ATTR_MARK) | mark_from_list(slot));
        if (list_settings.cursor_return_name[0] &&
            str_icmp(entry.name, list_settings.cursor_return_name) == 0)
            active_window.cursor = int16_t(slot);
    }
    if (listing.read_end < SLOT_COUNT) {
        std::memset(&file_entries[listing.read_end], 0, sizeof(FileEntry));
        ++listing.read_end;
    }
    list_settings.cursor_return_name[0] = 0;
}

void add_entry(const char *name, uint8_t attributes, uint16_t date, uint16_t time, int32_t size,
               uint8_t method, uint32_t data_offset) {
    if (listing.read_end < active_window.first_slot || listing.read_end >= SLOT_COUNT) return;
    // Squeeze to 8.3: a base of up to 8 characters, then the rest from the first ".".
    FileEntry entry = {};
    int base = 0;
    while (base < 8 && uint8_t(name[base]) >= 0x20 && name[base] != '.')
        ++base;
    base = whole_characters(name, base, 8);
    std::memcpy(entry.name, name, size_t(base));
    std::memcpy(listing.name_buffer, name, size_t(base));
    listing.name_buffer[base] = 0;
    const char *rest = name + base;
    while (uint8_t(*rest) >= 0x20 && *rest != '.')
        ++rest;
    int rest_length = 0;
    while (uint8_t(rest[rest_length]) >= 0x20)
        ++rest_length;
    rest_length = whole_characters(rest, rest_length, NAME_SIZE - 1 - base);
    std::memcpy(entry.name + base, rest, size_t(rest_length));
    entry.name[base + rest_length] = 0;
    // An empty name would stand for the end entry.
    if (entry.name[0] == 0) return;

    const char *extension = entry.name + base;
    if (method == 0) {
        // Icon registration: stored .ICN members and local files go to the icon table;
        // nothing of them enters the list.
        if (listing.icon_registration_mode) {
            if (str_icmp(extension, ".ICN") == 0) register_icon(listing.name_buffer, data_offset);
            return;
        }
        if (str_icmp(entry.name, EXTRA_NAMES_FILE) == 0) {
            listing.extra_names_offset = data_offset;
            listing.extra_names_size = uint32_t(size);
        } else {
            bool small_kind = (extension[0] == '.' && (extension[1] | 0x20) == 'k' &&
                               (extension[2] | 0x20) == 'v') ||
                              str_icmp(extension, ".ICN") == 0;
            if (small_kind && archive_type(resolved_path) != ARCHIVE_NONE && data_offset != 0 &&
                data_offset < IN_ARCHIVE_OFFSET_LIMIT && uint32_t(size) < IN_ARCHIVE_LENGTH_LIMIT)
                size = int32_t(uint32_t(size) + (data_offset << 12) + IN_ARCHIVE);
        }
    }
    if (show_hidden_flag() == 0 &&
        ((attributes & (ATTR_HIDDEN | ATTR_SYSTEM)) || str_icmp(entry.name, EXTRA_NAMES_FILE) == 0))
        return;

    entry.attributes = attributes;
    entry.size = size;
    entry.date = date;
    entry.time = time;
    int slot =
        insertion_slot(entry, active_window.first_slot, listing.read_end, listing.parent_first);
    for (int j = listing.read_end; j > slot; --j) {
        FileEntry &to = file_entries[j];
        const FileEntry &from = file_entries[j - 1];
        std::memcpy(to.name, from.name, NAME_SIZE);
        to.attributes = from.attributes;
        to.size = from.size;
        to.date = from.date;
        to.time = from.time;
    }
    FileEntry &target = file_entries[slot];
    std::memcpy(target.name, entry.name, NAME_SIZE);
    target.attributes = entry.attributes;
    target.size = entry.size;
    target.date = entry.date;
    target.time = entry.time;
    file_entries[listing.read_end].extra_ref = EXTRA_NONE;
    ++listing.read_end;
}

void finish_read(uint8_t count_free_space) {
    FileWindow &w = active_window;
    HistoryEntry &here = navigation.history[0];
    if (w.cursor == -1) w.cursor = int16_t(w.first_slot + here.cursor_offset);
    if (navigation.cursor_advance) {
        w.cursor = int16_t(w.cursor + 1);
        navigation.cursor_advance = 0;
    }
    if (w.cursor > w.end_slot - 1) w.cursor = int16_t(w.end_slot - 1);
    if (w.cursor < w.first_slot) w.cursor = w.first_slot;
    here.cursor_offset = uint16_t(w.cursor - w.first_slot);

    if (here.path[0] == '/' || (count_free_space && list_settings.free_space)) compute_free_space();

    read_extra_names();
}

uint8_t mark_from_list(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return 0;
    if (str_icmp(resolved_path, marked_list.marks_dir) != 0) return 0;
    int count = marked_list.count < SLOT_COUNT ? marked_list.count : SLOT_COUNT;
    for (int i = 0; i < count; ++i)
        if (str_icmp(file_entries[slot].name, marked_list.names[i]) == 0) return ATTR_MARK;
    return 0;
}

void read_window(uint8_t count_free_space) {
    listing.read_end = active_window.first_slot;
    listing.pool_end = active_window.pool_start;
    prepare_read();
    read_directory(resolved_path);
    active_window.end_slot = listing.read_end;
    finish_read(count_free_space);
    active_window.pool_end = listing.pool_end;
}
