/*
 * Checks the download panel and the registered download task. The first test drives the panel's
 * controls and watches which inputs each mode makes usable. It then saves the section, loads it
 * into a fresh panel, and expects the same parameters and control states. Finally it checks that
 * an execute refuses a relative save folder. The second test runs the task against a local HTTP
 * server: a preview only lists the addresses, an execute saves the files and reloads the list, and
 * undo removes what was saved.
 */
#include "filetasks/ui/download_panel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "filelist/ui/file_list_panel.h"
#include "filelist/ui/filter_bar.h"
#include "filetasks/ui/file_task_registrations.h"
#include "runs/ui/batch_task_area.h"
#include "runs/ui/task_box.h"
#include "support/file_task_area.h"
#include "support/http_test_server.h"
#include "support/notice_recorder.h"
#include "support/panel_test.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::Find;
using testing::kWaitMs;

TEST(DownloadPanel, ControlsFollowTheModesAndEveryControlIsKept) {
    testing::TestApplication();
    testing::NoticeRecorder notices;
    testing::TempDir dir;
    std::string picked;
    // The third argument is the folder picker. It records the prompt it was shown and returns a
    // fixed folder, which the loaded parameters later hold with a trailing slash.
    DownloadPanel first(nullptr, {}, [&picked](const std::string& prompt, const std::string&) {
        picked = prompt;
        return std::string("/chosen/folder");
    });
    // At design the counter mode is chosen, so the counter address is usable while the fixed list
    // and the delay are not.
    EXPECT_TRUE(Find<QLineEdit>(first, "编辑框递进地址")->isEnabled());
    EXPECT_FALSE(Find<QPlainTextEdit>(first, "编辑框固定地址")->isEnabled());
    // The fixed list's hint is shown, never taken as an address.
    EXPECT_EQ(Find<QPlainTextEdit>(first, "编辑框固定地址")->placeholderText(), QString::fromUtf8("每行一个网络地址"));
    // The placeholder hint is only shown, so the fixed addresses stay empty.
    EXPECT_EQ(first.CurrentParameters().fixedAddresses, "");
    EXPECT_FALSE(Find<QLineEdit>(first, "编辑框延迟毫秒")->isEnabled());
    // Ticking letters turns zero padding off as an option.
    Find<QCheckBox>(first, "选择框字母递进")->click();
    EXPECT_FALSE(Find<QCheckBox>(first, "选择框零补齐")->isEnabled());
    // The fixed radio swaps which inputs are usable: the fixed list opens and the counter start
    // value closes.
    Find<QRadioButton>(first, "单选框固定地址")->click();
    EXPECT_TRUE(Find<QPlainTextEdit>(first, "编辑框固定地址")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(first, "编辑框开始值")->isEnabled());
    Find<QCheckBox>(first, "选择框延迟策略")->click();
    EXPECT_TRUE(Find<QLineEdit>(first, "编辑框延迟毫秒")->isEnabled());
    // The stepper buttons change the delay edit's text, which is read back as the delay in
    // milliseconds.
    Find<QToolButton>(first, "调节器延迟毫秒增")->click();
    Find<QToolButton>(first, "调节器延迟毫秒增")->click();
    Find<QToolButton>(first, "调节器延迟毫秒减")->click();
    EXPECT_EQ(Find<QLineEdit>(first, "编辑框延迟毫秒")->text(), "1000");
    Find<QPlainTextEdit>(first, "编辑框固定地址")->setPlainText("http://a/1\nhttp://a/2");
    Find<QPushButton>(first, "按钮选择文件夹")->click();
    EXPECT_EQ(picked, "选择一个保存目录，网络文档将保存到该目录");
    // The fraction is dropped on load, so 120.7 comes back as an end value of 120.
    Find<QLineEdit>(first, "编辑框结束值")->setText("120.7");
    // Passing true saves the panel into the section, and passing false loads the section into the
    // panel.
    testing::Store(first, dir / "s.ini", "批量下载", true);

    DownloadPanel second(nullptr);
    testing::Store(second, dir / "s.ini", "批量下载", false);
    const DownloadParams p = second.CurrentParameters();
    EXPECT_FALSE(p.counterMode);
    EXPECT_TRUE(p.useLetters);
    EXPECT_TRUE(p.delay);
    EXPECT_EQ(p.delayMs, 1000);
    EXPECT_EQ(p.endValue, 120);
    EXPECT_EQ(p.fixedAddresses, "http://a/1\nhttp://a/2");
    EXPECT_EQ(p.folder, "/chosen/folder/");
    // Loading the fixed mode applies the same enabling rules as clicking the radio.
    EXPECT_TRUE(Find<QPlainTextEdit>(second, "编辑框固定地址")->isEnabled());

    // A relative folder is refused before anything is fetched.
    Find<QLineEdit>(second, "编辑框保存文件夹")->setText("relative");
    // Execute turns down the relative folder with exactly one notice, while a full preview still
    // builds parameters.
    EXPECT_FALSE(second.MakeParams(RunMode::Execute));
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_TRUE(second.MakeParams(RunMode::FullPreview));
}

TEST(FileTaskRegistrations, DownloadListsAddressesThenTheSavedFilesAndUndoRemovesThem) {
    testing::HttpTestServer server;
    ASSERT_TRUE(server.Running());
    testing::NoticeRecorder notices;
    testing::TempDir dir;
    const std::string folder = dir / "saved";

    testing::FileTaskArea fixture(dir / "s.ini");
    AppGlobals& app = fixture.app;
    FileListPanel& list = fixture.list;
    BatchTaskArea& area = fixture.area;
    // The task is picked by its path in the task box, and its panel becomes the area's current
    // panel.
    ASSERT_NE(fixture.Choose({"更多扩展", "下载"}), nullptr);
    QWidget& panel = *area.CurrentPanel();
    // The end value acts as a count of addresses. Starting at 1 with step 3 and end 10 gives ten
    // addresses, padded to a common width, so row 1 is 04.bin.
    Find<QLineEdit>(panel, "编辑框递进地址")->setText(QString::fromStdString(server.Url("/files/*.bin")));
    Find<QLineEdit>(panel, "编辑框开始值")->setText("1");
    Find<QLineEdit>(panel, "编辑框结束值")->setText("10");
    Find<QLineEdit>(panel, "编辑框增量值")->setText("3");
    Find<QLineEdit>(panel, "编辑框保存文件夹")->setText(QString::fromStdString(folder));

    QSignalSpy finished(&area, &BatchTaskArea::runFinished);
    // Toolbar button 0 previews. It fills the list with addresses and save paths but fetches
    // nothing, so the folder is not created.
    area.OnBatchToolbarButton(0);
    ASSERT_TRUE(finished.wait(kWaitMs));
    // The list rows are read only after queued events have been handled.
    QCoreApplication::processEvents();
    ASSERT_EQ(app.gListRows.RowCount(), 10u);
    EXPECT_EQ(app.gListRows.GetCellText(0, ListColumn::Preview), server.Url("/files/01.bin"));
    EXPECT_EQ(app.gListRows.GetCellText(1, ListColumn::Preview), server.Url("/files/04.bin"));
    // Each address shows the name and folder it will be saved as.
    EXPECT_EQ(app.gListRows.Place(1).value().name, "04.bin");
    EXPECT_EQ(app.gListRows.FullPath(1), folder + "/04.bin");
    EXPECT_FALSE(fs::exists(folder));

    // With the end value at 2, the execute fetches just 1.bin and 4.bin. It then reloads the list
    // with the saved files, so both the run signal and the load signal are awaited.
    Find<QLineEdit>(panel, "编辑框结束值")->setText("2");
    QSignalSpy loaded(&list.Runner(), &ListLoadRunner::finished);
    area.OnBatchToolbarButton(1);
    ASSERT_TRUE(finished.wait(kWaitMs));
    ASSERT_TRUE(loaded.wait(kWaitMs));
    ASSERT_EQ(app.gListRows.RowCount(), 2u);
    EXPECT_EQ(app.gListRows.FullPath(0), folder + "/1.bin");
    EXPECT_EQ(app.gListRows.FullPath(1), folder + "/4.bin");
    EXPECT_TRUE(fs::exists(folder + "/4.bin"));

    QSignalSpy undone(&area, &BatchTaskArea::undoFinished);
    // Toolbar button 2 undoes the run, removing the saved files and the folder that was made for
    // them, without any message box.
    area.ToolbarButton(2)->trigger();
    ASSERT_TRUE(undone.wait(kWaitMs));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(notices.Boxes().empty());
}

}  // namespace
}  // namespace varnel
