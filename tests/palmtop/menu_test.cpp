// The menu bar and its pull-downs: opened by the menu key reaching a window's built-in
// handling, navigated with keys from the keyboard buffer, running the chosen item's handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"
#include "sysmgr/sysmgr.h"

namespace {

// Key words as the BIOS buffer holds them, scan code in the high byte and character in the low
// one: 1C0Dh is scan code 1Ch with character 0Dh. The arrows have no character, so their low byte
// is zero. K_MENU is not typed by these tests but sent to the window as a message.
enum : uint16_t {
    K_ENTER = 0x1C0D,
    K_ESC = 0x011B,
    K_UP = 0x4800,
    K_DOWN = 0x5000,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_MENU = 0xC800,
    K_ALT_S = 0x1F00,
};

// The item handlers take no arguments, so what they did is recorded in these globals, which SetUp
// puts back before each test.
std::vector<std::string> calls;
int window_keys = 0;
int window_draws = 0;
bool menu_open_in_handler = false;

void open_item() {
    calls.push_back("open");
    menu_open_in_handler = menu_is_open();
}
void copy_item() {
    calls.push_back("copy");
}
void quit_item() {
    calls.push_back("quit");
}
void name_item() {
    calls.push_back("name");
}
void reverse_item() {
    calls.push_back("reverse");
}
void deep_item() {
    calls.push_back("deep");
}

// Counts what reaches the window, then passes every message on, because the default handling is
// what opens the menu. The menu key is left out of the count since run_menu sends it here itself;
// any other key counted would have slipped past the menu.
int window_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message == MSG_KEY && p1 != 0xC800) window_keys++;
    if (message == MSG_DRAW) window_draws++;
    return sm_default_handling(CLASS_WINDOW, object, message, p1, p2);
}

// Types the next scripted key whenever the palmtop waits quietly.
std::vector<uint16_t> script;
// Types one key per wait, so the menu has to act on each key before the next one arrives. With the
// script used up it does nothing.
void quiet_hook(int) {
    if (!script.empty()) {
        palmtop_type_key(script.front());
        script.erase(script.begin());
    }
}

// Looks within one run at a time, so text that is drawn in several pieces is not found.
bool screen_shows(const std::string &text) {
    for (const TextRun &run : screen_text_runs())
        if (run.text.find(text) != std::string::npos) return true;
    return false;
}

// Builds a window whose bar holds File, Sort and Quit. File has Open, Copy and a sub-menu More
// that leads to Deep; Sort has Name and Reverse; Quit has a handler and no pull-down. An empty
// MenuItem ends each list. The items point at the FarPtr members here, so a test can change a text
// or its segment without rebuilding the tables.
class Menu : public ::testing::Test {
  protected:
    FarPtr t_file, t_sort, t_quit, t_open, t_copy, t_more, t_name, t_reverse, t_deep;
    MenuItem deep_menu[2];
    MenuItem file_menu[4];
    MenuItem sort_menu[3];
    MenuItem bar[4];
    ObjectRecord window{};

    void SetUp() override {
        system_manager_reset();
        screen_reset();
        palmtop_set_host({});
        calls.clear();
        script.clear();
        window_keys = window_draws = 0;
        // Starts as true so that a false afterwards proves that open_item ran and found the menu
        // closed.
        menu_open_in_handler = true;
        refix();
        deep_menu[0] = MenuItem{&t_deep, deep_item, {}, 0};
        deep_menu[1] = MenuItem{};
        file_menu[0] = MenuItem{&t_open, open_item, {}, 0};
        file_menu[1] = MenuItem{&t_copy, copy_item, {}, 0};
        file_menu[2] = MenuItem{&t_more, nullptr, {deep_menu, cpu_data_segment()}, MENU_SUBMENU};
        file_menu[3] = MenuItem{};
        sort_menu[0] = MenuItem{&t_name, name_item, {}, MENU_CHECKED};
        sort_menu[1] = MenuItem{&t_reverse, reverse_item, {}, MENU_CHECKABLE};
        sort_menu[2] = MenuItem{};
        bar[0] = MenuItem{&t_file, nullptr, {file_menu, cpu_data_segment()}, MENU_SUBMENU};
        bar[1] = MenuItem{&t_sort, nullptr, {sort_menu, cpu_data_segment()}, MENU_SUBMENU};
        bar[2] = MenuItem{&t_quit, quit_item, {}, 0};
        bar[3] = MenuItem{};
        window.handler = window_handler;
        window.width = 640;
        window.height = 190;
        window.menu_bar = bar;
        sm_send(&window, MSG_OPEN, 1, 0);
    }
    void TearDown() override { palmtop_set_host({}); }

    // Stamps the current data segment into the texts and the sub-menu pointers. Every heap call
    // moves the segment and makes them stale, so a test that allocates must call this before it
    // opens the menu again. Only the three items that have a sub-menu are in the loop.
    void refix() {
        uint16_t seg = cpu_data_segment();
        t_file = {"&File", seg};
        t_sort = {"S&ort", seg};
        t_quit = {"&Quit", seg};
        t_open = {"&Open        Enter", seg};
        t_copy = {"&Copy...        F2", seg};
        t_more = {"&More", seg};
        t_name = {"&Name", seg};
        t_reverse = {"&Reverse", seg};
        t_deep = {"&Deep", seg};
        for (MenuItem *item : {&file_menu[2], &bar[0], &bar[1]})
            item->submenu.segment = seg;
    }

    // The menu key reaching the window, with `keys` already typed.
    void run_menu(std::initializer_list<uint16_t> keys) {
        // The keys must be typed first, because sending the menu key returns only after the menu
        // has been left. The result 1 means that the window took the key.
        for (uint16_t key : keys)
            palmtop_type_key(key);
        EXPECT_EQ(sm_send(&window, MSG_KEY, K_MENU, 0), 1);
        EXPECT_FALSE(menu_is_open());
    }
};

TEST_F(Menu, KeysChooseItemsAndRunTheirHandlers) {
    // The paths follow the order of the items. In the wrapping case Down opens File on Open, the
    // first Up goes round to More and the second reaches Copy. Left from File wraps to Quit at the
    // other end of the bar. In the longest case three Downs reach More, Right opens its sub-menu
    // and Enter takes Deep.
    struct Case {
        std::initializer_list<uint16_t> keys;
        const char *call; // null: the menu is left without a choice
    } cases[] = {
        {{K_DOWN, K_ENTER}, "open"},
        {{K_DOWN, K_DOWN, K_ENTER}, "copy"},
        {{K_DOWN, K_UP, K_UP, K_ENTER}, "copy"}, // wraps past the first item
        {{K_RIGHT, K_DOWN, K_ENTER}, "name"},
        {{K_DOWN, K_RIGHT, K_DOWN, K_ENTER}, "reverse"}, // Right moves to the next pull-down
        {{K_LEFT, K_ENTER}, "quit"},                     // a handler on the bar runs directly
        {{K_RIGHT, K_RIGHT, K_ENTER}, "quit"},
        {{'f', 'c'}, "copy"}, // accelerator letters
        {{'Q'}, "quit"},
        {{'o', 'r'}, "reverse"},
        {{K_ALT_S}, nullptr},      // no item has S: stays open, then left
        {{'f', 'm', 'd'}, "deep"}, // an item of a sub-menu's sub-menu
        {{K_DOWN, K_DOWN, K_DOWN, K_RIGHT, K_ENTER}, "deep"},
        {{K_DOWN, K_ESC, K_ESC}, nullptr},
        {{K_ESC, 'q'}, nullptr},
    };
    for (const Case &c : cases) {
        calls.clear();
        // The reset empties the keyboard buffer, so it has to come before run_menu types the keys
        // of this case.
        system_manager_reset();
        sm_set_focus(&window);
        run_menu(c.keys);
        if (c.call) {
            ASSERT_EQ(calls.size(), 1u) << c.call;
            EXPECT_EQ(calls[0], c.call);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // The count runs on over all the cases, so one key leaking from any of them fails here.
    EXPECT_EQ(window_keys, 0); // menu keys never reach the program
}

TEST_F(Menu, ChoiceClosesTheMenuAndRepaintsBeforeTheHandler) {
    // Opening the window in SetUp may already have drawn it, so only the difference counts:
    // exactly one repaint for the choice.
    int draws = window_draws;
    run_menu({K_DOWN, K_ENTER});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(menu_open_in_handler);
    EXPECT_EQ(window_draws, draws + 1);
    EXPECT_FALSE(screen_shows("File"));
    EXPECT_FALSE(screen_shows("Open"));
    EXPECT_EQ(sm_key_waiting(), 0);
}

TEST_F(Menu, KeysLeftAfterTheChoiceStayForTheProgram) {
    // The letter q picks Quit straight from the bar and ends the menu, so the second key is never
    // read by it and is still waiting, delivered as 61h.
    run_menu({'q', 0x1E61});
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(sm_key_waiting(), 0x61);
}

TEST_F(Menu, CheckMarksAndTextsAreReadWhenTheMenuOpens) {
    // The quiet hook looks at the screen while the pull-down is open.
    static std::vector<int> checked_shown;
    // The list is static so that the hook can reach it without a capture, and therefore has to be
    // emptied by hand.
    checked_shown.clear();
    PalmtopHost host;
    // Runs once Right and Down are used up and the Sort pull-down is on the screen. A check mark
    // is a text run of its own with the single character FBh. The Esc typed each time leads out of
    // the menu; should the hook run again with only the bar left, it finds no marks to add.
    host.quiet = [](int) {
        for (const TextRun &run : screen_text_runs())
            if (run.text == "\xFB") checked_shown.push_back(run.y);
        palmtop_type_key(0x011B);
    };
    palmtop_set_host(host);
    run_menu({K_RIGHT, K_DOWN});
    ASSERT_EQ(checked_shown.size(), 1u); // "&Name" is checked, "&Reverse" only has the place

    // The mark moves from Name to Reverse, so one mark is again expected, and the new text must
    // show without the menu being set up anew.
    sort_menu[0].flags = MENU_CHECKABLE;
    sort_menu[1].flags = MENU_CHECKABLE | MENU_CHECKED;
    t_name = {"&Name  changed", cpu_data_segment()};
    checked_shown.clear();
    static bool changed_text_shown;
    changed_text_shown = false;
    host.quiet = [](int) {
        for (const TextRun &run : screen_text_runs()) {
            if (run.text == "\xFB") checked_shown.push_back(run.y);
            if (run.text.find("Name  changed") != std::string::npos) changed_text_shown = true;
        }
        palmtop_type_key(0x011B);
    };
    palmtop_set_host(host);
    run_menu({K_RIGHT, K_DOWN});
    EXPECT_EQ(checked_shown.size(), 1u);
    EXPECT_TRUE(changed_text_shown);
}

TEST_F(Menu, KeysTypedWhileTheMenuWaitsAreTaken) {
    PalmtopHost host;
    host.quiet = quiet_hook;
    palmtop_set_host(host);
    script = {K_DOWN, K_DOWN, K_ENTER};
    // Nothing is typed beforehand, so all three keys come from the hook while the menu is waiting.
    run_menu({});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "copy");
}

TEST_F(Menu, PostedEventLeavesTheMenuAndStaysQueued) {
    PalmtopHost host;
    // The menu has to give way to the event without taking it out of the queue, or the program
    // would never learn that it should close.
    host.quiet = [](int) { palmtop_post_event(EVENT_CLOSE); };
    palmtop_set_host(host);
    run_menu({K_DOWN});
    EXPECT_TRUE(calls.empty());
    EventRecord record{};
    sm_get_event(&record);
    EXPECT_EQ(record.kind, EVENT_CLOSE);
}

TEST_F(Menu, StaleSubMenuPointerOpensNothing) {
    // Moves the segment twice, which leaves the texts stale as well as the sub-menus. The two
    // segments set below are stale values too.
    heap_release(heap_allocate(16));
    file_menu[2].submenu.segment = 0;
    bar[0].submenu.segment = 1;
    int stale = palmtop_stale_pointer_count();
    run_menu({K_DOWN, K_ENTER});
    EXPECT_TRUE(calls.empty());
    EXPECT_GT(palmtop_stale_pointer_count(), stale);
    // The same keys work once the pointers are fresh, so the refused opening left nothing behind
    // that blocks the menu.
    refix();
    run_menu({K_DOWN, K_ENTER});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "open");
}

TEST_F(Menu, WindowWithoutMenuLeavesTheKey) {
    window.menu_bar = nullptr;
    // The result 0 tells the caller that the key was not used.
    EXPECT_EQ(sm_send(&window, MSG_KEY, K_MENU, 0), 0);
}

} // namespace
