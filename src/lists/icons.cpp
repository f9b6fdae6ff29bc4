// Icons of the icon display mode: registering the .ICN images of the configured icon
// directories and archives, loading one image (from the table or from the listed directory
// or archive) and putting it above the entry's label.
#include "lists/icons.h"

#include <cstring>

#include "config/config.h"
#include "link/fs.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/read_directory.h"
#include "lists/util.h"
#include "palmtop/machine.h"

IconTable icon_table;
IconState icon_state;

namespace {

constexpr int ICON_WIDTH = 48;
constexpr int ICON_HEIGHT = 32;
constexpr int ICON_CELL_WIDTH = 80;
constexpr int ICON_CELL_HEIGHT = 76;
// The image function is issued this many times for each icon, with the same registers.
constexpr int ICON_PUTS = 16;
constexpr int ICON_NAME_MAX = 12; // characters of an icon name taken after "#"

// The first-letter bucket of a name: 0 below "A", 1 to 26 the letters, 27 above "Z".
int bucket_of(const char *name) {
    int c = uint8_t(name[0]) & ~0x20;
    if (c < 'A') return 0;
    if (c > 'Z') return ICON_BUCKETS - 1;
    return c - 'A' + 1;
}

// Clamps a table index into 0..count.
int clamp_index(int index) {
    if (index < 0) return 0;
    return index > icon_table.count ? icon_table.count : index;
}

// One registration pass: the kind's icon directory and first archive in mode 2, its second
// archive in mode 1. kind 0 files, 1 folders.
void register_pass(int kind) {
    icon_table.pass_start = icon_table.count;
    std::strcpy(list_settings.filter_pattern, "*.*");
    const char *sources[3] = {
        config.path_slots[kind == 0 ? SLOT_FILE_ICON_DIR : SLOT_FOLDER_ICON_DIR],
        config.path_slots[kind == 0 ? SLOT_FILE_ICON_ARCHIVE_1 : SLOT_FOLDER_ICON_ARCHIVE_1],
        config.path_slots[kind == 0 ? SLOT_FILE_ICON_ARCHIVE_2 : SLOT_FOLDER_ICON_ARCHIVE_2],
    };
    for (int i = 0; i < 3; ++i) {
        listing.icon_registration_mode = i < 2 ? 2 : 1;
        active_window.first_slot = 0;
        listing.read_end = 0;
        read_directory(sources[i]);
    }
    listing.icon_registration_mode = 0;
}

// Opens an archive once per redraw; returns 0 when its handle is ready.
int open_once(uint8_t &is_open, uint16_t &handle, const char *path) {
    if (is_open) return 0;
    if (fs_open(&handle, path) != 0) return 1;
    is_open = 1;
    return 0;
}

// Reads the whole image at the file position; a short read is a failure, so that a cut
// file never shows the rest of an earlier image.
int read_image(uint16_t handle) {
    uint16_t got = 0;
    if (fs_read(handle, icon_state.image, ICON_FILE_SIZE, &got, 0) != 0) return 1;
    return got == ICON_FILE_SIZE ? 0 : 1;
}

// Opens a file, reads the image from its start and closes it.
int read_image_file(const char *path) {
    uint16_t handle = 0;
    if (fs_open(&handle, path) != 0) return 1;
    int result = read_image(handle);
    fs_close(handle);
    return result;
}

// Seeks in an open archive and reads the image there.
int read_image_at(uint16_t handle, uint32_t offset) {
    if (fs_seek(handle, offset) != 0) return 1;
    return read_image(handle);
}

// The image of table index `index` of the kind (0 files, 1 folders).
int load_table_icon(int index, int folder) {
    uint32_t location = icon_table.locations[index];
    if (location == 0) {
        char path[PATH_SLOT_SIZE + ICON_NAME_SIZE + 8];
        std::strcpy(path, config.path_slots[folder ? SLOT_FOLDER_ICON_DIR : SLOT_FILE_ICON_DIR]);
        path_join(path, icon_table.names[index]);
        std::strcat(path, ".ICN");
        return read_image_file(path);
    }
    int slot = (folder ? SLOT_FOLDER_ICON_ARCHIVE_1 : SLOT_FILE_ICON_ARCHIVE_1) +
               ((location & ICON_SECOND_ARCHIVE) ? 2 : 0);
    if (open_once(icon_state.archive_open[slot], icon_state.archive_handles[slot],
                  config.path_slots[slot]) != 0)
        return 1;
    return read_image_at(icon_state.archive_handles[slot], location & ~ICON_SECOND_ARCHIVE);
}

// The image of the listed .ICN file of the entry in `slot`, by its base name.
int load_listed_icon(const char *name, int slot) {
    const FileEntry &entry = file_entries[slot];
    if (entry.size < 0) {
        // A small stored member of the listed archive, read in place.
        uint32_t offset = (uint32_t(entry.size) >> 12) & 0x7FFFF;
        if (open_once(icon_state.listed_open, icon_state.listed_handle, resolved_path) != 0)
            return 1;
        return read_image_at(icon_state.listed_handle, offset);
    }
    char path[PATH_SIZE + ICON_NAME_SIZE + 8];
    std::memcpy(path, resolved_path, PATH_SIZE);
    path[PATH_SIZE - 1] = 0;
    path_join(path, name);
    std::strcat(path, ".ICN");
    return read_image_file(path);
}

} // namespace

void clear_icon_table() {
    std::memset(&icon_table, 0, sizeof icon_table);
}

void reset_icons() {
    clear_icon_table();
    icon_state = IconState{};
}

void register_icon(const char *base, uint32_t data_offset) {
    IconTable &t = icon_table;
    if (t.count >= ICON_MAX || base[0] == 0) return;
    int j = t.count - 1;
    while (j >= t.pass_start && str_icmp(base, t.names[j]) > 0)
        --j;
    // The first registration of a name wins: directory, then first, then second archive.
    if (j >= t.pass_start && j >= 0 && str_icmp(base, t.names[j]) == 0) return;
    for (int k = t.count; k > j + 1; --k) {
        std::memcpy(t.names[k], t.names[k - 1], ICON_NAME_SIZE);
        t.locations[k] = t.locations[k - 1];
    }
    std::memset(t.names[j + 1], 0, ICON_NAME_SIZE);
    std::strncpy(t.names[j + 1], base, ICON_NAME_SIZE - 1);
    t.locations[j + 1] =
        data_offset + (listing.icon_registration_mode == 1 ? ICON_SECOND_ARCHIVE : 0);
    ++t.count;
}

void build_icon_table() {
    IconTable &t = icon_table;
    t.count = 0;
    register_pass(0);
    t.boundaries[0] = 0;
    for (int b = 1; b < ICON_BUCKETS; ++b) {
        int i = t.boundaries[b - 1];
        while (i < t.count && (uint8_t(t.names[i][0]) & ~0x20) < 0x40 + b)
            ++i;
        t.boundaries[b] = int16_t(i);
    }
    t.folder_start = t.count;
    register_pass(1);
}

void icons_begin_redraw() {
    for (int slot = 0; slot < 4; ++slot) {
        if (icon_state.archive_open[slot]) fs_close(icon_state.archive_handles[slot]);
        icon_state.archive_open[slot] = 0;
    }
}

void icons_end_redraw() {
    icons_begin_redraw();
}

void icons_begin_window() {
    icon_state.icon_cache = -2;
    icons_end_window();
}

void icons_end_window() {
    if (icon_state.listed_open) fs_close(icon_state.listed_handle);
    icon_state.listed_open = 0;
}

int load_icon(const char *name, int source, int folder) {
    if (name[0] == 0) return 1;
    IconState &s = icon_state;
    if (source == 0) {
        int first, end;
        if (folder) {
            first = icon_table.folder_start;
            end = icon_table.count;
        } else {
            int b = bucket_of(name);
            first = icon_table.boundaries[b];
            end = b + 1 < ICON_BUCKETS ? icon_table.boundaries[b + 1] : icon_table.folder_start;
            if (end > icon_table.folder_start) end = icon_table.folder_start;
        }
        first = clamp_index(first);
        end = clamp_index(end);
        int index = first;
        while (index < end && str_icmp(name, icon_table.names[index]) != 0)
            ++index;
        if (index >= end) return 1;
        if (index == s.icon_cache) return 0;
        s.icon_cache = int16_t(index);
        if (load_table_icon(index, folder) == 0) return 0;
        s.icon_cache = -2; // the buffer holds no whole image now
        return 1;
    }
    int slot = source - 1;
    if (slot < 0 || slot >= SLOT_COUNT) return 1;
    if (s.icon_cache == -1 && str_icmp(name, s.cached_name) == 0) return 0;
    s.icon_cache = -1;
    std::memset(s.cached_name, 0, ICON_NAME_SIZE);
    std::strncpy(s.cached_name, name, ICON_NAME_SIZE - 1);
    if (load_listed_icon(name, slot) == 0) return 0;
    s.icon_cache = -2;
    return 1;
}

void draw_icon(int row) {
    int slot = display.page_first + row;
    if (slot < 0 || slot >= SLOT_COUNT || slot >= active_window.end_slot) return;
    const FileEntry &entry = file_entries[slot];
    if (entry.name[0] == 0 || entry.extra_ref == EXTRA_BLANK) return;
    int folder = (entry.attributes & ATTR_DIRECTORY) != 0;

    // The icon name: the text after the first "#" of the extra name, else the entry's name.
    char icon_name[ICON_NAME_MAX + 1] = {};
    // The search stays inside the pool whatever the reference says.
    const char *extra = entry_extra_name(slot);
    int room = int(extra_pool + POOL_SIZE - extra);
    if (room < 0 || room > POOL_SIZE) room = 0;
    const char *mark = nullptr;
    for (int i = 0; i < room && extra[i] && !mark; ++i)
        if (extra[i] == '#') mark = extra + i;
    if (mark) {
        for (int i = 0; i < ICON_NAME_MAX && mark + 1 + i < extra + room && mark[1 + i]; ++i)
            icon_name[i] = mark[1 + i];
    } else
        std::memcpy(icon_name, entry.name, NAME_SIZE - 1);
    char base[ICON_NAME_SIZE] = {};
    int length = 0;
    while (length < ICON_NAME_SIZE - 1 && uint8_t(icon_name[length]) >= 0x20 &&
           icon_name[length] != '.')
        base[length] = icon_name[length], ++length;
    const char *dot = std::strchr(icon_name, '.');
    char extension[ICON_NAME_MAX + 1] = {};
    if (dot) {
        for (int i = 0; uint8_t(dot[1 + i]) >= 0x20; ++i)
            extension[i] = dot[1 + i];
    }
    int is_icon_file = str_icmp(extension, "ICN") == 0;

    int loaded = 1;
    if (is_icon_file && path_kind(resolved_path) != PATH_REMOTE)
        loaded = load_icon(base, slot + 1, folder);
    if (loaded != 0) {
        if (is_icon_file) return;
        if (load_icon(base, 0, folder) != 0 && load_icon(extension, 0, folder) != 0 &&
            load_icon(folder ? "folder" : "file", 0, folder) != 0)
            return;
    }

    // The image block over the image's unused head: planes, bits, width, height.
    const uint16_t head[4] = {1, 1, ICON_WIDTH, ICON_HEIGHT};
    std::memcpy(icon_state.image, head, sizeof head);
    int cells = list_settings.split ? 4 : 8;
    int s = list_settings.split && list_settings.side ? 1 : 0;
    int x = (row % cells) * ICON_CELL_WIDTH + 320 * s + 16;
    int y = (row / cells) * ICON_CELL_HEIGHT + 36;
    const uint16_t *block = reinterpret_cast<const uint16_t *>(icon_state.image);
    for (int i = 0; i < ICON_PUTS; ++i)
        gfx_put_image(int16_t(x), int16_t(y), block);
}
