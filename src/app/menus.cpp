// The menu bar, its pull-downs and the F-key label rows as the System Manager reads them, and
// the menu items' handlers. Nearly every item only pushes its hot key into the keyboard buffer,
// so that the key dispatch carries out each command in one place.
#include "app/menus.h"

#include <cstring>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "app/key_dispatch.h"
#include "app/objects.h"
#include "app/prompts.h"
#include "link/fs.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "ops/extra_names.h"

namespace {

// Pushes one key, as if the user had typed it once the menu has closed.
template <uint16_t KEY> void push_key() {
    stuff_key(KEY);
}

// Extra Title: the pseudo key 7E83h makes the following "," count as shifted.
void push_extra_title() {
    stuff_key(KEY_SHIFT_PREFIX);
    stuff_key(0x2C);
}

// The view settings of the active window's path.
ViewSettings &current_view_settings() {
    return view_settings[view == VIEW_PALMTOP ? VIEW_PALMTOP : VIEW_FILES];
}

// After a change of the sort order: the Sort menu shows the view's new order and the window is
// read again in it, the cursor returning to the entry it was on. The free space is unchanged.
void sort_changed() {
    char *name = list_settings.cursor_return_name;
    name[0] = 0;
    int cursor = active_window.cursor;
    if (cursor >= active_window.first_slot && cursor < active_window.end_slot &&
        cursor < SLOT_COUNT) {
        const char *entry = file_entries[cursor].name;
        int i = 0;
        for (; i < NAME_SIZE - 1 && entry[i]; ++i)
            name[i] = entry[i];
        name[i] = 0;
    }
    const ViewSettings &settings = current_view_settings();
    set_sort_checks(uint8_t(settings.sort_key % SORT_KEY_COUNT), settings.reverse);
    refresh_windows(0);
}

// Spacer names _00.KVN to _98.KVN.
constexpr int SPACE_NAMES = 99;

// True when an entry of the active window carries the name (in any letter case).
bool listed(const char *name) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
        if (slot >= 0 && slot < SLOT_COUNT && str_icmp(file_entries[slot].name, name) == 0)
            return true;
    return false;
}

// Sets the sort key of the current view.
void sort_by(uint8_t sort_key) {
    current_view_settings().sort_key = sort_key;
    sort_changed();
}

// An item that runs `handler`.
constexpr MenuItem item(FarPtr *text, void (*handler)(), uint16_t flags = 0) {
    return MenuItem{text, handler, {nullptr, 0}, flags};
}

// A bar item that opens the pull-down `first`.
constexpr MenuItem submenu(FarPtr *text, MenuItem *first) {
    return MenuItem{text, nullptr, {first, 0}, MENU_SUBMENU};
}

constexpr MenuItem END = {nullptr, nullptr, {nullptr, 0}, 0};

// An F-key label that does nothing itself: the key reaches the focused object.
constexpr LabelRecord key_label(FarPtr *text, uint16_t key, uint16_t flags = 0) {
    return LabelRecord{text, no_label_action, 0, uint16_t(key | flags)};
}

// The Cancel (value 1) and OK (value 0) records of the dialog rows.
constexpr LabelRecord value_label(FarPtr *text, uint16_t value, uint16_t key, uint16_t flags = 0) {
    return LabelRecord{text, nullptr, value, uint16_t(key | LABEL_VALUE | flags)};
}

// Indices into label_text.
enum : int {
    LABEL_MAIN = 0, // F1 "Help" .. F10 "Dos"
    LABEL_CANCEL = 10,
    LABEL_OK = 11,
    LABEL_LINK = 12,
    LABEL_COPY = 13,
    LABEL_MOVE = 14,
    LABEL_VIEWER = 15, // the nine viewer labels
};

} // namespace

char file_open_text[20] = "&Open        Enter";
char special_item_text[10][29] = {};
char user_key_label[40][8] = {};

void no_label_action() {}

// --- Texts ---------------------------------------------------------------------------------------

FarPtr menu_bar_text[MENU_BAR_ITEMS] = {
    {"&File", 0},  {"&Edit", 0},   {"&View", 0}, {"&Special", 0}, {"S&ort", 0},
    {"&Drive", 0}, {"&Remote", 0}, {"&Quit", 0}, {"&Help", 0},
};

FarPtr file_menu_text[FILE_MENU_ITEMS] = {
    {file_open_text, 0},
    {"&Copy...        F2", 0},
    {"&Move...        F3", 0},
    {"&Delete...     Del", 0},
    {"Re&name...      F6", 0},
    {"Crea&te Dir...  F5", 0},
    {"&Extra Name...   ,", 0},
    {"Att&ribute...    +", 0},
    {"Copy &As...      %", 0},
    {"&Link...         -", 0},
    {"E&xit", 0},
};

FarPtr edit_menu_text[EDIT_MENU_ITEMS] = {
    {"File &Edit        F9", 0}, {"Cu&t             Cut", 0}, {"&Copy           Copy", 0},
    {"&Paste...      Paste", 0}, {"&Mark Item     Space", 0}, {"&Reverse Marks     *", 0},
    {"C&lear Marks       /", 0}, {"&Order...          `", 0}, {"Create &Space", 0},
    {"Customi&ze        F7", 0}, {"&Dos...          F10", 0},
};

FarPtr view_menu_text[VIEW_MENU_ITEMS] = {
    {"File &View           F8", 0}, {"View &Up            Esc", 0}, {"&Filter...           F4", 0},
    {"Window &Mode       Zoom", 0}, {"&Other Window       Tab", 0}, {"&Split Window Shift+Tab", 0},
    {"&Hidden        Ctrl+Tab", 0}, {"&Extra Title... Shift+,", 0}, {"&Copy Window          =", 0},
    {"S&wap Window          ~", 0}, {"&Disk Space           }", 0},
};

// The Special items show the user's labels, which the configuration loader writes.
FarPtr special_menu_text[SPECIAL_MENU_ITEMS] = {
    {special_item_text[0], 0}, {special_item_text[1], 0}, {special_item_text[2], 0},
    {special_item_text[3], 0}, {special_item_text[4], 0}, {special_item_text[5], 0},
    {special_item_text[6], 0}, {special_item_text[7], 0}, {special_item_text[8], 0},
    {special_item_text[9], 0},
};

FarPtr sort_menu_text[SORT_MENU_ITEMS] = {
    {"&Off", 0}, {"&Name", 0}, {"&Type", 0}, {"&Size", 0}, {"&Date", 0}, {"&Reverse", 0},
};

FarPtr drive_menu_text[DRIVE_MENU_ITEMS] = {
    {"&Palmtop  0", 0}, {"Drive &A  1", 0}, {"Drive &C  3", 0},
    {"Drive &D  4", 0}, {"Drive &E  5", 0}, {"Drive &F  6", 0},
};

FarPtr label_text[LABEL_TEXT_COUNT] = {
    {"Help", 0},   {"Copy", 0}, {"Move", 0}, {"Filter", 0}, {"Goto", 0},   {"Rename", 0},
    {"Custom", 0}, {"View", 0}, {"Edit", 0}, {"Dos", 0},    {"Cancel", 0}, {" OK ", 0},
    {"Link", 0},   {"Copy", 0}, {"Move", 0}, {"Init", 0},   {"PgUp", 0},   {"PgDn", 0},
    {"Clip", 0},   {"Zoom", 0}, {"Top", 0},  {"Bottom", 0}, {"Prev", 0},   {"Next", 0},
};

#define USER_TEXTS(r)                                                                              \
    {user_key_label[r * 10 + 0], 0}, {user_key_label[r * 10 + 1], 0},                              \
        {user_key_label[r * 10 + 2], 0}, {user_key_label[r * 10 + 3], 0},                          \
        {user_key_label[r * 10 + 4], 0}, {user_key_label[r * 10 + 5], 0},                          \
        {user_key_label[r * 10 + 6], 0}, {user_key_label[r * 10 + 7], 0},                          \
        {user_key_label[r * 10 + 8], 0}, {                                                         \
        user_key_label[r * 10 + 9], 0                                                              \
    }
FarPtr user_label_text[40] = {USER_TEXTS(0), USER_TEXTS(1), USER_TEXTS(2), USER_TEXTS(3)};
#undef USER_TEXTS

// --- Pull-downs and the bar
// --------------------------------------------------------------------------

MenuItem file_menu[FILE_MENU_ITEMS + 1] = {
    // Open is carried out by the key dispatch's open command.
    item(&file_menu_text[0], open_current_entry), item(&file_menu_text[1], push_key<0x3C00>),
    item(&file_menu_text[2], push_key<0x3D00>), item(&file_menu_text[3], push_key<0x5300>),
    item(&file_menu_text[4], push_key<0x4000>), item(&file_menu_text[5], push_key<0x3F00>),
    item(&file_menu_text[6], push_key<0x2C>),   item(&file_menu_text[7], push_key<0x2B>),
    item(&file_menu_text[8], push_key<0x25>),   item(&file_menu_text[9], push_key<0x2D>),
    item(&file_menu_text[10], quit_command),    END,
};

MenuItem edit_menu[EDIT_MENU_ITEMS + 1] = {
    item(&edit_menu_text[0], push_key<0x4300>),
    item(&edit_menu_text[1], push_key<0xD400>),
    item(&edit_menu_text[2], push_key<0xD500>),
    item(&edit_menu_text[3], push_key<0xD600>),
    item(&edit_menu_text[4], push_key<0x20>),
    item(&edit_menu_text[5], push_key<0x2A>),
    item(&edit_menu_text[6], push_key<0x2F>),
    item(&edit_menu_text[7], push_key<0x60>),
    item(&edit_menu_text[8], create_space),
    item(&edit_menu_text[9], push_key<0x4100>),
    item(&edit_menu_text[10], push_key<0x4400>),
    END,
};

MenuItem view_menu[VIEW_MENU_ITEMS + 1] = {
    item(&view_menu_text[0], push_key<0x4200>),
    item(&view_menu_text[1], push_key<0x1B>),
    item(&view_menu_text[2], push_key<0x3E00>),
    item(&view_menu_text[3], push_key<0xD000>),
    item(&view_menu_text[4], push_key<0x09>),
    item(&view_menu_text[5], push_key<0x0F00>),
    // Its flags word is the show-hidden setting of the directory reading: 20h or 0.
    item(&view_menu_text[6], push_key<0x9400>),
    item(&view_menu_text[7], push_extra_title),
    item(&view_menu_text[8], push_key<0x3D>),
    item(&view_menu_text[9], push_key<0x7E>),
    item(&view_menu_text[10], push_key<0x7D>),
    END,
};

// Shift+F1 .. Shift+F10 run the configuration lines %1 .. %9 and %0.
MenuItem special_menu[SPECIAL_MENU_ITEMS + 1] = {
    item(&special_menu_text[0], push_key<0x5400>),
    item(&special_menu_text[1], push_key<0x5500>),
    item(&special_menu_text[2], push_key<0x5600>),
    item(&special_menu_text[3], push_key<0x5700>),
    item(&special_menu_text[4], push_key<0x5800>),
    item(&special_menu_text[5], push_key<0x5900>),
    item(&special_menu_text[6], push_key<0x5A00>),
    item(&special_menu_text[7], push_key<0x5B00>),
    item(&special_menu_text[8], push_key<0x5C00>),
    item(&special_menu_text[9], push_key<0x5D00>),
    END,
};

MenuItem sort_menu[SORT_MENU_ITEMS + 1] = {
    item(&sort_menu_text[0], sort_by_off, MENU_CHECKED),
    item(&sort_menu_text[1], sort_by_name),
    item(&sort_menu_text[2], sort_by_type),
    item(&sort_menu_text[3], sort_by_size),
    item(&sort_menu_text[4], sort_by_date),
    item(&sort_menu_text[5], flip_sort_direction, MENU_CHECKABLE),
    END,
};

MenuItem drive_menu[DRIVE_MENU_ITEMS + 1] = {
    item(&drive_menu_text[0], push_key<'0'>),
    item(&drive_menu_text[1], push_key<'1'>),
    item(&drive_menu_text[2], push_key<'3'>),
    item(&drive_menu_text[3], push_key<'4'>),
    item(&drive_menu_text[4], push_key<'5'>),
    item(&drive_menu_text[5], push_key<'6'>),
    END,
};

MenuItem menu_bar[MENU_BAR_ITEMS + 1] = {
    submenu(&menu_bar_text[0], file_menu),       submenu(&menu_bar_text[1], edit_menu),
    submenu(&menu_bar_text[2], view_menu),       submenu(&menu_bar_text[3], special_menu),
    submenu(&menu_bar_text[4], sort_menu),       submenu(&menu_bar_text[5], drive_menu),
    item(&menu_bar_text[6], open_remote_dialog), item(&menu_bar_text[7], quit_command),
    item(&menu_bar_text[8], push_key<0x3B00>),   END,
};

// --- Label rows
// ------------------------------------------------------------------------------------------

LabelRecord main_labels[10] = {
    key_label(&label_text[LABEL_MAIN + 0], 1),
    key_label(&label_text[LABEL_MAIN + 1], 2),
    key_label(&label_text[LABEL_MAIN + 2], 3),
    key_label(&label_text[LABEL_MAIN + 3], 4),
    key_label(&label_text[LABEL_MAIN + 4], 5),
    key_label(&label_text[LABEL_MAIN + 5], 6),
    key_label(&label_text[LABEL_MAIN + 6], 7),
    key_label(&label_text[LABEL_MAIN + 7], 8),
    key_label(&label_text[LABEL_MAIN + 8], 9),
    key_label(&label_text[LABEL_MAIN + 9], 10, LABEL_LAST),
};

LabelRecord dialog_labels[2] = {
    value_label(&label_text[LABEL_CANCEL], 1, 9),
    value_label(&label_text[LABEL_OK], 0, 10, LABEL_LAST),
};

// The Link, Copy and Move labels pick the operation of the confirmed copy.
LabelRecord copy_labels[5] = {
    LabelRecord{&label_text[LABEL_LINK], choose_link, 0, 1},
    LabelRecord{&label_text[LABEL_COPY], choose_copy, 0, 2},
    LabelRecord{&label_text[LABEL_MOVE], choose_move, 0, 3},
    value_label(&label_text[LABEL_CANCEL], 1, 9),
    value_label(&label_text[LABEL_OK], 0, 10, LABEL_LAST),
};

// F4 has no label in the viewer.
LabelRecord viewer_labels[9] = {
    key_label(&label_text[LABEL_VIEWER + 0], 1, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 1], 2, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 2], 3, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 3], 5, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 4], 6, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 5], 7, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 6], 8, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 7], 9, LABEL_VALUE),
    key_label(&label_text[LABEL_VIEWER + 8], 10, LABEL_VALUE | LABEL_LAST),
};

#define USER_ROW(r)                                                                                \
    {                                                                                              \
        key_label(&user_label_text[r * 10 + 0], 1), key_label(&user_label_text[r * 10 + 1], 2),    \
            key_label(&user_label_text[r * 10 + 2], 3),                                            \
            key_label(&user_label_text[r * 10 + 3], 4),                                            \
            key_label(&user_label_text[r * 10 + 4], 5),                                            \
            key_label(&user_label_text[r * 10 + 5], 6),                                            \
            key_label(&user_label_text[r * 10 + 6], 7),                                            \
            key_label(&user_label_text[r * 10 + 7], 8),                                            \
            key_label(&user_label_text[r * 10 + 8], 9),                                            \
            key_label(&user_label_text[r * 10 + 9], 10, LABEL_LAST)                                \
    }
LabelRecord user_labels[4][10] = {USER_ROW(0), USER_ROW(1), USER_ROW(2), USER_ROW(3)};
#undef USER_ROW

// --- Handlers that act directly
// ---------------------------------------------------------------------------

void set_sort_checks(uint8_t sort_key, uint8_t reverse) {
    for (int k = 0; k < SORT_ITEM_REVERSE; ++k)
        sort_menu[k].flags = k == sort_key ? MENU_CHECKED : 0;
    sort_menu[SORT_ITEM_REVERSE].flags = reverse ? MENU_CHECKABLE | MENU_CHECKED : MENU_CHECKABLE;
}

void sort_by_off() {
    sort_by(0);
}
void sort_by_name() {
    sort_by(1);
}
void sort_by_type() {
    sort_by(2);
}
void sort_by_size() {
    sort_by(3);
}
void sort_by_date() {
    sort_by(4);
}

void flip_sort_direction() {
    ViewSettings &settings = current_view_settings();
    settings.reverse = uint8_t(settings.reverse ? 0 : 1);
    sort_changed();
}

void create_space() {
    // The first of _00.KVN to _98.KVN that the window does not list; when all are taken the
    // last is tried and its creation fails.
    char name[NAME_SIZE] = "_00.KVN";
    for (int n = 0; n < SPACE_NAMES; ++n) {
        name[1] = char('0' + n / 10);
        name[2] = char('0' + n % 10);
        if (!listed(name)) break;
    }
    // In an archive the spacer is written through a working copy that the archive work
    // puts back, which the program does not have yet.
    if (path_kind(resolved_path) > 0) return;
    char path[PATH_SIZE + NAME_SIZE + 1];
    std::memcpy(path, resolved_path, PATH_SIZE);
    path[PATH_SIZE - 1] = 0;
    path_join(path, name);
    uint16_t handle = 0;
    if (fs_create(&handle, path) != 0) return;
    fs_close(handle);
    set_extra_name("_", name, resolved_path);
    refresh_windows(1);
}

void open_remote_dialog() {
    command_request.template_text[0] = 0;
    command_request.open_flag = 0;
    sm_send(&remote_dialog, MSG_OPEN, 1, 0);
}

void reset_menu_state() {
    set_sort_checks(0, 0);
    view_menu[VIEW_ITEM_HIDDEN].flags = 0;
    const char *open_text = "&Open        Enter";
    for (int i = 0; i < int(sizeof file_open_text); ++i) {
        file_open_text[i] = open_text[i];
        if (!open_text[i]) break;
    }
    for (auto &text : special_item_text)
        text[0] = 0;
    for (auto &label : user_key_label)
        label[0] = 0;
}
