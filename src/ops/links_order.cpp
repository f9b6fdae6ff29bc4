// Link files and the Order built-in. A link file holds the path of the entry it stands for and
// gets the entry's extra name; Order moves every listed entry of a directory out into two work
// directories and back in the window's order, which is the order DOS then keeps them in.
#include "ops/links_order.h"

#include <cstring>

#include "app/app_state.h"
#include "link/fs.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "ops/delete.h"
#include "ops/extra_names.h"
#include "ops/runner.h"
#include "ops/transfer.h"
#include "ops/tree_walk.h"
#include "palmtop/dos.h"

namespace {

// --- Link -------------------------------------------------------------------------------------

constexpr int BASE_MAX = 8;
// Numbered names tried after the plain one: _00 to _98.
constexpr int LINK_TRIES = 99;
constexpr int NUMBERED_BASE = 5;
// An extra name, "#" and the entry's name.
constexpr int LINK_TEXT_SIZE = EXTRA_NAME_MAX + 1 + NAME_SIZE;

bool ends_with(const char *name, const char *extension) {
    size_t length = std::strlen(name);
    size_t n = std::strlen(extension);
    return length >= n && str_icmp(name + length - n, extension) == 0;
}

// The name up to its first "." or first character not above a blank.
int base_of(const char *name, char *base) {
    int length = 0;
    while (length < BASE_MAX && uint8_t(name[length]) > ' ' && name[length] != '.') {
        base[length] = name[length];
        ++length;
    }
    base[length] = 0;
    return length;
}

// True when the link name is taken: listed in the active window or already on the disk, so
// that a second link made by the same command, before any re-read, gets a name of its own.
bool name_taken(const char *name) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot && slot < SLOT_COUNT;
         ++slot)
        if (slot >= 0 && file_entries[slot].name[0] && str_icmp(file_entries[slot].name, name) == 0)
            return true;
    FindData record;
    uint16_t is_local = 0;
    return fs_find_first(name, resolved_path, FIND_ALL, &record, &is_local) == 0 && record.name[0];
}

// The link file's name: README.TXT gives README.KVF, then READM_00.KVF up to READM_98.KVF,
// the last used even when taken (its creation then fails).
void choose_link_name(const char *base, const char *extension, char *link) {
    std::strcpy(link, base);
    std::strcat(link, extension);
    int base_length = int(std::strlen(base));
    for (int n = 0; n < LINK_TRIES && name_taken(link); ++n) {
        int length = 0;
        for (; length < NUMBERED_BASE; ++length)
            link[length] = length < base_length ? base[length] : '_';
        link[length++] = '_';
        link[length++] = char('0' + n / 10);
        link[length++] = char('0' + n % 10);
        link[length] = 0;
        std::strcat(link, extension);
    }
}

// Creates the link file with the entry's path less the drive prefix; a file that could not
// be written whole is removed again.
int write_link_file(const char *link_name, const char *name, const char *directory,
                    int drive_prefix_length) {
    char target[TRANSFER_PATH_SIZE], link_path[TRANSFER_PATH_SIZE];
    if (join_path(target, directory, name) != 0) return -1;
    if (join_path(link_path, resolved_path, link_name) != 0) return -1;
    int skip = drive_prefix_length;
    int length = int(std::strlen(target));
    if (skip < 0 || skip > length) skip = 0;

    uint16_t handle = 0;
    if (fs_create(&handle, link_path) != 0) return -1;
    int failure = fs_write(handle, target + skip, uint16_t(length - skip), 0);
    if (fs_close(handle) != 0) failure = 1;
    if (failure) {
        delete_entry(link_name, resolved_path, 0);
        return -1;
    }
    return 0;
}

// The link's extra name: the entry's, or its name; a file's gets "#" and its name so that
// the link shows the entry's icon, and a name without extra name is lower-cased unless file
// names stay upper case.
void link_text(char *text, const char *name, bool folder, const char *extra_name) {
    bool has_extra = extra_name && extra_name[0];
    std::strncpy(text, has_extra ? extra_name : name, EXTRA_NAME_MAX);
    text[EXTRA_NAME_MAX] = 0;
    if (folder) return;
    if (!has_extra && !list_settings.upper_case_names) str_set_case(text, 0);
    if (!has_extra || !std::strchr(extra_name, '#')) {
        std::strcat(text, "#");
        std::strncat(text, name, NAME_SIZE - 1);
    }
}

// --- Order ------------------------------------------------------------------------------------

enum : uint8_t {
    IN_PLACE = 0,
    IN_MARKED_DIR = 1, // KV0.$
    IN_OTHER_DIR = 2,  // KV1.$
};
constexpr int WORK_DIR_SIZE = 9; // "C:\KV0.$"
constexpr int WORK_DIGIT = 5;

// The window's list as Order found it, and where each entry is now.
struct OrderState {
    char names[SLOT_COUNT][NAME_SIZE];
    uint8_t attributes[SLOT_COUNT];
    uint8_t marked[SLOT_COUNT];
    uint8_t place[SLOT_COUNT];
    int count;
    char directory[PATH_SIZE];
    char work[3][WORK_DIR_SIZE]; // indexed by place; [0] unused
};
OrderState order;

// An entry Order moves: not the end entry, not the parent entry, not a work directory (a
// name with "." and "$" as its fourth and fifth characters).
bool movable(const char *name) {
    if (name[0] == 0 || name[0] == '.') return false;
    return !(std::strlen(name) >= 5 && name[3] == '.' && name[4] == '$');
}

int stop_at_first(const FindData *, void *) {
    return WALK_STOP;
}

// 1 when the work directory exists (it lies at the root of the drive).
bool work_present(int w) {
    FindData record;
    uint16_t is_local = 0;
    char root[4] = {order.work[w][0], ':', '\\', 0};
    return fs_find_first(order.work[w] + 3, root, FIND_ALL, &record, &is_local) == 0 &&
           record.name[0] && (record.attributes & ATTR_DIRECTORY);
}

// 1 when the work directory exists and holds nothing.
bool work_empty(int w) {
    return work_present(w) && walk_directory(order.work[w], stop_at_first, nullptr) == 0;
}

// True when path is top or lies below it, ignoring ASCII case.
bool within(const char *path, const char *top) {
    size_t n = std::strlen(top);
    if (std::strlen(path) < n) return false;
    char head[PATH_SIZE];
    std::memcpy(head, path, n);
    head[n] = 0;
    return str_icmp(head, top) == 0 && (path[n] == 0 || path[n] == '\\');
}

// Moves one entry between the directory and a work directory.
int move_entry(int i, uint8_t to) {
    const char *from_dir =
        order.place[i] == IN_PLACE ? order.directory : order.work[order.place[i]];
    const char *to_dir = to == IN_PLACE ? order.directory : order.work[to];
    int result =
        transfer_entry(order.names[i], from_dir, order.attributes[i], to_dir, TRANSFER_MOVE, 1);
    if (result == 0) order.place[i] = to;
    return result;
}

// Brings back whatever the work directories hold (a directory that moved only in part too)
// and removes them; 0 when nothing is left in them.
int bring_everything_back() {
    int result = 0;
    for (int w = IN_MARKED_DIR; w <= IN_OTHER_DIR; ++w) {
        if (!work_present(w)) continue;
        transfer_tree(".", order.work[w], order.directory, TRANSFER_MOVE, 1);
        if (!work_empty(w))
            result = 1; // what is left stays there, never lost
        else
            dos_remove_dir(order.work[w]);
    }
    for (int i = 0; i < order.count; ++i)
        order.place[i] = IN_PLACE;
    return result;
}

int fail_order() {
    bring_everything_back();
    return 1;
}

// Takes the active window's list, its marks and the cursor's position within it.
int take_list() {
    order.count = 0;
    int first = active_window.first_slot;
    for (int slot = first; slot < active_window.end_slot && slot < SLOT_COUNT; ++slot) {
        if (slot < 0) continue;
        const FileEntry &entry = file_entries[slot];
        int i = order.count++;
        std::memcpy(order.names[i], entry.name, NAME_SIZE);
        order.names[i][NAME_SIZE - 1] = 0;
        order.attributes[i] = uint8_t(entry.attributes & ~ATTR_MARK);
        order.marked[i] = (entry.attributes & ATTR_MARK) ? 1 : 0;
        order.place[i] = IN_PLACE;
    }
    int cursor = active_window.cursor - first;
    return cursor < 0 ? 0 : cursor;
}

} // namespace

int link_builtin(const char *name, const char *directory, uint8_t attributes,
                 const char *extra_name, int drive_prefix_length) {
    app.run_state = 1;
    runner.report_failure = 1;
    // A link is linked by copying it.
    if (ends_with(name, ".KVF") || ends_with(name, ".KVD"))
        return copy_move_builtin('c', name, directory, attributes, extra_name);

    char base[BASE_MAX + 1];
    if (base_of(name, base) == 0) return -1;
    bool folder = (attributes & ATTR_DIRECTORY) || archive_type(name) != ARCHIVE_NONE;
    // Writing into an archive goes through a working copy that the archive work writes back,
    // which the program does not have yet.
    if (path_kind(resolved_path) > 0) return -1;

    char link_name[NAME_SIZE];
    choose_link_name(base, folder ? ".KVD" : ".KVF", link_name);
    if (write_link_file(link_name, name, directory, drive_prefix_length) != 0) return -1;

    char text[LINK_TEXT_SIZE];
    link_text(text, name, folder, extra_name);
    set_extra_name(text, link_name, resolved_path);
    return 0;
}

int order_builtin() {
    app.run_state = 1;
    runner.report_failure = 1;
    std::memcpy(order.directory, resolved_path, PATH_SIZE);
    order.directory[PATH_SIZE - 1] = 0;
    if (path_kind(order.directory) != 0 || order.directory[0] == 0) return 1;
    for (int w = IN_MARKED_DIR; w <= IN_OTHER_DIR; ++w) {
        std::strcpy(order.work[w], "C:\\KV0.$");
        order.work[w][0] = order.directory[0];
        order.work[w][WORK_DIGIT] = char('0' + (w - 1));
        // Ordering a work directory itself, or something inside it, would move it into itself.
        if (within(order.directory, order.work[w])) return 1;
    }
    int cursor = take_list();

    // Fresh work directories only: what an earlier run left there must not be mixed in.
    for (int w = IN_MARKED_DIR; w <= IN_OTHER_DIR; ++w)
        if (work_present(w) && !work_empty(w)) return 1;
    for (int w = IN_MARKED_DIR; w <= IN_OTHER_DIR; ++w) {
        fs_mkdir(order.work[w]);
        if (!work_empty(w)) return fail_order();
    }

    // Everything out: the marked entries into KV0.$, the others into KV1.$.
    for (int i = 0; i < order.count; ++i) {
        if (!movable(order.names[i])) continue;
        if (move_entry(i, order.marked[i] ? IN_MARKED_DIR : IN_OTHER_DIR) != 0) return fail_order();
    }
    // Back in: the unmarked entries above the cursor, the marked ones, then the rest.
    int counted = 0;
    for (int i = 0; i < order.count && counted < cursor; ++i) {
        if (order.marked[i]) continue;
        ++counted;
        if (movable(order.names[i]) && move_entry(i, IN_PLACE) != 0) return fail_order();
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < order.count; ++i)
            if (order.place[i] == (pass == 0 ? IN_MARKED_DIR : IN_OTHER_DIR) &&
                move_entry(i, IN_PLACE) != 0)
                return fail_order();
    if (bring_everything_back() != 0) return 1;

    marked_list.count = 0;
    return 0;
}
