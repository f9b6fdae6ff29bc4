// A temporary drive C: for listing tests, the program's list state at its start values, and
// helpers that write host files, run one window's listing and read back the list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "link/link_line.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/read_directory.h"
#include "palmtop/dos_host.h"
#include "palmtop/system_manager.h"

class ListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvar-list-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/c");
        system_manager_reset();
        dos_reset();
        reset_file_list();
        reset_configuration();
        reset_navigation();
        reset_listing();
        reset_link_state();
        ASSERT_EQ(dos_map_drive('C', root + "/c"), 0);
        std::strcpy(work_dir, "C:\\WORK");
        std::strcpy(palmtop_dir, "C:\\_DAT");
    }
    void TearDown() override {
        dos_reset();
        std::filesystem::remove_all(root);
    }

    // Writes a file under drive C: ("DIR/NAME" relative to its root).
    void write(const std::string &relative, const std::string &data) {
        std::filesystem::path path = root + "/c/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << data;
    }
    void make_dir(const std::string &relative) {
        std::filesystem::create_directories(root + "/c/" + relative);
    }
    std::string host(const std::string &relative) { return root + "/c/" + relative; }

    // Lists a window path the way a refresh does for the active window.
    void list(const char *path, uint8_t count_free_space = 0) {
        std::strcpy(current_path, path);
        std::strcpy(navigation.history[0].path, path);
        active_window.first_slot = 0;
        active_window.pool_start = POOL_HEAD_SIZE;
        listing.pool_full = 1;
        read_window(count_free_space);
    }

    // Names of the listed entries, the end entry as "<end>".
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
            out.push_back(file_entries[slot].name[0] ? file_entries[slot].name : "<end>");
        return out;
    }
    // The slot of a listed name, or -1.
    int slot_of(const char *name) const {
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
            if (std::strcmp(file_entries[slot].name, name) == 0) return slot;
        return -1;
    }
    const FileEntry &entry(const char *name) const {
        static FileEntry none{};
        int slot = slot_of(name);
        return slot < 0 ? none : file_entries[slot];
    }

    std::string root;
};
