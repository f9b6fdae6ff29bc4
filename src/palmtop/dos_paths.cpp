// The drive table and DOS path resolution onto host directories (never leaving a drive's root),
// attributes kept in permissions and user.DOSATTRIB, and DOS dates of host times.
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "palmtop/dos_host.h"
#include "palmtop/dos_internal.h"

DosState dos_state;

static int letter_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

void dos_reset() {
    dos_reset_handles();
    dos_reset_searches();
    dos_trust_listings_after(3);
    dos_state = DosState{};
}

int dos_map_drive(char letter, const std::string &host_dir) {
    int drive = letter_index(letter);
    if (drive < 0 || host_dir.empty()) return -1;
    std::string root = host_dir;
    if (root[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return -1;
        root = std::string(cwd) + "/" + root;
    }
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    DosDrive &d = dos_state.drives[drive];
    d.root = root;
    d.current[0] = 0;
    return 0;
}

void dos_unmap_drive(char letter) {
    int drive = letter_index(letter);
    if (drive >= 0) dos_state.drives[drive] = DosDrive{};
}

std::string dos_drive_root(char letter) {
    int drive = letter_index(letter);
    return drive < 0 ? std::string() : dos_state.drives[drive].root;
}

int dos_set_label(char letter, const std::string &label) {
    int drive = letter_index(letter);
    if (drive < 0 || label.size() > 11) return -1;
    for (char ch : label) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || std::strchr("*?/\\|.,;:+=<>[]\"", c)) return -1;
    }
    char *out = dos_state.drives[drive].label;
    std::memset(out, 0, 12);
    std::memcpy(out, label.data(), label.size());
    dos_upper(out);
    return 0;
}

std::string dos_label_name(char letter) {
    int drive = letter_index(letter);
    if (drive < 0) return {};
    std::string label = dos_state.drives[drive].label;
    if (label.size() <= 8) {
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        return label;
    }
    std::string ext = label.substr(8);
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    return ext.empty() ? label.substr(0, 8) : label.substr(0, 8) + "." + ext;
}

int dos_drive_ready(char letter) {
    int drive = letter_index(letter);
    return drive >= 0 && dos_check_drive(drive) == DOS_OK;
}

void dos_set_confined(bool on) {
    dos_state.confined = on;
}

void dos_fault_disk_full_after(int64_t bytes) {
    dos_state.faults.write_budget = bytes;
}

void dos_fault_free_space(int64_t free_bytes, int64_t total_bytes) {
    dos_state.faults.free_bytes = free_bytes;
    dos_state.faults.total_bytes = total_bytes;
}

// Checks a drive as dos_check_drive does and gives the status of its root directory.
static uint16_t check_drive(int drive, struct stat *st) {
    if (drive < 0 || drive >= DOS_DRIVES || dos_state.drives[drive].root.empty())
        return DOS_INVALID_DRIVE;
    if (stat(dos_state.drives[drive].root.c_str(), st) != 0 || !S_ISDIR(st->st_mode))
        return DOS_NOT_READY;
    return DOS_OK;
}

uint16_t dos_check_drive(int drive) {
    struct stat st;
    return check_drive(drive, &st);
}

int dos_path_drive(const char *path) {
    if (path[0] && path[1] == ':') return letter_index(path[0]);
    return dos_state.current_drive;
}

bool dos_inside_root(int drive, const std::string &host_path) {
    char real_root[PATH_MAX], real_path[PATH_MAX];
    if (!realpath(dos_state.drives[drive].root.c_str(), real_root)) return false;
    if (!realpath(host_path.c_str(), real_path)) return false;
    size_t n = std::strlen(real_root);
    if (n == 1) return true; // the root is "/"
    return std::strncmp(real_path, real_root, n) == 0 && (real_path[n] == 0 || real_path[n] == '/');
}

std::string dos_canonical(const DosPath &path) {
    std::string out(1, static_cast<char>('A' + path.drive));
    out += ":\\";
    for (size_t i = 0; i < path.parts.size(); ++i) {
        if (i) out += '\\';
        out += path.parts[i];
    }
    return out;
}

// Splits a DOS path text into components and applies "." and ".." (which stops at the root).
static uint16_t split_components(const char *text, std::vector<std::string> *parts) {
    const char *p = text;
    while (*p) {
        const char *start = p;
        while (*p && *p != '\\' && *p != '/')
            ++p;
        size_t len = static_cast<size_t>(p - start);
        if (*p) ++p;
        if (len == 0 || (len == 1 && start[0] == '.')) continue;
        if (len == 2 && start[0] == '.' && start[1] == '.') {
            if (!parts->empty()) parts->pop_back();
            continue;
        }
        char name[13];
        if (dos_normalize_name(start, len, false, name) != 0) return DOS_PATH_NOT_FOUND;
        parts->push_back(name);
    }
    return DOS_OK;
}

uint16_t dos_resolve(const char *path, unsigned flags, DosPath *out) {
    *out = DosPath{};
    if (!path) return DOS_PATH_NOT_FOUND;
    size_t length = strnlen(path, DOS_MAX_PATH + 1);
    if (length > DOS_MAX_PATH) return DOS_PATH_NOT_FOUND;
    const char *rest = path;
    int drive = dos_state.current_drive;
    if (length >= 2 && path[1] == ':') {
        drive = letter_index(path[0]);
        if (drive < 0) return DOS_INVALID_DRIVE;
        rest = path + 2;
    }
    // The clock is read before any directory's times, as the listing cache needs; each
    // directory's status is taken once and serves both its own listing and the step into it.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat dir_st;
    if (uint16_t err = check_drive(drive, &dir_st)) return err;
    out->drive = drive;
    out->resolved_at = now;
    const DosDrive &d = dos_state.drives[drive];
    if (*rest != '\\' && *rest != '/') {
        if (uint16_t err = split_components(d.current, &out->parts)) return err;
    }
    if (uint16_t err = split_components(rest, &out->parts)) return err;
    if (dos_canonical(*out).size() > DOS_MAX_PATH) return DOS_PATH_NOT_FOUND;

    std::string host = d.root;
    out->is_root = out->parts.empty();
    if (out->is_root) {
        out->exists = true;
        out->st = dir_st;
        out->host = out->parent_host = host;
        return DOS_OK;
    }
    for (size_t i = 0; i < out->parts.size(); ++i) {
        bool last = i + 1 == out->parts.size();
        const HostListing *listing = dos_host_listing(host, dir_st, now);
        if (!listing) return DOS_PATH_NOT_FOUND;
        auto found = listing->by_dos.find(out->parts[i]);
        const DirName *match =
            found == listing->by_dos.end() ? nullptr : &listing->names[found->second];
        if (!match) {
            if (!last) return DOS_PATH_NOT_FOUND;
            if (!(flags & RESOLVE_MAY_BE_MISSING)) return DOS_FILE_NOT_FOUND;
            out->parent_host = host;
            out->host_name = dos_lower(out->parts[i].c_str());
            out->host = host + "/" + out->host_name;
            return DOS_OK;
        }
        std::string next = (host == "/" ? "" : host) + "/" + match->host;
        struct stat lst;
        if (lstat(next.c_str(), &lst) != 0) return last ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
        bool link = S_ISLNK(lst.st_mode);
        // A link is checked where it is met: a path built of checked prefixes and plain
        // entries cannot leave the root, whatever the links point at later.
        if (link && dos_state.confined && !(last && (flags & RESOLVE_NOFOLLOW_LAST)) &&
            !dos_inside_root(drive, next))
            return DOS_ACCESS_DENIED;
        // Only a link has a target of its own to look at.
        struct stat st = lst;
        bool target = !link || stat(next.c_str(), &st) == 0;
        if (!last) {
            if (!target || !S_ISDIR(st.st_mode)) return DOS_PATH_NOT_FOUND;
            host = next;
            dir_st = st;
            continue;
        }
        out->parent_host = host;
        out->host_name = match->host;
        out->host = next;
        out->exists = true;
        out->is_link = link;
        out->st = target ? st : lst;
    }
    return DOS_OK;
}

uint16_t dos_host_path(const char *path, std::string *host_path) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, 0, &p)) return err;
    *host_path = p.host;
    return DOS_OK;
}

uint16_t dos_host_current_dir(std::string *host_path) {
    char path[4] = {static_cast<char>('A' + dos_state.current_drive), ':', '.', 0};
    return dos_host_path(path, host_path);
}

// --- Attributes ----------------------------------------------------------------------------------

// Reads user.DOSATTRIB: "0x%x" as Samba 3 and Wine write it, or a plain decimal number.
// -1 when absent or in a form not understood.
static int read_dosattrib(const std::string &host_path) {
    char buf[64];
    ssize_t n = getxattr(host_path.c_str(), DOSATTRIB, buf, sizeof buf - 1);
    if (n <= 0) return -1;
    buf[n] = 0;
    bool hex = buf[0] == '0' && (buf[1] == 'x' || buf[1] == 'X');
    const char *digits = hex ? buf + 2 : buf;
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(*digits))
              : std::isdigit(static_cast<unsigned char>(*digits))))
        return -1;
    long value = std::strtol(digits, nullptr, hex ? 16 : 10);
    if (value < 0) return -1;
    return static_cast<int>(value & 0xFF);
}

// Attributes a host entry has when nothing is stored for it.
static uint8_t default_attributes(const struct stat &st, const std::string &host_name) {
    uint8_t a = 0;
    if (!host_name.empty() && host_name[0] == '.') a |= ATTR_HIDDEN;
    if (S_ISREG(st.st_mode)) a |= ATTR_ARCHIVE;
    return a;
}

uint8_t dos_host_attributes(const std::string &host_path, const struct stat &st,
                            const std::string &host_name) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) a |= ATTR_READ_ONLY;
    int stored = read_dosattrib(host_path);
    if (stored >= 0)
        a |= static_cast<uint8_t>(stored & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE));
    else
        a |= default_attributes(st, host_name);
    return a;
}

uint16_t dos_store_attributes(const std::string &host_path, const std::string &host_name,
                              uint8_t attributes) {
    struct stat st;
    if (stat(host_path.c_str(), &st) != 0) return DOS_FILE_NOT_FOUND;
    uint8_t keep = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
    uint8_t wanted = attributes & (keep | ATTR_READ_ONLY);
    mode_t mode = st.st_mode & 07777;
    mode_t final_mode =
        (wanted & ATTR_READ_ONLY) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    unsigned text_value = wanted | (S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : 0);
    // Nothing is written when the entry already reads as wanted: the value stored is the one
    // that would be written, or none is stored and the entry's own attributes are the wanted
    // ones (a new file, archive only). A copy sets the attributes of every file it makes.
    if (final_mode == mode) {
        int stored = read_dosattrib(host_path);
        if (stored >= 0 ? unsigned(stored) == text_value
                        : (default_attributes(st, host_name) & keep) == (wanted & keep))
            return DOS_OK;
    }
    // Writing an extended attribute needs write permission on the entry, so a read-only one
    // is opened up for the moment of the write.
    if (!(mode & S_IWUSR) && chmod(host_path.c_str(), mode | S_IWUSR) != 0)
        return DOS_ACCESS_DENIED;
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", text_value);
    uint16_t result = DOS_OK;
    if (setxattr(host_path.c_str(), DOSATTRIB, text, std::strlen(text), 0) != 0) {
        if (errno == ENOTSUP || errno == EOPNOTSUPP) {
            // Without extended attributes hidden comes from a leading dot and system from
            // nothing; a request the host cannot keep is refused rather than lost silently.
            uint8_t fallback = default_attributes(st, host_name);
            if ((fallback & (ATTR_HIDDEN | ATTR_SYSTEM)) != (wanted & (ATTR_HIDDEN | ATTR_SYSTEM)))
                result = DOS_ACCESS_DENIED;
        } else {
            result = DOS_ACCESS_DENIED;
        }
    }
    if ((final_mode != mode || !(mode & S_IWUSR)) && chmod(host_path.c_str(), final_mode) != 0 &&
        result == DOS_OK)
        result = DOS_ACCESS_DENIED;
    return result;
}

// --- Dates ---------------------------------------------------------------------------------------

void dos_time_of(time_t host_time, uint16_t *time, uint16_t *date) {
    struct tm tm;
    if (!localtime_r(&host_time, &tm)) {
        tm = {};
        tm.tm_year = host_time < 0 ? 0 : 300;
    }
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        *time = 0;
        *date = (1 << 5) | 1;
    } else if (year > 2107) {
        *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
        *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    } else {
        *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
        *date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    }
}

struct timespec dos_host_time(uint16_t time, uint16_t date) {
    struct tm tm = {};
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_mday = date & 31;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_sec = (time & 31) * 2;
    tm.tm_isdst = -1;
    struct timespec ts = {};
    ts.tv_sec = mktime(&tm);
    return ts;
}
