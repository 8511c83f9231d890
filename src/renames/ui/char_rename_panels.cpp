/*
 * Builds the clear-characters and pinyin panels. Each panel lays its controls on a grid and ties
 * them through Bindings() to a setting key and a field of its params struct, so CurrentParameters
 * is a single Gather. In ClearCharsPanel, the link buttons and list clicks work on a copy of the
 * check vector using the free helpers. SetChecks then writes the result back with the list's
 * signals blocked and emits parametersChanged once. After any change of the checks,
 * UpdateCharClassAvailability enables or disables each item. PinyinCasePanel binds four case
 * radios, an initials check, a separator box and the result-template controls.
 */
#include "renames/ui/char_rename_panels.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "jobs/ui/keyboard.h"
#include "jobs/user_notifier.h"
#include "naming/ui/panel_controls.h"
#include "settings/ui/notice_popup.h"
#include "settings/ui/panel_settings.h"
#include "utilities/ui/tooltips.h"

namespace varnel {

namespace {

// A flat button that reads like a link.
QPushButton* MakeLink(QWidget* parent, const char* name, const char* caption) {
    auto* link = Named(new QPushButton(Utf8(caption), parent), name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

}  // namespace

ClearCharsPanel::ClearCharsPanel(QWidget* parent) : TypedTaskPanel(parent), m_classes(LoadCharClasses()) {
    setObjectName("ClearCharsPanel");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 8);
    m_list = Named(new QListWidget(this), "列表框");
    m_list->setAccessibleName(Utf8("要清除的字符类别"));
    // One item per class, in the same order, so list row i is m_classes[i]; OnCharClassClicked and
    // UpdateCharClassAvailability both index by that.
    for (const CharClassEntry& entry : m_classes) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry.name), m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The list spans rows 0 to 5, beside the five links in rows 0 to 4 and the stretching row 5.
    grid->addWidget(m_list, 0, 0, 6, 1);
    QPushButton* all = MakeLink(this, "清除x全选", "全选");
    QPushButton* invert = MakeLink(this, "清除x反选", "反选");
    QPushButton* none = MakeLink(this, "清除x全不选", "全不选");
    QPushButton* showAll = MakeLink(this, "清除x查看全部", "查看全部");
    QPushButton* hint = MakeLink(this, "清除x预览字符", "操作提示！");
    int row = 0;
    for (QPushButton* link : {all, invert, none, showAll, hint}) grid->addWidget(link, row++, 1, Qt::AlignLeft);
    // Row 5 takes the spare height, so the links stay packed at the top.
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);

    // The three modes are the ones SetAllCharClasses takes: 1 all, 0 invert, -1 none.
    connect(all, &QPushButton::clicked, this, [this] { SetAllCharClasses(1); });
    connect(invert, &QPushButton::clicked, this, [this] { SetAllCharClasses(0); });
    connect(none, &QPushButton::clicked, this, [this] { SetAllCharClasses(-1); });
    connect(showAll, &QPushButton::clicked, this, [this] {
        NoticePopupParams notice;
        notice.title = kAllCharClassesTitle;
        notice.message = ShowAllCharClasses(m_classes);
        ShowNoticePopup(std::move(notice));
    });
    connect(hint, &QPushButton::clicked, this, [] { ShowTrayNotice(kCharClassHint); });
    // Gathering turns the row-ordered checks into ClearCharsParams. A changed or loaded check set
    // can change which classes are available, so both refresh the item states.
    Bindings()
        .CheckList(m_list, "选中项",
                   [this](ClearCharsParams& p, const std::vector<bool>& checks) {
                       p = MakeClearCharsParams(m_classes, checks);
                   })
        .AlsoOnChange([this] { UpdateCharClassAvailability(); })
        .AfterLoad([this] { UpdateCharClassAvailability(); });
    // The row and the modifier keys held at the moment of the click decide how ClickCharClasses
    // changes the checks.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OnCharClassClicked(m_list->row(item), CurrentModifierKeys()); });
    // Sets the item states for the fresh, all-unchecked list before any settings are loaded.
    UpdateCharClassAvailability();
}

std::vector<bool> ClearCharsPanel::Checks() const { return PanelSettings::CheckedItems(m_list); }

void ClearCharsPanel::SetChecks(const std::vector<bool>& checks) {
    {
        // One auto-preview for the whole change, not one per class.
        const QSignalBlocker blocker(m_list);
        // Stops at the shorter of the list and the vector, so extra entries are ignored and rows
        // past the vector keep their state.
        for (int i = 0; i < m_list->count() && static_cast<std::size_t>(i) < checks.size(); ++i) {
            m_list->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Runs after the blocker's scope ends, because availability depends on the checks just
    // written.
    UpdateCharClassAvailability();
    // The blocked list sent nothing, so this single signal stands for the whole change.
    emit parametersChanged();
}

void ClearCharsPanel::SetAllCharClasses(int mode) {
    std::vector<bool> checks = Checks();
    // The qualified name calls the free helper. Unqualified, lookup would find this member of the
    // same name first.
    varnel::SetAllCharClasses(checks, mode);
    SetChecks(checks);
}

void ClearCharsPanel::OnCharClassClicked(int row, ModifierKeys keys) {
    // Guards against a row outside the list, such as -1 for an item the list does not hold.
    if (row < 0 || row >= m_list->count()) return;
    const CharClassEntry& entry = m_classes[static_cast<std::size_t>(row)];
    // The class is described whether or not the click changes any check.
    emit statusMessage(QString::fromStdString(DescribeCharClass(entry.name, entry.ranges)));
    std::vector<bool> checks = Checks();
    const std::vector<bool> before = checks;
    // m_anchor carries the previously clicked row into ClickCharClasses, which returns the row to
    // keep for the next click.
    m_anchor = ClickCharClasses(checks, m_anchor, static_cast<std::size_t>(row), keys);
    if (checks != before) {
        // Only an actual change goes through SetChecks, so a click that leaves the checks as they
        // were asks for no preview.
        SetChecks(checks);
    } else {
        UpdateCharClassAvailability();
    }
}

void ClearCharsPanel::UpdateCharClassAvailability() {
    // One entry per class, indexed by row like the list.
    const std::vector<bool> available = CharClassAvailability(m_classes, Checks());
    // Changing a flag reports the item as changed: not a change of the checks.
    const QSignalBlocker blocker(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const Qt::ItemFlags flags = item->flags();
        // Only ItemIsEnabled is added or removed; the checkable and selectable flags are kept.
        const Qt::ItemFlags wanted = available[i] ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled;
        // Items whose state already matches are left untouched.
        if (wanted != flags) item->setFlags(wanted);
    }
}

ClearCharsParams ClearCharsPanel::CurrentParameters() const { return Bindings().Gather(); }

// The run mode is ignored: every run gets the current form.
std::optional<ClearCharsParams> ClearCharsPanel::MakeParams(RunMode) { return CurrentParameters(); }

PinyinCasePanel::PinyinCasePanel(MetaSymbolMenu* metaMenu, QWidget* parent)
    : TypedTaskPanel(parent), m_template(this, metaMenu, true) {
    setObjectName("PinyinCasePanel");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 8);
    struct CaseDesign {
        const char* name;
        const char* caption;
        const char* tooltip;
    };
    // Same order as m_cases, so designs[i] names and captions radio i.
    const CaseDesign designs[] = {
        {"单选框全首大写", "全首大写", "只有整个文本的首个字母大写，例如 中国人.txt → Zhongguoren.txt"},
        {"单选框字首大写", "字首大写", "每个音节的首个字母大写，例如 中国人.txt → ZhongGuoRen.txt"},
        {"单选框全部大写", "全部大写", "全部字母大写，例如 中国人.txt → ZHONGGUOREN.txt"},
        {"单选框全部小写", "全部小写", "全部字母小写，例如 中国人.txt → zhongguoren.txt"},
    };
    for (std::size_t i = 0; i < m_cases.size(); ++i) {
        m_cases[i] = Named(new QRadioButton(Utf8(designs[i].caption), this), designs[i].name);
        grid->addWidget(m_cases[i], 0, static_cast<int>(i));
        RegisterTooltip(m_cases[i], designs[i].tooltip);
    }
    // 全首大写 starts chosen, so a fresh panel never reports no choice.
    m_cases[0]->setChecked(true);
    m_initials = Named(new QCheckBox(Utf8("首拼模式"), this), "选择框首拼模式");
    m_separator = Named(new QLineEdit(this), "编辑框间隔符");
    m_template.Pattern()->setText(Utf8(" ? 代表拼音转换文本"));
    grid->addWidget(m_initials, 1, 0);
    grid->addWidget(new QLabel(Utf8("间隔符："), this), 1, 1, Qt::AlignRight);
    grid->addWidget(m_separator, 1, 2, 1, 2);
    grid->addWidget(m_template.Check(), 2, 0);
    grid->addWidget(m_template.Pattern(), 2, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    RegisterTooltip(m_initials, "取每个音节的首个字母");
    RegisterTooltip(m_separator, "音节之间的间隔符号");
    // The radios are numbered as the PinyinCase values; none chosen reads as all lower.
    Bindings()
        .RadioGroup({m_cases.begin(), m_cases.end()}, "拼音类型",
                    [](PinyinParams& p, int chosen) {
                        // For example, choosing 全部大写 gives 3, cast straight to that case.
                        p.letterCase = chosen == 0 ? PinyinCase::AllLower : static_cast<PinyinCase>(chosen);
                    })
        .Check(m_initials, "首拼模式", &PinyinParams::initialsOnly)
        .Text(m_separator, "间隔符", &PinyinParams::separator);
    // The template's check and pattern fill useTemplate and pattern.
    m_template.Bind(Bindings(), &PinyinParams::useTemplate, &PinyinParams::pattern);
}

PinyinParams PinyinCasePanel::CurrentParameters() const { return Bindings().Gather(); }

std::optional<PinyinParams> PinyinCasePanel::MakeParams(RunMode) { return CurrentParameters(); }

}  // namespace varnel
