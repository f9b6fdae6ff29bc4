// The quick search through whole runs: letters, a character no name continues with, the
// extension search, digits after Ctrl or within a search, the keys of a running search, and
// the search-needs-Shift setting.
#include <gtest/gtest.h>

#include <string>

#include "keys_session.h"

namespace {

// C:\T with five files, in name order: 12AB.DAT ABLE.DOC ALPHA.TXT BETA.TX GAMMA.TXT.
struct SearchRun : KeysRun {
    explicit SearchRun(const std::string &settings) : KeysRun("%P 100\r\n%W 11\r\n" + settings) {
        for (const char *name : {"12AB.DAT", "ABLE.DOC", "ALPHA.TXT", "BETA.TX", "GAMMA.TXT"})
            file(std::string("T/") + name);
        start_in("C:\\T");
    }
};

struct SearchCase {
    const char *name;
    const char *settings;
    const char *keys;
    const char *cursor;
    const char *search; // the search text left
};

class QuickSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(QuickSearch, MovesToTheMatchingName) {
    const SearchCase &c = GetParam();
    SearchRun run(c.settings);
    Look look = run_and_look(run, c.keys);
    EXPECT_EQ(look.cursor, c.cursor);
    EXPECT_EQ(look.search, c.search);
    EXPECT_EQ(look.path, "C:\\T"); // no key of the search leaves the directory
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuickSearch,
    ::testing::Values(
        SearchCase{"TwoLetters", "", "\"ab\"", "ABLE.DOC", "ab"},
        SearchCase{"CapitalsTypedWithShiftAreNoSearch", "", "\"AL\"", "12AB.DAT", ""},
        SearchCase{"ThirdLetterWithoutMatchIsDropped", "", "\"abq\"", "ABLE.DOC", "ab"},
        SearchCase{"LetterWithoutMatchStartsNothing", "", "\"q\"", "12AB.DAT", ""},
        SearchCase{"Extension", "", "\".tx\"", "ALPHA.TXT", ".tx"},
        SearchCase{"DownFindsTheNextMatch", "", "\".tx\" Down", "BETA.TX", ".tx"},
        SearchCase{"DownAgain", "", "\".tx\" Down Down", "GAMMA.TXT", ".tx"},
        SearchCase{"DownAfterTheLastStays", "", "\".tx\" Down Down Down", "GAMMA.TXT", ".tx"},
        SearchCase{"UpFindsThePreviousMatch", "", "\".tx\" Down Down Up", "BETA.TX", ".tx"},
        SearchCase{"BackspaceSearchesFromTheCursor", "", "\".tx\" Down Backspace", "BETA.TX", ".t"},
        SearchCase{"EscEndsTheSearchInPlace", "", "\"g\" Esc", "GAMMA.TXT", ""},
        SearchCase{"AnotherKeyEndsTheSearchAndActs", "", "\"g\" Left", "12AB.DAT", ""},
        SearchCase{"DigitAfterCtrl", "", "@hold:Ctrl \"1\" @release:Ctrl", "12AB.DAT", "1"},
        SearchCase{"DigitWithinASearch", "", "\"b\" \"1\"", "BETA.TX", "b"},
        SearchCase{"NeedsShiftPlainLetterIsNoSearch", "%N 1\r\n", "\"g\"", "12AB.DAT", ""},
        SearchCase{"NeedsShiftShiftedLetterSearches", "%N 1\r\n", "Shift+\"g\"", "GAMMA.TXT", "G"},
        SearchCase{"ShiftedLetterIsNoSearchByDefault", "", "Shift+\"g\"", "12AB.DAT", ""}),
    [](const ::testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// The status line's left end shows the search text after "=>".
TEST(QuickSearch, ShowsTheTextOnTheStatusLine) {
    SearchRun run("");
    Look look = run_and_look(run, "\"al\"");
    EXPECT_TRUE(screen_shows(look.screen, "181 8 0808 0|=>")) << look.screen;
    EXPECT_TRUE(screen_shows(look.screen, "181 24 0808 0|al")) << look.screen;
}

} // namespace
