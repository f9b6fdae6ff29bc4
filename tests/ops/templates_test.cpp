// Template expansion: the name and path codes with their insertion rules, %%, options before
// a comma, ";" lines stopping at a failure, prompts, re-expansion after %V, definition files
// and file links, Alt, and the output's bound.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace {

class Templates : public CommandFixture {};

struct ExpansionCase {
    const char *template_text;
    const char *entry;
    const char *expected; // the clipboard's text after the run
};

// "$c " puts the rest of the expanded line on the clipboard, which shows what was expanded.
const ExpansionCase EXPANSIONS[] = {
    {"$c %x.BAK", "REPORT.TXT", "REPORT.BAK"},
    {"$c %x.BAK", "NOEXT", "NOEXT.BAK"},
    {"$c %c", "LETTER.DOC", "LETTER.DOC"},
    {"$c 100%% %Y", "REPORT.TXT", "100% %"},
    {"$c %p%c", "REPORT.TXT", "C:\\DOC\\REPORT.TXT"},
    {"$c %q", "REPORT.TXT", "C:\\DOC"},
    {"$c %o %r", "REPORT.TXT", "C:\\DOC\\ C:\\DOC"},
    {"$c %m %n", "REPORT.TXT", "D:\\ D:\\"},
    {"$c %t %$", "REPORT.TXT", "C:\\WORK REMOTE"},
    {"$c %z0 %z1", "REPORT.TXT", "C:\\_DAT\\KELVAR.ENV C:\\_DAT"},
    {"$c [%*]", "REPORT.TXT", "[]"},
    {"$c %", "REPORT.TXT", "%"},
};

TEST_F(Templates, CodesInsertNamesAndPaths) {
    std::strcpy(remote_dir, "REMOTE");
    for (const ExpansionCase &c : EXPANSIONS) {
        SCOPED_TRACE(c.template_text);
        command_request.options[0] = 0;
        EXPECT_EQ(run_for(c.template_text, c.entry), 0);
        EXPECT_EQ(clipboard(), c.expected);
    }
}

TEST_F(Templates, RemotePathsLoseTheirStarOrStandForTheWorkDirectory) {
    struct Case {
        const char *options;
        const char *template_text;
        const char *expected;
    } cases[] = {
        {"", "$c %p", "C:\\WORK\\"},    // the temporary copy lies in the work directory
        {"/", "$c %p", "C:\\REM\\"},    // used where it is, without the "*"
        {"/\"", "$c %p", "*C:\\REM\\"}, // and with it
        {"", "$c %q", "C:\\REM"},       // the form without "\" is never replaced
        {"", "$c [%*]", "[*]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.template_text);
        std::strcpy(command_request.options, c.options);
        EXPECT_EQ(run_template(c.template_text, "A.TXT", "*C:\\REM", 0, ""), 0);
        EXPECT_EQ(clipboard(), c.expected);
    }
}

TEST_F(Templates, TheOtherWindowOnTheLinkedMachineKeepsItsStarOnlyWithTheQuoteOption) {
    std::strcpy(other_path, "*D:\\X");
    EXPECT_EQ(run_for("$c %n", "REPORT.TXT"), 0);
    EXPECT_EQ(clipboard(), "D:\\X");
    std::strcpy(command_request.options, "\"");
    EXPECT_EQ(run_for("$c %n", "REPORT.TXT"), 0);
    EXPECT_EQ(clipboard(), "*D:\\X");
}

TEST_F(Templates, ADirectoryTakesPartOnlyWithOptionDEOrBackslash) {
    EXPECT_EQ(run_for("$c %c", "SUB"), 0);
    EXPECT_EQ(clipboard(), "<none>"); // nothing ran
    EXPECT_EQ(runner.report_failure, 1);
    EXPECT_STREQ(list_settings.cursor_return_name, "SUB");
    // (With \ the line would be a directory to show: see ACommaSetsTheOptionsOfTheLine.)
    for (const char *options : {"d", "E"}) {
        std::strcpy(command_request.options, options);
        EXPECT_EQ(run_for("$c %c!", "SUB"), 0);
        EXPECT_EQ(clipboard(), "SUB!") << options;
    }
}

TEST_F(Templates, NoEntryUnderTheCursorAndNothingMarkedFails) {
    active_window.cursor = int16_t(active_window.end_slot - 1); // the end entry: no name
    app.run_state = 1;
    EXPECT_EQ(run_for("$c %c", ""), -1);
    EXPECT_EQ(app.run_state, 0);
    EXPECT_EQ(clipboard(), "<none>");
}

TEST_F(Templates, ACommaSetsTheOptionsOfTheLine) {
    // \,%c on the directory SUB: the options become \ and the window shows SUB.
    EXPECT_EQ(run_for("\\,%c", "SUB"), 0);
    EXPECT_STREQ(command_request.options, "\\");
    EXPECT_STREQ(current_path, "C:\\DOC\\SUB");
    // Under a prompt kind the comma is text.
    command_request.prompt_kind = PROMPT_DESTINATION;
    command_request.options[0] = 0;
    EXPECT_EQ(run_for("$c a,b", "REPORT.TXT"), 0);
    EXPECT_EQ(clipboard(), "a,b");
}

TEST_F(Templates, LinesRunInTurnAndAFailingLineEndsTheTemplate) {
    EXPECT_EQ(run_for("$m a;$m b", "REPORT.TXT"), 0);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x1E61, 0x3062}));
    // "cp 1" is a malformed internal copy: -1, and the line after it does not run.
    EXPECT_EQ(run_for("$m a;cp 1;$m b", "REPORT.TXT"), -1);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x1E61}));
}

TEST_F(Templates, ANamePromptKeepsTheSemicolonInItsText) {
    command_request.prompt_kind = PROMPT_NAME;
    std::strcpy(command_request.options, "dr/@");
    EXPECT_EQ(run_for("A;B %k rest", "REPORT.TXT"), 0);
    EXPECT_STREQ(command_request.template_text, "A;B ");
    EXPECT_EQ(toolkit_top_dialog(), &short_prompt);
    EXPECT_EQ(short_prompt.labels, user_labels[3]);
}

TEST_F(Templates, ViewerTemplateIsExpandedAgainForTheSameEntry) {
    std::strcpy(config.viewer_template, "$c");
    EXPECT_EQ(run_for("%v %p%c", "REPORT.TXT"), 0);
    EXPECT_EQ(clipboard(), "C:\\DOC\\REPORT.TXT");
    // The configured options come with the template and hold for its second expansion.
    std::strcpy(config.editor_template, "e,");
    EXPECT_EQ(run_for("%e 3B00", "REPORT.TXT"), 0);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x3B00}));
}

TEST_F(Templates, CommandFilesRunTheirLinesForTheEntry) {
    write_file("c/DOC/GO.KVE", "$m a\r\n$m %x\r\n");
    EXPECT_EQ(run_for("%@", "GO.KVE"), 0);
    EXPECT_EQ(queued_keys(), (std::vector<uint16_t>{0x1E61, 0x2247, 0x184F}));
    // A file that cannot be read inserts nothing.
    EXPECT_EQ(run_for("$c [%@]", "NONE.KVE"), 0);
    EXPECT_EQ(clipboard(), "[]");
}

TEST_F(Templates, FileLinksRunTheTemplateOnTheLinkedFile) {
    make_dir("c/LINKS");
    struct Case {
        const char *content;
        const char *expected;
    } cases[] = {
        {"\\DOC\\REPORT.TXT\r\n", "C:\\DOC\\ REPORT.TXT"}, // no drive: the link file's own
        {"C:\\A.TXT", "C:\\ A.TXT"},                       // a root keeps its "\"
        {"D:\\X\\B.TXT;more", "D:\\X\\ B.TXT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        write_file("c/LINKS/L.KVF", c.content);
        EXPECT_EQ(run_template("$c %p %c", "L.KVF", "C:\\LINKS", 0, ""), 0);
        EXPECT_EQ(clipboard(), c.expected);
    }
}

TEST_F(Templates, LinksAndCommandFilesThatLeadBackToThemselvesEnd) {
    make_dir("c/LINKS");
    write_file("c/LINKS/SELF.KVF", "C:\\LINKS\\SELF.KVF");
    EXPECT_EQ(run_template("$c %c", "SELF.KVF", "C:\\LINKS", 0, ""), -1);
    write_file("c/DOC/LOOP.KVE", "%@");
    EXPECT_EQ(run_for("%@", "LOOP.KVE"), -1);
    EXPECT_EQ(template_state.depth, 0);
}

TEST_F(Templates, AltHeldEndsEveryRunAtOnce) {
    palmtop_set_shift_state(SHIFT_ALT);
    EXPECT_EQ(run_for("$m a", "REPORT.TXT"), -1);
    palmtop_set_shift_state(0);
    EXPECT_TRUE(queued_keys().empty());
}

TEST_F(Templates, TheOutputNeverPassesItsBuffer) {
    std::string long_template = "$c ";
    for (int i = 0; i < 40; ++i)
        long_template += "%p%c";
    EXPECT_EQ(run_for(long_template.c_str(), "REPORT.TXT"), 0);
    std::string text = clipboard();
    EXPECT_LE(text.size(), size_t(COMMAND_LINE_SIZE - 1 - 3));
    EXPECT_EQ(text.substr(0, 17), "C:\\DOC\\REPORT.TXT");
}

} // namespace
