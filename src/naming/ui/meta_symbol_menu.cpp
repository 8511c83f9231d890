/*
 * Builds the 元符 menu from the catalogue, with one submenu per group, and inserts "#" plus a name
 * into a target edit box. The target is the last focused box among those registered through
 * AcceptMetaSymbols, which an event filter tracks. While PopUpFor has set one, the dialog's own
 * box is the target instead. The insertion submenus are enabled only while a target exists, so
 * PrepareMetaSymbolMenu or PopUpFor must run before the menu is shown.
 */
#include "naming/ui/meta_symbol_menu.h"

#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "jobs/user_notifier.h"
#include "naming/meta_catalogue.h"
#include "naming/naming_globals.h"
#include "naming/ui/meta_settings_window.h"
#include "utilities/ui/menu_mnemonics.h"
#include "utilities/ui/qt_text.h"

namespace varnel {

namespace {

constexpr const char* kWhatIsText =
    "元符，也称元变量，装载预定向动态值的字符集合。\n\n"
    "如，元符“#尺寸”，代表了该文件的尺寸字节，它的值是动态的，取出的是“尺寸字节”，则是预定向的。\n\n"
    "在Varnel里，元符全部是中文格式，完全以中文化的书写方式呈现，尤其适合汉语系人群的使用。\n\n"
    "元符格式：\n\n井号 + 元符名称 = 元符\n\n如上面举例的“#尺寸”。";
constexpr const char* kHowToText =
    "元符应用于批量任务面板。\n\n"
    "可以在任何支持元符的编辑框里输入类似这样“#尺寸”的元符，插入位置不限，插入个数不限。\n\n"
    "也可以直接点击元符菜单列表的元符项目进行插入——前提是，已经把光标置于欲插入元符的编辑框中";

// The mnemonics of the menu's own items and of its groups, in the order of the
// groups; a group's meta-variables take the digits of their places in it.
constexpr MenuLetter kMenuLetters[] = {
    {"启用元符", 'E'},
    {"设置元符...", 'S'},
    {"什么是元符？", 'W'},
    {"如何插入元符？", 'H'},
};
// Holds one letter per group, in group order; the extra slot holds the literal's terminating null.
constexpr char kGroupLetters[kMetaMenuGroupCount + 1] = "PNCQRTMX";

}  // namespace

MetaSymbolMenu::MetaSymbolMenu(NamingGlobals& app, QWidget* parent)
    : QMenu(QString::fromUtf8("元符"), parent), m_app(app) {
    setObjectName(QString::fromUtf8("元符"));
    auto* mnemonics = new MenuMnemonics(this);
    mnemonics->SetLetters(kMenuLetters);
    mnemonics->Watch(*this);
    for (int g = 0; g < kMetaMenuGroupCount; ++g) {
        const auto group = static_cast<MetaMenuGroup>(g);
        const QString caption = Utf8(MetaMenuGroupCaption(group));
        QMenu* submenu = addMenu(WithMnemonic(MenuText(caption), QLatin1Char(kGroupLetters[g])));
        submenu->setObjectName(caption);
        int place = 0;
        for (const MetaVariable& entry : MetaCatalogue()) {
            if (entry.group != group) continue;
            const std::string_view name = entry.name;
            // Digits count up within each group: its first entry gets 1, its second 2.
            const QString item = WithMnemonic(MenuText("#" + Utf8(name)), QChar(u'1' + place++));
            // The name is captured as a view, not copied, so the catalogue entry it refers to must
            // outlive this menu.
            submenu->addAction(item, this, [this, name] { InsertMetaSymbol(name); });
        }
        m_groups.push_back(submenu);
    }
    addSeparator();
    m_switch = addAction(QString::fromUtf8("启用元符"));
    m_switch->setCheckable(true);
    m_switch->setChecked(m_app.gMetaSymbolsEnabled.load());
    // Mirrors the check into the shared flag the expansions read; the check starts from that
    // flag's value at construction.
    connect(m_switch, &QAction::toggled, this, [this](bool checked) { m_app.gMetaSymbolsEnabled.store(checked); });
    addAction(QString::fromUtf8("设置元符..."), this, [this] {
        // The settings window is owned by this menu's top-level window, or by nothing when the
        // menu has no parent.
        OpenMetaSettingsWindow(m_app, parentWidget() != nullptr ? parentWidget()->window() : nullptr);
    });
    addSeparator();
    addAction(QString::fromUtf8("什么是元符？"), this, [this] { ShowWhatIsMetaSymbol(); });
    addAction(QString::fromUtf8("如何插入元符？"), this, [this] { ShowHowToInsertMetaSymbol(); });
    // No box has had the focus yet, so the insertion items start disabled.
    SetInsertionEnabled(false);
}

void MetaSymbolMenu::AcceptMetaSymbols(QWidget* box) {
    if (box != nullptr) box->installEventFilter(this);
}

bool MetaSymbolMenu::eventFilter(QObject* watched, QEvent* event) {
    // Only focus-ins on registered boxes reach this filter. The event is passed on, not consumed.
    if (event->type() == QEvent::FocusIn) m_metaInsertTarget = qobject_cast<QWidget*>(watched);
    return QMenu::eventFilter(watched, event);
}

bool MetaSymbolMenu::PrepareMetaSymbolMenu() {
    // Without this, a popup target left over from an earlier PopUpFor would still win in Target.
    m_popupTarget = nullptr;
    if (m_metaInsertTarget) {
        m_metaInsertTarget->setFocus();
        SetInsertionEnabled(true);
    } else {
        SetInsertionEnabled(false);
        ShowTrayNotice(kNoTargetNotice);
    }
    return m_insertionEnabled;
}

void MetaSymbolMenu::PopUpFor(QWidget* box) {
    m_popupTarget = box;
    // With a null box the popup still opens, but only the switch, the settings and the
    // explanations are usable.
    SetInsertionEnabled(box != nullptr);
    popup(QCursor::pos());
}

// The popup target wins while it is set. It stays set after the popup closes, until
// PrepareMetaSymbolMenu clears it or its box is destroyed.
QWidget* MetaSymbolMenu::Target() const { return m_popupTarget ? m_popupTarget.data() : m_metaInsertTarget.data(); }

void MetaSymbolMenu::InsertMetaSymbol(std::string_view name) {
    QWidget* target = Target();
    // A destroyed target reads as null here, through its QPointer.
    if (!m_insertionEnabled || target == nullptr) return;
    const QString symbol = "#" + Utf8(name);
    // Each box reports the change as it reports typing, so its panel reacts alike.
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->insert(symbol);
    } else if (auto* text = qobject_cast<QTextEdit*>(target)) {
        text->insertPlainText(symbol);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        // Any other widget type gets nothing inserted.
        plain->insertPlainText(symbol);
    }
}

void MetaSymbolMenu::SetInsertionEnabled(bool enabled) {
    // Only the insertion items: the switch, the settings and the explanations stay usable.
    m_insertionEnabled = enabled;
    for (QMenu* group : m_groups) group->setEnabled(enabled);
}

void MetaSymbolMenu::ShowWhatIsMetaSymbol() { ShowMessageBox(kWhatIsText, kBoxOk | kBoxIconInformation); }

void MetaSymbolMenu::ShowHowToInsertMetaSymbol() { ShowTrayNotice(kHowToText); }

}  // namespace varnel
