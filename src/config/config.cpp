// Reading KELVAR.ENV: the character reader over the work buffer, the line and field readers,
// and the key table that stores each setting where its owner keeps it.
#include "config/config.h"

#include <cstring>

#include "app/app_state.h"
#include "app/menus.h"
#include "app/status_line.h"
#include "link/fs.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "lists/icons.h"
#include "lists/read_directory.h"
#include "lists/util.h"

// Turns the settings file into values stored where the rest of the program keeps them.
// load_configuration resets the load's defaults, opens the first of four places that works, and
// passes each line starting with "%" to handle_key, which picks a line, number or field reader by
// the key letter. Those readers all draw on config_read_char and share config_reader.current_char,
// token_buffer and config_fields, so a result must be copied out before the next one is read. Once
// the file is closed, the path slots are completed and the icon table is built.
ConfigSettings config;
// These references name storage inside config, so a %-line that fills the slot is seen through
// them at once. Assigning a fresh ConfigSettings to config keeps them valid, because the object
// itself stays in place.
char (&work_dir)[PATH_SLOT_SIZE] = config.path_slots[SLOT_WORK_DIR];
char (&palmtop_dir)[PATH_SLOT_SIZE] = config.path_slots[SLOT_PALMTOP_DIR];
char (&remote_dir)[PATH_SLOT_SIZE] = config.path_slots[SLOT_REMOTE_DIR];
char config_path[64] = {};
ConfigReader config_reader;
char token_buffer[TOKEN_SIZE] = {};
ConfigFields config_fields = {};

namespace {

const char *const CONFIG_PATHS[CONFIG_PATH_COUNT] = {
    "C:\\KELVAR\\KELVAR.ENV",
    "C:\\_DAT\\KELVAR.ENV",
    "A:\\KELVAR\\KELVAR.ENV",
    "A:\\_DAT\\KELVAR.ENV",
};
// The "\" and the file name that end every configuration path.
constexpr size_t CONFIG_NAME_LENGTH = 11;

const char ABOUT_LINE[] = "Kelvar R.10CP1";

// 19 visible characters, one "&", the 8 of "Shift+F1" and the NUL make 29; the tenth item reaches
// the same sum with 18, 1, 9 and 1.
constexpr int SPECIAL_LABEL_SIZE = 29;
constexpr int USER_KEY_LABEL_COUNT = 40;
constexpr int USER_KEY_LABEL_MAX = 7;
constexpr int TEMPLATE_MAX = 63;

// Counters of repeated keys within one load.
struct LoadCounters {
    // The first %A or %G line fills the first slot, then the counter moves to the second; a third
    // such line overwrites the second slot.
    int a_slot = SLOT_FILE_ICON_ARCHIVE_1;
    int g_slot = SLOT_FOLDER_ICON_ARCHIVE_1;
    int j_count = 0;
};
LoadCounters counters;

// A space does not end a field. The 0 returned at the end of the data does, so loops that wait for
// a field end also stop when the file runs out.
bool is_field_end(uint8_t c) {
    return c == ',' || c == '#' || c < 0x20;
}

// Stores the rest of the line as the text of a path slot.
void read_slot(int slot) {
    read_line_token();
    copy_text(config.path_slots[slot], token_buffer, PATH_SLOT_SIZE);
}

// Editor and viewer templates: options "," command, or the command alone; options that
// begin with "0" count as none.
void read_template(char *destination) {
    // Options "-x" with command "ED" give "-x,ED"; options "0" give just "ED". The joined text can
    // reach 276 characters, which its buffer holds, and is then cut to the 63 of the template.
    read_config_fields();
    const char *options = config_fields.options[0] == '0' ? "" : config_fields.options;
    char joined[sizeof config_fields.options + 1 + sizeof config_fields.command] = {};
    if (options[0]) {
        std::strcpy(joined, options);
        std::strcat(joined, ",");
    }
    std::strcat(joined, config_fields.command);
    copy_text(destination, joined, TEMPLATE_MAX + 1);
}

// Text of a Special-menu item: the title padded to 19 visible characters (18 for the tenth;
// an "&" marks the hot key and takes no room), then "Shift+F" and the item's number.
void set_special_label(int index) {
    read_config_fields();
    char *label = special_item_text[index];
    const char *suffix = index == 9 ? "Shift+F10" : nullptr;
    char short_suffix[] = "Shift+F1";
    if (!suffix) {
        short_suffix[7] = char('1' + index);
        suffix = short_suffix;
    }
    // The label text may not grow past what leaves room for the suffix and the NUL, even
    // when a title holds more than one "&".
    const int room = SPECIAL_LABEL_SIZE - 1 - int(std::strlen(suffix));
    // Width counts stored characters, so each "&" raises it by one to keep the visible width.
    // "&Edit" is padded to 20 stored characters, 19 of them visible, and the suffix starts at
    // column 20. With two "&" the room of 20 stops the loop first.
    int width = index == 9 ? 18 : 19;
    int written = 0;
    int looked = 0;
    const char *title = config_fields.title;
    bool ended = false;
    while (written < width && written < room && looked < SPECIAL_LABEL_SIZE) {
        char c = ended ? 0 : title[looked];
        // After the title's NUL has been met, title is not read again; the remaining columns are
        // filled with spaces.
        if (c == 0) {
            ended = true;
            label[written++] = ' ';
            continue;
        }
        ++looked;
        label[written++] = c;
        if (c == '&') ++width;
    }
    label[written] = 0;
    std::strcat(label, suffix);
}

// One key of the key table; the reader's current character is the key character.
void handle_key(uint8_t key) {
    // Key "1" is item 0 and "9" is item 8; "0" stands for the tenth item, index 9.
    if (key >= '0' && key <= '9') {
        set_special_label(key == '0' ? 9 : key - '1');
        return;
    }
    if (key >= 'a' && key <= 'z') key = uint8_t(key - 0x20);
    switch (key) {
    case 'A':
        read_slot(counters.a_slot);
        counters.a_slot = SLOT_FILE_ICON_ARCHIVE_2;
        break;
    case 'B':
        read_slot(SLOT_B);
        break;
    case 'C':
        read_config_fields();
        copy_text(config.lzh_add_options, config_fields.options, 20 + 1);
        copy_text(config.lzh_add_command, config_fields.title, 30 + 1);
        break;
    case 'E':
        read_template(config.editor_template);
        break;
    case 'F':
        read_slot(SLOT_FOLDER_ICON_DIR);
        break;
    case 'G':
        read_slot(counters.g_slot);
        counters.g_slot = SLOT_FOLDER_ICON_ARCHIVE_2;
        break;
    case 'H':
        read_config_fields();
        copy_text(config.quit_template, config_fields.command, 30 + 1);
        copy_text(config.quit_options, config_fields.options, 20 + 1);
        break;
    case 'I':
        read_slot(SLOT_FILE_ICON_DIR);
        break;
    case 'J':
        read_config_fields();
        // Labels go to the user keys in the order of their lines. Lines past the fortieth are
        // still read and counted, but not stored.
        if (counters.j_count < USER_KEY_LABEL_COUNT)
            copy_text(user_key_label[counters.j_count], config_fields.title, USER_KEY_LABEL_MAX + 1);
        ++counters.j_count;
        break;
    case 'N':
        config.search_needs_shift = uint8_t(read_line_number(10) & 1);
        break;
    case 'O':
        read_config_fields();
        copy_text(config.startup_template, config_fields.command, 116 + 1);
        copy_text(config.startup_options, config_fields.options, 20 + 1);
        break;
    case 'P': {
        // The digits are peeled off from the top: 112 turns on upper case names, leaves 12, turns
        // on hidden entries and leaves 2 for parent_entry. A missing digit changes nothing, since
        // reset_load_values has already cleared these settings.
        unsigned value = read_line_number(10) % 256;
        if (value >= 100) {
            list_settings.upper_case_names = 1;
            value %= 100;
        }
        if (value >= 10) {
            set_show_hidden_flag(SHOW_HIDDEN);
            value %= 10;
        }
        list_settings.parent_entry = uint8_t(value);
        break;
    }
    case 'Q':
        read_config_fields();
        copy_text(config.zip_program, config_fields.command, 30 + 1);
        copy_text(config.zip_add_options, config_fields.options, 20 + 1);
        copy_text(config.zip_delete_options, config_fields.title, 20 + 1);
        break;
    case 'R':
        read_config_fields();
        copy_text(config.unzip_program, config_fields.command, 30 + 1);
        copy_text(config.unzip_options, config_fields.options, 20 + 1);
        break;
    case 'S': {
        // 1203 sorts the file view by key 3 without reversal (tens digit 0) and the Palmtop view
        // by key 2, reversed (thousands digit 1).
        int16_t n = int16_t(read_line_number(10));
        view_settings[VIEW_FILES].sort_key = uint8_t(n % 10);
        view_settings[VIEW_FILES].reverse = uint8_t((n / 10) % 10 & 1);
        view_settings[VIEW_PALMTOP].sort_key = uint8_t((n / 100) % 10);
        view_settings[VIEW_PALMTOP].reverse = uint8_t((n / 1000) & 1);
        break;
    }
    case 'T':
        read_config_fields();
        copy_text(config.path_slots[SLOT_WORK_DIR], config_fields.command, 30 + 1);
        // Only options beginning with "0" switch this off, so a %T line with empty options turns
        // it on; with no %T line it keeps the 0 set at the start of the load.
        config.trash = config_fields.options[0] == '0' ? 0 : 1;
        break;
    case 'U':
        read_config_fields();
        copy_text(config.lzh_extract_options, config_fields.options, 20 + 1);
        copy_text(config.lzh_extract_command, config_fields.title, 30 + 1);
        break;
    case 'V':
        read_template(config.viewer_template);
        break;
    case 'W':
        apply_window_settings(read_line_number(10));
        break;
    case 'X': {
        int16_t n = int16_t(read_line_number(10));
        // Numbers of 32768 and more read as negative; the mode must still be one of the
        // three line disciplines.
        int mode = (n / 100) % 3;
        if (mode < 0) mode += 3;
        // 112 gives mode 1, half rate on (11 is odd) and speed digit 2, stored as 5. Speed digits
        // other than 1 and 2 are stored as 1.
        link_settings.link_mode = uint16_t(mode);
        link_settings.half_rate = uint16_t((n / 10) & 1);
        int speed = n % 10;
        link_settings.link_speed = speed == 1 ? 3 : speed == 2 ? 5 : 1;
        break;
    }
    case 'Y': {
        // 21 gives date format 2 and free space 1; the date format is held to 0-3 by the mask.
        unsigned value = read_line_number(10) % 256;
        list_settings.date_format = uint8_t((value / 10) & 3);
        list_settings.free_space = uint8_t(value & 1);
        break;
    }
    case 'Z':
        read_slot(SLOT_PALMTOP_DIR);
        break;
    case '$':
        read_slot(SLOT_REMOTE_DIR);
        break;
    default:
        break; // not a setting: the line is left alone
    }
}

// The values every load starts again from.
void reset_load_values() {
    // Templates, archiver commands, user key labels and link settings are not cleared here, so a
    // reload from a file without their lines keeps the earlier values.
    std::memset(config.path_slots, 0, sizeof config.path_slots);
    for (ViewSettings &settings : view_settings) {
        settings.sort_key = SORT_OFF;
        settings.reverse = 0;
        settings.split = 0;
    }
    active_window.display_mode = DISPLAY_ICONS;
    saved_window.display_mode = DISPLAY_ICONS;
    view_settings[VIEW_PALMTOP].display_mode = DISPLAY_ICONS;
    list_settings.date_format = 0;
    list_settings.upper_case_names = 0;
    config.trash = 0;
    config.search_needs_shift = 0;
    list_settings.free_space = 0;
    listing.icon_registration_mode = 0;
    list_settings.parent_entry = 0;
    set_show_hidden_flag(0);
    clear_icon_table();
    app.reread_pending = 1;
}

// Slots without a drive are taken relative to the configuration directory; all upper case.
void complete_path_slots() {
    char directory[64];
    // The size passed includes the NUL: "C:\KELVAR\KELVAR.ENV" has 20 characters, so 20 - 11 + 1 =
    // 10 keeps "C:\KELVAR".
    copy_text(directory, config_path, std::strlen(config_path) - CONFIG_NAME_LENGTH + 1);
    for (char *slot : config.path_slots) {
        // Empty slots are joined to the directory as well. The first test comes before slot[1] is
        // looked at, and the joined path is cut back to the slot's 30 characters.
        if (slot[0] == 0 || slot[1] != ':') {
            char joined[sizeof directory + PATH_SLOT_SIZE + 1];
            std::strcpy(joined, directory);
            path_join(joined, slot);
            copy_text(slot, joined, PATH_SLOT_SIZE);
        }
        str_set_case(slot, 1);
    }
}

} // namespace

// Call config_reader_end only after a result of 0; on failure no buffer was acquired and no file
// is open.
int config_reader_open(const char *path) {
    uint16_t handle = 0;
    int result = fs_open(&handle, path);
    if (result == 0) config_reader_begin(handle);
    return result;
}

// Takes over the handle, which config_reader_end later closes. With bytes_left at 0 the first
// config_read_char fills the buffer. current_char still holds the previous file's last character,
// so read once before testing it.
void config_reader_begin(uint16_t handle) {
    config_reader.handle = handle;
    acquire_copy_buffer();
    config_reader.bytes_left = 0;
    config_reader.position = 0;
    config_reader.more = 1;
    config_reader.more_after_refill = 1;
}

void config_reader_end() {
    release_copy_buffer();
    fs_close(config_reader.handle);
}

// A read shorter than the buffer marks the data as the last. For a 300-byte file and a larger
// buffer, calls 1 to 300 return its bytes; call 301 clears more, refills with nothing and returns
// 0, and later calls return 0 at the top without reading. A failed read counts as an empty one.
uint8_t config_read_char() {
    ConfigReader &r = config_reader;
    if (!r.more || !copy_buffer) { // ended, or no reader was started
        r.more = 0;
        r.current_char = 0;
        return 0;
    }
    if (r.bytes_left == 0) {
        r.position = 0;
        r.more = r.more_after_refill;
        uint16_t got = 0;
        if (fs_read(r.handle, copy_buffer, copy_buffer_size, &got, 0) != 0) got = 0;
        if (got > copy_buffer_size) got = copy_buffer_size; // never trust a count past the buffer
        if (got < copy_buffer_size) {
            r.more_after_refill = 0;
            if (got == 0) copy_buffer[0] = 0;
        }
        // At least 1, so that the 0 byte of an empty read is returned once.
        r.bytes_left = got ? got : 1;
    }
    uint8_t c = copy_buffer[r.position++];
    --r.bytes_left;
    if (c == '\t') c = ' ';
    r.current_char = c;
    return c;
}

// Begins with the character after the current one, so the current one must not already be the
// line's end, or the next line would be taken.
void read_line_token() {
    uint8_t c = config_read_char();
    while (c == ' ')
        c = config_read_char();
    int stored = 0;
    while (c >= 0x20) {
        token_buffer[stored++] = char(c);
        if (stored == TOKEN_SIZE - 1) break;
        c = config_read_char();
    }
    token_buffer[stored] = 0;
    // Drops what did not fit into the 80 characters, so the caller is left at the line's end and
    // not in the middle of the text.
    while (config_reader.current_char >= 0x20)
        config_read_char();
}

uint16_t read_line_number(int base) {
    read_line_token();
    return parse_number(token_buffer, base);
}

// Starts from the current character, unlike read_line_token. From "E,-r 1,ED.EXE #Edit" it takes
// options "-r1" (spaces dropped), command "ED.EXE" (trailing space trimmed) and title "Edit". A
// command without options needs both commas, as in "E,,ED.EXE"; text before the first comma is
// lost. Characters too many for a field are read but not stored, so the reader still finishes at
// the line's end.
void read_config_fields() {
    ConfigFields &f = config_fields;
    f.options[0] = f.command[0] = f.title[0] = 0;
    uint8_t c = config_reader.current_char;
    // The key character and what follows it up to the first comma are not used.
    while (!is_field_end(c))
        c = config_read_char();
    if (c == ',') c = config_read_char();

    size_t n = 0;
    for (; !is_field_end(c); c = config_read_char())
        if (c != ' ' && n < sizeof f.options - 1) f.options[n++] = char(c);
    f.options[n] = 0;

    while (c == ',' || c == ' ')
        c = config_read_char();

    n = 0;
    // Commas do not end this field, so a command may contain them; only "#" or the line's end
    // does.
    for (; c != '#' && c >= 0x20; c = config_read_char())
        if (n < sizeof f.command - 1) f.command[n++] = char(c);
    while (n > 0 && f.command[n - 1] == ' ')
        --n;
    f.command[n] = 0;

    n = 0;
    if (c == '#') {
        for (c = config_read_char(); c >= 0x20; c = config_read_char())
            if (n < sizeof f.title - 1) f.title[n++] = char(c);
    }
    f.title[n] = 0;
}

// Digits are used from the right, and the three modes are reduced to 0-2. 12021 gives left mode 1,
// right mode 2, Palmtop mode 0, file split 0 (12 is even) and Palmtop split 1.
void apply_window_settings(uint16_t number) {
    unsigned n = number;
    uint8_t left = uint8_t(n % 10 % 3);
    uint8_t right = uint8_t(n / 10 % 10 % 3);
    // With the side flag set the active window is the one in the right half.
    FileWindow &left_window = list_settings.side ? saved_window : active_window;
    FileWindow &right_window = list_settings.side ? active_window : saved_window;
    left_window.display_mode = left;
    right_window.display_mode = right;
    view_settings[VIEW_PALMTOP].display_mode = uint8_t(n / 100 % 10 % 3);
    view_settings[VIEW_FILES].split = uint8_t(n / 1000 & 1);
    view_settings[VIEW_PALMTOP].split = uint8_t(n / 10000 & 1);
}

void load_configuration() {
    // The text's first character is above STATUS_DRAWN, so the status row treats it as a message
    // that stays until the next key.
    copy_text(status_message, ABOUT_LINE, STATUS_MESSAGE_SIZE);
    reset_load_values();

    uint16_t handle = 0;
    int found = -1;
    for (int i = 0; i < CONFIG_PATH_COUNT && found < 0; ++i)
        if (fs_open(&handle, CONFIG_PATHS[i]) == 0) found = i;
    std::strcpy(config_path, CONFIG_PATHS[found < 0 ? 0 : found]);
    // Without a file the values from reset_load_values stand, the path slots remain empty and the
    // icon table is not built.
    if (found < 0) return;

    config_reader_begin(handle);
    // Starting afresh on each load sends the first %A, %G and %J lines back to their first places.
    counters = LoadCounters{};
    while (config_reader.more == 1) {
        // The "%" counts only as a line's first character. The inner loop then skips the rest,
        // including a carriage return (0Dh), and stops at the line feed or at the 0 of the data's
        // end.
        if (config_read_char() == '%') handle_key(config_read_char());
        while (config_reader.current_char > 0x0A)
            config_read_char();
    }
    config_reader_end();

    complete_path_slots();
    build_icon_table();
}

// Forgets the reader's handle without closing it or releasing the work buffer, so no reader may be
// open at this point. View, list and link settings kept by other parts are not touched.
void reset_configuration() {
    config = ConfigSettings{};
    config_reader = ConfigReader{};
    counters = LoadCounters{};
    std::memset(config_path, 0, sizeof config_path);
    std::memset(token_buffer, 0, sizeof token_buffer);
    std::memset(&config_fields, 0, sizeof config_fields);
}
