// Shared state and helpers of the emulated DOS files (dos_*.cpp): the drive table, DOS names
// and their host counterparts, path resolution, attributes and DOS dates.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "palmtop/dos.h"

constexpr int DOS_DRIVES = 26;
constexpr int DOS_MAX_PATH = 127;   // longest path a DOS function accepts
constexpr int DOS_MAX_CURRENT = 63; // longest current directory (without "X:\")
constexpr const char *DOSATTRIB = "user.DOSATTRIB";

struct DosDrive {
    std::string root;                       // host directory; empty when unmapped
    char label[12] = {};                    // up to 11 characters, upper case
    char current[DOS_MAX_CURRENT + 1] = {}; // current directory, no drive, no leading "\"
};

struct DosFaultState {
    int64_t write_budget = -1; // bytes writes may still store; -1 unlimited
    int64_t free_bytes = -1;
    int64_t total_bytes = -1;
};

struct DosState {
    DosDrive drives[DOS_DRIVES];
    uint8_t current_drive = 2; // 0 = A
    bool confined = false;
    DosFaultState faults;
};
extern DosState dos_state;

// --- Names (dos_names.cpp) --------------------------------------------------------------------
// One entry of a host directory with the DOS name it is shown under.
struct DirName {
    std::string host;
    char dos[13];
    unsigned char type; // d_type of the entry
};

// True for a character DOS allows in a file name (bytes from 80h on are double-byte text).
bool dos_name_char(unsigned char c);
// Upper-cases ASCII letters in place, leaving the second byte of a double-byte character alone.
void dos_upper(char *text);
// Lower-cases ASCII letters the same way: the host name of a name created through DOS.
std::string dos_lower(const char *text);
// Turns one path component into its DOS form (upper case, base cut to 8 and extension to 3,
// as DOS does). Wildcards "?" and "*" are kept when allowed. 0 on success, -1 for a name DOS
// cannot hold.
int dos_normalize_name(const char *component, size_t length, bool wildcards, char out[13]);
// The 11-character blank-padded form of a name or pattern ("*" fills its field with "?").
void dos_fcb_form(const char *name, char out[11]);
// True when the 11-character name matches the 11-character pattern ("?" matches anything).
bool dos_fcb_match(const char pattern[11], const char name[11]);
// Reads a host directory, sorted by host name, each entry with its DOS name. 0 or an errno.
int dos_list_host_dir(const std::string &host_dir, std::vector<DirName> *names);

// True when `host_name`, put into a host directory, would show there as `dos_name` and leave
// every other name of the directory as it shows now; false when the directory holds that host
// name or a case twin of it, or cannot be read.
bool dos_name_fits(const std::string &host_dir, const std::string &host_name, const char *dos_name);

// A host directory's names with an index by DOS name.
struct HostListing {
    std::vector<DirName> names;
    std::unordered_map<std::string, size_t> by_dos;
};
// The listing of a host directory, from a small cache while the directory is unchanged; null
// when it cannot be read. Valid until the next call.
const HostListing *dos_host_listing(const std::string &host_dir);
// The same with the directory's status already taken, after the clock read `now`.
const HostListing *dos_host_listing(const std::string &host_dir, const struct stat &st,
                                    const struct timespec &now);
// After DOS itself has made `host_name` in a directory (d_type `type`) or taken it away:
// brings the cached listing up to date, with the directory's new times as those of DOS's own
// change, or drops it when the change could move other names' aliases.
void dos_listing_added(const std::string &host_dir, const std::string &host_name,
                       unsigned char type);
void dos_listing_removed(const std::string &host_dir, const std::string &host_name);
// Drops the cached listing of a directory.
void dos_forget_listing(const std::string &host_dir);
// Drops every cached listing.
void dos_forget_listings();

// --- Paths (dos_paths.cpp) ----------------------------------------------------------------------
enum : unsigned {
    RESOLVE_MAY_BE_MISSING = 1, // the last component need not exist
    RESOLVE_NOFOLLOW_LAST = 2,  // the last component is acted on itself, not its target
};

struct DosPath {
    int drive = 0;                  // 0 = A
    std::vector<std::string> parts; // DOS names of the components below the root
    std::string host;               // host path of the whole path
    std::string parent_host;        // host path of the directory holding the last part
    std::string host_name;          // host name of the last part (new ones: lower case)
    bool exists = false;
    bool is_root = false;
    bool is_link = false;             // the last part is a symbolic link
    struct stat st = {};              // of the target (of the link itself if it dangles)
    struct timespec resolved_at = {}; // the clock before `st` was taken (listing cache)
};

// Drive number (0 = A) a path names, or the current drive; -1 for a bad drive letter.
int dos_path_drive(const char *path);
// Checks that a drive answers: 0, DOS_INVALID_DRIVE or DOS_NOT_READY.
uint16_t dos_check_drive(int drive);
// Resolves a DOS path to the host. 0 or a DOS error code.
uint16_t dos_resolve(const char *path, unsigned flags, DosPath *out);
// A missing last component reported as a missing path, for functions that name directories.
inline uint16_t dos_missing_as_path(uint16_t err) {
    return err == DOS_FILE_NOT_FOUND ? uint16_t(DOS_PATH_NOT_FOUND) : err;
}
// "C:\DIR\NAME" of a resolved path.
std::string dos_canonical(const DosPath &path);
// True when a host path (an existing one) lies inside the drive's root once links are followed.
bool dos_inside_root(int drive, const std::string &host_path);

// --- Attributes and dates (dos_paths.cpp) -------------------------------------------------------
// DOS attributes of an existing host entry; `host_name` decides the leading-dot rule.
uint8_t dos_host_attributes(const std::string &host_path, const struct stat &st,
                            const std::string &host_name);
// Stores attributes (read-only, hidden, system, archive) on a host entry. 0 or a DOS error.
uint16_t dos_store_attributes(const std::string &host_path, const std::string &host_name,
                              uint8_t attributes);
// DOS time and date of a host time, in local time, clamped to 1980-01-01 .. 2107-12-31 23:59:58.
void dos_time_of(time_t host_time, uint16_t *time, uint16_t *date);
// Host time of a DOS time and date (local time).
struct timespec dos_host_time(uint16_t time, uint16_t date);
// After DOS has taken `host_name` (shown as `dos_name`) out of a directory: remembered for a
// while, so that a search that returned it last goes on where it stood (dos_find.cpp).
void dos_search_removed(const std::string &host_dir, const std::string &host_name,
                        const char *dos_name);
// Drops every search (dos_find.cpp) and closes every handle (dos_files.cpp).
void dos_reset_searches();
void dos_reset_handles();
