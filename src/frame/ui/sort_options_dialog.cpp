/*
 * Edits a numeric-sort group number that the caller holds by reference. The dialog has a position
 * box, a rightmost check that stands for any negative value, a save button and a help popup. The
 * constructor builds the controls and shows the current value through ShowGroup. Save writes back
 * -1 when the check is set, and the box's number otherwise, then shows the stored value again. A
 * negative number typed into the box is kept, and it shows as the rightmost check the next time.
 */
#include "frame/ui/sort_options_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <limits>

#include "jobs/user_notifier.h"
#include "settings/ui/notice_popup.h"
#include "utilities/number_text.h"
#include "utilities/ui/accessible_names.h"
#include "utilities/ui/qt_text.h"

namespace varnel {

namespace {

constexpr const char* kHelpTitle = "如果您想要正确使用本功能，请仔细阅读下面的帮助：";
constexpr const char* kHelpText =
    "普通的数值排序只在数字位于名称开头时才有效，例如“1.mp3、2.mp3、10.mp3”。\r\n\r\n"
    "像“第2集-3.mp4、第12集-1.mp4”这样数字在中间的名称，请用增强型数值排序：它比较每个名称中"
    "指定的一组数字。组从左边数起，从 1 开始：1 表示第一组（上例中的 2 和 12），2 表示第二组"
    "（上例中的 -3 和 -1）；0 表示把全部数字相加后比较。\r\n\r\n"
    "如果各名称中数字的组数不一样，例如“abc 01.mp3、abc 2 05.mp3”，请勾选“数字在右边”："
    "这样总是比较最右边的一组数字。";

// The box's text as a group number: its leading number, truncated; 0 for none.
std::int32_t GroupOf(const QString& text) {
    // The number is truncated toward zero: 2.7 gives 2, and -2.7 gives -2. Text that yields NaN
    // gives 0, and values beyond int32 are clamped to its limits.
    const double value = std::trunc(TextToNumber(text.toStdString()));
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

}  // namespace

SortOptionsDialog::SortOptionsDialog(std::int32_t& numericSortGroup, QWidget* owner)
    : QDialog(owner), m_group(numericSortGroup) {
    setObjectName(Utf8("SortOptionsDialog"));
    setWindowTitle(Utf8("排序 — 设定增强参数"));
    auto* grid = new QGridLayout(this);
    m_position = new QLineEdit(this);
    m_position->setObjectName(Utf8("编辑框数字位置"));
    m_rightmost = new QCheckBox(Utf8("数字在右边"), this);
    m_rightmost->setObjectName(Utf8("选择框数字在右边"));
    auto* hint = new QLabel(Utf8("< 0、表示最右边 0、表示相加全部 1、表示第一组 2、表示第二组..."), this);
    hint->setObjectName(Utf8("标签说明"));
    // Wrapped rather than cut where the dialog is narrower than the line.
    hint->setWordWrap(true);
    auto* save = new QPushButton(Utf8("保存"), this);
    save->setObjectName(Utf8("按钮保存"));
    auto* help = new QPushButton(Utf8("帮助"), this);
    help->setObjectName(Utf8("按钮帮助"));
    grid->addWidget(new QLabel(Utf8("欲排序数字的位置："), this), 0, 0);
    grid->addWidget(m_position, 0, 1);
    grid->addWidget(m_rightmost, 0, 2);
    grid->addWidget(hint, 1, 0, 1, 3);
    grid->addWidget(save, 2, 1);
    grid->addWidget(help, 2, 2);
    // Wide enough for the explanation on one line.
    setMinimumWidth(hint->fontMetrics().horizontalAdvance(hint->text()) + 2 * grid->contentsMargins().left() + 8);

    ShowGroup();
    // The position box is disabled whenever the rightmost check is set.
    connect(m_rightmost, &QCheckBox::toggled, m_position, [this](bool checked) { m_position->setEnabled(!checked); });
    connect(save, &QPushButton::clicked, this, &SortOptionsDialog::Save);
    connect(help, &QPushButton::clicked, this, [this] {
        NoticePopupParams params;
        params.title = kHelpTitle;
        params.message = kHelpText;
        ShowNoticePopup(std::move(params), this);
    });
    NameControlsForAccessibility(this);
}

void SortOptionsDialog::ShowGroup() {
    // Any negative group shows as the rightmost check, with an empty, disabled box; zero and
    // positive groups show their number.
    const bool rightmost = m_group < 0;
    m_rightmost->setChecked(rightmost);
    m_position->setEnabled(!rightmost);
    m_position->setText(rightmost ? QString() : QString::number(m_group));
}

void SortOptionsDialog::Save() {
    // The check takes precedence, and it always stores -1 rather than the box's value.
    m_group = m_rightmost->isChecked() ? -1 : GroupOf(m_position->text());
    ShowGroup();
    ShowMessageBox("OK", kBoxOk | kBoxIconInformation);
}

}  // namespace varnel
