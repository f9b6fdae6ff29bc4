// Temporary palmtop drives for the tests of the file operations: drive C and D on host
// directories, the program's subsystems at their start values, and helpers that make and
// inspect entries by their DOS paths.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/status_line.h"
#include "config/config.h"
#include "link/fs.h"
#include "link/link_line.h"
#include "lists/file_list.h"
#include "palmtop/dos.h"
#include "palmtop/dos_host.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace ops_test {

namespace fs = std::filesystem;

// Bytes of a test file: a pattern that differs from file to file.
inline std::string pattern_text(size_t length, int seed) {
    std::string text(length, 0);
    for (size_t i = 0; i < length; i++)
        text[i] = char((i * 7 + seed * 13 + i / 251) & 0xFF);
    return text;
}

// DOS time stamps for the tests, each a minute apart.
inline uint16_t dos_time_of(int minute) {
    return uint16_t((10 << 11) | (minute << 5));
}
constexpr uint16_t TEST_DATE = uint16_t(((2001 - 1980) << 9) | (5 << 5) | 17);

class Drives : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvar-ops-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "c");
        fs::create_directories(root / "d");
        system_manager_reset();
        dos_reset();
        reset_file_list();
        reset_configuration();
        reset_link_state();
        reset_app_state();
        ASSERT_EQ(dos_map_drive('C', (root / "c").string()), 0);
        ASSERT_EQ(dos_map_drive('D', (root / "d").string()), 0);
    }
    void TearDown() override {
        dos_reset();
        fs::remove_all(root);
    }

    // Makes a file by its DOS path with contents, a time stamp (minute) and attributes.
    void make_file(const std::string &path, const std::string &data, int minute = 0,
                   uint8_t attributes = ATTR_ARCHIVE) {
        uint16_t handle = 0;
        ASSERT_EQ(dos_create(path.c_str(), 0, &handle), 0) << path;
        uint16_t written = 0;
        for (size_t done = 0; done < data.size(); done += written) {
            uint16_t chunk = uint16_t(std::min<size_t>(data.size() - done, 60000));
            ASSERT_EQ(dos_write(handle, data.data() + done, chunk, &written), 0);
            ASSERT_EQ(written, chunk);
        }
        ASSERT_EQ(dos_set_file_time(handle, dos_time_of(minute), TEST_DATE), 0);
        ASSERT_EQ(dos_close(handle), 0);
        ASSERT_EQ(dos_set_attributes(path.c_str(), attributes), 0);
    }
    void make_dir(const std::string &path) { ASSERT_EQ(dos_make_dir(path.c_str()), 0) << path; }

    // Contents of a file by its DOS path, or "<missing>".
    std::string read_dos(const std::string &path) {
        std::string host;
        if (dos_host_path(path.c_str(), &host) != 0 || fs::is_directory(host)) return "<missing>";
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string &path) {
        std::string host;
        return dos_host_path(path.c_str(), &host) == 0;
    }
    bool is_dir(const std::string &path) {
        std::string host;
        return dos_host_path(path.c_str(), &host) == 0 && fs::is_directory(host);
    }
    // The find record of an entry (name empty when it is missing).
    FindData record_of(const std::string &path) {
        FindData record;
        if (dos_find_first(path.c_str(), 0x37, &record) != 0) record.name[0] = 0;
        return record;
    }
    ino_t inode_of(const std::string &path) {
        std::string host;
        struct stat st {};
        if (dos_host_path(path.c_str(), &host) != 0 || stat(host.c_str(), &st) != 0) return 0;
        return st.st_ino;
    }
    // Every entry below a DOS directory as "SUB\NAME=contents" (directories as "SUB\").
    std::map<std::string, std::string> tree_of(const std::string &directory) {
        std::map<std::string, std::string> entries;
        std::string host;
        if (dos_host_path(directory.c_str(), &host) != 0) return entries;
        for (auto &item : fs::recursive_directory_iterator(host)) {
            std::string relative = fs::relative(item.path(), host).string();
            for (char &c : relative) {
                if (c == '/') c = '\\';
                c = char(std::toupper(static_cast<unsigned char>(c)));
            }
            if (item.is_directory())
                entries[relative + "\\"] = "";
            else
                entries[relative] = read_dos(directory + "\\" + relative);
        }
        return entries;
    }

    fs::path root;
};

// The characters the screen shows on the status row from x on, `count` cells of 8 pixels,
// pieced together from the visible text runs (blank where nothing is drawn).
inline std::string status_row(int x, int count) {
    std::string row(size_t(count), ' ');
    for (const TextRun &run : screen_text_runs()) {
        if (run.y != 181 || run.font != 0x0808) continue;
        for (size_t i = 0; i < run.text.size(); i++) {
            int cell = (run.x - x) / 8 + int(i);
            if (cell >= 0 && cell < count) row[size_t(cell)] = run.text[i];
        }
    }
    return row;
}

} // namespace ops_test
