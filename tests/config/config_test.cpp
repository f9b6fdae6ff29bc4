// Loading KELVAR.ENV from temporary drives: where it is found, the reader at buffer
// boundaries, the keys and their limits, and what a reload keeps.
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_state.h"
#include "app/menus.h"
#include "app/status_line.h"
#include "link/link_line.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "palmtop/dos_host.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"

namespace fs = std::filesystem;

namespace {

// Writes small KELVAR.ENV texts to temporary directories and checks the global settings that
// load_configuration() leaves behind. The fixture maps two of those directories as drives C: and
// A: and clears the shared state, since the settings, labels and link values are globals that the
// tests share. Most tests pass one text to load() and compare config, list_settings, view_settings
// and the path slots. The later ones drive the character reader directly, where each successful
// config_reader_open() is paired with config_reader_end(), and feed it lines far longer than its
// buffers.
class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kelvar-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "c" / "_DAT");
        fs::create_directories(root / "c" / "KELVAR");
        fs::create_directories(root / "a");
        system_manager_reset();
        dos_reset();
        reset_app_state();
        reset_file_list();
        reset_configuration();
        link_settings = LinkSettings{};
        // Loads do not clear the user key labels, and the "never set" check on the special labels
        // needs empty text to begin with. Both tables are therefore zeroed here, or a test could
        // see labels from one that ran before it in the same process.
        std::memset(special_item_text, 0, sizeof special_item_text);
        std::memset(user_key_label, 0, sizeof user_key_label);
        ASSERT_EQ(dos_map_drive('C', (root / "c").string()), 0);
        ASSERT_EQ(dos_map_drive('A', (root / "a").string()), 0);
    }
    // Runs even when a failed ASSERT leaves a test early, so the heap limit of 1 set by the reader
    // test cannot carry over into the next test.
    void TearDown() override {
        dos_reset();
        palmtop_set_heap_limit(0);
        fs::remove_all(root);
    }
    // Writes the configuration as C:\_DAT\KELVAR.ENV and loads it.
    void load(const std::string &text, const std::string &place = "c/_DAT") {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded. Binary mode keeps "\r\n" and control bytes exactly as the
        // test wrote them. A file written by an earlier call in another place stays there.
        std::ofstream(root / place / "KELVAR.ENV", std::ios::binary) << text;
        load_configuration();
    }
    fs::path root;
};

// The settings are first moved away from their reset values, so the checks can tell a reset from a
// value that was never touched. With no file found, the sort key, parent entry and hidden flag go
// back, the editor template stays, and the path slots stay empty instead of being completed with a
// directory.
TEST_F(ConfigTest, MissingFileKeepsResetValuesAndNamesTheFirstPlace) {
    view_settings[VIEW_FILES].sort_key = SORT_DATE;
    list_settings.parent_entry = 1;
    set_show_hidden_flag(SHOW_HIDDEN);
    std::strcpy(config.editor_template, "kept");
    load_configuration();
    EXPECT_STREQ(config_path, "C:\\KELVAR\\KELVAR.ENV");
    EXPECT_STREQ(status_message, "Kelvar R.10CP1");
    EXPECT_EQ(view_settings[VIEW_FILES].sort_key, SORT_OFF);
    EXPECT_EQ(list_settings.parent_entry, 0);
    EXPECT_EQ(show_hidden_flag(), 0);
    EXPECT_EQ(app.reread_pending, 1);
    EXPECT_STREQ(config.editor_template, "kept");
    for (const char *slot : config.path_slots)
        EXPECT_STREQ(slot, "");
    EXPECT_EQ(heap_used_bytes(), 0u);
}

// The files are added from the last place to the first and none is removed, so each load finds one
// more candidate and must prefer the new one: A:\_DAT, then C:\_DAT, then C:\KELVAR. The relative
// name after %B shows that completion uses the directory of the file that was really read.
TEST_F(ConfigTest, PlacesAreTriedInOrder) {
    fs::create_directories(root / "a" / "_DAT");
    std::ofstream(root / "a" / "_DAT" / "KELVAR.ENV") << "%B LAST\n";
    load_configuration();
    EXPECT_STREQ(config_path, "A:\\_DAT\\KELVAR.ENV");
    EXPECT_STREQ(config.path_slots[SLOT_B], "A:\\_DAT\\LAST");

    load("%B MIDDLE\n", "c/_DAT");
    EXPECT_STREQ(config_path, "C:\\_DAT\\KELVAR.ENV");
    load("%B FIRST\n", "c/KELVAR");
    EXPECT_STREQ(config_path, "C:\\KELVAR\\KELVAR.ENV");
    EXPECT_STREQ(config.path_slots[SLOT_B], "C:\\KELVAR\\FIRST");
    EXPECT_EQ(dos_open_handles(-1), 0);
}

// Only a first field of "0" turns trash off; an empty field or "x" leaves it at 1. The directory
// is put in upper case and loses its trailing blanks. The last case shows the length limit: "C:\"
// is 3 characters, the alphabet 26 and the "0" one more, which makes the 30 that are kept.
TEST_F(ConfigTest, WorkDirectoryAndTrash) {
    const struct {
        const char *line;
        const char *work_dir;
        uint8_t trash;
    } cases[] = {
        {"%T,0,C:\\TMP\r\n", "C:\\TMP", 0},
        {"%T,,C:\\TMP\r\n", "C:\\TMP", 1},
        {"%t,x,c:\\trash   \r\n", "C:\\TRASH", 1},
        {"%T,0,C:\\"
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n",
         "C:\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0", 0},
    };
    for (const auto &c : cases) {
        load(c.line);
        EXPECT_STREQ(work_dir, c.work_dir) << c.line;
        EXPECT_EQ(config.trash, c.trash) << c.line;
    }
}

// The options before the program are kept as a prefix with their blanks removed, so " a b "
// becomes "ab,", while "0r" leaves no prefix. Empty fields before the program are skipped, and the
// "#Title" part is dropped. The line without commas must give an empty text although the case
// before it left "x,VIEW.EXE".
TEST_F(ConfigTest, EditorAndViewerTemplates) {
    const struct {
        const char *line;
        const char *viewer;
    } cases[] = {
        {"%V,,VIEW.EXE %p%c\r\n", "VIEW.EXE %p%c"},
        {"%V,x,VIEW.EXE\r\n", "x,VIEW.EXE"},
        {"%V VIEW.EXE\r\n", ""},
        {"%V,0r,VIEW.EXE\r\n", "VIEW.EXE"},
        {"%V, a b ,  ,, VIEW.EXE  #Title\r\n", "ab,VIEW.EXE"},
    };
    for (const auto &c : cases) {
        load(c.line);
        EXPECT_STREQ(config.viewer_template, c.viewer) << c.line;
    }
    // 100 characters are cut to 63, with the terminator after them.
    load("%E,," + std::string(100, 'e') + "\n");
    EXPECT_EQ(std::strlen(config.editor_template), 63u);
}

// The decimal digits are read separately: in 201 the hundreds digit selects LINK_X1, the tens
// digit 0 leaves half_rate off and the units digit 1 gives speed 3. Units of 0, 1 and 2 give
// speeds 1, 3 and 5. Link settings survive a reload, so "none" also proves that a line without a
// number writes its defaults over the values left by 201.
TEST_F(ConfigTest, LinkSettingsFromX) {
    const struct {
        const char *line;
        uint16_t mode, half_rate, speed;
    } cases[] = {
        {"%X 12\n", LINK_WIDE, 1, 5},   {"%X 201\n", LINK_X1, 0, 3},
        {"%X none\n", LINK_WIDE, 0, 1}, {"%X 110\n", LINK_NARROW, 1, 1},
        {"%X 40000\n", 0, 1, 1}, // reads as -25536: still a valid mode
        {"%X 65535\n", 0, 0, 1},
    };
    for (const auto &c : cases) {
        load(c.line);
        EXPECT_EQ(link_settings.link_mode, c.mode) << c.line;
        EXPECT_LT(link_settings.link_mode, 3) << c.line;
        EXPECT_EQ(link_settings.half_rate, c.half_rate) << c.line;
        EXPECT_EQ(link_settings.link_speed, c.speed) << c.line;
    }
}

// Each digit of the number sets one thing; the thousands digit, 1 in 1210 and 0 in 10021, is the
// split of VIEW_FILES. The number describes left and right halves, while the program holds an
// active and a saved window, so list_settings.side decides which window receives which half.
TEST_F(ConfigTest, WindowSettingsFollowTheSideFlag) {
    load("%W 1210\n");
    EXPECT_EQ(active_window.display_mode, DISPLAY_ICONS); // left half
    EXPECT_EQ(saved_window.display_mode, DISPLAY_NAMES);  // right half
    EXPECT_EQ(view_settings[VIEW_PALMTOP].display_mode, DISPLAY_DETAILS);
    EXPECT_EQ(view_settings[VIEW_FILES].split, 1);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].split, 0);

    // With side 1 the active window is the right half, so the left half's mode must now land in
    // saved_window.
    list_settings.side = 1;
    apply_window_settings(10021);
    EXPECT_EQ(saved_window.display_mode, DISPLAY_NAMES); // left half
    EXPECT_EQ(active_window.display_mode, DISPLAY_DETAILS);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].display_mode, DISPLAY_ICONS);
    EXPECT_EQ(view_settings[VIEW_FILES].split, 0);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].split, 1);

    // For a digit of 9 that means a display mode of 9 % 3 = 0 and a split bit of 9 & 1 = 1, so an
    // out-of-range digit still gives a valid setting.
    apply_window_settings(59999); // every digit is taken modulo 3 or as one bit
    EXPECT_EQ(active_window.display_mode, 0);
    EXPECT_EQ(view_settings[VIEW_FILES].split, 1);
}

// Here too the numbers are taken apart by digit. 1312 splits into 12 for VIEW_FILES and 13 for
// VIEW_PALMTOP, each a reverse digit followed by a sort key, and 21 gives date format 2 and free
// space 1.
TEST_F(ConfigTest, NumericListSettings) {
    load("%P 111\n%Y 21\n%N 3\n%S 1312\n");
    EXPECT_EQ(list_settings.upper_case_names, 1);
    EXPECT_EQ(show_hidden_flag(), SHOW_HIDDEN);
    EXPECT_EQ(list_settings.parent_entry, 1);
    EXPECT_EQ(list_settings.date_format, 2);
    EXPECT_EQ(list_settings.free_space, 1);
    EXPECT_EQ(config.search_needs_shift, 1);
    EXPECT_EQ(view_settings[VIEW_FILES].sort_key, 2);
    EXPECT_EQ(view_settings[VIEW_FILES].reverse, 1);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].sort_key, 3);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].reverse, 1);

    // The units digit of %P is the parent entry, so 2 sets only that and the two flags above it
    // fall back to 0.
    load("%P 2\n%Y 256\n");
    EXPECT_EQ(list_settings.upper_case_names, 0);
    EXPECT_EQ(show_hidden_flag(), 0);
    EXPECT_EQ(list_settings.parent_entry, 2);
    EXPECT_EQ(list_settings.free_space, 0); // 256 taken modulo 256
}

// A name without a drive is completed with the directory of the configuration file, and one with a
// drive keeps its own; both end in upper case. The first %A fills archive slot 1 and each later
// one overwrites slot 2, so THIRD.ZIP replaces SECOND.ZIP. A slot that no line sets ends as the
// bare directory, not as an empty text.
TEST_F(ConfigTest, PathSlotsCompleteAgainstTheConfigurationDirectory) {
    load("%I ICONS\r\n%F d:\\ic\r\n%A first.zip\r\n%A second.zip\r\n%A third.zip\r\n"
         "%G g1\r\n%g g2\r\n%Z palm\r\n%$ C:\\REMOTE\r\n");
    EXPECT_STREQ(config.path_slots[SLOT_FILE_ICON_DIR], "C:\\_DAT\\ICONS");
    EXPECT_STREQ(config.path_slots[SLOT_FOLDER_ICON_DIR], "D:\\IC");
    EXPECT_STREQ(config.path_slots[SLOT_FILE_ICON_ARCHIVE_1], "C:\\_DAT\\FIRST.ZIP");
    EXPECT_STREQ(config.path_slots[SLOT_FILE_ICON_ARCHIVE_2], "C:\\_DAT\\THIRD.ZIP");
    EXPECT_STREQ(config.path_slots[SLOT_FOLDER_ICON_ARCHIVE_1], "C:\\_DAT\\G1");
    EXPECT_STREQ(config.path_slots[SLOT_FOLDER_ICON_ARCHIVE_2], "C:\\_DAT\\G2");
    EXPECT_STREQ(palmtop_dir, "C:\\_DAT\\PALM");
    EXPECT_STREQ(remote_dir, "C:\\REMOTE");
    EXPECT_STREQ(config.path_slots[SLOT_B], "C:\\_DAT\\"); // never set
    EXPECT_STREQ(work_dir, "C:\\_DAT\\");

    // The completed path is cut to 30 characters: "C:\_DAT\" takes 8, which leaves room for 22 of
    // the 40 letters.
    load("%B " + std::string(40, 'b') + "\n");
    EXPECT_STREQ(config.path_slots[SLOT_B], ("C:\\_DAT\\" + std::string(22, 'B')).c_str());
}

// The digit after "%" is the key number, with 0 standing for the tenth, so %3 fills index 2 and %0
// index 9. Text and key name together fill 27 visible columns: 19 + 8 for Shift+F1, 18 + 9 for
// Shift+F10. An "&" takes a byte but no column, which is why the Backup label has Shift at 20 and
// not 19.
TEST_F(ConfigTest, SpecialMenuLabels) {
    load("%3,,cmd#&Backup\r\n%0,,x#Tenth\r\n%1,,x#" + std::string(40, 'L') +
         "\r\n"
         "%2,,x#&a&b&c\r\n%4,,x\r\n");
    EXPECT_STREQ(special_item_text[2], "&Backup             Shift+F3");
    EXPECT_EQ(std::string(special_item_text[2]).find("Shift"), 20u);
    EXPECT_STREQ(special_item_text[9], "Tenth             Shift+F10");
    EXPECT_STREQ(special_item_text[0], (std::string(19, 'L') + "Shift+F1").c_str());
    // More than one "&" cannot push the label out of its 29 bytes.
    EXPECT_LE(std::strlen(special_item_text[1]), 28u);
    EXPECT_EQ(std::string(special_item_text[1]).substr(0, 6), "&a&b&c");
    EXPECT_EQ(std::string(special_item_text[1]).substr(std::strlen(special_item_text[1]) - 8),
              "Shift+F2");
    EXPECT_STREQ(special_item_text[3], (std::string(19, ' ') + "Shift+F4").c_str());
    EXPECT_STREQ(special_item_text[5], ""); // never set
}

TEST_F(ConfigTest, UserKeyLabelsStopAtForty) {
    std::string text;
    // One line more than there are labels. The last, L40long, has to be dropped, so index 39 still
    // reads L39long.
    for (int i = 0; i < 41; ++i)
        text += "%J,,x#L" + std::to_string(i) + "long\r\n";
    load(text);
    EXPECT_STREQ(user_key_label[0], "L0long");
    EXPECT_STREQ(user_key_label[12], "L12long"); // cut to 7 characters
    EXPECT_STREQ(user_key_label[39], "L39long");
    load("%J,,x#again\n");
    EXPECT_STREQ(user_key_label[0], "again"); // each load counts from the first label
    EXPECT_STREQ(user_key_label[1], "L1long");
}

// The place of each part depends on the key: %C and %U take the command from behind the "#" and
// ignore the field before it, %Q finds its delete options there, and %H drops that part. In the %O
// line the blank field is skipped and the trailing blanks go, but the blank inside "start cmd"
// stays.
TEST_F(ConfigTest, ArchiverAndCommandTexts) {
    load("%C,a-o,x#lha a\n%U,e,x#lha e\n%Q,-a,pkzip#-d\n%R,-o,pkunzip\n"
         "%O,s,  ,start cmd  \n%H,q,quit cmd#ignored\n");
    EXPECT_STREQ(config.lzh_add_options, "a-o");
    EXPECT_STREQ(config.lzh_add_command, "lha a");
    EXPECT_STREQ(config.lzh_extract_options, "e");
    EXPECT_STREQ(config.lzh_extract_command, "lha e");
    EXPECT_STREQ(config.zip_program, "pkzip");
    EXPECT_STREQ(config.zip_add_options, "-a");
    EXPECT_STREQ(config.zip_delete_options, "-d");
    EXPECT_STREQ(config.unzip_program, "pkunzip");
    EXPECT_STREQ(config.unzip_options, "-o");
    EXPECT_STREQ(config.startup_template, "start cmd");
    EXPECT_STREQ(config.startup_options, "s");
    EXPECT_STREQ(config.quit_template, "quit cmd");
    EXPECT_STREQ(config.quit_options, "q");
}

TEST_F(ConfigTest, ReloadResetsSomeAndKeepsOthers) {
    load("%S 11\n%P 1\n%E,,EDIT %p\n%Z PALM\n%X 12\n");
    EXPECT_EQ(view_settings[VIEW_FILES].sort_key, 1);
    // This text names none of the settings checked below, so what changed was reset by the load
    // itself and what stands was kept from the first one.
    load("%B x\n");
    EXPECT_EQ(view_settings[VIEW_FILES].sort_key, 0); // reset at every load
    EXPECT_EQ(view_settings[VIEW_FILES].reverse, 0);
    EXPECT_EQ(list_settings.parent_entry, 0);
    EXPECT_STREQ(palmtop_dir, "C:\\_DAT\\");         // slots start empty again
    EXPECT_STREQ(config.editor_template, "EDIT %p"); // kept from the last load
    EXPECT_EQ(link_settings.link_speed, 5);
    EXPECT_EQ(app.reread_pending, 1);
}

TEST_F(ConfigTest, ReaderAtExactBufferMultiples) {
    palmtop_set_heap_limit(1); // the 200-byte scratch area is the buffer
    // 400 bytes are exactly two full buffers, so the end of the file shows only when a further
    // refill brings nothing. Reads beyond it must go on returning 0.
    std::string data(400, 'x');
    std::ofstream(root / "c" / "R.TXT", std::ios::binary) << data;
    ASSERT_EQ(config_reader_open("C:\\R.TXT"), 0);
    ASSERT_EQ(copy_buffer_size, SCRATCH_AREA_SIZE);
    std::string read;
    for (int i = 0; i < 400; ++i)
        read += char(config_read_char());
    EXPECT_EQ(read, data);
    EXPECT_EQ(config_read_char(), 0);
    EXPECT_EQ(config_read_char(), 0);
    EXPECT_EQ(config_reader.more, 0);
    EXPECT_EQ(config_read_char(), 0);
    EXPECT_EQ(config_reader.current_char, 0);
    config_reader_end();
    EXPECT_EQ(dos_open_handles(-1), 0);

    // A whole configuration whose size is a multiple of the buffer is read to its end.
    std::string text = "%B first\n";
    const std::string last = "%Z palm\n";
    // The padding brings the text to 400 bytes: 9 for the first line, 382 blanks with their line
    // feed, and 8 for the last line. The %Z line thus ends on the last byte of the second buffer
    // and would be lost if a full block were taken for the end.
    text += std::string(400 - text.size() - last.size() - 1, ' ') + "\n" + last;
    ASSERT_EQ(text.size(), 400u);
    load(text);
    EXPECT_STREQ(palmtop_dir, "C:\\_DAT\\PALM");
    EXPECT_STREQ(config.path_slots[SLOT_B], "C:\\_DAT\\FIRST");
}

TEST_F(ConfigTest, ReaderTabsAndEmptyFile) {
    std::ofstream(root / "c" / "T.TXT", std::ios::binary) << "a\tb";
    ASSERT_EQ(config_reader_open("C:\\T.TXT"), 0);
    EXPECT_EQ(config_read_char(), 'a');
    EXPECT_EQ(config_read_char(), ' ');
    EXPECT_EQ(config_read_char(), 'b');
    EXPECT_EQ(config_read_char(), 0);
    EXPECT_EQ(config_reader.more, 0);
    config_reader_end();

    // An empty file opens successfully and gives 0 at once, unlike a missing one, for which the
    // open itself fails.
    std::ofstream(root / "c" / "E.TXT", std::ios::binary) << "";
    ASSERT_EQ(config_reader_open("C:\\E.TXT"), 0);
    EXPECT_EQ(config_read_char(), 0);
    EXPECT_EQ(config_read_char(), 0);
    EXPECT_EQ(config_reader.more, 0);
    config_reader_end();
    EXPECT_NE(config_reader_open("C:\\NONE.TXT"), 0);
}

// A token loses its leading blanks but keeps the trailing ones, and reading stops with the line's
// end character in current_char. After "\r" the line feed is still unread and must be taken by
// hand, or the next token would start on it. The 100 z's are cut to 80, yet the whole line is
// consumed, since current_char is the line feed after them.
TEST_F(ConfigTest, LineTokensAndNumbers) {
    std::ofstream(root / "c" / "L.TXT", std::ios::binary) << "   hello world  \r\n"
                                                          << std::string(100, 'z') << "\nFF\n\x01";
    ASSERT_EQ(config_reader_open("C:\\L.TXT"), 0);
    read_line_token();
    EXPECT_STREQ(token_buffer, "hello world  ");
    EXPECT_EQ(config_reader.current_char, '\r');
    config_read_char(); // the line feed
    read_line_token();
    EXPECT_EQ(std::string(token_buffer), std::string(80, 'z'));
    EXPECT_EQ(config_reader.current_char, '\n');
    EXPECT_EQ(read_line_number(16), 0xFF);
    EXPECT_EQ(read_line_number(10), 0xFFFF); // an empty token at the 01h
    config_reader_end();
}

TEST_F(ConfigTest, OverlongAndBinaryLinesStayInTheirBuffers) {
    std::string text;
    text += "%O,," + std::string(600, 'o') + "#" + std::string(300, 't') + "\n";
    text += "%C," + std::string(50, 'p') + "," + std::string(50, 'c') + "#" + std::string(90, 't') +
            "\n";
    text += "%J,,x#" + std::string(50, 'j') + "\n";
    text += "%5,," + std::string(300, 'c') + "#" + std::string(100, '&') + "\n";
    text += "%I " + std::string(200, 'i') + "\n";
    // Every byte value, in lines that begin with "%" and every key.
    unsigned seed = 12345;
    for (int line = 0; line < 200; ++line) {
        text += '%';
        // The first 64 lines take their key from the string; the others use their own number, 64
        // to 199, so key bytes above 127 occur too.
        text += char(line < 64
                         ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ$abcdefghijklmnopqrstuvwxyz,#"[line]
                         : line);
        for (int i = 0; i < 150; ++i) {
            seed = seed * 1103515245 + 12345;
            // Takes bits 16 to 23, because the low bits of such a generator repeat after short
            // periods. A byte can come out as a line feed and end the line early.
            text += char(seed >> 16);
        }
        text += '\n';
    }
    load(text);
    EXPECT_LE(std::strlen(config.startup_template), 116u);
    EXPECT_LE(std::strlen(config.lzh_add_options), 20u);
    EXPECT_LE(std::strlen(config.lzh_add_command), 30u);
    for (const char *label : user_key_label)
        EXPECT_LE(std::strlen(label), 7u);
    // strnlen() stops at the 29 bytes of a label, so a lost terminator shows as 29 and fails the
    // check instead of reading on into the next label. The slots below are checked the same way
    // with 31 bytes.
    for (const char *label : special_item_text)
        EXPECT_LE(strnlen(label, 29), 28u);
    for (const char *slot : config.path_slots)
        EXPECT_LE(strnlen(slot, 31), 30u);
    EXPECT_LT(link_settings.link_mode, 3);
    EXPECT_LT(list_settings.date_format, 4);
    EXPECT_EQ(dos_open_handles(-1), 0);
    EXPECT_EQ(heap_used_bytes(), 0u);
}

} // namespace
