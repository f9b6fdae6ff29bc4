// The shared list store and the state of both windows, with their start values.
#include "lists/file_list.h"

#include <cstring>

#include "lists/util.h"

// Defines the globals that both file windows work on, and puts them back to their start values. An
// entry holds its extra name as an offset into the pool, so the fixed texts must be laid out
// before those offsets give text.
FileEntry file_entries[SLOT_COUNT] = {};
char extra_pool[POOL_SIZE] = {};
FileWindow active_window;
FileWindow saved_window;
char current_path[PATH_SIZE] = {};
char other_path[PATH_SIZE] = {};
char resolved_path[PATH_SIZE] = {};
uint8_t view = VIEW_FILES;
ViewSettings view_settings[2];
ListSettings list_settings;
MarkedList marked_list = {};

namespace {

// Bits 0-11 of an in-archive size hold the member's length.
constexpr uint32_t IN_ARCHIVE_LENGTH_MASK = 0x0FFF;

} // namespace

void lay_out_pool_head() {
    std::memset(extra_pool, 0, POOL_HEAD_SIZE);
    // Each count includes the closing NUL, so the texts abut: 16 bytes from offset 1 end at 16,
    // and the next starts at 17.
    std::memcpy(extra_pool + EXTRA_PARENT, ".View Up#viewup", 16);
    std::memcpy(extra_pool + EXTRA_NOT_READY, "Not Ready", 10);
    std::memcpy(extra_pool + EXTRA_BLANK, "_", 2);
    std::memcpy(marked_list.pool_copy + EXTRA_BLANK, "_", 2);
}

void reset_file_list() {
    std::memset(file_entries, 0, sizeof file_entries);
    std::memset(extra_pool, 0, sizeof extra_pool);
    active_window = FileWindow{};
    saved_window = FileWindow{};
    std::memset(current_path, 0, sizeof current_path);
    std::memset(other_path, 0, sizeof other_path);
    std::memset(resolved_path, 0, sizeof resolved_path);
    view = VIEW_FILES;
    view_settings[VIEW_FILES] = ViewSettings{};
    view_settings[VIEW_PALMTOP] = ViewSettings{};
    list_settings = ListSettings{};
    std::memset(&marked_list, 0, sizeof marked_list);
    set_show_hidden_flag(0);
    // Must come last: the clearing above wipes both the pool and the marked list's copy.
    lay_out_pool_head();
}

uint32_t size_as_shown(int32_t size) {
    // For example, 0x80005123 gives 0x123, or 291 bytes; the offset bits are dropped.
    if (size < 0) return uint32_t(size) & IN_ARCHIVE_LENGTH_MASK;
    return uint32_t(size);
}

const char *entry_extra_name(int slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return "";
    uint16_t ref = file_entries[slot].extra_ref;
    // Offset 0 passes and yields "", since the head's first byte stays zero.
    if (ref >= POOL_SIZE) return "";
    return extra_pool + ref;
}

uint8_t view_of_path(const char *path) {
    if (path[0] == '/' || str_has_char(path, '^')) return VIEW_PALMTOP;
    return VIEW_FILES;
}
