// The navigation state, the history look-up and the physical place behind a window path: the
// Palmtop directory for "/Palmtop", a local working copy for an archive inside an archive or
// in a directory of the linked machine, else the path itself.
#include <cstring>

#include "config/config.h"
#include "lists/navigation.h"
#include "lists/util.h"

NavigationState navigation;

namespace {

// Copies text into a path buffer, cut to what the buffer holds.
void copy_path(char *destination, const char *text) {
    size_t length = std::strlen(text);
    if (length > PATH_SIZE - 1) length = PATH_SIZE - 1;
    std::memmove(destination, text, length);
    destination[length] = 0;
}

} // namespace

void reset_navigation() {
    navigation = NavigationState{};
}

int history_find(const char *path) {
    for (int i = 0; i < HISTORY_SIZE; ++i)
        if (str_icmp(navigation.history[i].path, path) == 0) return i;
    return HISTORY_SIZE;
}

void resolve_path(char *destination, char *path) {
    if (path[0] == '/') {
        copy_path(path, palmtop_dir);
        copy_path(destination, palmtop_dir);
        return;
    }
    int length = int(std::strlen(path));
    int off = path[0] == '*' ? 1 : 0;
    int c = -1;
    for (int i = length - 2; i >= 0; --i)
        if (path[i] == '\\') {
            c = i;
            break;
        }
    if (c <= off + 2) {
        copy_path(destination, path);
        return;
    }
    char container[PATH_SIZE];
    copy_path(container, path);
    container[c] = 0;
    const char *member = path + c + 1;
    if (path_kind(container) != 0 && archive_type(member) != ARCHIVE_NONE) {
        // The archive is worked on through its copy in the work directory.
        char copy[PATH_SLOT_SIZE + PATH_SIZE + 1];
        std::memcpy(copy, work_dir, sizeof work_dir);
        copy[PATH_SLOT_SIZE - 1] = 0;
        path_join(copy, member); // a work directory at a root gets no second "\"
        copy_path(destination, copy);
        return;
    }
    copy_path(destination, path);
}
