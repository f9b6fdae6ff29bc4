// The status line and the message that can stand in its place, and the viewer's title line.
#include "app/status_line.h"

#include <cstring>

#include "app/app_state.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "sysmgr/sysmgr.h"

char status_message[STATUS_MESSAGE_SIZE] = {};
StatusLineState status_line;

namespace {

constexpr int16_t ROW_Y = 181;
constexpr int16_t MARKS_X = 8;
constexpr int16_t ENTRY_X = 136;
constexpr int16_t ENTRY_WIDTH = 352;
constexpr int16_t RIGHT_X = 496;
constexpr int16_t RIGHT_WIDTH = 136;
constexpr int16_t MESSAGE_X = 16;
constexpr int16_t VIEWER_TITLE_X = 128;

// Columns of the entry field's text.
constexpr int ENTRY_DETAILS = 13;    // size, then date and time
constexpr int ENTRY_ATTRIBUTES = 39; // " ----"
constexpr int ENTRY_LENGTH = 44;
constexpr int DETAIL_SIZE = 27; // format_details' text

constexpr int VIEWER_NAME_COLUMNS = 12;

// Clears the whole row.
void clear_row() {
    sm_clear_box(1, 180, 633, 9);
}

// The cursor entry's field: name, size, date, time and attribute letters.
void draw_entry_field() {
    sm_clear_box(ENTRY_X, ROW_Y, ENTRY_WIDTH, 8);
    if (app.reread_pending || status_line.reload_pending) return;
    int cursor = active_window.cursor;
    int first = active_window.first_slot < 0 ? 0 : active_window.first_slot;
    int end = active_window.end_slot > SLOT_COUNT ? SLOT_COUNT : active_window.end_slot;
    // The end entry and the not-ready entry stand for no entry: nothing to tell.
    if (cursor < first || cursor >= end || !file_entries[cursor].name[0]) return;
    const FileEntry &entry = file_entries[cursor];

    char text[ENTRY_LENGTH + 1];
    std::memset(text, ' ', ENTRY_LENGTH);
    text[ENTRY_LENGTH] = 0;
    size_t name_length = strnlen(entry.name, NAME_SIZE - 1);
    std::memcpy(text, entry.name, name_length);

    char details[DETAIL_SIZE];
    format_details(details, cursor);
    std::memcpy(text + ENTRY_DETAILS, details, 8);
    if (entry.date == 0) {
        text[ENTRY_DETAILS + 9] = 0; // name and size only
    } else {
        std::memcpy(text + ENTRY_DETAILS + 9, details + 9, 8);
        std::memcpy(text + ENTRY_DETAILS + 18, details + 18, 8);
        static const struct {
            uint8_t bit;
            char letter;
        } LETTERS[4] = {{0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x20, 'A'}};
        std::memcpy(text + ENTRY_ATTRIBUTES, " ----", 5);
        for (int i = 0; i < 4; i++)
            if (entry.attributes & LETTERS[i].bit)
                text[ENTRY_ATTRIBUTES + 1 + i] = LETTERS[i].letter;
    }
    sm_draw_text(ENTRY_X, ROW_Y, text, STYLE_NORMAL, FONT_SMALL);
}

// The right field: the marked size when the marks were made here, else the free memory.
void draw_right_field() {
    char text[24] = {};
    uint16_t count = marked_list.count;
    if (count != 0 && str_icmp(resolved_path, marked_list.marks_dir) == 0) {
        format_number(text, 7, marked_list.total_size / 1024);
        std::strcat(text, " KB marked");
    } else {
        std::strcpy(text, "   Memory");
        format_number(text + 9, 4, sm_free_memory() / 1024);
        std::strcat(text, " KB");
    }
    sm_clear_box(RIGHT_X, ROW_Y, RIGHT_WIDTH, 8);
    sm_draw_text(RIGHT_X, ROW_Y, text, STYLE_NORMAL, FONT_SMALL);
}

} // namespace

void reset_status_line() {
    std::memset(status_message, 0, sizeof status_message);
    status_line = StatusLineState{};
}

int status_line_up_to_date() {
    return status_message[0] != STATUS_OUT_OF_DATE;
}

void status_line_out_of_date() {
    if (uint8_t(status_message[0]) > STATUS_DRAWN) clear_row();
    status_message[0] = STATUS_OUT_OF_DATE;
}

void draw_status_line() {
    status_message[0] = STATUS_DRAWN;
    // During a quick search the left end shows the search text instead.
    if (display.search_length == 0) {
        char text[20];
        format_number(text, 4, marked_list.count);
        std::strcat(text, " marks      ");
        sm_draw_text(MARKS_X, ROW_Y, text, STYLE_NORMAL, FONT_SMALL);
    }
    draw_right_field();
    draw_entry_field();
}

void draw_status_message() {
    if (uint8_t(status_message[0]) <= STATUS_DRAWN) return;
    char text[STATUS_MESSAGE_SIZE];
    std::memcpy(text, status_message, STATUS_MESSAGE_SIZE - 1);
    text[STATUS_MESSAGE_SIZE - 1] = 0;
    clear_row();
    sm_draw_text(MESSAGE_X, ROW_Y, text, STYLE_NORMAL, FONT_SMALL);
}

void draw_viewer_title(const char *name, uint32_t line_number) {
    char text[VIEWER_NAME_COLUMNS + 8];
    std::memset(text, ' ', VIEWER_NAME_COLUMNS);
    if (name) {
        size_t length = strnlen(name, VIEWER_NAME_COLUMNS);
        // A double-byte character cut in two by the number's column is left out whole.
        size_t whole = 0;
        while (whole < length) {
            uint8_t c = uint8_t(name[whole]);
            size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) ? 2 : 1;
            if (whole + width > length) break;
            whole += width;
        }
        std::memcpy(text, name, whole);
    }
    format_number(text + VIEWER_NAME_COLUMNS, 7, line_number);
    sm_draw_text(VIEWER_TITLE_X, 0, text, STYLE_INVERSE, FONT_SMALL);
}
