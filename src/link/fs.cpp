// The file-access layer's palmtop branches and its dispatch to the remote branches.
#include "link/fs.h"

#include <cstring>

#include "app/menus.h"
#include "config/config.h"
#include "link/fs_remote.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "sysmgr/sysmgr.h"

namespace {

bool is_remote_path(const char *path) {
    return path[0] == '*';
}

bool is_remote_handle(uint16_t handle) {
    return (handle & REMOTE_HANDLE) != 0;
}

uint16_t length_of(const char *text) {
    return uint16_t(std::strlen(text));
}

// Check marks of the Sort menu: the current key's item, and Reverse as checkable.
void set_sort_marks() {
    for (int i = 0; i < SORT_KEY_COUNT; ++i)
        sort_menu[i].flags = i == list_settings.sort_key ? MENU_CHECKED : 0;
    sort_menu[SORT_ITEM_REVERSE].flags =
        list_settings.reverse ? MENU_CHECKABLE | MENU_CHECKED : MENU_CHECKABLE;
}

// Loads the current display mode, split flag, sort key and reverse flag from the view.
void apply_view_settings() {
    const ViewSettings &settings = view_settings[view == VIEW_PALMTOP ? VIEW_PALMTOP : VIEW_FILES];
    list_settings.display_mode =
        view == VIEW_PALMTOP ? settings.display_mode : active_window.display_mode;
    list_settings.split = settings.split;
    list_settings.sort_key = uint8_t(settings.sort_key % SORT_KEY_COUNT);
    list_settings.reverse = settings.reverse;
    set_sort_marks();
}

} // namespace

int fs_find_first(const char *pattern, const char *directory, uint8_t attributes, FindData *record,
                  uint16_t *is_local) {
    *is_local = is_remote_path(directory) ? 0 : 1;
    size_t directory_length = std::strlen(directory);
    if (directory_length > FIND_PATH_MAX || std::strlen(pattern) > FIND_PATH_MAX) return -1;
    // Room for both parts and the "" between; the joined path must still fit 79.
    char path[2 * FIND_PATH_MAX + 2];
    std::memcpy(path, directory, directory_length + 1);
    path_join(path, pattern);
    if (std::strlen(path) > FIND_PATH_MAX) return -1;
    if (*is_local) return dos_find_first(path, attributes, record);
    return remote_find_first(path, attributes, record);
}

int fs_find_next(FindData *record, uint16_t is_local, const char *directory, uint16_t position) {
    if (is_local) return dos_find_next(record);
    return remote_find_next(record, directory, position);
}

int fs_open(uint16_t *handle, const char *path) {
    progress_count = 0;
    if (!is_remote_path(path)) return dos_open(path, 0, handle);
    uint16_t remote = 0;
    int result = remote_open(&remote, path);
    // The handle keeps bit 15 even after a failed open, so that closing it goes to the
    // link server and never to DOS.
    *handle = uint16_t(remote | REMOTE_HANDLE);
    return result;
}

int fs_create(uint16_t *handle, const char *path) {
    progress_count = 0;
    if (!is_remote_path(path)) return dos_create_new(path, ATTR_ARCHIVE, handle);
    uint16_t remote = 0;
    int result = remote_create(&remote, path);
    *handle = uint16_t(remote | REMOTE_HANDLE);
    return result;
}

int fs_close(uint16_t handle) {
    if (!is_remote_handle(handle)) return dos_close(handle);
    uint16_t remote = uint16_t(handle & ~REMOTE_HANDLE);
    // Handle 0 was never the server's (a failed open of a request that never got through):
    // nothing is sent, and the result is what the last request left.
    if (remote == 0) return link_state.link_ok ? 0 : 1;
    return remote_close(remote);
}

int fs_read(uint16_t handle, void *buffer, uint16_t count, uint16_t *count_read, uint8_t keep) {
    *count_read = 0;
    if (!is_remote_handle(handle)) return dos_read(handle, buffer, count, count_read);
    return remote_read(uint16_t(handle & ~REMOTE_HANDLE), buffer, count, count_read, keep);
}

int fs_write(uint16_t handle, const void *buffer, uint16_t count, uint8_t keep) {
    if (is_remote_handle(handle))
        return remote_write(uint16_t(handle & ~REMOTE_HANDLE), buffer, count, keep);
    uint16_t written = 0;
    uint16_t result = dos_write(handle, buffer, count, &written);
    if (result != 0) return result;
    return written < count ? 0xFFFF : 0;
}

int fs_rename(const char *old_path, const char *new_path) {
    if (is_remote_path(old_path)) return remote_rename(old_path, new_path);
    return sm_rename(old_path, length_of(old_path), new_path, length_of(new_path));
}

int fs_set_attributes(const char *path, uint8_t attributes) {
    attributes = uint8_t(attributes & ~ATTR_MARK); // the list's mark bit
    if (is_remote_path(path)) return remote_set_attributes(path, attributes);
    return sm_set_attributes(path, length_of(path), attributes);
}

int fs_set_time(const char *path, uint16_t date, uint16_t time) {
    if (is_remote_path(path)) return remote_set_time(path, date, time);
    uint16_t handle = 0;
    if (fs_open(&handle, path) == 0) {
        dos_set_file_time(handle, time, date);
        fs_close(handle);
    }
    return 0;
}

int fs_mkdir(const char *path) {
    if (is_remote_path(path)) return remote_mkdir(path);
    sm_make_dir(path, length_of(path));
    return 0;
}

int fs_seek(uint16_t handle, uint32_t position) {
    if (is_remote_handle(handle)) return remote_seek(uint16_t(handle & ~REMOTE_HANDLE), position);
    uint32_t reached = 0;
    dos_seek(handle, 0, int32_t(position), &reached);
    return 0;
}

void fs_change_dir(const char *path) {
    apply_view_settings();
    if (path_kind(path) != 0) {
        // Child programs and DOS commands run in the work directory instead. A work
        // directory that is itself remote or an archive would recurse without end: then
        // the current directory stays as it is.
        if (path_kind(work_dir) == 0) fs_change_dir(work_dir);
        return;
    }
    if (path[0] == 0) return;
    if (path[1] == ':') sm_select_drive(uint8_t(path[0]));
    sm_change_dir(path, length_of(path));
}
