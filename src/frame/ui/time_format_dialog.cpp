/*
 * A non-modal editor for a TimeFormat the caller owns. It offers a rule line with preset rules,
 * buttons that insert rule pieces, five option checks, and a read-only example of the current time
 * formatted by the edited rule. Each edit, and a one-second timer, rebuilds the example from
 * EditedFormat without touching the caller's format. Only Apply copies the edit in, after checking
 * the rule contains a '#', and then calls the applied callback; OK applies and then closes.
 */
#include "frame/ui/time_format_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <ctime>

#include "jobs/user_notifier.h"
#include "utilities/local_time.h"
#include "utilities/ui/accessible_names.h"
#include "utilities/ui/qt_text.h"

namespace varnel {

namespace {

// The second preset is also what an empty pattern shows when the dialog opens.
constexpr const char* kPresetRules[] = {
    "#年年#月月#日日#时时#分分#秒秒", "#年/#月/#日 #时:#分:#秒", "#年/#月/#日/#时/#分/#秒", "#年/#月/#日/#时:#分:#秒",
    "#年-#月-#日-#时-#分-#秒",        "#年-#月-#日-#时:#分:#秒", "#年.#月.#日 #时:#分:#秒", "#年#月#日#时#分#秒",
};
constexpr const char* kSymbolPieces[] = {"#年", "#季", "#月", "#周",   "#日",   "#时",
                                         "#分", "#秒", "#星", "#中星", "#英星", "#简星"};
constexpr const char* kTextPieces[] = {"年",   "季", "月", "周", "日", "时",   "分",  "秒",
                                       "星期", "-",  "/",  ":",  ".",  "空格", "删除"};

}  // namespace

TimeFormatDialog::TimeFormatDialog(TimeFormat& format, std::function<void()> applied, QWidget* owner)
    : QDialog(owner), m_format(format), m_applied(std::move(applied)) {
    setObjectName(Utf8("TimeFormatDialog"));
    setWindowTitle(Utf8("时间列显示格式："));
    setModal(false);
    auto* grid = new QGridLayout(this);
    int line = 0;

    m_rule = new QLineEdit(this);
    m_rule->setObjectName(Utf8("编辑框组合规则"));
    m_presets = new QComboBox(this);
    m_presets->setObjectName(Utf8("组合框表达式"));
    for (const char* rule : kPresetRules) m_presets->addItem(Utf8(rule));
    grid->addWidget(new QLabel(Utf8("组合规则："), this), line, 0);
    grid->addWidget(m_rule, line, 1);
    grid->addWidget(m_presets, line++, 2);

    // The piece buttons put their text at the caret, in place of any selection.
    const auto pieceRow = [&](const char* label, const char* name, const auto& pieces) {
        auto* labelWidget = new QLabel(Utf8(label), this);
        labelWidget->setObjectName(Utf8(name));
        auto* row = new QHBoxLayout;
        row->setSpacing(3);
        for (const char* piece : pieces) {
            // Tool buttons: as wide as their text needs at any font, no wider.
            auto* button = new QToolButton(this);
            button->setText(Utf8(piece));
            button->setObjectName(Utf8(piece));
            button->setFocusPolicy(Qt::StrongFocus);
            // Two pieces are special: the space piece inserts a single blank. The delete piece
            // inserts empty text, which with QLineEdit::insert removes the current selection.
            const QString inserted = Utf8(piece) == Utf8("空格")   ? Utf8(" ")
                                     : Utf8(piece) == Utf8("删除") ? QString()
                                                                   : Utf8(piece);
            connect(button, &QToolButton::clicked, this, [this, inserted] {
                m_rule->insert(inserted);
                // Focus returns to the rule so the caret stays where the next piece goes.
                m_rule->setFocus();
            });
            row->addWidget(button);
        }
        row->addStretch();
        grid->addWidget(labelWidget, line, 0);
        grid->addLayout(row, line++, 1, 1, 2);
    };
    pieceRow("元定义符：", "标签元定义符", kSymbolPieces);
    pieceRow("常用字串：", "标签常用字串", kTextPieces);

    const auto check = [this](const char* name, const char* caption) {
        auto* box = new QCheckBox(Utf8(caption), this);
        box->setObjectName(Utf8(name));
        return box;
    };
    m_zeroPad = check("选择框零位补齐", "零位是否补齐");
    m_toChinese = check("选择框到汉字", "到汉字");
    m_traditional = check("选择框到繁体", "到繁体");
    m_singleChar = check("选择框单字模式", "单字模式");
    m_zeroHandling = check("选择框零处理", "单字并简体时 0 = 零(否则等于 〇 )");
    auto* checks = new QHBoxLayout;
    for (QCheckBox* box : {m_zeroPad, m_toChinese, m_traditional, m_singleChar, m_zeroHandling}) checks->addWidget(box);
    checks->addStretch();
    grid->addLayout(checks, line++, 0, 1, 3);

    m_example = new QLineEdit(this);
    m_example->setObjectName(Utf8("编辑框转换例子"));
    m_example->setReadOnly(true);
    grid->addWidget(new QLabel(Utf8("转换例子："), this), line, 0);
    grid->addWidget(m_example, line++, 1, 1, 2);

    auto* apply = new QPushButton(Utf8("应用"), this);
    apply->setObjectName(Utf8("按钮应用"));
    auto* ok = new QPushButton(Utf8("确定"), this);
    ok->setObjectName(Utf8("按钮确定"));
    auto* cancel = new QPushButton(Utf8("取消"), this);
    cancel->setObjectName(Utf8("按钮3"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {apply, ok, cancel}) {
        // With auto-default off, pressing Enter in the rule line does not click Apply, OK or
        // Cancel.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, line++, 0, 1, 3);

    // The controls as the format holds them; an empty rule shows the usual one.
    m_rule->setText(Utf8(m_format.pattern.empty() ? kPresetRules[1] : m_format.pattern.c_str()));
    m_zeroPad->setChecked(m_format.zeroPad);
    m_toChinese->setChecked(m_format.toChineseNumerals);
    m_traditional->setChecked(m_format.traditional);
    m_singleChar->setChecked(m_format.singleCharMode);
    m_zeroHandling->setChecked(m_format.zeroHandling);
    ApplyEnableRules();

    // Picking a preset replaces the whole rule, and the textChanged connection then refreshes the
    // example.
    connect(m_presets, &QComboBox::textActivated, m_rule, &QLineEdit::setText);
    connect(m_rule, &QLineEdit::textChanged, this, &TimeFormatDialog::RefreshExample);
    for (QCheckBox* box : {m_zeroPad, m_traditional, m_zeroHandling}) {
        connect(box, &QCheckBox::toggled, this, &TimeFormatDialog::RefreshExample);
    }
    // These two checks go through ApplyEnableRules, which refreshes the example itself.
    for (QCheckBox* box : {m_toChinese, m_singleChar}) {
        connect(box, &QCheckBox::toggled, this, &TimeFormatDialog::ApplyEnableRules);
    }
    connect(apply, &QPushButton::clicked, this, &TimeFormatDialog::Apply);
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    m_clock.setObjectName(Utf8("显示时间时钟"));
    // A one-second tick keeps the example's seconds current.
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &TimeFormatDialog::RefreshExample);
    m_clock.start();
    NameControlsForAccessibility(this);
}

// Traditional and single-character mode apply only with Chinese numerals; zero handling also needs
// single-character mode. Disabling a check does not clear it, so EditedFormat still reports its
// checked state.
void TimeFormatDialog::ApplyEnableRules() {
    const bool chinese = m_toChinese->isChecked();
    m_traditional->setEnabled(chinese);
    m_singleChar->setEnabled(chinese);
    m_zeroHandling->setEnabled(chinese && m_singleChar->isChecked());
    RefreshExample();
}

// The format is read fresh from the controls on each call and never stored.
TimeFormat TimeFormatDialog::EditedFormat() const {
    TimeFormat format;
    format.pattern = m_rule->text().toStdString();
    format.zeroPad = m_zeroPad->isChecked();
    format.toChineseNumerals = m_toChinese->isChecked();
    format.traditional = m_traditional->isChecked();
    format.singleCharMode = m_singleChar->isChecked();
    format.zeroHandling = m_zeroHandling->isChecked();
    return format;
}

void TimeFormatDialog::RefreshExample() {
    // If the local-time conversion fails, the example formats 0.
    const double now = UnixTimeToLocalOleDate(static_cast<std::int64_t>(std::time(nullptr))).value_or(0);
    m_example->setText(QString::fromStdString(FormatDateTimeByRule(now, EditedFormat())));
}

bool TimeFormatDialog::Apply() {
    const TimeFormat edited = EditedFormat();
    // A rule without any '#' is refused with a notice; the caller's format and the callback are
    // then left untouched.
    if (edited.pattern.find('#') == std::string::npos) {
        ShowTrayNotice("组合规则为空或不存在一个元定义符！");
        return false;
    }
    m_format = edited;
    if (m_applied) m_applied();
    return true;
}

}  // namespace varnel
