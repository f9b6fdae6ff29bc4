// Deleting one entry, local or remote: files with their protecting attributes cleared first,
// directory trees emptied entry by entry and then removed; and the delete built-in, which
// moves entries into the trash (the work directory) when the configuration asks for it.
#include "ops/delete.h"

#include <cstring>

#include "app/app_state.h"
#include "app/status_line.h"
#include "config/config.h"
#include "link/fs.h"
#include "link/link_line.h"
#include "link/link_request.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "ops/archive.h"
#include "ops/extra_names.h"
#include "ops/runner.h"
#include "ops/transfer.h"
#include "ops/tree_walk.h"
#include "sysmgr/sysmgr.h"

namespace {

// The status line's row, cleared and given the path of the entry being deleted.
constexpr int16_t DELETE_CLEAR_X = 4;
constexpr int16_t DELETE_CLEAR_Y = 180;
constexpr int16_t DELETE_CLEAR_WIDTH = 490;
constexpr int16_t DELETE_CLEAR_HEIGHT = 9;
constexpr int16_t DELETE_TEXT_X = 16;
constexpr int16_t DELETE_TEXT_Y = 181;

constexpr uint8_t PROTECTING = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM;
// Asks that an archiver delete may take the whole marked list.
constexpr uint16_t DELETE_BATCH = 0x8000;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// True when path is top itself or lies below it, by whole components, ignoring ASCII case.
bool within(const char *path, const char *top) {
    size_t length = std::strlen(top);
    if (length == 0 || std::strlen(path) < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (upper(path[i]) != upper(top[i])) return false;
    return path[length] == 0 || path[length] == '\\' || top[length - 1] == '\\';
}

// A name that stands for one entry: the walk and the commands never pass wildcards or paths,
// and anything else must not make a delete reach beyond its directory.
bool acceptable_name(const char *name) {
    if (name[0] == 0 || name[0] == '.' || std::strlen(name) >= NAME_SIZE) return false;
    for (const char *c = name; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':' || *c == '*' || *c == '?') return false;
    return true;
}

// Deletes every entry of a directory; the walk goes on past entries that stay.
int delete_one(const FindData *entry, void *context) {
    const char *directory = static_cast<const char *>(context);
    char name[sizeof entry->name];
    std::memcpy(name, entry->name, sizeof name);
    name[sizeof name - 1] = 0;
    return delete_entry(name, directory, entry->attributes) == 0 ? WALK_REMOVED : WALK_KEPT;
}

} // namespace

int delete_entry(const char *name, const char *directory, uint16_t attributes) {
    if (!acceptable_name(name)) return -1;
    advance_busy_indicator();

    // Members of archives are deleted by the external archivers.
    if (archive_type(directory) != ARCHIVE_NONE) return archive_delete(name, directory, attributes);

    uint8_t attribute_byte = uint8_t(attributes & 0xFF & ~ATTR_VOLUME); // 08h: the list's mark
    if (attribute_byte == 0) {
        FindData record;
        uint16_t is_local;
        int result = fs_find_first(name, directory, FIND_ALL, &record, &is_local);
        if (result != 0) return result;
        if (record.name[0] == 0) return 1;
        attribute_byte = uint8_t(record.attributes & ~ATTR_VOLUME);
    }

    char path[TRANSFER_PATH_SIZE];
    if (join_path(path, directory, name) != 0) return -1;
    sm_clear_box(DELETE_CLEAR_X, DELETE_CLEAR_Y, DELETE_CLEAR_WIDTH, DELETE_CLEAR_HEIGHT);
    sm_draw_text(DELETE_TEXT_X, DELETE_TEXT_Y, path, STYLE_NORMAL, FONT_SMALL);

    bool remote = path[0] == '*';
    if (attribute_byte & ATTR_DIRECTORY) {
        walk_directory(path, delete_one, path);
        // Whatever is left makes the removal fail, and that failure is the result.
        if (!remote) return dos_remove_dir(path);
    }

    if (attribute_byte & PROTECTING)
        fs_set_attributes(path, uint8_t(attribute_byte & ATTR_ARCHIVE));

    if (!remote) return dos_delete(path);
    // The linked machine deletes a file, or removes a directory when the byte holds 10h.
    return link_delete(path, attribute_byte) == 0 ? 0 : 1;
}

int delete_builtin(const char *name, const char *directory, uint8_t attributes,
                   const char *extra_name) {
    app.run_state = 1;
    runner.report_failure = 1;
    if (active_window.cursor >= 0 && active_window.cursor < SLOT_COUNT)
        std::memcpy(list_settings.cursor_return_name, file_entries[active_window.cursor].name,
                    NAME_SIZE);

    char path[TRANSFER_PATH_SIZE];
    bool too_long = join_path(path, directory, name) != 0;
    bool into_trash = config.trash != 0 && (app.shift_state & SHIFT_ANY) == 0 &&
                      str_icmp(name, std::strlen(work_dir) > 3 ? work_dir + 3 : "") != 0 &&
                      // Inside the trash, or the trash itself: deleted for good.
                      !too_long && !within(path, work_dir);
    // The quit command clears its entries into the trash whatever the setting says.
    if (upper(command_request.title[1]) == 'U') into_trash = true;

    int result;
    if (into_trash) {
        if (work_dir[0] == 0) return -1;
        fs_mkdir(work_dir);
        result = transfer_entry(name, directory, attributes, work_dir, TRANSFER_MOVE, 1);
    } else {
        result = delete_entry(name, directory, uint16_t(attributes | DELETE_BATCH));
    }
    if (result != 0) return -1;
    if (extra_name && extra_name[0]) set_extra_name("", name, directory);
    return 0;
}
