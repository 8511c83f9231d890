/*
 * Builds the filter bar's controls and splits them between two child widgets: the walk part
 * (depth, the ignore boxes, the enable box) and the filter part (engine, pattern, options). A grid
 * places the two side by side or stacks them, depending on whether the bar's width reaches
 * OneLineWidth. heightForWidth applies the same test, so the parent layout reserves one line or
 * two. ShowSettings and CollectSettings copy values between the controls and MainSettings.
 * CurrentNameFilter and CurrentWalkOptions read the live values. The enable box turns the filter
 * controls on and off, and Enter in the pattern emits filterTextConfirmed.
 */
#include "filelist/ui/filter_bar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

#include "utilities/number_text.h"
#include "utilities/ui/text_widths.h"

namespace varnel {

namespace {

// Makes a check box with the given caption and object name under the given parent.
QCheckBox* Box(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

}  // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    auto* depthLabel = new QLabel(QString::fromUtf8("遍历层次："), this);
    depthLabel->setObjectName(QString::fromUtf8("标签1"));
    m_depth = new QLineEdit(QStringLiteral("1"), this);
    m_depth->setObjectName(QString::fromUtf8("编辑框遍历层次"));
    depthLabel->setBuddy(m_depth);
    m_ignoreFolders = Box("选择框忽略目录", "忽略目录", this);
    m_ignoreFiles = Box("选择框忽略文件", "忽略文件", this);
    m_enabled = Box("选择框启用过滤", "启用过滤", this);
    m_engine = new QComboBox(this);
    m_engine->setObjectName(QString::fromUtf8("组合框主引擎"));
    m_engine->addItems({QString::fromUtf8("常规"), QString::fromUtf8("通配符"), QString::fromUtf8("正则")});
    // The engine starts on its second entry.
    m_engine->setCurrentIndex(1);
    m_pattern = new QLineEdit(QString::fromUtf8(kDefaultFilterText), this);
    m_pattern->setObjectName(QString::fromUtf8("编辑框过滤文本"));
    // The engine's choice stands before it, no label.
    m_pattern->setAccessibleName(QString::fromUtf8("过滤文本"));

    auto* options = new QFrame(this);
    options->setObjectName(QString::fromUtf8("外形框过滤参数"));
    auto* optionsLayout = new QHBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    m_ignoreCase = Box("选择框忽略大小写", "忽略大小写", options);
    m_wholeMatch = Box("选择框完整匹配", "完整匹配", options);
    m_invert = Box("选择框取反", "取反", options);
    m_moreFilters = Box("选择框更多过滤", "更多过滤>>", options);
    for (QWidget* w : {static_cast<QWidget*>(m_ignoreCase), static_cast<QWidget*>(m_wholeMatch),
                       static_cast<QWidget*>(m_invert), static_cast<QWidget*>(m_moreFilters)}) {
        optionsLayout->addWidget(w);
    }

    // The walk controls and the name filter: side by side where the bar is wide
    // enough for both, else the name filter on a second line.
    m_walkPart = new QWidget(this);
    auto* walkLayout = new QHBoxLayout(m_walkPart);
    walkLayout->setContentsMargins(0, 0, 0, 0);
    m_filterPart = new QWidget(this);
    auto* filterLayout = new QHBoxLayout(m_filterPart);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w :
         {static_cast<QWidget*>(depthLabel), static_cast<QWidget*>(m_depth), static_cast<QWidget*>(m_ignoreFolders),
          static_cast<QWidget*>(m_ignoreFiles), static_cast<QWidget*>(m_enabled)}) {
        // These were created under the bar itself and are moved into the walk part before being
        // added to its layout.
        w->setParent(m_walkPart);
        walkLayout->addWidget(w);
    }
    // The trailing stretch keeps the walk controls packed to the left.
    walkLayout->addStretch(1);
    m_engine->setParent(m_filterPart);
    m_pattern->setParent(m_filterPart);
    options->setParent(m_filterPart);
    filterLayout->addWidget(m_engine);
    // A stretch factor of 1 gives the pattern box any spare width in the filter part.
    filterLayout->addWidget(m_pattern, 1);
    filterLayout->addWidget(options);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(4, 2, 4, 2);
    m_grid->setVerticalSpacing(2);
    // The boxes are fitted first because OneLineWidth reads minimum size hints that include the
    // pattern box's minimum width.
    FitBoxesToFont();
    // The grid is still empty here, so ArrangeForWidth always places both parts on this call.
    ArrangeForWidth(width());

    connect(m_enabled, &QCheckBox::clicked, this, &FilterBar::UpdateFilterControls);
    connect(m_pattern, &QLineEdit::returnPressed, this, &FilterBar::filterTextConfirmed);
    UpdateFilterControls();
}

void FilterBar::FitBoxesToFont() {
    // The depth box holds a few digits; the filter box at least the usual filter
    // text, so that a larger font widens them rather than cutting their text.
    m_depth->setMaximumWidth(EditWidthFor(*m_depth, QStringLiteral("-00000")));
    m_pattern->setMinimumWidth(EditWidthFor(*m_pattern, QString::fromUtf8(kDefaultFilterText)));
}

int FilterBar::OneLineWidth() const {
    // The sum of both margins, both parts' minimum widths and the spacing between them. For
    // example, 4 + 300 + 6 + 400 + 4 = 714.
    const QMargins margins = m_grid->contentsMargins();
    return margins.left() + m_walkPart->minimumSizeHint().width() + m_grid->horizontalSpacing() +
           m_filterPart->minimumSizeHint().width() + margins.right();
}

void FilterBar::ArrangeForWidth(int width) {
    const bool oneLine = width >= OneLineWidth();
    // If both parts are already in the grid and the one-line choice is unchanged, nothing moves.
    // Before the first placement the count is 0.
    if (m_grid->count() == 2 && oneLine == m_oneLine) return;
    m_oneLine = oneLine;
    // Each part is removed and re-added because this is how a grid item changes cell.
    m_grid->removeWidget(m_walkPart);
    m_grid->removeWidget(m_filterPart);
    m_grid->addWidget(m_walkPart, 0, 0);
    m_grid->addWidget(m_filterPart, oneLine ? 0 : 1, oneLine ? 1 : 0);
    // When stacked, column 0 stretches so both parts span the width; side by side, column 1 takes
    // the spare so the pattern box grows.
    m_grid->setColumnStretch(0, oneLine ? 0 : 1);
    m_grid->setColumnStretch(1, oneLine ? 1 : 0);
    // Tells the parent layout to ask heightForWidth again, since the line count may have changed.
    updateGeometry();
}

bool FilterBar::hasHeightForWidth() const { return true; }

int FilterBar::heightForWidth(int width) const {
    const QMargins margins = m_grid->contentsMargins();
    const int walk = m_walkPart->sizeHint().height();
    const int filter = m_filterPart->sizeHint().height();
    // For example, with walk 24, filter 26 and spacing 2, one line needs 26 and two lines need 52.
    // The top and bottom margins are added after.
    const int lines = width >= OneLineWidth() ? std::max(walk, filter) : walk + m_grid->verticalSpacing() + filter;
    return margins.top() + lines + margins.bottom();
}

void FilterBar::resizeEvent(QResizeEvent* event) {
    // The parts are rearranged for the new width before the base handler runs.
    ArrangeForWidth(event->size().width());
    QWidget::resizeEvent(event);
}

void FilterBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A font or style change alters text widths, so the boxes are refitted and the one-line test
    // is run again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        FitBoxesToFont();
        ArrangeForWidth(width());
    }
}

void FilterBar::UpdateFilterControls() {
    const bool on = m_enabled->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(m_engine), static_cast<QWidget*>(m_pattern), static_cast<QWidget*>(m_ignoreCase),
          static_cast<QWidget*>(m_wholeMatch), static_cast<QWidget*>(m_invert)}) {
        // The depth, the ignore boxes and the more-filters box are not in this list and stay
        // enabled.
        w->setEnabled(on);
    }
}

void FilterBar::ShowSettings(const MainSettings& s) {
    m_depth->setText(QString::fromStdString(s.walkDepth));
    m_ignoreFolders->setChecked(s.ignoreFolders);
    m_ignoreFiles->setChecked(s.ignoreFiles);
    m_enabled->setChecked(s.filterEnabled);
    // An engine index outside the combo box's entries leaves the current choice as it is.
    if (s.mainEngine >= 0 && s.mainEngine < m_engine->count()) m_engine->setCurrentIndex(s.mainEngine);
    m_pattern->setText(QString::fromStdString(s.filterText));
    m_ignoreCase->setChecked(s.filterIgnoreCase);
    m_wholeMatch->setChecked(s.filterWholeMatch);
    m_invert->setChecked(s.filterInvert);
    // setChecked does not emit clicked, so the enabled state of the dependent controls is
    // refreshed here.
    UpdateFilterControls();
}

void FilterBar::CollectSettings(MainSettings& s) const {
    s.walkDepth = m_depth->text().toStdString();
    s.ignoreFolders = m_ignoreFolders->isChecked();
    s.ignoreFiles = m_ignoreFiles->isChecked();
    s.filterEnabled = m_enabled->isChecked();
    s.mainEngine = m_engine->currentIndex();
    s.filterText = m_pattern->text().toStdString();
    s.filterIgnoreCase = m_ignoreCase->isChecked();
    s.filterWholeMatch = m_wholeMatch->isChecked();
    s.filterInvert = m_invert->isChecked();
}

NameFilter FilterBar::CurrentNameFilter() const {
    return NameFilter{m_enabled->isChecked(),    m_engine->currentIndex(),  m_pattern->text().toStdString(),
                      m_ignoreCase->isChecked(), m_wholeMatch->isChecked(), m_invert->isChecked()};
}

WalkOptions FilterBar::CurrentWalkOptions() const {
    WalkOptions options;
    const double depth = TextToNumber(m_depth->text().toStdString());
    // The value is clamped to ±1,000,000,000 before the cast so a huge number cannot overflow int.
    // For example, 5e12 becomes 1,000,000,000, and 3.7 truncates to 3.
    options.depth = depth >= 1e9 ? 1'000'000'000 : depth <= -1e9 ? -1'000'000'000 : static_cast<int>(depth);
    options.ignoreFiles = m_ignoreFiles->isChecked();
    options.ignoreFolders = m_ignoreFolders->isChecked();
    return options;
}

// The depth box's raw text, unlike the parsed and clamped depth in CurrentWalkOptions.
QString FilterBar::DepthText() const { return m_depth->text(); }

}  // namespace varnel
