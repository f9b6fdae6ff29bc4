// The System Manager's menus: a window's menu bar along the top of the screen and its
// pull-downs, run with their own key loop until an item is chosen or the menu is left, so that
// no menu key reaches the program. Texts, sub-menus and check marks are read from the
// program's tables whenever a menu is drawn.
#include <cstring>

#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

constexpr int MAX_LEVELS = 4; // the bar and three pull-downs
constexpr int MAX_ITEMS = 40; // items looked at in one menu
constexpr uint16_t MENU_FONT = FONT_SMALL;
constexpr int ROW_HEIGHT = 10;
constexpr int BAR_LEFT = 8;
constexpr uint8_t CHECK_MARK = 0xFB; // the square-root sign of the palmtop's code page
// Quiet waits in a row with no input after which an open menu gives up (the front-end then
// has nothing more to send, e.g. a script that ended with the menu open).
constexpr int MENU_IDLE_LIMIT = 20000;

enum : uint16_t {
    KEY_ENTER = 0x0D,
    KEY_LINE_FEED = 0x0A,
    KEY_ESC = 0x1B,
    KEY_UP = 0x4800,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_DOWN = 0x5000,
};

struct MenuLevel {
    const MenuItem *items;
    int count;
    int selected;
    int x, y, width, height; // the area it covers on the screen
};

struct MenuState {
    int open = 0;
    ObjectRecord *window = nullptr;
    MenuLevel levels[MAX_LEVELS] = {};
    int depth = 0;
};

static MenuState menu;

int menu_is_open() {
    return menu.open;
}

void menu_reset() {
    menu = MenuState{};
}

static bool end_item(const MenuItem &item) {
    return !item.text && !item.handler && !item.submenu.offset && !item.submenu.segment &&
           !item.flags;
}

static int item_count(const MenuItem *items) {
    int n = 0;
    while (n < MAX_ITEMS && !end_item(items[n]))
        n++;
    return n;
}

// Visible length of an item text (without its "&" marks).
static int shown_length(const char *text) {
    int n = 0;
    for (const char *p = text; p && *p; p++) {
        if (*p == '&' && p[1]) p++;
        n++;
    }
    return n;
}

static char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

static char item_accelerator(const MenuItem &item) {
    const char *text = far_text(item.text);
    for (const char *p = text; p && *p; p++)
        if (*p == '&' && p[1] && p[1] != '&') return upper(p[1]);
    return 0;
}

// Draws a text with its "&" letter underlined, at most `room` characters.
static void draw_item_text(int x, int y, const char *text, uint16_t style) {
    if (!text) return;
    char shown[MAX_ITEMS * 2 + 80];
    int accel = -1, n = 0;
    for (const char *p = text; *p && n < int(sizeof shown) - 1; p++) {
        if (*p == '&' && p[1]) {
            p++;
            if (*p != '&' && accel < 0) accel = n;
        }
        shown[n++] = *p;
    }
    if (n == 0) return;
    screen_draw_text(x, y, shown, n, style, MENU_FONT);
    if (accel >= 0) {
        int cw = font_width(MENU_FONT);
        int uy = y + font_height(MENU_FONT);
        screen_line(x + accel * cw, uy, x + accel * cw + cw - 1, uy,
                    (style & STYLE_INVERSE) ? 0 : 1);
    }
}

static int bar_item_x(const MenuLevel &bar, int index) {
    int x = BAR_LEFT;
    for (int i = 0; i < index; i++)
        x += (shown_length(far_text(bar.items[i].text)) + 2) * font_width(MENU_FONT);
    return x;
}

static void draw_bar(const MenuLevel &bar) {
    int cw = font_width(MENU_FONT);
    screen_fill(0, 0, SCREEN_WIDTH, ROW_HEIGHT, 0);
    screen_line(0, ROW_HEIGHT - 1, SCREEN_WIDTH - 1, ROW_HEIGHT - 1, 1);
    for (int i = 0; i < bar.count; i++) {
        const char *text = far_text(bar.items[i].text);
        int x = bar_item_x(bar, i);
        int width = (shown_length(text) + 2) * cw;
        bool selected = i == bar.selected && menu.depth == 1;
        bool opened = i == bar.selected && menu.depth > 1;
        if (selected || opened) screen_fill(x - cw, 0, width, ROW_HEIGHT - 1, 1);
        draw_item_text(x, 1, text, (selected || opened) ? STYLE_INVERSE : STYLE_NORMAL);
    }
}

static void draw_pulldown(const MenuLevel &level) {
    int cw = font_width(MENU_FONT);
    screen_fill(level.x, level.y, level.width, level.height, 0);
    screen_frame(level.x, level.y, level.width, level.height, 1);
    for (int i = 0; i < level.count; i++) {
        const MenuItem &item = level.items[i];
        int y = level.y + 1 + i * ROW_HEIGHT;
        bool selected = i == level.selected;
        uint16_t style = selected ? STYLE_INVERSE : STYLE_NORMAL;
        if (selected) screen_fill(level.x + 1, y, level.width - 2, ROW_HEIGHT, 1);
        // 20h shows the mark also without 10h: the Sort items carry 20h alone.
        if (item.flags & MENU_CHECKED) {
            char mark = char(CHECK_MARK);
            screen_draw_text(level.x + 2, y + 1, &mark, 1, style, MENU_FONT);
        }
        draw_item_text(level.x + 2 + 2 * cw, y + 1, far_text(item.text), style);
    }
}

static void draw_level(int index) {
    if (index == 0)
        draw_bar(menu.levels[0]);
    else
        draw_pulldown(menu.levels[index]);
}

// Opens the sub-menu of the selected item of the top level; 0 when it has none to open.
static int open_submenu() {
    MenuLevel &parent = menu.levels[menu.depth - 1];
    if (parent.count == 0 || menu.depth == MAX_LEVELS) return 0;
    const MenuItem &item = parent.items[parent.selected];
    if (!(item.flags & MENU_SUBMENU)) return 0;
    const MenuItem *items = static_cast<const MenuItem *>(far_address(&item.submenu));
    if (!items) return 0;
    MenuLevel level{items, item_count(items), 0, 0, 0, 0, 0};
    int cw = font_width(MENU_FONT);
    int widest = 0;
    for (int i = 0; i < level.count; i++) {
        int length = shown_length(far_text(items[i].text));
        if (length > widest) widest = length;
    }
    level.width = (widest + 3) * cw + 4;
    level.height = level.count * ROW_HEIGHT + 2;
    if (menu.depth == 1) {
        level.x = bar_item_x(parent, parent.selected) - cw;
        level.y = ROW_HEIGHT;
    } else {
        level.x = parent.x + parent.width - cw;
        level.y = parent.y + 1 + parent.selected * ROW_HEIGHT;
    }
    if (level.x + level.width > SCREEN_WIDTH) level.x = SCREEN_WIDTH - level.width;
    if (level.x < 0) level.x = 0;
    if (level.y + level.height > SCREEN_HEIGHT) level.y = SCREEN_HEIGHT - level.height;
    if (level.y < 0) level.y = 0;
    menu.levels[menu.depth++] = level;
    draw_level(0);
    draw_level(menu.depth - 1);
    return 1;
}

// Closes the top pull-down; what it covered stays blank until the menu closes.
static void close_level() {
    const MenuLevel &level = menu.levels[menu.depth - 1];
    screen_fill(level.x, level.y, level.width, level.height, 0);
    menu.depth--;
    for (int i = 0; i < menu.depth; i++)
        draw_level(i);
}

// Moves the bar's selection by `step`, keeping a pull-down open when one was.
static void move_on_bar(int step) {
    bool pulled = menu.depth > 1;
    while (menu.depth > 1)
        close_level();
    MenuLevel &bar = menu.levels[0];
    if (bar.count == 0) return;
    bar.selected = (bar.selected + step + bar.count) % bar.count;
    draw_level(0);
    if (pulled) open_submenu();
}

// The selected item of the top level acts: a sub-menu opens, a handler item is chosen.
static const MenuItem *activate() {
    MenuLevel &level = menu.levels[menu.depth - 1];
    if (level.count == 0) return nullptr;
    const MenuItem &item = level.items[level.selected];
    if (item.flags & MENU_SUBMENU) {
        open_submenu();
        return nullptr;
    }
    return item.handler ? &item : nullptr;
}

// The letter of an Alt+letter key; 0 for other keys.
static char alt_letter(uint16_t key) {
    static const char LETTERS_BY_SCAN[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    uint8_t scan = uint8_t(key >> 8);
    if ((key & 0xFF) != 0 || scan < 0x10 || scan >= 0x10 + sizeof LETTERS_BY_SCAN - 1) return 0;
    return LETTERS_BY_SCAN[scan - 0x10];
}

// Handles one key; sets *chosen when an item is chosen and returns 0 when the menu is done.
static int menu_key(uint16_t key, const MenuItem **chosen) {
    MenuLevel &level = menu.levels[menu.depth - 1];
    switch (key) {
    case KEY_ESC:
        if (menu.depth == 1) return 0;
        close_level();
        return 1;
    case KEY_LEFT:
        if (menu.depth > 2)
            close_level();
        else
            move_on_bar(-1);
        return 1;
    case KEY_RIGHT:
        if (menu.depth >= 2 && level.count && (level.items[level.selected].flags & MENU_SUBMENU))
            open_submenu();
        else
            move_on_bar(1);
        return 1;
    case KEY_UP:
    case KEY_DOWN:
        if (menu.depth == 1) {
            if (key == KEY_DOWN) open_submenu();
        } else if (level.count) {
            level.selected =
                (level.selected + (key == KEY_DOWN ? 1 : level.count - 1)) % level.count;
            draw_level(menu.depth - 1);
        }
        return 1;
    case KEY_ENTER:
    case KEY_LINE_FEED:
        *chosen = activate();
        return *chosen == nullptr;
    default:
        break;
    }
    char letter = alt_letter(key);
    if (!letter && key > 0x20 && key < 0x7F) letter = upper(char(key));
    if (!letter) return 1;
    for (int i = 0; i < level.count; i++)
        if (item_accelerator(level.items[i]) == letter) {
            level.selected = i;
            draw_level(menu.depth - 1);
            if (menu.depth == 1) draw_level(0);
            *chosen = activate();
            return *chosen == nullptr;
        }
    return 1;
}

// The next key for the menu in the form the System Manager delivers keys; 0 when the menu
// has to be left because an event waits or no more input can come.
static int next_key(uint16_t *key) {
    for (int waits = 0; waits < MENU_IDLE_LIMIT; waits++) {
        palmtop_pump();
        int taken = 0;
        uint16_t word = keyboard_take_word(&taken);
        if (taken) {
            *key = key_delivery_code(word);
            return 1;
        }
        if (palmtop_pending_events() > 0) return 0;
        if (!palmtop_wait_quietly()) return 0;
    }
    return 0;
}

int menu_run(ObjectRecord *window, MenuItem *bar) {
    if (menu.open || !bar) return 1;
    menu.open = 1;
    menu.window = window;
    menu.depth = 1;
    menu.levels[0] = MenuLevel{bar, item_count(bar), 0, 0, 0, SCREEN_WIDTH, ROW_HEIGHT};
    draw_level(0);
    const MenuItem *chosen = nullptr;
    uint16_t key = 0;
    while (next_key(&key) && menu_key(key, &chosen)) {
    }
    for (int i = menu.depth - 1; i >= 0; i--)
        screen_fill(menu.levels[i].x, menu.levels[i].y, menu.levels[i].width, menu.levels[i].height,
                    0);
    menu = MenuState{};
    // What lay under the menu draws itself again, then the chosen item runs.
    if (ObjectRecord *frame = toolkit_frame()) toolkit_send(frame, MSG_DRAW, DRAW_ALL, 0);
    toolkit_send(window, MSG_DRAW, DRAW_ALL, 0);
    if (chosen) chosen->handler();
    return 1;
}
