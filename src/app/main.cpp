// The application's spine: start-up, the event loop on System Manager events, the idle work,
// suspension and resumption, the end of the run, and the far-pointer table that keeps the
// static tables readable after the data segment has moved.
#include "app/main.h"

#include <iterator>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "app/menus.h"
#include "app/objects.h"
#include "app/clipboard.h"
#include "app/status_line.h"
#include "config/config.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "lists/window_pair.h"
#include "link/link_line.h"
#include "ops/command_line.h"
#include "ops/runner.h"
#include "palmtop/machine.h"
#include "viewer/viewer.h"

uint8_t context_block[CONTEXT_BLOCK_SIZE] = {};
EventRecord event_record = {};
FarPtr program_name = {"Kelvar", 0};

namespace {

constexpr uint8_t MCR_LINES_DOWN = 0x08;   // DTR and RTS off, OUT2 on
constexpr uint8_t RUN_STATE_QUEUED = 0x02; // the marked loop stopped for a key
constexpr uint8_t RUN_STATE_VIEWER = 0x04;
constexpr uint8_t REQUEST_FETCH = 0;
constexpr uint8_t REQUEST_FINAL = 2;

// The state of the pseudo-random generator.
uint32_t random_state = 1;

// --- The far-pointer table -------------------------------------------------------------------

// A run of consecutive far pointers in one of the static tables.
struct FarPtrRun {
    FarPtr *first;
    int count;
};

constexpr FarPtrRun FAR_POINTER_RUNS[] = {
    {object_text, OBJECT_TEXT_COUNT},
    {menu_bar_text, MENU_BAR_ITEMS},
    {file_menu_text, FILE_MENU_ITEMS},
    {edit_menu_text, EDIT_MENU_ITEMS},
    {view_menu_text, VIEW_MENU_ITEMS},
    {special_menu_text, SPECIAL_MENU_ITEMS},
    {sort_menu_text, SORT_MENU_ITEMS},
    {drive_menu_text, DRIVE_MENU_ITEMS},
    {label_text, LABEL_TEXT_COUNT},
    {user_label_text, int(std::size(user_label_text))},
    {&program_name, 1},
    // The bar's sub-menu pointers.
    {&menu_bar[0].submenu, 1},
    {&menu_bar[1].submenu, 1},
    {&menu_bar[2].submenu, 1},
    {&menu_bar[3].submenu, 1},
    {&menu_bar[4].submenu, 1},
    {&menu_bar[5].submenu, 1},
};

constexpr int count_far_pointers() {
    int total = 0;
    for (const FarPtrRun &run : FAR_POINTER_RUNS)
        total += run.count;
    return total;
}

constexpr int TABLE_SIZE = count_far_pointers();

struct FarPointerTable {
    FarPtr *entry[TABLE_SIZE];
};

constexpr FarPointerTable build_far_pointer_table() {
    FarPointerTable table = {};
    int next = 0;
    for (const FarPtrRun &run : FAR_POINTER_RUNS)
        for (int i = 0; i < run.count; ++i)
            table.entry[next++] = run.first + i;
    return table;
}

constexpr FarPointerTable FAR_POINTERS = build_far_pointer_table();

// --- Start-up ------------------------------------------------------------------------------------

// The symbolic location both windows start on.
constexpr char PALMTOP_LOCATION[] = "/Palmtop";

// Registers the application, chooses its fonts and opens the frame and the main window.
void start_up() {
    // The segment halves of the far pointers are fixed once before anything reads them, as a
    // loader fixes up a program's segment references.
    refix_far_pointers();
    sm_reserve(512);
    sm_start(context_block);
    sm_set_font_a(FONT_LARGE);
    sm_set_font_b(FONT_LARGE);
    sm_set_app_name(&program_name);
    advance_busy_indicator();
    lay_out_pool_head();
    seed_random(bios_peek(BIOS_TIMER_TICKS));
    sm_begin_application();
    load_configuration();
    // Both windows start on the Palmtop location: the other window's path is set, the active
    // window goes there, and the switch makes both known to the history.
    copy_text(other_path, PALMTOP_LOCATION, PATH_SIZE);
    char start_path[PATH_SIZE];
    copy_text(start_path, PALMTOP_LOCATION, PATH_SIZE);
    go_to_directory(start_path);
    switch_window();
    sm_send(&frame_object, MSG_OPEN, 0, 0);
    sm_send(&main_window, MSG_OPEN, 1, 0);
    app.quit_requested = 0;
}

// Fills the CommandRequest with a configured command and its title.
void take_command(const char *template_text, const char *options, const char *title) {
    copy_text(command_request.template_text, template_text,
              int(sizeof command_request.template_text));
    copy_text(command_request.options, options, int(sizeof command_request.options));
    copy_text(command_request.title, title, int(sizeof command_request.title));
    command_request.open_flag = 0;
}

// Idle work while the main window has the focus.
void main_window_idle() {
    app.shift_state = sm_shift_state();
    // Alt held opens the menu bar: the main window leaves the Menu key to the built-in
    // window handling.
    if (app.shift_state & SHIFT_ALT) stuff_key(KEY_MENU);
    // Ctrl held: the next key sees FE04h as the previous key, so a digit may start a search.
    if (app.shift_state & SHIFT_CTRL) app.current_key = KEY_CTRL_HELD;
    if (app.startup_pending) {
        take_command(config.startup_template, config.startup_options, "Welcome");
        // Like the quit command, an empty start-up command is skipped: run with Alt held it
        // would report "Cannot Welcome" for nothing.
        if (config.startup_template[0]) run_command();
        scan_clipboard();
        app.startup_pending = 0;
    }
    if (app.run_state & RUN_STATE_QUEUED) {
        run_command();
    } else if (app.reread_pending) {
        app.run_state = 1;
        deferred_reread();
    }
    app.just_resumed = 0;
    if (!status_line_up_to_date()) draw_status_line();
}

} // namespace

FarPtr *const *const far_pointer_table = FAR_POINTERS.entry;
const int FAR_POINTER_COUNT = TABLE_SIZE;

void refix_far_pointers() {
    uint16_t segment = cpu_data_segment();
    for (FarPtr *pointer : FAR_POINTERS.entry)
        pointer->segment = segment;
}

void reset_event_loop() {
    event_record = EventRecord{};
    for (uint8_t &byte : context_block)
        byte = 0;
    random_state = 1;
}

void seed_random(uint16_t seed) {
    random_state = seed;
}

uint16_t next_random() {
    random_state = random_state * 0x015A4E35u + 1;
    return uint16_t((random_state >> 16) & 0x7FFF);
}

void quit_command() {
    if (app.quit_requested == 0 && config.quit_template[0]) {
        take_command(config.quit_template, config.quit_options, "Quit");
        run_command();
    }
    app.quit_requested = 1;
}

void drain_viewer_keys() {
    while (app.run_state == RUN_STATE_VIEWER && app.reread_pending == 0) {
        ObjectRecord *viewer = sm_focused_object();
        if (!viewer) break;
        uint16_t head = bios_peek_word(BIOS_KEY_HEAD);
        if (head == bios_peek_word(BIOS_KEY_TAIL)) break;
        // A head outside the buffer's slots would read the wrong memory: leave such a buffer
        // to the System Manager.
        if (head < BIOS_KEY_BUFFER || head >= BIOS_KEY_BUFFER_END || (head & 1)) break;
        sm_send(viewer, MSG_KEY, bios_peek_word(head), 0);
        // A key whose handling made a re-read due stays queued for the System Manager.
        if (app.reread_pending != 0) break;
        head = uint16_t(head + 2);
        if (head >= BIOS_KEY_BUFFER_END) head = BIOS_KEY_BUFFER;
        bios_poke_word(BIOS_KEY_HEAD, head);
    }
}

void idle_work() {
    if (app.link_port_open) {
        app.mcr_shadow = MCR_LINES_DOWN;
        port_out(UART_MODEM_CONTROL, MCR_LINES_DOWN);
        app.link_port_open = 0;
    }
    ObjectRecord *focus = sm_focused_object();
    if (focus == &main_window) main_window_idle();
    if (focus == &viewer_line) {
        draw_viewer_title_line();
        drain_viewer_keys();
    }
    sm_send(&frame_status_object, MSG_DRAW, DRAW_ALL, 0);
}

void handle_event(const EventRecord &event) {
    switch (event.kind) {
    case EVENT_KEY:
        if (ObjectRecord *focus = sm_focused_object())
            sm_send(focus, MSG_KEY, event.key, event.key2);
        break;
    case EVENT_NONE:
        idle_work();
        break;
    case EVENT_CLOSE:
    case EVENT_TERMINATE:
        refix_far_pointers();
        quit_command();
        break;
    case EVENT_SUSPEND:
        sm_suspend();
        break;
    case EVENT_RESUME:
    case EVENT_RESUME_AGAIN:
        // The data segment may have moved and the directories may have changed meanwhile.
        refix_far_pointers();
        app.reread_pending = 1;
        app.just_resumed = 1;
        app.clipboard_scan_pending = 1;
        navigation.full_redraw = 1;
        sm_resume(context_block);
        break;
    default:
        break;
    }
}

int program_main() {
    start_up();
    while (app.quit_requested == 0) {
        event_record.request = REQUEST_FETCH;
        sm_get_event(&event_record);
        handle_event(event_record);
    }
    write_clipboard_text("");
    event_record.request = REQUEST_FINAL;
    sm_get_event(&event_record);
    return 0;
}
