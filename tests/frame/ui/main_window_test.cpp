#include "frame/ui/main_window.h"

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/app_globals.h"
#include "dirtree/ui/directory_tree_model.h"
#include "dirtree/ui/directory_tree_view.h"
#include "filelist/ui/extended_filter_window.h"
#include "filelist/ui/file_list_panel.h"
#include "filelist/ui/file_list_view.h"
#include "filelist/ui/filter_bar.h"
#include "frame/ui/about_window.h"
#include "frame/ui/main_menus.h"
#include "frame/ui/main_status_bar.h"
#include "frame/ui/main_toolbar.h"
#include "frame/ui/splitter_bar.h"
#include "id3/id3v2_tag.h"
#include "id3/lyrics.h"
#include "jobs/ui/control_panel.h"
#include "jobs/ui/power_menu.h"
#include "platform/ui/qt_user_notifier.h"
#include "renames/ui/common_rename_panel.h"
#include "runs/ui/batch_task_area.h"
#include "runs/ui/run_progress_bar.h"
#include "runs/ui/task_box.h"
#include "settings/ini_document.h"
#include "settings/ui/notice_popup.h"
#include "support/folder_picker_answer.h"
#include "support/notice_recorder.h"
#include "support/qt_app.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tree_state.h"
#include "support/undo_kinds.h"
#include "tools/ui/list_report_commands.h"
#include "tools/ui/tool_windows.h"

namespace varnel {
namespace {

using testing::NoticeRecorder;
using testing::ScopedEnv;
using testing::TempDir;

// Upper bound in milliseconds for each wait on a window event or worker result; the slow worker
// cases below wait three times this, 60,000 ms.
constexpr int kWindowWaitMs = 20000;

// A window over a temporary home: its settings, tree file and send-to entry stay
// in the folder; notices are recorded.
struct MainWindowTest : ::testing::Test {
    MainWindowTest() {
        testing::TestApplication();
        // HOME and the three XDG roots are redirected before AppGlobals is constructed a few lines
        // down, so settings, data and cache paths derived from them land inside dir.
        env.Set("HOME", dir.Path());
        env.Set("XDG_CONFIG_HOME", dir / "config");
        env.Set("XDG_DATA_HOME", dir / "data");
        env.Set("XDG_CACHE_HOME", dir / "cache");
        // files holds every folder the tests list; UpGoesToTheParentFolderAndLoadsIt relies on it
        // containing nothing but what the test itself puts there.
        std::filesystem::create_directories(dir / "files");
        app = std::make_unique<AppGlobals>();
        window = std::make_unique<MainWindow>(*app, notifier);
        // The tree is rebuilt once after construction, before any test navigates it; the Alt query
        // is replaced by a read of altHeld, so a test can make the tree act as if Alt were held
        // just by setting the flag.
        window->Tree().RebuildTree();
        window->Tree().SetAltQuery([this] { return altHeld; });
        // A fixed 1000 by 700 size gives layout checks such as the splitter drag and the centred
        // control panel the same starting geometry in every test.
        window->resize(1000, 700);
    }
    ~MainWindowTest() override {
        // The window was built over *app and notifier, so it is destroyed first; both go before
        // env and dir, which are declared earlier and so destroyed later, letting the window's
        // teardown still see the temporary home.
        window.reset();
        app.reset();
    }

    // Creates files/<name> under dir holding `files` one-byte files named <name><i>.txt, so
    // Folder("a", 3) makes a0.txt, a1.txt and a2.txt, and files = 0 leaves the folder empty;
    // returns the folder's full path.
    std::string Folder(const std::string& name, int files = 1) {
        const std::string folder = dir / ("files/" + name);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < files; ++i) dir.Write("files/" + name + "/" + name + std::to_string(i) + ".txt", "x");
        return folder;
    }
    // Finds a menu item by its caption; it can return null, which is why the design test asserts
    // before using the result.
    QAction* Item(const char* caption) { return window->Menus().Item(caption); }
    // Runs `start` and waits for the list load it begins to end.
    bool Loads(const std::function<void()>& start) {
        // The spy is attached before start runs, so a load that finishes synchronously inside
        // start is still counted; checking the count first avoids waiting the full timeout for a
        // signal already emitted. Returns false only on timeout.
        QSignalSpy finished(&window->FileList(), &FileListPanel::loadFinished);
        start();
        return finished.count() > 0 || finished.wait(kWindowWaitMs);
    }
    bool LoadFolder(const std::string& folder) {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return from the enclosing
        // function and cannot be used in one that returns bool; a failed navigation is still
        // reported and the load is still attempted.
        EXPECT_TRUE(window->Tree().GoToPath(folder, true));
        return Loads([this] { window->ReadTreeIntoList(); });
    }
    std::vector<std::string> ListedNames() {
        // Names are taken in the row order of the shared row store, so the vectors compared in the
        // tests encode both membership and order.
        std::vector<std::string> names;
        for (std::size_t row = 0; row < app->gListRows.RowCount(); ++row)
            names.push_back(app->gListRows.Place(row).value().name);
        return names;
    }
    QModelIndex TreeIndex(const std::string& path) {
        // Makes the folder the tree's current item and returns its index;
        // TreeSelectionsLoadOnlyByMouseAndOnlyWhenAsked uses this to gather indexes without
        // loading anything into the list.
        window->Tree().GoToPath(path, true, true);
        return window->Tree().currentIndex();
    }

    // Declared first, so it is destroyed last, after every other member including the window.
    TempDir dir;
    ScopedEnv env;
    // Receives the message boxes and notices the tests assert on; its answer field sets the reply
    // a question box gets, as in the cancelled-close test.
    NoticeRecorder recorder;
    QtUserNotifier notifier;
    std::unique_ptr<AppGlobals> app;
    std::unique_ptr<MainWindow> window;
    // Read by the tree's Alt query installed in the constructor;
    // TreeSelectionsLoadOnlyByMouseAndOnlyWhenAsked sets it around clicks that must check a folder
    // without loading it.
    bool altHeld = false;
};

// One designed menu entry: the object name of the menu holding it, the caption its text must start
// with, and the key text MainMenus::ShownKey must return, empty for an item with no key.
struct DesignedItem {
    const char* menu;
    const char* caption;
    const char* key;
};

// Every item of the menus with its designed key.
const DesignedItem kDesignedItems[] = {
    {"文件", "打开", "Ctrl+O"},
    {"文件", "打开上级", "Ctrl+S"},
    {"文件", "读目录树", "F5"},
    {"文件", "进入子层", "F6"},
    {"文件", "重命名", "F2"},
    {"文件", "批量任务...", "Ctrl+P"},
    {"文件", "移动到...", "F7"},
    {"文件", "复制到...", "F8"},
    {"文件", "删除", "Del"},
    {"文件", "删除(回收站可见)", "Ctrl+H"},
    {"文件", "创建快捷方式...", "Ctrl+K"},
    {"文件", "新建目录", "Ctrl+N"},
    {"文件", "复制文件路径", "F9"},
    {"更多复制", "完整路径", "F9"},
    {"更多复制", "文件名称列", "Ctrl+F1"},
    {"更多复制", "预览专区列", "Ctrl+F2"},
    {"更多复制", "文件类型列", "Ctrl+F3"},
    {"更多复制", "文件属性列", "Ctrl+F4"},
    {"更多复制", "创建时间列", "Ctrl+F5"},
    {"更多复制", "修改时间列", "Ctrl+F6"},
    {"更多复制", "访问时间列", "Ctrl+F7"},
    {"更多复制", "所属目录列", "Ctrl+F8"},
    {"更多复制", "全部列", "Ctrl+F9"},
    {"更多复制", "快捷方式指向(.Lnk)", "Ctrl+F10"},
    {"更多复制", "网页链接(.Url)", "Ctrl+F11"},
    {"更多复制", "网页标题(<title>)", "Ctrl+F12"},
    {"更多复制", "高级组合复制...", ""},
    {"文件", "移除列表", "F10"},
    {"文件", "清空列表", "Ctrl+Q"},
    {"文件", "选定全部", "Ctrl+A"},
    {"文件", "去除选定", "Ctrl+V"},
    {"文件", "逆向选定", "Ctrl+E"},
    {"文件", "过滤选定", "Ctrl+G"},
    {"更多", "修改网页标题", "F11"},
    {"更多", "提取歌词", "F12"},
    {"更多", "列表发送到...", ""},
    {"列定义", "预览专区", ""},
    {"列定义", "文件大小", ""},
    {"列定义", "文件类型", ""},
    {"列定义", "文件属性", ""},
    {"列定义", "创建时间", ""},
    {"列定义", "修改时间", ""},
    {"列定义", "访问时间", ""},
    {"列定义", "所属目录", ""},
    {"列宽", "自动调节", ""},
    {"列宽", "立即调节", ""},
    {"图标", "内置图标", ""},
    {"图标", "系统图标", ""},
    {"图标", "大图标(32x32)", ""},
    {"图标", "小图标(16x16)", ""},
    {"列定义", "时间列格式...", ""},
    {"视图", "查找...", "Ctrl+F"},
    {"视图", "查找下一个", "F3"},
    {"视图", "显示工具条", ""},
    {"视图", "显示目录树", ""},
    {"视图", "显示状态条", ""},
    {"视图", "保持前端", ""},
    {"导入导出", "导入列表_选择文本文件...", ""},
    {"导入导出", "导入列表_直接输入文本...", ""},
    {"导入导出", "导出列表...", ""},
    {"导入导出", "高级导出列表...", ""},
    {"导入导出", "打印列表框...", ""},
    {"设置", "右键 发送到 菜单", ""},
    {"文件内容预览", "图像(Gif|Jpg|Bmp|Ico|Cur)", ""},
    {"文件内容预览", "音频(Mp3|Mid|Wav)", ""},
    {"文件内容预览", "文本(自定义格式)", ""},
    {"文件内容预览", "定义文本格式...", ""},
    {"音频选项", "重复播放", ""},
    {"音频选项", "立即停止播放", "F4"},
    {"音乐 Id3 预览", "预览v1", ""},
    {"音乐 Id3 预览", "预览v2", ""},
    {"音乐 Id3 预览", "互补预览", ""},
    {"音乐 Id3 预览", "自动显示歌词", ""},
    {"音乐 Id3 预览", "立即显示歌词", ""},
    {"拖放列表时", "根据遍历设置输入", ""},
    {"拖放列表时", "直接输入单层列表", ""},
    {"目录树 触发输入", "单击", ""},
    {"目录树 触发输入", "双击", ""},
    {"列表框 双击目录", "资源管理器中打开", ""},
    {"列表框 双击目录", "载入子列表", ""},
    {"排序菜单", "按预置型排序", ""},
    {"排序菜单", "按数值型排序", ""},
    {"排序菜单", "按文本型排序", ""},
    {"排序菜单", "按日期型排序", ""},
    {"排序菜单", "按逻辑型排序", ""},
    {"排序菜单", "按增强型数值排序", ""},
    {"排序菜单", "设定增强参数", ""},
    {"排序菜单", "按文本长度", ""},
    {"排序菜单", "按图标排序", ""},
    {"帮助", "检查更新...", ""},
    {"帮助", "关于...", ""},
    {"帮助", "退出", ""},
};

// For each designed entry the item must exist, begin with its caption, show its key and sit in its
// menu; the set then collects the distinct actions found.
TEST_F(MainWindowTest, EveryMenuItemCarriesItsCaptionAndKey) {
    std::set<QAction*> designed;
    for (const DesignedItem& d : kDesignedItems) {
        SCOPED_TRACE(d.caption);
        QAction* item = Item(d.caption);
        ASSERT_NE(item, nullptr);
        designed.insert(item);
        // startsWith rather than equality, since item texts carry a mnemonic suffix and, for some,
        // a tab and key text, as 完整路径(&F)\tF9 shows in the mnemonic test.
        EXPECT_TRUE(item->text().startsWith(QString::fromUtf8(d.caption)));
        EXPECT_EQ(MainMenus::ShownKey(*item), QString::fromLatin1(d.key));
        QMenu* menu = window->Menus().Menu(d.menu);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(item));
    }
    // If two designed entries resolved to one action the set would shrink, so equal sizes mean a
    // one-to-one match between the table and the menus.
    EXPECT_EQ(designed.size(), window->Menus().Items().size());  // nothing beyond the design

    // The bar shows five menus; 文件 is the list's.
    QStringList bar;
    for (QAction* action : window->menuBar()->actions()) bar << action->text();
    // Compared as a whole list, so the order of the titles and their mnemonic suffixes both count.
    EXPECT_EQ(bar, (QStringList{"列定义(&C)", "视图(&V)", "导入导出(&I)", "设置(&S)", "帮助(&H)"}));
    // F9 acts only on 复制文件路径; 完整路径 shows it in its text.
    EXPECT_TRUE(Item("完整路径")->shortcut().isEmpty());
    EXPECT_EQ(Item("复制文件路径")->shortcut(), QKeySequence(Qt::Key_F9));
}

TEST_F(MainWindowTest, NoTwoActionsShareAKeyAndTheListKeysActOnlyInTheList) {
    // The list's keys live inside the window, so one set of keys covers both contexts.
    std::map<QString, QString> owners;
    // Walks every QAction under the window, menus and toolbars alike, keyed by the shortcut's
    // text; a key already present in owners means two actions claim it.
    for (QAction* item : window->findChildren<QAction*>()) {
        if (item->shortcut().isEmpty()) continue;
        const QString key = item->shortcut().toString();
        // GoogleTest evaluates the streamed message only when the expectation fails, so
        // owners[key] there reads an existing entry and never inserts one.
        EXPECT_FALSE(owners.contains(key))
            << key.toStdString() << " on " << item->objectName().toStdString() << " and " << owners[key].toStdString();
        owners[key] = item->objectName();
    }
    std::vector<QAction*> listItems;
    // The list view itself carries 删除, so with a widget-with-children context its key fires only
    // while focus is in the list or below it, whereas 查找... keeps a window-wide context.
    for (QAction* item : window->FileList().View().actions()) listItems.push_back(item);
    EXPECT_TRUE(std::find(listItems.begin(), listItems.end(), Item("删除")) != listItems.end());
    EXPECT_EQ(Item("删除")->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(Item("移除列表")->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(Item("查找...")->shortcutContext(), Qt::WindowShortcut);

    // F10 (移除列表) typed in the filter box leaves the list alone; in the list it removes.
    Folder("a", 3);
    // Three rows, a0.txt to a2.txt, give the removal below a count to change: 3 before, 2 after.
    ASSERT_TRUE(LoadFolder(dir / "files/a"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    // Qt shortcuts fire only in the active window, so the window is made active before any key is
    // sent.
    QApplication::setActiveWindow(window.get());
    auto* filterText = window->Filters().findChild<QLineEdit*>(QString::fromUtf8("编辑框过滤文本"));
    FileListView& list = window->FileList().View();
    list.selectRow(0);
    // A disabled widget cannot take focus, so the filter box is enabled first; F10 typed there
    // must find no shortcut, since the box is not inside the list view.
    filterText->setEnabled(true);
    filterText->setFocus();
    QTest::keyClick(filterText, Qt::Key_F10);
    EXPECT_EQ(app->gListRows.RowCount(), 3u);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_F10);
    // In the list, F10 removes the selected row 0, leaving 2 rows, and the message part at index 3
    // of the status bar reports completion.
    EXPECT_EQ(app->gListRows.RowCount(), 2u);
    EXPECT_EQ(window->StatusPartText(3), QString::fromUtf8("执行完毕"));
}

TEST_F(MainWindowTest, EachListKeyRunsItsCommand) {
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    };
    // The key and modifiers sent to the focused list, and the object name of the single action it
    // must reach; Ctrl+F5 and plain F5, for example, must reach different items.
    const KeyCase kKeys[] = {
        {Qt::Key_O, Qt::ControlModifier, "打开"},
        {Qt::Key_S, Qt::ControlModifier, "打开上级"},
        {Qt::Key_P, Qt::ControlModifier, "批量任务..."},
        {Qt::Key_H, Qt::ControlModifier, "删除(回收站可见)"},
        {Qt::Key_K, Qt::ControlModifier, "创建快捷方式..."},
        {Qt::Key_N, Qt::ControlModifier, "新建目录"},
        {Qt::Key_F1, Qt::ControlModifier, "文件名称列"},
        {Qt::Key_F2, Qt::ControlModifier, "预览专区列"},
        {Qt::Key_F3, Qt::ControlModifier, "文件类型列"},
        {Qt::Key_F4, Qt::ControlModifier, "文件属性列"},
        {Qt::Key_F5, Qt::ControlModifier, "创建时间列"},
        {Qt::Key_F6, Qt::ControlModifier, "修改时间列"},
        {Qt::Key_F7, Qt::ControlModifier, "访问时间列"},
        {Qt::Key_F8, Qt::ControlModifier, "所属目录列"},
        {Qt::Key_F9, Qt::ControlModifier, "全部列"},
        {Qt::Key_F10, Qt::ControlModifier, "快捷方式指向(.Lnk)"},
        {Qt::Key_F11, Qt::ControlModifier, "网页链接(.Url)"},
        {Qt::Key_F12, Qt::ControlModifier, "网页标题(<title>)"},
        {Qt::Key_Q, Qt::ControlModifier, "清空列表"},
        {Qt::Key_A, Qt::ControlModifier, "选定全部"},
        {Qt::Key_V, Qt::ControlModifier, "去除选定"},
        {Qt::Key_E, Qt::ControlModifier, "逆向选定"},
        {Qt::Key_G, Qt::ControlModifier, "过滤选定"},
        {Qt::Key_F5, Qt::NoModifier, "读目录树"},
        {Qt::Key_F6, Qt::NoModifier, "进入子层"},
        {Qt::Key_F2, Qt::NoModifier, "重命名"},
        {Qt::Key_F7, Qt::NoModifier, "移动到..."},
        {Qt::Key_F8, Qt::NoModifier, "复制到..."},
        {Qt::Key_Delete, Qt::NoModifier, "删除"},
        {Qt::Key_F9, Qt::NoModifier, "复制文件路径"},
        {Qt::Key_F10, Qt::NoModifier, "移除列表"},
        {Qt::Key_F11, Qt::NoModifier, "修改网页标题"},
        {Qt::Key_F12, Qt::NoModifier, "提取歌词"},
        {Qt::Key_Return, Qt::NoModifier, "打开"},
        {Qt::Key_Enter, Qt::KeypadModifier, "打开"},
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    FileListView& list = window->FileList().View();
    list.setFocus();
    // The commands themselves are not run here: only which one a key reaches. Enter
    // reaches 打开 through the list, so the list's own link to the item stays.
    std::vector<QAction*> items;
    for (QAction* item : list.actions()) {
        // Actions that only open a submenu are left alone; every other action has all its
        // triggered receivers removed, so no command runs, and a recorder takes their place.
        if (item->menu() != nullptr) continue;
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        items.push_back(item);
    }
    std::vector<QString> reached;
    for (QAction* item : items) {
        // Each trigger appends the action's object name, so a key reaching two actions, or one
        // action twice, shows up as a longer vector.
        QObject::connect(item, &QAction::triggered, [&reached, item] { reached.push_back(item->objectName()); });
    }
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.command);
        reached.clear();
        QTest::keyClick(&list, c.key, c.modifiers);
        // Exactly one name must arrive per key; an empty vector means the key reached nothing in
        // the list's context.
        EXPECT_EQ(reached, std::vector<QString>{QString::fromUtf8(c.command)});
    }
}

TEST_F(MainWindowTest, DesignedChecksAndTheCommandsThatWork) {
    // Object names of the items checked by default; every menu item outside this set must start
    // unchecked.
    const std::set<std::string> checked = {"预览专区",
                                           "所属目录",
                                           "自动调节",
                                           "内置图标",
                                           "大图标(32x32)",
                                           "显示工具条",
                                           "显示目录树",
                                           "显示状态条",
                                           "批量任务...",
                                           "图像(Gif|Jpg|Bmp|Ico|Cur)",
                                           "音频(Mp3|Mid|Wav)",
                                           "文本(自定义格式)",
                                           "重复播放",
                                           "互补预览",
                                           "自动显示歌词",
                                           "右键 发送到 菜单",
                                           "单击",
                                           "直接输入单层列表",
                                           "载入子列表"};
    for (QAction* item : window->Menus().Items()) {
        const std::string caption = item->objectName().toStdString();
        // The object name serves as the caption here, so the set's entries, which have no mnemonic
        // suffixes, are matched against object names.
        EXPECT_EQ(item->isChecked(), checked.contains(caption)) << caption;
    }
    // Every command of the menus has its work.
    for (QAction* item : window->Menus().Items()) EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    for (const char* caption : {"读目录树",
                                "进入子层",
                                "批量任务...",
                                "移除列表",
                                "清空列表",
                                "选定全部",
                                "去除选定",
                                "逆向选定",
                                "过滤选定",
                                "预览专区",
                                "立即调节",
                                "显示目录树",
                                "保持前端",
                                "右键 发送到 菜单",
                                "单击",
                                "关于...",
                                "退出",
                                "时间列格式...",
                                "查找...",
                                "查找下一个",
                                "按预置型排序",
                                "按增强型数值排序",
                                "设定增强参数",
                                "按图标排序",
                                "打开",
                                "打开上级",
                                "移动到...",
                                "复制到...",
                                "删除",
                                "删除(回收站可见)",
                                "创建快捷方式...",
                                "新建目录",
                                "修改网页标题",
                                "重命名",
                                "复制文件路径",
                                "完整路径",
                                "列表发送到...",
                                "导入列表_选择文本文件...",
                                "导出列表...",
                                "高级导出列表...",
                                "高级组合复制...",
                                "提取歌词",
                                "立即显示歌词",
                                "打印列表框...",
                                "检查更新..."}) {
        EXPECT_TRUE(Item(caption)->isEnabled()) << caption;
    }
    // Toolbar buttons follow their menu items.
    EXPECT_TRUE(window->Toolbar().Button(kDeleteSlot)->isEnabled());
    EXPECT_TRUE(window->Toolbar().Button(kRemoveFromListSlot)->isEnabled());

    // A column check shows or hides its column; an exclusive pair keeps one checked.
    Item("文件大小")->trigger();
    // 文件大小 starts unchecked; one trigger turns the setting on and shows model column 2.
    EXPECT_TRUE(app->gMainSettings.columnSize);
    EXPECT_TRUE(window->FileList().View().IsColumnShown(2));
    // 系统图标 and 内置图标 form an exclusive pair: choosing 系统图标 clears builtInIcons and unchecks 内置图标.
    Item("系统图标")->trigger();
    EXPECT_FALSE(app->gMainSettings.builtInIcons);
    EXPECT_FALSE(Item("内置图标")->isChecked());
    Item("系统图标")->trigger();  // choosing the checked one again keeps it
    EXPECT_TRUE(Item("系统图标")->isChecked());
    // 双击 is the other half of the pair whose 单击 is checked by default, so choosing it clears
    // treeSingleClick.
    Item("双击")->trigger();
    EXPECT_FALSE(app->gMainSettings.treeSingleClick);
    EXPECT_TRUE(Item("双击")->isChecked());
}

TEST_F(MainWindowTest, ShowLyricsSaysWhenTheCurrentFileHasNone) {
    // No current row, then a file without a tag: the same message.
    Item("立即显示歌词")->trigger();
    // The first trigger above ran with no current row and must still give the no-lyrics box; songs
    // holds one untagged file, songs0.txt, which gives the second, identical box.
    const std::string folder = Folder("songs");
    ASSERT_TRUE(LoadFolder(folder));
    ASSERT_GT(app->gListRows.RowCount(), 0u);
    // Row 0 becomes current so the second trigger has a file to read.
    window->FileList().View().setCurrentIndex(window->FileList().Model().index(0, 0));
    Item("立即显示歌词")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.Boxes().size() >= 2; }, kWindowWaitMs));  // read on a worker
    EXPECT_EQ(recorder.Boxes(),
              (std::vector<std::string>{"该文件没有歌词或不是Mp3文件！", "该文件没有歌词或不是Mp3文件！"}));
    // Every kind of entry the undo history can hold has its restorer: the window
    // enters what every family enters.
    const std::vector<UndoKind> every = EveryUndoKind().Kinds();
    ASSERT_FALSE(every.empty());
    for (UndoKind kind : every) EXPECT_TRUE(app->gUndoFamilies.Has(kind)) << kind->name;
}

// 立即显示歌词 and 提取歌词 read the files on a worker: a pipe no one writes and a
// link to an endless device are refused unread and say what they are, a file whose
// tag declares 256 MB is read without holding the window, and nothing appears on
// disk but the lyrics saved.
TEST_F(MainWindowTest, LyricsAreReadOnAWorkerAndSpecialFilesSayWhatTheyAre) {
    // Both audio preview and automatic lyrics are cleared so that the row changes below leave the
    // counted boxes and notices to the explicit menu trigger alone.
    app->gMainSettings.previewAudio = false;
    app->gMainSettings.id3AutoLyrics = false;
    const std::string folder = dir / "files/songs";
    std::filesystem::create_directories(folder);
    // A FIFO with no writer: reading it would wait for a writer that never comes, so the case
    // passes only if the file is refused for its kind.
    ASSERT_EQ(::mkfifo((folder + "/pipe.mp3").c_str(), 0644), 0);
    // A symbolic link, so the name ends in .mp3 but resolves to a character device that yields
    // zeros without end.
    std::filesystem::create_symlink("/dev/zero", folder + "/zero.mp3");
    // The two-argument string constructor keeps all ten bytes, NULs included, which a plain
    // literal would cut at the first zero byte.
    dir.Write("files/songs/huge.mp3", std::string("ID3\x03\x00\x00\x7F\x7F\x7F\x7F", 10));
    // 300 << 20 is 314,572,800 bytes; resize_file pads the file with zero bytes after the ten-byte
    // header.
    std::filesystem::resize_file(folder + "/huge.mp3", std::uintmax_t{300} << 20);
    // 400 bytes of 0x55, to which WriteId3v2Tag then adds a tag whose only lyrics are 第一句.
    dir.Write("files/songs/song.mp3", std::string(400, '\x55'));
    Id3v2Tag tag;
    tag.lyrics = "第一句";
    ASSERT_TRUE(WriteId3v2Tag(folder + "/song.mp3", tag));
    // out receives the lyrics saved by 提取歌词; it lies outside the songs folder so that folder can
    // be compared with its earlier state.
    const std::string out = dir / "out";
    std::filesystem::create_directories(out);
    // A snapshot of the songs folder before any read, compared at the end to show the reads left
    // it unchanged.
    const auto before = testing::TreeState(folder);
    ASSERT_TRUE(LoadFolder(folder));
    // Returns the row whose name matches, or -1, which the ASSERT_GE below turns into a failure
    // rather than an out-of-range index.
    const auto rowOf = [this](const std::string& name) {
        for (std::size_t row = 0; row < app->gListRows.RowCount(); ++row) {
            if (app->gListRows.Place(row).value().name == name) return static_cast<int>(row);
        }
        return -1;
    };

    const std::string none = kNoLyricsText;
    // Each case gives a file name and the exact box text expected, built from kNoLyricsText plus,
    // for the special files, a CRLF and the file's kind.
    const struct {
        const char* name;
        std::string box;  // empty: the lyrics in a notice
    } cases[] = {
        {"pipe.mp3", none + "\r\n是命名管道，不是普通文件"},
        {"zero.mp3", none + "\r\n是设备，不是普通文件"},
        {"huge.mp3", none},
        {"song.mp3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        const int row = rowOf(c.name);
        ASSERT_GE(row, 0);
        // Each case makes its file's row current and then asks for its lyrics; recorder.Clear at
        // the top keeps the previous case's boxes out of the comparison.
        window->FileList().View().setCurrentIndex(window->FileList().Model().index(row, 0));
        Item("立即显示歌词")->trigger();
        EXPECT_TRUE(recorder.Boxes().empty());  // nothing is read on this thread
        if (!c.box.empty()) {
            // Three times the usual wait, 60 s, for the worker to finish and post its box.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !recorder.Boxes().empty(); }, kWindowWaitMs * 3));
            EXPECT_EQ(recorder.Boxes(), std::vector<std::string>{c.box});
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return CurrentNoticePopup() != nullptr; }, kWindowWaitMs * 3));
        EXPECT_EQ(CurrentNoticePopup()->ShownText(),  // the notice shows line breaks as they are
                  QString::fromStdString(LyricsNoticeText(folder + "/song.mp3", "第一句")).replace("\r\n", "\n"));
        // Finish ends the popup before the next case, and no box may have appeared alongside the
        // lyrics notice.
        CurrentNoticePopup()->Finish();
        EXPECT_TRUE(recorder.Boxes().empty());
    }

    // 提取歌词 over every row: only the song has lyrics to save.
    window->FileList().View().selectAll();
    // Every row is selected, so the pipe, the device link and the large file are offered to 提取歌词
    // too; the folder picker is answered in advance so the run needs no dialog.
    testing::AnswerFolderPicker(QString::fromStdString(out));
    Item("提取歌词")->trigger();
    // The run control must report inactive first, then the global pool must drain, and a final
    // processEvents delivers results queued back to this thread before out is listed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->gRunControl.IsActive(); }, kWindowWaitMs * 3));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWindowWaitMs * 3));
    QCoreApplication::processEvents();
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(out)) saved.push_back(entry.path().filename());
    // Only song.mp3 yields a file, named from its base name with .txt, and that file holds the
    // lyrics alone.
    EXPECT_EQ(saved, std::vector<std::string>{"song.txt"});
    EXPECT_EQ(dir.Read("out/song.txt"), "第一句");
    EXPECT_EQ(testing::TreeState(folder), before);
    EXPECT_TRUE(recorder.Boxes().empty());
}

TEST_F(MainWindowTest, PrintListOpensTheSettingsWindowWithTheListColumns) {
    Item("打印列表框...")->trigger();
    auto* settings = window->Report().SettingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), "打印预览设置");
    auto* columns = settings->findChild<QListWidget*>("显示列表框");
    ASSERT_NE(columns, nullptr);
    // One entry per model column, the first titled by the model's horizontal header, so the dialog
    // offers the list's own columns.
    EXPECT_EQ(columns->count(), window->FileList().Model().columnCount());
    EXPECT_EQ(columns->item(0)->text(),
              window->FileList().Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
    // The menu item again raises the same window.
    Item("打印列表框...")->trigger();
    // A second trigger brings back the window the first one made instead of making another.
    EXPECT_EQ(window->Report().SettingsWindow(), settings);
    settings->close();
}

TEST_F(MainWindowTest, TheToolbarHasItsTwentyFiveSlots) {
    MainToolbar& bar = window->Toolbar();
    // Of the 25 slots, 7 are separators and 5 of the remaining 18 are drop-down buttons, leaving
    // 13 plain buttons.
    const std::set<int> separators = {1, 4, 9, 12, 15, 20, 22};
    const std::set<int> dropDowns = {2, 7, 13, 14, 21};
    for (int index = 0; index < MainToolbar::kSlotCount; ++index) {
        SCOPED_TRACE(index);
        // A separator slot has an action but no button, so Button returns null for it.
        if (separators.contains(index)) {
            EXPECT_EQ(MainToolbar::SlotStyle(index), MainToolbar::Style::Separator);
            EXPECT_TRUE(bar.Slot(index)->isSeparator());
            EXPECT_EQ(bar.Button(index), nullptr);
            continue;
        }
        ASSERT_NE(bar.Button(index), nullptr);
        EXPECT_EQ(MainToolbar::SlotStyle(index),
                  dropDowns.contains(index) ? MainToolbar::Style::DropDown : MainToolbar::Style::Button);
        EXPECT_FALSE(bar.Button(index)->toolTip().isEmpty());
    }
    // The toolbar holds exactly one action per slot and no others.
    EXPECT_EQ(bar.actions().size(), MainToolbar::kSlotCount);
    EXPECT_EQ(bar.Button(kReadTreeSlot)->toolTip(),
              QString::fromUtf8("读勾选目录的子列表(目录树中)。点击小箭头可统计文件和文件夹数目"));
    EXPECT_EQ(bar.Button(kExitSlot)->toolTip(), QString::fromUtf8("退出Varnel更名！"));

    // Button 13 removes the selected rows; its arrow empties the list.
    Folder("a", 3);
    ASSERT_TRUE(LoadFolder(dir / "files/a"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->FileList().View().selectRow(1);
    // Clicked at (4, 4), well left of the arrow, the button removes only the selected row 1: 3
    // rows become 2.
    QTest::mouseClick(bar.Button(kRemoveFromListSlot), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(app->gListRows.RowCount(), 2u);
    // The cast relies on the remove slot being a drop-down slot, which the loop above checks.
    auto* arrow = static_cast<DropDownToolButton*>(bar.Button(kRemoveFromListSlot));
    // A press on the arrow's centre is enough; the arrow empties the list, taking 2 rows to 0.
    QTest::mousePress(arrow, Qt::LeftButton, {}, arrow->ArrowRect().center());
    EXPECT_EQ(app->gListRows.RowCount(), 0u);

    // Button 0 shows and hides the batch task area and carries its state.
    EXPECT_TRUE(bar.Button(kBatchAreaSlot)->isChecked());
    // The button starts checked; one click hides both the batch area and the task box and unchecks
    // the button and 批量任务... together.
    QTest::mouseClick(bar.Button(kBatchAreaSlot), Qt::LeftButton);
    EXPECT_FALSE(app->gMainSettings.showBatchTaskArea);
    EXPECT_FALSE(bar.Button(kBatchAreaSlot)->isChecked());
    EXPECT_FALSE(Item("批量任务...")->isChecked());
    EXPECT_FALSE(window->BatchArea().isVisible());
    EXPECT_FALSE(window->Tasks().isVisible());
    // The menu item toggles the same state back on, showing that the button and the item share one
    // setting.
    Item("批量任务...")->trigger();
    EXPECT_TRUE(bar.Button(kBatchAreaSlot)->isChecked());
    EXPECT_TRUE(window->BatchArea().isVisible());

    // Button 23 opens the about window; a click on it closes it.
    QTest::mouseClick(bar.Button(kAboutSlot), Qt::LeftButton);
    ASSERT_NE(window->About(), nullptr);
    // QPointer becomes null if the about window deletes itself on close, so the final check
    // accepts a deleted window as well as a hidden one.
    QPointer<AboutWindow> about = window->About();
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->findChild<QLabel*>(QString::fromUtf8("名称"))->text().contains(QString::fromUtf8("v5.03")));
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(2, 2));
    QApplication::processEvents();
    EXPECT_TRUE(about.isNull() || !about->isVisible());
}

// Both toolbars are used without a mouse: every button is a Tab stop that a click
// does not take the focus to, Space and Enter press it, Alt+Down presses a split
// button's arrow, and a screen reader has a name for each.
TEST_F(MainWindowTest, TheToolbarsAreUsableFromTheKeyboard) {
    window->OnMainWindowCreated();
    Folder("a", 3);
    ASSERT_TRUE(LoadFolder(dir / "files/a"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    MainToolbar& bar = window->Toolbar();
    BatchTaskArea& area = window->BatchArea();
    // Maps a run action of the batch-area toolbar to its button; qobject_cast gives null for a
    // widget that is not a QToolButton, which the ASSERT_NE in the key loop catches.
    const auto runButton = [&area](int index) {
        return qobject_cast<QToolButton*>(area.Toolbar()->widgetForAction(area.ToolbarButton(index)));
    };

    std::set<QString> names;
    for (QToolBar* toolbar : {static_cast<QToolBar*>(&bar), area.Toolbar()}) {
        for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
            // Hidden buttons are skipped, as is qt_toolbar_ext_button, the overflow button
            // QToolBar adds by itself.
            if (!button->isVisibleTo(toolbar) || button->objectName() == "qt_toolbar_ext_button") continue;
            SCOPED_TRACE(button->objectName().toStdString() + " " + button->toolTip().toStdString());
            EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
            const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty());
            // names is shared by both toolbars, so a name used once on each of them also fails
            // here.
            EXPECT_TRUE(names.insert(name).second) << name.toStdString();
            // What the button shows, or the start of its tip where it shows an icon only.
            EXPECT_TRUE(name == button->text() || button->toolTip().startsWith(name)) << name.toStdString();
        }
    }
    struct NameCase {
        int slot;
        const char* name;
    };
    // Names cut from longer tips: kReadTreeSlot's tip is 读勾选目录的子列表(目录树中)。点击小箭头..., and its name is
    // the part before the bracket, while the exit button keeps its whole tip.
    const NameCase shortNames[] = {
        {kReadTreeSlot, "读勾选目录的子列表"},
        {kDeleteSlot, "删除"},
        {kCopyListSlot, "复制列表"},
        {kFilterSelectSlot, "过滤选定"},
        {kFindNextSlot, "以当前关键字查找下一个..."},
        {kExitSlot, "退出Varnel更名！"},
    };
    for (const NameCase& c : shortNames) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar.Button(c.slot))->text(QAccessible::Name),
                  QString::fromUtf8(c.name));
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(runButton(kPreviewButton))->text(QAccessible::Name),
              QString::fromUtf8("预览"));

    FileListView& list = window->FileList().View();
    // Counts whole selected rows through the list's selection model.
    const auto selectedRows = [&list] { return list.selectionModel()->selectedRows().size(); };
    struct KeyCase {
        const char* what;
        QToolButton* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> done;
    };
    // The spies exist before any key is sent, so both the preview action's trigger and the end of
    // its run are counted.
    QSignalSpy previewPressed(area.ToolbarButton(kPreviewButton), &QAction::triggered);
    QSignalSpy runFinished(&area, &BatchTaskArea::runFinished);
    // The cases run in order and their states chain: select all gives 3, clear gives 0, invert
    // gives 3 again, and the emptying arrow comes last because the earlier cases need the three
    // rows. For the preview, runFinished is counted before waiting in case the run ended already.
    const KeyCase keys[] = {
        {"Space on 全部选中", bar.Button(kSelectAllSlot), Qt::Key_Space, {}, [&] { return selectedRows() == 3; }},
        {"Enter on 全部去选", bar.Button(kSelectNoneSlot), Qt::Key_Return, {}, [&] { return selectedRows() == 0; }},
        {"keypad Enter on 全部反选", bar.Button(kInvertSelectionSlot), Qt::Key_Enter, Qt::KeypadModifier,
         [&] { return selectedRows() == 3; }},
        {"Enter on 预览",
         runButton(kPreviewButton),
         Qt::Key_Return,
         {},
         [&] { return previewPressed.count() == 1 && (runFinished.count() > 0 || runFinished.wait(kWindowWaitMs)); }},
        // The arrow of 移除列表 empties the list.
        {"Alt+Down on 移除列表", bar.Button(kRemoveFromListSlot), Qt::Key_Down, Qt::AltModifier,
         [&] { return app->gListRows.RowCount() == 0; }},
    };
    for (const KeyCase& c : keys) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.button, nullptr);
        // Focus is set and confirmed before the key, so a failure shows up as lost focus rather
        // than as a wrong result.
        c.button->setFocus();
        ASSERT_TRUE(c.button->hasFocus());
        QTest::keyClick(c.button, c.key, c.modifiers);
        // done is checked right after the key, so the selection and list changes must happen
        // synchronously; only the preview case waits.
        EXPECT_TRUE(c.done());
    }

    // Alt+Down on a run button opens its menu as a press on its arrow does.
    auto* previewMenu = area.findChild<QMenu*>(QString::fromUtf8("预览"));
    ASSERT_NE(previewMenu, nullptr);
    QSignalSpy shown(previewMenu, &QMenu::aboutToShow);
    // If the menu runs its own loop while open, this zero-delay timer fires inside it and closes
    // the menu so the key press returns; aboutToShow counts the opening either way.
    QTimer::singleShot(0, previewMenu, [previewMenu] { previewMenu->close(); });
    QTest::keyClick(runButton(kPreviewButton), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(shown.count(), 1);
}

// Tab goes from the task box through the task's panel to 预览, 执行 and 撤销 and
// on to the list; a task chosen with the arrow keys brings its own panel into
// that path.
TEST_F(MainWindowTest, TabGoesFromTheTaskThroughItsPanelToTheRunButtons) {
    window->OnMainWindowCreated();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    BatchTaskArea& area = window->BatchArea();
    TaskBox& tasks = window->Tasks();
    QWidget* listView = &window->FileList().View();
    const auto runButton = [&area](int index) { return area.Toolbar()->widgetForAction(area.ToolbarButton(index)); };
    // inPanel is false for null, so a focus step that lands nowhere fails instead of crashing.
    const auto inPanel = [&area](const QWidget* widget) {
        return widget != nullptr && area.CurrentPanel()->isAncestorOf(widget);
    };

    // The focus chain from the task box: its panel's controls, the run buttons in
    // their order (disabled ones too), then the list.
    std::vector<QWidget*> chain;
    // Follows nextInFocusChain around the ring back to the task box; the 2000-step cap ends the
    // walk if the ring never returns there.
    for (QWidget* widget = tasks.nextInFocusChain(); widget != &tasks && chain.size() < 2000;
         widget = widget->nextInFocusChain()) {
        // Only widgets Tab can land on are kept; a widget with a focus proxy hands its focus on,
        // so only the proxy itself is listed.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr) chain.push_back(widget);
    }
    // Position of a widget in chain, or chain.size() when it is absent.
    const auto at = [&chain](const QWidget* widget) {
        return std::find(chain.begin(), chain.end(), widget) - chain.begin();
    };
    ASSERT_TRUE(inPanel(chain.front()));
    const auto preview = at(runButton(kPreviewButton));
    // Every stop before 预览 belongs to the current task's panel, and 执行 and 撤销 follow 预览 directly.
    for (auto i = 0; i < preview; ++i) EXPECT_TRUE(inPanel(chain[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(at(runButton(kExecuteButton)), preview + 1);
    EXPECT_EQ(at(runButton(kUndoButton)), preview + 2);
    // The tools button comes before the list, and the list's position being below chain.size()
    // shows it is in the chain at all.
    EXPECT_LT(at(runButton(kToolsButton)), at(listView));
    EXPECT_LT(at(listView), static_cast<std::ptrdiff_t>(chain.size()));

    // Pressing Tab goes that way: through the panel to 预览 and 执行 (撤销 has
    // nothing to undo yet), later the list.
    const auto tabFrom = [](QWidget* from, const std::function<bool(QWidget*)>& until) {
        // tabFrom focuses `from`, then presses Tab on whatever has focus up to 100 times,
        // recording each focus widget and stopping as soon as `until` accepts one.
        std::vector<QWidget*> visited;
        from->setFocus();
        for (int presses = 0; presses < 100; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(QApplication::focusWidget());
            if (until(visited.back())) break;
        }
        return visited;
    };
    std::vector<QWidget*> visited = tabFrom(&tasks, [&](QWidget* w) { return w == runButton(kPreviewButton); });
    ASSERT_EQ(visited.back(), runButton(kPreviewButton));
    ASSERT_GE(visited.size(), 2u);
    // All stops before the last one lie inside the panel.
    for (std::size_t i = 0; i + 1 < visited.size(); ++i) EXPECT_TRUE(inPanel(visited[i])) << i;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), runButton(kExecuteButton));
    // From 执行 the walk ends at the list or, if it wraps around, at the task box; the list is
    // expected.
    visited = tabFrom(runButton(kExecuteButton), [&](QWidget* w) { return w == listView || w == &tasks; });
    EXPECT_EQ(visited.back(), listView);

    // Another task by keyboard: Tab from the box reaches its panel.
    QWidget* before = area.CurrentPanel();
    tasks.setFocus();
    // Two Down presses move the task box's current item, which must swap the area's current panel.
    QTest::keyClick(&tasks, Qt::Key_Down);
    QTest::keyClick(&tasks, Qt::Key_Down);
    ASSERT_NE(area.CurrentPanel(), before);
    visited = tabFrom(&tasks, [&](QWidget* w) { return w == runButton(kPreviewButton); });
    ASSERT_GE(visited.size(), 2u);
    EXPECT_TRUE(inPanel(visited.front()));
    EXPECT_EQ(visited.back(), runButton(kPreviewButton));
}

// Every menu and item of the window's menus has a mnemonic, none twice in one
// menu: the top-level menus among themselves, each menu's items among
// themselves, the power items 关闭电脑 gets from elsewhere and an item whose
// caption changes later included. A letter typed in an open menu runs its item.
TEST_F(MainWindowTest, EveryMenuItemHasAMnemonicOfItsOwnInItsMenu) {
    // The sort menu's first item names the column it sorts.
    Item("按预置型排序")->setText(QString::fromUtf8("按预置型<时间>排序"));

    std::vector<QMenu*> menus;
    // Gathers every menu reachable through submenu actions, depth first.
    const std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        menus.push_back(menu);
        for (QAction* action : menu->actions()) {
            if (action->menu() != nullptr) collect(action->menu());
        }
    };
    // The title actions of the top-level menus form their own group, so their mnemonics must
    // differ from one another as well.
    QList<QAction*> titles;
    for (QMenu* menu : window->Menus().TopLevelMenus()) {
        titles << menu->menuAction();
        collect(menu);
    }
    // Reads the mnemonic of each non-separator text as a key sequence; an empty key means no
    // mnemonic, and emplace's second value is false when the key is taken, its first pointing at
    // the earlier owner.
    const auto expectMnemonics = [](const std::string& where, const QList<QAction*>& actions) {
        SCOPED_TRACE(where);
        std::map<QString, QString> owners;
        for (QAction* action : actions) {
            if (action->isSeparator()) continue;
            const QString key = QKeySequence::mnemonic(action->text()).toString();
            EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
            const auto [owner, fresh] = owners.emplace(key, action->text());
            // key.isEmpty() lets an item without a mnemonic fail only once, at the line above,
            // instead of again as a clash with another empty key.
            EXPECT_TRUE(key.isEmpty() || fresh) << key.toStdString() << " on " << owner->second.toStdString() << " and "
                                                << action->text().toStdString();
        }
    };
    expectMnemonics("top-level menus", titles);
    for (QMenu* menu : menus) expectMnemonics(menu->objectName().toStdString(), menu->actions());
    EXPECT_EQ(window->Menus().Menu("文件")->title(), QString::fromUtf8("文件(&F)"));
    // The caption set at the top of the test now ends in (&P), so a mnemonic survives a later
    // change of text.
    EXPECT_EQ(Item("按预置型排序")->text(), QString::fromUtf8("按预置型<时间>排序(&P)"));
    // Its key shows after a tab in the text even though the action holds no shortcut of its own.
    EXPECT_EQ(Item("完整路径")->text(), QString::fromUtf8("完整路径(&F)\tF9"));
    // The power items belong to the power menu rather than MainMenus, yet they carry mnemonics
    // too.
    EXPECT_EQ(window->Power().ActionItem(1)->text(), QString::fromUtf8("关机...(&U)"));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QMenu* view = window->Menus().Menu("视图");
    // The menu pops up near the window's top-left corner and must be exposed before keys are sent
    // to it.
    view->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    ASSERT_TRUE(app->gMainSettings.showToolbar);
    // T is 显示工具条's mnemonic: the key runs it, taking showToolbar from true to false, and the menu
    // closes.
    QTest::keyClick(view, Qt::Key_T);
    EXPECT_FALSE(app->gMainSettings.showToolbar);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MainWindowTest, TheViewChecksMoveTheListAndTheSplittersResizeTheColumns) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Reference geometry with everything shown; the list starts right of the tree, so its left
    // edge is above 0.
    const QRect before = window->FileList().geometry();
    EXPECT_GT(before.left(), 0);
    // With the tree hidden, both the list and the toolbar start at x = 0.
    Item("显示目录树")->trigger();
    EXPECT_EQ(window->FileList().geometry().left(), 0);
    EXPECT_FALSE(window->Tree().isVisible());
    EXPECT_EQ(window->Toolbar().geometry().left(), 0);
    Item("显示工具条")->trigger();
    EXPECT_FALSE(window->Toolbar().isVisible());
    // Hiding the toolbar lets the list start higher, and hiding the status bar lets it end lower.
    EXPECT_LT(window->FileList().geometry().top(), before.top());
    const int listBottom = window->FileList().geometry().bottom();
    Item("显示状态条")->trigger();
    EXPECT_FALSE(window->Status().isVisible());
    EXPECT_GT(window->FileList().geometry().bottom(), listBottom);
    // Turning the three back on restores exactly the starting geometry.
    for (const char* caption : {"显示目录树", "显示工具条", "显示状态条"}) Item(caption)->trigger();
    EXPECT_EQ(window->FileList().geometry(), before);

    // Dragging the tree's splitter gives the tree the new width.
    auto* splitter = window->findChild<SplitterBar*>(QString::fromUtf8("分隔条目录树"));
    ASSERT_NE(splitter, nullptr);
    const QPoint grab(2, 10);
    QTest::mousePress(splitter, Qt::LeftButton, {}, grab);
    // The move is built by hand so that its buttons carry LeftButton, the held state a drag
    // depends on, and it is sent straight to the splitter at 60 pixels right of the grab point.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(60, 0)),
                     splitter->mapToGlobal(QPointF(grab + QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, grab + QPoint(60, 0));
    // After a 60-pixel drag the tree is 280 wide, so it started at 220, and the list begins just
    // past the splitter, at 280 plus kWidth.
    EXPECT_EQ(window->Tree().width(), 220 + 60);
    EXPECT_EQ(window->FileList().geometry().left(), 220 + 60 + SplitterBar::kWidth);

    // The control panel sits in the middle of the list.
    EXPECT_EQ(window->Controls().parentWidget(), &window->FileList());
    const QRect panel = window->Controls().geometry();
    // A tolerance of 1 allows for integer halving of odd widths and heights.
    EXPECT_NEAR(panel.center().x(), window->FileList().width() / 2, 1);
    EXPECT_NEAR(panel.center().y(), window->FileList().height() / 2, 1);
}

TEST_F(MainWindowTest, StatusPartsFollowTheirTextsAndTheProgressBarCoversTheMessage) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Three counts and a message; the third count is shown with thousands separators, 1234567 as
    // 1,234,567.
    window->UpdateStatusBar(5, 1234, 1234567, "共计一百条");
    MainStatusBar& bar = window->Status();
    EXPECT_EQ(bar.PartText(0), "5");
    EXPECT_EQ(bar.PartText(1), "1234");
    EXPECT_EQ(bar.PartText(2), "1,234,567");
    // Each count part gets a fixed width for its text: 36, 54 and 84 pixels for the texts above.
    EXPECT_EQ(bar.PartRect(0).width(), 36);
    EXPECT_EQ(bar.PartRect(1).width(), 54);
    EXPECT_EQ(bar.PartRect(2).width(), 84);
    const int messageWidth = bar.PartRect(3).width();
    window->UpdateStatusBar({}, {}, {}, "一条更长更长更长更长更长更长的中文消息");
    EXPECT_EQ(bar.PartRect(3).width(), messageWidth);  // the message part is never sized
    EXPECT_EQ(bar.PartText(0), "5");                   // parts not given stay
    auto* progress = window->findChild<RunProgressBar*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->parentWidget(), &bar);
    // The progress bar is a child of the status bar, placed exactly over the message part.
    EXPECT_EQ(progress->geometry(), bar.PartRect(3));

    // A click on the bar shows the message as a notice.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.PartRect(3).center());
    // The click raises a notice holding the whole message, even though the text is longer than the
    // part that shows it.
    ASSERT_FALSE(recorder.Notices().empty());
    EXPECT_EQ(recorder.Notices().back(), "一条更长更长更长更长更长更长的中文消息");
}

// Closing during a run asks once, with no busy notice beside the question (which
// where notices stand in the status would take the shown status away); a
// cancelled close leaves the window and its status as they were.
TEST_F(MainWindowTest, ACancelledCloseDuringARunKeepsTheStatus) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->UpdateStatusBar({}, {}, {}, "执行完成，总耗 1.1 秒");
    // TryBegin must succeed so that a run is active when close is asked; End comes only after
    // close, so the question is asked during the run.
    ASSERT_TRUE(app->gRunControl.TryBegin(TaskKind::Execute));
    // The recorder answers the question with cancel.
    recorder.answer = kAnswerCancel;
    window->close();
    app->gRunControl.End();
    EXPECT_TRUE(window->isVisible());
    // Exactly one box, the running-task warning, and no notices at all.
    EXPECT_EQ(recorder.Boxes(), std::vector<std::string>{MainWindow::kRunningTaskWarning});
    EXPECT_TRUE(recorder.Notices().empty());
    EXPECT_EQ(window->StatusPartText(3).toStdString(), "执行完成，总耗 1.1 秒");
}

TEST_F(MainWindowTest, TheRowCountFollowsTheListAfterAnUndo) {
    window->OnMainWindowCreated();
    const std::string folder = Folder("u", 2);
    ASSERT_TRUE(LoadFolder(folder));
    BatchTaskArea& area = window->BatchArea();
    // Auto preview is off so the only run is the explicit 执行.
    area.findChild<QAction*>("自动预览")->setChecked(false);
    auto* panel = qobject_cast<CommonRenamePanel*>(area.CurrentPanel());
    ASSERT_NE(panel, nullptr);
    // A padding width of 0 and the new main name x turn u0.txt and u1.txt into x1.txt and x2.txt.
    panel->findChild<QLineEdit*>("编辑框零位数")->setText("0");
    panel->findChild<QLineEdit*>("编辑框新主名")->setText("x");
    QSignalSpy finished(&area, &BatchTaskArea::runFinished);
    area.OnBatchToolbarButton(kExecuteButton);
    ASSERT_TRUE(finished.wait(kWindowWaitMs));
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"x1.txt", "x2.txt"}));

    // A third file joins the list; the undo then lists only the two files it restored.
    dir.Write("files/u/late.txt", "x");
    // late.txt is written after the rename, so the reload lists 3 rows and the status count part
    // reads 3.
    ASSERT_TRUE(LoadFolder(folder));
    EXPECT_EQ(window->StatusPartText(1), "3");
    QSignalSpy undone(&area, &BatchTaskArea::undoFinished);
    // The undo restores only the two renamed files; the list and the status count drop to 2, and
    // late.txt is no longer listed.
    ASSERT_TRUE(area.UndoBatchRun());
    ASSERT_TRUE(undone.wait(kWindowWaitMs));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"u0.txt", "u1.txt"}));
    EXPECT_EQ(window->StatusPartText(1), "2");
}

TEST_F(MainWindowTest, TheExtendedFilterWindowOpensCentredOnTheMainWindow) {
    window->OnMainWindowCreated();
    // A known window frame, so the dialog's centre can be compared against it.
    window->setGeometry(120, 90, 560, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Checking the box opens the extended filter window, whose frame centre must match the main
    // window's within 2 pixels and lie inside the screen's available area.
    window->Filters().MoreFiltersBox()->setChecked(true);
    auto* filters = window->findChild<ExtendedFilterWindow*>();
    ASSERT_NE(filters, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(filters));
    EXPECT_NEAR(filters->frameGeometry().center().x(), window->frameGeometry().center().x(), 2);
    EXPECT_NEAR(filters->frameGeometry().center().y(), window->frameGeometry().center().y(), 2);
    EXPECT_TRUE(window->screen()->availableGeometry().contains(filters->frameGeometry()));
}

TEST_F(MainWindowTest, FolderHistoryGoesBackAndAFreshLoadAppends) {
    for (const char* name : {"a", "b", "c", "d"}) Folder(name);
    // Three loads append three entries in load order.
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(LoadFolder(dir / ("files/" + std::string(name))));
    EXPECT_EQ(app->gHistoryPaths, (std::vector<std::string>{dir / "files/a", dir / "files/b", dir / "files/c"}));
    // Back has somewhere to go; forward, at the newest entry, has nowhere, and its tip says so.
    EXPECT_EQ(window->BackButton()->toolTip(), QString::fromUtf8("后退"));
    EXPECT_EQ(window->ForwardButton()->toolTip(), QString::fromUtf8("前进(当前不可用)"));

    // Two steps back from c go from index 3 to 2 to 1, so gHistoryIndex counts from 1 and now
    // points at a.
    ASSERT_TRUE(Loads([this] { window->NavigateHistory(false); }));
    ASSERT_TRUE(Loads([this] { window->NavigateHistory(false); }));
    EXPECT_EQ(app->gHistoryIndex, 1);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a0.txt"}));
    EXPECT_EQ(window->Tree().CurrentPath(), dir / "files/a");
    EXPECT_EQ(app->gHistoryPaths.size(), 3u);  // history loads are not entered again
    EXPECT_EQ(window->ForwardButton()->toolTip(), QString::fromUtf8("前进"));
    EXPECT_EQ(window->BackButton()->toolTip(), QString::fromUtf8("后退(当前不可用)"));
    window->NavigateHistory(false);  // out of range: nothing
    EXPECT_EQ(app->gHistoryIndex, 1);

    // A fresh load after going back appends d at the end and keeps b and c: 4 entries, index 4,
    // and forward unavailable again.
    ASSERT_TRUE(LoadFolder(dir / "files/d"));
    EXPECT_EQ(app->gHistoryPaths.size(), 4u);
    EXPECT_EQ(app->gHistoryIndex, 4);
    EXPECT_EQ(window->ForwardButton()->toolTip(), QString::fromUtf8("前进(当前不可用)"));

    // A folder that is gone is stepped over, and said so.
    std::filesystem::remove_all(dir / "files/c");
    // Back from d at index 4 finds c missing at 3 and stops at b, index 2, and the notice names
    // c's path.
    ASSERT_TRUE(Loads([this] { window->NavigateHistory(false); }));
    EXPECT_EQ(window->Tree().CurrentPath(), dir / "files/b");
    EXPECT_EQ(app->gHistoryIndex, 2);
    ASSERT_FALSE(recorder.Notices().empty());
    EXPECT_NE(recorder.Notices().back().find(dir / "files/c"), std::string::npos);
}

TEST_F(MainWindowTest, TreeSelectionsLoadOnlyByMouseAndOnlyWhenAsked) {
    const std::string a = Folder("a");
    const std::string b = Folder("b");
    const std::string c = Folder("c");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    DirectoryTreeView& tree = window->Tree();
    // Indexes are gathered with b last, which leaves b current; TreeIndex does not load, so the
    // list is still empty.
    const QModelIndex indexA = TreeIndex(a);
    const QModelIndex indexC = TreeIndex(c);
    const QModelIndex indexB = TreeIndex(b);  // b current, nothing loaded by the program
    EXPECT_EQ(app->gListRows.RowCount(), 0u);
    const auto clickOn = [&](const QModelIndex& index) {
        tree.scrollTo(index);
        const QRect r = tree.visualRect(index);
        // Clicks within the item's row, 4 pixels in from its right edge, after scrolling it into
        // view.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
    };

    // The mouse: the folder becomes the only checked one and is loaded.
    ASSERT_TRUE(Loads([&] { clickOn(indexA); }));
    EXPECT_EQ(tree.CheckedFolderPaths(), (std::vector<std::string>{a}));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a0.txt"}));

    // Made after the mouse load, so it counts only loads caused by the steps below.
    const QSignalSpy finished(&window->FileList(), &FileListPanel::loadFinished);
    // The keyboard: neither the checks nor the list change.
    tree.setFocus();
    // Down from a moves the current item to b, yet the checked set stays {a}.
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(tree.currentIndex(), indexB);
    EXPECT_EQ(tree.CheckedFolderPaths(), (std::vector<std::string>{a}));

    // The right button chooses nothing.
    tree.scrollTo(indexC);
    // A right click on c changes nothing.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualRect(indexC).center());
    EXPECT_EQ(tree.CheckedFolderPaths(), (std::vector<std::string>{a}));

    // Alt held: checked, not loaded.
    altHeld = true;
    // With the flag set, clicking a and then c leaves only c checked, and the list keeps a0.txt.
    clickOn(indexA);
    clickOn(indexC);
    EXPECT_EQ(tree.CheckedFolderPaths(), (std::vector<std::string>{c}));
    altHeld = false;

    // 双击 chosen: a click checks but loads nothing.
    Item("双击")->trigger();
    // In double-click mode a single click on b checks b alone; finished stays at 0 through every
    // step since the spy was made, and the list still holds a0.txt.
    clickOn(indexB);
    EXPECT_EQ(tree.CheckedFolderPaths(), (std::vector<std::string>{b}));
    QApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a0.txt"}));
}

TEST_F(MainWindowTest, UpGoesToTheParentFolderAndLoadsIt) {
    const std::string a = Folder("a");
    // The tree is moved to a without loading, and the tip shows Up is available.
    window->Tree().GoToPath(a, true);
    EXPECT_EQ(window->UpButton()->toolTip(), QString::fromUtf8("向上"));
    // Up goes to files, checks it as the only folder and lists its one entry, the folder a.
    ASSERT_TRUE(Loads([this] { window->GoUpOneFolder(); }));
    EXPECT_EQ(window->Tree().CurrentPath(), dir / "files");
    EXPECT_EQ(window->Tree().CheckedFolderPaths(), (std::vector<std::string>{dir / "files"}));
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a"}));

    // From the root there is nowhere to go.
    window->Tree().GoToPath("/", true);
    // At the root Up has nowhere to go: its tip says so, no load starts and the path stays at /.
    EXPECT_EQ(window->UpButton()->toolTip(), QString::fromUtf8("向上(当前不可用)"));
    const QSignalSpy finished(&window->FileList(), &FileListPanel::loadFinished);
    window->GoUpOneFolder();
    QApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(window->Tree().CurrentPath(), "/");
}

// The export dialog left open at exit keeps what it shows: the save the exit
// makes holds its section.
TEST_F(MainWindowTest, AnOpenExportDialogIsSavedWithTheSettings) {
    const std::string file = dir / "settings.ini";
    // Settings are pointed at a file in the temporary folder before anything is saved.
    app->gSettings->SetFile(file);
    Item("高级导出列表...")->trigger();
    auto* expression = window->findChild<QLineEdit*>(QString::fromUtf8("编辑框表达式"));
    ASSERT_NE(expression, nullptr);
    // The dialog stays open with this text, and the save that follows must include what it shows.
    expression->setText(QStringLiteral("#1;#9"));
    // true saves and false loads, as the reload in the next test shows.
    ASSERT_TRUE(window->LoadOrSaveMainSettings(true));
    // The expression is kept under section 高级导出, key 重组表达式.
    EXPECT_EQ(IniDocument::Parse(dir.Read("settings.ini")).Get("高级导出", "重组表达式"), "#1;#9");
}

TEST_F(MainWindowTest, LayoutSettingsAndChecksRoundTripUnderTheirCaptions) {
    const std::string file = dir / "settings.ini";
    app->gSettings->SetFile(file);
    // Four changes from the defaults: 文件大小 on, 显示状态条 off, 保持前端 on, and 小图标 chosen, which unchecks
    // 大图标.
    Item("文件大小")->trigger();
    Item("显示状态条")->trigger();
    Item("保持前端")->trigger();
    Item("小图标(16x16)")->trigger();
    // The second task group is collapsed so that the saved expansion state can be checked.
    QTreeWidgetItem* group = window->Tasks().topLevelItem(1);
    group->setExpanded(false);
    // A task that can run (tasks that cannot are never current).
    window->Tasks().setCurrentItem(window->Tasks().topLevelItem(0)->child(0));
    ASSERT_EQ(window->Tasks().currentItem(), window->Tasks().topLevelItem(0)->child(0));
    ASSERT_TRUE(window->LoadOrSaveMainSettings(true));

    const IniDocument saved = IniDocument::Parse(dir.Read("settings.ini"));
    // Each check is kept under its caption, without the item's mnemonic.
    for (const char* caption : {"文件大小", "显示状态条", "保持前端", "大图标(32x32)", "单击"}) {
        // Each caption, unchanged ones such as 单击 included, must appear in one of the three
        // sections, with 真 for checked and 假 for unchecked.
        const std::string key = caption;
        bool found = false;
        for (const char* section : {"列定义", "界面布局", "设置"}) {
            if (auto value = saved.Get(section, key)) {
                found = true;
                EXPECT_EQ(*value, Item(caption)->isChecked() ? "真" : "假") << caption;
            }
        }
        EXPECT_TRUE(found) << caption;
    }

    // A second set of globals, with a window over it, reads the same file; reloaded is declared
    // after second, so it is destroyed first.
    AppGlobals second;
    second.gSettings->SetFile(file);
    MainWindow reloaded(second, notifier);
    ASSERT_TRUE(reloaded.LoadOrSaveMainSettings(false));
    EXPECT_TRUE(reloaded.Menus().Item("文件大小")->isChecked());
    EXPECT_FALSE(reloaded.Menus().Item("显示状态条")->isChecked());
    EXPECT_TRUE(reloaded.Menus().Item("小图标(16x16)")->isChecked());
    // 保持前端 comes back as the stays-on-top window flag.
    EXPECT_TRUE(reloaded.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(reloaded.Tasks().topLevelItem(1)->isExpanded());
    // The first group stays expanded and its first task is current again.
    EXPECT_TRUE(reloaded.Tasks().topLevelItem(0)->isExpanded());
    EXPECT_EQ(reloaded.Tasks().currentItem(), reloaded.Tasks().topLevelItem(0)->child(0));
    EXPECT_FALSE(reloaded.LastLayout().statusBarShown);
}

// Loads that do not start from the tree's checked folders take the tree to the
// folder they list, and the folder history records that folder.
TEST_F(MainWindowTest, TheTreeFollowsDoubleClicksAndDrops) {
    const std::string a = Folder("a");
    const std::string sub = a + "/sub";
    std::filesystem::create_directories(sub);
    dir.Write("files/a/sub/inner.txt", "x");
    const std::string b = Folder("b", 2);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // a lists a0.txt and the folder sub, in that order, so row 1 is sub.
    ASSERT_TRUE(LoadFolder(a));
    ASSERT_EQ(ListedNames(), (std::vector<std::string>{"a0.txt", "sub"}));

    // 进入子层 by a double click on the folder's row.
    FileListView& list = window->FileList().View();
    const QRect cell = list.visualRect(window->FileList().Model().index(1, 0));
    ASSERT_TRUE(Loads([&] {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }));
    // The double click on row 1 enters sub: the list shows inner.txt, the tree moves to sub and
    // history gains sub after a.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"inner.txt"}));
    EXPECT_EQ(window->Tree().CurrentPath(), sub);
    EXPECT_EQ(app->gHistoryPaths, (std::vector<std::string>{a, sub}));

    // A drop listed as it is: the tree shows where it came from.
    ASSERT_TRUE(Loads([&] { window->FileList().OnPathDropped(b + "/", "b0.txt", 0, 1); }));
    // Dropping b0.txt from b lists that file alone and moves the tree to b.
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"b0.txt"}));
    EXPECT_EQ(window->Tree().CurrentPath(), b);
    // A drop walked: the tree shows the first folder walked.
    app->gMainSettings.dropByWalkSettings = true;
    // With walking enabled, dropping folder a from files moves the tree to a; history becomes a,
    // sub, b, a, with the repeated a appended rather than merged.
    ASSERT_TRUE(Loads([&] { window->FileList().OnPathDropped(dir / "files/", "a", 0, 1); }));
    EXPECT_EQ(window->Tree().CurrentPath(), a);
    EXPECT_EQ(app->gHistoryPaths, (std::vector<std::string>{a, sub, b, a}));
}

using testing::SettleLayout;

// The common panel's numbering group comes and goes with a "*" in a custom main
// name; the task area takes the panel's height both ways, so neither group is
// squeezed, the box being typed in stays, and no blank gap is left.
TEST_F(MainWindowTest, TheTaskAreaFollowsThePanelHeightBothWays) {
    window->OnMainWindowCreated();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* panel = window->BatchArea().CurrentPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->objectName(), "CommonRenamePanel");
    // The four controls are found by object name, and all must exist before the steps below.
    auto* type = panel->findChild<QComboBox*>(QString::fromUtf8("组合框修改主名类型"));
    auto* newMain = panel->findChild<QLineEdit*>(QString::fromUtf8("编辑框新主名"));
    auto* numbers = panel->findChild<QGroupBox*>(QString::fromUtf8("分组框编号设置"));
    auto* names = panel->findChild<QGroupBox*>(QString::fromUtf8("分组框文件名设置"));
    ASSERT_TRUE(type && newMain && numbers && names);
    BatchTaskArea& area = window->BatchArea();
    // Checks that each visible group gets at least its size hint, that the name box is shown at
    // its minimum height or more, that the area is exactly toolbar plus panel hints tall, and that
    // list, area and status bar touch with no gap, since QRect::bottom is top + height - 1.
    const auto expectFits = [&](const char* when) {
        SCOPED_TRACE(when);
        for (QGroupBox* group : {numbers, names}) {
            if (!group->isHidden()) {
                EXPECT_GE(group->height(), group->sizeHint().height()) << group->title().toStdString();
            }
        }
        EXPECT_TRUE(newMain->isVisible());
        EXPECT_GE(newMain->height(), newMain->minimumSizeHint().height());
        EXPECT_EQ(area.height(), area.Toolbar()->sizeHint().height() + panel->sizeHint().height());
        EXPECT_EQ(window->FileList().geometry().bottom() + 1, area.geometry().top());
        EXPECT_EQ(area.geometry().bottom() + 1, window->Status().geometry().top());
    };

    // Selects the third entry of the type box; the name box is cleared and ep is typed, which
    // holds no asterisk, so the numbering group stays hidden.
    type->setCurrentIndex(2);
    newMain->setFocus();
    newMain->clear();
    QTest::keyClicks(newMain, "ep");
    SettleLayout();
    ASSERT_TRUE(numbers->isHidden());
    expectFits("no number");
    // Heights without numbering, kept to compare once the asterisk is removed.
    const int shortArea = area.height();
    const int tallList = window->FileList().height();

    // Left puts the cursor between e and p, so the asterisk makes e*p and the numbering group
    // appears.
    QTest::keyClick(newMain, Qt::Key_Left);
    QTest::keyClicks(newMain, "*");
    SettleLayout();
    ASSERT_FALSE(numbers->isHidden());
    expectFits("numbered");
    // The area grows by at least the numbering group's hint, and the box being typed in keeps its
    // focus through the relayout.
    EXPECT_GE(area.height(), shortArea + numbers->sizeHint().height());
    EXPECT_EQ(newMain->text(), "e*p");
    EXPECT_TRUE(newMain->hasFocus());

    // Backspace deletes the asterisk just typed, giving ep again; the area and list return exactly
    // to their earlier heights.
    QTest::keyClick(newMain, Qt::Key_Backspace);
    SettleLayout();
    ASSERT_TRUE(numbers->isHidden());
    expectFits("number removed");
    EXPECT_EQ(area.height(), shortArea);
    EXPECT_EQ(window->FileList().height(), tallList);
}

// Each key typed into the step box starts an auto-preview; none of them may
// rewrite the box, so "-" survives on its way to "-1".
TEST_F(MainWindowTest, ANegativeStepCanBeTypedWhileAutoPreviewRuns) {
    window->OnMainWindowCreated();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(LoadFolder(Folder("a", 3)));
    QWidget* panel = window->BatchArea().CurrentPanel();
    ASSERT_NE(panel, nullptr);
    auto* step = panel->findChild<QLineEdit*>(QString::fromUtf8("编辑框增量值"));
    ASSERT_NE(step, nullptr);
    QSignalSpy previewed(&window->BatchArea(), &BatchTaskArea::runFinished);
    step->setFocus();
    // All of the step box's text is selected, so the first key replaces it.
    step->selectAll();
    QTest::keyClicks(step, "-");
    // Each character is checked right after it is typed, before the preview it starts has
    // finished, and once more afterwards.
    EXPECT_EQ(step->text(), "-");
    QTest::keyClicks(step, "1");
    EXPECT_EQ(step->text(), "-1");
    ASSERT_TRUE(previewed.count() > 0 || previewed.wait(kWindowWaitMs));
    EXPECT_EQ(step->text(), "-1");
}

// With the default settings the 文件属性 column is hidden: the names-from-tags
// task shows it as its run starts, and the first 预览 previews at once; the rows'
// attributes are read after the run.
TEST_F(MainWindowTest, TheMp3PanelsFirstPreviewFillsThePreviewColumn) {
    window->OnMainWindowCreated();
    // With default settings the attributes column starts hidden.
    ASSERT_FALSE(app->gMainSettings.columnAttributes);
    const std::string folder = Folder("m", 2);
    // m0.txt is made read-only so that its attributes cell has a value to check, 只读.
    ASSERT_EQ(::chmod((folder + "/m0.txt").c_str(), 0444), 0);
    ASSERT_TRUE(LoadFolder(folder));
    BatchTaskArea& area = window->BatchArea();
    // Auto preview is off so the single run is the explicit 预览.
    area.findChild<QAction*>("自动预览")->setChecked(false);
    // The task item is found by its path through the task tree's groups.
    QTreeWidgetItem* item = window->Tasks().FindItem({"文件改名", "标签", "MP3音频"});
    ASSERT_NE(item, nullptr);
    window->Tasks().setCurrentItem(item);
    QWidget* panel = area.CurrentPanel();
    ASSERT_NE(panel, nullptr);
    auto* expression = panel->findChild<QLineEdit*>("编辑框读出式");
    ASSERT_NE(expression, nullptr);
    // #主名-x turns m0.txt into m0-x.txt and m1.txt into m1-x.txt in the preview column.
    expression->setText("#主名-x");

    QSignalSpy finished(&area, &BatchTaskArea::runFinished);
    // loadFinished is spied before the preview, because the attribute read that follows the run
    // ends with it.
    QSignalSpy filled(&window->FileList(), &FileListPanel::loadFinished);
    area.OnBatchToolbarButton(kPreviewButton);
    ASSERT_TRUE(finished.wait(kWindowWaitMs)) << "the first 预览 previewed nothing";
    EXPECT_EQ(app->gListRows.GetCellText(0, ColumnIndex(ListColumn::Preview)), "m0-x.txt");
    EXPECT_EQ(app->gListRows.GetCellText(1, ColumnIndex(ListColumn::Preview)), "m1-x.txt");
    EXPECT_TRUE(app->gMainSettings.columnAttributes);
    // Then the column's cells are read, the preview staying as it is.
    ASSERT_TRUE(filled.count() > 0 || filled.wait(kWindowWaitMs));
    // After that read, row 0 shows 只读 and its preview cell is unchanged.
    EXPECT_EQ(app->gListRows.GetCellText(0, ColumnIndex(ListColumn::Attributes)), "只读");
    EXPECT_EQ(app->gListRows.GetCellText(0, ColumnIndex(ListColumn::Preview)), "m0-x.txt");
}

// The window as the user sees it after loading a folder, kept as a picture in the
// build folder (VARNEL_SCREENSHOT names the file; run under a real X server).
TEST_F(MainWindowTest, Screenshot) {
    const char* target = std::getenv("VARNEL_SCREENSHOT");
    // Without the variable the test skips instead of writing anywhere.
    if (target == nullptr) GTEST_SKIP() << "VARNEL_SCREENSHOT is not set";
    // The folder starts empty, then gets five named files and a subfolder, so the picture shows
    // mixed names and a folder row.
    const std::string folder = Folder("照片与文档", 0);
    for (const char* name : {"旅行笔记.txt", "report-2024.pdf", "会议纪要 三月.docx", "IMG_0042.jpg", "歌曲.mp3"}) {
        dir.Write("files/照片与文档/" + std::string(name), "content");
    }
    std::filesystem::create_directories(folder + "/子文件夹");
    window->OnMainWindowCreated();
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(LoadFolder(folder));
    window->FileList().View().selectRow(1);
    // A 200 ms wait lets painting catch up before the window is grabbed.
    QTest::qWait(200);
    const QPixmap picture = window->grab();
    // Saved as PNG to the path taken from the variable, read in the local 8-bit encoding.
    ASSERT_TRUE(picture.save(QString::fromLocal8Bit(target), "PNG"));
}

TEST_F(MainWindowTest, ToolsMenuOpensTheRegexTesterAndTheListMerge) {
    // Both tool actions are looked up by object name inside the batch area.
    QAction* regexTester = window->BatchArea().findChild<QAction*>(QString::fromUtf8("正则调试器"));
    QAction* listMerge = window->BatchArea().findChild<QAction*>(QString::fromUtf8("列表合并工具"));
    ASSERT_TRUE(regexTester != nullptr && listMerge != nullptr);
    // Pending events run before the enabled state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(regexTester->isEnabled());
    EXPECT_TRUE(listMerge->isEnabled());
    // Each trigger must create its window and show it; both are closed at the end so they do not
    // outlast the test.
    regexTester->trigger();
    ASSERT_NE(window->Tools().RegexTester(), nullptr);
    EXPECT_TRUE(window->Tools().RegexTester()->isVisible());
    listMerge->trigger();
    ASSERT_NE(window->Tools().ListMerge(), nullptr);
    EXPECT_TRUE(window->Tools().ListMerge()->isVisible());
    window->Tools().RegexTester()->close();
    window->Tools().ListMerge()->close();
}

}  // namespace
}  // namespace varnel
