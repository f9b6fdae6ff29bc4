// DOS file and directory functions over the mapped drives: the handle table (DOS numbering
// from 5), open, create, read, write, seek, file times, delete, directories, rename,
// attributes, free space and the current drive and directories.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "palmtop/dos_host.h"
#include "palmtop/dos_internal.h"

namespace {

struct OpenFile {
    int fd = -1;
    uint8_t access = 0; // 0 read, 1 write, 2 both
    int owner = 0;
    bool time_set = false;      // a date set through 5701h
    bool written_since = false; // a write came after it: the date is applied again at close
    struct timespec mtime = {};
};

struct HandleTable {
    OpenFile files[DOS_HANDLE_COUNT];
    int owner = 0;
    int limit = DOS_HANDLE_COUNT;
};

HandleTable handles;

} // namespace

void dos_reset_handles() {
    for (OpenFile &f : handles.files)
        if (f.fd >= 0) close(f.fd);
    handles = HandleTable{};
}

void dos_set_handle_owner(int owner) {
    handles.owner = owner;
}

void dos_set_handle_limit(int limit) {
    handles.limit = limit < 0 ? 0 : (limit > DOS_HANDLE_COUNT ? DOS_HANDLE_COUNT : limit);
}

int dos_open_handles(int owner) {
    int n = 0;
    for (const OpenFile &f : handles.files)
        if (f.fd >= 0 && (owner < 0 || f.owner == owner)) ++n;
    return n;
}

void dos_close_handles(int owner) {
    for (int i = 0; i < DOS_HANDLE_COUNT; ++i)
        if (handles.files[i].fd >= 0 && (owner < 0 || handles.files[i].owner == owner))
            dos_close(static_cast<uint16_t>(DOS_FIRST_HANDLE + i));
}

// A free slot of the table for the current owner, or -1.
static int free_slot() {
    if (dos_open_handles(handles.owner) >= handles.limit) return -1;
    for (int i = 0; i < DOS_HANDLE_COUNT; ++i)
        if (handles.files[i].fd < 0) return i;
    return -1;
}

static OpenFile *file_of(uint16_t handle) {
    if (handle < DOS_FIRST_HANDLE || handle >= DOS_FIRST_HANDLE + DOS_HANDLE_COUNT) return nullptr;
    OpenFile *f = &handles.files[handle - DOS_FIRST_HANDLE];
    return f->fd >= 0 ? f : nullptr;
}

static uint16_t take_slot(int slot, int fd, uint8_t access, uint16_t *handle) {
    OpenFile &f = handles.files[slot];
    f = OpenFile{};
    f.fd = fd;
    f.access = access;
    f.owner = handles.owner;
    *handle = static_cast<uint16_t>(DOS_FIRST_HANDLE + slot);
    return DOS_OK;
}

// Opens a host file that must be a regular file: a pipe, device or socket is refused rather
// than waited on.
static int open_regular(const std::string &host, int flags) {
    int fd = open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// True for an entry DOS shows as read-only; that attribute is the owner's write permission
// alone, so no extended attribute needs reading.
static bool read_only(const DosPath &p) {
    return !(p.st.st_mode & S_IWUSR);
}

static uint16_t error_of_errno(int err, uint16_t otherwise) {
    switch (err) {
    case ENOENT:
        return DOS_FILE_NOT_FOUND;
    case ENOTDIR:
        return DOS_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case EINVAL:
        return DOS_ACCESS_DENIED;
    case EROFS:
        return DOS_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
        return DOS_TOO_MANY_OPEN;
    case ENOMEM:
        return DOS_INSUFFICIENT_MEMORY;
    default:
        return otherwise;
    }
}

uint16_t dos_open(const char *path, uint8_t mode, uint16_t *handle) {
    uint8_t access = mode & 7;
    if (access > 2) return DOS_INVALID_ACCESS;
    DosPath p;
    if (uint16_t err = dos_resolve(path, 0, &p)) return err;
    if (p.is_root || S_ISDIR(p.st.st_mode)) return DOS_ACCESS_DENIED;
    if (access != 0 && read_only(p)) return DOS_ACCESS_DENIED;
    int slot = free_slot();
    if (slot < 0) return DOS_TOO_MANY_OPEN;
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    int fd = open_regular(p.host, flags);
    if (fd < 0) return error_of_errno(errno, DOS_ACCESS_DENIED);
    return take_slot(slot, fd, access, handle);
}

// Create (3Ch) and create new (5Bh): a new file takes the lower-case form of its DOS name.
static uint16_t create_file(const char *path, uint8_t attributes, bool must_be_new,
                            uint16_t *handle) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, RESOLVE_MAY_BE_MISSING, &p)) return err;
    if (p.is_root) return DOS_ACCESS_DENIED;
    if (p.exists) {
        if (must_be_new) return DOS_FILE_EXISTS;
        if (S_ISDIR(p.st.st_mode) || !S_ISREG(p.st.st_mode)) return DOS_ACCESS_DENIED;
        if (read_only(p)) return DOS_ACCESS_DENIED;
    }
    int slot = free_slot();
    if (slot < 0) return DOS_TOO_MANY_OPEN;
    int flags = O_RDWR | (p.exists ? O_TRUNC : O_CREAT | O_EXCL);
    int fd = open_regular(p.host, flags);
    if (fd < 0) {
        // O_EXCL also meets a host name that differs only in case from the DOS name.
        if (errno == EEXIST) return must_be_new ? DOS_FILE_EXISTS : DOS_ACCESS_DENIED;
        return error_of_errno(errno, DOS_ACCESS_DENIED);
    }
    if (!p.exists) dos_listing_added(p.parent_host, p.host_name, DT_REG);
    // The handle stays writable even when the file is created read-only, as in DOS.
    dos_store_attributes(p.host, p.host_name, attributes);
    return take_slot(slot, fd, 2, handle);
}

uint16_t dos_create(const char *path, uint8_t attributes, uint16_t *handle) {
    return create_file(path, attributes, false, handle);
}

uint16_t dos_create_new(const char *path, uint8_t attributes, uint16_t *handle) {
    return create_file(path, attributes, true, handle);
}

uint16_t dos_close(uint16_t handle) {
    OpenFile *f = file_of(handle);
    if (!f) return DOS_INVALID_HANDLE;
    if (f->time_set && f->written_since) {
        struct timespec times[2] = {{0, UTIME_OMIT}, f->mtime};
        futimens(f->fd, times);
    }
    close(f->fd);
    *f = OpenFile{};
    return DOS_OK;
}

uint16_t dos_read(uint16_t handle, void *buffer, uint16_t count, uint16_t *count_read) {
    *count_read = 0;
    OpenFile *f = file_of(handle);
    if (!f) return DOS_INVALID_HANDLE;
    if (f->access == 1) return DOS_ACCESS_DENIED;
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(f->fd, static_cast<char *>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (done == 0) return DOS_READ_FAULT;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    *count_read = static_cast<uint16_t>(done);
    return DOS_OK;
}

uint16_t dos_write(uint16_t handle, const void *buffer, uint16_t count, uint16_t *written) {
    *written = 0;
    OpenFile *f = file_of(handle);
    if (!f) return DOS_INVALID_HANDLE;
    if (f->access == 0) return DOS_ACCESS_DENIED;
    f->written_since = true;
    if (count == 0) {
        // DOS sets the file's length to the current position on a write of 0 bytes.
        off_t pos = lseek(f->fd, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(f->fd, pos) != 0) return DOS_WRITE_FAULT;
        return DOS_OK;
    }
    size_t allowed = count;
    int64_t &budget = dos_state.faults.write_budget;
    if (budget >= 0 && static_cast<int64_t>(allowed) > budget)
        allowed = static_cast<size_t>(budget);
    size_t done = 0;
    while (done < allowed) {
        ssize_t n = write(f->fd, static_cast<const char *>(buffer) + done, allowed - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A full disk (or a file grown to its limit) is a short write, not a failure.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || done > 0) break;
            return DOS_WRITE_FAULT;
        }
        done += static_cast<size_t>(n);
    }
    if (budget >= 0) budget -= static_cast<int64_t>(done);
    *written = static_cast<uint16_t>(done);
    return DOS_OK;
}

uint16_t dos_seek(uint16_t handle, uint8_t method, int32_t offset, uint32_t *position) {
    OpenFile *f = file_of(handle);
    if (!f) return DOS_INVALID_HANDLE;
    off_t target;
    if (method == 0) {
        target = lseek(f->fd, static_cast<off_t>(static_cast<uint32_t>(offset)), SEEK_SET);
    } else if (method == 1 || method == 2) {
        target = lseek(f->fd, offset, method == 1 ? SEEK_CUR : SEEK_END);
    } else {
        return DOS_INVALID_FUNCTION;
    }
    if (target < 0 || target > 0xFFFFFFFFLL) return DOS_INVALID_FUNCTION;
    if (position) *position = static_cast<uint32_t>(target);
    return DOS_OK;
}

uint16_t dos_get_file_time(uint16_t handle, uint16_t *time, uint16_t *date) {
    OpenFile *f = file_of(handle);
    if (!f) return DOS_INVALID_HANDLE;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return DOS_ACCESS_DENIED;
    dos_time_of(f->time_set ? f->mtime.tv_sec : st.st_mtime, time, date);
    return DOS_OK;
}

uint16_t dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    OpenFile *f = file_of(handle);
    if (!f) return DOS_INVALID_HANDLE;
    struct timespec mtime = dos_host_time(time, date);
    struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    if (futimens(f->fd, times) != 0) return DOS_ACCESS_DENIED;
    // Kept for the close: a write after this call must not leave the file with its own time.
    f->time_set = true;
    f->written_since = false;
    f->mtime = mtime;
    return DOS_OK;
}

uint16_t dos_delete(const char *path) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, RESOLVE_NOFOLLOW_LAST, &p)) return err;
    if (p.is_root) return DOS_ACCESS_DENIED;
    if (!p.is_link) {
        if (S_ISDIR(p.st.st_mode)) return DOS_ACCESS_DENIED;
        if (read_only(p)) return DOS_ACCESS_DENIED;
    } else if (S_ISDIR(p.st.st_mode)) {
        return DOS_ACCESS_DENIED; // shown as a directory: removed by 3Ah
    }
    if (unlink(p.host.c_str()) != 0) return error_of_errno(errno, DOS_ACCESS_DENIED);
    dos_search_removed(p.parent_host, p.host_name, p.parts.back().c_str());
    dos_listing_removed(p.parent_host, p.host_name);
    return DOS_OK;
}

// True when the drive's current directory is `dir` or lies below it.
static bool holds_current_dir(const DosPath &dir) {
    std::string target = dos_canonical(dir).substr(3);
    std::string current = dos_state.drives[dir.drive].current;
    return current == target ||
           (current.size() > target.size() && current.compare(0, target.size(), target) == 0 &&
            current[target.size()] == '\\');
}

uint16_t dos_remove_dir(const char *path) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, RESOLVE_NOFOLLOW_LAST, &p))
        return dos_missing_as_path(err);
    if (p.is_root) return DOS_ACCESS_DENIED;
    if (!S_ISDIR(p.st.st_mode)) return DOS_PATH_NOT_FOUND;
    if (holds_current_dir(p)) return DOS_CURRENT_DIRECTORY;
    // A link shown as a directory goes away itself; its target is left alone.
    int rc = p.is_link ? unlink(p.host.c_str()) : rmdir(p.host.c_str());
    if (rc != 0) return error_of_errno(errno, DOS_ACCESS_DENIED);
    dos_search_removed(p.parent_host, p.host_name, p.parts.back().c_str());
    dos_listing_removed(p.parent_host, p.host_name);
    dos_forget_listing(p.host);
    return DOS_OK;
}

uint16_t dos_make_dir(const char *path) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, RESOLVE_MAY_BE_MISSING, &p))
        return dos_missing_as_path(err);
    if (p.is_root || p.exists) return DOS_ACCESS_DENIED;
    if (mkdir(p.host.c_str(), 0777) != 0) return error_of_errno(errno, DOS_ACCESS_DENIED);
    dos_listing_added(p.parent_host, p.host_name, DT_DIR);
    return DOS_OK;
}

uint16_t dos_change_dir(const char *path) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, 0, &p)) return dos_missing_as_path(err);
    if (!S_ISDIR(p.st.st_mode)) return DOS_PATH_NOT_FOUND;
    std::string dir = dos_canonical(p).substr(3);
    if (dir.size() > DOS_MAX_CURRENT) return DOS_PATH_NOT_FOUND;
    std::strcpy(dos_state.drives[p.drive].current, dir.c_str());
    return DOS_OK;
}

uint16_t dos_get_attributes(const char *path, uint8_t *attributes) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, 0, &p)) return err;
    *attributes =
        p.is_root ? uint8_t(ATTR_DIRECTORY) : dos_host_attributes(p.host, p.st, p.host_name);
    return DOS_OK;
}

uint16_t dos_set_attributes(const char *path, uint8_t attributes) {
    DosPath p;
    if (uint16_t err = dos_resolve(path, 0, &p)) return err;
    if (p.is_root) return DOS_ACCESS_DENIED;
    // The directory and volume bits describe the entry; they are not set through 4301h.
    return dos_store_attributes(p.host, p.host_name, attributes & 0x27);
}

// Rename and move (56h) within a drive; the entry keeps its host name when its DOS name stays.
uint16_t dos_rename(const char *old_path, const char *new_path) {
    if (!old_path || !new_path) return DOS_PATH_NOT_FOUND;
    int old_drive = dos_path_drive(old_path), new_drive = dos_path_drive(new_path);
    if (old_drive < 0 || new_drive < 0) return DOS_INVALID_DRIVE;
    if (old_drive != new_drive) return DOS_NOT_SAME_DEVICE;
    DosPath from, to;
    if (uint16_t err = dos_resolve(old_path, RESOLVE_NOFOLLOW_LAST, &from)) return err;
    if (from.is_root) return DOS_ACCESS_DENIED;
    if (uint16_t err = dos_resolve(new_path, RESOLVE_MAY_BE_MISSING, &to))
        return dos_missing_as_path(err);
    if (to.is_root || to.exists) return DOS_ACCESS_DENIED;
    std::string old_dos = dos_canonical(from), new_dos = dos_canonical(to);
    if (new_dos.size() > old_dos.size() && new_dos.compare(0, old_dos.size(), old_dos) == 0 &&
        new_dos[old_dos.size()] == '\\')
        return DOS_ACCESS_DENIED; // a directory into itself
    // A move that keeps the entry's DOS name keeps its host name too, so that a long or
    // mixed-case name survives; only a new DOS name makes a new (lower-case) host name.
    std::string host_name = to.host_name, host = to.host;
    if (to.parts.back() == from.parts.back() &&
        dos_name_fits(to.parent_host, from.host_name, to.parts.back().c_str())) {
        host_name = from.host_name;
        host = to.parent_host + "/" + host_name;
    }
    // Never replace an entry that appeared meanwhile (or differs from the name only in case).
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, host.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return error_of_errno(errno, DOS_ACCESS_DENIED);
        struct stat st;
        if (lstat(host.c_str(), &st) == 0) return DOS_ACCESS_DENIED;
        if (rename(from.host.c_str(), host.c_str()) != 0)
            return error_of_errno(errno, DOS_ACCESS_DENIED);
    }
    dos_search_removed(from.parent_host, from.host_name, from.parts.back().c_str());
    dos_listing_removed(from.parent_host, from.host_name);
    unsigned char type = from.is_link ? static_cast<unsigned char>(DT_LNK)
                                      : static_cast<unsigned char>(IFTODT(from.st.st_mode));
    dos_listing_added(to.parent_host, host_name, type);
    // A current directory inside the renamed directory moves with it.
    DosDrive &d = dos_state.drives[from.drive];
    std::string old_dir = old_dos.substr(3), new_dir = new_dos.substr(3);
    std::string current = d.current;
    if (current == old_dir ||
        (current.size() > old_dir.size() && current.compare(0, old_dir.size(), old_dir) == 0 &&
         current[old_dir.size()] == '\\')) {
        std::string moved = new_dir + current.substr(old_dir.size());
        std::strcpy(d.current, moved.size() <= DOS_MAX_CURRENT ? moved.c_str() : "");
    }
    return DOS_OK;
}

uint16_t dos_free_bytes(uint8_t drive, uint64_t *free_bytes, uint64_t *total_bytes) {
    int index = drive == 0 ? dos_state.current_drive : drive - 1;
    if (uint16_t err = dos_check_drive(index)) return err;
    struct statvfs vfs;
    if (statvfs(dos_state.drives[index].root.c_str(), &vfs) != 0) return DOS_NOT_READY;
    *free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    *total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    if (dos_state.faults.free_bytes >= 0)
        *free_bytes = static_cast<uint64_t>(dos_state.faults.free_bytes);
    if (dos_state.faults.total_bytes >= 0)
        *total_bytes = static_cast<uint64_t>(dos_state.faults.total_bytes);
    if (*free_bytes > *total_bytes) *total_bytes = *free_bytes;
    return DOS_OK;
}

uint16_t dos_free_space(uint8_t drive, uint16_t *sectors_per_cluster, uint16_t *free_clusters,
                        uint16_t *bytes_per_sector, uint16_t *total_clusters) {
    uint64_t free_bytes, total_bytes;
    if (uint16_t err = dos_free_bytes(drive, &free_bytes, &total_bytes)) return err;
    // 512-byte sectors and the smallest cluster (up to 64 sectors, 32 KB) that lets the total
    // fit 65535 clusters; larger disks report 65535 clusters of 32 KB, just under 2 GB.
    uint64_t spc = 1;
    while (spc < 64 && total_bytes / (spc * 512) > 0xFFFF)
        spc *= 2;
    uint64_t cluster = spc * 512;
    uint64_t total = total_bytes / cluster, free = free_bytes / cluster;
    *sectors_per_cluster = static_cast<uint16_t>(spc);
    *bytes_per_sector = 512;
    *total_clusters = static_cast<uint16_t>(total > 0xFFFF ? 0xFFFF : total);
    *free_clusters = static_cast<uint16_t>(free > 0xFFFF ? 0xFFFF : free);
    return DOS_OK;
}

uint8_t dos_current_drive() {
    return dos_state.current_drive;
}

void dos_select_drive(uint8_t drive) {
    if (drive < DOS_DRIVES && !dos_state.drives[drive].root.empty())
        dos_state.current_drive = drive;
}

uint16_t dos_current_dir(uint8_t drive, char *buffer64) {
    int index = drive == 0 ? dos_state.current_drive : drive - 1;
    if (index < 0 || index >= DOS_DRIVES || dos_state.drives[index].root.empty())
        return DOS_INVALID_DRIVE;
    std::strcpy(buffer64, dos_state.drives[index].current);
    return DOS_OK;
}
