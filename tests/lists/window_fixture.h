// Temporary drives C: and D: with the list, navigation, display, listing and shell state at
// their start values and the main window focused, for the navigation and window pair tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/objects.h"
#include "app/status_line.h"
#include "config/config.h"
#include "link/link_line.h"
#include "lists/display.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "lists/window_pair.h"
#include "palmtop/dos_host.h"
#include "palmtop/system_manager.h"

class WindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvar-windows-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "c" / "_DAT");
        std::filesystem::create_directories(root / "c" / "WORK");
        std::filesystem::create_directories(root / "d");
        system_manager_reset();
        dos_reset();
        reset_file_list();
        reset_configuration();
        reset_navigation();
        reset_window_pair();
        reset_display();
        reset_listing();
        reset_app_state();
        reset_status_line();
        reset_link_state();
        ASSERT_EQ(dos_map_drive('C', (root / "c").string()), 0);
        ASSERT_EQ(dos_map_drive('D', (root / "d").string()), 0);
        std::strcpy(palmtop_dir, "C:\\_DAT");
        std::strcpy(work_dir, "C:\\WORK");
        // Names in order, so that slots are predictable whatever order the host lists in.
        view_settings[VIEW_FILES].sort_key = SORT_NAME;
        view_settings[VIEW_PALMTOP].sort_key = SORT_NAME;
        toolkit_set_focus(&main_window);
        app.just_resumed = 0;
    }
    void TearDown() override {
        dos_reset();
        std::filesystem::remove_all(root);
    }

    // Host path of a place below the root, written as "c/DOS/A.TXT".
    std::filesystem::path host(const std::string &relative) const { return root / relative; }
    void make_dir(const std::string &relative) const {
        std::filesystem::create_directories(host(relative));
    }
    void write_file(const std::string &relative, const std::string &data) const {
        std::ofstream out(host(relative), std::ios::binary);
        out << data;
    }
    // Files NAME000.TXT ... in a host directory.
    void make_files(const std::string &relative, int count, const char *base = "F") const {
        make_dir(relative);
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%03d.TXT", base, i);
            write_file(relative + "/" + name, "x");
        }
    }

    // go_to_directory on a copy of the text, in a buffer as long as a typed command's.
    static void enter(const char *path) {
        char buffer[256];
        std::strcpy(buffer, path);
        go_to_directory(buffer);
    }
    // The active window on `active` and the other on `other`, both read as at start-up.
    static void open_pair(const char *active, const char *other, uint8_t split) {
        view_settings[VIEW_FILES].split = split;
        view_settings[VIEW_PALMTOP].split = split;
        std::strcpy(other_path, active);
        enter(other);
        switch_window();
        navigation.full_redraw = 1;
        refresh_windows(0);
    }

    static std::string name_at(int slot) { return file_entries[slot].name; }
    // Names of the slots from first up to, not including, end.
    static std::vector<std::string> names(int first, int end) {
        std::vector<std::string> result;
        for (int slot = first; slot < end; ++slot)
            result.push_back(file_entries[slot].name);
        return result;
    }
    static std::string cursor_name() { return name_at(active_window.cursor); }
    // Characters of the keys waiting in the BIOS keyboard buffer (scan codes dropped), oldest
    // first; the buffer is empty afterwards.
    static std::string waiting_characters() {
        std::string text;
        int taken = 1;
        while (true) {
            uint16_t word = keyboard_take_word(&taken);
            if (!taken) break;
            text += char(word & 0xFF);
        }
        return text;
    }

    std::filesystem::path root;
};
