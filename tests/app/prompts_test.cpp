// Command prompts: the command history's insertion rule, Up and Down through the command and
// directory histories, user F-keys (an "OK" label acts as Enter), Tab and Esc, the
// destination prompt creating a new directory, Rename with its clash check and Copy As; and
// whole runs that open directories, archives and the parent entry by Enter.
#include <gtest/gtest.h>

#include "app/key_dispatch.h"
#include "app/keys_session.h"
#include "lists/archive_builders.h"
#include "ops/command_fixture.h"

namespace {

std::vector<std::string> history_lines() {
    std::vector<std::string> lines;
    const char *h = prompts.command_history;
    for (int i = 0; i < COMMAND_HISTORY_SIZE && h[i];) {
        lines.emplace_back(h + i);
        i += int(lines.back().size()) + 1;
    }
    return lines;
}

TEST(CommandHistory, StoresEachLineOnceNewestFirstAndDropsWhatNoLongerFits) {
    reset_prompts();
    remember_command("dir a");
    remember_command("DIR A"); // the same line in another letter case
    remember_command("");      // nothing to remember
    remember_command("copy b");
    EXPECT_EQ(history_lines(), (std::vector<std::string>{"copy b", "dir a"}));
    remember_command("dir a"); // differs from the newest: stored again at the front
    EXPECT_EQ(history_lines(), (std::vector<std::string>{"dir a", "copy b", "dir a"}));

    reset_prompts();
    for (char c : {'A', 'B', 'C'})
        remember_command(std::string(100, c).c_str());
    // "A..." was cut at the end of the buffer and is erased whole.
    EXPECT_EQ(history_lines(),
              (std::vector<std::string>{std::string(100, 'C'), std::string(100, 'B')}));
    for (int i = 202; i < COMMAND_HISTORY_SIZE; ++i)
        EXPECT_EQ(prompts.command_history[i], 0) << i;

    remember_command(std::string(255, 'x').c_str()); // pushes every older line out
    EXPECT_EQ(history_lines(), (std::vector<std::string>{std::string(255, 'x')}));
    EXPECT_EQ(prompts.command_history[255], 0);
}

class Prompts : public CommandFixture {
  protected:
    // Fills the command request and runs it, as a key of the main window would.
    static void command(const char *title, const char *template_text, const char *options,
                        uint8_t kind, uint16_t key) {
        std::strcpy(command_request.title, title);
        std::strcpy(command_request.template_text, template_text);
        std::strcpy(command_request.options, options);
        command_request.prompt_kind = kind;
        command_request.open_flag = 0;
        app.current_key = key;
        run_command();
    }
    static int key(ObjectRecord *line, uint16_t code) { return sm_send(line, MSG_KEY, code, 0); }
    static std::string text() { return command_request.template_text; }
};

TEST_F(Prompts, TheFirstHistoryKeyDecidesWhichWayIsOlder) {
    remember_command("three");
    remember_command("two");
    remember_command("one");
    for (uint16_t older : {uint16_t(KEY_DOWN), uint16_t(KEY_UP)}) {
        uint16_t newer = older == KEY_DOWN ? KEY_UP : KEY_DOWN;
        SCOPED_TRACE(older == KEY_DOWN ? "Down first" : "Up first");
        command("Command", "%k", "d@", PROMPT_GENERAL, KEY_F10);
        ASSERT_EQ(toolkit_top_dialog(), &command_prompt);
        key(&command_prompt_line, older);
        EXPECT_EQ(text(), "one");
        key(&command_prompt_line, older);
        key(&command_prompt_line, older);
        EXPECT_EQ(text(), "three");
        key(&command_prompt_line, older); // no older line: it stays
        EXPECT_EQ(text(), "three");
        key(&command_prompt_line, newer);
        EXPECT_EQ(text(), "two");
        key(&command_prompt_line, newer);
        key(&command_prompt_line, newer);
        EXPECT_EQ(text(), "");
        EXPECT_EQ(toolkit_edit_cursor(), 0);
        key(&command_prompt_line, KEY_ESC);
        EXPECT_EQ(toolkit_open_dialogs(), 0);
    }
}

TEST_F(Prompts, APathPromptWalksTheDirectoryHistory) {
    std::strcpy(navigation.history[1].path, "C:\\ONE");
    std::strcpy(navigation.history[2].path, "C:\\TWO");
    navigation.history[3].path[0] = 0;
    command("Goto", "%k", "\\@", PROMPT_DESTINATION, KEY_F5);
    ASSERT_EQ(toolkit_top_dialog(), &path_prompt);
    const char *expected[] = {"C:\\ONE", "C:\\TWO", "C:\\TWO"};
    for (const char *path : expected) {
        key(&path_prompt_line, KEY_UP);
        EXPECT_EQ(text(), path);
        EXPECT_EQ(toolkit_edit_cursor(), int(std::strlen(path))); // ends at the text's end
    }
    key(&path_prompt_line, KEY_DOWN);
    EXPECT_EQ(text(), "C:\\ONE");
    key(&path_prompt_line, KEY_DOWN);
    EXPECT_EQ(text(), "");
    // Nothing typed goes into the command history from a path prompt.
    std::strcpy(command_request.template_text, "C:\\DOC\\SUB");
    key(&path_prompt_line, KEY_ENTER);
    EXPECT_STREQ(current_path, "C:\\DOC\\SUB");
    EXPECT_TRUE(history_lines().empty());
}

TEST_F(Prompts, GotoATypedPathThatDoesNotExistMakesIt) {
    command("Goto", "%k", "\\@", PROMPT_DESTINATION, KEY_F5);
    std::strcpy(command_request.template_text, "C:\\DOC\\FRESH");
    key(&path_prompt_line, KEY_ENTER);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_STREQ(current_path, "C:\\DOC\\FRESH");
    EXPECT_TRUE(present("c/DOC/FRESH"));
    EXPECT_EQ(app.reissue_key, 0); // F5 does not send the change to the other window
}

TEST_F(Prompts, ADestinationAfterF2GoesToTheOtherWindowAndReissuesTheKey) {
    command("Copy", "%k", "\\@", PROMPT_DESTINATION, KEY_F2);
    std::strcpy(command_request.template_text, "D:\\X");
    key(&path_prompt_line, KEY_ENTER);
    EXPECT_STREQ(current_path, "D:\\X");
    EXPECT_STREQ(other_path, "C:\\DOC");
}

TEST_F(Prompts, AUserKeyLabelledOKActsAsEnter) {
    std::strcpy(user_key_label[12], "ok"); // row 1, F3
    command("Command", "$m z%k", "d@", PROMPT_GENERAL, KEY_F10);
    ASSERT_EQ(toolkit_top_dialog(), &command_prompt);
    EXPECT_EQ(text(), "$m z");
    EXPECT_EQ(key(&command_prompt_line, KEY_F3), 1);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x2C7A}));
    EXPECT_EQ(history_lines(), (std::vector<std::string>{"$m z"}));
}

TEST_F(Prompts, AUserKeyRunsItsConfigurationLineInsteadOfTheText) {
    std::string settings;
    for (int i = 0; i < 12; ++i)
        settings += "%j,,$m " + std::string(1, char('a' + i)) + "#K" + std::to_string(i) + "\r\n";
    write_file("c/_DAT/KELVAR.ENV", settings);
    std::strcpy(user_key_label[11], "K11"); // row 1, F2
    command("Command", "$m z%k", "d@", PROMPT_GENERAL, KEY_F10);
    EXPECT_EQ(key(&command_prompt_line, KEY_F2), 1);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x266C})); // the twelfth line: "$m l"
    EXPECT_TRUE(history_lines().empty());
}

TEST_F(Prompts, TabInTheFilterPromptOffersCopyAsAndEscRunsNothing) {
    command("Filter", "%k", "d&@", PROMPT_FILTER, KEY_F4);
    ASSERT_EQ(toolkit_top_dialog(), &short_prompt);
    EXPECT_EQ(short_prompt.labels, user_labels[2]);
    key(&short_prompt_line, KEY_TAB);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(command_request.prompt_kind, PROMPT_GENERAL);
    // "/" clears the marks, "%" opens Copy As for the cursor entry.
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x002F, 0x0025}));

    command("Command", "$m z%k", "d@", PROMPT_GENERAL, KEY_F10);
    key(&command_prompt_line, KEY_ESC);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_TRUE(queued_keys().empty());
}

TEST_F(Prompts, RenameOntoAnExistingNameIsRefusedAndChangesNothing) {
    cursor_on("REPORT.TXT");
    command("Rename", "%c%k", "dr/@", PROMPT_NAME, KEY_F6);
    ASSERT_EQ(toolkit_top_dialog(), &short_prompt);
    EXPECT_EQ(short_prompt.labels, user_labels[3]);
    EXPECT_EQ(text(), "REPORT.TXT");
    for (const char *name : {"letter.doc", "..\\OUT.TXT", "C:NEW.TXT", ""}) {
        SCOPED_TRACE(name);
        toolkit_reset();
        toolkit_set_focus(&main_window);
        command("Rename", "%c%k", "dr/@", PROMPT_NAME, KEY_F6);
        std::strcpy(command_request.template_text, name);
        key(&short_prompt_line, KEY_ENTER);
        EXPECT_STREQ(command_request.title, "Cannot Rename");
        EXPECT_EQ(toolkit_top_dialog(), &message_box);
    }
    EXPECT_TRUE(present("c/DOC/REPORT.TXT"));
    EXPECT_TRUE(present("c/DOC/LETTER.DOC"));
    EXPECT_FALSE(present("c/OUT.TXT"));
}

TEST_F(Prompts, RenameAndCopyAs) {
    cursor_on("REPORT.TXT");
    command("Rename", "%c%k", "dr/@", PROMPT_NAME, KEY_F6);
    std::strcpy(command_request.template_text, "SUMMARY.TXTXYZ"); // the first 12 count
    key(&short_prompt_line, KEY_ENTER);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_TRUE(present("c/DOC/SUMMARY.TXT"));
    EXPECT_FALSE(present("c/DOC/REPORT.TXT"));

    cursor_on("LETTER.DOC");
    command("Copy As", "%c%k", "dr/@", PROMPT_COPY_AS, '%');
    std::strcpy(command_request.template_text, "COPY.DOC");
    key(&short_prompt_line, KEY_ENTER);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_TRUE(present("c/DOC/LETTER.DOC"));
    EXPECT_TRUE(present("c/DOC/COPY.DOC"));
    EXPECT_TRUE(std::filesystem::is_empty(host("c/WORK"))); // staged and moved back
}

// --- Whole runs -----------------------------------------------------------------------------

TEST(OpenScenario, EnterGoesIntoDirectoriesAndArchivesAndUpFromTheParent) {
    KeysRun run("%P 1\r\n%W 11\r\n"); // "..", four columns of names
    run.dir("T/SUB");
    run.file("T/SUB/INSIDE.TXT");
    run.file("T/BOOKS.ZIP", archive::zip({archive::ZipMember{"CHAPTER.TXT", "text"}}));
    std::string in_sub, in_zip, back;
    run.session.on("sub", [&] { in_sub = current_path; });
    run.session.on("zip", [&] {
        in_zip =
            current_path + std::string(slot_of("CHAPTER.TXT") >= 0 ? " lists CHAPTER.TXT" : "");
    });
    run.session.on("back", [&] { back = current_path; });
    // The quick search puts the cursor on SUB, then on BOOKS.ZIP; in SUB the cursor starts
    // on the parent entry.
    run.start_in("C:\\T");
    run.run("\"s\" Enter @call:sub Enter @call:back \"b\" Enter @call:zip");
    EXPECT_EQ(in_sub, "C:\\T\\SUB");
    EXPECT_EQ(back, "C:\\T");
    EXPECT_EQ(in_zip.substr(0, 14), "C:\\T\\BOOKS.ZIP");
    EXPECT_NE(in_zip.find("CHAPTER.TXT"), std::string::npos) << in_zip;
}

TEST(RenameScenario, ANameThatIsTakenShowsCannotRename) {
    KeysRun run("%W 11\r\n");
    run.start_in("C:\\T");
    run.file("T/A.TXT", "a");
    run.file("T/B.TXT", "b");
    std::string screen;
    run.session.on("look", [&] { screen = Session::screen_now(); });
    std::string keys = "F6";
    for (int i = 0; i < 12; ++i)
        keys += " Del";
    run.run(keys + " \"b.txt\" Enter @call:look Enter");
    EXPECT_TRUE(screen_shows(screen, "Cannot Rename")) << screen;
    EXPECT_EQ(read_file_text(run.t + "/A.TXT"), "a");
    EXPECT_EQ(read_file_text(run.t + "/B.TXT"), "b");
}

TEST(ExtraNameScenario, ARefusedExtraNameInAnArchiveShowsItsMessageBox) {
    KeysRun run("%W 11\r\n");
    run.file("T/BOOKS.ZIP", archive::zip({archive::ZipMember{"CHAPTER.TXT", "text"}}));
    run.start_in("C:\\T\\BOOKS.ZIP");
    std::string screen;
    run.session.on("look", [&] { screen = Session::screen_now(); });
    // The box must be drawn over the windows, not hidden by their redraw behind it.
    run.run("\"c\" \",\" \"Story\" Enter @call:look Enter");
    EXPECT_TRUE(screen_shows(screen, "Cannot Extra Name")) << screen;
}

} // namespace
