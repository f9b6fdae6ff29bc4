// DOS names over host names: which host names DOS shows as themselves, the BASE~N.EXT aliases
// of the others, name normalisation and the 8.3 wildcard match.
#include <dirent.h>
#include <sys/statfs.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "palmtop/dos_host.h"
#include "palmtop/dos_internal.h"

// Lead byte of a double-byte (Shift-JIS) character.
static bool double_byte_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool dos_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

void dos_upper(char *text) {
    for (unsigned char *p = reinterpret_cast<unsigned char *>(text); *p; ++p) {
        if (double_byte_lead(*p)) {
            if (!p[1]) break;
            ++p;
        } else if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<unsigned char>(*p - 'a' + 'A');
        }
    }
}

std::string dos_lower(const char *text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (double_byte_lead(c)) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

int dos_normalize_name(const char *component, size_t length, bool wildcards, char out[13]) {
    // DOS keeps the first 8 characters of the base and the first 3 of the extension; a
    // second dot or a character it does not allow makes the name unusable.
    char base[9] = {}, ext[4] = {};
    size_t nbase = 0, next = 0;
    bool in_ext = false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(component[i]);
        if (c == '.') {
            if (in_ext) return -1;
            in_ext = true;
            continue;
        }
        bool ok = dos_name_char(c) || (wildcards && (c == '?' || c == '*'));
        if (!ok) return -1;
        bool lead = double_byte_lead(c) && i + 1 < length;
        size_t take = lead ? 2 : 1;
        char *field = in_ext ? ext : base;
        size_t &n = in_ext ? next : nbase;
        size_t cap = in_ext ? 3 : 8;
        if (n + take <= cap) {
            field[n++] = static_cast<char>(c);
            if (lead) field[n++] = component[i + 1];
        } else {
            n = cap; // a double-byte character that does not fit whole is dropped
        }
        if (lead) ++i;
    }
    base[nbase] = 0;
    ext[next] = 0;
    if (nbase == 0) return -1;
    std::strcpy(out, base);
    if (next) {
        std::strcat(out, ".");
        std::strcat(out, ext);
    }
    dos_upper(out);
    return 0;
}

void dos_fcb_form(const char *name, char out[11]) {
    std::memset(out, ' ', 11);
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        std::memcpy(out, name, std::strlen(name));
        return;
    }
    int pos = 0, end = 8;
    for (const char *p = name; *p; ++p) {
        if (*p == '.') {
            if (end == 11) break;
            pos = 8;
            end = 11;
            continue;
        }
        if (*p == '*') {
            while (pos < end)
                out[pos++] = '?';
            continue;
        }
        if (pos < end) out[pos++] = *p;
    }
}

bool dos_fcb_match(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

// True for a host name DOS can show as it is (in upper case): BASE[.EXT], 1-8 and 1-3
// allowed characters, no leading dot.
static bool plain_short_name(const std::string &name) {
    size_t dot = name.find('.');
    size_t base = dot == std::string::npos ? name.size() : dot;
    if (base == 0 || base > 8) return false;
    if (dot != std::string::npos) {
        size_t ext = name.size() - dot - 1;
        if (ext == 0 || ext > 3 || name.find('.', dot + 1) != std::string::npos) return false;
    }
    for (char c : name)
        if (c != '.' && !dos_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

// Characters of a host name part as they go into an alias: allowed ASCII upper-cased, spaces
// and dots dropped, everything else (double-byte text included, which could be cut) as "_".
static std::string alias_part(const std::string &text, size_t limit) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.') continue;
        if (c < 0x80 && dos_name_char(c))
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        else
            out += '_';
        if (out.size() == limit) break;
    }
    return out;
}

// Host names (name, d_type) of one directory, sorted by name.
using HostNames = std::vector<std::pair<std::string, unsigned char>>;

// Gives each host name of a directory its DOS name, as listings show them.
static void name_entries(const HostNames &found, std::vector<DirName> *names) {
    names->clear();
    // A plain short name keeps its own name only when no other host name has the same upper
    // case form; the taken set then holds every name in use, so aliases never collide.
    std::vector<std::string> upper(found.size());
    std::unordered_map<std::string, int> uses;
    for (size_t i = 0; i < found.size(); ++i) {
        if (!plain_short_name(found[i].first)) continue;
        upper[i] = found[i].first;
        dos_upper(upper[i].data());
        ++uses[upper[i]];
    }
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < found.size(); ++i)
        if (!upper[i].empty() && uses[upper[i]] == 1) taken.insert(upper[i]);

    // Aliases go out in host-name order; each stem remembers its last number so a directory
    // of many similar long names costs one pass.
    std::unordered_map<std::string, unsigned> last_number;
    names->reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        DirName entry;
        entry.host = found[i].first;
        entry.type = found[i].second;
        if (!upper[i].empty() && uses[upper[i]] == 1) {
            std::strcpy(entry.dos, upper[i].c_str());
            names->push_back(std::move(entry));
            continue;
        }
        std::string name = found[i].first;
        name.erase(0, name.find_first_not_of('.'));
        size_t dot = name.rfind('.');
        std::string base = alias_part(dot == std::string::npos ? name : name.substr(0, dot), 6);
        std::string ext = dot == std::string::npos ? "" : alias_part(name.substr(dot + 1), 3);
        if (base.empty()) base = "_";
        std::string stem = base + "." + ext;
        unsigned n = last_number[stem];
        std::string alias;
        while (++n <= 999999) {
            std::string number = "~" + std::to_string(n);
            alias = base.substr(0, std::min(base.size(), 8 - number.size())) + number;
            if (!ext.empty()) alias += "." + ext;
            if (!taken.count(alias)) break;
        }
        if (n > 999999) continue; // no alias left: the entry stays out of DOS's sight
        last_number[stem] = n;
        taken.insert(alias);
        std::strcpy(entry.dos, alias.c_str());
        names->push_back(std::move(entry));
    }
}

int dos_list_host_dir(const std::string &host_dir, std::vector<DirName> *names) {
    names->clear();
    DIR *dir = opendir(host_dir.c_str());
    if (!dir) return errno ? errno : ENOENT;
    HostNames found;
    while (struct dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        found.emplace_back(e->d_name, e->d_type);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    name_entries(found, names);
    return 0;
}

bool dos_name_fits(const std::string &host_dir, const std::string &host_name,
                   const char *dos_name) {
    const HostListing *listing = dos_host_listing(host_dir);
    if (!listing) return false;
    std::string upper = host_name;
    dos_upper(upper.data());
    HostNames found;
    found.reserve(listing->names.size() + 1);
    for (const DirName &n : listing->names) {
        std::string other = n.host;
        dos_upper(other.data());
        if (other == upper) return false; // the name itself, or a case twin of it
        found.emplace_back(n.host, n.type);
    }
    // The type takes no part in the naming.
    found.emplace(std::lower_bound(found.begin(), found.end(), std::make_pair(host_name, '\0'),
                                   [](const auto &a, const auto &b) { return a.first < b.first; }),
                  host_name, '\0');
    std::vector<DirName> after;
    name_entries(found, &after);
    // The new name must show as asked, and every other name as before: an alias can move
    // when a name joins its directory.
    if (after.size() != listing->names.size() + 1) return false;
    size_t old = 0;
    for (const DirName &n : after) {
        if (n.host == host_name) {
            if (std::strcmp(n.dos, dos_name) != 0) return false;
            continue;
        }
        if (std::strcmp(n.dos, listing->names[old++].dos) != 0) return false;
    }
    return true;
}

namespace {

// A few directories are kept at once: a tree copy resolves the source and the destination
// path, each through every directory above it, for every file.
constexpr int CACHED_LISTINGS = 16;

// How a cached listing may be used. A listing read from a directory whose times were already
// in the past is TRUSTED: any later change gives the directory a newer time. One that DOS
// itself has brought up to date after its own changes is PROVISIONAL: the directory's times
// then are taken as those of DOS's change, so another program's change made in the same
// moment would go unseen; it is used only until the directory's times settle and is then
// read again once. Any other listing is read again at every lookup, though DOS's own changes
// still bring it up to date (and make it provisional).
enum class ListingUse { READ_AGAIN, TRUSTED, PROVISIONAL };

struct CachedListing {
    std::string host_dir;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {}, ctime = {};
    bool local_times = false; // the file system keeps fine times from this machine's clock
    ListingUse use = ListingUse::READ_AGAIN;
    uint64_t last_used = 0;
    HostListing listing;
    // Upper-case forms of the plain short host names and how many names have each, built
    // the first time DOS changes the directory (case twins decide whether a name keeps
    // itself).
    bool twins_indexed = false;
    std::unordered_map<std::string, int> upper_uses;
};

struct ListingCache {
    CachedListing entries[CACHED_LISTINGS];
    uint64_t clock = 0;
    time_t stable_seconds = 3;
};

ListingCache listing_cache;

bool same_time(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool later(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// True for the local file systems that stamp a directory with this machine's clock to the
// nanosecond; elsewhere (FAT's 2 seconds, a network server's own clock) only an age of
// several seconds shows that a time is final.
bool local_fine_times(const std::string &host_dir) {
    struct statfs fs;
    if (statfs(host_dir.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x01021994: // tmpfs
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0xF2F52010: // F2FS
    case 0x794C7630: // overlay (the times of its upper, local file system)
        return true;
    default:
        return false;
    }
}

// True when a change after `now` (the clock read before the directory's times were) cannot
// leave the directory with the times the entry holds. The change time is the one to watch:
// no program can set it back.
bool settled(const CachedListing &e, const struct timespec &now) {
    if (listing_cache.stable_seconds < 0) return true;
    // A file system that keeps whole seconds only shows them with no nanoseconds.
    if (e.local_times && e.ctime.tv_nsec != 0) return later(now, e.ctime);
    return now.tv_sec - e.mtime.tv_sec > listing_cache.stable_seconds &&
           now.tv_sec - e.ctime.tv_sec > listing_cache.stable_seconds;
}

CachedListing *cached(const std::string &host_dir) {
    for (CachedListing &e : listing_cache.entries)
        if (e.host_dir == host_dir) return &e;
    return nullptr;
}

void index_twins(CachedListing &e) {
    if (e.twins_indexed) return;
    e.upper_uses.clear();
    for (const DirName &n : e.listing.names) {
        if (!plain_short_name(n.host)) continue;
        std::string upper = n.host;
        dos_upper(upper.data());
        ++e.upper_uses[upper];
    }
    e.twins_indexed = true;
}

std::vector<DirName>::iterator position_of(HostListing &l, const std::string &host_name) {
    return std::lower_bound(
        l.names.begin(), l.names.end(), host_name,
        [](const DirName &n, const std::string &name) { return n.host < name; });
}

// Puts a new host name into a listing as reading the directory again would: only a plain
// short name with no case twin and no alias of its upper-case form, which then shows as
// itself and moves no alias. False when the listing must be read again instead.
bool insert_name(CachedListing &e, const std::string &host_name, unsigned char type) {
    if (!plain_short_name(host_name)) return false;
    std::string upper = host_name;
    dos_upper(upper.data());
    index_twins(e);
    HostListing &l = e.listing;
    if (e.upper_uses.count(upper) || l.by_dos.count(upper)) return false;
    auto at = position_of(l, host_name);
    if (at != l.names.end() && at->host == host_name) return false;
    size_t pos = static_cast<size_t>(at - l.names.begin());
    DirName entry;
    entry.host = host_name;
    std::strcpy(entry.dos, upper.c_str());
    entry.type = type;
    l.names.insert(at, std::move(entry));
    if (pos + 1 < l.names.size())
        for (auto &index : l.by_dos)
            if (index.second >= pos) ++index.second;
    l.by_dos.emplace(upper, pos);
    e.upper_uses.emplace(upper, 1);
    return true;
}

// Takes a host name out of a listing as reading the directory again would: only a name that
// showed as itself with no "~" in it, which no alias can have been kept away from. False when
// the listing must be read again instead.
bool erase_name(CachedListing &e, const std::string &host_name) {
    HostListing &l = e.listing;
    auto at = position_of(l, host_name);
    if (at == l.names.end() || at->host != host_name || !plain_short_name(host_name)) return false;
    std::string upper = host_name;
    dos_upper(upper.data());
    if (upper != at->dos || upper.find('~') != std::string::npos) return false;
    size_t pos = static_cast<size_t>(at - l.names.begin());
    l.by_dos.erase(upper);
    l.names.erase(at);
    if (pos < l.names.size())
        for (auto &index : l.by_dos)
            if (index.second > pos) --index.second;
    if (e.twins_indexed) e.upper_uses.erase(upper);
    return true;
}

// Takes the directory's times after a change of DOS's own as the listing's; false when the
// directory is no longer the one that was listed.
bool adopt_times(CachedListing &e) {
    struct stat st;
    if (stat(e.host_dir.c_str(), &st) != 0 || st.st_dev != e.dev || st.st_ino != e.ino)
        return false;
    e.mtime = st.st_mtim;
    e.ctime = st.st_ctim;
    e.use = listing_cache.stable_seconds < 0 ? ListingUse::TRUSTED : ListingUse::PROVISIONAL;
    return true;
}

} // namespace

void dos_forget_listings() {
    time_t stable = listing_cache.stable_seconds;
    listing_cache = ListingCache{};
    listing_cache.stable_seconds = stable;
}

void dos_trust_listings_after(int seconds) {
    dos_forget_listings();
    listing_cache.stable_seconds = seconds;
}

void dos_forget_listing(const std::string &host_dir) {
    for (CachedListing &e : listing_cache.entries)
        if (e.host_dir == host_dir) e = CachedListing{};
}

void dos_listing_added(const std::string &host_dir, const std::string &host_name,
                       unsigned char type) {
    CachedListing *e = cached(host_dir);
    if (e && !(insert_name(*e, host_name, type) && adopt_times(*e))) *e = CachedListing{};
}

void dos_listing_removed(const std::string &host_dir, const std::string &host_name) {
    CachedListing *e = cached(host_dir);
    if (e && !(erase_name(*e, host_name) && adopt_times(*e))) *e = CachedListing{};
}

const HostListing *dos_host_listing(const std::string &host_dir) {
    // The clock is read before the directory's times: a change after this moment stamps the
    // directory with this time or a later one.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0) return nullptr;
    return dos_host_listing(host_dir, st, now);
}

const HostListing *dos_host_listing(const std::string &host_dir, const struct stat &st,
                                    const struct timespec &now) {
    if (!S_ISDIR(st.st_mode)) return nullptr;
    CachedListing *slot = &listing_cache.entries[0];
    for (CachedListing &e : listing_cache.entries) {
        if (e.host_dir == host_dir) {
            bool unchanged = e.dev == st.st_dev && e.ino == st.st_ino &&
                             (listing_cache.stable_seconds < 0 ||
                              (same_time(e.mtime, st.st_mtim) && same_time(e.ctime, st.st_ctim)));
            if (unchanged && (e.use == ListingUse::TRUSTED || !settled(e, now))) {
                e.last_used = ++listing_cache.clock;
                return &e.listing;
            }
            slot = &e; // read again in its own place
            break;
        }
        if (e.last_used < slot->last_used) slot = &e;
    }
    CachedListing fresh;
    if (dos_list_host_dir(host_dir, &fresh.listing.names) != 0) return nullptr;
    fresh.host_dir = host_dir;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtime = st.st_mtim;
    fresh.ctime = st.st_ctim;
    fresh.local_times = local_fine_times(host_dir);
    fresh.use = settled(fresh, now) ? ListingUse::TRUSTED : ListingUse::READ_AGAIN;
    fresh.last_used = ++listing_cache.clock;
    fresh.listing.by_dos.reserve(fresh.listing.names.size());
    for (size_t i = 0; i < fresh.listing.names.size(); ++i)
        fresh.listing.by_dos.emplace(fresh.listing.names[i].dos, i);
    *slot = std::move(fresh);
    return &slot->listing;
}
