// The writer of the extra-name file on temporary palmtop drives and through a link server:
// lines added, replaced and removed, the directory's title, keys in any letter case, texts
// that could break a line, a file too large for the work buffer, a full disk half-way and a
// change that stopped between its renames, all without losing the other lines.
#include "ops/extra_names.h"

#include "app/app_state.h"
#include "app/key_dispatch.h"
#include "app/marks.h"
#include "app/menus.h"
#include "link/link_settings.h"
#include "link/remote_session.h"
#include "lists/util.h"
#include "ops/command_fixture.h"
#include "ops_drives.h"
#include "palmtop/palmtop.h"

using namespace ops_test;
using namespace std::string_literals;

namespace {

const std::string MISSING = "<missing>";

class ExtraNames : public Drives {
  protected:
    void SetUp() override {
        Drives::SetUp();
        make_dir("C:\\DIR");
    }
    // Sets an extra name in C:\DIR with the given command options.
    static int set(const char *text, const char *name, const char *options = "") {
        std::strcpy(command_request.options, options);
        return set_extra_name(text, name, "C:\\DIR");
    }
    std::string file() { return read_dos("C:\\DIR\\_.KVN"); }
    // Nothing of a change is left behind: no new or old copy and no open handle.
    void expect_no_leftovers() {
        EXPECT_FALSE(exists("C:\\DIR\\_.KV$"));
        EXPECT_FALSE(exists("C:\\DIR\\_.KV~"));
        EXPECT_EQ(dos_open_handles(-1), 0);
    }
};

TEST_F(ExtraNames, AddsReplacesAndRemovesLines) {
    struct Case {
        const char *label;
        std::string before; // MISSING: no file
        const char *text;
        const char *name;
        const char *options;
        std::string after;
    } cases[] = {
        {"first line makes the file", MISSING, "Read me", "readme.txt", "",
         "README.TXT Read me\r\n"},
        {"added at the end", "A.TXT a\r\n", "bee", "B.TXT", "", "A.TXT a\r\nB.TXT bee\r\n"},
        {"replaced, moving to the end", "A.TXT old\r\nB.TXT bee\r\n", "new", "a.txt", "",
         "B.TXT bee\r\nA.TXT new\r\n"},
        {"removed with its line end", "A.TXT a\r\nB.TXT bee\r\nC.TXT sea\r\n", "", "B.TXT", "",
         "A.TXT a\r\nC.TXT sea\r\n"},
        {"the last line removed deletes the file", "A.TXT a\r\n", "", "A.TXT", "", MISSING},
        {"removing from no file makes none", MISSING, "", "A.TXT", "", MISSING},
        {"title under the key .", "A.TXT a\r\n", "Project files", "A.TXT", "dr/@+.",
         "A.TXT a\r\n. Project files\r\n"},
        {"title replaced, entry lines kept", ". Old\r\nA.TXT a\r\n", "New", "", "dr/@+.",
         "A.TXT a\r\n. New\r\n"},
        {"a longer name with the key as its start stays", "FOO.TXTX other\r\nFOO.TXT old\r\n",
         "foo", "foo.txt", "", "FOO.TXTX other\r\nFOO.TXT foo\r\n"},
        {"keys in any case, indented or tab-separated go",
         "readme.txt low\r\n  ReadMe.Txt in\r\n"
         "README.TXT\tTab\r\nREADME.TXT\r\n",
         "x", "README.TXT", "", "README.TXT x\r\n"},
        {"a last line without its end gets one", "B.TXT bee", "a", "A.TXT", "",
         "B.TXT bee\r\nA.TXT a\r\n"},
        {"the content ends at 1Ah",
         "B.TXT bee\r\n\x1A"
         "C.TXT lost\r\n",
         "a", "A.TXT", "", "B.TXT bee\r\nA.TXT a\r\n"},
        {"line-feed lines are kept as they are", "B.TXT bee\nC.TXT sea\n", "", "C.TXT", "",
         "B.TXT bee\n"},
        {"a text ends at its first control character", MISSING, "two\r\nlines", "A.TXT", "",
         "A.TXT two\r\n"},
        {"a tab inside a text stays", MISSING, "a\tb", "A.TXT", "", "A.TXT a\tb\r\n"},
        {"a long text is cut to 60 characters", MISSING,
         "0123456789012345678901234567890123456789"
         "0123456789012345678901234567890123456789",
         "A.TXT", "", "A.TXT 012345678901234567890123456789012345678901234567890123456789\r\n"},
        {"binary lines of others are kept byte for byte",
         "\x01\x02\xFF\x7F\r\nB.TXT b\r\n\0\0junk\r\n"s, "a", "A.TXT", "",
         "\x01\x02\xFF\x7F\r\nB.TXT b\r\n\0\0junk\r\nA.TXT a\r\n"s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        dos_delete("C:\\DIR\\_.KVN");
        if (c.before != MISSING) make_file("C:\\DIR\\_.KVN", c.before);
        EXPECT_EQ(set(c.text, c.name, c.options), 0);
        EXPECT_TRUE(file() == c.after) << "got [" << file() << "]";
        expect_no_leftovers();
    }
}

// Names that cannot begin a line, and directories inside archives, change nothing.
TEST_F(ExtraNames, RefusalsLeaveTheFileAlone) {
    make_file("C:\\DIR\\_.KVN", "A.TXT a\r\n");
    EXPECT_EQ(set("x", ""), -1);
    EXPECT_EQ(set("x", "TWO WORDS"), -1);
    EXPECT_EQ(file(), "A.TXT a\r\n");
    make_file("C:\\DIR\\BOOK.ZIP", "PK");
    std::strcpy(command_request.options, "");
    EXPECT_EQ(set_extra_name("x", "A.TXT", "C:\\DIR\\BOOK.ZIP"), -1);
    EXPECT_EQ(read_dos("C:\\DIR\\BOOK.ZIP"), "PK");
    EXPECT_FALSE(exists("C:\\DIR\\BOOK.ZIP\\_.KVN"));
    expect_no_leftovers();
}

// An old file that leaves less than 80 bytes of the work buffer is not rewritten; one byte
// less is. With the 200-byte scratch area the limit is 120 bytes.
TEST_F(ExtraNames, AFileTooLargeForTheBufferIsLeftUnchanged) {
    for (size_t heap : {size_t(0), size_t(1)}) {
        system_manager_reset();
        palmtop_set_heap_limit(heap); // 0: the default heap; 1: nothing, the scratch area
        acquire_copy_buffer();
        size_t limit = copy_buffer_size - 80u;
        release_copy_buffer();
        if (heap == 1) {
            EXPECT_EQ(limit, 120u);
        }
        SCOPED_TRACE("limit " + std::to_string(limit));

        // Lines "Nnnnnnn.TXT text" filling exactly `limit` bytes, then one byte fewer.
        std::string big;
        for (int i = 0; big.size() + 21 <= limit; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "N%07d.TXT text\r\n", i);
            big += line;
        }
        big += std::string(limit - big.size() - 2, 'x') + "\r\n";
        ASSERT_EQ(big.size(), limit);
        make_file("C:\\DIR\\_.KVN", big);
        EXPECT_EQ(set("new", "A.TXT"), -1);
        EXPECT_TRUE(file() == big);

        std::string fits = big.substr(1);
        make_file("C:\\DIR\\_.KVN", fits);
        EXPECT_EQ(set("new", "A.TXT"), 0);
        EXPECT_TRUE(file() == fits + "A.TXT new\r\n");
        expect_no_leftovers();
    }
    palmtop_set_heap_limit(0);
}

// A disk that fills while the new file is written keeps the old one whole, at every point
// of the write; with room again the change goes through.
TEST_F(ExtraNames, AFullDiskHalfWayKeepsTheOldFile) {
    std::string old;
    for (int i = 0; i < 200; ++i)
        old += "F" + std::to_string(1000 + i) + ".TXT line " + std::to_string(i) + "\r\n";
    make_file("C:\\DIR\\_.KVN", old);
    for (int64_t room : {int64_t(0), int64_t(1), int64_t(1000), int64_t(old.size() - 100)}) {
        SCOPED_TRACE("room " + std::to_string(room));
        dos_fault_disk_full_after(room);
        EXPECT_EQ(set("new", "A.TXT"), -1);
        EXPECT_EQ(set("", "F1000.TXT"), -1);
        dos_fault_disk_full_after(-1);
        EXPECT_TRUE(file() == old);
        expect_no_leftovers();
    }
    EXPECT_EQ(set("", "F1000.TXT"), 0);
    EXPECT_TRUE(file() == old.substr(old.find("\r\n") + 2));
}

// A change that stopped after the old file got its other name and before the new one took
// its place: the next change starts from the old file, so no line is lost.
TEST_F(ExtraNames, AnOldCopyLeftBehindIsTakenBack) {
    make_file("C:\\DIR\\_.KV~", "A.TXT a\r\nB.TXT b\r\n");
    make_file("C:\\DIR\\_.KV$", "partial");
    EXPECT_EQ(set("c", "C.TXT"), 0);
    EXPECT_EQ(file(), "A.TXT a\r\nB.TXT b\r\nC.TXT c\r\n");
    expect_no_leftovers();
}

// The file keeps the attributes DOS gives a new file; a read-only old file is replaced too.
TEST_F(ExtraNames, AProtectedOldFileIsReplaced) {
    make_file("C:\\DIR\\_.KVN", "A.TXT a\r\n", 0, ATTR_READ_ONLY | ATTR_HIDDEN);
    EXPECT_EQ(set("b", "B.TXT"), 0);
    EXPECT_EQ(file(), "A.TXT a\r\nB.TXT b\r\n");
    expect_no_leftovers();
}

// A remote directory: the same file on the linked machine, through the link's requests.
TEST_F(ExtraNames, RemoteDirectoryThroughTheLink) {
    remote::Session link;
    ASSERT_EQ(dos_map_drive('R', link.drive), 0);
    ASSERT_TRUE(link.start(LINK_WIDE, false));
    make_dir("R:\\DIR");
    make_file("R:\\DIR\\_.KVN", "A.TXT a\r\n");
    remote::allow(30);
    std::strcpy(command_request.options, "");
    EXPECT_EQ(set_extra_name("bee", "b.txt", "*C:\\DIR"), 0);
    EXPECT_EQ(read_dos("R:\\DIR\\_.KVN"), "A.TXT a\r\nB.TXT bee\r\n");
    EXPECT_EQ(set_extra_name("", "A.TXT", "*C:\\DIR"), 0);
    EXPECT_EQ(set_extra_name("", "B.TXT", "*C:\\DIR"), 0);
    EXPECT_FALSE(exists("R:\\DIR\\_.KVN"));
    EXPECT_FALSE(exists("R:\\DIR\\_.KV$"));
    EXPECT_FALSE(exists("R:\\DIR\\_.KV~"));
    EXPECT_FALSE(remote::deadline_passed);
}

// --- The operations that carry extra names --------------------------------------------------

// The command layer on C:\DOC (REPORT.TXT, LETTER.DOC, NOEXT, SUB) beside D:\, with extra
// names for two entries of C:\DOC.
class CarriedNames : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        write_file("c/DOC/_.KVN", "REPORT.TXT Annual report\r\nLETTER.DOC To Anna\r\n");
        reread();
    }
    static void reread() {
        navigation.full_redraw = 1;
        refresh_windows(0);
    }
    // The extra-name file of a host directory ("c/DOC"), or <missing>.
    std::string names_in(const std::string &relative) const {
        for (const char *name : {"_.KVN", "_.kvn"}) {
            std::ifstream in(host(relative + "/" + name), std::ios::binary);
            if (in) return std::string(std::istreambuf_iterator<char>(in), {});
        }
        return MISSING;
    }
    // Runs a confirmed command as its key would.
    static void run(const char *title, const char *template_text, const char *options) {
        std::strcpy(command_request.title, title);
        std::strcpy(command_request.template_text, template_text);
        std::strcpy(command_request.options, options);
        command_request.prompt_kind = PROMPT_GENERAL;
        command_request.open_flag = 0;
        command_request.confirmed = 1;
        run_command();
    }
    static int key(ObjectRecord *line, uint16_t code) { return sm_send(line, MSG_KEY, code, 0); }
    // Opens a name prompt as the key handler does and types `text` into it.
    static void prompt(const char *title, const char *options, uint8_t kind, const char *text) {
        std::strcpy(command_request.title, title);
        std::strcpy(command_request.template_text, "%k");
        std::strcpy(command_request.options, options);
        command_request.prompt_kind = kind;
        command_request.open_flag = 0;
        run_command();
        std::strcpy(command_request.template_text, text);
    }
};

// F2 and F3 from C:\DOC into D:\: the destination gets the entry's line; a move takes it
// out of the source, whose other lines stay.
TEST_F(CarriedNames, CopyAndMoveCarryTheExtraName) {
    toggle_mark(slot_named("REPORT.TXT"));
    switch_window(); // D:\, the marks stay in C:\DOC
    ASSERT_STREQ(resolved_path, "D:\\");
    run("Copy", "%!c", "dfl");
    EXPECT_TRUE(present("d/REPORT.TXT"));
    EXPECT_EQ(names_in("d"), "REPORT.TXT Annual report\r\n");
    EXPECT_EQ(names_in("c/DOC"), "REPORT.TXT Annual report\r\nLETTER.DOC To Anna\r\n");

    switch_window();
    toggle_mark(slot_named("LETTER.DOC"));
    switch_window();
    run("Move", "%!m", "dfl");
    EXPECT_TRUE(present("d/LETTER.DOC"));
    EXPECT_FALSE(present("c/DOC/LETTER.DOC"));
    EXPECT_EQ(names_in("d"), "REPORT.TXT Annual report\r\nLETTER.DOC To Anna\r\n");
    EXPECT_EQ(names_in("c/DOC"), "REPORT.TXT Annual report\r\n");
    EXPECT_EQ(marked_list.count, 0);
}

// Delete takes the entry's line out; the last line going deletes the file.
TEST_F(CarriedNames, DeleteRemovesTheLine) {
    config.trash = 0;
    cursor_on("LETTER.DOC");
    run("Delete", "%!d", "dflqw");
    EXPECT_FALSE(present("c/DOC/LETTER.DOC"));
    EXPECT_EQ(names_in("c/DOC"), "REPORT.TXT Annual report\r\n");

    config.trash = 1; // into the trash: the line goes all the same
    reread();
    cursor_on("REPORT.TXT");
    run("Delete", "%!d", "dflqw");
    EXPECT_TRUE(present("c/WORK/REPORT.TXT"));
    EXPECT_EQ(names_in("c/DOC"), MISSING);
}

// Rename moves the line to the new name; Copy As leaves it alone.
TEST_F(CarriedNames, RenameMovesTheExtraName) {
    cursor_on("REPORT.TXT");
    prompt("Rename", "dr/@", PROMPT_NAME, "SUMMARY.TXT");
    key(&short_prompt_line, KEY_ENTER);
    EXPECT_TRUE(present("c/DOC/SUMMARY.TXT"));
    EXPECT_EQ(names_in("c/DOC"), "LETTER.DOC To Anna\r\nSUMMARY.TXT Annual report\r\n");

    reread();
    cursor_on("LETTER.DOC");
    prompt("Copy As", "dr/@", PROMPT_COPY_AS, "COPY.DOC");
    key(&short_prompt_line, KEY_ENTER);
    EXPECT_TRUE(present("c/DOC/COPY.DOC"));
    EXPECT_EQ(names_in("c/DOC"), "LETTER.DOC To Anna\r\nSUMMARY.TXT Annual report\r\n");
}

// The Extra Name and Extra Title prompts write the typed text, which the next listing shows;
// a file that cannot be rewritten gives Cannot Extra Name.
TEST_F(CarriedNames, ExtraNameAndTitlePrompts) {
    cursor_on("NOEXT");
    prompt("Extra Name", "dr/@+", PROMPT_NAME, "No extension");
    EXPECT_EQ(toolkit_top_dialog(), &name_prompt);
    key(&name_prompt_line, KEY_ENTER);
    prompt("Extra Title", "dr/@+.", PROMPT_NAME, "Documents");
    key(&name_prompt_line, KEY_ENTER);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(names_in("c/DOC"), "REPORT.TXT Annual report\r\nLETTER.DOC To Anna\r\n"
                                 "NOEXT No extension\r\n. Documents\r\n");
    reread();
    EXPECT_STREQ(entry_extra_name(slot_named("NOEXT")), "No extension");
    EXPECT_STREQ(entry_extra_name(slot_named("REPORT.TXT")), "Annual report");
    EXPECT_STREQ(active_window.caption, "Documents");

    // With only the 200-byte scratch area a file of 120 bytes or more cannot be rewritten.
    std::string large = names_in("c/DOC") + "PAD " + std::string(40, 'x') + "\r\n";
    ASSERT_GE(large.size(), 120u);
    std::filesystem::remove(host("c/DOC/_.kvn")); // the program's file, in the host's case
    write_file("c/DOC/_.KVN", large);
    palmtop_set_heap_limit(1);
    cursor_on("NOEXT");
    prompt("Extra Name", "dr/@+", PROMPT_NAME, "");
    key(&name_prompt_line, KEY_ENTER);
    palmtop_set_heap_limit(0);
    EXPECT_STREQ(command_request.title, "Cannot Extra Name");
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
    EXPECT_EQ(names_in("c/DOC"), large);
}

// Create Space makes the first free spacer name with the extra name "_", shown blank.
TEST_F(CarriedNames, CreateSpaceMakesTheNextSpacer) {
    write_file("c/DOC/_00.KVN", "");
    write_file("c/DOC/_01.KVN", "");
    reread();
    create_space();
    EXPECT_TRUE(present("c/DOC/_02.KVN"));
    EXPECT_FALSE(present("c/DOC/_03.KVN"));
    EXPECT_EQ(names_in("c/DOC"), "REPORT.TXT Annual report\r\nLETTER.DOC To Anna\r\n_02.KVN _\r\n");
    int slot = slot_named("_02.KVN"); // the window was read again
    ASSERT_GE(slot, 0);
    EXPECT_EQ(file_entries[slot].extra_ref, EXTRA_BLANK);
    EXPECT_EQ(edit_menu[8].handler, &create_space);
}

} // namespace
