/*
 * Drives the meta-variable settings window through widgets found by object name: a 39-row,
 * 4-column catalogue table, a parameter box and a help pane. The Window fixture builds the window
 * over its own MetaSettings and a save callback that counts calls. The tests cover the listing,
 * the write-back of each edit into the settings with the box normalised, and saving from the link
 * and on close. They also cover the layout at several sizes and the shared window that
 * OpenMetaSettingsWindow opens over AppGlobals, centred on its owner and saved to the settings
 * file.
 */
#include "naming/ui/meta_settings_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "support/qt_app.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

using testing::Q;

// Gives the directory rows known values, so that row 3 lists 1,| and row 2 lists 1, with an empty
// separator.
MetaSettings Initial() {
    MetaSettings settings;
    settings.directoryPath = {1, ""};
    settings.directoryName = {1, "|"};
    return settings;
}

// Members are built in declaration order, so settings and saves exist before the window that
// refers to them, and the lookups run on the finished window.
struct Window {
    testing::RecordingNotifier notifier;
    MetaSettings settings = Initial();
    int saves = 0;
    // Counts each save and always reports success.
    MetaSettingsWindow window{settings, [this]() -> std::expected<void, Error> {
                                  ++saves;
                                  return {};
                              }};
    QTableWidget* list = window.findChild<QTableWidget*>(Q("元框"));
    QLineEdit* parameters = window.findChild<QLineEdit*>(Q("参"));
    QPlainTextEdit* help = window.findChild<QPlainTextEdit*>(Q("说"));
    // number counts from 1, matching the table's first column, while the table's rows count from
    // 0.
    void Select(int number) { list->setCurrentCell(number - 1, 0); }
};

TEST(MetaSettingsWindow, ListsTheCatalogue) {
    testing::TestApplication();
    Window w;
    EXPECT_EQ(w.window.windowTitle(), Q("元变量设置"));
    ASSERT_NE(w.list, nullptr);
    ASSERT_NE(w.parameters, nullptr);
    ASSERT_NE(w.help, nullptr);
    for (const char* name : {"外形框", "标签1", "标签2", "存"}) {
        EXPECT_NE(w.window.findChild<QWidget*>(Q(name)), nullptr) << name;
    }
    ASSERT_EQ(w.list->rowCount(), 39);
    ASSERT_EQ(w.list->columnCount(), 4);
    EXPECT_EQ(w.list->horizontalHeaderItem(2)->text(), Q("控制参数"));
    EXPECT_EQ(w.list->item(20, 0)->text(), Q("21"));
    EXPECT_EQ(w.list->item(20, 1)->text(), Q("某符数"));
    EXPECT_EQ(w.list->item(20, 3)->text(), Q("文本文件中指定字符串的数目"));
    // Parameters show as comma-joined text, here level 1 and separator |; row 1 takes none and
    // shows empty text.
    EXPECT_EQ(w.list->item(2, 2)->text(), Q("1,|"));
    EXPECT_EQ(w.list->item(0, 2)->text(), Q(""));
    // Nothing is selected until the user picks a row.
    EXPECT_EQ(w.list->currentRow(), -1);
    EXPECT_TRUE(w.parameters->text().isEmpty());
    EXPECT_TRUE(w.help->toPlainText().isEmpty());

    w.Select(1);
    EXPECT_TRUE(w.parameters->text().isEmpty());
    EXPECT_EQ(w.help->toPlainText(), Q("完整磁盘路径(含盘符)\n\n无参数。"));
    w.Select(2);
    EXPECT_EQ(w.parameters->text(), Q("1,"));
    EXPECT_TRUE(w.help->toPlainText().startsWith(Q("上级目录路径(含盘符)\n\n有 2 个参数：")));
}

TEST(MetaSettingsWindow, EveryKeystrokeAppliesAndNormalises) {
    testing::TestApplication();
    Window w;
    w.window.show();

    // A row without parameters takes nothing.
    w.Select(1);
    // Keys typed into a row without parameters never reach the box.
    QTest::keyClicks(w.parameters, "abc");
    EXPECT_TRUE(w.parameters->text().isEmpty());

    w.Select(21);
    // Row 21 takes a text and a logical. The text shows a newline as \n, stores a real newline in
    // the settings, and is echoed back into the table cell.
    EXPECT_EQ(w.parameters->text(), Q(",假"));
    w.parameters->setText(Q("\\n,真"));
    EXPECT_EQ(w.settings.charCount.character, "\n");
    EXPECT_TRUE(w.settings.charCount.caseFlag);
    EXPECT_EQ(w.parameters->text(), Q("\\n,真"));
    EXPECT_EQ(w.list->item(20, 2)->text(), Q("\\n,真"));

    w.Select(2);
    // A negative level is put back to 1 and the box is rewritten; 0 is kept as it was typed.
    w.parameters->setText(Q("-3"));
    EXPECT_EQ(w.settings.directoryPath.level, 1);
    EXPECT_EQ(w.parameters->text(), Q("1,"));
    w.parameters->setText(Q("0"));
    EXPECT_EQ(w.settings.directoryPath.level, 0);

    // A comma typed into the separator stays in it; the caret stays where it was.
    w.Select(3);
    // The caret sits after the first comma. Only that comma splits the fields, so the separator
    // becomes ,x| and the caret ends after the typed x, at 4.
    w.parameters->setCursorPosition(2);
    QTest::keyClicks(w.parameters, ",x");
    EXPECT_EQ(w.parameters->text(), Q("1,,x|"));
    EXPECT_EQ(w.settings.directoryName.separator, ",x|");
    EXPECT_EQ(w.parameters->cursorPosition(), 4);

    // A logical typed as anything but 真 reads as 假.
    w.Select(17);
    // Row 17 holds one logical.
    w.parameters->setText(Q("yes"));
    EXPECT_EQ(w.parameters->text(), Q("假"));
    w.parameters->setText(Q("真"));
    EXPECT_TRUE(w.settings.sizeAsText);

    w.Select(39);
    // Row 39 has six fields; the third field is uniform and the fourth is zero digits.
    w.parameters->setText(Q("假,假,真,2,假,假"));
    EXPECT_TRUE(w.settings.sequence.uniform);
    EXPECT_EQ(w.settings.sequence.zeroDigits, 2);
    // None of the edits above called the save callback.
    EXPECT_EQ(w.saves, 0);
}

TEST(MetaSettingsWindow, SavesOnTheLinkAndOnClosing) {
    testing::TestApplication();
    Window w;
    w.window.show();
    auto* link = w.window.findChild<QLabel*>(Q("存"));
    ASSERT_NE(link, nullptr);
    // Emitting the signal directly runs the link's handler without a mouse click.
    emit link->linkActivated(QStringLiteral("save"));
    EXPECT_EQ(w.saves, 1);
    // A successful save also posts one notice to the notifier.
    EXPECT_EQ(w.notifier.notices, std::vector<std::string>{"元变量新更改配置已保存！"});
    w.window.close();
    // Closing the window saves once more.
    EXPECT_EQ(w.saves, 2);
}

TEST(MetaSettingsWindow, EveryCaptionAndTheParameterBoxAreInView) {
    testing::TestApplication();
    Window w;
    w.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    QHeaderView* header = w.list->horizontalHeader();
    // The window shrinks down to 600 by 360, and the captions and the box must still fit.
    for (const QSize size : {QSize(900, 520), QSize(700, 400), QSize(600, 360)}) {
        w.window.resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(size.width());
        // Where each caption is drawn, in the header's visible part.
        for (int column = 0; column < w.list->columnCount(); ++column) {
            const QString caption = w.list->horizontalHeaderItem(column)->text();
            // Aligns the caption's text size within its section, as the header draws it, and
            // requires the result to lie inside the viewport, so no caption is cut off or scrolled
            // out.
            const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                                header->height());
            const QSize text(header->fontMetrics().horizontalAdvance(caption), header->fontMetrics().height());
            ASSERT_GE(section.width(), text.width()) << caption.toStdString();
            const QRect drawn =
                QStyle::alignedRect(header->layoutDirection(), header->defaultAlignment(), text, section);
            EXPECT_TRUE(header->viewport()->rect().contains(drawn)) << caption.toStdString();
        }
        // The parameter box keeps clear of the window's border.
        const QRect box(w.parameters->mapTo(&w.window, QPoint(0, 0)), w.parameters->size());
        // The box keeps 5 pixels from the right edge, stays right of the table and is at least 200
        // wide.
        EXPECT_LE(box.right(), w.window.width() - 5);
        EXPECT_GE(box.left(), w.list->geometry().right());
        EXPECT_GE(box.width(), 200);
    }
}

TEST(MetaSettingsWindow, OpensCentredOnItsOwner) {
    testing::TestApplication();
    testing::TempDir dir;
    AppGlobals app;
    // Points the program settings at a file in the test's own directory.
    app.gSettings->SetFile(dir / "s.ini");
    QWidget owner;
    owner.setGeometry(100, 50, 600, 540);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    MetaSettingsWindow* window = OpenMetaSettingsWindow(app, &owner);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // On its owner's screen (the test screen is narrower than the window's designed
    // width), its centre on the owner's centre.
    const QRect placed = window->frameGeometry();
    // Its frame is known only once shown: the inside is what must fit.
    EXPECT_TRUE(owner.screen()->availableGeometry().contains(window->geometry()));
    // The centres may differ by up to 2 pixels.
    EXPECT_NEAR(placed.center().x(), owner.frameGeometry().center().x(), 2);
    EXPECT_NEAR(placed.center().y(), owner.frameGeometry().center().y(), 2);
    window->close();
    // Runs pending deferred deletions before the app objects go out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MetaSettingsWindow, OpensOnceOverTheProgramsSettings) {
    testing::TestApplication();
    testing::TempDir dir;
    AppGlobals app;
    app.gSettings->SetFile(dir / "s.ini");
    // Fills the meta settings from the empty settings file before one value is changed in memory.
    ASSERT_TRUE(LoadOrSaveMetaSettings(*app.gSettings, app.gMetaSettings, false));
    // This change is made in memory only and is not saved.
    app.gMetaSettings.randomDigits.length = 5;

    MetaSettingsWindow* first = OpenMetaSettingsWindow(app, nullptr);
    // Opening a second time returns the window that is already open.
    EXPECT_EQ(OpenMetaSettingsWindow(app, nullptr), first);
    // It shows the values in force, saved or not.
    auto* list = first->findChild<QTableWidget*>(Q("元框"));
    // Row 24 shows the length followed by its logical.
    EXPECT_EQ(list->item(23, 2)->text(), Q("5,假"));
    list->setCurrentCell(23, 0);
    first->findChild<QLineEdit*>(Q("参"))->setText(Q("7,真"));
    // Editing the box updates the program's own meta settings at once.
    EXPECT_EQ(app.gMetaSettings.randomDigits.length, 7);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Closing wrote both row 24 values to the settings file.
    EXPECT_NE(dir.Read("s.ini").find("随机数字.位数=7\n随机数字.全角=真\n"), std::string::npos);
    MetaSettingsWindow* second = OpenMetaSettingsWindow(app, nullptr);
    // A window opened after the first one is gone shows the saved values.
    EXPECT_EQ(second->findChild<QTableWidget*>(Q("元框"))->item(23, 2)->text(), Q("7,真"));
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace varnel
