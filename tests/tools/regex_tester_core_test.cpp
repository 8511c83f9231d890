/*
 * Checks the regex tester's logic without a window. It covers the stored form of texts
 * (StoreTesterText and LoadTesterText), which keeps a text on one settings line, and a full save
 * and reload of RegexTesterSettings through a SettingsStore file. It also covers search and
 * replace, with the match table, the summary and the failure reasons. Searches take a RegexFlags
 * value and may take a keepGoing callback that is asked between match attempts. A declined
 * callback, a bad pattern and the engine's limit each come back as an error, not as a match count.
 */
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "support/temp_dir.h"
#include "tools/regex_search.h"
#include "tools/regex_tester_settings.h"
#include "tools/regex_tester_text.h"

namespace varnel {
namespace {

using testing::TempDir;

// Each text must store with no real line break and load back byte for byte. This includes texts
// that already hold backslash-n pairs, the ";;;" mark, trailing backslashes, the empty string and
// multibyte characters.
TEST(TesterText, StoredFormRoundTrips) {
    const std::string texts[] = {
        "a\\nb",           // "\n" written as two characters
        "line1\nline2\n",  // real line breaks
        "x;;;y",           // the settings' own line-break mark
        "\\d+\\\\n\\",     // backslashes, doubled and trailing
        "",
        "中文\\n\n\\",
    };
    for (const std::string& text : texts) {
        const std::string stored = StoreTesterText(text);
        EXPECT_EQ(stored.find('\n'), std::string::npos) << text;
        EXPECT_EQ(LoadTesterText(stored), text) << text;
    }
    // A CR LF pair becomes the two characters backslash and n. A backslash that was already
    // followed by n gets doubled, so on load it cannot be read as a break.
    EXPECT_EQ(StoreTesterText("a\r\nb\\n"), "a\\nb\\\\n");
    // Loading turns backslash-n into a line break and leaves a backslash before any other
    // character as it is.
    EXPECT_EQ(LoadTesterText("a\\nb\\d"), "a\nb\\d");  // an undoubled "\d" stays
}

// One function covers both directions through its last argument: every field written with true
// must come back after a flush and a load with false into a default-constructed object.
TEST(TesterText, SettingsFileRoundTrip) {
    TempDir dir;
    RegexTesterSettings saved;
    saved.searchPattern = "(\\d+)\\n;;;\\";
    saved.searchText = "one\ntwo\\nthree";
    saved.replacePattern = " lead and trail ";
    saved.replacement = "$1\\n";
    saved.replaceText = "a;;;b\n";
    saved.ignoreCase = false;
    saved.multiline = true;
    saved.autoPreview = false;
    saved.searchSplit1 = 120;
    saved.windowState = 3;
    saved.currentPage = 2;
    {
        SettingsStore store;
        store.SetFile(dir / "t.ini");
        LoadOrSaveRegexTesterSettings(store, saved, true);
        // The write counts only when Flush returns a value.
        ASSERT_TRUE(store.Flush().has_value());
    }
    SettingsStore store;
    store.SetFile(dir / "t.ini");
    RegexTesterSettings loaded;
    LoadOrSaveRegexTesterSettings(store, loaded, false);
    EXPECT_EQ(loaded.searchPattern, saved.searchPattern);
    EXPECT_EQ(loaded.searchText, saved.searchText);
    EXPECT_EQ(loaded.replacePattern, saved.replacePattern);
    EXPECT_EQ(loaded.replacement, saved.replacement);
    EXPECT_EQ(loaded.replaceText, saved.replaceText);
    EXPECT_FALSE(loaded.ignoreCase);
    EXPECT_TRUE(loaded.multiline);
    // global was left at its default in saved and must read back as true.
    EXPECT_TRUE(loaded.global);
    EXPECT_FALSE(loaded.autoPreview);
    EXPECT_EQ(loaded.searchSplit1, 120);
    EXPECT_EQ(loaded.windowState, 3);
    // No rectangle was set, so HasRectangle stays false after the load.
    EXPECT_FALSE(loaded.HasRectangle());
    EXPECT_EQ(loaded.currentPage, 2);
}

// Row cells are the 1-based match number in parentheses, then the whole match, then each group.
// MatchRowsText joins the chosen rows with ';' between cells and newlines between rows.
TEST(RegexSearchTest, MatchesWithGroupsAndSummary) {
    const RegexSearch search = SearchWithRegex("(\\w)(\\d)", "a1 b2 c3", RegexFlags{true, false, true});
    ASSERT_FALSE(search.error);
    EXPECT_EQ(search.matchCount, 3);
    EXPECT_EQ(search.groupCount, 2);
    EXPECT_EQ(MatchRowCells(search, 2), (std::vector<std::string>{"(2)", "b2", "b", "2"}));
    EXPECT_EQ(MatchRowsText(search, {1, 3}), "(1);a1;a;1\n(3);c3;c;3");
    const SearchSummary summary = SummarizeSearch(search);
    EXPECT_EQ(summary.text, "搜索结果 - 匹配数量:3,子匹配数量:2");
    EXPECT_FALSE(summary.failed);
}

// The empty pattern matches before each of the three characters and once at the end, giving 4
// matches with no groups.
TEST(RegexSearchTest, EmptyPatternMatchesAtEveryPosition) {
    const RegexSearch search = SearchWithRegex("", "abc", RegexFlags{true, false, true});
    EXPECT_EQ(search.matchCount, 4);
    EXPECT_EQ(SummarizeSearch(search).text, "搜索结果 - 匹配数量:4,子匹配数量:0");
}

// A search with no match and a pattern that fails to compile ("(a" lacks its closing parenthesis)
// both give a summary marked failed.
TEST(RegexSearchTest, NoMatchBadPatternAndEngineLimitAreShownInRed) {
    const SearchSummary none = SummarizeSearch(SearchWithRegex("z", "abc", {}));
    EXPECT_EQ(none.text, "搜索结果 - 完全没有匹配项目");
    EXPECT_TRUE(none.failed);

    const RegexSearch bad = SearchWithRegex("(a", "abc", {});
    ASSERT_TRUE(bad.error);
    EXPECT_TRUE(SummarizeSearch(bad).failed);
    EXPECT_NE(SummarizeSearch(bad).text.find("正则表达式有误"), std::string::npos);

    // Nested quantifiers on a long text that does not match run into the engine's
    // limit: the search fails with that reason instead of hanging.
    const RegexSearch runaway = SearchWithRegex("(a+)+$", std::string(5000, 'a') + "!", RegexFlags{false, false, true});
    // Either outcome passes. An error must name the limit in its summary, and a finished search
    // must have found nothing.
    if (runaway.error) {
        EXPECT_NE(SummarizeSearch(runaway).text.find("匹配限度"), std::string::npos);
    } else {
        EXPECT_EQ(runaway.matchCount, 0);
    }
}

TEST(RegexSearchTest, ReplaceUsesTheTasksEngine) {
    // With the third flag set every match is replaced; with it cleared only the first one is. An
    // unclosed bracket gives no value at all.
    EXPECT_EQ(ReplaceWithRegex("(\\d)", "<$1>", "a1b2", RegexFlags{true, false, true}).value(), "a<1>b<2>");
    EXPECT_EQ(ReplaceWithRegex("(\\d)", "<$1>", "a1b2", RegexFlags{true, false, false}).value(), "a<1>b2");
    EXPECT_FALSE(ReplaceWithRegex("[", "", "a", {}).has_value());
}

// A text where every line backtracks for a long time but no single attempt reaches
// the engine's limit: the whole search would run for minutes.
std::string CatastrophicText(int lines) {
    std::string text;
    // Each line is 22 'a' characters and then '!', so "(a+)+$" never finds its end after the a's
    // and backtracks from every start position.
    for (int i = 0; i < lines; ++i) text += std::string(22, 'a') + "!\n";
    return text;
}

// keepGoing is asked between attempts: a search or replacement it declines ends at
// once as cut short (never as "no match"), and one it lets run is unaffected.
TEST(RegexSearchTest, KeepGoingEndsASearchBetweenAttempts) {
    // The callback counts its calls and allows only the first two. The search must stop at the
    // third call, with no matches and an error that WasCutShort recognises.
    int asked = 0;
    const RegexSearch stopped =
        SearchWithRegex("(a+)+$", CatastrophicText(10000), {}, [&asked] { return ++asked < 3; });
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(WasCutShort(stopped.error));
    EXPECT_EQ(stopped.matchCount, 0);
    EXPECT_TRUE(SummarizeSearch(stopped).failed);

    // A callback that always declines stops even a trivial replacement, which then returns the
    // cut-short error instead of text.
    const auto replaced = ReplaceWithRegex("a", "b", "aaa", {}, [] { return false; });
    ASSERT_FALSE(replaced.has_value());
    EXPECT_TRUE(WasCutShort(replaced.error()));

    const RegexSearch whole = SearchWithRegex("a", "aaa", {}, [] { return true; });
    EXPECT_FALSE(whole.error.has_value());
    EXPECT_EQ(whole.matchCount, 3);
    // A compile error is not a cut-short error, so the two causes stay apart.
    EXPECT_FALSE(WasCutShort(SearchWithRegex("[", "a", {}).error));
    // The argument is in milliseconds: 5000 is shown as whole seconds, while 250 stays in
    // milliseconds.
    EXPECT_NE(RegexBudgetExceededText(5000).find("5 秒"), std::string::npos);
    EXPECT_NE(RegexBudgetExceededText(250).find("250 毫秒"), std::string::npos);
}

}  // namespace
}  // namespace varnel
