// Find first and find next (4Eh, 4Fh): a find first reads the host directory once into a
// snapshot held in a small table of searches (recycled least recently used). The record
// names its directory through a larger table of searched directories, so a find next whose
// snapshot has been recycled reads the directory again and goes on after the entry it
// returned last: on DOS the search state lives in the record, and a search never ends early.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <unordered_map>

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

// A directory that has been searched: where it is on the host and which host directory it
// was, so that reading it again can never list another one that took its place.
struct SearchedDir {
    uint32_t serial = 0; // 0: free
    uint64_t last_used = 0;
    int drive = 0;
    bool is_root = false;
    std::string host;
    std::string parent_host;
    dev_t dev = 0;
    ino_t ino = 0;
    // The directory holding this one, when it had been searched first: touching a directory
    // touches those above it, so the outer searches of a tree walk stay known however many
    // directories the walk goes through below them.
    int parent_slot = -1;
    uint32_t parent_serial = 0;
};

struct SearchSlot {
    uint16_t serial = 0; // 0: free
    uint64_t last_used = 0;
    uint32_t directory = 0; // the record's directory key
    char pattern[11] = {};
    uint8_t attributes = 0;
    std::vector<FoundEntry> entries;
};

// A name DOS itself took out of a directory, kept for a while so that a search which
// returned it last can go on after where it stood.
struct RemovedName {
    std::string host_dir;
    std::string host_name;
    char dos[13] = {};
};

constexpr int SEARCH_SLOTS = 48;
constexpr int DIRECTORY_BITS = 10;
constexpr int DIRECTORY_SLOTS = 1 << DIRECTORY_BITS;
constexpr uint32_t DIRECTORY_SERIALS = 1u << (32 - DIRECTORY_BITS);
constexpr int REMOVED_NAMES = 32;

struct SearchTable {
    SearchSlot slots[SEARCH_SLOTS];
    uint16_t next_serial = 1;
    uint64_t clock = 0;
    std::vector<SearchedDir> directories; // grows up to DIRECTORY_SLOTS
    std::unordered_map<std::string, int> directory_of_host;
    uint32_t next_directory_serial = 1;
    RemovedName removed[REMOVED_NAMES];
    int next_removed = 0;
};

SearchTable searches;

// Layout of the record's search state. The directory key holds the directory's slot in its
// low bits and the serial it was given there above them; a record whose directory has been
// recycled finds another serial and ends rather than reading a stranger's entries.
constexpr int STATE_DRIVE = 0;   // drive number, 1 = A
constexpr int STATE_PATTERN = 1; // 11 bytes, the pattern in blank-padded form
constexpr int STATE_ATTRIBUTES = 12;
constexpr int STATE_POSITION = 13;  // 16 bits: index of the next entry
constexpr int STATE_DIRECTORY = 15; // 32 bits: directory key
constexpr int STATE_SNAPSHOT = 19;  // 16 bits: serial of the snapshot, 0 for none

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

// Marks a directory and those above it as just used.
static void touch_directory(int slot) {
    uint64_t now = ++searches.clock;
    for (int depth = 0; slot >= 0 && depth < DOS_MAX_PATH; ++depth) {
        SearchedDir &d = searches.directories[static_cast<size_t>(slot)];
        d.last_used = now;
        int parent = d.parent_slot;
        if (parent < 0 ||
            searches.directories[static_cast<size_t>(parent)].serial != d.parent_serial)
            break;
        slot = parent;
    }
}

// Key of the entry for a resolved directory, made (recycling the one used longest ago) when
// the directory has none or its entry is of a host directory since replaced.
static uint32_t directory_key(const DosPath &dir) {
    auto known = searches.directory_of_host.find(dir.host);
    int slot = -1;
    if (known != searches.directory_of_host.end()) {
        SearchedDir &d = searches.directories[static_cast<size_t>(known->second)];
        if (d.dev == dir.st.st_dev && d.ino == dir.st.st_ino && d.drive == dir.drive) {
            touch_directory(known->second);
            return static_cast<uint32_t>(known->second) | (d.serial << DIRECTORY_BITS);
        }
        slot = known->second; // the same path, another directory: a new serial in place
    } else if (searches.directories.size() < DIRECTORY_SLOTS) {
        slot = static_cast<int>(searches.directories.size());
        searches.directories.emplace_back();
    } else {
        slot = 0;
        for (int i = 1; i < DIRECTORY_SLOTS; ++i)
            if (searches.directories[static_cast<size_t>(i)].last_used <
                searches.directories[static_cast<size_t>(slot)].last_used)
                slot = i;
        searches.directory_of_host.erase(searches.directories[static_cast<size_t>(slot)].host);
    }
    SearchedDir &d = searches.directories[static_cast<size_t>(slot)];
    d = SearchedDir{};
    d.serial = searches.next_directory_serial;
    if (++searches.next_directory_serial == DIRECTORY_SERIALS) searches.next_directory_serial = 1;
    d.drive = dir.drive;
    d.is_root = dir.is_root;
    d.host = dir.host;
    d.parent_host = dir.parent_host;
    d.dev = dir.st.st_dev;
    d.ino = dir.st.st_ino;
    auto parent = dir.is_root ? searches.directory_of_host.end()
                              : searches.directory_of_host.find(dir.parent_host);
    if (parent != searches.directory_of_host.end()) {
        d.parent_slot = parent->second;
        d.parent_serial = searches.directories[static_cast<size_t>(parent->second)].serial;
    }
    searches.directory_of_host[d.host] = slot;
    touch_directory(slot);
    return static_cast<uint32_t>(slot) | (d.serial << DIRECTORY_BITS);
}

// The directory entry a record's key names; null when it has been recycled since.
static SearchedDir *directory_of(uint32_t key, uint8_t drive_byte) {
    size_t slot = key & (DIRECTORY_SLOTS - 1);
    if (slot >= searches.directories.size()) return nullptr;
    SearchedDir &d = searches.directories[slot];
    if (d.serial == 0 || d.serial != key >> DIRECTORY_BITS || d.drive + 1 != drive_byte)
        return nullptr;
    touch_directory(static_cast<int>(slot));
    return &d;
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

// Collects the entries of a directory that match the pattern and the attributes. With
// `hosts`, also the host name of each entry ("" for the label, "." and "..", which come
// first); the other entries come in host-name order.
static uint16_t collect(const DosPath &dir, const char fcb[11], uint8_t mask,
                        std::vector<FoundEntry> *out, std::vector<std::string> *hosts = nullptr) {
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
    if (hosts) hosts->assign(out->size(), std::string());

    const HostListing *listing = dos_host_listing(dir.host, dir.st, dir.resolved_at);
    if (!listing) return DOS_PATH_NOT_FOUND;
    const std::vector<DirName> &names = listing->names;
    // The directory is opened for its entries' status from the second match on: a look-up
    // of one name costs no more than that name's status.
    int dir_fd = -1;
    size_t matches = 0;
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
        if (++matches == 2) {
            dir_fd = open(dir.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir_fd < 0) return DOS_PATH_NOT_FOUND;
        }
        int at = dir_fd >= 0 ? dir_fd : AT_FDCWD;
        const char *name = dir_fd >= 0 ? n.host.c_str() : full.c_str();
        if (fstatat(at, name, &st, 0) != 0 && fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since the directory was read
        uint8_t attributes = dos_host_attributes(full, st, n.host);
        if (!mask_allows(attributes, mask)) continue;
        out->push_back(make_entry(n.dos, attributes, st));
        if (hosts) hosts->push_back(n.host);
    }
    if (dir_fd >= 0) close(dir_fd);
    return DOS_OK;
}

// Takes a snapshot slot: a free one, else the one used longest ago.
static SearchSlot &new_snapshot(uint32_t directory, const char fcb[11], uint8_t attributes,
                                std::vector<FoundEntry> entries) {
    int chosen = 0;
    for (int i = 0; i < SEARCH_SLOTS; ++i) {
        if (searches.slots[i].serial == 0) {
            chosen = i;
            break;
        }
        if (searches.slots[i].last_used < searches.slots[chosen].last_used) chosen = i;
    }
    // Serials are unique among the slots, so that a record never takes another's snapshot.
    uint16_t serial = 0;
    for (bool taken = true; taken;) {
        serial = searches.next_serial++;
        if (searches.next_serial == 0) searches.next_serial = 1;
        taken = false;
        for (const SearchSlot &s : searches.slots)
            taken = taken || s.serial == serial;
    }
    SearchSlot &slot = searches.slots[chosen];
    slot.serial = serial;
    slot.last_used = ++searches.clock;
    slot.directory = directory;
    std::memcpy(slot.pattern, fcb, 11);
    slot.attributes = attributes;
    slot.entries = std::move(entries);
    return slot;
}

// The record's snapshot while it is still held.
static SearchSlot *snapshot_of(const FindData *record, uint32_t directory) {
    uint16_t serial;
    std::memcpy(&serial, record->search + STATE_SNAPSHOT, 2);
    if (serial == 0) return nullptr;
    for (SearchSlot &s : searches.slots) {
        if (s.serial != serial) continue;
        if (s.directory != directory || s.attributes != record->search[STATE_ATTRIBUTES] ||
            std::memcmp(s.pattern, record->search + STATE_PATTERN, 11) != 0)
            return nullptr;
        s.last_used = ++searches.clock;
        return &s;
    }
    return nullptr;
}

// Where a search goes on in a directory read again: after the entry it returned last (the
// name in the record) where that is still there; where that entry stood in host-name order
// when it has gone; at the stored position when the record holds no name.
static uint16_t resume_position(const FindData *record, const SearchedDir &dir,
                                const std::vector<FoundEntry> &entries,
                                const std::vector<std::string> &hosts, uint16_t position) {
    char last[13];
    std::memcpy(last, record->name, 12);
    last[12] = 0;
    if (!last[0] || position == 0) return position;
    if (position <= entries.size() && std::strcmp(entries[position - 1].name, last) == 0)
        return position;
    for (size_t i = 0; i < entries.size(); ++i)
        if (std::strcmp(entries[i].name, last) == 0) return static_cast<uint16_t>(i + 1);
    if (std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0) return position;
    std::string host_name;
    for (const RemovedName &r : searches.removed)
        if (r.host_dir == dir.host && std::strcmp(r.dos, last) == 0) host_name = r.host_name;
    if (host_name.empty()) host_name = dos_lower(last);
    size_t at = 0;
    while (at < entries.size() && (hosts[at].empty() || hosts[at] < host_name))
        ++at;
    return static_cast<uint16_t>(at);
}

// Fills the record with the entry at `position` of its entries and moves it on by one.
static uint16_t deliver(FindData *record, const std::vector<FoundEntry> *entries,
                        uint16_t position) {
    if (!entries || position >= entries->size()) {
        clear_record(record);
        return DOS_NO_MORE_FILES;
    }
    put_entry(record, (*entries)[position]);
    uint16_t next = static_cast<uint16_t>(position + 1);
    std::memcpy(record->search + STATE_POSITION, &next, 2);
    return DOS_OK;
}

// Goes on with a record's search at `position` (or, for `seek`, exactly there), reading the
// directory again when its snapshot has been recycled.
static uint16_t continue_search(FindData *record, bool seek, uint16_t position) {
    uint32_t key;
    std::memcpy(&key, record->search + STATE_DIRECTORY, 4);
    if (!seek) std::memcpy(&position, record->search + STATE_POSITION, 2);
    SearchedDir *dir = directory_of(key, record->search[STATE_DRIVE]);
    if (!dir) {
        clear_record(record);
        return DOS_NO_MORE_FILES;
    }
    if (SearchSlot *slot = snapshot_of(record, key))
        return deliver(record, &slot->entries, position);

    // The same host directory, reached again from the drive's root as the search found it.
    DosPath path;
    clock_gettime(CLOCK_REALTIME_COARSE, &path.resolved_at);
    path.drive = dir->drive;
    path.is_root = dir->is_root;
    path.host = dir->host;
    path.parent_host = dir->parent_host;
    bool same = stat(path.host.c_str(), &path.st) == 0 && S_ISDIR(path.st.st_mode) &&
                path.st.st_dev == dir->dev && path.st.st_ino == dir->ino &&
                dos_check_drive(dir->drive) == DOS_OK &&
                (!dos_state.confined || dos_inside_root(dir->drive, path.host));
    std::vector<FoundEntry> entries;
    std::vector<std::string> hosts;
    if (!same || collect(path, reinterpret_cast<const char *>(record->search + STATE_PATTERN),
                         record->search[STATE_ATTRIBUTES], &entries, &hosts) != DOS_OK) {
        clear_record(record);
        return DOS_NO_MORE_FILES;
    }
    if (!seek) position = resume_position(record, *dir, entries, hosts, position);
    const char *pattern = reinterpret_cast<const char *>(record->search + STATE_PATTERN);
    SearchSlot &slot =
        new_snapshot(key, pattern, record->search[STATE_ATTRIBUTES], std::move(entries));
    std::memcpy(record->search + STATE_SNAPSHOT, &slot.serial, 2);
    return deliver(record, &slot.entries, position);
}

void dos_search_removed(const std::string &host_dir, const std::string &host_name,
                        const char *dos_name) {
    RemovedName &r = searches.removed[searches.next_removed];
    searches.next_removed = (searches.next_removed + 1) % REMOVED_NAMES;
    r.host_dir = host_dir;
    r.host_name = host_name;
    std::memset(r.dos, 0, sizeof r.dos);
    std::strncpy(r.dos, dos_name, 12);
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

    uint32_t key = directory_key(dir);
    SearchSlot &slot = new_snapshot(key, fcb, attributes, std::move(entries));
    record->search[STATE_DRIVE] = static_cast<uint8_t>(dir.drive + 1);
    std::memcpy(record->search + STATE_PATTERN, fcb, 11);
    record->search[STATE_ATTRIBUTES] = attributes;
    std::memcpy(record->search + STATE_DIRECTORY, &key, 4);
    std::memcpy(record->search + STATE_SNAPSHOT, &slot.serial, 2);
    return deliver(record, &slot.entries, 0);
}

uint16_t dos_find_next(FindData *record) {
    if (!record) return DOS_NO_MORE_FILES;
    return continue_search(record, false, 0);
}

uint16_t dos_find_seek(FindData *record, uint16_t position) {
    if (!record) return DOS_NO_MORE_FILES;
    return continue_search(record, true, position);
}
