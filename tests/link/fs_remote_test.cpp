// The remote branches of the file-access layer against a real kelvar-link process over a
// virtual cable, in every line discipline with and without half-rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "link/fs.h"
#include "link/fs_remote.h"
#include "link/link_request.h"
#include "link/remote_session.h"

namespace fs = std::filesystem;

namespace {

std::string pattern_text(size_t length, int seed) {
    std::string text(length, 0);
    for (size_t i = 0; i < length; i++)
        text[i] = char((i * 31 + seed + i / 1000) & 0xFF);
    return text;
}

// Names of a whole remote search (find first, then find next until it ends).
std::vector<std::string> remote_listing(const char *pattern) {
    std::vector<std::string> names;
    FindData record;
    if (remote_find_first(pattern, 0x37, &record) != 0) return names;
    names.push_back(record.name);
    while (remote_find_next(&record, nullptr, 0) == 0)
        names.push_back(record.name);
    return names;
}

class RemoteFiles : public ::testing::TestWithParam<std::tuple<int, bool>> {
  protected:
    remote::Session link;
    void SetUp() override {
        auto [mode, half_rate] = GetParam();
        write_file_text(link.host_path("A.TXT"), pattern_text(3000, 1));
        write_file_text(link.host_path("B.TXT"), "bee");
        fs::create_directories(link.host_path("SUB"));
        for (const char *name : {"X1.DAT", "X2.DAT", "X3.DAT"})
            write_file_text(link.host_path("SUB/") + name, name);
        ASSERT_TRUE(link.start(mode, half_rate));
    }
};

// Find first and next list a remote directory; a positioned find next answers the entry at
// its position even when another search ran on the server in between.
TEST_P(RemoteFiles, FindFirstNextAndPositioned) {
    std::vector<std::string> root = remote_listing("*C:\\*.*");
    EXPECT_EQ(std::set<std::string>(root.begin(), root.end()),
              (std::set<std::string>{"A.TXT", "B.TXT", "SUB"}));

    std::vector<std::string> sub = remote_listing("*C:\\SUB\\*.*");
    std::vector<std::string> files;
    for (auto &n : sub)
        if (n != "." && n != "..") files.push_back(n);
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
              (std::set<std::string>{"X1.DAT", "X2.DAT", "X3.DAT"}));

    // Walk SUB by position while the root is searched between the steps.
    FindData record;
    ASSERT_EQ(remote_find_first("*C:\\SUB\\*.*", 0x37, &record), 0);
    std::vector<std::string> walked = {record.name};
    for (uint16_t position = 1;; position++) {
        FindData other;
        ASSERT_EQ(remote_find_first("*C:\\*.*", 0x37, &other), 0);
        if (remote_find_next(&record, "*C:\\SUB", position) != 0) break;
        walked.push_back(record.name);
    }
    EXPECT_EQ(walked, sub);
    EXPECT_FALSE(remote::deadline_passed);
}

// Open, read (with a long transfer), read at the end, seek back, close; a second close of the
// same handle and an open of a missing file fail.
TEST_P(RemoteFiles, OpenReadSeekClose) {
    uint16_t handle = 0;
    ASSERT_EQ(remote_open(&handle, "*C:\\A.TXT"), 0);
    EXPECT_EQ(handle & 0x8000, 0x8000);
    std::string got(4096, 0);
    uint16_t count = 0;
    ASSERT_EQ(remote_read(handle, got.data(), 4096, &count, 0), 0);
    EXPECT_EQ(count, 3000);
    EXPECT_TRUE(got.substr(0, 3000) == pattern_text(3000, 1));
    EXPECT_EQ(remote_read(handle, got.data(), 4096, &count, 0), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(remote_seek(handle, 2990), 0);
    ASSERT_EQ(remote_read(handle, got.data(), 100, &count, 0), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(got.substr(0, 10), pattern_text(3000, 1).substr(2990));
    EXPECT_EQ(remote_close(handle), 0);
    EXPECT_EQ(remote_close(handle), 1);

    uint16_t missing = 0;
    EXPECT_EQ(remote_open(&missing, "*C:\\NONE.TXT"), 1);
    EXPECT_EQ(missing & 0x8000, 0x8000);
    EXPECT_FALSE(remote::deadline_passed);
}

// Create, write (more than one block), seek and overwrite, close: the host file holds it all.
// A second create of the same name fails and leaves the file alone.
TEST_P(RemoteFiles, CreateWriteSeekClose) {
    uint16_t handle = 0;
    ASSERT_EQ(remote_create(&handle, "*C:\\NEW.DAT"), 0);
    std::string text = pattern_text(2500, 7);
    ASSERT_EQ(remote_write(handle, text.data(), uint16_t(text.size()), 0), 0);
    ASSERT_EQ(remote_seek(handle, 100), 0);
    ASSERT_EQ(remote_write(handle, "XYZ", 3, 0), 0);
    ASSERT_EQ(remote_close(handle), 0);
    text.replace(100, 3, "XYZ");
    EXPECT_TRUE(read_file_text(link.made_path("NEW.DAT")) == text);

    uint16_t again = 0;
    EXPECT_EQ(remote_create(&again, "*C:\\NEW.DAT"), 1);
    EXPECT_TRUE(read_file_text(link.made_path("NEW.DAT")) == text);
    EXPECT_FALSE(remote::deadline_passed);
}

// Rename, attributes (the mark bit never reaches the file), date and time, make directory,
// delete a file, remove a directory, free space.
TEST_P(RemoteFiles, NamesAttributesTimesDirectories) {
    ASSERT_EQ(remote_rename("*C:\\B.TXT", "*C:\\SUB\\C.TXT"), 0);
    EXPECT_FALSE(fs::exists(link.host_path("B.TXT")));
    EXPECT_EQ(read_file_text(link.made_path("SUB/C.TXT")), "bee");

    FindData record;
    ASSERT_EQ(remote_set_attributes("*C:\\A.TXT", 0x29), 0);
    ASSERT_EQ(remote_find_first("*C:\\A.TXT", 0x37, &record), 0);
    EXPECT_EQ(record.attributes, 0x21);
    ASSERT_EQ(remote_set_attributes("*C:\\A.TXT", 0x20), 0);

    uint16_t date = (2021 - 1980) * 512 + 6 * 32 + 15, time = 13 * 2048 + 45 * 32 + 10;
    ASSERT_EQ(remote_set_time("*C:\\A.TXT", date, time), 0);
    ASSERT_EQ(remote_find_first("*C:\\A.TXT", 0x37, &record), 0);
    EXPECT_EQ(record.date, date);
    EXPECT_EQ(record.time, time);
    EXPECT_EQ(remote_set_time("*C:\\NONE.TXT", date, time), 1);

    ASSERT_EQ(remote_mkdir("*C:\\MADE"), 0);
    EXPECT_TRUE(fs::is_directory(link.made_path("MADE")));
    EXPECT_EQ(remote_mkdir("*C:\\MADE"), 0); // exists already: still no failure

    EXPECT_EQ(link_delete("*C:\\A.TXT", 0x28), 0);
    EXPECT_FALSE(fs::exists(link.host_path("A.TXT")));
    EXPECT_EQ(link_delete("*C:\\A.TXT", 0x20), 1);
    EXPECT_EQ(link_delete("*C:\\MADE", 0x10), 0);
    EXPECT_FALSE(fs::exists(link.made_path("MADE")));

    uint32_t kb = 0;
    EXPECT_EQ(link_free_space('C', &kb), 0);
    EXPECT_GT(kb, 0u);
    EXPECT_FALSE(remote::deadline_passed);
}

// A copy between two remote files with the keep flag moves no file data over the cable: the
// units on the line stay far below the size of the file.
TEST_P(RemoteFiles, KeepFlagCopyMovesNoData) {
    std::string text = pattern_text(20000, 3);
    write_file_text(link.host_path("BIG.DAT"), text);
    size_t from = remote::log_lines(link.log);
    uint16_t in = 0, out = 0, count = 0;
    ASSERT_EQ(remote_open(&in, "*C:\\BIG.DAT"), 0);
    ASSERT_EQ(remote_create(&out, "*C:\\COPY.DAT"), 0);
    int rounds = 0;
    while (remote_read(in, nullptr, 4096, &count, 1) == 0 && count > 0) {
        ASSERT_EQ(remote_write(out, nullptr, count, 1), 0);
        rounds++;
    }
    EXPECT_EQ(rounds, 5);
    EXPECT_EQ(remote_close(in), 0);
    EXPECT_EQ(remote_close(out), 0);
    EXPECT_TRUE(read_file_text(link.made_path("COPY.DAT")) == text);
    uint64_t units = remote::logged_units(link.log, from);
    EXPECT_GT(units, 0u);
    EXPECT_LT(units, 2000u) << "data went over the cable";
    EXPECT_FALSE(remote::deadline_passed);
}

// The file-access layer's dispatch reaches the link server for remote paths and handles: the
// search path is joined from directory and pattern, a remote copy goes through fs_read and
// fs_write, and the handles carry bit 15.
TEST_P(RemoteFiles, FileAccessLayerDispatchesRemotePaths) {
    FindData record;
    uint16_t is_local = 1;
    ASSERT_EQ(fs_find_first("*.*", "*C:\\SUB", 0x37, &record, &is_local), 0);
    EXPECT_EQ(is_local, 0);
    std::vector<std::string> names = {record.name};
    while (fs_find_next(&record, is_local, "*C:\\SUB", 0) == 0)
        names.push_back(record.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "X2.DAT"), names.end());

    uint16_t in = 0, out = 0, count = 0;
    ASSERT_EQ(fs_open(&in, "*C:\\A.TXT"), 0);
    ASSERT_EQ(fs_create(&out, "*C:\\SUB\\A2.TXT"), 0);
    EXPECT_EQ(in & 0x8000, 0x8000);
    EXPECT_EQ(out & 0x8000, 0x8000);
    std::string buffer(4096, 0);
    ASSERT_EQ(fs_read(in, buffer.data(), 4096, &count, 0), 0);
    ASSERT_EQ(count, 3000);
    ASSERT_EQ(fs_write(out, buffer.data(), count, 0), 0);
    EXPECT_EQ(fs_close(in), 0);
    EXPECT_EQ(fs_close(out), 0);
    EXPECT_TRUE(read_file_text(link.made_path("SUB/A2.TXT")) == pattern_text(3000, 1));
    EXPECT_FALSE(remote::deadline_passed);
}

INSTANTIATE_TEST_SUITE_P(AllModes, RemoteFiles,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(remote::mode_name(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "_half" : "_full");
                         });

} // namespace
