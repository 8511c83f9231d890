/*
 * Builds a top-level window for trying regular expressions, with three tabs: a search tab that
 * lists matches through RegexMatchModel, a replace tab that shows the replaced text, and a syntax
 * tab. A bar of symbol buttons and a list of classic patterns insert text into whichever pattern
 * box last had focus. While auto preview is on, each edit or option click reruns the visible
 * page's work through RunBudgeted. RunBudgeted first makes a short attempt on the window's thread,
 * then starts a cancellable worker with a time budget, and uses serial numbers to drop stale
 * results. The constructor restores texts, options, geometry and splitter positions from the
 * settings store, and closing the window saves them; a caller can prefill the window with FillFrom
 * and receive the replace pattern back through SetTakeBack.
 */
#include "tools/ui/regex_tester_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stop_token>

#include "jobs/user_notifier.h"
#include "platform/shell_open.h"
#include "settings/window_geometry.h"
#include "tools/help_documents.h"
#include "tools/regex_reference.h"
#include "tools/regex_search.h"
#include "utilities/ui/accessible_names.h"
#include "utilities/ui/escape_closes.h"
#include "utilities/ui/list_columns.h"
#include "utilities/ui/qt_text.h"
#include "utilities/ui/readable_colours.h"
#include "utilities/ui/tooltips.h"
#include "utilities/ui/window_placement.h"

namespace varnel {

namespace {

constexpr const char* kCaption = "Varnel正则调试器(Rexmoor) v1.3";

// The colour of a failed search or replacement, before it is made readable.
const QColor kFailureRed(0xff, 0x00, 0x00);

// Pairs the file name the document is written out under with the Qt resource path it is read from.
struct HelpDocument {
    const char* fileName;  // also the link's caption
    const char* resource;
};
// The constructor's loop (which < 2) and OpenHelpDocument's range check (0..1) both cover exactly
// these two entries.
constexpr HelpDocument kHelpDocuments[] = {
    {"正则表达式入门.html", ":/help/regex_basics.html"},
    {"正则表达式常用写法.html", ":/help/regex_patterns.html"},
};

void CopyToClipboard(const QString& text) {
    // The null check drops the copy when no clipboard is available.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QString ClipboardText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Gives an empty string, and so an empty paste, when no clipboard is available.
    return clipboard != nullptr ? clipboard->text() : QString();
}

// A splitter's handle positions ("tops"): the height above each handle.
std::vector<int> SplitterTops(const QSplitter& splitter) {
    // With sizes {60, 160, 260} and a handle width of 5, tops are {60, 225}: each top adds up the
    // panes above plus the handles between them. The last pane yields no top, so n panes give n-1
    // tops.
    std::vector<int> tops;
    const QList<int> sizes = splitter.sizes();
    int top = 0;
    for (int i = 0; i + 1 < sizes.size(); ++i) {
        top += sizes[i];
        tops.push_back(top);
        top += splitter.handleWidth();
    }
    return tops;
}

void ApplySplitterTops(QSplitter& splitter, const std::vector<int>& tops) {
    // A top of zero or less, as in settings that never stored positions, leaves the splitter's
    // sizes as they are.
    if (std::any_of(tops.begin(), tops.end(), [](int top) { return top <= 0; })) return;
    QList<int> sizes;
    int previous = 0;
    for (const int top : tops) {
        // Inverse of SplitterTops: tops {60, 225}, handle 5 and height 500 give sizes 60, 160 and
        // 270. The max with 1 keeps out-of-order tops from producing zero or negative panes.
        sizes.push_back(std::max(1, top - previous));
        previous = top + splitter.handleWidth();
    }
    sizes.push_back(std::max(1, splitter.height() - previous));
    splitter.setSizes(sizes);
}

// How long a search or replacement runs on the window's thread before it goes on a
// worker: an ordinary pattern answers within it, as it is typed.
constexpr auto kInlineSlice = std::chrono::milliseconds(100);

}  // namespace

// Outside the anonymous namespace: a member template's worker captures it.
// The keepGoing of one attempt: it ends at `end` (then overBudget), or when its
// stop token (a newer keystroke, 停止) asks.
struct AttemptClock {
    // Deadline of the worker's budget, counted from the moment the worker starts.
    std::chrono::steady_clock::time_point end;
    std::stop_token stop;
    // Set only when the clock, not the stop token, ended the attempt; CutShortText reads it to
    // choose the message.
    bool overBudget = false;

    bool KeepGoing() {
        // A stop returns false without touching overBudget, which every earlier true-returning
        // call left false, so a cancelled attempt reads as stopped, not over budget.
        if (stop.stop_requested()) return false;
        overBudget = std::chrono::steady_clock::now() >= end;
        return !overBudget;
    }
};

// Why an attempt on the worker ended early, for the window.
static std::string CutShortText(const AttemptClock& clock, int budgetMs) {
    return clock.overBudget ? RegexBudgetExceededText(budgetMs) : std::string(kRegexStoppedText);
}

RegexTesterWindow::RegexTesterWindow(SettingsStore& settings, QWidget* owner)
    : QWidget(owner, Qt::Window), m_settings(settings), m_model(this) {
    setObjectName("RegexTesterWindow");
    CloseOnEscape(*this);
    setWindowTitle(Utf8(kCaption));
    resize(760, 560);
    // Held in a member so OpenHelpDocument opens the written file through m_openDocument rather
    // than calling the shell directly.
    m_openDocument = [](const std::string& path) { return OpenWithShell(path); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* options = new QHBoxLayout;
    m_ignoreCase = Named(new QCheckBox(Utf8("忽略大小写"), this), Utf8("忽略大小写"));
    m_multiline = Named(new QCheckBox(Utf8("匹配多行"), this), Utf8("匹配多行"));
    m_global = Named(new QCheckBox(Utf8("全局匹配"), this), Utf8("全局匹配"));
    m_autoPreview = Named(new QCheckBox(Utf8("自动预览"), this), Utf8("自动预览"));
    m_ignoreCase->setChecked(true);
    m_global->setChecked(true);
    m_autoPreview->setChecked(true);
    for (QCheckBox* box : {m_ignoreCase, m_multiline, m_global, m_autoPreview}) {
        options->addWidget(box);
        // clicked fires on user clicks but not on setChecked, so ApplySettings and FillFrom can
        // set options without a rerun from here.
        connect(box, &QCheckBox::clicked, this, &RegexTesterWindow::RerunForPage);
    }
    options->addStretch(1);
    m_classics = Named(new QComboBox(this), Utf8("经典正则组"));
    m_classics->setPlaceholderText(Utf8("经典正则表达式"));
    for (const ClassicPatternEntry& entry : ClassicPatternEntries()) m_classics->addItem(Utf8(entry.name));
    // No current entry, so the combo shows its placeholder until the user picks a pattern.
    m_classics->setCurrentIndex(-1);
    connect(m_classics, &QComboBox::activated, this, &RegexTesterWindow::ChooseClassicPattern);
    options->addWidget(m_classics);
    for (int which = 0; which < 2; ++which) {
        // The link text is the file name up to its first dot, e.g. name.html gives name. The href
        // is a placeholder; the handler goes by index, not by URL.
        const QString title = Utf8(kHelpDocuments[which].fileName).section('.', 0, 0);
        auto* link = Named(new QLabel(QString("<a href=\"#\">%1</a>").arg(title.toHtmlEscaped()), this),
                           QString::fromUtf8("帮助链接%1").arg(which + 1));
        connect(link, &QLabel::linkActivated, this, [this, which] { OpenHelpDocument(which); });
        options->addWidget(link);
    }
    layout->addLayout(options);
    layout->addWidget(BuildSymbolBar());

    m_pages = Named(new QTabWidget(this), Utf8("选择夹"));
    m_pages->addTab(BuildSearchPage(), Utf8("搜索"));
    m_pages->addTab(BuildReplacePage(), Utf8("替换"));
    m_pages->addTab(BuildSyntaxPage(), Utf8("语法"));
    layout->addWidget(m_pages, 1);

    // The window filters these boxes' focus events so it can track which one symbol buttons and
    // classic patterns insert into.
    for (QPlainTextEdit* box : {m_searchPattern, m_replacePattern, m_replacement}) box->installEventFilter(this);
    for (QPlainTextEdit* box : {m_searchPattern, m_searchText}) {
        // Only edits to the search boxes rerun the search, and only while auto preview is checked.
        connect(box, &QPlainTextEdit::textChanged, this, [this] {
            if (m_autoPreview->isChecked()) RunSearch();
        });
    }
    for (QPlainTextEdit* box : {m_replacePattern, m_replacement, m_replaceText}) {
        connect(box, &QPlainTextEdit::textChanged, this, [this] {
            if (m_autoPreview->isChecked()) RunReplace();
        });
    }

    RegexTesterSettings loaded;
    // false selects loading: loaded is filled from the store before ApplySettings copies it into
    // the widgets.
    LoadOrSaveRegexTesterSettings(m_settings, loaded, false);
    ApplySettings(loaded);
    // Before this point RunSearch and RunReplace return at once, so the setPlainText calls in
    // ApplySettings start no attempts.
    m_ready = true;
    NameControlsForAccessibility(this);
}

QPushButton* RegexTesterWindow::StopButton(const char* name, UiJobRunner& job) {
    auto* stop = Named(new QPushButton(Utf8("停止"), this), Utf8(name));
    stop->setFlat(true);
    stop->setEnabled(false);
    // job is captured by reference; it is one of the window's job members, and the button is the
    // window's child.
    connect(stop, &QPushButton::clicked, this, [&job] { job.Cancel(); });
    return stop;
}

QPlainTextEdit* RegexTesterWindow::MakeBox(const char* name) {
    // With tab-changes-focus set, Tab moves focus instead of inserting a tab character into the
    // pattern or text.
    auto* box = Named(new QPlainTextEdit(this), Utf8(name));
    box->setTabChangesFocus(true);
    return box;
}

QWidget* RegexTesterWindow::BoxWithActions(const char* caption, QPlainTextEdit* box, bool editable,
                                           std::vector<QWidget*> extra) {
    auto* frame = new QWidget(this);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(Utf8(caption), frame));
    header->addStretch(1);
    for (QWidget* widget : extra) header->addWidget(widget);
    // Each button is named by its action plus the box's name, so the same action on different
    // boxes gets distinct names.
    const QString boxName = box->objectName();
    auto action = [&](const char* what, std::function<void()> run) {
        auto* button = Named(new QPushButton(Utf8(what), frame), Utf8(what) + "_" + boxName);
        button->setFlat(true);
        // Taking no focus means a click leaves the keyboard focus, and so the insert target, where
        // it was.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, std::move(run));
        header->addWidget(button);
    };
    if (editable) {
        action("清空", [box] { box->clear(); });
        // Paste replaces the whole box with the clipboard text instead of inserting at the cursor.
        action("粘贴", [box] { box->setPlainText(ClipboardText()); });
    }
    // Read-only boxes get only this copy button.
    action("复制", [box] { CopyToClipboard(box->toPlainText()); });
    layout->addLayout(header);
    layout->addWidget(box, 1);
    return frame;
}

QWidget* RegexTesterWindow::BuildSearchPage() {
    m_searchPattern = MakeBox("表达式");
    m_searchText = MakeBox("搜索文本");
    m_summary = Named(new QLabel(Utf8("搜索结果"), this), Utf8("标签3"));
    m_results = Named(new QTableView(this), Utf8("搜索结果"));
    // The model is a member of the window, so the view uses it without owning it.
    m_results->setModel(&m_model);
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->verticalHeader()->hide();
    // One fixed row height: a table of many thousand matches measures nothing per row.
    m_results->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_results->setWordWrap(false);

    auto* search = Named(new QPushButton(Utf8("搜索"), this), Utf8("按钮搜索"));
    search->setFlat(true);
    connect(search, &QPushButton::clicked, this, &RegexTesterWindow::RunSearch);
    m_stopSearch = StopButton("按钮停止搜索", m_searchJob);

    auto* resultFrame = new QWidget(this);
    auto* resultLayout = new QVBoxLayout(resultFrame);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(m_summary);
    header->addStretch(1);
    // The first button copies every match and the second only the selected rows (selectedOnly
    // true).
    for (const auto& [caption, selectedOnly] : {std::pair{"复制", false}, std::pair{"复选", true}}) {
        auto* button = Named(new QPushButton(Utf8(caption), this), Utf8(caption) + Utf8("_搜索结果"));
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this,
                [this, selectedOnly] { CopyToClipboard(Utf8(ResultRowsText(selectedOnly))); });
        header->addWidget(button);
    }
    resultLayout->addLayout(header);
    resultLayout->addWidget(m_results, 1);

    m_searchSplitter = Named(new QSplitter(Qt::Vertical, this), Utf8("分隔条_搜索"));
    m_searchSplitter->setChildrenCollapsible(false);
    m_searchSplitter->addWidget(BoxWithActions("表达式：", m_searchPattern, true, {search, m_stopSearch}));
    m_searchSplitter->addWidget(BoxWithActions("搜索文本：", m_searchText, true));
    m_searchSplitter->addWidget(resultFrame);
    // These starting sizes last only until ApplySettings applies stored positions, if any were
    // saved.
    m_searchSplitter->setSizes({60, 160, 260});
    return m_searchSplitter;
}

QWidget* RegexTesterWindow::BuildReplacePage() {
    m_replacePattern = MakeBox("匹配表达式");
    m_replacement = MakeBox("替换表达式");
    m_replaceText = MakeBox("替换文本");
    m_replaceResult = MakeBox("替换结果");
    // Read-only, so its BoxWithActions call below passes editable false and it gets only a copy
    // button.
    m_replaceResult->setReadOnly(true);
    auto* replace = Named(new QPushButton(Utf8("替换"), this), Utf8("按钮替换"));
    replace->setFlat(true);
    connect(replace, &QPushButton::clicked, this, &RegexTesterWindow::RunReplace);
    m_stopReplace = StopButton("按钮停止替换", m_replaceJob);
    m_apply = Named(new QPushButton(Utf8("应用到面板"), this), Utf8("按钮应用到面板"));
    // Hidden until SetTakeBack receives a non-empty callback.
    m_apply->setVisible(false);
    RegisterTooltip(m_apply, "将当前的匹配表达式、替换表达式和参数填回打开本调试器的任务面板");
    connect(m_apply, &QPushButton::clicked, this, &RegexTesterWindow::ApplyToPanel);

    m_replaceSplitter = Named(new QSplitter(Qt::Vertical, this), Utf8("分隔条_替换"));
    m_replaceSplitter->setChildrenCollapsible(false);
    m_replaceSplitter->addWidget(
        BoxWithActions("匹配表达式：", m_replacePattern, true, {replace, m_stopReplace, m_apply}));
    m_replaceSplitter->addWidget(BoxWithActions("替换表达式：", m_replacement, true));
    m_replaceSplitter->addWidget(BoxWithActions("替换文本：", m_replaceText, true));
    m_replaceSplitter->addWidget(BoxWithActions("替换结果：", m_replaceResult, false));
    m_replaceSplitter->setSizes({60, 60, 160, 160});
    return m_replaceSplitter;
}

QWidget* RegexTesterWindow::BuildSyntaxPage() {
    const auto& entries = RegexSyntaxEntries();
    // One row per syntax entry: the symbol in the first column and its description in the second.
    m_syntax = Named(new QTableWidget(static_cast<int>(entries.size()), 2, this), Utf8("语法"));
    m_syntax->setHorizontalHeaderLabels({Utf8("符"), Utf8("注释")});
    m_syntax->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_syntax->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_syntax->verticalHeader()->hide();
    m_syntax->setWordWrap(false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        m_syntax->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Utf8(entries[i].symbol)));
        m_syntax->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Utf8(entries[i].description)));
    }
    FitListColumnsToText(m_syntax);
    return m_syntax;
}

QWidget* RegexTesterWindow::BuildSymbolBar() {
    auto* bar = Named(new QWidget(this), Utf8("符号栏"));
    // Buttons are placed by hand from x = 5, left to right, with no layout; two buttons 30 and 40
    // wide end at x = 75, so the bar's minimum width becomes 80.
    int x = 5;
    int height = 0;
    const auto& entries = RegexSyntaxEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RegexSyntaxEntry& entry = entries[i];
        auto* button = Named(new QToolButton(bar), QString::fromUtf8("符号按钮%1").arg(i + 1));
        button->setText(Utf8(entry.caption));
        button->setFocusPolicy(Qt::NoFocus);
        // The design's width per character, widened to what the button needs for
        // its text in the font it has.
        const int width = std::max(SymbolButtonWidth(entry.caption), button->minimumSizeHint().width());
        button->setGeometry(x, 0, width, button->sizeHint().height());
        // The bar is as tall as its tallest button.
        height = std::max(height, button->sizeHint().height());
        x += width;
        RegisterTooltip(button, entry.description);
        const QString insert = Utf8(entry.insertText);
        connect(button, &QToolButton::clicked, this, [this, button, insert, description = entry.description] {
            RegisterTooltip(button, description);
            // A symbol goes into the pattern box that last had focus, through InsertIntoPattern.
            InsertIntoPattern(insert);
        });
    }
    bar->setMinimumSize(x + 5, height);
    return bar;
}

void RegexTesterWindow::ShowAsLoaded() {
    // The maximized flag set by ApplySettings is used once; later calls just show the window.
    if (m_showMaximized) {
        m_showMaximized = false;
        showMaximized();
    } else {
        show();
    }
    // Brings a window that is already open to the front.
    raise();
    activateWindow();
}

RegexFlags RegexTesterWindow::CurrentFlags() const {
    return RegexFlags{m_ignoreCase->isChecked(), m_multiline->isChecked(), m_global->isChecked()};
}

void RegexTesterWindow::RerunForPage() {
    if (!m_autoPreview->isChecked()) return;
    // An option click reruns only the visible page; the other page reruns on its next edit.
    if (m_pages->currentIndex() == kSearchPage) {
        RunSearch();
    } else {
        RunReplace();
    }
}

template <typename Result>
void RegexTesterWindow::RunBudgeted(UiJobRunner& job, unsigned& serial, QPushButton* stop,
                                    std::function<Result(std::function<bool()>)> attempt,
                                    std::function<bool(const Result&)> cutShort,
                                    std::function<void(Result&, const std::string&)> explain,
                                    std::function<void(Result)> show, std::function<void()> busy) {
    // Every call takes a new serial. The cancel makes an older worker stop at its next keepGoing
    // check, and its publish step then finds a different serial and shows nothing.
    const unsigned mine = ++serial;
    job.Cancel();  // an older attempt still running ends at its next step; its result is not shown
    const auto sliceEnd = std::chrono::steady_clock::now() + kInlineSlice;
    // The inline attempt only watches the 100 ms slice; the stop button is not enabled during it,
    // so only the clock ends it.
    Result now = attempt([sliceEnd] { return std::chrono::steady_clock::now() < sliceEnd; });
    if (!cutShort(now)) {
        // A result that finished within the slice is shown at once and no worker starts.
        stop->setEnabled(false);
        show(std::move(now));
        return;
    }
    // busy puts a placeholder in place of the old result, so stale output isn't shown while the
    // worker runs.
    busy();
    stop->setEnabled(true);
    // The budget is read once here; a later change to m_budgetMs doesn't affect this worker.
    const int budgetMs = m_budgetMs;
    job.Start([this, mine, &serial, stop, attempt, cutShort, explain, show,
               budgetMs](std::stop_token token) -> JobRunner::Publish {
        AttemptClock clock{std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs), token};
        auto result = std::make_shared<Result>(attempt([&clock] { return clock.KeepGoing(); }));
        // explain runs on the worker before publishing, so the shown message already says whether
        // the budget ran out or a stop was asked.
        if (cutShort(*result)) explain(*result, CutShortText(clock, budgetMs));
        return [mine, &serial, stop, show, result] {
            // Serial 4's result arriving after a keystroke started serial 5 is dropped; only the
            // newest attempt reaches the page.
            if (mine != serial) return;  // a newer keystroke asked for another
            stop->setEnabled(false);
            show(std::move(*result));
        };
    });
}

void RegexTesterWindow::RunSearch() {
    // Ignores text changes fired during construction, before the settings are applied.
    if (!m_ready) return;
    using Search = std::shared_ptr<RegexSearch>;
    RunBudgeted<Search>(
        m_searchJob, m_searchSerial, m_stopSearch,
        [pattern = Std(m_searchPattern->toPlainText()), text = Std(m_searchText->toPlainText()),
         flags = CurrentFlags()](std::function<bool()> keepGoing) {
            return std::make_shared<RegexSearch>(SearchWithRegex(pattern, text, flags, std::move(keepGoing)));
        },
        [](const Search& search) { return WasCutShort(search->error); },
        [](Search& search, const std::string& why) { search->error->message = why; },
        [this](Search search) {
            const SearchSummary summary = SummarizeSearch(*search);
            m_summary->setText(Utf8(summary.text));
            m_summaryFailed = summary.failed;
            ShowFailureColours();
            // The table gets the new result only after the summary and its colour are updated.
            m_model.SetSearch(std::move(search));
            FitListColumnsToText(m_results);
        },
        [this] {
            m_summary->setText(Utf8("搜索结果 - 正在匹配…"));
            m_summaryFailed = false;
            ShowFailureColours();
            // Emptying the model keeps the old matches from sitting under the in-progress summary.
            m_model.SetSearch(nullptr);
        });
}

void RegexTesterWindow::RunReplace() {
    if (!m_ready) return;
    using Replaced = std::expected<std::string, Error>;
    RunBudgeted<Replaced>(
        m_replaceJob, m_replaceSerial, m_stopReplace,
        [pattern = Std(m_replacePattern->toPlainText()), replacement = Std(m_replacement->toPlainText()),
         text = Std(m_replaceText->toPlainText()), flags = CurrentFlags()](std::function<bool()> keepGoing) {
            // The result is either the replaced text or an Error.
            return ReplaceWithRegex(pattern, replacement, text, flags, std::move(keepGoing));
        },
        [](const Replaced& result) { return !result && WasCutShort(result.error()); },
        [](Replaced& result, const std::string& why) { result.error().message = why; },
        [this](Replaced result) {
            // The result box shows either the replaced text or the error's message, and it turns
            // red when the replacement failed.
            m_replaceResult->setPlainText(Utf8(result ? *result : result.error().message));
            m_replaceFailed = !result;
            ShowFailureColours();
        },
        [this] {
            m_replaceResult->setPlainText(Utf8("正在替换…"));
            m_replaceFailed = false;
            ShowFailureColours();
        });
}

void RegexTesterWindow::ShowFailureColours() {
    // A failure reads in red made readable on the background the window's palette
    // gives the text (the window behind the summary, the base of the result box);
    // anything else in the palette's own text colour. Only the text colour is set,
    // so the rest follows the window.
    const auto paint = [this](QWidget* widget, QPalette::ColorRole text, QPalette::ColorRole background, bool failed) {
        QPalette colours;
        if (failed) {
            // Active and Inactive are both set so the red stays when the window loses focus.
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                // The background comes from the window's own palette, not the widget's, so a red
                // set earlier doesn't feed back into the choice.
                colours.setColor(group, text, ReadableOn(kFailureRed, palette().color(group, background)));
            }
        }
        widget->setPalette(colours);
    };
    paint(m_summary, QPalette::WindowText, QPalette::Window, m_summaryFailed);
    paint(m_replaceResult, QPalette::Text, QPalette::Base, m_replaceFailed);
}

void RegexTesterWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new desktop palette: the failure red is chosen again for its background.
    if (event->type() == QEvent::PaletteChange && m_summary != nullptr && m_replaceResult != nullptr) {
        ShowFailureColours();
    }
}

std::string RegexTesterWindow::ResultRowsText(bool selectedOnly) const {
    const RegexSearch* search = m_model.Search();
    // With no result in the model, there is nothing to copy and the text is empty.
    if (search == nullptr) return {};
    std::vector<int> rows;
    if (selectedOnly) {
        // Rows are turned into 1-based match numbers; selectedRows follows selection order, so
        // they are sorted to copy in match order.
        for (const QModelIndex& index : m_results->selectionModel()->selectedRows()) rows.push_back(index.row() + 1);
        std::sort(rows.begin(), rows.end());
    } else {
        // For all rows, 3 matches give {1, 2, 3}.
        rows.resize(static_cast<std::size_t>(search->matchCount));
        for (int i = 0; i < search->matchCount; ++i) rows[static_cast<std::size_t>(i)] = i + 1;
    }
    return MatchRowsText(*search, rows);
}

void RegexTesterWindow::FillFrom(const RegexTesterRequest& request) {
    // Sample text and each option overwrite the window only when the request carries them.
    if (request.replaceMode) {
        m_replacePattern->setPlainText(Utf8(request.pattern));
        m_replacement->setPlainText(Utf8(request.replacement));
        if (request.sampleText) m_replaceText->setPlainText(Utf8(*request.sampleText));
    } else {
        m_searchPattern->setPlainText(Utf8(request.pattern));
        if (request.sampleText) m_searchText->setPlainText(Utf8(*request.sampleText));
    }
    // setChecked emits no clicked, so changing only options doesn't rerun; the setPlainText calls
    // above do rerun through textChanged when auto preview is on.
    if (request.ignoreCase) m_ignoreCase->setChecked(*request.ignoreCase);
    if (request.multiline) m_multiline->setChecked(*request.multiline);
    if (request.global) m_global->setChecked(*request.global);
    // The page switch comes last, so the page the request targets is the one left visible.
    m_pages->setCurrentIndex(request.replaceMode ? kReplacePage : kSearchPage);
}

void RegexTesterWindow::SetTakeBack(std::function<void(const TestedPattern&)> takeBack) {
    m_takeBack = std::move(takeBack);
    // An empty callback hides the button again.
    m_apply->setVisible(static_cast<bool>(m_takeBack));
}

void RegexTesterWindow::ApplyToPanel() {
    if (!m_takeBack) return;
    // Only the replace page's patterns and the three option flags are handed back.
    m_takeBack(TestedPattern{Std(m_replacePattern->toPlainText()), Std(m_replacement->toPlainText()),
                             m_ignoreCase->isChecked(), m_multiline->isChecked(), m_global->isChecked()});
}

void RegexTesterWindow::InsertIntoPattern(const QString& text) {
    // There is no target until a pattern box has gained focus or FocusPatternBox has set one.
    if (m_insertTarget == nullptr) return;
    m_insertTarget->insertPlainText(text);
    if (text.isEmpty()) m_insertTarget->textCursor().removeSelectedText();
    // Focus returns to the box so the user can keep typing there.
    m_insertTarget->setFocus();
}

void RegexTesterWindow::FocusPatternBox(QPlainTextEdit* box) {
    // Any box other than the three pattern boxes is ignored and leaves the target unchanged.
    if (box != m_searchPattern && box != m_replacePattern && box != m_replacement) return;
    box->setFocus();
    m_insertTarget = box;
}

void RegexTesterWindow::ChooseClassicPattern(int index) {
    const auto& entries = ClassicPatternEntries();
    // Out-of-range indexes, including -1, do nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
    InsertIntoPattern(Utf8(entries[static_cast<std::size_t>(index)].pattern));
}

void RegexTesterWindow::OpenHelpDocument(int which) {
    if (which < 0 || which > 1) return;
    const HelpDocument& document = kHelpDocuments[which];
    // The document is read from an embedded resource, written to the help folder, and the written
    // path is opened. Each failing step shows a message and stops.
    QFile resource(Utf8(document.resource));
    if (!resource.open(QIODevice::ReadOnly)) {
        ShowMessageBox(std::string("帮助文档缺失：") + document.fileName);
        return;
    }
    const QByteArray bytes = resource.readAll();
    auto written = WriteHelpDocument(HelpDocumentFolder(), document.fileName,
                                     std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written) {
        ShowMessageBox("帮助文档无法写出：" + written.error().message);
        return;
    }
    if (auto opened = m_openDocument(*written); !opened) {
        ShowMessageBox("帮助文档无法打开：" + opened.error().message);
    }
}

bool RegexTesterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        for (QPlainTextEdit* box : {m_searchPattern, m_replacePattern, m_replacement}) {
            // Only focus-in on the three pattern boxes changes the insert target.
            if (watched == box) m_insertTarget = box;
        }
    }
    // The event is always passed on, so the boxes still handle focus normally.
    return QWidget::eventFilter(watched, event);
}

void RegexTesterWindow::ApplySettings(const RegexTesterSettings& s) {
    m_searchPattern->setPlainText(Utf8(s.searchPattern));
    m_searchText->setPlainText(Utf8(s.searchText));
    m_replacePattern->setPlainText(Utf8(s.replacePattern));
    m_replacement->setPlainText(Utf8(s.replacement));
    m_replaceText->setPlainText(Utf8(s.replaceText));
    m_ignoreCase->setChecked(s.ignoreCase);
    m_multiline->setChecked(s.multiline);
    m_global->setChecked(s.global);
    m_autoPreview->setChecked(s.autoPreview);
    if (s.HasRectangle()) {
        WindowRect rect{s.windowLeft, s.windowTop, s.windowWidth, s.windowHeight};
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // The stored rectangle is clamped to the primary screen's available area with a
            // minimum of 320 by 240.
            rect = ClampWindowGeometry(rect, {area.x(), area.y(), area.width(), area.height()}, 320, 240);
        }
        setGeometry(rect.x, rect.y, rect.width, rect.height);
    } else if (s.windowState != 3 && parentWidget() != nullptr) {
        CentreOnOwner(*this, parentWidget());
    }
    m_showMaximized = s.windowState == 3;
    // The splitters share out the page's height only once laid out at the window's size.
    m_searchSplitter->resize(m_searchSplitter->width(), std::max(m_searchSplitter->height(), height() - 120));
    m_replaceSplitter->resize(m_replaceSplitter->width(), std::max(m_replaceSplitter->height(), height() - 120));
    ApplySplitterTops(*m_searchSplitter, {s.searchSplit1, s.searchSplit2});
    ApplySplitterTops(*m_replaceSplitter, {s.replaceSplit1, s.replaceSplit2, s.replaceSplit3});
    // Clamped to the three tab indexes, so a bad stored value opens the first or last tab.
    m_pages->setCurrentIndex(std::clamp(s.currentPage, 0, 2));
}

RegexTesterSettings RegexTesterWindow::CollectSettings() const {
    RegexTesterSettings s;
    s.searchPattern = Std(m_searchPattern->toPlainText());
    s.searchText = Std(m_searchText->toPlainText());
    s.replacePattern = Std(m_replacePattern->toPlainText());
    s.replacement = Std(m_replacement->toPlainText());
    s.replaceText = Std(m_replaceText->toPlainText());
    s.ignoreCase = m_ignoreCase->isChecked();
    s.multiline = m_multiline->isChecked();
    s.global = m_global->isChecked();
    s.autoPreview = m_autoPreview->isChecked();
    const std::vector<int> search = SplitterTops(*m_searchSplitter);
    const std::vector<int> replace = SplitterTops(*m_replaceSplitter);
    // at() relies on the search splitter holding three panes (two tops) and the replace splitter
    // four (three tops).
    s.searchSplit1 = search.at(0);
    s.searchSplit2 = search.at(1);
    s.replaceSplit1 = replace.at(0);
    s.replaceSplit2 = replace.at(1);
    s.replaceSplit3 = replace.at(2);
    // Stored as 3 for maximized, 2 for minimized and 0 otherwise; ApplySettings tests for 3.
    s.windowState = isMaximized() ? 3 : isMinimized() ? 2 : 0;
    // A maximized or minimized window saves its normal geometry, so restoring gives a usable
    // rectangle.
    const QRect rect = s.windowState == 0 ? geometry() : normalGeometry();
    s.windowLeft = rect.x();
    s.windowTop = rect.y();
    s.windowWidth = rect.width();
    s.windowHeight = rect.height();
    s.currentPage = m_pages->currentIndex();
    return s;
}

std::expected<void, Error> RegexTesterWindow::SaveSettings() {
    RegexTesterSettings s = CollectSettings();
    // true selects saving; the store is then flushed and its result returned.
    LoadOrSaveRegexTesterSettings(m_settings, s, true);
    return m_settings.Flush();
}

void RegexTesterWindow::closeEvent(QCloseEvent* event) {
    // A failed save shows a message but the window still closes.
    if (auto saved = SaveSettings(); !saved) ShowMessageBox("设置无法保存：" + saved.error().message);
    QWidget::closeEvent(event);
}

}  // namespace varnel
