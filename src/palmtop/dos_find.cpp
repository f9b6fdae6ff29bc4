// Find first and find next (4Eh, 4Fh): a find first reads the host directory once into a
// snapshot held in a small table of searches (recycled least recently used); the find record
// carries the slot, a generation check and its position, so a copied record goes on by itself.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "palmtop/dos_host.h"
#include "palmtop/dos_internal.h"

namespace {

struct FoundEntry {
    char name[13];
    uint8_t attributes;
    uint16_t time;
    uint16_t date;
    uint32_t size;
};

struct SearchSlot {
    uint32_t generation = 0; // 0: free
    uint64_t last_used = 0;
    std::vector<FoundEntry> entries;
};

constexpr int SEARCH_SLOTS = 48;

struct SearchTable {
    SearchSlot slots[SEARCH_SLOTS];
    uint32_t next_generation = 1;
    uint64_t clock = 0;
};

SearchTable searches;

// Layout of the record's search state.
constexpr int STATE_DRIVE = 0;   // drive number, 1 = A
constexpr int STATE_PATTERN = 1; // 11 bytes, the pattern in blank-padded form
constexpr int STATE_ATTRIBUTES = 12;
constexpr int STATE_POSITION = 13;   // 16 bits: index of the next entry
constexpr int STATE_SLOT = 15;       // 16 bits
constexpr int STATE_GENERATION = 17; // 32 bits

} // namespace

void dos_reset_searches() {
    searches = SearchTable{};
}

static void clear_record(FindData *record) {
    record->attributes = 0;
    record->time = record->date = 0;
    record->size = 0;
    std::memset(record->name, 0, sizeof record->name);
}

static void put_entry(FindData *record, const FoundEntry &e) {
    record->attributes = e.attributes;
    record->time = e.time;
    record->date = e.date;
    record->size = e.size;
    std::memset(record->name, 0, sizeof record->name);
    std::memcpy(record->name, e.name, sizeof e.name);
}

static SearchSlot *slot_of(FindData *record, uint16_t *position) {
    uint16_t slot;
    uint32_t generation;
    std::memcpy(position, record->search + STATE_POSITION, 2);
    std::memcpy(&slot, record->search + STATE_SLOT, 2);
    std::memcpy(&generation, record->search + STATE_GENERATION, 4);
    if (slot >= SEARCH_SLOTS || generation == 0) return nullptr;
    SearchSlot &s = searches.slots[slot];
    if (s.generation != generation) return nullptr;
    s.last_used = ++searches.clock;
    return &s;
}

// Fills the record with the entry at `position` of its search and moves it on by one.
static uint16_t deliver(FindData *record, SearchSlot *slot, uint16_t position) {
    if (!slot || position >= slot->entries.size()) {
        clear_record(record);
        return DOS_NO_MORE_FILES;
    }
    put_entry(record, slot->entries[position]);
    uint16_t next = static_cast<uint16_t>(position + 1);
    std::memcpy(record->search + STATE_POSITION, &next, 2);
    return DOS_OK;
}

// Whether an entry with these attributes is returned for the search attributes: hidden,
// system and directory entries only when asked for; read-only and archive always.
static bool mask_allows(uint8_t entry, uint8_t mask) {
    uint8_t special = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
    return (entry & special & ~mask) == 0;
}

static FoundEntry make_entry(const char *name, uint8_t attributes, const struct stat &st) {
    FoundEntry e = {};
    std::strncpy(e.name, name, 12);
    e.attributes = attributes;
    dos_time_of(st.st_mtime, &e.time, &e.date);
    if (!(attributes & (ATTR_DIRECTORY | ATTR_VOLUME)))
        e.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    return e;
}

// Collects the entries of a directory that match the pattern and the attributes.
static uint16_t collect(const DosPath &dir, const char fcb[11], uint8_t mask,
                        std::vector<FoundEntry> *out) {
    if ((mask & ATTR_VOLUME) && dir.is_root) {
        const char *label = dos_state.drives[dir.drive].label;
        char padded[11];
        std::memset(padded, ' ', 11);
        std::memcpy(padded, label, std::strlen(label));
        if (label[0] && dos_fcb_match(fcb, padded)) {
            std::string name = dos_label_name(static_cast<char>('A' + dir.drive));
            out->push_back(make_entry(name.c_str(), ATTR_VOLUME, dir.st));
        }
    }
    if (mask == ATTR_VOLUME) return DOS_OK; // a label-only search

    if (!dir.is_root && (mask & ATTR_DIRECTORY)) {
        char dot[11];
        dos_fcb_form(".", dot);
        if (dos_fcb_match(fcb, dot)) out->push_back(make_entry(".", ATTR_DIRECTORY, dir.st));
        dos_fcb_form("..", dot);
        struct stat parent;
        if (dos_fcb_match(fcb, dot) && stat(dir.parent_host.c_str(), &parent) == 0)
            out->push_back(make_entry("..", ATTR_DIRECTORY, parent));
    }

    const HostListing *listing = dos_host_listing(dir.host);
    if (!listing) return DOS_PATH_NOT_FOUND;
    const std::vector<DirName> &names = listing->names;
    int dir_fd = open(dir.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return DOS_PATH_NOT_FOUND;
    std::string full = dir.host == "/" ? "/" : dir.host + "/";
    size_t base_length = full.size();
    for (const DirName &n : names) {
        if (out->size() >= 0xFFFF) break; // positions are 16 bits
        char name_fcb[11];
        dos_fcb_form(n.dos, name_fcb);
        if (!dos_fcb_match(fcb, name_fcb)) continue;
        full.resize(base_length);
        full += n.host;
        struct stat st;
        bool link = n.type == DT_LNK || n.type == DT_UNKNOWN;
        if (link && dos_state.confined && !dos_inside_root(dir.drive, full)) continue;
        if (fstatat(dir_fd, n.host.c_str(), &st, 0) != 0 &&
            fstatat(dir_fd, n.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the directory was read
        uint8_t attributes = dos_host_attributes(full, st, n.host);
        if (!mask_allows(attributes, mask)) continue;
        out->push_back(make_entry(n.dos, attributes, st));
    }
    close(dir_fd);
    return DOS_OK;
}

uint16_t dos_find_first(const char *path, uint8_t attributes, FindData *record) {
    clear_record(record);
    std::memset(record->search, 0, sizeof record->search);
    if (!path) return DOS_PATH_NOT_FOUND;
    size_t length = strnlen(path, DOS_MAX_PATH + 1);
    if (length > DOS_MAX_PATH) return DOS_PATH_NOT_FOUND;

    // The pattern is the last component; the rest names the directory.
    size_t split = length;
    while (split > 0 && path[split - 1] != '\\' && path[split - 1] != '/' &&
           !(split == 2 && path[1] == ':'))
        --split;
    std::string directory(path, split);
    if (directory.empty() || (directory.size() == 2 && directory[1] == ':')) directory += '.';
    const char *pattern_text = path + split;
    if (!*pattern_text) return DOS_NO_MORE_FILES;
    char pattern[13];
    char fcb[11];
    if (std::strcmp(pattern_text, ".") == 0 || std::strcmp(pattern_text, "..") == 0) {
        std::strcpy(pattern, pattern_text);
    } else if (dos_normalize_name(pattern_text, length - split, true, pattern) != 0) {
        return DOS_PATH_NOT_FOUND;
    }
    dos_fcb_form(pattern, fcb);

    DosPath dir;
    if (uint16_t err = dos_resolve(directory.c_str(), 0, &dir)) return dos_missing_as_path(err);
    if (!S_ISDIR(dir.st.st_mode)) return DOS_PATH_NOT_FOUND;

    std::vector<FoundEntry> entries;
    if (uint16_t err = collect(dir, fcb, attributes, &entries)) return err;

    // Take a free slot, else the one used longest ago.
    int chosen = 0;
    for (int i = 0; i < SEARCH_SLOTS; ++i) {
        if (searches.slots[i].generation == 0) {
            chosen = i;
            break;
        }
        if (searches.slots[i].last_used < searches.slots[chosen].last_used) chosen = i;
    }
    SearchSlot &slot = searches.slots[chosen];
    slot.generation = searches.next_generation++;
    if (searches.next_generation == 0) searches.next_generation = 1;
    slot.last_used = ++searches.clock;
    slot.entries = std::move(entries);

    record->search[STATE_DRIVE] = static_cast<uint8_t>(dir.drive + 1);
    std::memcpy(record->search + STATE_PATTERN, fcb, 11);
    record->search[STATE_ATTRIBUTES] = attributes;
    uint16_t slot_number = static_cast<uint16_t>(chosen);
    std::memcpy(record->search + STATE_SLOT, &slot_number, 2);
    std::memcpy(record->search + STATE_GENERATION, &slot.generation, 4);
    return deliver(record, &slot, 0);
}

uint16_t dos_find_next(FindData *record) {
    if (!record) return DOS_NO_MORE_FILES;
    uint16_t position;
    SearchSlot *slot = slot_of(record, &position);
    return deliver(record, slot, position);
}

uint16_t dos_find_seek(FindData *record, uint16_t position) {
    if (!record) return DOS_NO_MORE_FILES;
    uint16_t ignored;
    SearchSlot *slot = slot_of(record, &ignored);
    return deliver(record, slot, position);
}
