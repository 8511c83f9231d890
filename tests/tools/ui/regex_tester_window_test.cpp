/*
 * Drives the regex tester window through its accessors. The tests check that search and replace
 * run as text and patterns change, that results land in a table model with extra columns for
 * capture groups, and that a failure shows in red. Each test builds the window on a settings store
 * backed by an ini file in a fresh temporary directory, so a second store on the same file can
 * reread what was saved. Long matches are followed through SearchRunning and ReplaceRunning and
 * waited on with a generous guard. Other tests open the window through ToolWindows, or check the
 * help documents written to the cache directory.
 */
#include "tools/ui/regex_tester_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "filelist/row_store.h"
#include "support/dark_palette.h"
#include "support/panel_test.h"
#include "support/recording_notifier.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/text_fit.h"
#include "tools/ui/tool_windows.h"

namespace varnel {
namespace {

using testing::Find;
using testing::Q;
using testing::TempDir;

// Each test gets its own temporary directory, a settings store pointed at s.ini inside it, an
// empty row store and a recording notifier. The store's file is set in the constructor, so any
// window built in the test body already reads and writes that file.
struct TesterTest : ::testing::Test {
    TesterTest() { store.SetFile(dir / "s.ini"); }
    TempDir dir;
    SettingsStore store;
    RowStore rows;
    testing::RecordingNotifier notifier;
};

// Sets the whole text in one call rather than key by key. With auto preview on, this single change
// is what starts a run in these tests.
void Type(QPlainTextEdit* box, const char* text) { box->setPlainText(Q(text)); }

// The text of `widget` is in the failure colour: a red.
bool ShowsFailureRed(const QWidget& widget, QPalette::ColorRole role) {
    // Compares in HSL so a red passes at any lightness, since the colour is made readable on the
    // background. A saturation above 200 out of 255 demands a strong red.
    const QColor colour = widget.palette().color(role).toHsl();
    return colour.hslHue() == 0 && colour.hslSaturation() > 200;
}

// How long a test waits for a match that went on a worker (a slow or loaded machine).
constexpr int kGuardMs = 60000;

TEST_F(TesterTest, SearchListsMatchesAndRetitlesGroupColumns) {
    RegexTesterWindow window(store, nullptr);
    ASSERT_NE(Find<QTabWidget>(window, "选择夹"), nullptr);
    ASSERT_NE(Find<QComboBox>(window, "经典正则组"), nullptr);
    // Only the first 30 characters are compared, so anything after the version in the title does
    // not affect the check.
    EXPECT_EQ(window.windowTitle().left(30), Q("Varnel正则调试器(Rexmoor) v1.3"));
    Type(window.SearchText(), "a1 b2 c3");
    Type(window.SearchPattern(), "(\\w)(\\d)");
    EXPECT_EQ(window.Model().rowCount(), 3);
    // The match number and the whole match come first, then one column per group: 2 + 2 groups =
    // 4. Header 3 names the second group.
    EXPECT_EQ(window.Model().columnCount(), 4);
    EXPECT_EQ(window.Model().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), Q("子匹配文本 (2)"));
    // Column 0 holds the 1-based match number in parentheses. Row 1 is therefore the second match,
    // b2, and its first group, in column 2, is b.
    EXPECT_EQ(window.Model().index(1, 0).data().toString(), Q("(2)"));
    EXPECT_EQ(window.Model().index(1, 2).data().toString(), Q("b"));
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - 匹配数量:3,子匹配数量:2"));
    window.ResultView()->selectRow(2);
    // Passing true copies only the selected row, here row 2, the third match; passing false copies
    // every row. Cells are joined by ';' and rows by newlines.
    EXPECT_EQ(window.ResultRowsText(true), "(3);c3;c;3");
    EXPECT_EQ(window.ResultRowsText(false), "(1);a1;a;1\n(2);b2;b;2\n(3);c3;c;3");

    Type(window.SearchPattern(), "(\\w)\\d");
    // With one group left, the next run shrinks the model to 2 + 1 = 3 columns.
    EXPECT_EQ(window.Model().columnCount(), 3);

    Type(window.SearchPattern(), "z");
    EXPECT_EQ(window.Model().rowCount(), 0);
    // A pattern with no match empties the model, and the summary says so in the failure red.
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - 完全没有匹配项目"));
    EXPECT_TRUE(ShowsFailureRed(*window.Summary(), QPalette::WindowText));
}

TEST_F(TesterTest, EmptyGlobalPatternMatchesEveryPositionAndManyMatchesStayAModel) {
    RegexTesterWindow window(store, nullptr);
    Type(window.SearchPattern(), "");
    Type(window.SearchText(), "abc");
    // An empty global pattern matches at each position, including the end: 3 characters give 3 + 1
    // = 4 rows.
    EXPECT_EQ(window.Model().rowCount(), 4);
    // Fifty thousand matches: rows come from the model, not from widgets.
    Type(window.SearchText(), std::string(50000, 'x').c_str());
    Type(window.SearchPattern(), "x");
    // On a loaded machine so many matches outlast the inline slice and finish on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.SearchRunning(); }, kGuardMs));
    // Each x is its own match, so there are 50,000 rows. The last row, index 49999, shows the
    // matched x in column 1.
    EXPECT_EQ(window.Model().rowCount(), 50000);
    EXPECT_EQ(window.Model().index(49999, 1).data().toString(), Q("x"));
}

TEST_F(TesterTest, WithoutAutoPreviewNothingRunsUntilTheButton) {
    RegexTesterWindow window(store, nullptr);
    window.AutoPreviewBox()->setChecked(false);
    Type(window.SearchText(), "aaa");
    Type(window.SearchPattern(), "a");
    // With auto preview off, typing leaves the model empty until the search button is clicked.
    EXPECT_EQ(window.Model().rowCount(), 0);
    Find<QPushButton>(window, "按钮搜索")->click();
    EXPECT_EQ(window.Model().rowCount(), 3);

    Type(window.ReplacePattern(), "a");
    Type(window.Replacement(), "b");
    Type(window.ReplaceText(), "aXa");
    // The replace page likewise waits for its own button.
    EXPECT_TRUE(window.ReplaceResult()->toPlainText().isEmpty());
    Find<QPushButton>(window, "按钮替换")->click();
    EXPECT_EQ(window.ReplaceResult()->toPlainText(), Q("bXb"));
    window.GlobalBox()->setChecked(false);
    window.AutoPreviewBox()->click();  // on again: reruns the current page
    window.Pages()->setCurrentIndex(RegexTesterWindow::kReplacePage);
    // The two clicks leave Global unchecked, as it was set above, but each click is a change that
    // reruns the replace page now that auto preview is on. The result bXa shows that only the
    // first a was replaced.
    window.GlobalBox()->click();
    window.GlobalBox()->click();
    EXPECT_EQ(window.ReplaceResult()->toPlainText(), Q("bXa"));
}

TEST_F(TesterTest, TextsAndFlagsComeBackAsTheyWereSaved) {
    {
        RegexTesterWindow window(store, nullptr);
        // Backslashes, semicolons and an escaped n in the pattern, a real newline in the text, and
        // a $ in the replacement check that each value is stored and read back literally.
        Type(window.SearchPattern(), "\\n;;;\\\\");
        Type(window.SearchText(), "one\ntwo");
        Type(window.Replacement(), "$1\\n");
        window.MultilineBox()->setChecked(true);
        window.Pages()->setCurrentIndex(2);
        // Closing the window and leaving the scope end it before anything is reread.
        window.close();
    }
    // A second store on the same file, so the values must come from the file and not from the
    // first store's memory.
    SettingsStore reread;
    reread.SetFile(dir / "s.ini");
    RegexTesterWindow window(reread, nullptr);
    EXPECT_EQ(window.SearchPattern()->toPlainText(), Q("\\n;;;\\\\"));
    EXPECT_EQ(window.SearchText()->toPlainText(), Q("one\ntwo"));
    EXPECT_EQ(window.Replacement()->toPlainText(), Q("$1\\n"));
    EXPECT_TRUE(window.MultilineBox()->isChecked());
    EXPECT_EQ(window.Pages()->currentIndex(), 2);
}

TEST_F(TesterTest, SymbolsAndClassicPatternsGoToTheFocusedPatternBox) {
    RegexTesterWindow window(store, nullptr);
    auto* firstSymbol = Find<QToolButton>(window, "符号按钮1");
    ASSERT_NE(firstSymbol, nullptr);
    firstSymbol->click();  // no pattern box focused yet
    EXPECT_TRUE(window.SearchPattern()->toPlainText().isEmpty());
    EXPECT_TRUE(window.Replacement()->toPlainText().isEmpty());

    Type(window.Replacement(), "ab");
    // FocusPatternBox makes Replacement the insert target. The cursor is then placed at position
    // 1, between a and b.
    window.FocusPatternBox(window.Replacement());
    QTextCursor cursor = window.Replacement()->textCursor();
    cursor.setPosition(1);
    window.Replacement()->setTextCursor(cursor);
    window.ChooseClassicPattern(5);  // 匹配IP地址
    // The classic pattern is inserted at the cursor rather than appended, giving a, then the
    // pattern, then b.
    EXPECT_EQ(window.Replacement()->toPlainText(), Q("a\\d+\\.\\d+\\.\\d+\\.\\d+b"));
    auto* octal = Find<QToolButton>(window, "符号按钮31");
    auto* lineFeed = Find<QToolButton>(window, "符号按钮22");
    EXPECT_NE(octal->text(), lineFeed->text());
    // At least the designed width (4 x 6 + 5), wider where the font needs it.
    EXPECT_GE(Find<QToolButton>(window, "符号按钮30")->width(), 29);
}

TEST_F(TesterTest, HelpDocumentsAreWrittenThenOpened) {
    // Points the cache directory into the temporary directory, so the help files written there can
    // be read back with dir.Read.
    testing::ScopedEnv env("XDG_CACHE_HOME", dir / "cache");
    RegexTesterWindow window(store, nullptr);
    std::vector<std::string> opened;
    // Replaces the opener so no viewer starts. It records each path and reports success, which is
    // why the notifier must stay silent.
    window.SetDocumentOpener([&](const std::string& path) -> std::expected<void, Error> {
        opened.push_back(path);
        return {};
    });
    window.OpenHelpDocument(0);
    window.OpenHelpDocument(1);
    ASSERT_EQ(opened.size(), 2u);
    // Each document is written as an HTML file under a help folder in the cache, and the opener
    // receives that file's path.
    EXPECT_EQ(opened[0], dir / "cache/Varnel/帮助/正则表达式入门.html");
    EXPECT_NE(dir.Read("cache/Varnel/帮助/正则表达式常用写法.html").find("<title>正则表达式常用写法</title>"),
              std::string::npos);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(TesterTest, RegexPanelRequestFillsTheReplacePageAndTakesThePatternBack) {
    // Three file names supply the sample text, one per line, for the replace page.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) rows.AppendRow("/tmp/", name, {}, 0);
    QWidget owner;
    ToolWindows tools(store, rows, &owner);
    TestedPattern returned;
    int taken = 0;
    RegexTesterRequest request;
    request.pattern = "(\\w)\\.txt";
    request.replacement = "$1";
    request.ignoreCase = false;
    request.global = false;
    // sampleFromFileNames fills the replace text from the row store. focusPattern false makes
    // Replacement the insert target. takeBack is what the apply button hands the tested pattern
    // to.
    request.sampleFromFileNames = true;
    request.focusPattern = false;
    // Copies what Apply hands back and counts the calls, so the test can check it runs exactly
    // once.
    request.takeBack = [&](const TestedPattern& tested) {
        returned = tested;
        ++taken;
    };
    tools.OpenRegexTesterFor(request);
    RegexTesterWindow* window = tools.RegexTester();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ReplaceText()->toPlainText(), Q("a.txt\nb.txt\nc.txt"));
    EXPECT_EQ(window->Pages()->currentIndex(), RegexTesterWindow::kReplacePage);
    EXPECT_EQ(window->InsertTarget(), window->Replacement());
    EXPECT_FALSE(window->IgnoreCaseBox()->isChecked());
    EXPECT_TRUE(window->ApplyButton()->isVisibleTo(window));
    window->ReplacePattern()->setPlainText(Q("(\\w+)"));
    // Apply hands back the pattern as edited in the window, together with the replacement and the
    // global flag as the request set them.
    window->ApplyButton()->click();
    ASSERT_EQ(taken, 1);
    EXPECT_EQ(returned.pattern, "(\\w+)");
    EXPECT_EQ(returned.replacement, "$1");
    EXPECT_FALSE(returned.global);

    // The menu opens it without a panel to go back to.
    tools.OpenRegexTester();
    // The same window, reached through the pointer taken above, now hides Apply.
    EXPECT_FALSE(window->ApplyButton()->isVisibleTo(window));
    // An empty list keeps the sample text.
    RowStore none;
    ToolWindows empty(store, none, &owner);
    // With no rows, the sample string passed in stays as the search text.
    empty.OpenRegexTesterWith(false, "x", "", std::string("sample"), true, true, false);
    EXPECT_EQ(empty.RegexTester()->SearchText()->toPlainText(), Q("sample"));
    empty.OpenRegexTesterForRegexPanel(true, "p", "r", true, true);
    EXPECT_EQ(empty.RegexTester()->ReplaceText()->toPlainText(), Q(""));
    // With no rows and no sample, the replace text is empty, and in this call the insert target is
    // the replace pattern box.
    EXPECT_EQ(empty.RegexTester()->InsertTarget(), empty.RegexTester()->ReplacePattern());
    tools.RegexTester()->close();
    empty.RegexTester()->close();
}

// Lines that each backtrack for long, no attempt reaching the engine's limit: the
// search would take minutes, and must never hold the window.
QString CatastrophicText(int lines) {
    QString text;
    // Each line is 22 a's followed by '!'. The pattern (a+)+$ fails on every line only after
    // trying every way of splitting the a's, so 20,000 lines cannot finish inline.
    for (int i = 0; i < lines; ++i) text += QString(22, QChar('a')) + "!\n";
    return text;
}

// The hang guard of these waits: generous, it only turns a hang into a failure.

TEST_F(TesterTest, ACatastrophicMatchRunsOnAWorkerAndANewKeystrokeReplacesIt) {
    RegexTesterWindow window(store, nullptr);
    window.SearchText()->setPlainText(CatastrophicText(20000));
    Type(window.SearchPattern(), "(a+)+$");
    // The search is still running after setPlainText returns, so it runs off the event loop.
    // Meanwhile the summary shows the running text, the model stays empty, and Stop is enabled.
    ASSERT_TRUE(window.SearchRunning());
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - 正在匹配…"));
    EXPECT_EQ(window.Model().rowCount(), 0);
    EXPECT_TRUE(Find<QPushButton>(window, "按钮停止搜索")->isEnabled());

    // The event loop goes on while the match runs.
    bool handled = false;
    // A zero-delay timer firing proves the event loop keeps turning while the match runs.
    QTimer::singleShot(0, &window, [&handled] { handled = true; });
    ASSERT_TRUE(QTest::qWaitFor([&handled] { return handled; }, kGuardMs));
    EXPECT_TRUE(window.SearchRunning());

    // A newer keystroke answers without waiting for the older match, which ends and
    // never shows. (Inline as a rule; on a loaded machine its 20,000 matches may go on
    // a worker too, still well within the old match's budget.)
    Type(window.SearchPattern(), "!");
    // The wait is only half the match budget. Finishing within it proves the new search did not
    // wait for the old one to use up its budget.
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.SearchRunning(); }, kRegexTesterBudgetMs / 2));
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - 匹配数量:20000,子匹配数量:0"));
    // After 50 ms more, the summary still shows the new result, so the ending of the older match
    // did not overwrite it.
    QTest::qWait(50);
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - 匹配数量:20000,子匹配数量:0"));
    EXPECT_EQ(window.Model().rowCount(), 20000);
}

TEST_F(TesterTest, StopAndTheBudgetEndAMatchAndSaySo) {
    RegexTesterWindow window(store, nullptr);
    window.SearchText()->setPlainText(CatastrophicText(20000));
    Type(window.SearchPattern(), "(a+)+$");
    ASSERT_TRUE(window.SearchRunning());
    // Stop ends the running match, and the summary then shows the stopped text in red.
    Find<QPushButton>(window, "按钮停止搜索")->click();
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.SearchRunning(); }, kGuardMs));
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - ") + Q(kRegexStoppedText));
    EXPECT_TRUE(ShowsFailureRed(*window.Summary(), QPalette::WindowText));

    // With a 300 ms budget, the same search is ended by the budget, and the summary names that
    // budget.
    window.SetMatchBudgetMs(300);
    Find<QPushButton>(window, "按钮搜索")->click();
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.SearchRunning(); }, kGuardMs));
    EXPECT_EQ(window.Summary()->text(), Q("搜索结果 - ") + Q(RegexBudgetExceededText(300).c_str()));

    // The replace page likewise.
    window.ReplaceText()->setPlainText(CatastrophicText(20000));
    Type(window.Replacement(), "x");
    Type(window.ReplacePattern(), "(a+)+$");
    // The budget set above also bounds the replace page. Its result box shows the running text
    // first, then the budget message in red.
    ASSERT_TRUE(window.ReplaceRunning());
    EXPECT_EQ(window.ReplaceResult()->toPlainText(), Q("正在替换…"));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.ReplaceRunning(); }, kGuardMs));
    EXPECT_EQ(window.ReplaceResult()->toPlainText(), Q(RegexBudgetExceededText(300).c_str()));
    EXPECT_TRUE(ShowsFailureRed(*window.ReplaceResult(), QPalette::Text));
}

// The summary and the replace result read on a light and on a dark palette, a
// failure too (its red is made readable on the background), also when the palette
// changes while the window is open.
TEST_F(TesterTest, SummaryAndResultReadOnLightAndDarkPalettes) {
    // processEvents lets the window react to a palette change before the checks. Each widget must
    // show red exactly when the run failed and must meet the minimum text contrast against its
    // background.
    const auto expectReadable = [](RegexTesterWindow& window, bool failed, const char* when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        EXPECT_EQ(ShowsFailureRed(*window.Summary(), QPalette::WindowText), failed);
        EXPECT_GE(testing::TextContrast(*window.Summary()), kTextContrast);
        EXPECT_EQ(ShowsFailureRed(*window.ReplaceResult(), QPalette::Text), failed);
        EXPECT_GE(testing::TextContrast(*window.ReplaceResult()), kTextContrast);
    };
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [name, palette] : {std::pair{"light", light}, std::pair{"dark", testing::DarkPalette()}}) {
        // The palette is installed for the whole loop body, so the window is built under it.
        testing::ScopedPalette scoped(palette);
        RegexTesterWindow window(store, nullptr);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.Pages()->setCurrentIndex(RegexTesterWindow::kReplacePage);
        Type(window.ReplaceText(), "a1");
        Type(window.ReplacePattern(), "\\d");
        window.Pages()->setCurrentIndex(RegexTesterWindow::kSearchPage);
        Type(window.SearchText(), "a1");
        Type(window.SearchPattern(), "\\d");
        expectReadable(window, false, name);
        // Both pages first get a successful run, then a failing one: z has no match, and ( is not
        // a valid pattern.
        Type(window.SearchPattern(), "z");
        Type(window.ReplacePattern(), "(");
        expectReadable(window, true, name);
        // The other palette while the failure shows.
        QApplication::setPalette(palette == light ? testing::DarkPalette() : light);
        expectReadable(window, true, name);
        window.close();
    }
}

}  // namespace
}  // namespace varnel
