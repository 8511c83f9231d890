/*
 * Checks the path transfer and create panels, then runs their registered tasks end to end. Each
 * panel test drives radios, ticks and the dialog buttons. It checks which controls become usable
 * and which parameters a run gets. It then saves the section under fixed key names and loads it
 * into a fresh panel. The Area fixture registers the file tasks with auto-preview off, loads paths
 * into the list, and runs preview, execute and undo through the toolbar. Each run test copies the
 * work tree aside first, so that after undo the tree must match that copy.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/app_globals.h"
#include "filelist/ui/file_list_panel.h"
#include "filetasks/ui/create_panel.h"
#include "filetasks/ui/file_task_registrations.h"
#include "filetasks/ui/path_transfer_panel.h"
#include "runs/ui/batch_task_area.h"
#include "runs/ui/task_box.h"
#include "settings/ini_document.h"
#include "support/file_bytes.h"
#include "support/notice_recorder.h"
#include "support/panel_test.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::Find;
using testing::kWaitMs;

TEST(PathTransferPanel, RadiosGiveTheModeAndEveryControlIsKept) {
    testing::TestApplication();
    testing::TempDir dir;
    std::string askedPrompt;
    // The picker records the prompt and the start folder joined by a bar, then returns a fixed
    // folder.
    PathTransferPanel first(nullptr, nullptr, [&](const std::string& prompt, const std::string& start) {
        askedPrompt = prompt + "|" + start;
        return std::string("/chosen");
    });
    // At design Copy is chosen, and the relative path tick is usable only in the starter script
    // mode.
    EXPECT_EQ(first.CurrentParameters().mode, PathMode::Copy);
    EXPECT_EQ(first.CurrentParameters().newFolder, kDefaultNewFolder);
    EXPECT_FALSE(Find<QCheckBox>(first, "选择框相对路径")->isEnabled());
    // The order ends on the starter script so that mode is the one saved. Copy comes after Move,
    // so each of the five clicks chooses an unchosen radio and asks for one preview.
    const struct {
        const char* radio;
        PathMode mode;
    } radios[] = {
        {"单选框移动到", PathMode::Move},           {"单选框仅生成目录", PathMode::FoldersOnly},
        {"单选框创建Lnk", PathMode::Shortcut},      {"单选框复制到", PathMode::Copy},
        {"单选框创建Bat", PathMode::StarterScript},
    };
    QSignalSpy changed(&first, &TaskPanel::parametersChanged);
    for (const auto& r : radios) {
        Find<QRadioButton>(first, r.radio)->click();
        // A run built for execution must carry the mode of the radio just clicked.
        EXPECT_EQ(first.MakeParams(RunMode::Execute)->mode, r.mode) << r.radio;
        EXPECT_EQ(Find<QCheckBox>(first, "选择框相对路径")->isEnabled(), r.mode == PathMode::StarterScript);
    }
    EXPECT_EQ(changed.count(), 5);
    Find<QCheckBox>(first, "选择框相对路径")->click();
    Find<QPushButton>(first, "按钮编辑新目录")->click();
    // The picker starts from the current new folder, which is still the design value here.
    EXPECT_EQ(askedPrompt, std::string("选择新目录路径（可作为配合元符的模板）：|") + kDefaultNewFolder);
    EXPECT_EQ(Find<QLineEdit>(first, "编辑框新目录")->text().toStdString(), "/chosen");

    testing::Store(first, dir / "s.ini", "批量路径", true);
    // One key is written per radio, followed by the relative path and the new folder.
    EXPECT_EQ(testing::SectionKeys(testing::FileBytes(dir / "s.ini"), "批量路径"),
              (std::vector<std::string>{"移动到", "复制到", "仅生成目录", "创建Lnk", "创建Bat", "相对路径", "新目录"}));
    PathTransferPanel second(nullptr);
    testing::Store(second, dir / "s.ini", "批量路径", false);
    const PathTaskParams p = second.CurrentParameters();
    EXPECT_EQ(p.mode, PathMode::StarterScript);
    EXPECT_FALSE(p.relativePath);
    EXPECT_EQ(p.newFolder, "/chosen");
    // The loaded starter script mode makes the relative path tick usable again, as the radio
    // would.
    EXPECT_TRUE(Find<QCheckBox>(second, "选择框相对路径")->isEnabled());
}

TEST(CreatePanel, MethodsListsAndTheLimitQuestion) {
    testing::TestApplication();
    testing::NoticeRecorder notices;
    testing::TempDir dir;
    std::vector<std::string> prompts;
    // The editor stub answers two lines when it opens empty, and otherwise appends a line c to
    // what it was given. A second open of the same list therefore shows whether it started from
    // the kept text.
    const auto ask = [&](InputDialogParams params) {
        prompts.push_back(params.prompt);
        return InputDialogResult{true, params.initialText.empty() ? "a.txt\r\nb.txt" : params.initialText + "\r\nc"};
    };
    CreatePanel first(nullptr, nullptr, ask);
    CreateTaskParams p = first.CurrentParameters();
    EXPECT_EQ(p.method, CreateMethod::ThisToThat);
    EXPECT_TRUE(p.createFile);
    EXPECT_EQ(p.dynamicLimit, 50);
    EXPECT_TRUE(Find<QPushButton>(first, "按钮此列表")->isEnabled());
    EXPECT_FALSE(Find<QPlainTextEdit>(first, "编辑框绝对路径")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(first, "编辑框动态上限")->isEnabled());

    QSignalSpy changed(&first, &TaskPanel::parametersChanged);
    // Each of the three dialog answers asks for one preview.
    Find<QPushButton>(first, "按钮此列表")->click();
    Find<QPushButton>(first, "按钮彼列表")->click();
    Find<QPushButton>(first, "按钮彼列表")->click();  // starts from the kept text
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_TRUE(prompts[0].starts_with("【此列表】"));
    EXPECT_TRUE(prompts[1].starts_with("【彼列表】"));
    EXPECT_EQ(changed.count(), 3);
    p = first.CurrentParameters();
    // The CRLF-separated answer is split into one item per line.
    EXPECT_EQ(p.sourceItems, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(p.targetFolders, (std::vector<std::string>{"a.txt", "b.txt", "c"}));

    // Dynamic paths close the list buttons and open the limit edit.
    Find<QRadioButton>(first, "单选框动态路径")->click();
    Find<QRadioButton>(first, "单选框创建目录")->click();
    EXPECT_FALSE(Find<QPushButton>(first, "按钮此列表")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(first, "编辑框动态上限")->isEnabled());
    Find<QLineEdit>(first, "编辑框动态路径")->setText("/x/f*");
    // The fraction is dropped, so the limit is 20000, which the existing comment treats as above
    // the cap.
    Find<QLineEdit>(first, "编辑框动态上限")->setText("20000.9");
    // Above the cap an execute or full preview asks; an auto-preview does not.
    notices.answer = kAnswerNo;
    // A No answer to the limit question stops the execute.
    EXPECT_FALSE(first.MakeParams(RunMode::Execute));
    notices.answer = kAnswerYes;
    // After a Yes, the full preview uses the typed limit as its cap. The auto-preview asks nothing
    // and stays at kDynamicLimitCap, so only two questions were asked, both with the same text.
    p = *first.MakeParams(RunMode::FullPreview);
    EXPECT_EQ(p.dynamicLimit, 20000);
    EXPECT_EQ(p.dynamicCap, 20000);
    EXPECT_EQ(first.MakeParams(RunMode::AutoPreview)->dynamicCap, kDynamicLimitCap);
    EXPECT_EQ(notices.Boxes(), (std::vector<std::string>{DynamicLimitQuestion(20000), DynamicLimitQuestion(20000)}));
    // The absolute paths are kept even though their radio is not chosen.
    Find<QPlainTextEdit>(first, "编辑框绝对路径")->setPlainText("/p/1\n/p/2");

    testing::Store(first, dir / "s.ini", "批量创建", true);
    EXPECT_EQ(testing::SectionKeys(testing::FileBytes(dir / "s.ini"), "批量创建"),
              (std::vector<std::string>{"创建文件", "创建目录", "创建方式", "此列表", "彼列表", "绝对路径", "动态路径",
                                        "动态上限"}));
    const std::string ini = testing::FileBytes(dir / "s.ini");
    // Lists are saved joined by three semicolons, and the dynamic paths method is stored as 2.
    EXPECT_NE(ini.find("此列表=a.txt;;;b.txt"), std::string::npos) << ini;
    EXPECT_NE(ini.find("创建方式=2"), std::string::npos) << ini;
    CreatePanel second(nullptr);
    testing::Store(second, dir / "s.ini", "批量创建", false);
    p = second.CurrentParameters();
    EXPECT_EQ(p.method, CreateMethod::DynamicPaths);
    EXPECT_FALSE(p.createFile);
    // The source list reads back with CRLF between its items.
    EXPECT_EQ(second.SourceListText(), "a.txt\r\nb.txt");
    EXPECT_EQ(p.absolutePaths, (std::vector<std::string>{"/p/1", "/p/2"}));
    EXPECT_EQ(p.dynamicTemplate, "/x/f*");
    EXPECT_TRUE(Find<QLineEdit>(second, "编辑框动态路径")->isEnabled());
}

// The area as the window holds it, with the file tasks registered.
struct Area {
    // Sets the settings file, registers the file tasks and finishes creating the area. It then
    // turns auto-preview off so that only explicit runs change the list.
    explicit Area(const std::string& settingsFile) {
        app.gSettings->SetFile(settingsFile);
        RegisterFileTasks(area);
        area.BatchTaskAreaCreated();
        area.ToggleAutoPreview();  // off: only the runs below
    }
    // Selects a task under its group in the task box and returns the panel the area shows for it.
    QWidget& Choose(const char* item) {
        box.setCurrentItem(box.FindItem({"综合任务", QString::fromUtf8(item)}));
        return *area.CurrentPanel();
    }
    void Load(std::vector<std::string> paths) {
        QSignalSpy loaded(&list.Runner(), &ListLoadRunner::finished);
        ASSERT_TRUE(list.LoadPathsIntoList(std::move(paths), true));
        ASSERT_TRUE(loaded.wait(kWaitMs));
    }
    // A run through the toolbar (0 preview, 1 execute); an execute's list load is waited for.
    void Run(int button, bool waitForLoad) {
        QSignalSpy finished(&area, &BatchTaskArea::runFinished);
        QSignalSpy loaded(&list.Runner(), &ListLoadRunner::finished);
        area.OnBatchToolbarButton(button);
        ASSERT_TRUE(finished.wait(kWaitMs));
        if (waitForLoad) {
            // The load may already have finished while the run was awaited, so the count is
            // checked before waiting.
            ASSERT_TRUE(loaded.count() > 0 || loaded.wait(kWaitMs));
        }
    }
    void Undo() {
        QSignalSpy undone(&area, &BatchTaskArea::undoFinished);
        area.ToolbarButton(2)->trigger();
        ASSERT_TRUE(undone.wait(kWaitMs));
    }
    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        for (std::size_t row = 0; row < app.gListRows.RowCount(); ++row) paths.push_back(app.gListRows.FullPath(row));
        return paths;
    }

    // Members are built in declaration order. The list needs app and filters, and the area needs
    // app, list and box, so this order must stay.
    AppGlobals app;
    FilterBar filters;
    FileListPanel list{app, filters};
    TaskBox box;
    BatchTaskArea area{app, list, box};
};

// Only the folders: the list then shows the folders made, and undo takes them away.
TEST(PathTaskRegistration, FoldersOnlyListsTheFoldersAndUndoes) {
    testing::TestApplication();
    testing::NoticeRecorder notices;
    testing::TempDir dir;
    const std::string work = dir / "work";
    fs::create_directories(work);
    std::ofstream(work + "/a.txt") << "a";
    std::ofstream(work + "/b.txt") << "b";
    // A copy of the work tree is kept, so that undo can be checked against it.
    testing::CopyTreeAside(work, dir / "before");
    Area a(dir / "s.ini");
    QWidget& panel = a.Choose("路径");
    Find<QRadioButton>(panel, "单选框仅生成目录")->click();
    // The template gives the folders out/a and out/b for a.txt and b.txt, as the listed paths
    // show.
    Find<QLineEdit>(panel, "编辑框新目录")->setText(QString::fromStdString(work + "/out/#主名"));
    a.Load({work + "/a.txt", work + "/b.txt"});
    a.Run(1, true);
    EXPECT_TRUE(fs::is_directory(work + "/out/b"));
    EXPECT_EQ(a.Paths(), (std::vector<std::string>{work + "/out/a", work + "/out/b"}));
    a.Undo();
    testing::ExpectSameTree(dir / "before", work);
    EXPECT_TRUE(notices.Notices().empty());
}

// The create task replaces the list: a preview by what would be made (nothing on
// disk), an execute by what was made; undo takes only that away.
TEST(PathTaskRegistration, CreateReplacesTheListAndUndoes) {
    testing::TestApplication();
    testing::NoticeRecorder notices;
    testing::TempDir dir;
    const std::string work = dir / "work";
    fs::create_directories(work);
    std::ofstream(work + "/listed.txt") << "x";
    testing::CopyTreeAside(work, dir / "before");
    Area a(dir / "s.ini");
    QWidget& panel = a.Choose("创建");
    Find<QRadioButton>(panel, "单选框绝对路径")->click();
    Find<QPlainTextEdit>(panel, "编辑框绝对路径")
        ->setPlainText(QString::fromStdString(work + "/new/one.txt\n" + work + "/two.txt"));
    a.Load({work + "/listed.txt"});

    // A preview replaces the list with the paths that would be made and shows each one in the
    // Preview column. The disk stays as it was.
    a.Run(0, false);
    EXPECT_EQ(a.Paths(), (std::vector<std::string>{work + "/new/one.txt", work + "/two.txt"}));
    EXPECT_EQ(a.app.gListRows.GetCellText(1, ListColumn::Preview), work + "/two.txt");
    testing::ExpectSameTree(dir / "before", work);

    // The execute makes the files, replaces the list with them and clears the Preview column. Undo
    // then removes only what it made, leaving listed.txt in place.
    a.Run(1, true);
    EXPECT_TRUE(fs::exists(work + "/new/one.txt"));
    EXPECT_EQ(a.Paths(), (std::vector<std::string>{work + "/new/one.txt", work + "/two.txt"}));
    EXPECT_EQ(a.app.gListRows.GetCellText(1, ListColumn::Preview), "");
    a.Undo();
    testing::ExpectSameTree(dir / "before", work);
    EXPECT_TRUE(notices.Notices().empty());
}

}  // namespace
}  // namespace varnel
