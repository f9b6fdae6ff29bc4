// The program's own command lines: options after "|" and before "||", key codes, entry
// jumps, directories (in this or the other window), filters, key macros with every key name,
// the clipboard, window display settings, "$x ", comments and the internal copy command.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_fixture.h"

namespace {

class CommandLines : public CommandFixture {};

TEST_F(CommandLines, OptionsAfterABarOrBeforeTwoBarsGoverTheLine) {
    EXPECT_EQ(run_line("3B00|e"), 0);
    EXPECT_STREQ(command_request.options, "e");
    EXPECT_EQ(run_line("e||3C00"), 0);
    EXPECT_EQ(run_line("  key 3D00", "e"), 0); // longer than four: the first four skipped
    EXPECT_EQ(run_line("zz", "e"), 0);         // no digit: no key
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x3B00, 0x3C00, 0x3D00}));
}

TEST_F(CommandLines, JumpPutsTheCursorOnTheNumberedEntry) {
    for (int n : {3, 0, 2}) {
        char line[8];
        std::snprintf(line, sizeof line, " %d", n);
        EXPECT_EQ(run_line(line, "j"), 0);
        EXPECT_EQ(active_window.cursor - active_window.first_slot, n);
    }
}

TEST_F(CommandLines, ADirectoryLineShowsIt) {
    EXPECT_EQ(run_line("SUB", "\\"), 0);
    EXPECT_STREQ(current_path, "C:\\DOC\\SUB");
    EXPECT_STREQ(other_path, "D:\\");
    EXPECT_EQ(run_line("", "\\"), 0); // an empty line goes nowhere
    EXPECT_STREQ(current_path, "C:\\DOC\\SUB");
}

TEST_F(CommandLines, TheOtherWindowRequestShowsTheDirectoryInTheOtherWindow) {
    app.reissue_key = 1;
    EXPECT_EQ(run_line("D:\\X", "\\"), 0);
    EXPECT_STREQ(current_path, "D:\\X");
    EXPECT_STREQ(other_path, "C:\\DOC");
    // The option ' asks for it when nothing else is queued.
    app.reissue_key = 0;
    EXPECT_EQ(run_line("C:\\DOC\\SUB", "'\\"), 0);
    EXPECT_STREQ(current_path, "C:\\DOC\\SUB");
    EXPECT_STREQ(other_path, "D:\\X");
}

TEST_F(CommandLines, AFilterLineListsOnlyWhatMatches) {
    cursor_on("REPORT.TXT");
    EXPECT_EQ(run_line(".TXT", "&"), 0);
    EXPECT_STREQ(active_window.caption, "*.TXT");
    EXPECT_GE(slot_named("REPORT.TXT"), 0);
    EXPECT_LT(slot_named("LETTER.DOC"), 0);
    EXPECT_EQ(cursor_name(), "REPORT.TXT");
}

TEST_F(CommandLines, KeyMacrosQueueCharactersAndNamedKeys) {
    struct Case {
        const char *macro;
        std::vector<uint16_t> keys;
    } cases[] = {
        {"abc{ENTER}", {0x1E61, 0x3062, 0x2E63, 0x1C0D}},
        {"{ALT+X}{alt+f}", {0x2D00, 0x2100}},
        {"{BS}{CTRL+C}{ESC}", {0x0E08, 0x0003, 0x001B}},
        {"{F1}{F10}{F}", {0x3B00, 0x4400, 0x2100}},
        {"{MENU}{PASTE}{ZOOM}", {0xC800, 0xD600, 0xD000}},
        {"{SPACE}{SHIFT}{TAB}", {0x3920, 0x7E83, 0x0F09}},
        {"{X3B00}{x1e41}", {0x3B00, 0x1E41}},
        {"{QUIT}1", {0x0031}}, // an unknown name queues nothing
        {"{ENTER", {0x1C0D}},  // a name without its brace runs to the end
        {"{}{A}{C}", {}},      // names too short for their letter
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.macro);
        EXPECT_EQ(run_line((std::string("$m ") + c.macro).c_str()), 0);
        EXPECT_EQ(queued_keys(), c.keys);
    }
}

TEST_F(CommandLines, ClipboardLinesReplaceItsText) {
    listing.follow_clipboard_paths = 1;
    EXPECT_EQ(run_line("$c C:\\DOC\\REPORT.TXT"), 0);
    EXPECT_EQ(clipboard(), "C:\\DOC\\REPORT.TXT");
    EXPECT_EQ(listing.follow_clipboard_paths, 0);
    EXPECT_EQ(run_line("`$m x", "="), 0);
    EXPECT_EQ(clipboard(), "`$m x");
}

TEST_F(CommandLines, WindowDisplaySettings) {
    EXPECT_EQ(run_line("$w 10122"), 0);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].split, 1);
    EXPECT_EQ(view_settings[VIEW_FILES].split, 0);
    EXPECT_EQ(view_settings[VIEW_PALMTOP].display_mode, 1);
    EXPECT_EQ(app.run_state, 1);
}

TEST_F(CommandLines, NothingLinesAndComments) {
    app.run_state = 0;
    app.reread_pending = 0;
    EXPECT_EQ(run_line("$t dir"), 0);
    EXPECT_EQ(app.run_state, 0); // "$t " changes nothing
    // After "$x " the rest is never taken as one of the program's own lines.
    EXPECT_EQ(run_line("$x $t"), 0);
    EXPECT_EQ(app.run_state, 1);
    EXPECT_EQ(app.reread_pending, 1);
    for (const char *line : {"# a comment", "   ", ""}) {
        runner.report_failure = 0;
        EXPECT_EQ(run_line(line, "kq"), 0);
        EXPECT_STREQ(command_request.options, "") << line;
        EXPECT_EQ(runner.report_failure, 1);
    }
}

TEST_F(CommandLines, InternalCopyMovesAndRefusesMalformedLines) {
    make_dir("c/X");
    make_dir("c/Y");
    write_file("c/X/A.TXT", "a");
    EXPECT_EQ(run_line("cp 100 A.TXT C:\\X C:\\Y"), 0);
    EXPECT_FALSE(present("c/X/A.TXT"));
    EXPECT_TRUE(present("c/Y/A.TXT"));
    for (const char *line : {"cp 1", "cp 000", "cp 000 A.TXT", "cp 000 A.TXT C:\\Y",
                             "cp 000 A.TXT\tC:\\Y C:\\X", "cp 000 TOOLONGNAME.TXT C:\\Y C:\\X"}) {
        EXPECT_EQ(run_line(line), -1) << line;
    }
    EXPECT_TRUE(present("c/Y/A.TXT"));
}

TEST_F(CommandLines, LinesForTheLinkedMachineCannotBeSentYet) {
    EXPECT_EQ(run_line("*CHKDSK"), 1);
}

TEST_F(CommandLines, DeferredRereadWaitsWhileKeysAreTypedAhead) {
    app.run_state = 1;
    app.reread_pending = 0;
    command_request.confirmed = 1;
    command_line.immediate_reread = 1;
    bios_push_key(0x1E61);
    deferred_reread();
    EXPECT_EQ(app.reread_pending, 1); // put off
    EXPECT_EQ(command_request.confirmed, 0);
    deferred_reread();
    deferred_reread();
    EXPECT_EQ(app.reread_pending, 3);
    deferred_reread(); // past three idle rounds it happens anyway
    EXPECT_EQ(app.reread_pending, 0);
    EXPECT_EQ(app.run_state, 0);
    queued_keys();
    // With no key waiting it happens at once.
    app.run_state = 1;
    app.reread_pending = 1;
    deferred_reread();
    EXPECT_EQ(app.reread_pending, 0);
}

} // namespace
