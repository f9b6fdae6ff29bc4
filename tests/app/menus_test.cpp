// The menu bar and pull-downs chosen through the System Manager's menu: each item's text, the
// keys it pushes into the BIOS keyboard buffer, and the items that act directly (Sort, Remote,
// Quit); and the F-key label rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "app/menus.h"
#include "app/objects.h"
#include "config/config.h"
#include "link/link_settings.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/window_pair.h"
#include "palmtop/dos_host.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace {

// BIOS key words hold the scan code in the high byte and the character in the low byte. The cursor
// keys have no character, so their low byte is 0, while Enter is scan code 0x1C with carriage
// return, 0x0D.
constexpr uint16_t WORD_RIGHT = 0x4D00;
constexpr uint16_t WORD_DOWN = 0x5000;
constexpr uint16_t WORD_ENTER = 0x1C0D;

// This is a plain substring search over the whole screen dump: it tells that the text is somewhere
// on the screen, not where.
bool screen_now_contains(const std::string &text) {
    return screen_text_dump().find(text) != std::string::npos;
}

// The menus, windows and settings under test are program-wide, so SetUp puts them back before each
// test; otherwise a check mark or a waiting key could carry over from one test to the next.
class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        // The resets come first and the two open messages last, so that the frame and then the
        // main window open on fresh state. A test that needs other settings changes them after
        // this has run.
        system_manager_reset();
        reset_app_state();
        reset_menu_state();
        reset_object_state();
        reset_event_loop();
        link_settings = LinkSettings{};
        reset_file_list();
        refix_far_pointers();
        sm_send(&frame_object, MSG_OPEN, 0, 0);
        sm_send(&main_window, MSG_OPEN, 1, 0);
    }

    // Chooses item `item` of bar item `bar` (item -1: the bar item itself) with the cursor keys
    // and Enter, as a user would after pressing the Menu key.
    void choose(int bar, int item) {
        // The keys are queued before the Menu key is sent, because the menu has run to its end by
        // the time sm_send returns. The first Down enters the pull-down at item 0 and each further
        // one moves an item on, so choose(1, 2) queues one Right, three Downs and Enter, and
        // choose(8, -1) queues eight Rights and Enter.
        for (int i = 0; i < bar; ++i)
            bios_push_key(WORD_RIGHT);
        if (item >= 0) {
            bios_push_key(WORD_DOWN);
            for (int i = 0; i < item; ++i)
                bios_push_key(WORD_DOWN);
        }
        bios_push_key(WORD_ENTER);
        sm_send(&main_window, MSG_KEY, KEY_MENU, 0);
        // A failure here leaves only this helper, not the calling test, since a fatal gtest
        // assertion just returns from the function it stands in.
        ASSERT_EQ(menu_is_open(), 0);
    }

    // Takes every key word waiting in the BIOS keyboard buffer.
    static std::vector<uint16_t> waiting_keys() {
        // The flag, not the word, tells when the buffer is empty, so the word of the last call is
        // dropped. Reading also drains the buffer, which lets the next choose start with no keys
        // left over from this one.
        std::vector<uint16_t> words;
        int taken = 1;
        while (true) {
            uint16_t word = keyboard_take_word(&taken);
            if (!taken) break;
            words.push_back(word);
        }
        return words;
    }
};

// One menu item with the text it must show and the key words that must be waiting after it is
// chosen.
struct PushCase {
    int bar;
    int item; // -1: the bar item itself
    const char *text;
    // Keys without a character are given as a scan code with a zero low byte, such as 0x3C00 for
    // F2; character keys are given as the bare character, such as 0x2C for the comma. The order
    // matters where an item pushes two words, as Extra Title does.
    std::vector<uint16_t> keys; // key words pushed, in order
};

// Items that push no key, such as Exit, the Sort items and Quit, are left to other tests. The
// Special items are sampled at 0, 4 and 9: their scan code is 0x54 plus the item, so item 4 gives
// 0x5800 and item 9 gives 0x5D00. Their texts are empty here because no label has been configured.
const PushCase PUSH_CASES[] = {
    {0, 1, "&Copy...        F2", {0x3C00}},
    {0, 2, "&Move...        F3", {0x3D00}},
    {0, 3, "&Delete...     Del", {0x5300}},
    {0, 4, "Re&name...      F6", {0x4000}},
    {0, 5, "Crea&te Dir...  F5", {0x3F00}},
    {0, 6, "&Extra Name...   ,", {0x2C}},
    {0, 7, "Att&ribute...    +", {0x2B}},
    {0, 8, "Copy &As...      %", {0x25}},
    {0, 9, "&Link...         -", {0x2D}},
    {1, 0, "File &Edit        F9", {0x4300}},
    {1, 1, "Cu&t             Cut", {0xD400}},
    {1, 2, "&Copy           Copy", {0xD500}},
    {1, 3, "&Paste...      Paste", {0xD600}},
    {1, 4, "&Mark Item     Space", {0x20}},
    {1, 5, "&Reverse Marks     *", {0x2A}},
    {1, 6, "C&lear Marks       /", {0x2F}},
    {1, 7, "&Order...          `", {0x60}},
    {1, 9, "Customi&ze        F7", {0x4100}},
    {1, 10, "&Dos...          F10", {0x4400}},
    {2, 0, "File &View           F8", {0x4200}},
    {2, 1, "View &Up            Esc", {0x1B}},
    {2, 2, "&Filter...           F4", {0x3E00}},
    {2, 3, "Window &Mode       Zoom", {0xD000}},
    {2, 4, "&Other Window       Tab", {0x09}},
    {2, 5, "&Split Window Shift+Tab", {0x0F00}},
    {2, 6, "&Hidden        Ctrl+Tab", {0x9400}},
    {2, 7, "&Extra Title... Shift+,", {0x7E83, 0x2C}},
    {2, 8, "&Copy Window          =", {0x3D}},
    {2, 9, "S&wap Window          ~", {0x7E}},
    {2, 10, "&Disk Space           }", {0x7D}},
    {3, 0, "", {0x5400}},
    {3, 4, "", {0x5800}},
    {3, 9, "", {0x5D00}},
    {5, 0, "&Palmtop  0", {0x30}},
    {5, 1, "Drive &A  1", {0x31}},
    {5, 2, "Drive &C  3", {0x33}},
    {5, 3, "Drive &D  4", {0x34}},
    {5, 4, "Drive &E  5", {0x35}},
    {5, 5, "Drive &F  6", {0x36}},
    {8, -1, "&Help", {0x3B00}},
};

// Use this only for bar items that have a pull-down, the first MENU_BAR_SUBMENUS of them. The cast
// takes away the const of the stored pointer; the menus it leads to are the program's own arrays.
MenuItem *pull_down(int bar) {
    return static_cast<MenuItem *>(const_cast<void *>(menu_bar[bar].submenu.offset));
}

TEST_F(Menus, EachKeyItemShowsItsTextAndPushesItsKey) {
    for (const PushCase &c : PUSH_CASES) {
        SCOPED_TRACE("bar " + std::to_string(c.bar) + " item " + std::to_string(c.item));
        // For item -1 the bar record itself is compared, and pull_down is not called, as Help has
        // no submenu.
        const MenuItem &item = c.item < 0 ? menu_bar[c.bar] : pull_down(c.bar)[c.item];
        EXPECT_STREQ(far_text(item.text), c.text);
        choose(c.bar, c.item);
        EXPECT_EQ(waiting_keys(), c.keys);
        // The flag is cleared after each case, so that the next case has to set it again itself.
        EXPECT_EQ(app.key_stuffed, 0xFF);
        app.key_stuffed = 0;
    }
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
}

TEST_F(Menus, BarAndPullDownsHoldTheirItemsInOrder) {
    const char *bar[] = {"&File",  "&Edit",   "&View", "&Special", "S&ort",
                         "&Drive", "&Remote", "&Quit", "&Help"};
    // The expected texts must number MENU_BAR_ITEMS. The items with a pull-down come first on the
    // bar, so a single comparison of the index tells which flag to expect.
    for (int i = 0; i < MENU_BAR_ITEMS; ++i) {
        EXPECT_STREQ(far_text(menu_bar[i].text), bar[i]);
        EXPECT_EQ(menu_bar[i].flags == MENU_SUBMENU, i < MENU_BAR_SUBMENUS) << i;
    }
    MenuItem *menus[] = {file_menu, edit_menu, view_menu, special_menu, sort_menu, drive_menu};
    const int counts[] = {FILE_MENU_ITEMS,    EDIT_MENU_ITEMS, VIEW_MENU_ITEMS,
                          SPECIAL_MENU_ITEMS, SORT_MENU_ITEMS, DRIVE_MENU_ITEMS};
    // The record just after the last counted item must be all zero, as it marks the end of the
    // menu. Each array therefore holds one record more than its item count.
    for (int m = 0; m < MENU_BAR_SUBMENUS; ++m) {
        EXPECT_EQ(pull_down(m), menus[m]);
        const MenuItem &end = menus[m][counts[m]];
        EXPECT_TRUE(!end.text && !end.handler && !end.submenu.offset && !end.flags) << m;
    }
    EXPECT_STREQ(far_text(file_menu[FILE_ITEM_OPEN].text), "&Open        Enter");
    // This compares addresses, not characters: the item must point at the file_open_text buffer
    // itself, so that a change to the buffer shows in the menu.
    EXPECT_EQ(far_text(file_menu[FILE_ITEM_OPEN].text), file_open_text);
    EXPECT_STREQ(far_text(file_menu[10].text), "E&xit");
    EXPECT_STREQ(far_text(edit_menu[8].text), "Create &Space");
    // The Order item: its text padded to 19 characters, then the grave accent.
    EXPECT_EQ(std::strlen(far_text(edit_menu[7].text)), 20u);
    const char *sort[] = {"&Off", "&Name", "&Type", "&Size", "&Date", "&Reverse"};
    for (int i = 0; i < SORT_MENU_ITEMS; ++i)
        EXPECT_STREQ(far_text(sort_menu[i].text), sort[i]);
    EXPECT_EQ(view_menu[VIEW_ITEM_HIDDEN].flags, 0);
}

TEST_F(Menus, SpecialItemsShowTheConfiguredLabels) {
    // The label is written after the windows have opened, and the item shows it with no further
    // call, because its text pointer leads to this buffer.
    std::strcpy(special_item_text[2], "&Backup              Shift+F3");
    EXPECT_STREQ(far_text(special_menu[2].text), "&Backup              Shift+F3");
    EXPECT_STREQ(far_text(special_menu[3].text), "");
}

// The Sort items on a directory of a real drive: each one re-reads the window in the new order.
class MenusOnDrive : public Menus {
  protected:
    // The base SetUp must run first, since the directory is read into windows it has opened.
    // mkdtemp writes the unique name over the X characters, which is why the pattern is a writable
    // array.
    void SetUp() override {
        Menus::SetUp();
        char pattern[] = "/tmp/kelvar-menus-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        dos_reset();
        reset_configuration();
        reset_navigation();
        reset_window_pair();
        reset_listing();
        ASSERT_EQ(dos_map_drive('C', root), 0);
        // Sizes 30, 10, 20, 5: the directory order differs from the size order both ways.
        const std::pair<const char *, int> files[] = {
            {"A.TXT", 30}, {"README.TXT", 10}, {"Z.TXT", 20}, {"B.TXT", 5}};
        // Each stream is a temporary that closes at the end of its statement, so every file has
        // its full size on disk before the directory is read.
        for (const auto &file : files)
            std::ofstream(root + "/" + file.first) << std::string(size_t(file.second), 'x');
        sm_set_focus(&main_window);
        app.just_resumed = 0;
        char path[] = "C:\\";
        go_to_directory(path);
        refresh_windows(1);
    }
    void TearDown() override {
        dos_reset();
        std::filesystem::remove_all(root);
    }
    // The file names of the active window in slot order, the end entry left out.
    static std::vector<std::string> names() {
        std::vector<std::string> list;
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
            if (file_entries[slot].name[0]) list.push_back(file_entries[slot].name);
        return list;
    }
    // Moves the cursor onto `name` as a cursor key does, the history keeping its offset.
    static void put_cursor_on(const char *name) {
        // If no slot has the name, the cursor stays where it was and the assertion below reports
        // it. The history offset counts from the window's first slot, not from slot 0 of the
        // store.
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
            if (std::strcmp(file_entries[slot].name, name) == 0) active_window.cursor = int16_t(slot);
        ASSERT_STREQ(file_entries[active_window.cursor].name, name);
        navigation.history[0].cursor_offset =
            uint16_t(active_window.cursor - active_window.first_slot);
    }
    std::string root;
};

TEST_F(MenusOnDrive, SortItemsMoveTheCheckMarkAndReReadTheWindow) {
    ASSERT_EQ(names().size(), 4u);
    EXPECT_EQ(sort_menu[0].flags, MENU_CHECKED);
    EXPECT_EQ(sort_menu[SORT_ITEM_REVERSE].flags, MENU_CHECKABLE);

    // The cursor rests on README.TXT and is found there again after the re-read.
    put_cursor_on("README.TXT");
    // The item's index is also the sort key it sets: item 3 gives key 3, ordering the files as 5,
    // 10, 20 and 30 bytes.
    choose(4, 3); // "&Size"
    EXPECT_EQ(view_settings[VIEW_FILES].sort_key, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"B.TXT", "README.TXT", "Z.TXT", "A.TXT"}));
    EXPECT_STREQ(file_entries[active_window.cursor].name, "README.TXT");
    EXPECT_STREQ(list_settings.cursor_return_name, ""); // taken by the re-read
    // Exactly one of the keys carries the check mark. Reverse is left out, as it is switched on
    // and off independently of them.
    for (int k = 0; k < SORT_ITEM_REVERSE; ++k)
        EXPECT_EQ(sort_menu[k].flags, k == 3 ? MENU_CHECKED : 0) << k;
    EXPECT_TRUE(waiting_keys().empty());

    // Z.TXT is third in size order and second once reversed, so the cursor can only stay on it if
    // it is found again by name, not by slot.
    put_cursor_on("Z.TXT");
    choose(4, SORT_ITEM_REVERSE);
    EXPECT_EQ(view_settings[VIEW_FILES].reverse, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.TXT", "Z.TXT", "README.TXT", "B.TXT"}));
    EXPECT_STREQ(file_entries[active_window.cursor].name, "Z.TXT");
    EXPECT_EQ(sort_menu[SORT_ITEM_REVERSE].flags, MENU_CHECKABLE | MENU_CHECKED);
    EXPECT_EQ(sort_menu[3].flags, MENU_CHECKED);

    // Choosing Reverse again switches it off. The cursor is not placed anew, so it must have
    // followed Z.TXT through both re-reads.
    choose(4, SORT_ITEM_REVERSE);
    EXPECT_EQ(view_settings[VIEW_FILES].reverse, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"B.TXT", "README.TXT", "Z.TXT", "A.TXT"}));
    EXPECT_STREQ(file_entries[active_window.cursor].name, "Z.TXT");
    EXPECT_EQ(sort_menu[SORT_ITEM_REVERSE].flags, MENU_CHECKABLE);
}

TEST_F(Menus, SortItemsInThePalmtopViewChangeItsOrderOnly) {
    // In the Palmtop view the Palmtop view's order changes; the file view keeps its own.
    view_settings[VIEW_FILES].sort_key = 3;
    view = VIEW_PALMTOP;
    active_window.cursor = -1; // no entry chosen yet: nothing to return to
    choose(4, 2);              // "&Type"
    EXPECT_EQ(view_settings[VIEW_PALMTOP].sort_key, 2);
    EXPECT_EQ(view_settings[VIEW_FILES].sort_key, 3);
    EXPECT_STREQ(list_settings.cursor_return_name, "");
    // The check mark shows the Palmtop view's key 2, although the file view still holds key 3.
    EXPECT_EQ(sort_menu[2].flags, MENU_CHECKED);
    EXPECT_EQ(sort_menu[0].flags, 0);
}

TEST_F(Menus, QuitAndExitEndTheRun) {
    choose(7, -1);
    EXPECT_EQ(app.quit_requested, 1);
    // Clearing the flag between the two choices makes Exit prove that it sets the flag too.
    app.quit_requested = 0;
    choose(0, 10);
    EXPECT_EQ(app.quit_requested, 1);
    EXPECT_TRUE(waiting_keys().empty());
}

TEST_F(Menus, RemoteOpensTheDialogOnTheLinkSettings) {
    std::strcpy(command_request.template_text, "%!c");
    // The request is filled in beforehand so that the checks below can see Remote clear it.
    command_request.open_flag = 1;
    choose(6, -1);
    ASSERT_EQ(toolkit_top_dialog(), &remote_dialog);
    EXPECT_EQ(command_request.template_text[0], 0);
    EXPECT_EQ(command_request.open_flag, 0);
    EXPECT_TRUE(screen_now_contains("Remote"));

    // "2" picks "&2.27x", "n" picks "&Narrow", "h" sets "&Halfrate"; F10 keeps them.
    sm_send(&remote_dialog, MSG_KEY, '2', 0);
    sm_send(&remote_dialog, MSG_KEY, 'n', 0);
    sm_send(&remote_dialog, MSG_KEY, 'h', 0);
    // 0x4400 is the key word of F10. These keys go straight to the dialog, not through the BIOS
    // buffer that choose fills.
    sm_send(&remote_dialog, MSG_KEY, 0x4400, 0);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(link_settings.link_speed, 5);
    EXPECT_EQ(link_settings.link_mode, 1);
    EXPECT_EQ(link_settings.half_rate, 1);
}

TEST_F(Menus, LabelRowsCarryTheirKeysTextsAndValues) {
    const char *main_texts[] = {"Help",   "Copy",   "Move", "Filter", "Goto",
                                "Rename", "Custom", "View", "Edit",   "Dos"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_STREQ(far_text(main_labels[i].text), main_texts[i]);
        // A key word holds the F-key number with flags added to it: the first label has 1, and the
        // tenth has 10 with LABEL_LAST.
        EXPECT_EQ(main_labels[i].key_word, (i + 1) | (i == 9 ? LABEL_LAST : 0));
        EXPECT_NE(main_labels[i].handler, nullptr);
    }
    struct Value {
        const LabelRecord &label;
        const char *text;
        uint16_t value, key_word;
    } values[] = {
        {dialog_labels[0], "Cancel", 1, 9 | LABEL_VALUE},
        {dialog_labels[1], " OK ", 0, 10 | LABEL_VALUE | LABEL_LAST},
        {copy_labels[3], "Cancel", 1, 9 | LABEL_VALUE},
        {copy_labels[4], " OK ", 0, 10 | LABEL_VALUE | LABEL_LAST},
    };
    // These labels carry a value in place of a handler: 1 for Cancel and 0 for OK.
    for (const Value &v : values) {
        EXPECT_STREQ(far_text(v.label.text), v.text);
        EXPECT_EQ(v.label.handler, nullptr);
        EXPECT_EQ(v.label.value, v.value);
        EXPECT_EQ(v.label.key_word, v.key_word);
    }
    const char *copy_texts[] = {"Link", "Copy", "Move"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(far_text(copy_labels[i].text), copy_texts[i]);
        EXPECT_EQ(copy_labels[i].key_word, i + 1);
    }
    const char *viewer_texts[] = {"Init", "PgUp",   "PgDn", "Clip", "Zoom",
                                  "Top",  "Bottom", "Prev", "Next"};
    // The row has no label for F4, so the key cannot be worked out from the index: label 3,
    // "Clip", is on F5.
    const int viewer_keys[] = {1, 2, 3, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(far_text(viewer_labels[i].text), viewer_texts[i]);
        EXPECT_EQ(viewer_labels[i].key_word,
                  viewer_keys[i] | LABEL_VALUE | (i == 8 ? LABEL_LAST : 0));
    }
    // User row r shows labels 10r .. 10r + 9.
    std::strcpy(user_key_label[27], "Zip");
    // Label 27 is row 2, column 7, and so lies on F8, as keys count from 1.
    EXPECT_STREQ(far_text(user_labels[2][7].text), "Zip");
    EXPECT_EQ(user_labels[2][7].key_word, 8);
    EXPECT_EQ(user_labels[3][9].key_word, 10 | LABEL_LAST);
}

TEST_F(Menus, MainLabelsAreDrawnUnderTheWindow) {
    // SetUp alone has drawn the screen by now; no key or message has been sent since the windows
    // opened.
    std::string text = screen_text_dump();
    for (const char *label :
         {"Help", "Copy", "Move", "Filter", "Goto", "Rename", "Custom", "View", "Edit", "Dos"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
}

} // namespace
