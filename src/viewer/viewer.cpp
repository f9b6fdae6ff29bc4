// The text viewer: the page scan that lays a file out as rows and draws one page of them, the
// keys of viewer_line, Clip, closing, and the "$v " command line that opens it.
#include "viewer/viewer.h"

#include <cstring>

#include "app/app_state.h"
#include "app/clipboard.h"
#include "app/objects.h"
#include "app/status_line.h"
#include "config/config.h"
#include "link/fs.h"
#include "lists/read_directory.h"
#include "lists/util.h"
#include "ops/archive.h"
#include "ops/templates.h"
#include "palmtop/machine.h"
#include "viewer/viewer_links.h"

ViewerState viewer;

void reset_viewer() {
    viewer = ViewerState{};
}

namespace {

constexpr uint8_t RUN_STATE_DONE = 1;
constexpr uint8_t RUN_STATE_VIEWER = 4;
constexpr uint16_t DRAW_CONTENTS = 0x0004;
constexpr uint8_t SCAN_ESC = 0x01;
constexpr uint16_t KEYBOARD_DATA_PORT = 0x60;

constexpr uint8_t ROWS_NORMAL = 20, COLUMNS_NORMAL = 80;
constexpr uint8_t ROWS_ZOOMED = 11, COLUMNS_ZOOMED = 64;
constexpr int16_t TEXT_AREA_Y = 8, TEXT_AREA_WIDTH = 640, TEXT_AREA_HEIGHT = 181;

enum : uint16_t {
    KEY_TAB = 0x09,
    KEY_BACKSPACE = 0x08,
    KEY_ENTER = 0x0D,
    KEY_ESC = 0x1B,
    KEY_SPACE = 0x20,
    KEY_SLASH = 0x2F,
    KEY_BACKSLASH = 0x5C,
    KEY_DOWN = 0x5000,
    KEY_UP = 0x4800,
    KEY_RIGHT = 0x4D00,
    KEY_LEFT = 0x4B00,
    KEY_F1 = 0x3B00,
    KEY_F2 = 0x3C00,
    KEY_F3 = 0x3D00,
    KEY_F5 = 0x3F00,
    KEY_F6 = 0x4000,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_COPY = 0xD500,
};

bool is_lead_byte(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

uint16_t font_of_zoom() {
    return viewer.view_zoom ? FONT_LARGE : FONT_SMALL;
}

// The y of row r (1 to view_rows) and of the underline below it.
int16_t row_y(int r) {
    return int16_t(viewer.view_zoom ? 16 * r - 3 : 9 * r);
}
int16_t underline_y(int r) {
    return int16_t(viewer.view_zoom ? 16 * (r + 1) - 9 : 9 * (r + 1) - 1);
}

// The scan has reached the end of the file's data: the byte at the window position ends the
// data read. A full window read that ended there leaves more of the file to read.
bool at_data_end() {
    uint16_t p = viewer.window_position;
    if (viewer.text_window[p] != 0) return false;
    return !(p >= viewer.window_count && viewer.window_count == VIEWER_WINDOW_SIZE);
}

// Fills the window from the file at window base + window position.
void refill_window(uint16_t handle) {
    viewer.window_base += viewer.window_position;
    uint16_t count = 0;
    if (fs_seek(handle, viewer.window_base) != 0 ||
        fs_read(handle, viewer.text_window, VIEWER_WINDOW_SIZE, &count, 0) != 0)
        count = 0;
    if (count > VIEWER_WINDOW_SIZE) count = VIEWER_WINDOW_SIZE;
    viewer.text_window[count] = 0;
    viewer.window_count = count;
    viewer.window_position = 0;
}

// Splits viewed_path into its name and directory and chooses the file to read: archive
// members are read from their working copy in the work directory.
void choose_open_path(char *directory) {
    const char *slash = std::strrchr(viewer.viewed_path, '\\');
    const char *name = slash ? slash + 1 : viewer.viewed_path;
    std::strcpy(viewer.viewed_name, name);
    size_t length = slash ? size_t(slash - viewer.viewed_path) : 0;
    std::memcpy(directory, viewer.viewed_path, length);
    directory[length] = 0;
    std::strcpy(viewer.open_path, viewer.viewed_path);
    // A file of the linked machine is read through the file-access layer directly.
    if (directory[0] && path_kind(directory) > 0) {
        // Made once: the same member again finds its copy registered.
        fetch_work_copy(directory, viewer.viewed_name);
        std::strcpy(viewer.open_path, work_dir);
        path_join(viewer.open_path, viewer.viewed_name);
    }
}

// The screen and the focus for a new layout: position made absolute, the size of the zoom.
void layout_pass() {
    viewer.view_first_line = uint16_t(viewer.view_first_line + viewer.view_page * viewer.view_rows);
    viewer.view_page = 0;
    viewer.view_columns = viewer.view_zoom ? COLUMNS_ZOOMED : COLUMNS_NORMAL;
    viewer.view_rows = viewer.view_zoom ? ROWS_ZOOMED : ROWS_NORMAL;
    sm_send(&frame_object, MSG_DRAW, DRAW_ALL, 0);
    sm_send(&frame_status_object, MSG_DRAW, DRAW_ALL, 0);
    sm_set_focus(&viewer_line);
    // The viewer's label row comes with the built-in drawing of its class.
    sm_default_handling(CLASS_VIEWER_LINE, &viewer_line, MSG_DRAW, DRAW_ALL, 0);
}

// Scans the file from the start of view_page and draws the rows from view_first_line on.
// Returns 0 when a pending anchor search found nothing and the page must be drawn again.
int draw_once() {
    char directory[VIEWER_PATH_SIZE];
    choose_open_path(directory);
    if (app.reread_pending) layout_pass();
    sm_clear_box(0, TEXT_AREA_Y, TEXT_AREA_WIDTH, TEXT_AREA_HEIGHT);
    app.reread_pending = 0;
    app.run_state = RUN_STATE_VIEWER;

    uint16_t handle = 0;
    if (fs_open(&handle, viewer.open_path) != 0) {
        // Back to the file of the link history that led here, if any.
        viewer.data_ended = 1;
        stuff_key(KEY_BACKSPACE);
        return 1;
    }
    write_clipboard_text(viewer.open_path);
    if (viewer.view_page < VIEWER_PAGES) viewer.page_table[0] = 0;
    viewer.current_link[0] = 0;

    uint32_t page_start = viewer.page_table[viewer.view_page % VIEWER_PAGES];
    viewer.window_base = page_start - VIEWER_WINDOW_SIZE;
    viewer.window_position = VIEWER_WINDOW_SIZE;
    // Nothing read yet: the data goes on until a read says otherwise.
    viewer.window_count = VIEWER_WINDOW_SIZE;
    viewer.text_window[VIEWER_WINDOW_SIZE] = 0;
    viewer.top_offset = page_start;
    uint16_t page_counter = viewer.view_page;
    uint16_t row_count = 0;
    uint8_t rows_shown = 0;
    uint8_t rows_since_page = 0;
    char row[VIEWER_ROW_SIZE];
    const char *text = viewer.text_window;

    while (rows_shown < viewer.view_rows && port_in(KEYBOARD_DATA_PORT) != SCAN_ESC) {
        if (viewer.window_position > VIEWER_REFILL_AT) refill_window(handle);
        uint16_t start = viewer.window_position;
        int count;
        if (is_anchor_line(text + start)) {
            anchor_checks(text, start, row_count, rows_shown == 0,
                          uint16_t(viewer.view_page * viewer.view_rows + row_count));
            count = layout_anchor_row(text, &viewer.window_position, viewer.view_columns, row);
        } else {
            count = layout_plain_row(text, &viewer.window_position, viewer.view_columns, row);
        }

        row_count++;
        if (row_count > viewer.view_first_line) {
            rows_shown++;
            bool drawn = false;
            if (!(viewer.pending_anchor[0] == ANCHOR_PREVIOUS && viewer.pending_anchor[1] == 0) &&
                count > 0) {
                sm_draw_counted_text(0, row_y(rows_shown), row, STYLE_NORMAL, font_of_zoom(),
                                     uint16_t(count));
                drawn = true;
            }
            if (is_link_line(text + start)) {
                take_link_target(text + start);
                int cell = 640 / viewer.view_columns;
                if (drawn)
                    sm_draw_line(0, underline_y(rows_shown), int16_t(count * cell),
                                 underline_y(rows_shown), 1);
            }
        }

        uint16_t &p = viewer.window_position;
        if (text[p] == '\r') p++;
        if (text[p] == '\n') p++;

        bool ended = at_data_end();
        if (ended && rows_shown == 0) viewer.view_first_line = row_count;

        if (++rows_since_page == viewer.view_rows) {
            page_counter++;
            viewer.page_table[page_counter % VIEWER_PAGES] = viewer.window_base + p;
            rows_since_page = 0;
            if (rows_shown == 0 && !ended) {
                viewer.view_page = page_counter;
                viewer.view_first_line = uint16_t(viewer.view_first_line - viewer.view_rows);
                row_count = uint16_t(row_count - viewer.view_rows);
            }
        }
        if (viewer.anchor_countdown) viewer.anchor_countdown--;
        if (rows_shown == 0) viewer.top_offset = viewer.window_base + p;
    }
    viewer.data_ended = at_data_end() ? 1 : 0;
    fs_close(handle);
    if (viewer.pending_anchor[0]) {
        viewer.pending_anchor[0] = 0;
        viewer.view_page = 0;
        viewer.view_first_line = viewer.anchor_return_row;
        return 0;
    }
    return 1;
}

// The previous page with the position kept inside what the page table still holds.
void page_back_one() {
    viewer.view_page--;
    if ((viewer.view_page & 0xFF) == 0xFF) {
        viewer.view_first_line =
            uint16_t(viewer.view_first_line + viewer.view_page * viewer.view_rows);
        viewer.view_page = 0;
    }
}

void row_down() {
    if (viewer.data_ended) return;
    if (viewer.view_first_line == viewer.view_rows - 1) {
        viewer.view_page++;
        viewer.view_first_line = 0xFFFF;
    }
    viewer.view_first_line++;
    viewer_draw_page();
}

void row_up() {
    if (viewer.view_page == 0 && viewer.view_first_line == 0) return;
    if (viewer.view_first_line == 0) {
        viewer.view_first_line = viewer.view_rows;
        page_back_one();
    }
    viewer.view_first_line--;
    viewer_draw_page();
}

void next_page() {
    if (viewer.data_ended) return;
    viewer.view_page++;
    viewer_draw_page();
}

void previous_page() {
    if (viewer.view_page != 0)
        page_back_one();
    else
        viewer.view_first_line = 0;
    viewer_draw_page();
}

void last_page() {
    viewer.view_first_line = VIEW_LINE_LAST;
    viewer_draw_page();
    stuff_key(KEY_LEFT);
}

// Puts the whole lines of the page's first 2048 bytes on the clipboard, lines separated by
// carriage returns alone.
void clip_page() {
    uint16_t handle = 0;
    if (fs_open(&handle, viewer.open_path) != 0) return;
    uint16_t count = 0;
    if (fs_seek(handle, viewer.top_offset) != 0 ||
        fs_read(handle, viewer.text_window, VIEWER_WINDOW_SIZE, &count, 0) != 0)
        count = 0;
    fs_close(handle);
    if (count > VIEWER_WINDOW_SIZE) count = VIEWER_WINDOW_SIZE;
    char *text = viewer.text_window;
    while (count > 0) {
        uint8_t c = uint8_t(text[count - 1]);
        if (c < 0x20 && c != '\t') break;
        count--;
    }
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; ++i)
        if (text[i] != '\n' || i + 1 == count) text[kept++] = text[i];
    text[kept] = 0;
    write_clipboard_text(text);
    // The window no longer holds the page: the next move reads it again.
    viewer.window_position = 0;
}

void close_viewer() {
    sm_send(&frame_object, MSG_DRAW, DRAW_ALL, 0);
    sm_send(&frame_status_object, MSG_DRAW, DRAW_ALL, 0);
    sm_send(&viewer_line, MSG_CLOSE, 0, 0);
    // The main window's label row comes back with its drawing; the contents wait for the
    // re-read of the lists.
    sm_send(&main_window, MSG_DRAW, DRAW_ALL & ~DRAW_CONTENTS, 0);
    app.reread_pending = 1;
    app.run_state = RUN_STATE_DONE;
    app.reissue_key = KEY_CTRL_HELD;
}

} // namespace

int layout_plain_row(const char *text, uint16_t *position, int columns, char *row) {
    if (columns > VIEWER_ROW_SIZE - 1) columns = VIEWER_ROW_SIZE - 1;
    uint16_t p = *position;
    uint16_t start = p;
    int filled = 0;
    bool boundary = true;
    // A line ends at a carriage return, or at a lone line feed as host text files have them.
    while (text[p] != 0 && text[p] != '\r' && text[p] != '\n' && filled < columns) {
        uint8_t c = uint8_t(text[p]);
        if (boundary && is_lead_byte(c)) {
            // A double-byte character that would start in the last column goes to the next
            // row whole.
            if (filled == columns - 1) break;
            boundary = false;
            row[filled++] = char(c);
        } else if (!boundary) {
            boundary = true;
            row[filled++] = char(c);
        } else if (c == '\t') {
            do
                row[filled++] = ' ';
            while (filled % 8 != 0 && filled < columns);
        } else {
            row[filled++] = char(c);
        }
        p++;
    }
    // A line-break tag at the end of the row is neither shown nor carried to the next row.
    for (int d = 1; d <= 4 && d <= p - start; ++d) {
        if (text[p - d] == '<' && tag_matches(text + p - d, "<BR>")) {
            filled -= d;
            if (filled < 0) filled = 0;
            p = uint16_t(p + 4 - d);
            break;
        }
    }
    *position = p;
    return filled;
}

int tag_matches(const char *text, const char *tag) {
    size_t length = std::strlen(tag);
    if (strnlen(text, length) < length) return 0;
    return sm_compare(text, uint16_t(length), tag, uint16_t(length)) == 0;
}

int is_anchor_line(const char *text) {
    if (strnlen(text, 8) < 8) return 0;
    return tag_matches(text, "<A ") && text[7] == '=';
}

int is_link_line(const char *text) {
    return tag_matches(text, "<A HREF=\"");
}

int is_absolute_path(const char *path) {
    if (path[0] == '*') return path[1] && path[2] == ':';
    return path[0] && path[1] == ':';
}

int layout_anchor_row(const char *text, uint16_t *position, int columns, char *row) {
    if (columns > VIEWER_ROW_SIZE - 1) columns = VIEWER_ROW_SIZE - 1;
    uint16_t p = *position;
    auto line_end = [&](uint16_t at) {
        return text[at] == 0 || text[at] == '\r' || text[at] == '\n';
    };
    while (!line_end(p) && text[p] != '>')
        p++;
    if (text[p] == '>') p++;
    int filled = 0;
    while (!line_end(p) && text[p] != '<' && filled < columns)
        row[filled++] = text[p++];
    while (!line_end(p))
        p++;
    *position = p;
    return filled;
}

void viewer_draw_page() {
    // A search that found nothing draws the page once more at its return row.
    if (draw_once() == 0) draw_once();
}

void draw_viewer_title_line() {
    draw_viewer_title(viewer.viewed_name,
                      uint32_t(viewer.view_page) * viewer.view_rows + viewer.view_first_line + 1);
}

void viewer_key(uint16_t key) {
    switch (key) {
    case KEY_DOWN:
    case KEY_TAB:
        row_down();
        return;
    case KEY_UP:
    case KEY_BACKSLASH:
        row_up();
        return;
    case KEY_RIGHT:
    case KEY_F3:
        next_page();
        return;
    case KEY_LEFT:
    case KEY_F2:
        previous_page();
        return;
    case KEY_F7:
        viewer.view_first_line = 0;
        viewer.view_page = 0;
        viewer_draw_page();
        return;
    case KEY_F8:
        last_page();
        return;
    case KEY_F6:
        viewer.view_zoom = uint8_t(1 - viewer.view_zoom);
        app.reread_pending = 1;
        viewer_draw_page();
        return;
    case KEY_F5:
    case KEY_COPY:
        clip_page();
        return;
    case KEY_ENTER:
        follow_link();
        return;
    case KEY_SPACE:
    case KEY_BACKSPACE:
        go_back();
        return;
    case KEY_F9:
        previous_anchor();
        return;
    case KEY_F10:
        next_anchor();
        return;
    case KEY_ESC:
    case KEY_SLASH:
        close_viewer();
        return;
    case KEY_F1:
        // The configuration is read again at the next refresh of the windows.
        listing.icon_registration_mode = 1;
        close_viewer();
        return;
    case KEY_SHIFT_PREFIX:
    case KEY_SEARCH_PREFIX:
        return;
    default:
        break;
    }
    if (key >= 0x1E && key <= 0x7F) {
        jump_to_anchor(char(key));
        return;
    }
    // Left to the System Manager: the keyboard drain stops, and the next draw lays out anew.
    app.reread_pending = 1;
}

int viewer_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message == MSG_KEY) {
        viewer_key(p1);
        return 0;
    }
    if (message == MSG_DRAW && (p1 & DRAW_CONTENTS)) {
        app.run_state = RUN_STATE_VIEWER;
        app.reread_pending = 4;
        viewer_draw_page();
        return 1;
    }
    return sm_default_handling(CLASS_VIEWER_LINE, object, message, p1, p2);
}

int view_file_command(const char *text, const char *options) {
    char file[2 * VIEWER_PATH_SIZE + PATH_SIZE];
    if (is_absolute_path(text)) {
        file[0] = 0;
    } else {
        std::strcpy(file, template_state.item_directory);
    }
    size_t room = sizeof file - std::strlen(file) - 2;
    if (std::strlen(text) > room) return -1;
    if (file[0])
        path_join(file, text);
    else
        std::strcpy(file, text);
    // A path the viewer cannot hold names no file it could show.
    if (std::strlen(file) >= size_t(VIEWER_PATH_SIZE)) return -1;
    if (str_icmp(file, viewer.viewed_path) != 0 || (options[0] >= '0' && options[0] <= '9')) {
        std::strcpy(viewer.viewed_path, file);
        uint16_t first = uint16_t(parse_number(options, 10) - 1);
        // The number 0 and no number at all both start at the first line.
        if (first >= VIEW_LINE_LAST) first = 0;
        viewer.view_first_line = first;
        viewer.view_page = 0;
    }
    listing.follow_clipboard_paths = 0;
    viewer.pending_anchor[0] = 0;
    viewer.link_history_count = 0;
    sm_send(&viewer_line, MSG_OPEN, 1, 0);
    return 0;
}
