/*
 * Tests three UI helpers: RegisterTooltip, FitListColumnsToText and PickFolder. Tooltips must show
 * line breaks while keeping markup characters literal. Columns of both tree and table views must
 * shrink to their text or their title. PickFolder, driven by a scripted answer, must return the
 * chosen path unchanged or empty on cancel.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/folder_picker_answer.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "utilities/ui/folder_picker.h"
#include "utilities/ui/list_columns.h"
#include "utilities/ui/tooltips.h"

namespace varnel {
namespace {

TEST(Tooltips, LineBreaksShowAndMarkupIsNotInterpreted) {
    testing::TestApplication();
    QWidget control;
    // CRLF becomes a single newline; text with no markup characters stays plain.
    RegisterTooltip(&control, "第一行\r\n第二行");
    EXPECT_EQ(control.toolTip(), QString::fromUtf8("第一行\n第二行"));
    // Markup characters force a rich-text tooltip, so they are escaped, line breaks become br, and
    // white-space:pre keeps the leading space.
    RegisterTooltip(&control, "<b>粗</b>\r\n a & b");
    EXPECT_EQ(control.toolTip(),
              QString::fromUtf8("<p style='white-space:pre'>&lt;b&gt;粗&lt;/b&gt;<br> a &amp; b</p>"));
    // A null control must be ignored without a crash.
    RegisterTooltip(nullptr, "ignored");
}

// QTreeView and QTableView reach their header through different getters, so the template picks one
// at compile time.
template <class View>
void CheckFit() {
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({"名称", "大小", "a"});
    model.setItem(0, 0, new QStandardItem("a very long file name that is wider.txt"));
    model.setItem(1, 1, new QStandardItem("12"));
    View view;
    view.setModel(&model);
    QHeaderView* header = nullptr;
    if constexpr (std::is_same_v<View, QTreeView>) {
        header = view.header();
    } else {
        header = view.horizontalHeader();
    }
    // Stretch is turned off and every section starts at 300, so any narrowing comes only from the
    // fit, not from the view's own sizing.
    header->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c) header->resizeSection(c, 300);
    FitListColumnsToText(&view);
    // Longer than its title: sized to its contents, wider than the title needs.
    EXPECT_GT(header->sectionSize(0), header->sectionSizeHint(0));
    EXPECT_LT(header->sectionSize(0), 300);
    // No cell longer than the title: sized to the title.
    EXPECT_EQ(header->sectionSize(1), header->sectionSizeHint(1));
    EXPECT_EQ(header->sectionSize(2), header->sectionSizeHint(2));
}

TEST(ListColumns, ColumnsFitTheirTextOrTheirTitle) {
    testing::TestApplication();
    CheckFit<QTreeView>();
    CheckFit<QTableView>();

    QStandardItemModel empty;
    QTreeView view;
    view.setModel(&empty);
    FitListColumnsToText(&view);  // no columns: nothing happens
    // A null view must also be ignored.
    FitListColumnsToText(nullptr);
}

using testing::AnswerFolderPicker;

TEST(FolderPicker, ReturnsTheFolderExactlyAsChosenOrEmpty) {
    testing::TestApplication();
    testing::TempDir dir;
    const std::string start = dir / "起点";
    // Spaces at both ends check that the chosen path is returned untrimmed.
    const std::string chosen = dir / " 两端有空格 ";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(chosen);

    QString startedIn;
    // The scripted answer stands in for the dialog and records where it was opened, so the start
    // folder can be checked.
    AnswerFolderPicker(QString::fromStdString(chosen), &startedIn);
    EXPECT_EQ(PickFolder("请选择一个文件夹", false, start), chosen);
    EXPECT_EQ(startedIn, QString::fromStdString(start));

    // An empty answer acts as a cancelled dialog, which PickFolder turns into an empty string.
    AnswerFolderPicker(QString(), &startedIn);
    EXPECT_EQ(PickFolder("请选择一个文件夹", false, start), "");
}

}  // namespace
}  // namespace varnel
