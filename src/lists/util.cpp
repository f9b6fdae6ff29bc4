// String, path, number and keyboard helpers, and the shared work buffer.
#include "lists/util.h"

#include <cstring>

#include "app/app_state.h"
#include "palmtop/machine.h"
#include "sysmgr/sysmgr.h"

// Folds, compares, parses and formats text, recognises archives by extension, feeds keys to the
// BIOS and lends out one work buffer. Extension tests go through str_icmp, and path_kind builds on
// archive_type. The buffer is shared state: acquire_copy_buffer sets pointer and size together,
// release_copy_buffer clears both. Acquiring again without a release would lose the heap block.
char scratch_area[SCRATCH_AREA_SIZE] = {};
uint8_t *copy_buffer = nullptr;
uint16_t copy_buffer_size = 0;

namespace {

// Scan codes of the letters A to Z on the standard PC keyboard, the same for both cases.
const uint8_t LETTER_SCAN_CODES[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The work buffer's sizes, tried largest first.
constexpr uint16_t COPY_BUFFER_STEP = 4096;
// 7 * 4096 is 28672; from 16 steps on, the size would no longer fit the 16-bit copy_buffer_size.
constexpr int COPY_BUFFER_STEPS = 7;

uint8_t fold_upper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? uint8_t(c - 0x20) : c;
}

// The gap between the ranges holds the single-byte katakana of Shift-JIS, which must not claim the
// byte after them.
bool is_lead_byte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

} // namespace

int str_has_char(const char *text, char character) {
    for (const uint8_t *p = reinterpret_cast<const uint8_t *>(text); *p; ++p) {
        // Only the string's byte is folded, so an upper-case argument never matches: 'K' is not
        // found even in "K".
        uint8_t c = (*p >= 'A' && *p <= 'Z') ? uint8_t(*p + 0x20) : *p;
        if (c == uint8_t(character)) return 1;
    }
    return 0;
}

int16_t str_icmp(const char *a, const char *b) {
    // Every byte folds a-z to A-Z, the second bytes of double-byte characters included
    // (they range over 40h..FCh, so only those from 61h to 7Ah change).
    const uint8_t *pa = reinterpret_cast<const uint8_t *>(a);
    const uint8_t *pb = reinterpret_cast<const uint8_t *>(b);
    for (;; ++pa, ++pb) {
        uint8_t ca = fold_upper(*pa);
        uint8_t cb = fold_upper(*pb);
        // The shorter string's NUL counts as a difference, so reading stops there: "AB" against
        // "ABC" gives 43h.
        if (ca != cb || ca == 0) return int16_t(int(cb) - int(ca));
    }
}

void str_set_case(char *text, int upper) {
    bool second_byte = false;
    for (uint8_t *p = reinterpret_cast<uint8_t *>(text); *p; ++p) {
        if (second_byte) {
            second_byte = false;
            continue;
        }
        if (upper && *p >= 'a' && *p <= 'z')
            *p = uint8_t(*p - 0x20);
        else if (!upper && *p >= 'A' && *p <= 'Z')
            *p = uint8_t(*p + 0x20);
        // Testing after the case change is fine, since that change touches ASCII letters only and
        // never makes or removes a lead byte.
        if (is_lead_byte(*p)) second_byte = true;
    }
}

uint16_t parse_number(const char *text, int base) {
    const char *p = text;
    while (*p == ' ')
        ++p;
    bool any = false;
    uint16_t value = 0;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else
            break;
        // The cast wraps at 65536, so "65537" gives 1; "65535" gives the same FFFFh as a text
        // without digits.
        value = uint16_t((any ? value : 0) * base + digit);
        any = true;
    }
    return any ? value : 0xFFFF;
}

void format_number(char *destination, int width, uint32_t value) {
    char fill = width == 2 ? '0' : ' ';
    char *out = destination;
    // A 32-bit value has at most 10 digits: columns left of the 20th can only hold the fill,
    // and 10 to the power of 19 is the largest that 64 bits hold.
    constexpr int WIDEST = 20;
    for (; width > WIDEST; --width)
        *out++ = fill;
    uint64_t p = 1;
    for (int i = 1; i < width; ++i)
        p *= 10;
    uint64_t v = value;
    for (int column = 0; column < width; ++column, p /= 10) {
        // The last column (p == 1) prints even for 0. Value 305 in width 4 gives a space, "3",
        // then "0" because the fill has switched, then "5".
        if (v >= p || p == 1) {
            // The quotient exceeds 9 only in the first column of a number too wide: 1234 in width
            // 2 gives 123, printed as "3", then "4".
            uint64_t quotient = v / p;
            *out++ = char('0' + quotient % 10);
            v -= quotient * p;
            fill = '0';
        } else {
            *out++ = fill;
        }
    }
    *out = 0;
}

int archive_type(const char *name) {
    size_t length = 0;
    while (name[length])
        ++length;
    // Without this check the tail pointer would start before the name.
    if (length < 4) return ARCHIVE_NONE;
    const char *tail = name + length - 4;
    if (str_icmp(tail, ".LZH") == 0) return ARCHIVE_LZH;
    if (str_icmp(tail, ".ZIP") == 0) return ARCHIVE_ZIP;
    if (str_icmp(tail, ".ARJ") == 0) return ARCHIVE_ARJ;
    return ARCHIVE_NONE;
}

int path_kind(const char *path) {
    int type = archive_type(path);
    // The archive type wins over the "*", so a remote archive reports a positive kind; callers
    // that care must look at the "*" themselves.
    if (type != 0) return type;
    return path[0] == '*' ? PATH_REMOTE : 0;
}

void path_join(char *directory, const char *name) {
    if (str_icmp(name, ".") == 0) return;
    size_t length = 0;
    while (directory[length])
        ++length;
    if (length > 0) {
        uint8_t last = uint8_t(directory[length - 1]);
        // A trailing space also suppresses the "\", as the test is for bytes above 20h.
        if (last != '\\' && last > 0x20) directory[length++] = '\\';
    }
    while (*name)
        directory[length++] = *name++;
    directory[length] = 0;
}

void stuff_key(uint16_t key) {
    if (key == 0) {
        sm_prepare_report();
    } else {
        // The high byte is the scan code: a bare 'a' becomes 1E61h, while digits and other bare
        // characters keep scan code 0.
        if ((key & 0xFF00) == 0) {
            uint8_t c = uint8_t(key);
            if (c >= 'a' && c <= 'z')
                key = uint16_t(LETTER_SCAN_CODES[c - 'a'] << 8 | c);
            else if (c >= 'A' && c <= 'Z')
                key = uint16_t(LETTER_SCAN_CODES[c - 'A'] << 8 | c);
        }
        app.current_key = key;
        bios_push_key(key); // a full buffer drops the key
    }
    app.key_stuffed = 0xFF;
}

void acquire_copy_buffer() {
    for (int steps = COPY_BUFFER_STEPS; steps >= 1; --steps) {
        void *block = heap_allocate(size_t(steps) * COPY_BUFFER_STEP);
        refix_far_pointers(); // allocating may move the data segment
        if (block) {
            copy_buffer = static_cast<uint8_t *>(block);
            copy_buffer_size = uint16_t(steps * COPY_BUFFER_STEP);
            return;
        }
    }
    // Static memory as the last resort means the pointer is never null after acquiring, but
    // callers must work with any size down to 200.
    copy_buffer = reinterpret_cast<uint8_t *>(scratch_area);
    copy_buffer_size = SCRATCH_AREA_SIZE;
}

void release_copy_buffer() {
    // The scratch area did not come from the heap and must not be released to it.
    if (copy_buffer && copy_buffer != reinterpret_cast<uint8_t *>(scratch_area)) {
        heap_release(copy_buffer);
        refix_far_pointers();
    }
    copy_buffer = nullptr;
    copy_buffer_size = 0;
}

void copy_text(char *destination, const char *text, size_t size) {
    // With size 0 there is no room even for the NUL, so nothing is written.
    if (size == 0) return;
    size_t length = 0;
    while (length + 1 < size && text[length])
        length++;
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

void append_text(char *destination, const char *text, size_t size) {
    size_t used = 0;
    while (used + 1 < size && destination[used])
        used++;
    // With size 8, "ABCDE" plus "XYZ" leaves 3 bytes, giving "ABCDEXY".
    copy_text(destination + used, text, size - used);
}
