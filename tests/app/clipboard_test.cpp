// The clipboard exchange: writing a text under the program's owner name, and the scan that
// follows path lines, opens files of "!" lines and queues grave-accent command lines, with
// the response file, line ends, overlong and binary texts, an empty or held clipboard, the
// scans of the main-window draw, the start-up and the "=" command option, and Paste right
// after a resumption. Whole runs check the cursor path and a resumption.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/clipboard.h"
#include "app/event_loop.h"
#include "app/key_dispatch.h"
#include "keys_session.h"
#include "lists/util.h"
#include "ops/command_fixture.h"
#include "palmtop/palmtop.h"

namespace {

using namespace std::string_literals;

constexpr uint8_t QUEUED = 0x02; // run_state: the idle loop runs the command request

class Clipboard : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        app.run_state = 0;
        app.reread_pending = 0;
        command_request.open_flag = 0;
        command_request.template_text[0] = 0;
        list_settings.cursor_return_name[0] = 0;
        listing.follow_clipboard_paths = 1;
    }
    // Puts the text into the clipboard as another application would, and scans it.
    static void scan(const std::string &text) {
        palmtop_set_clipboard_text(text);
        app.clipboard_scan_pending = 1;
        scan_clipboard();
    }
    static bool queued() { return (app.run_state & QUEUED) != 0; }
};

TEST_F(Clipboard, WritingReplacesTheTextUnderTheProgramsOwnerName) {
    write_clipboard_text("C:\\DOC\\REPORT.TXT");
    EXPECT_EQ(clipboard(), "C:\\DOC\\REPORT.TXT");
    EXPECT_EQ(clip_owner(), "ZidIdud");
    write_clipboard_text("");
    EXPECT_EQ(clipboard(), "");
    // While another application holds the clipboard the text stays as it was.
    write_clipboard_text("kept");
    ASSERT_EQ(clip_open(), 0);
    write_clipboard_text("lost");
    clip_close();
    EXPECT_EQ(clipboard(), "kept");
}

// A plain path line takes the window to its directory (the cursor returning to the name),
// unless it names the directory shown or the response file.
TEST_F(Clipboard, PathLinesMoveTheWindow) {
    make_dir("c/TEMP");
    struct Case {
        const char *text;
        const char *path;        // the active window's directory afterwards
        const char *return_name; // where the next listing puts the cursor
    } cases[] = {
        {"C:\\DOC\\SUB\\LETTER.TXT", "C:\\DOC\\SUB", "LETTER.TXT"},
        {"D:\\X\\F.TXT\r\n", "D:\\X", "F.TXT"},
        {"C:\\README.TXT", "C:\\", "README.TXT"}, // the root keeps its "\"
        {"C:\\DOC\\SUB\\", "C:\\DOC\\SUB", ""},
        {"d:\\x\\low.txt", "D:\\X", "low.txt"},
        {"C:\\DOC\\LETTER.DOC", "C:\\DOC", ""},   // the directory shown: nothing changes
        {"c:\\doc\\report.txt", "C:\\DOC", ""},   // in any letter case
        {"C:\\TEMP\\RES_TXT.$$$", "C:\\DOC", ""}, // the response file is not followed
        {"C:\\TEMP\\res_txt.$$$", "C:\\DOC", ""}, // in any letter case
        {"C:\\DOC\\SUB\\VERYLONGNAME.TEXT", "C:\\DOC\\SUB", "VERYLONGNAME"}, // cut to an entry
        {"C:DOC\\X", "C:\\DOC", ""},         // no "\" after the colon: not a path line
        {"CC:\\DOC\\SUB\\X", "C:\\DOC", ""}, // two characters before the colon
        {" C:\\DOC\\SUB\\X", "C:\\DOC", ""}, // the line must begin with the drive
        {"C:\\", "C:\\", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        enter("C:\\DOC");
        list_settings.cursor_return_name[0] = 0;
        scan(c.text);
        EXPECT_STREQ(current_path, c.path);
        EXPECT_STREQ(list_settings.cursor_return_name, c.return_name);
        EXPECT_FALSE(queued());
        EXPECT_EQ(command_request.open_flag, 0);
        EXPECT_EQ(app.clipboard_scan_pending, 0);
    }
}

TEST_F(Clipboard, PathLinesAreNotFollowedAfterACommandWroteTheClipboard) {
    EXPECT_EQ(run_line("$c D:\\X\\F.TXT"), 0);
    EXPECT_EQ(listing.follow_clipboard_paths, 0);
    app.clipboard_scan_pending = 1;
    scan_clipboard();
    EXPECT_STREQ(current_path, "C:\\DOC");
    // A listing follows them again (its cursor put its own path on the clipboard).
    refresh_windows(0);
    EXPECT_EQ(listing.follow_clipboard_paths, 1);
    scan("D:\\X\\F.TXT");
    EXPECT_STREQ(current_path, "D:\\X");
}

// A "!" line goes to the directory in any case and makes the first entry the named file,
// which the next idle event opens.
TEST_F(Clipboard, AnExclamationMarkOpensTheNamedFile) {
    struct Case {
        const char *text;
        const char *path;
        const char *name;
        uint8_t follow;
    } cases[] = {
        {"!C:\\README.TXT", "C:\\", "README.TXT", 1},
        {"!C:\\DOC\\LETTER.DOC", "C:\\DOC", "LETTER.DOC", 1}, // the directory shown
        {"!C:\\TEMP\\RES_TXT.$$$", "C:\\TEMP", "RES_TXT.$$$", 1},
        {"!D:\\X\\F.TXT", "D:\\X", "F.TXT", 0}, // followed even after a command's text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        enter("C:\\DOC");
        refresh_windows(0);
        mark({"REPORT.TXT"});
        listing.follow_clipboard_paths = c.follow;
        app.run_state = 0;
        command_request.open_flag = 0;
        scan(c.text);
        EXPECT_STREQ(current_path, c.path);
        EXPECT_STREQ(resolved_path, c.path);
        EXPECT_TRUE(queued());
        EXPECT_EQ(command_request.open_flag, 1);
        EXPECT_EQ(marked_list.count, 0);
        ASSERT_EQ(active_window.cursor, active_window.first_slot);
        EXPECT_STREQ(file_entries[active_window.cursor].name, c.name);
        EXPECT_EQ(file_entries[active_window.cursor].attributes, 0);
        EXPECT_STREQ(list_settings.cursor_return_name, c.name);
    }
}

TEST_F(Clipboard, AnExclamationMarkWithoutAFileNameOpensNothing) {
    for (const char *text : {"!C:\\DOC\\SUB\\", "!C:\\DOC\\SUB\\VERYLONGNAME.TXT", "!", "!*"}) {
        SCOPED_TRACE(text);
        scan(text);
        EXPECT_STREQ(current_path, "C:\\DOC");
        EXPECT_FALSE(queued());
        EXPECT_EQ(command_request.open_flag, 0);
    }
}

// The "*" of a path on the linked machine stays part of the path it is compared with.
TEST_F(Clipboard, ARemotePathKeepsItsStar) {
    std::strcpy(current_path, "*C:\\DOC");
    scan("*C:\\DOC\\A.TXT");
    EXPECT_STREQ(current_path, "*C:\\DOC");
    EXPECT_STREQ(list_settings.cursor_return_name, "");
    std::strcpy(current_path, "*C:\\");
    scan("*c:\\B.TXT");
    EXPECT_STREQ(current_path, "*C:\\");
}

// A grave accent queues the rest of its line as the command; the lines after it are not read.
TEST_F(Clipboard, AGraveAccentQueuesACommand) {
    struct Case {
        std::string text;
        const char *command; // "" for none queued
        const char *path;
    } cases[] = {
        {"`$m x", "$m x", "C:\\DOC"},
        {"`first\r\n`second", "first", "C:\\DOC"},
        {"`first\nD:\\X\\F.TXT", "first", "C:\\DOC"},    // left unread
        {"D:\\X\\F.TXT\r\n`$m y", "$m y", "D:\\X"},      // a path line before it counts
        {"C:\\DOC\\SUB\\A\rD:\\X\\B\n`z", "z", "D:\\X"}, // both paths in turn
        {"text\r\n\r\n`%!c\r\n", "%!c", "C:\\DOC"},
        {"x`$m x", "", "C:\\DOC"},            // not at the line's start
        {" `$m x", "", "C:\\DOC"},            // nor after a blank
        {"`", "", "C:\\DOC"},                 // an empty command
        {"\x01`a\x1f`b", "a", "C:\\DOC"},     // any control character ends a line
        {"`a\tb", "a b", "C:\\DOC"},          // the reader gives a tab as a space
        {"`$m a\0`$m b"s, "$m a", "C:\\DOC"}, // a NUL ends the line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        enter("C:\\DOC");
        app.run_state = 0;
        std::strcpy(command_request.template_text, "old");
        std::strcpy(command_request.options, "q");
        command_request.open_flag = 1;
        scan(c.text);
        EXPECT_STREQ(current_path, c.path);
        if (c.command[0]) {
            EXPECT_TRUE(queued());
            EXPECT_STREQ(command_request.template_text, c.command);
            EXPECT_STREQ(command_request.options, "");
            EXPECT_EQ(command_request.open_flag, 0);
        } else {
            EXPECT_FALSE(queued());
            EXPECT_STREQ(command_request.template_text, "old");
        }
    }
}

TEST_F(Clipboard, NothingIsReadWhileACommandIsQueued) {
    app.run_state = QUEUED;
    std::strcpy(command_request.template_text, "waiting");
    scan("D:\\X\\F.TXT\r\n`other");
    EXPECT_STREQ(current_path, "C:\\DOC");
    EXPECT_STREQ(command_request.template_text, "waiting");
    EXPECT_EQ(app.clipboard_scan_pending, 0);
}

// Lines longer than any path or template are ignored whole; a text longer than the work
// buffer is read only as far as the buffer holds.
TEST_F(Clipboard, OverlongTextsAreBounded) {
    std::string longest_command(255, 'a');
    scan("`" + longest_command);
    EXPECT_TRUE(queued());
    EXPECT_EQ(std::string(command_request.template_text), longest_command);

    app.run_state = 0;
    command_request.template_text[0] = 0;
    scan("`" + longest_command + "b\r\n`short");
    EXPECT_TRUE(queued()); // the overlong line is skipped, not cut
    EXPECT_STREQ(command_request.template_text, "short");

    app.run_state = 0;
    std::string deep = "D:\\" + std::string(61, 'X') + "\\F.TXT"; // a 64-character directory
    scan(deep + "\r\nC:\\" + std::string(300, 'Y') + "\\F.TXT");
    EXPECT_STREQ(current_path, "C:\\DOC");

    // 64 KB of text: the line after the first 28 KB never reaches the scan.
    std::string huge(0xFFFF, 'A');
    huge.replace(30000, 7, "\r\n`far\r");
    scan(huge);
    EXPECT_FALSE(queued());
    EXPECT_EQ(app.clipboard_scan_pending, 0);
    EXPECT_EQ(copy_buffer, nullptr); // the work buffer was given back
}

// Bytes of every value but the three that start a path or a command change nothing.
TEST_F(Clipboard, BinaryTextChangesNothing) {
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 20000) {
        char c = char(random() & 0xFF);
        if (c != '`' && c != ':' && c != '!') text += c;
    }
    scan(text);
    EXPECT_STREQ(current_path, "C:\\DOC");
    EXPECT_FALSE(queued());
    EXPECT_STREQ(command_request.template_text, "");
    // The same bytes with a command line after a control character.
    scan(text + "\n`$m q");
    EXPECT_STREQ(command_request.template_text, "$m q");
}

TEST_F(Clipboard, AnEmptyOrHeldClipboardChangesNothing) {
    clip_reset(); // no text at all
    app.clipboard_scan_pending = 1;
    scan_clipboard();
    EXPECT_EQ(app.clipboard_scan_pending, 0);
    scan("");
    scan("\r\n\r\n");
    EXPECT_STREQ(current_path, "C:\\DOC");
    EXPECT_FALSE(queued());
    // Held by another application: the scan reads nothing.
    palmtop_set_clipboard_text("D:\\X\\F.TXT");
    ASSERT_EQ(clip_open(), 0);
    app.clipboard_scan_pending = 1;
    scan_clipboard();
    clip_close();
    EXPECT_STREQ(current_path, "C:\\DOC");
    EXPECT_EQ(app.clipboard_scan_pending, 0);
}

// The program's own cursor path, read back, points at the directory shown.
TEST_F(Clipboard, TheOwnCursorPathIsIgnored) {
    cursor_on("REPORT.TXT");
    draw_cursor(1);
    EXPECT_EQ(clipboard(), "C:\\DOC\\REPORT.TXT");
    cursor_on("LETTER.DOC");
    app.clipboard_scan_pending = 1;
    scan_clipboard();
    EXPECT_STREQ(current_path, "C:\\DOC");
    EXPECT_STREQ(list_settings.cursor_return_name, "");
    refresh_windows(1);
    EXPECT_EQ(cursor_name(), "LETTER.DOC");
}

// The draw of the main window scans the clipboard when a scan is due, and only then.
TEST_F(Clipboard, TheMainWindowDrawScansWhenDue) {
    palmtop_set_clipboard_text("D:\\X\\F.TXT");
    app.clipboard_scan_pending = 0;
    main_window_drawn();
    EXPECT_STREQ(current_path, "C:\\DOC");
    palmtop_set_clipboard_text("D:\\X\\F.TXT"); // the re-read drew the cursor
    app.clipboard_scan_pending = 1;
    main_window_drawn();
    EXPECT_EQ(app.clipboard_scan_pending, 0);
    EXPECT_STREQ(current_path, "D:\\X");
}

// After the start-up command the clipboard is scanned, and a command found there runs in the
// same idle round.
TEST_F(Clipboard, StartUpScansAfterItsCommand) {
    std::strcpy(config.startup_template, "$m a");
    palmtop_set_clipboard_text("`$m b");
    app.startup_pending = 1;
    idle_work();
    EXPECT_EQ(app.startup_pending, 0);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x1E61, 0x3062}));
}

// The option "=" puts its line on the clipboard and acts on it at once.
TEST_F(Clipboard, TheEqualsOptionActsOnItsLine) {
    EXPECT_EQ(run_line("D:\\X\\F.TXT", "="), 0);
    EXPECT_EQ(clipboard(), "D:\\X\\F.TXT");
    EXPECT_STREQ(current_path, "D:\\X");
    EXPECT_STREQ(list_settings.cursor_return_name, "F.TXT");

    app.run_state = 0;
    EXPECT_EQ(run_line("`$m x", "="), 0);
    EXPECT_TRUE(queued());
    EXPECT_STREQ(command_request.template_text, "$m x");

    // With the other-window request the other window acts on it.
    app.run_state = 0;
    app.reissue_key = 1;
    EXPECT_EQ(run_line("C:\\DOC\\SUB\\A.TXT", "="), 0);
    EXPECT_STREQ(current_path, "C:\\DOC\\SUB");
    EXPECT_STREQ(other_path, "D:\\X");
}

// Paste before the first idle event after a resumption is dropped; after it, it moves what
// Cut marked.
TEST_F(Clipboard, PasteRightAfterAResumptionIsIgnored) {
    cursor_on("REPORT.TXT");
    sm_send(&main_window, MSG_KEY, KEY_CUT, 0);
    ASSERT_EQ(list_settings.cut_mode, 1);
    sm_send(&main_window, MSG_KEY, KEY_TAB, 0);
    ASSERT_STREQ(current_path, "D:\\");
    app.reread_pending = 0;
    app.just_resumed = 1;
    sm_send(&main_window, MSG_KEY, KEY_PASTE, 0);
    EXPECT_STREQ(command_request.template_text, "");
    EXPECT_STRNE(command_request.title, "Move");
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_TRUE(present("c/DOC/REPORT.TXT"));

    app.just_resumed = 0;
    sm_send(&main_window, MSG_KEY, KEY_PASTE, 0);
    EXPECT_STREQ(command_request.title, "Move");
}

// --- Whole runs ---------------------------------------------------------------------------

TEST(ClipboardRun, TheCursorPathGoesOntoTheClipboard) {
    KeysRun run("%W 1011\r\n"); // file view: four columns
    run.file("T/A.TXT");
    run.file("T/B.TXT");
    std::vector<std::string> seen, cursor_paths;
    run.session.on("look", [&] {
        seen.push_back(palmtop_clipboard_text());
        cursor_paths.push_back("C:\\T\\" + cursor_name());
    });
    run.start_in("C:\\T");
    run.run("@call:look Down @call:look");
    EXPECT_EQ(seen, cursor_paths);
    EXPECT_EQ(cursor_paths, (std::vector<std::string>{"C:\\T\\A.TXT", "C:\\T\\B.TXT"}));
}

TEST(ClipboardRun, APathLeftOnTheClipboardIsFollowedOnResumption) {
    KeysRun run;
    run.file("T/A.TXT");
    run.file("T/SUB/B.TXT");
    run.file("T/SUB/C.TXT");
    run.start_in("C:\\T");
    std::string clipboard_after;
    uint8_t scan_pending = 1;
    run.session.on("clip", [&] {
        clipboard_after = palmtop_clipboard_text();
        scan_pending = app.clipboard_scan_pending;
    });
    Look look = run_and_look(run, "@suspend @clip:\"C:\\\\T\\\\SUB\\\\C.TXT\" @resume @call:clip");
    EXPECT_EQ(look.physical, "C:\\T\\SUB");
    EXPECT_EQ(look.cursor, "C.TXT");
    EXPECT_EQ(scan_pending, 0);
    // The cursor drawn there put its own path back.
    EXPECT_EQ(clipboard_after, "C:\\T\\SUB\\C.TXT");
}

TEST(ClipboardRun, TheOwnCursorPathLeavesTheWindowOnResumption) {
    KeysRun run;
    run.file("T/A.TXT");
    run.file("T/B.TXT");
    run.file("T/C.TXT");
    run.start_in("C:\\T");
    Look before, after;
    run.session.on("before", [&] { before = look_now(); });
    run.session.on("after", [&] { after = look_now(); });
    run.run("Down Down @call:before @suspend @resume @call:after");
    EXPECT_EQ(after.physical, before.physical);
    EXPECT_EQ(after.cursor, before.cursor);
    EXPECT_EQ(after.offset, before.offset);
}

TEST(ClipboardRun, ACommandLeftOnTheClipboardRunsOnResumption) {
    KeysRun run;
    run.file("T/A.TXT");
    run.start_in("C:\\T");
    Look look = run_and_look(run, "@suspend @clip:\"`$p C:\\\\T\\\\NEW\" @resume");
    EXPECT_EQ(look.physical, "C:\\T\\NEW");
}

} // namespace
