// A temporary host tree for the emulated DOS tests: drive C is <tmp>/c, drive D <tmp>/d, and
// helpers to make host files, links and read them back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "palmtop/dos.h"
#include "palmtop/dos_host.h"
#include "support/session.h"

class DosTree : public ::testing::Test {
  protected:
    std::string base, c, d;

    void SetUp() override {
        char templ[] = "/tmp/kelvar-dos-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        base = templ;
        c = base + "/c";
        d = base + "/d";
        mkdir(c.c_str(), 0777);
        mkdir(d.c_str(), 0777);
        dos_reset();
        ASSERT_EQ(dos_map_drive('C', c), 0);
        ASSERT_EQ(dos_map_drive('D', d), 0);
        dos_select_drive(2);
    }

    void TearDown() override {
        dos_reset();
        std::string cmd = "chmod -R u+w '" + base + "' && rm -rf '" + base + "'";
        (void)std::system(cmd.c_str());
    }

    void host_file(const std::string &path, const std::string &text = "") {
        write_file_text(path, text);
    }

    std::string host_text(const std::string &path) { return read_file_text(path); }

    bool host_exists(const std::string &path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    // Every name a search returns, in order.
    std::vector<std::string> find_all(const char *path, uint8_t attributes) {
        std::vector<std::string> names;
        FindData record;
        for (uint16_t rc = dos_find_first(path, attributes, &record); rc == DOS_OK;
             rc = dos_find_next(&record))
            names.push_back(record.name);
        return names;
    }

    // The whole content of a DOS file, or "<error N>".
    std::string dos_text(const char *path) {
        uint16_t h;
        uint16_t rc = dos_open(path, 0, &h);
        if (rc) return "<error " + std::to_string(rc) + ">";
        std::string out;
        char buf[256];
        uint16_t n;
        while (dos_read(h, buf, sizeof buf, &n) == DOS_OK && n > 0)
            out.append(buf, n);
        dos_close(h);
        return out;
    }
};
