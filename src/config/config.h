// KELVAR.ENV: where it is found, the buffered character reader that the configuration and
// the other text files are read through, the setting lines and every setting they hold.
#pragma once

#include <cstdint>

constexpr int CONFIG_PATH_COUNT = 4;
constexpr int PATH_SLOT_COUNT = 10;
constexpr int PATH_SLOT_SIZE = 31; // at most 30 characters
constexpr int TOKEN_SIZE = 81;     // at most 80 characters

// Path slots by number; each key that sets one is named alongside.
enum : int {
    SLOT_FILE_ICON_ARCHIVE_1 = 0,   // first %A
    SLOT_FOLDER_ICON_ARCHIVE_1 = 1, // first %G
    SLOT_FILE_ICON_ARCHIVE_2 = 2,   // later %A
    SLOT_FOLDER_ICON_ARCHIVE_2 = 3, // later %G
    SLOT_FILE_ICON_DIR = 4,         // %I
    SLOT_FOLDER_ICON_DIR = 5,       // %F
    SLOT_PALMTOP_DIR = 6,           // %Z
    SLOT_B = 7,                     // %B
    SLOT_WORK_DIR = 8,              // %T
    SLOT_REMOTE_DIR = 9,            // %$ (written without "*")
};

// Settings of the configuration that no other part keeps, with their start values.
struct ConfigSettings {
    char path_slots[PATH_SLOT_COUNT][PATH_SLOT_SIZE] = {};
    char editor_template[64] = {};
    char viewer_template[64] = {};
    char startup_template[117] = {};
    char startup_options[21] = {};
    char quit_template[31] = {};
    char quit_options[21] = {};
    char lzh_add_command[31] = {};
    char lzh_add_options[21] = {};
    char lzh_extract_command[31] = {};
    char lzh_extract_options[21] = {};
    char zip_program[31] = {};
    char zip_add_options[21] = {};
    char zip_delete_options[21] = {};
    char unzip_program[31] = {};
    char unzip_options[21] = {};
    uint8_t trash = 0;              // 1: Delete moves entries into the work directory
    uint8_t search_needs_shift = 0; // 1: letters start a quick search only with Shift
};
extern ConfigSettings config;

// Path slots by their other names.
extern char (&work_dir)[PATH_SLOT_SIZE];
extern char (&palmtop_dir)[PATH_SLOT_SIZE];
extern char (&remote_dir)[PATH_SLOT_SIZE];

// The file the configuration was read from, or the first of the four places when none
// could be opened.
extern char config_path[64];

// State of the one character reader.
struct ConfigReader {
    uint16_t handle = 0;
    uint16_t bytes_left = 0;
    uint16_t position = 0;
    uint8_t more = 1;
    uint8_t more_after_refill = 1;
    uint8_t current_char = 0; // the character returned last
};
extern ConfigReader config_reader;

// The last line read by read_line_token; also a scratch text for titles.
extern char token_buffer[TOKEN_SIZE];

// Fields of the rest of a setting line: "," options "," command "#" title.
struct ConfigFields {
    char options[21];
    char command[256];
    char title[80];
};
extern ConfigFields config_fields;

// Opens a file and starts the reader on it with the work buffer; returns the open's result
// (nothing is started when it fails).
int config_reader_open(const char *path);
// Starts the reader on a file already opened with fs_open.
void config_reader_begin(uint16_t handle);
// Releases the work buffer and closes the reader's file.
void config_reader_end();

// The next character of the open file (a tab reads as a space), 0 at the end of the data;
// also left in config_reader.current_char.
uint8_t config_read_char();

// Reads the rest of the current line into token_buffer: leading spaces skipped, at most 80
// characters; the line's end stays the reader's current character.
void read_line_token();

// read_line_token, then the token as a number in base 10 or 16 (FFFFh without digits).
uint16_t read_line_number(int base);

// Reads the options, command and title fields of the rest of a setting line into
// config_fields; the current character is the line's key character.
void read_config_fields();

// Applies a five-digit window display number: display modes of the left and right window
// and of the Palmtop view, split flags of the file and Palmtop views.
void apply_window_settings(uint16_t number);

// Finds, reads and applies the configuration file.
void load_configuration();

// Puts every configuration setting, the reader and config_path back to their start values.
void reset_configuration();
