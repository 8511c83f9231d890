/*
 * Tests the meta-symbol popup menu against real Qt widgets. A Menu fixture builds the menu, and a
 * recording notifier captures each notice and message the menu raises. Item reaches an action
 * inside a group submenu, and GiveFocus moves the insertion target. Only boxes passed to
 * AcceptMetaSymbols become targets. PrepareMetaSymbolMenu refuses with a notice while no live
 * target exists. PopUpFor redirects a single popup's insertions without changing the lasting
 * target.
 */
#include "naming/ui/meta_symbol_menu.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "settings/ui/text_input_dialog.h"
#include "support/menu_texts.h"
#include "support/qt_app.h"
#include "support/recording_notifier.h"

namespace varnel {
namespace {

using testing::Q;

// Sends the focus-in event straight to the widget, so focus tracking is exercised without showing
// a window or waiting for the window system to grant focus.
void GiveFocus(QWidget* widget) {
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Looks in the submenu whose object name is the group caption for the action whose shown text
// equals caption. Returns nullptr when there is none, so tests can check presence or trigger the
// item.
QAction* Item(QMenu& menu, const char* group, const char* caption) {
    for (QAction* action : menu.findChild<QMenu*>(Q(group))->actions()) {
        if (testing::ShownText(*action) == Q(caption)) return action;
    }
    return nullptr;
}

// Members are built in declaration order, so the notifier exists before the menu can raise
// anything. The menu, declared last, is destroyed before the widget and globals it was given.
struct Menu {
    testing::RecordingNotifier notifier;
    std::vector<std::string>& notices = notifier.notices;
    AppGlobals app;
    QWidget area;
    MetaSymbolMenu menu{app, &area};
};

TEST(MetaSymbolMenu, GroupsFollowTheCatalogue) {
    testing::TestApplication();
    Menu m;
    QStringList groups;
    for (QAction* action : m.menu.actions()) {
        if (action->menu() != nullptr) groups << testing::ShownText(*action);
    }
    EXPECT_EQ(groups, (QStringList{Q("路径提取"), Q("名称摘要"), Q("内容摘要"), Q("数量综合"), Q("随机生成"),
                                   Q("时间格式"), Q("媒体处理"), Q("更多扩展")}));
    int items = 0;
    for (QMenu* group : m.menu.findChildren<QMenu*>()) items += group->actions().size();
    // findChildren searches recursively, so this sums the items of every group submenu: 39 in all.
    EXPECT_EQ(items, 39);
    EXPECT_NE(Item(m.menu, "随机生成", "#随机数字字母选"), nullptr);
    EXPECT_NE(Item(m.menu, "更多扩展", "#递进"), nullptr);
}

TEST(MetaSymbolMenu, NoTargetYetRefusesWithANotice) {
    testing::TestApplication();
    Menu m;
    EXPECT_FALSE(m.menu.PrepareMetaSymbolMenu());
    EXPECT_EQ(m.notices, std::vector<std::string>{MetaSymbolMenu::kNoTargetNotice});
    m.menu.InsertMetaSymbol("尺寸");  // nothing to insert into, nothing happens
}

TEST(MetaSymbolMenu, InsertsIntoTheLastAcceptingBox) {
    testing::TestApplication();
    Menu m;
    auto* panel = new QWidget(&m.area);
    auto* accepting = new QLineEdit(panel);
    auto* other = new QLineEdit(&m.area);
    m.menu.AcceptMetaSymbols(accepting);

    GiveFocus(accepting);
    GiveFocus(other);  // a box that does not accept meta-variables never becomes the target
    EXPECT_EQ(m.menu.MetaInsertTarget(), accepting);

    accepting->setText(Q("abcdef"));
    // Selects "bc" (start 1, length 2). The insertion replaces it, giving "a" + "#尺寸" + "def".
    accepting->setSelection(1, 2);
    panel->hide();  // the panel of another task is shown: the box is hidden, not gone
    ASSERT_TRUE(m.menu.PrepareMetaSymbolMenu());
    QStringList changes;
    QObject::connect(accepting, &QLineEdit::textChanged, [&](const QString& t) { changes << t; });
    Item(m.menu, "数量综合", "#尺寸")->trigger();
    EXPECT_EQ(accepting->text(), Q("a#尺寸def"));
    // A single textChanged shows that the selection is replaced and the symbol inserted as one
    // edit.
    EXPECT_EQ(changes, QStringList{Q("a#尺寸def")});
    // Given the bare name, the menu adds the leading # itself. The cursor sits after the first
    // insertion, so the second lands right behind it.
    m.menu.InsertMetaSymbol("尺寸");
    EXPECT_EQ(accepting->text(), Q("a#尺寸#尺寸def"));
    EXPECT_TRUE(m.notices.empty());

    // With its target destroyed the menu has none, so preparing fails and records its first and
    // only notice.
    delete accepting;
    EXPECT_FALSE(m.menu.PrepareMetaSymbolMenu());
    EXPECT_EQ(m.notices.size(), 1u);
}

TEST(MetaSymbolMenu, PlainTextBoxesAndTheInputDialogsPopup) {
    testing::TestApplication();
    Menu m;
    auto* box = new QPlainTextEdit(&m.area);
    m.menu.AcceptMetaSymbols(box);
    GiveFocus(box);
    ASSERT_TRUE(m.menu.PrepareMetaSymbolMenu());
    m.menu.InsertMetaSymbol("递进");
    EXPECT_EQ(box->toPlainText(), Q("#递进"));

    // The dialog's input area takes this popup's insertions; the panel's box stays the target.
    QPlainTextEdit dialogInput;
    // Hiding the menu below ends this popup, after which the registered box is again the target.
    m.menu.PopUpFor(&dialogInput);
    Item(m.menu, "路径提取", "#主名")->trigger();
    m.menu.hide();
    EXPECT_EQ(dialogInput.toPlainText(), Q("#主名"));
    EXPECT_EQ(box->toPlainText(), Q("#递进"));
    EXPECT_EQ(m.menu.MetaInsertTarget(), box);
}

TEST(MetaSymbolMenu, TheInputDialogsMetaButtonInsertsIntoItsInputArea) {
    testing::TestApplication();
    Menu m;
    InputDialogParams params;
    params.initialText = "x";
    params.metaMenu = [&m](QWidget* target) { m.menu.PopUpFor(target); };
    TextInputDialog dialog(params);
    auto* input = dialog.findChild<QPlainTextEdit*>(Q("编辑框输入区"));
    ASSERT_NE(input, nullptr);
    // With the cursor after "x", the symbol is appended rather than put in front.
    input->moveCursor(QTextCursor::End);
    dialog.ShowMetaMenu();
    Item(m.menu, "数量综合", "#行数")->trigger();
    m.menu.hide();
    EXPECT_EQ(input->toPlainText(), Q("x#行数"));
}

TEST(MetaSymbolMenu, SwitchMirrorsIntoTheExpansionSwitch) {
    testing::TestApplication();
    Menu m;
    ASSERT_TRUE(m.menu.SwitchAction()->isChecked());
    m.menu.SwitchAction()->trigger();
    EXPECT_FALSE(m.app.gMetaSymbolsEnabled.load());
    m.menu.SwitchAction()->trigger();
    EXPECT_TRUE(m.app.gMetaSymbolsEnabled.load());

    m.menu.ShowHowToInsertMetaSymbol();
    ASSERT_EQ(m.notices.size(), 1u);
    EXPECT_TRUE(m.notices.front().starts_with("元符应用于批量任务面板。"));
    m.menu.ShowWhatIsMetaSymbol();
    ASSERT_EQ(m.notifier.messages.size(), 1u);
    EXPECT_TRUE(m.notifier.messages.front().starts_with("元符，也称元变量"));
    EXPECT_EQ(m.notifier.styles.front(), kBoxOk | kBoxIconInformation);  // help, not a warning
}

}  // namespace
}  // namespace varnel
