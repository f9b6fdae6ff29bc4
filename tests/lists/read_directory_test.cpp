// Directory listings: the parent and end entries, hidden entries and the extra-name file,
// extra names and the caption, the cursor, the not-ready entry, marks, full slots, the free
// space and the filter.
#include "lists/read_directory_fixture.h"

#include "lists/sort.h"
#include "palmtop/dos.h"

namespace {

using Names = std::vector<std::string>;

// The ".." entry needs a subdirectory, the parent setting and the file view together; the rows
// drop one at a time. The work directory goes without it even then.
TEST_F(ListingTest, ParentEntryOnlyInSubdirectoriesWithTheSetting) {
    write("A.TXT", "a");
    write("SUB/B.TXT", "b");
    struct Case {
        const char *path;
        uint8_t parent_setting;
        uint8_t view_index;
        Names expected;
    };
    const Case cases[] = {
        {"C:\\", 1, VIEW_FILES, {"SUB", "WORK", "A.TXT", "<end>"}},
        {"C:\\SUB", 1, VIEW_FILES, {"..", "B.TXT", "<end>"}},
        {"C:\\SUB", 0, VIEW_FILES, {"B.TXT", "<end>"}},
        {"C:\\SUB", 1, VIEW_PALMTOP, {"B.TXT", "<end>"}},
        {"C:\\WORK", 1, VIEW_FILES, {"<end>"}}, // the work directory has no parent entry
    };
    make_dir("WORK");
    view_settings[VIEW_FILES].sort_key = SORT_NAME;
    view_settings[VIEW_PALMTOP].sort_key = SORT_NAME;
    for (const Case &c : cases) {
        list_settings.parent_entry = c.parent_setting;
        view = c.view_index;
        list(c.path);
        EXPECT_EQ(names(), c.expected) << c.path;
        if (c.expected[0] == "..") {
            EXPECT_EQ(file_entries[0].extra_ref, EXTRA_PARENT);
            EXPECT_EQ(file_entries[0].attributes, 0x10);
        }
        // end_slot is one past the last used slot, so the end entry sits one below it, with no
        // attributes and no extra-name reference.
        const FileEntry &end = file_entries[active_window.end_slot - 1];
        EXPECT_EQ(end.attributes, 0);
        EXPECT_EQ(end.extra_ref, 0);
    }
}

TEST_F(ListingTest, FieldsOfADirectoryEntry) {
    write("DATA.BIN", std::string(1234, 'x'));
    std::string dos_path = "C:\\DATA.BIN";
    uint16_t handle = 0;
    ASSERT_EQ(dos_open(dos_path.c_str(), 2, &handle), 0);
    // Packed DOS time counts seconds in twos: 13:45:20 is (13 << 11) | (45 << 5) | 10 = 28074.
    dos_set_file_time(handle, (13 << 11) | (45 << 5) | 10, ((2001 - 1980) << 9) | (7 << 5) | 4);
    dos_close(handle);
    // Read-only (in 21h) goes on last, because DOS refuses to open such a file for writing, as
    // mode 2 above asks.
    dos_set_attributes(dos_path.c_str(), 0x21);
    list("C:\\");
    const FileEntry &e = entry("DATA.BIN");
    EXPECT_EQ(e.size, 1234);
    EXPECT_EQ(e.date, ((2001 - 1980) << 9) | (7 << 5) | 4);
    EXPECT_EQ(e.time, (13 << 11) | (45 << 5) | 10);
    EXPECT_EQ(e.attributes, 0x21);
    EXPECT_EQ(e.extra_ref, 0);
    EXPECT_EQ(listing.follow_clipboard_paths, 1);
}

TEST_F(ListingTest, VolumeLabelIsTheCaptionAndNeverAnEntry) {
    write("A.TXT", "a");
    ASSERT_EQ(dos_set_label('C', "PALMTOPDISK"), 0);
    list("C:\\");
    EXPECT_STREQ(active_window.caption, "PALMTOPDISK");
    EXPECT_EQ(names(), (Names{"A.TXT", "<end>"}));
    // The "." line of the extra-name file overrides the label.
    write("_.KVN", ". Project files\r\n");
    list("C:\\");
    EXPECT_STREQ(active_window.caption, "Project files");
}

TEST_F(ListingTest, HiddenEntriesAndTheExtraNameFileFollowTheShowHiddenFlag) {
    write("D/SECRET.TXT", "s");
    write("D/SYSTEM.DAT", "s");
    write("D/PLAIN.TXT", "p");
    write("D/_.KVN", "PLAIN.TXT Plain text\r\nSECRET.TXT Hidden one\r\n");
    ASSERT_EQ(dos_set_attributes("C:\\D\\SECRET.TXT", 0x02), 0);
    ASSERT_EQ(dos_set_attributes("C:\\D\\SYSTEM.DAT", 0x04), 0);
    view_settings[VIEW_FILES].sort_key = SORT_NAME;

    // With the flag clear, hidden (02h) and system (04h) files and _.KVN itself are left out, but
    // the texts in it are still read.
    set_show_hidden_flag(0);
    list("C:\\D");
    EXPECT_EQ(names(), (Names{"PLAIN.TXT", "<end>"}));
    EXPECT_STREQ(entry_extra_name(slot_of("PLAIN.TXT")), "Plain text");

    set_show_hidden_flag(SHOW_HIDDEN);
    list("C:\\D");
    // "_" is 5Fh and sorts after "Z" (5Ah), so _.KVN comes last.
    EXPECT_EQ(names(), (Names{"PLAIN.TXT", "SECRET.TXT", "SYSTEM.DAT", "_.KVN", "<end>"}));
    EXPECT_STREQ(entry_extra_name(slot_of("PLAIN.TXT")), "Plain text");
    EXPECT_STREQ(entry_extra_name(slot_of("SECRET.TXT")), "Hidden one");
}

TEST_F(ListingTest, ExtraNameLines) {
    for (const char *name : {"README.TXT", "NAME", "LONG.DOC", "OTHER.TXT", "TABBED.TXT"})
        write(std::string("D/") + name, "x");
    // A tab or a run of spaces may follow the name, blanks may precede it, and a bare line feed
    // ends a line. A lone "_" as text gives EXTRA_BLANK.
    write("D/_.KVN", "README.TXT     Read me first\r\n"
                     "NAME _\n"
                     "LONG.DOC " +
                         std::string(45, 'L') +
                         "\r\n"
                         "OTHER.TXT\r\n" // no text: ignored
                         "MISSING.TXT Not listed\r\n"
                         "\r\n"
                         "   tabbed.txt\tWith a tab\r\n"
                         ". " +
                         std::string(35, 'T') + "\r\n");
    list("C:\\D");
    EXPECT_STREQ(entry_extra_name(slot_of("README.TXT")), "Read me first");
    EXPECT_EQ(entry("NAME").extra_ref, EXTRA_BLANK);
    EXPECT_EQ(std::string(entry_extra_name(slot_of("LONG.DOC"))), std::string(40, 'L'));
    EXPECT_EQ(entry("OTHER.TXT").extra_ref, 0);
    EXPECT_STREQ(entry_extra_name(slot_of("TABBED.TXT")), "With a tab");
    EXPECT_EQ(std::string(active_window.caption), std::string(30, 'T'));
    // Pool bytes: the three stored texts and their NULs, from the pool start on.
    EXPECT_EQ(listing.pool_end, POOL_HEAD_SIZE + 14 + 41 + 11);
    EXPECT_EQ(active_window.pool_end, listing.pool_end);
    // The flag is 1 when the texts fit; the test with the short pool expects 0.
    EXPECT_EQ(listing.pool_full, 1);
}

TEST_F(ListingTest, ExtraNamesStopAtAControlCharacterAndSurviveBinaryLines) {
    write("D/A.TXT", "a");
    write("D/B.TXT", "b");
    std::string binary(300, '\xFF'); // one line far over 80 characters, no line end
    // The literal is split after \x1A because a B right behind it would count as another hex
    // digit. The 1Ah ends the reading, so the line for B.TXT has no effect.
    write("D/_.KVN", "A.TXT first\r\n" + binary + "\r\n\x1A" + "B.TXT never read\r\n");
    list("C:\\D");
    EXPECT_STREQ(entry_extra_name(slot_of("A.TXT")), "first");
    EXPECT_EQ(entry("B.TXT").extra_ref, 0);
}

TEST_F(ListingTest, ExtraNamesThatDoNotFitThePoolClearPoolFull) {
    write("D/A.TXT", "a");
    write("D/B.TXT", "b");
    write("D/_.KVN", "A.TXT 1234567890\r\nB.TXT xy\r\n");
    std::strcpy(current_path, "C:\\D");
    std::strcpy(navigation.history[0].path, "C:\\D");
    active_window.first_slot = 0;
    // Five bytes are left. "1234567890" needs 11 with its NUL and is skipped; "xy" needs 3 and
    // still goes in, so a text that is too long does not end the reading.
    active_window.pool_start = POOL_SIZE - 5; // room for "xy" and its NUL only
    char guard = extra_pool[POOL_SIZE - 1];
    // Starts at 1 so that the 0 checked below must come from read_window.
    listing.pool_full = 1;
    read_window(0);
    EXPECT_EQ(entry("A.TXT").extra_ref, 0);
    EXPECT_STREQ(entry_extra_name(slot_of("B.TXT")), "xy");
    EXPECT_EQ(listing.pool_full, 0);
    EXPECT_LE(listing.pool_end, POOL_SIZE);
    EXPECT_EQ(extra_pool[POOL_SIZE - 1], guard);
}

TEST_F(ListingTest, CursorPlacement) {
    for (const char *name : {"A.TXT", "B.TXT", "C.TXT", "README.TXT"})
        write(std::string("D/") + name, "x");
    view_settings[VIEW_FILES].sort_key = SORT_NAME;
    struct Case {
        const char *return_name;
        uint16_t remembered;
        uint8_t advance;
        int expected_slot;
    };
    // The slots are A.TXT 0, B.TXT 1, C.TXT 2, README.TXT 3 and the end entry 4. A return name
    // that is found wins over the remembered offset; the advance is added last, so 3 + 1 gives 4.
    const Case cases[] = {
        {"README.TXT", 0, 0, 3}, {"readme.txt", 1, 0, 3}, // names match in either case
        {"GONE.TXT", 2, 0, 2},                            // not listed: the remembered offset
        {"", 1, 1, 2},                                    // the cursor advance moves one on
        {"", 9, 0, 4}, // clamped to the last entry, the end entry
        {"README.TXT", 0, 1, 4},
    };
    for (const Case &c : cases) {
        std::strcpy(list_settings.cursor_return_name, c.return_name);
        navigation.history[0].cursor_offset = c.remembered;
        navigation.cursor_advance = c.advance;
        std::strcpy(current_path, "C:\\D");
        std::strcpy(navigation.history[0].path, "C:\\D");
        read_window(0);
        EXPECT_EQ(active_window.cursor, c.expected_slot) << c.return_name << " " << c.remembered;
        EXPECT_EQ(navigation.history[0].cursor_offset, c.expected_slot);
        // The advance and the return name work once. Left set, they would move the cursor again at
        // the next listing.
        EXPECT_EQ(navigation.cursor_advance, 0);
        EXPECT_EQ(list_settings.cursor_return_name[0], 0);
    }
}

TEST_F(ListingTest, DriveThatDoesNotAnswerShowsTheNotReadyEntry) {
    ASSERT_EQ(dos_map_drive('D', root + "/no-such-dir"), 0);
    std::strcpy(list_settings.cursor_return_name, "X");
    list_settings.parent_entry = 1;
    list("D:\\SUB");
    // One entry replaces the parent and end entries, even with the parent setting on. Its name is
    // empty, so 10h and EXTRA_NOT_READY tell it from an end entry.
    ASSERT_EQ(active_window.end_slot, 1);
    const FileEntry &e = file_entries[0];
    EXPECT_EQ(e.name[0], 0);
    EXPECT_EQ(e.attributes, 0x10);
    EXPECT_EQ(e.extra_ref, EXTRA_NOT_READY);
    EXPECT_EQ(e.date, 0);
    EXPECT_EQ(active_window.cursor, 0);
    EXPECT_EQ(list_settings.cursor_return_name[0], 0);
}

TEST_F(ListingTest, MarksComeBackOnlyInTheirDirectory) {
    write("D/A.TXT", "a");
    write("D/B.TXT", "b");
    write("E/A.TXT", "a");
    std::strcpy(marked_list.marks_dir, "C:\\D");
    // Lower case here must still match A.TXT, and E holds the same name to show that marks_dir is
    // compared too.
    std::strcpy(marked_list.names[0], "a.txt");
    marked_list.count = 1;
    list("C:\\D");
    EXPECT_EQ(entry("A.TXT").attributes & ATTR_MARK, ATTR_MARK);
    EXPECT_EQ(entry("B.TXT").attributes & ATTR_MARK, 0);
    list("C:\\E");
    EXPECT_EQ(entry("A.TXT").attributes & ATTR_MARK, 0);
}

TEST_F(ListingTest, ListingStopsWhenTheSlotsRunOut) {
    for (int i = 0; i < 300; ++i)
        write("MANY/F" + std::to_string(i) + ".TXT", "");
    list("C:\\MANY");
    // The 300 files use up the slots, so the last one holds a real file. Code that walks a list
    // must stop at end_slot and not wait for an end entry.
    EXPECT_EQ(active_window.end_slot, SLOT_COUNT);
    EXPECT_NE(file_entries[SLOT_COUNT - 1].name[0], 0) << "a full list has no end entry";

    // Started higher up, the listing gets only what is left.
    std::strcpy(current_path, "C:\\MANY");
    active_window.first_slot = 200;
    active_window.pool_start = POOL_HEAD_SIZE;
    read_window(0);
    EXPECT_EQ(active_window.end_slot, SLOT_COUNT);
    EXPECT_EQ(active_window.cursor, 200);
}

TEST_F(ListingTest, FreeSpace) {
    dos_fault_free_space(8 << 20, 16 << 20);
    list_settings.free_space = 1;
    list("C:\\", 1);
    EXPECT_EQ(active_window.free_space, 8192u);

    // A new computation would give 4096 here, as the value counts units of 1024 bytes; 8192 shows
    // that none took place.
    dos_fault_free_space(4 << 20, 16 << 20);
    list("C:\\", 0); // not asked for: the old value stays
    EXPECT_EQ(active_window.free_space, 8192u);
    list_settings.free_space = 0;
    list("C:\\", 1); // title bars show no free space: not computed
    EXPECT_EQ(active_window.free_space, 8192u);

    // The Palmtop location shows the free memory, always.
    make_dir("_DAT");
    std::strcpy(navigation.history[0].path, "/Palmtop");
    std::strcpy(current_path, "/Palmtop");
    // read_window turns current_path into the real directory but leaves "/Palmtop" in the history.
    // Free memory is shown although the free-space setting is still 0.
    read_window(0);
    EXPECT_EQ(active_window.free_space, sm_free_memory() >> 10);
    EXPECT_STREQ(current_path, "C:\\_DAT");
    EXPECT_STREQ(navigation.history[0].path, "/Palmtop");
}

TEST_F(ListingTest, FilterNarrowsOneListing) {
    for (const char *name : {"A.TXT", "B.DOC", "C.TXT"})
        write(std::string("D/") + name, "x");
    view_settings[VIEW_FILES].sort_key = SORT_NAME;
    set_filter_pattern(".TXT");
    EXPECT_STREQ(list_settings.filter_pattern, "*.TXT");
    list("C:\\D");
    EXPECT_EQ(names(), (Names{"A.TXT", "C.TXT", "<end>"}));
    // This must follow the listing: it moves the pattern into the caption and sets it back to
    // "*.*", so an earlier call would leave nothing to filter by. It returns 1 if a filter was
    // set.
    EXPECT_EQ(take_filter_pattern(), 1);
    EXPECT_STREQ(active_window.caption, "*.TXT");
    EXPECT_STREQ(list_settings.filter_pattern, "*.*");
    list("C:\\D");
    EXPECT_EQ(names(), (Names{"A.TXT", "B.DOC", "C.TXT", "<end>"}));
    EXPECT_EQ(take_filter_pattern(), 0);
    EXPECT_STREQ(active_window.caption, "");
}

TEST(FilterPattern, SetAndClear) {
    struct Case {
        const char *typed;
        const char *expected;
    };
    // A leading "." gets a "*" in front, which counts toward the limit: "*." and 11 more
    // characters make 13.
    const Case cases[] = {
        {".TXT", "*.TXT"},
        {"A*.DOC", "A*.DOC"},
        {"*.*", "*.*"},
        {".ABCDEFGHIJKLMNOP", "*.ABCDEFGHIJK"}, // cut to the 13 characters the pattern holds
    };
    for (const Case &c : cases) {
        list_settings = ListSettings{};
        set_filter_pattern(c.typed);
        EXPECT_STREQ(list_settings.filter_pattern, c.expected) << c.typed;
        // The result is 0 when the pattern was already "*.*", so there was nothing to clear.
        EXPECT_EQ(clear_filter_pattern(), std::strcmp(c.expected, "*.*") != 0 ? 1 : 0);
        EXPECT_STREQ(list_settings.filter_pattern, "*.*");
    }
}

} // namespace
