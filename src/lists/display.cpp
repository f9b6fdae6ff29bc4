// Drawing the file windows in the main window: the frame, each window's title bar with its
// title and free space, the visible page of entries in the three display modes, the cursor
// and the quick-search line; moving the cursor and paging the list.
#include "lists/display.h"

#include <cstring>

#include "app/clipboard.h"
#include "app/menus.h"
#include "app/objects.h"
#include "lists/icons.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "sysmgr/sysmgr.h"

DisplayState display;

namespace {

// Page geometry of one display mode: entries per page and columns, with one window shown
// (full width) and with two.
struct PageGeometry {
    int16_t page_full;
    int16_t page_split;
    int16_t columns_full;
    int16_t columns_split;
};
const PageGeometry GEOMETRY[3] = {
    {16, 8, 8, 4},  // icons: 2 rows of cells 80 x 76
    {48, 24, 4, 2}, // four columns of names, 12 rows, columns 160 wide
    {24, 12, 2, 1}, // names with details, 12 rows, columns 318 wide
};

constexpr int LIST_ROWS = 12;       // rows of names in the list modes
constexpr int ROW_HEIGHT = 13;      // pixels per row in the list modes
constexpr int ICON_CELL_WIDTH = 80; // icon mode cell
constexpr int ICON_CELL_HEIGHT = 76;
constexpr int LINE_TEXT_WIDTH = 31; // columns of one list line's text
constexpr int EXTRA_SHOWN_MAX = 30; // characters of an extra name shown
constexpr int DETAIL_SIZE = 27;     // format_details' text and its end

constexpr uint8_t MARK_GLYPH = 0x04;      // before a marked entry
constexpr uint8_t ENTERABLE_GLYPH = 0x0F; // after a directory, archive or directory link
constexpr uint8_t ATTR_SHOWN_GREY = 0x07; // read-only, hidden, system
constexpr uint8_t ATTR_DIRECTORY = 0x10;

// Scan codes of the navigation keys: a waiting one defers detail columns and clipboard writes.
constexpr uint16_t NAVIGATION_SCAN_FIRST = 0x39;
constexpr uint16_t NAVIGATION_SCAN_LAST = 0x50;

const char OPEN_MARKED[] = "...";
const char OPEN_SINGLE[] = "   ";
constexpr int OPEN_TEXT_CHANGED = 5; // index of the first of the three characters rewritten

// Returns 1 when the byte starts a Shift-JIS double-byte character.
int lead_byte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// The number of bytes of `text` to take for at most `limit` bytes without splitting a
// double-byte character (the text ends at its NUL).
int whole_characters(const char *text, int limit) {
    int i = 0;
    while (i < limit && text[i]) {
        int length = lead_byte(uint8_t(text[i])) && text[i + 1] ? 2 : 1;
        if (i + length > limit) break;
        i += length;
    }
    return i;
}

// The current display mode (a damaged value counts as the detail mode).
uint8_t display_mode() {
    uint8_t mode = list_settings.display_mode;
    return mode <= DISPLAY_DETAILS ? mode : uint8_t(DISPLAY_DETAILS);
}

// 1 when both windows are on the screen.
int split_shown() {
    return list_settings.split ? 1 : 0;
}

// The window's half: 1 when it is drawn in the right half.
int half() {
    return list_settings.split && list_settings.side ? 1 : 0;
}

// Columns of the page in the current mode (icon cells or name columns).
int columns() {
    const PageGeometry &g = GEOMETRY[display_mode()];
    return split_shown() ? g.columns_split : g.columns_full;
}

// The active list's slots, kept inside the store whatever the window's fields say.
int list_first() {
    int first = active_window.first_slot;
    return first < 0 ? 0 : first > SLOT_COUNT ? SLOT_COUNT : first;
}
int list_end() {
    int end = active_window.end_slot;
    if (end > SLOT_COUNT) end = SLOT_COUNT;
    return end < list_first() ? list_first() : end;
}
int in_list(int slot) {
    return slot >= list_first() && slot < list_end();
}

// 1 while a navigation key waits in the keyboard buffer.
int navigation_key_waiting() {
    uint16_t key = sm_key_waiting();
    uint16_t scan = key >> 8;
    return key != 0 && scan >= NAVIGATION_SCAN_FIRST && scan <= NAVIGATION_SCAN_LAST;
}

// The text an entry shows: its extra name up to the first "#" when extra names are shown,
// else its name (in lower case for a file when extra names are shown). Returns 1 when the
// text is the extra name.
int entry_text(int slot, char *text) {
    const FileEntry &entry = file_entries[slot];
    if (list_settings.extra_names && entry.extra_ref != EXTRA_NONE) {
        const char *extra = entry_extra_name(slot);
        int length = 0;
        while (extra[length] && extra[length] != '#')
            length++;
        length = whole_characters(extra, length < EXTRA_SHOWN_MAX ? length : EXTRA_SHOWN_MAX);
        std::memcpy(text, extra, size_t(length));
        text[length] = 0;
        return 1;
    }
    std::memcpy(text, entry.name, NAME_SIZE - 1);
    text[NAME_SIZE - 1] = 0;
    if (!(entry.attributes & ATTR_DIRECTORY) && !list_settings.upper_case_names &&
        list_settings.extra_names)
        str_set_case(text, 0);
    return 0;
}

// Ends with the given tail, ignoring letter case.
int ends_with(const char *text, const char *tail) {
    size_t length = std::strlen(text), tail_length = std::strlen(tail);
    return length >= tail_length && str_icmp(text + length - tail_length, tail) == 0;
}

// The label under an icon: up to three lines of up to 8 characters, broken before a "." or
// a space, centred under the cell.
void draw_icon_label(int row, const char *text, uint16_t style) {
    char label[EXTRA_SHOWN_MAX + 16] = {}; // room past the end for the look-ahead at offset 8
    std::memcpy(label, text, std::strlen(text));
    int cells = columns();
    int x0 = (row % cells) * ICON_CELL_WIDTH + 320 * half() + 38;
    int y0 = (row / cells) * ICON_CELL_HEIGHT + 70;
    int at = 0;
    for (int line = 0; line < 3 && label[at]; line++) {
        if (line > 0)
            while (label[at] == ' ')
                at++;
        if (!label[at]) break;
        int k = 8;
        while (k > 0 && uint8_t(label[at + k]) > 0x20 && label[at + k] != '.')
            k--;
        while (k > 0 && label[at + k - 1] == ' ')
            k--;
        if (k == 0) k = 8;
        int remaining = int(std::strlen(label + at));
        if (k > remaining) k = remaining;
        int whole = whole_characters(label + at, k);
        if (whole > 0) k = whole;
        sm_draw_counted_text(int16_t(x0 - 4 * k), int16_t(y0 + 9 * line), label + at, style,
                             FONT_SMALL, uint16_t(k));
        at += k;
    }
}

// The text of one list line: the base in columns 0-7 and the extension from column 8, or the
// extra name (centred in the detail mode when the caption begins with "."). Returns the
// number of columns to draw.
int list_line(int slot, int is_extra, const char *text, char *line) {
    std::memset(line, ' ', LINE_TEXT_WIDTH);
    line[LINE_TEXT_WIDTH] = 0;
    if (is_extra) {
        int width = display_mode() == DISPLAY_NAMES ? 12 : EXTRA_SHOWN_MAX;
        if (file_entries[slot].extra_ref == EXTRA_BLANK) return width;
        int length = whole_characters(text, width);
        int column = 0;
        if (display_mode() == DISPLAY_DETAILS && active_window.caption[0] == '.')
            column = 15 - length / 2;
        std::memcpy(line + column, text, size_t(length));
        return width;
    }
    if (std::strcmp(text, "..") == 0) {
        std::memcpy(line, text, 2);
        return 12;
    }
    int base = 0;
    while (base < 8 && uint8_t(text[base]) >= 0x20 && text[base] != '.')
        base++;
    base = whole_characters(text, base);
    std::memcpy(line, text, size_t(base));
    const char *extension = std::strchr(text + base, '.');
    if (extension) {
        int length = whole_characters(extension, 4);
        std::memcpy(line + 8, extension, size_t(length));
    }
    return 12;
}

// Clears and draws the title bar of the active window: its title, shortened to fit the half
// when two windows are shown, and the free space of its drive.
void draw_title_bar() {
    const char *path = navigation.history[0].path;
    char title[PATH_SIZE + 8] = {};
    int from_caption =
        active_window.caption[0] && active_window.caption[0] != '#' && list_settings.extra_names;
    if (from_caption) {
        int length = 0;
        if (path[0] == '*') title[length++] = '*';
        for (int i = 0;
             i < CAPTION_SIZE - 1 && active_window.caption[i] && active_window.caption[i] != '#';
             i++)
            title[length++] = active_window.caption[i];
    } else {
        std::memcpy(title, path, PATH_SIZE - 1);
    }
    // A path too long for its half keeps its head and its tail, with dots between. A path
    // shown beside a caption that is not shown is shortened too, or it would run into the
    // other half's title bar.
    int limit = list_settings.free_space ? 30 : 38;
    int length = int(std::strlen(title));
    if (list_settings.split && !from_caption && length > limit) {
        char shortened[PATH_SIZE + 8] = {};
        std::memcpy(shortened, title, 5);
        std::memcpy(shortened + 5, title + length - (limit - 5), size_t(limit - 5));
        int dots = title[0] == '*' ? 3 : 2;
        shortened[dots] = shortened[dots + 1] = shortened[dots + 2] = '.';
        std::memcpy(title, shortened, sizeof title);
    }
    int s = half(), rest = 1 - split_shown();
    sm_clear_box(int16_t(318 * s + 1), 8, int16_t(315 + 319 * rest), 10);
    sm_draw_text(int16_t(318 * s + 12 - (title[0] == '*' ? 8 : 0)), 10, title, STYLE_NORMAL,
                 FONT_SMALL);

    if (list_settings.free_space && path[0] != '/') {
        uint32_t value = active_window.free_space;
        char unit = 'K';
        if (value > 9999) {
            value >>= 10;
            unit = 'M';
        }
        if (value > 9999) {
            value >>= 10;
            unit = 'G';
        }
        char text[12];
        format_number(text, 4, value);
        text[4] = ' ';
        text[5] = unit;
        text[6] = 'B';
        text[7] = 0;
        sm_draw_text(int16_t(319 * s + 252 + 319 * rest), 10, text, STYLE_NORMAL, FONT_SMALL);
    }
}

// Draws the active window whole: title bar, cleared list area and the visible page.
void draw_active_window() {
    display.deferred_detail = -2;
    icons_begin_window();
    draw_title_bar();
    int s = half(), rest = 1 - split_shown();
    sm_clear_box(int16_t(318 * s + 1), 21, int16_t(315 + 319 * rest), 158);
    int size = page_size();
    for (int r = 0; r < size && display.page_first + r < list_end(); r++) {
        if (display_mode() == DISPLAY_ICONS) draw_icon(r);
        draw_entry(display.page_first + r, 0);
    }
    icons_end_window();
}

} // namespace

void reset_display() {
    display = DisplayState{};
}

int page_size() {
    const PageGeometry &g = GEOMETRY[display_mode()];
    return split_shown() ? g.page_split : g.page_full;
}

void recompute_page() {
    int first = list_first();
    int offset = active_window.cursor - first;
    if (offset < 0) offset = 0;
    int size = page_size();
    display.page_first = int16_t(first + offset / size * size);
    display.cursor_row = int16_t(offset % size);
}

void draw_windows(uint8_t both) {
    sm_clear_box(0, 9, 640, 1);
    sm_clear_box(0, 19, 635, 1);
    sm_draw_box(0, 18, 636, 3);
    sm_draw_line(0, 179, 635, 179, 1);
    sm_draw_line(0, 8, 0, 189, 1);
    sm_draw_box(638, 8, 2, 182);
    sm_draw_line(635, 8, 635, 190, 1);
    sm_draw_box(1, 189, 638, 2);
    if (list_settings.split) {
        sm_clear_box(317, 8, 0, 171);
        sm_draw_box(316, 7, 3, 173);
    }
    icons_begin_redraw();
    draw_active_window();
    if (both && list_settings.split) {
        switch_window();
        draw_active_window();
        switch_window();
    }
    icons_end_redraw();
    display.deferred_detail = -1;
}

void draw_entry(int slot, int highlight) {
    if (!in_list(slot)) return;
    int r = slot - display.page_first;
    if (r < 0 || r >= page_size()) return;
    const FileEntry &entry = file_entries[slot];
    int marked = (entry.attributes & ATTR_MARK) != 0;
    uint16_t style = (entry.attributes & ATTR_SHOWN_GREY) ? STYLE_SECOND : STYLE_NORMAL;
    if (marked && list_settings.cut_mode) style |= STYLE_THIRD;

    char text[EXTRA_SHOWN_MAX + 2];
    int is_extra = entry_text(slot, text);
    uint8_t mode = display_mode();

    if (mode == DISPLAY_ICONS) {
        if (marked) style |= STYLE_INVERSE;
        // A spacer shows an empty cell; its file name shows while extra names are hidden.
        if (is_extra && entry.extra_ref == EXTRA_BLANK) text[0] = ' ';
        draw_icon_label(r, text, style);
        return;
    }

    if (highlight) style |= STYLE_INVERSE;
    int s = half();
    int column = r / LIST_ROWS, line_number = r % LIST_ROWS;
    int x = mode == DISPLAY_NAMES ? 160 * column + 320 * s + 16 : 318 * (column + s) + 12;
    int y = ROW_HEIGHT * line_number + 23;
    sm_draw_char(int16_t(x - 10), int16_t(y), marked ? MARK_GLYPH : ' ', STYLE_NORMAL, FONT_LARGE);
    if (highlight == 4) return;

    char line[LINE_TEXT_WIDTH + 1];
    int width = list_line(slot, is_extra, text, line);
    sm_draw_counted_text(int16_t(x), int16_t(y), line, style, FONT_LARGE, uint16_t(width));

    if (mode == DISPLAY_NAMES) {
        // The marker tells that the entry can be entered, which its name decides.
        char name[NAME_SIZE];
        std::memcpy(name, entry.name, NAME_SIZE - 1);
        name[NAME_SIZE - 1] = 0;
        if ((entry.attributes & ATTR_DIRECTORY) || archive_type(name) != ARCHIVE_NONE ||
            ends_with(name, ".KVD"))
            sm_draw_char(int16_t(x + 120), int16_t(y), ENTERABLE_GLYPH, STYLE_NORMAL, FONT_LARGE);
        return;
    }

    // The detail column waits while navigation keys are queued; the next draw of the slot
    // that finds none draws it.
    int16_t deferred = display.deferred_detail;
    if ((highlight && deferred != slot && deferred != -2) || (!highlight && deferred == slot)) {
        if (navigation_key_waiting() && slot != list_first() && slot != list_end() - 1 &&
            sm_focused_object() == &main_window) {
            display.deferred_detail = int16_t(slot);
            return;
        }
    }
    if (is_extra) return; // entries shown by their extra names have no detail column
    if (highlight || display.deferred_detail != -2) {
        sm_highlight(int16_t(x + 120), int16_t(y), 182, 11, uint16_t(highlight), 1);
        if (display.deferred_detail != -2) display.deferred_detail = -1;
    }
    if (!entry.name[0]) return;
    char details[DETAIL_SIZE];
    format_details(details, slot);
    details[8] = ' ';
    details[17] = ' ';
    details[23] = 0;
    sm_draw_text(int16_t(x + 126), int16_t(y + 2), details + 1, uint16_t(style & ~STYLE_THIRD),
                 FONT_SMALL);
}

void draw_cursor(int state) {
    int cursor = active_window.cursor;
    int valid = in_list(cursor);
    if (state != 2 && valid) {
        if (display_mode() != DISPLAY_ICONS) {
            draw_entry(cursor, state);
        } else {
            int cells = columns();
            int c = display.cursor_row % cells, l = display.cursor_row / cells;
            int x = ICON_CELL_WIDTH * c + 320 * half();
            int y = ICON_CELL_HEIGHT * l;
            sm_highlight(int16_t(x + 4), int16_t(y + 25), 68, 74, uint16_t(state), 0);
            sm_highlight(int16_t(x + 3), int16_t(y + 24), 70, 76, uint16_t(state), 0);
        }
    }
    if (state == 0) return;

    const FileEntry *entry = valid ? &file_entries[cursor] : nullptr;
    int opens_marked = marked_list.count != 0 && entry && !(entry->attributes & ATTR_DIRECTORY);
    std::memcpy(file_open_text + OPEN_TEXT_CHANGED, opens_marked ? OPEN_MARKED : OPEN_SINGLE, 3);

    display.current_entry = entry && entry->name[0] && entry->name[0] != '.';
    if (display.current_entry) {
        std::memcpy(display.current_name, entry->name, NAME_SIZE - 1);
        display.current_name[NAME_SIZE - 1] = 0;
    } else {
        display.current_name[0] = 0;
    }

    if (state == 2 || navigation_key_waiting()) return;
    char path[PATH_SIZE + NAME_SIZE + 2];
    std::memcpy(path, resolved_path, PATH_SIZE);
    path[PATH_SIZE - 1] = 0;
    path_join(path, display.current_name);
    write_clipboard_text(path);
}

void move_cursor(int count) {
    int first = list_first(), last = list_end() - 1;
    if (last < first) return;
    int cursor = active_window.cursor;
    if (cursor < first) cursor = first;
    if (cursor > last) cursor = last;
    long target = long(cursor) + count;
    if (target < first) target = first;
    if (target > last) target = last;
    if (target == active_window.cursor) return;
    draw_cursor(0);
    active_window.cursor = int16_t(target);
    navigation.history[0].cursor_offset = uint16_t(target - first);
    int16_t old_page = display.page_first;
    recompute_page();
    if (display.page_first != old_page) draw_windows(0);
    draw_cursor(1);
}

void format_details(char *text, int slot) {
    std::memset(text, ' ', DETAIL_SIZE);
    text[DETAIL_SIZE - 1] = 0;
    if (slot < 0 || slot >= SLOT_COUNT) {
        text[0] = 0;
        return;
    }
    const FileEntry &entry = file_entries[slot];
    if (entry.attributes & ATTR_DIRECTORY)
        std::memcpy(text, "   <DIR>", 8);
    else
        format_number(text, 8, size_as_shown(entry.size));
    text[8] = 0;
    if (entry.date == 0) {
        text[9] = 0;
        return;
    }
    // Columns of year, month and day, and the separator, by the date-format setting.
    struct DateLayout {
        int year, month, day;
        char separator;
    };
    static const DateLayout LAYOUTS[4] = {
        {9, 12, 15, '-'}, {15, 9, 12, '/'}, {15, 12, 9, '/'}, {15, 12, 9, '.'}};
    const DateLayout &layout = LAYOUTS[list_settings.date_format & 3];
    format_number(text + layout.year, 2, uint32_t((entry.date >> 9) + 80));
    format_number(text + layout.month, 2, uint32_t((entry.date >> 5) & 0x0F));
    format_number(text + layout.day, 2, uint32_t(entry.date & 0x1F));
    text[11] = text[14] = layout.separator;
    text[17] = 0;
    format_number(text + 18, 2, uint32_t(entry.time >> 11));
    format_number(text + 21, 2, uint32_t((entry.time >> 5) & 0x3F));
    format_number(text + 24, 2, uint32_t((entry.time & 0x1F) * 2));
    text[20] = text[23] = ':';
    text[26] = 0;
}

int quick_search(int start, int step) {
    if (step == 0) return -1;
    for (int i = start; i >= list_first() && i <= list_end() - 1; i += step) {
        if (!quick_search_match(i)) continue;
        move_cursor(i - active_window.cursor);
        sm_clear_box(1, 181, 118, 8);
        if (display.search_length != 0) {
            sm_draw_text(8, 181, "=>", STYLE_NORMAL, FONT_SMALL);
            int length = display.search_length;
            if (length > int(sizeof display.search_text)) length = sizeof display.search_text;
            sm_draw_counted_text(24, 181, display.search_text, STYLE_NORMAL, FONT_SMALL,
                                 uint16_t(length));
        }
        return 0;
    }
    return -1;
}

int quick_search_match(int slot) {
    if (!in_list(slot)) return 0;
    int length = display.search_length;
    if (length > int(sizeof display.search_text)) length = sizeof display.search_text;
    const char *name = file_entries[slot].name;
    const char *from = name;
    if (length > 0 && display.search_text[0] == '.') {
        const char *dot = static_cast<const char *>(std::memchr(name, '.', NAME_SIZE));
        if (dot) from = dot;
    }
    int available = 0;
    while (from + available < name + NAME_SIZE && from[available])
        available++;
    uint16_t compared = uint16_t(available < length ? available : length);
    return sm_compare(from, compared, display.search_text, uint16_t(length)) == 0;
}
