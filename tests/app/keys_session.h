// Whole runs for the key dispatch and marks tests: a session whose drive C holds a
// KELVAR.ENV and a Palmtop directory C:\T with the test's files, the program's state put back
// to its start values before each run, and look-ups of the active window's entries.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "app/menus.h"
#include "app/objects.h"
#include "app/prompts.h"
#include "app/status_line.h"
#include "config/config.h"
#include "link/link_line.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/window_pair.h"
#include "ops/command_line.h"
#include "ops/definitions.h"
#include "ops/runner.h"
#include "ops/templates.h"
#include "palmtop/system_manager.h"
#include "support/session.h"

// Every subsystem back to its start values: one process runs many sessions.
inline void reset_program_state() {
    system_manager_reset(); // open dialogs, menus, keyboard and clipboard
    reset_app_state();
    reset_file_list();
    reset_display();
    reset_navigation();
    reset_window_pair();
    reset_listing();
    reset_configuration();
    reset_menu_state();
    reset_object_state();
    reset_status_line();
    reset_event_loop();
    reset_link_state();
    reset_runner();
    reset_command_line();
    reset_templates();
    reset_definitions();
    reset_prompts();
}

// The settings every run starts from: the Palmtop directory C:\T, names sorted in both views.
constexpr const char *BASE_SETTINGS = "%Z C:\\T\r\n%S 101\r\n";

struct KeysRun {
    Session session;
    std::string c; // host directory of drive C
    std::string t; // host directory of C:\T

    // `settings` follow the base settings in KELVAR.ENV.
    explicit KeysRun(const std::string &settings = "") {
        reset_program_state();
        c = session.drive_dir('C');
        t = c + "/T";
        std::filesystem::create_directories(c + "/_DAT");
        std::filesystem::create_directories(t);
        write_file_text(c + "/_DAT/KELVAR.ENV", std::string(BASE_SETTINGS) + settings);
    }

    void file(const std::string &relative, const std::string &data = "x") {
        std::filesystem::path path = std::filesystem::path(c) / relative;
        std::filesystem::create_directories(path.parent_path());
        write_file_text(path.string(), data);
    }
    void dir(const std::string &relative) {
        std::filesystem::create_directories(std::filesystem::path(c) / relative);
    }

    // The run starts with the other window on "/Palmtop" and the active one on `path`, as
    // if the user had gone there from the start-up directories.
    void start_in(const std::string &path) {
        start_path = path;
        session.on("setup", [this] {
            std::strcpy(other_path, "/Palmtop");
            enter(start_path.c_str());
        });
    }

    // Runs the script; a failed run fails the test.
    void run(const std::string &script) {
        std::string full = start_path.empty() ? script : "@call:setup " + script;
        ASSERT_EQ(session.run(full), 0) << session.message;
    }

    // Changes the active window's directory and re-reads both windows.
    static void enter(const char *path) {
        char buffer[PATH_SIZE];
        std::strncpy(buffer, path, PATH_SIZE - 1);
        buffer[PATH_SIZE - 1] = 0;
        go_to_directory(buffer);
        navigation.full_redraw = 1;
        refresh_windows(1);
    }

    std::string start_path;
};

// Slot of the entry with this name in the active window, or -1.
inline int slot_of(const char *name) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
        if (std::strcmp(file_entries[slot].name, name) == 0) return slot;
    return -1;
}

// Names of the marked entries of a window, in list order.
inline std::vector<std::string> marked_in(const FileWindow &window) {
    std::vector<std::string> names;
    for (int slot = window.first_slot; slot < window.end_slot && slot < SLOT_COUNT; ++slot)
        if (slot >= 0 && (file_entries[slot].attributes & ATTR_MARK))
            names.push_back(file_entries[slot].name);
    return names;
}
inline std::vector<std::string> marked_here() {
    return marked_in(active_window);
}

// Names in the marked list, in its order.
inline std::vector<std::string> marked_list_names() {
    std::vector<std::string> names;
    for (int i = 0; i < marked_list.count; ++i)
        names.push_back(marked_list.names[i]);
    return names;
}

inline std::string cursor_name() {
    int cursor = active_window.cursor;
    if (cursor < 0 || cursor >= SLOT_COUNT) return "<none>";
    return file_entries[cursor].name;
}
inline int cursor_offset() {
    return active_window.cursor - active_window.first_slot;
}

// What a test looks at after its keys: the window, the search, the pending command and the
// dialog on top.
struct Look {
    std::string cursor;
    int offset = -1;
    std::string path;     // the newest history entry: the path as entered
    std::string physical; // current_path
    std::string search;
    std::string title, template_text, options;
    int prompt_kind = -1;
    ObjectRecord *dialog = nullptr; // the open dialog, null for none
    std::vector<std::string> marked;
    std::string screen;
};

inline Look look_now() {
    Look look;
    look.cursor = cursor_name();
    look.offset = cursor_offset();
    look.path = navigation.history[0].path;
    look.physical = current_path;
    look.search.assign(display.search_text, display.search_length);
    look.title = command_request.title;
    look.template_text = command_request.template_text;
    look.options = command_request.options;
    look.prompt_kind = command_request.prompt_kind;
    look.dialog = toolkit_open_dialogs() ? toolkit_top_dialog() : nullptr;
    look.marked = marked_here();
    look.screen = Session::screen_now();
    return look;
}

// Runs the script and looks at the program once its keys are done.
inline Look run_and_look(KeysRun &run, const std::string &script) {
    Look look;
    run.session.on("look", [&] { look = look_now(); });
    run.run(script + " @call:look");
    return look;
}

// Does the screen show a text run that contains `text` (in any position or style)?
inline bool screen_shows(const std::string &screen, const std::string &text) {
    return screen.find(text) != std::string::npos;
}

// The style of the first text run whose text is exactly `text`, or -1.
inline int run_style(const std::string &screen, const std::string &text) {
    size_t start = 0;
    while (start < screen.size()) {
        size_t end = screen.find('\n', start);
        if (end == std::string::npos) end = screen.size();
        std::string line = screen.substr(start, end - start);
        size_t bar = line.find('|');
        if (bar != std::string::npos) {
            std::string run = line.substr(bar + 1);
            while (!run.empty() && run.back() == ' ')
                run.pop_back();
            if (run == text) {
                // "y x font style|"
                size_t last_space = line.rfind(' ', bar);
                return std::stoi(line.substr(last_space + 1, bar - last_space - 1));
            }
        }
        start = end + 1;
    }
    return -1;
}
