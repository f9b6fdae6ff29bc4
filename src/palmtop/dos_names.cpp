// DOS names over host names: which host names DOS shows as themselves, the BASE~N.EXT aliases
// of the others, name normalisation and the 8.3 wildcard match.
#include <dirent.h>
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

int dos_list_host_dir(const std::string &host_dir, std::vector<DirName> *names) {
    names->clear();
    DIR *dir = opendir(host_dir.c_str());
    if (!dir) return errno ? errno : ENOENT;
    std::vector<std::pair<std::string, unsigned char>> found;
    while (struct dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        found.emplace_back(e->d_name, e->d_type);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());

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
    return 0;
}

namespace {

// A cached listing is trusted only when its directory had been left alone for a while before
// it was read: a later change then gives the directory a newer time even on file systems
// whose times are coarse (FAT keeps 2 seconds).
constexpr int CACHED_LISTINGS = 4;

struct CachedListing {
    std::string host_dir;
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime = {}, ctime = {};
    bool trusted = false;
    uint64_t last_used = 0;
    HostListing listing;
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

const HostListing *dos_host_listing(const std::string &host_dir) {
    struct stat st;
    if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    CachedListing *slot = &listing_cache.entries[0];
    for (CachedListing &e : listing_cache.entries) {
        bool unchanged = listing_cache.stable_seconds < 0 ||
                         (same_time(e.mtime, st.st_mtim) && same_time(e.ctime, st.st_ctim));
        if (e.trusted && e.host_dir == host_dir && e.dev == st.st_dev && e.ino == st.st_ino &&
            unchanged) {
            e.last_used = ++listing_cache.clock;
            return &e.listing;
        }
        if (e.last_used < slot->last_used) slot = &e;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    CachedListing fresh;
    if (dos_list_host_dir(host_dir, &fresh.listing.names) != 0) return nullptr;
    fresh.host_dir = host_dir;
    fresh.dev = st.st_dev;
    fresh.ino = st.st_ino;
    fresh.mtime = st.st_mtim;
    fresh.ctime = st.st_ctim;
    fresh.trusted = now.tv_sec - st.st_mtim.tv_sec > listing_cache.stable_seconds &&
                    now.tv_sec - st.st_ctim.tv_sec > listing_cache.stable_seconds;
    fresh.last_used = ++listing_cache.clock;
    fresh.listing.by_dos.reserve(fresh.listing.names.size());
    for (size_t i = 0; i < fresh.listing.names.size(); ++i)
        fresh.listing.by_dos.emplace(fresh.listing.names[i].dos, i);
    *slot = std::move(fresh);
    return &slot->listing;
}
