// Sort order of the lists, applied by insertion while a listing finds its entries, and the
// filter pattern's life cycle.
#include "lists/sort.h"

#include <cstring>

#include "lists/util.h"
#include "palmtop/dos.h"
#include "sysmgr/sysmgr.h"

namespace {

constexpr char ALL_FILES[] = "*.*";

bool is_directory(const FileEntry &entry) {
    return (entry.attributes & ATTR_DIRECTORY) != 0;
}

// Length of a name's base: the part before its first ".".
uint16_t base_length(const char *name) {
    uint16_t length = 0;
    while (name[length] && name[length] != '.')
        ++length;
    return length;
}

// Type order: the extensions (from the first "." on) first, then the base names as the
// System Manager collates them.
bool type_after(const FileEntry &existing, const FileEntry &entry) {
    uint16_t entry_base = base_length(entry.name);
    uint16_t existing_base = base_length(existing.name);
    int16_t by_extension = str_icmp(entry.name + entry_base, existing.name + existing_base);
    if (by_extension != 0) return by_extension > 0;
    return sm_compare(entry.name, entry_base, existing.name, existing_base) > 0;
}

// Date and time as one number with the date in the upper half.
uint32_t stamp(const FileEntry &entry) {
    return (uint32_t(entry.date) << 16) | entry.time;
}

// True when the existing entry sorts after the new one by the key.
bool sorts_after(const FileEntry &existing, const FileEntry &entry, uint8_t key) {
    switch (key) {
    case SORT_NAME:
        return str_icmp(entry.name, existing.name) > 0;
    case SORT_TYPE:
        return type_after(existing, entry);
    case SORT_SIZE:
        // Signed on purpose: in-archive sizes are negative and come before ordinary ones.
        return entry.size < existing.size;
    case SORT_DATE:
        // Newest first: an earlier entry sorts after a later one.
        return stamp(existing) < stamp(entry);
    default:
        return false;
    }
}

} // namespace

int insertion_slot(const FileEntry &entry, int first_slot, int read_end, int protected_slots) {
    uint8_t key = list_settings.sort_key;
    uint8_t reverse = list_settings.reverse ? 1 : 0;
    int j = read_end;
    for (;;) {
        --j;
        // The parent entry, and whatever lies before the list, is never passed.
        if (j < first_slot + protected_slots) return j + 1;
        const FileEntry &existing = file_entries[j];
        if (!is_directory(entry) && is_directory(existing)) return j + 1;
        uint8_t c = uint8_t(1 - reverse);
        if (is_directory(entry) == is_directory(existing))
            c = sorts_after(existing, entry, key) ? 1 : 0;
        if (c == reverse || key == SORT_OFF) return j + 1;
    }
}

void set_filter_pattern(const char *text) {
    char *pattern = list_settings.filter_pattern;
    const size_t room = sizeof list_settings.filter_pattern - 1;
    size_t at = 0;
    if (text[0] == '.') pattern[at++] = '*';
    for (size_t i = 0; text[i] && at < room; ++i)
        pattern[at++] = text[i];
    pattern[at] = 0;
}

int take_filter_pattern() {
    if (std::strcmp(list_settings.filter_pattern, ALL_FILES) == 0) return 0;
    std::memcpy(active_window.caption, list_settings.filter_pattern,
                sizeof list_settings.filter_pattern);
    std::memcpy(list_settings.filter_pattern, ALL_FILES, sizeof ALL_FILES);
    return 1;
}

int clear_filter_pattern() {
    if (std::strcmp(list_settings.filter_pattern, ALL_FILES) == 0) return 0;
    std::memcpy(list_settings.filter_pattern, ALL_FILES, sizeof ALL_FILES);
    return 1;
}
