// Writing the clipboard (the program's owner name, then the text as the one "TEXT"
// representation) and scanning it: path lines move the active window, "!" path lines open a
// file and grave-accent lines queue a command, all for the idle loop to carry out.
#include "app/clipboard.h"

#include <cstring>

#include "app/app_state.h"
#include "config/config.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/util.h"
#include "sysmgr/sysmgr.h"

namespace {

// The owner name the program writes under, and the representation it writes and reads.
const char CLIPBOARD_OWNER[] = "ZidIdud";
const char CLIPBOARD_FORMAT[] = "TEXT";

// Lengths travel in one 16-bit word.
constexpr size_t CLIPBOARD_MAX_LENGTH = 0xFFFF;

// A path line naming this file is another application's answer, not a place to go to.
const char RESPONSE_FILE[] = "RES_TXT.$$$";

constexpr uint8_t RUN_STATE_QUEUED = 0x02; // the idle loop runs command_request

// Longest line the scan looks at: a grave accent and a whole template. A longer line is
// ignored rather than cut, so that no command runs that the line did not hold.
constexpr int LINE_MAX = int(sizeof command_request.template_text);

// Reads the clipboard's text into the work buffer, at most its size - 1 bytes; returns the
// length read, 0 when the clipboard does not open or holds no text.
uint16_t read_clipboard_text() {
    uint16_t length = 0;
    sm_clipboard_begin();
    acquire_copy_buffer();
    if (sm_clip_open() == 0) {
        uint16_t index = 0;
        uint16_t size = 0;
        if (sm_clip_find(CLIPBOARD_FORMAT, &index, &size) == 0 && copy_buffer &&
            copy_buffer_size > 0) {
            if (size > copy_buffer_size - 1) size = uint16_t(copy_buffer_size - 1);
            // Bytes the service might leave unwritten must not be an earlier reader's text.
            std::memset(copy_buffer, 0, size);
            sm_clip_read(index, copy_buffer, size);
            length = size;
        }
        sm_clip_close();
    }
    sm_clipboard_end();
    return length;
}

// Starts the configuration's character reader on the first `length` bytes of the work
// buffer. There is no file behind them: the scan never asks for a character past the text,
// so the reader never refills.
void start_reader_on_text(uint16_t length) {
    config_reader.position = 0;
    config_reader.bytes_left = length;
    config_reader.more = 1;
    config_reader.more_after_refill = 0;
}

// Leaves the reader ended, so that a stray read returns 0 instead of the clipboard's bytes.
void end_reader_on_text() {
    config_reader.bytes_left = 0;
    config_reader.more = 0;
    config_reader.current_char = 0;
}

// Reads the next line into `line` (LINE_MAX + 1 bytes) and consumes the character that ends
// it (any below 20h; the reader gives a tab as a space). Returns the line's length, or -1 for
// a line too long for the buffer, whose characters are skipped.
int read_clipboard_line(char *line) {
    int length = 0;
    bool overlong = false;
    while (config_reader.bytes_left > 0) {
        uint8_t c = config_read_char();
        if (c < 0x20) break;
        if (length < LINE_MAX)
            line[length++] = char(c);
        else
            overlong = true;
    }
    line[length] = 0;
    return overlong ? -1 : length;
}

// Makes the active window's first entry the named file (a name that fits an entry) and
// queues opening it: the entry stands for the file until the window is read again.
void queue_open(const char (&name)[NAME_SIZE]) {
    command_request.open_flag = 1;
    marked_list.count = 0;
    int slot = active_window.first_slot;
    if (slot < 0 || slot >= SLOT_COUNT) slot = 0;
    active_window.cursor = int16_t(slot);
    FileEntry &entry = file_entries[slot];
    entry.attributes = 0;
    resolve_path(resolved_path, current_path);
    std::memcpy(entry.name, name, NAME_SIZE);
    app.run_state = RUN_STATE_QUEUED;
}

// A line "[!][*]d:\path\name": `open` is 1 with the "!", `path` starts after it.
void follow_path_line(char *path, int open) {
    int length = int(std::strlen(path));
    int cut = length - 1;
    while (path[cut] != '\\')
        --cut; // stops at the one after the drive colon at the latest
    const char *name = path + cut + 1;
    // The name the cursor returns to is cut to what an entry holds; opening needs it whole.
    char return_name[NAME_SIZE];
    std::strncpy(return_name, name, NAME_SIZE - 1);
    return_name[NAME_SIZE - 1] = 0;
    if (open && (name[0] == 0 || std::strlen(name) > NAME_SIZE - 1)) return;
    char file_name[NAME_SIZE];
    std::memcpy(file_name, return_name, NAME_SIZE);

    // The root keeps its "\": it directly follows the drive colon.
    int root = path[0] == '*' ? 3 : 2;
    path[cut == root ? cut + 1 : cut] = 0;
    if (std::strlen(path) > PATH_SIZE - 1) return; // no window can show such a path

    // An ignored line changes nothing, not even where the cursor returns to at the next
    // listing: the program's own cursor path, read back, must leave the window as it is.
    if (!open && (str_icmp(file_name, RESPONSE_FILE) == 0 || !listing.follow_clipboard_paths ||
                  str_icmp(path, current_path) == 0))
        return;
    std::memcpy(list_settings.cursor_return_name, return_name, NAME_SIZE);
    go_to_directory(path);
    if (open) queue_open(file_name);
}

// A line after its grave accent: the template of a command for the idle loop.
void queue_command_line(const char *text) {
    std::memcpy(command_request.template_text, text, std::strlen(text) + 1);
    command_request.options[0] = 0;
    command_request.open_flag = 0;
    app.run_state = RUN_STATE_QUEUED;
}

// Acts on one line of the clipboard's text (not empty, at most LINE_MAX characters).
void act_on_line(char *line, int length) {
    if (line[0] == '`') {
        // A grave accent alone holds no command; running an empty one would only report.
        if (length > 1) queue_command_line(line + 1);
        return;
    }
    int open = line[0] == '!' ? 1 : 0;
    int p = open;
    if (line[p] == '*') ++p;
    if (length < p + 3 || line[p + 1] != ':' || line[p + 2] != '\\') return;
    follow_path_line(line + open, open);
}

} // namespace

void write_clipboard_text(const char *text) {
    if (!text) return;
    sm_clipboard_begin();
    if (sm_clip_open() == 0) {
        size_t length = std::strlen(text);
        if (length > CLIPBOARD_MAX_LENGTH) length = CLIPBOARD_MAX_LENGTH;
        sm_clip_set_owner(CLIPBOARD_OWNER);
        sm_clip_begin_format(CLIPBOARD_FORMAT);
        sm_clip_write(text, static_cast<uint16_t>(length));
        sm_clip_end_format();
        sm_clip_close();
    }
    sm_clipboard_end();
}

void scan_clipboard() {
    uint16_t length = read_clipboard_text();
    if (length > 0 && copy_buffer) {
        start_reader_on_text(length);
        char line[LINE_MAX + 1];
        while (config_reader.bytes_left > 0 && !(app.run_state & RUN_STATE_QUEUED)) {
            int line_length = read_clipboard_line(line);
            if (line_length > 0) act_on_line(line, line_length);
        }
        end_reader_on_text();
    }
    app.clipboard_scan_pending = 0;
    release_copy_buffer();
}
