// The command runner: the choice between the cursor entry and the marked entries, the
// confirmation and its titles, the marked loop stopping for a key typed ahead and going on,
// failures reported as "Cannot " and the title, Alt held, and what opening an entry does.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_fixture.h"

namespace {

class Runner : public CommandFixture {
  protected:
    static void command(const char *title, const char *template_text, const char *options) {
        std::strcpy(command_request.title, title);
        std::strcpy(command_request.template_text, template_text);
        std::strcpy(command_request.options, options);
        command_request.open_flag = 0;
        command_request.confirmed = 0;
    }
    // Gives the cursor entry an extra name in the pool.
    static void give_extra_name(const char *text) {
        int slot = active_window.cursor;
        uint16_t offset = active_window.pool_end;
        std::strcpy(&extra_pool[offset], text);
        active_window.pool_end = uint16_t(offset + std::strlen(text) + 1);
        file_entries[slot].extra_ref = offset;
    }
};

TEST_F(Runner, CursorEntryRunsWithoutConfirmation) {
    cursor_on("REPORT.TXT");
    command("View", "$c %p%c", "");
    run_command();
    EXPECT_EQ(clipboard(), "C:\\DOC\\REPORT.TXT");
    EXPECT_EQ(toolkit_open_dialogs(), 0);
}

TEST_F(Runner, MarkedEntriesWaitForTheConfirmationThenRunInOrder) {
    mark({"LETTER.DOC", "NOEXT", "REPORT.TXT"});
    cursor_on("REPORT.TXT");
    // Each marked entry is copied into D:\X by the internal copy command.
    command("Copy", "cp 001 %c %q D:\\X", "f");
    run_command();
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
    EXPECT_EQ(message_box.labels, dialog_labels);
    EXPECT_FALSE(present("d/X/NOEXT"));
    EXPECT_EQ(marked_list.count, 3);
    sm_send(&message_box, MSG_KEY, 0x0D, 0); // OK
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(marked_list.count, 0);
    for (const char *name : {"LETTER.DOC", "NOEXT", "REPORT.TXT"})
        EXPECT_TRUE(present(std::string("d/X/") + name)) << name;
    EXPECT_EQ(command_request.confirmed, 0); // cleared by the re-read step
}

TEST_F(Runner, AKeyTypedAheadStopsTheLoopAndTheNextRunGoesOn) {
    const char *names[] = {"A.KVE", "B.KVE", "C.KVE", "D.KVE", "E.KVE"};
    for (const char *name : names)
        write_file(std::string("c/DOC/") + name, "cp 000 %c %q D:\\X");
    // The second entry's command queues a key, as if the user typed during it.
    write_file("c/DOC/B.KVE", "cp 000 %c %q D:\\X;$m q");
    refresh_windows(0);
    mark({"A.KVE", "B.KVE", "C.KVE", "D.KVE", "E.KVE"});
    command("Run", "%@", "fz");
    run_command();
    EXPECT_EQ(app.run_state, 2);
    EXPECT_EQ(marked_names(), (std::vector<std::string>{"C.KVE", "D.KVE", "E.KVE"}));
    EXPECT_TRUE(present("d/X/B.KVE"));
    EXPECT_FALSE(present("d/X/C.KVE"));
    // The event loop takes the key; its next idle event runs the command again.
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x1071}));
    run_command();
    EXPECT_EQ(marked_list.count, 0);
    EXPECT_TRUE(present("d/X/E.KVE"));
}

TEST_F(Runner, AReportedFailureStopsTheLoopWithTheEntryStillMarked) {
    mark({"REPORT.TXT", "NOEXT"});
    cursor_on("REPORT.TXT");
    // %c sets the report-failure flag; the malformed "cp" fails.
    command("Copy", "cp %c", "fz");
    run_command();
    EXPECT_EQ(marked_names(), (std::vector<std::string>{"REPORT.TXT", "NOEXT"}));
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
    EXPECT_STREQ(command_request.title, "Cannot Copy");
    EXPECT_STREQ(command_request.options, "z");
    EXPECT_STREQ(command_request.template_text, "");
    // Confirming the message runs the empty command, which does nothing.
    sm_send(&message_box, MSG_KEY, 0x0D, 0);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(marked_list.count, 2);
}

TEST_F(Runner, AltHeldDropsMarkedEntriesWithoutRunningAndReportsTheCursorEntry) {
    mark({"REPORT.TXT", "NOEXT"});
    command("Run", "cp 000 %c %q D:\\X", "fz");
    palmtop_set_shift_state(SHIFT_ALT);
    run_command();
    EXPECT_EQ(marked_list.count, 0);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_FALSE(present("d/X/NOEXT"));
    cursor_on("NOEXT");
    command("Run", "cp 000 %c %q D:\\X", "");
    run_command();
    palmtop_set_shift_state(0);
    EXPECT_FALSE(present("d/X/NOEXT"));
    EXPECT_STREQ(command_request.title, "Cannot Run");
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
}

TEST_F(Runner, ReportCutsTheTitleToThirtyCharacters) {
    command("Rename Something Longish", "", ""); // 24 characters
    report_failure();
    EXPECT_STREQ(command_request.title, "Cannot Rename Something Longis");
    EXPECT_EQ(std::strlen(command_request.title), 30u);
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
}

TEST_F(Runner, ConfirmingAnOpenShowsTheEntrysExtraName) {
    cursor_on("REPORT.TXT");
    give_extra_name("My &Report.text#mine");
    command("Open", "cp 000 %c %q D:\\X", "q");
    run_command();
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
    EXPECT_STREQ(command_request.title, "My Report");
    EXPECT_FALSE(present("d/X/REPORT.TXT"));
    // The command's own key confirms too, unless the option w asks for Enter.
    app.current_key = 0x4200;
    sm_send(&message_box, MSG_KEY, 0x4200, 0);
    EXPECT_TRUE(present("d/X/REPORT.TXT"));
}

TEST_F(Runner, OnlyEnterConfirmsWithOptionW) {
    mark({"NOEXT"});
    command("Delete", "cp 000 %c %q D:\\X", "fw");
    app.current_key = 0x5300;
    run_command();
    ASSERT_EQ(toolkit_top_dialog(), &message_box);
    sm_send(&message_box, MSG_KEY, 0x5300, 0);
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
    EXPECT_EQ(app.current_key, 0); // cleared by the key that did not confirm
    EXPECT_FALSE(present("d/X/NOEXT"));
    sm_send(&message_box, MSG_KEY, 0x4400, 0);
    EXPECT_TRUE(present("d/X/NOEXT"));
}

TEST_F(Runner, CopiesOntoExistingNamesOrOfDirectoriesAskUpdateOrOverwrite) {
    struct Case {
        std::vector<const char *> marked;
        ObjectRecord *dialog;
    } cases[] = {
        {{"REPORT.TXT"}, &copy_confirmation}, // the window already has the name
        {{"SUB"}, &copy_confirmation},        // a directory
    };
    for (const Case &c : cases) {
        toolkit_reset();
        toolkit_set_focus(&main_window);
        mark(c.marked);
        command("Copy", "%!c", "dfl");
        run_command();
        EXPECT_EQ(toolkit_top_dialog(), c.dialog) << c.marked[0];
    }
    // Marks from elsewhere whose names are new here: the message box with the copy row.
    toolkit_reset();
    toolkit_set_focus(&main_window);
    mark({"NOEXT"});
    std::strcpy(marked_list.names[0], "FRESH.TXT");
    marked_list.attributes[0] = 0;
    command("Move", "%!m", "dfl");
    run_command();
    EXPECT_EQ(toolkit_top_dialog(), &message_box);
    EXPECT_EQ(message_box.labels, copy_labels);
    // F3 there makes it a move and confirms it with Enter.
    choose_link();
    EXPECT_STREQ(command_request.template_text, "%!l");
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x000D}));
}

TEST_F(Runner, DropFirstMarkMovesTheRestForward) {
    mark({"LETTER.DOC", "NOEXT", "REPORT.TXT"});
    marked_list.extra_refs[1] = 40;
    drop_first_mark();
    EXPECT_EQ(marked_names(), (std::vector<std::string>{"NOEXT", "REPORT.TXT"}));
    EXPECT_EQ(marked_list.extra_refs[0], 40);
    EXPECT_EQ(app.current_key, 0xFFFF);
    marked_list.count = 0;
    drop_first_mark();
    EXPECT_EQ(marked_list.count, 0);
}

TEST_F(Runner, OpeningChoosesTheBuiltInRules) {
    struct Case {
        const char *name;
        uint8_t attributes;
        const char *template_text;
        const char *options;
    } cases[] = {
        {"SUB", 0x10, "SUB", "\\"},  {"BOOKS.ZIP", 0, "BOOKS.ZIP", "\\"},
        {"HOME.KVD", 0, "%@", "\\"}, {"TOOLS.KVE", 0, "%@", ""},
        {"EACH.kvm", 0, "%@", "q"},  {"PLAIN.TXT", 0, "", ""}, // no definition file
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(command_request.options, "x");
        choose_association(c.name, "C:\\DOC", c.attributes);
        EXPECT_STREQ(command_request.template_text, c.template_text);
        EXPECT_STREQ(command_request.options, c.options);
    }
}

TEST_F(Runner, AssociationLinesMatchByExtensionNameAndConditions) {
    write_file("c/_DAT/KELVAR.ENV", "%Z C:\\_DAT\n"
                                    ".TXT.DOC,,$v %p%c#Read.me\n"
                                    ".TX?  .LOG,d,$m t\n"
                                    ".BAT,t,$m shift #&Batch\n"
                                    " ,,$m plain\n"
                                    ":readme,,$m named\n"
                                    ".,,$m bare\n"
                                    ".PAS,m,$m marked\n");
    struct Case {
        const char *name;
        uint8_t attributes;
        uint16_t shift;
        const char *template_text;
        const char *title;
    } cases[] = {
        {"A.TXT", 0, 0, "$v %p%c", "Read"},
        {"A.DOC", 0, 0, "$v %p%c", "Read"},
        {"A.TXX", 0, 0, "$m t", "Open"},
        {"A.LOG", 0, 0, "$m t", "Open"},
        {"RUN.BAT", 0, SHIFT_LEFT, "$m shift", "Batch"},
        {"RUN.BAT", 0, 0, "$m plain", "Open"},
        {"README", 0, 0, "$m named", "Open"},
        {"OTHER", 0, 0, "$m bare", "Open"},
        {"X.PAS", 0, 0, "", "Open"}, // only with entries marked
        // A directory is entered unless a modifier is held; then it needs d, which .TX? has.
        {"D.TXT", 0x10, SHIFT_CTRL, "$m t", "Open"},
        {"D.DOC", 0x10, SHIFT_CTRL, "", "Open"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(command_request.title, "Open");
        app.shift_state = c.shift;
        choose_association(c.name, "C:\\DOC", c.attributes);
        EXPECT_STREQ(command_request.template_text, c.template_text);
        EXPECT_STREQ(command_request.title, c.title);
    }
    app.shift_state = 0;
}

} // namespace

namespace {

TEST_F(Runner, AnEmptyCommandLeavesTheWindowWhereItIs) {
    std::string path = navigation.history[0].path;
    command("Command", "", "");
    run_command();
    EXPECT_EQ(std::string(navigation.history[0].path), path);
    EXPECT_STREQ(current_path, "C:\\DOC");
    EXPECT_EQ(toolkit_open_dialogs(), 0);
}

} // namespace
