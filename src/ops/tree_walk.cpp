// The tree walk: directory transfers one entry at a time through transfer_entry, and the
// enumeration rule shared by every walk that removes entries while it enumerates.
#include "ops/tree_walk.h"

#include <cstring>

#include "link/fs.h"
#include "lists/util.h"
#include "ops/delete.h"
#include "ops/transfer.h"

// A walk hands over at most this many entries; a linked machine that answers without end
// (or claims removals it did not make) cannot keep a walk going for ever.
constexpr long WALK_ENTRY_LIMIT = 65535;
// Bytes of a find record's name.
constexpr int NAME_BYTES = sizeof(FindData::name);

int join_path(char *out, const char *directory, const char *name) {
    out[0] = 0;
    size_t directory_length = std::strlen(directory);
    bool dot = std::strcmp(name, ".") == 0;
    size_t name_length = dot ? 0 : std::strlen(name);
    // path_join puts a "\" between unless the name is "." or the directory is empty or ends
    // in "\", a blank or a control character.
    unsigned char last =
        directory_length ? static_cast<unsigned char>(directory[directory_length - 1]) : 0;
    size_t separator = !dot && directory_length > 0 && last != '\\' && last > ' ';
    if (directory_length + separator + name_length > TRANSFER_PATH_SIZE - 1) return -1;
    std::memcpy(out, directory, directory_length + 1);
    path_join(out, name);
    return 0;
}

int walk_directory(const char *directory, WalkHandler handler, void *context) {
    FindData record;
    uint16_t is_local = 1;
    bool found = fs_find_first("*.*", directory, FIND_ALL, &record, &is_local) == 0;
    long position = 0;
    long handed = 0;
    while (found && record.name[0] != 0) {
        if (record.name[0] != '.') {
            if (++handed > WALK_ENTRY_LIMIT) return 1;
            int outcome = handler(&record, context);
            if (outcome == WALK_STOP) return 1;
            // The entries after a removed one move up by one on the linked machine.
            if (outcome == WALK_REMOVED) --position;
        }
        if (position == -1) {
            // The first entry has gone: a position of 0 would mean "continue the last
            // search" to the linked machine, so the enumeration starts over.
            found = fs_find_first("*.*", directory, FIND_ALL, &record, &is_local) == 0;
            position = 0;
        } else {
            if (++position > 0xFFFF) return 1;
            found = fs_find_next(&record, is_local, directory, uint16_t(position)) == 0;
        }
    }
    return 0;
}

namespace {

struct MirrorWalk {
    const char *source_path;
    const char *destination_path;
};

// Deletes a destination entry that the source directory lacks.
int mirror_entry(const FindData *entry, void *context) {
    const MirrorWalk *walk = static_cast<const MirrorWalk *>(context);
    FindData look_up;
    uint16_t is_local;
    if (fs_find_first(entry->name, walk->source_path, FIND_ALL, &look_up, &is_local) == 0 &&
        look_up.name[0] != 0)
        return WALK_KEPT;
    char name[NAME_BYTES];
    std::memcpy(name, entry->name, NAME_BYTES);
    name[NAME_BYTES - 1] = 0;
    // A deletion that failed leaves the entry where it is; counting it as gone would make
    // the walk find it again and again.
    return delete_entry(name, walk->destination_path, entry->attributes) == 0 ? WALK_REMOVED
                                                                              : WALK_KEPT;
}

struct TransferWalk {
    const char *source_path;
    const char *destination_path;
    uint8_t mode;
    uint8_t overwrite;
    int result;
};

// Transfers one entry of the source directory; the first failure ends the pass.
int transfer_one(const FindData *entry, void *context) {
    TransferWalk *walk = static_cast<TransferWalk *>(context);
    char name[NAME_BYTES];
    std::memcpy(name, entry->name, NAME_BYTES);
    name[NAME_BYTES - 1] = 0;
    walk->result = transfer_entry(name, walk->source_path, entry->attributes,
                                  walk->destination_path, walk->mode, walk->overwrite);
    if (walk->result != 0) return WALK_STOP;
    return (walk->mode & TRANSFER_MOVE) ? WALK_REMOVED : WALK_KEPT;
}

// True when path is inside the tree of top (below it, not top itself), ignoring ASCII case.
bool inside_tree(const char *path, const char *top) {
    size_t length = std::strlen(top);
    if (length == 0 || std::strlen(path) <= length) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = path[i], b = top[i];
        if (a >= 'a' && a <= 'z') a = char(a - 32);
        if (b >= 'a' && b <= 'z') b = char(b - 32);
        if (a != b) return false;
    }
    // A root such as C:\ ends in its own separator.
    return top[length - 1] == '\\' || path[length] == '\\';
}

} // namespace

int transfer_tree(const char *name, const char *source_dir, const char *destination_dir,
                  uint8_t mode, uint8_t overwrite) {
    char source_path[TRANSFER_PATH_SIZE];
    char destination_path[TRANSFER_PATH_SIZE];
    if (join_path(source_path, source_dir, name) != 0) return -1;
    if (join_path(destination_path, destination_dir, name) != 0) return -1;
    // A directory is never copied into its own tree: the walk would never end.
    if (inside_tree(destination_path, source_path)) return -1;

    // A directory that has gone since it was listed is not copied as an empty one.
    if (std::strcmp(name, ".") != 0) {
        FindData source;
        uint16_t is_local;
        if (fs_find_first(name, source_dir, FIND_ALL, &source, &is_local) != 0 ||
            !(source.attributes & ATTR_DIRECTORY))
            return -1;
    }

    // An existing destination directory is simply reused.
    fs_mkdir(destination_path);

    if (mode & TRANSFER_MIRROR) {
        MirrorWalk mirror{source_path, destination_path};
        walk_directory(destination_path, mirror_entry, &mirror);
    }

    TransferWalk walk{source_path, destination_path, mode, overwrite, 0};
    walk_directory(source_path, transfer_one, &walk);
    return walk.result;
}
