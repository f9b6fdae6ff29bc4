// The key dispatch through whole runs: cursor steps by display mode and split, the window
// keys, Enter, the built-in command rows and their refusals, and the copy family's requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/key_dispatch.h"
#include "keys_session.h"
#include "ops/templates.h"

namespace {

using Names = std::vector<std::string>;

// The active window on C:\T, 30 files F000.TXT ... F029.TXT, names kept upper case.
struct StepRun : KeysRun {
    explicit StepRun(const std::string &window_settings) : KeysRun("%P 100\r\n" + window_settings) {
        for (int i = 0; i < 30; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "T/F%03d.TXT", i);
            file(name);
        }
        start_in("C:\\T");
    }
};

struct StepCase {
    const char *name;
    const char *window; // %W: left and right display modes, file-view split
    const char *keys;
    int offset;
};

class CursorSteps : public ::testing::TestWithParam<StepCase> {};

// Each navigation key moves by its step for the display mode and split, and stays between
// the first entry and the end entry.
TEST_P(CursorSteps, MoveByTheStepOfTheMode) {
    const StepCase &c = GetParam();
    StepRun run(std::string("%W ") + c.window + "\r\n");
    Look look = run_and_look(run, c.keys);
    EXPECT_EQ(look.offset, c.offset) << look.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CursorSteps,
    ::testing::Values(
        StepCase{"IconsDown", "0", "Down", 8}, StepCase{"IconsSplitDown", "1000", "Down", 4},
        StepCase{"IconsRight", "0", "Right", 1}, StepCase{"IconsPageDown", "0", "PgDn", 16},
        StepCase{"IconsSplitPageDown", "1000", "PgDn", 8}, StepCase{"ColumnsDown", "11", "Down", 1},
        StepCase{"ColumnsRight", "11", "Right", 12},
        StepCase{"ColumnsPageDownStopsAtTheEndEntry", "11", "PgDn", 30},
        StepCase{"ColumnsSplitPageDown", "1011", "PgDn", 24},
        StepCase{"DetailsPageDown", "22", "PgDn", 24},
        StepCase{"DetailsSplitPageDown", "1022", "PgDn", 12},
        StepCase{"DetailsPageUp", "22", "PgDn PgDn PgUp", 6},
        StepCase{"CtrlDownGoesToTheEndEntry", "11", "Ctrl+Down", 30},
        StepCase{"CtrlUpGoesToTheFirst", "11", "Right Down Ctrl+Up", 0},
        StepCase{"LeftStopsAtTheFirst", "11", "Down Left", 0},
        StepCase{"ShiftPrefixIsSwallowed", "11", "key:7E83 Down", 1}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

TEST(CursorSteps, CtrlDownRestsOnTheEmptyEndEntry) {
    StepRun run("%W 11\r\n");
    Look look = run_and_look(run, "Ctrl+Down");
    EXPECT_EQ(look.cursor, "");
    EXPECT_EQ(active_window.cursor, active_window.end_slot - 1);
}

// Shift with a cursor key marks the entry it leaves; the 7E83h prefix makes the next key
// count as shifted.
TEST(ShiftMarking, MarksTheEntryItLeaves) {
    StepRun run("%W 11\r\n");
    Look look = run_and_look(run, "Shift+Down Shift+Down Down key:7E83 Down Shift+Up");
    EXPECT_EQ(look.marked, (Names{"F000.TXT", "F001.TXT", "F003.TXT", "F004.TXT"}));
    EXPECT_EQ(look.offset, 3);
}

// The active window on C:\T with the parent entry, a directory SUB and three files.
struct CommandRun : KeysRun {
    explicit CommandRun(const std::string &settings = "")
        : KeysRun("%P 101\r\n%W 11\r\n" + settings) {
        file("T/A.TXT", "aaaa");
        file("T/B.TXT", "bb");
        file("T/C.TXT", "c");
        dir("T/SUB");
        start_in("C:\\T");
    }
};

// Keys that act at once on the window pair and the list settings.
TEST(WindowKeys, ActOnTheWindowsAtOnce) {
    struct Case {
        const char *keys;
        std::function<int()> value;
        int before, after;
    };
    const Case cases[] = {
        {"Zoom", [] { return int(active_window.display_mode); }, 1, 2},
        {"Shift+Tab", [] { return int(view_settings[VIEW_FILES].split); }, 0, 1},
        {"\"~\"", [] { return int(list_settings.side); }, -1, -1}, // flips: checked below
        {"\"}\"", [] { return int(list_settings.free_space); }, 0, 1},
        {"Ctrl+Tab", [] { return int(show_hidden_flag()); }, 0, SHOW_HIDDEN},
        {"Shift+Space", [] { return int(list_settings.extra_names); }, 1, 0},
    };
    for (const Case &c : cases) {
        CommandRun run;
        int before = -2, after = -2;
        run.session.on("before", [&] { before = c.value(); });
        run.session.on("after", [&] { after = c.value(); });
        run.run(std::string("@call:before ") + c.keys + " @call:after");
        if (c.before >= 0) {
            EXPECT_EQ(before, c.before) << c.keys;
            EXPECT_EQ(after, c.after) << c.keys;
        } else {
            EXPECT_EQ(after, 1 - before) << c.keys;
        }
    }
}

// Esc, Backspace, "\" and Enter on the parent entry leave the directory with the cursor on
// it; Enter on a directory enters it; Tab with one window shown switches to the other one.
TEST(Directories, UpDownAndAcross) {
    struct Case {
        const char *keys;
        const char *path;
        const char *cursor;
    };
    const Case cases[] = {
        {"Esc", "C:\\", "T"},
        {"Backspace", "C:\\", "T"},
        {"\"\\\\\"", "C:\\", "T"},
        {"Enter", "C:\\", "T"}, // the cursor starts on ".."
        {"Down Enter", "C:\\T\\SUB", ".."},
        {"Tab", "/Palmtop", "SUB"},
    };
    for (const Case &c : cases) {
        CommandRun run;
        Look look = run_and_look(run, c.keys);
        EXPECT_EQ(look.path, c.path) << c.keys;
        EXPECT_EQ(look.cursor, c.cursor) << c.keys;
    }
}

// "=" puts the other window on this directory with the cursor on the same entry.
TEST(Directories, CopyWindowSharesTheList) {
    CommandRun run("%W 1011\r\n");
    std::string other;
    int other_offset = -1;
    run.session.on("after", [&] {
        other = other_path;
        other_offset = saved_window.cursor;
    });
    run.run("Down Down \"=\" @call:after");
    EXPECT_EQ(other, "C:\\T");
    EXPECT_EQ(other_offset, 2);
    EXPECT_EQ(saved_window.first_slot, active_window.first_slot);
}

struct RowCase {
    const char *name;
    const char *keys;
    const char *title;
    ObjectRecord *dialog; // the dialog the command opens; null: none
    int ran;              // a template was run for an entry
};

class CommandRows : public ::testing::TestWithParam<RowCase> {};

// A row whose refusal mask matches the cursor entry takes the key and runs nothing; the same
// key on another entry runs, or opens its prompt or confirmation.
TEST_P(CommandRows, RunOrAreRefused) {
    const RowCase &c = GetParam();
    CommandRun run;
    // Only the template run by the key under test leaves its item's directory.
    run.session.on("clear", [] { template_state.item_directory[0] = 0; });
    Look look = run_and_look(run, std::string("@call:clear ") + c.keys);
    EXPECT_EQ(look.title, c.title) << c.keys;
    EXPECT_EQ(look.dialog, c.dialog) << c.keys << "\n" << look.screen;
    EXPECT_EQ(template_state.item_directory[0] != 0, c.ran != 0) << c.keys;
    EXPECT_TRUE(std::filesystem::exists(run.t + "/A.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CommandRows,
    ::testing::Values(
        RowCase{"RenameOpensTheShortPrompt", "Down Down F6", "Rename", &short_prompt, 1},
        RowCase{"RenameOfAMarkedEntryRunsNothing", "Down Down Space Up F6", "Rename", nullptr, 0},
        RowCase{"RenameOfTheParentEntryIsNoCommand", "F6", "Command", nullptr, 0},
        RowCase{"ViewOfAFileRuns", "Down Down F8", "View", nullptr, 1},
        RowCase{"ViewOfADirectoryRunsNothing", "Down F8", "View", nullptr, 0},
        RowCase{"ViewOfAMarkedFileRunsNothing", "Down Down Space Up F8", "View", nullptr, 0},
        RowCase{"EditOfAFileRuns", "Down Down F9", "Edit", nullptr, 1},
        RowCase{"EditOfADirectoryRunsNothing", "Down F9", "Edit", nullptr, 0},
        RowCase{"DeleteAsksFirst", "Down Down Space Del", "Delete", &message_box, 0},
        RowCase{"DeleteOfTheCursorEntryAsksFirst", "Down Down Del", "Delete", &message_box, 0},
        RowCase{"DeleteWithMarksElsewhereDoesNothing", "Down Down Space \"4\" Del", "Command",
                nullptr, 0},
        RowCase{"CopyAsOpensTheShortPrompt", "Down Down \"%\"", "Copy As", &short_prompt, 1},
        RowCase{"ExtraNameOpensTheNamePrompt", "Down Down \",\"", "Extra Name", &name_prompt, 1},
        RowCase{"ExtraTitleOpensTheNamePrompt", "Shift+\",\"", "Extra Title", &name_prompt, 1},
        RowCase{"FilterOpensTheShortPrompt", "F4", "Filter", &short_prompt, 1},
        // Shift with "." is Order unless the keyboard controller holds the keypad Del key.
        RowCase{"ShiftDotIsOrder", "Down Down Space Shift+\".\"", "Order", &message_box, 0},
        RowCase{"CommandOpensTheCommandPrompt", "F10", "Command", &command_prompt, 1},
        // No Order without marks: the key goes on to the user keys, which run the (empty)
        // line for it.
        RowCase{"OrderWithoutMarksFallsToTheUserKey", "\"`\"", "Command", nullptr, 1}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::string(info.param.name); });

// "+" opens the attribute dialog on a file with its name, attributes and date; on a
// directory it is no command.
TEST(CommandRows, PlusOpensTheAttributeDialogOnFiles) {
    CommandRun run;
    Look file_look, dir_look;
    uint16_t bits = 0;
    std::string date_field;
    run.session.on("file", [&] {
        file_look = look_now();
        bits = attribute_bits;
        date_field = &attribute_detail[ATTRIBUTE_DATE_FIELD];
    });
    run.session.on("dir", [&] { dir_look = look_now(); });
    run.run("Down \"+\" @call:dir Down \"+\" @call:file");
    EXPECT_EQ(dir_look.dialog, nullptr);
    EXPECT_EQ(file_look.dialog, &attribute_dialog);
    EXPECT_EQ(file_look.title, "A.TXT");
    EXPECT_EQ(bits & ATTR_MARK, 0);
    EXPECT_EQ(date_field.size(), 8u) << date_field; // YY-MM-DD
}

// F10 offers the cursor entry's name on the command line, unless the cursor is on no real
// entry.
TEST(CommandRows, CommandLineStartsWithTheCursorEntry) {
    const struct {
        const char *keys;
        const char *text;
    } cases[] = {{"Down Down F10", "A.TXT "}, {"F10", ""}, {"Ctrl+Down F10", ""}};
    for (const auto &c : cases) {
        CommandRun run;
        Look look = run_and_look(run, c.keys);
        EXPECT_EQ(look.dialog, &command_prompt) << c.keys;
        EXPECT_EQ(look.template_text, c.text) << c.keys;
    }
}

// While a re-read is due, typed characters and Paste are dropped and other keys arrive as
// key 0, which runs the user key line of the grave accent; a line feed counts as Enter.
TEST(KeysDuringReread, CharactersAreDroppedOtherKeysBecomeKeyZero) {
    CommandRun run("=`,,$p C:\\GRAVE#Grave\r\n");
    int took_digit = -1, took_paste = -1;
    std::string after_digit, after_function_key;
    run.session.on("due", [&] {
        app.reread_pending = 1;
        took_digit = main_window_handler(&main_window, MSG_KEY, '4', 0);
        app.reread_pending = 1;
        took_paste = main_window_handler(&main_window, MSG_KEY, KEY_PASTE, 0);
        after_digit = navigation.history[0].path;
        app.reread_pending = 1;
        main_window_handler(&main_window, MSG_KEY, KEY_F2, 0);
        after_function_key = navigation.history[0].path;
    });
    run.run("@call:due");
    EXPECT_EQ(took_digit, 1);
    EXPECT_EQ(took_paste, 1);
    EXPECT_EQ(after_digit, "C:\\T");
    EXPECT_EQ(after_function_key, "C:\\GRAVE");
}

// A line feed is Enter: on the parent entry it leaves the directory.
TEST(KeysDuringReread, LineFeedIsEnter) {
    CommandRun run;
    Look look = run_and_look(run, "Ctrl+Enter");
    EXPECT_EQ(look.path, "C:\\");
}

// F1 views the help file beside the configuration file.
TEST(CommandRows, HelpNamesTheFileBesideTheConfiguration) {
    CommandRun run;
    std::string requested;
    run.session.on("help", [&] { requested = command_request.template_text; });
    run.run("F1 @call:help");
    EXPECT_EQ(requested, "$v C:\\_DAT\\KELVAR.HLP");
}

struct CopyCase {
    const char *name;
    const char *keys;
    const char *title;
    char letter; // the operation letter of the template "%!c"
    const char *options;
    int prompt_kind;
    Names marked;
};

class CopyFamily : public ::testing::TestWithParam<CopyCase> {};

// The copy family fills its request by key, marks and where the marks were made.
TEST_P(CopyFamily, FillsTheRequest) {
    const CopyCase &c = GetParam();
    CommandRun run;
    run.session.drive_dir('D');
    std::string previous;
    run.session.on("before", [&] { previous = navigation.history[1].path; });
    Look look = run_and_look(run, std::string(c.keys) + " @call:before");
    EXPECT_EQ(look.title, c.title);
    EXPECT_EQ(look.options, c.options);
    EXPECT_EQ(look.prompt_kind, c.prompt_kind);
    // The destination prompt offers the previous directory; marks made elsewhere come into
    // this one with the template as it is.
    EXPECT_EQ(look.template_text,
              c.prompt_kind == PROMPT_DESTINATION ? previous : std::string("%!") + c.letter);
    EXPECT_EQ(marked_list_names(), c.marked);
    EXPECT_NE(look.dialog, nullptr) << look.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CopyFamily,
    ::testing::Values(
        CopyCase{"CopyMarksTheCursorEntryAndAsksWhere",
                 "Down Down F2",
                 "Copy",
                 'c',
                 "\\@",
                 PROMPT_DESTINATION,
                 {"A.TXT"}},
        CopyCase{"MoveOfMarks",
                 "Down Down Space Space F3",
                 "Move",
                 'm',
                 "\\@",
                 PROMPT_DESTINATION,
                 {"A.TXT", "B.TXT"}},
        CopyCase{"Link", "Down Down \"-\"", "Link", 'l', "\\@", PROMPT_DESTINATION, {"A.TXT"}},
        CopyCase{"GotoMarksNothing", "Down Down F5", "Goto", 'c', "\\@", PROMPT_DESTINATION, {}},
        CopyCase{"MarksElsewhereComeHere",
                 "Down Down Space \"4\" F2",
                 "Copy",
                 'c',
                 "dfl",
                 PROMPT_GENERAL,
                 {"A.TXT"}},
        CopyCase{"PasteAfterCutMoves",
                 "Down Down Cut \"4\" Paste",
                 "Move",
                 'm',
                 "dfl",
                 PROMPT_GENERAL,
                 {"A.TXT"}},
        CopyCase{"PasteAfterCopyCopies",
                 "Down Down Copy \"4\" Paste",
                 "Copy",
                 'c',
                 "dfl",
                 PROMPT_GENERAL,
                 {"A.TXT"}}),
    [](const ::testing::TestParamInfo<CopyCase> &info) { return std::string(info.param.name); });

} // namespace
