/*
 * Hosts the batch toolbar, its menus and the panel of the task chosen in the task box, and starts
 * runs and undos from them. The constructor builds the menus before the toolbar, which attaches
 * them; BatchTaskAreaCreated must then be called to show the first panel and load the stored
 * settings, and SaveSettings does nothing until it has. Panels are made once per task by PanelFor,
 * from the factories entered with EnterPanelFactory, and kept in m_panels. The dispatcher is built
 * with the area itself; CollectRunRequest, RunStarted and PublishRun supply a run's task, settings
 * and parameters and show its outcome. An undo takes a record out of the shared history and gets
 * it back in FinishUndo.
 */
#include "runs/ui/batch_task_area.h"

#include <QLabel>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "filelist/ui/file_list_panel.h"
#include "jobs/user_notifier.h"
#include "naming/meta_settings.h"
#include "naming/ui/meta_symbol_menu.h"
#include "platform/paths_on_disk.h"
#include "runs/run_undo_kinds.h"
#include "runs/ui/run_progress_bar.h"
#include "runs/ui/task_box.h"
#include "runs/ui/undo_runner.h"
#include "settings/settings_binder.h"
#include "settings/ui/notice_popup.h"
#include "utilities/number_text.h"
#include "utilities/path_routines.h"
#include "utilities/ui/folder_picker.h"
#include "utilities/ui/menu_mnemonics.h"
#include "utilities/ui/qt_text.h"

namespace varnel {

namespace {

// The INI section of the area's own keys; each panel saves and loads under its own task's section
// instead.
constexpr const char* kSection = "批量任务区";
// The transfer menu item's caption while no folder is set; kMenuLetters gives it its mnemonic by
// this caption.
constexpr const char* kChooseFolderCaption = "转移到的目录...";
// Shown instead of kChooseFolderCaption after a chosen folder turned out not to exist.
constexpr const char* kInvalidFolderCaption = "指定迁移目录...";
// A stored limit other than this marks 自定义数目 as the checked item; a custom limit of exactly 20
// shows as the default.
constexpr int kDefaultAutoPreviewLimit = 20;

struct ButtonDesign {
    const char* caption;
    const char* tip;
};
// Indexed by the toolbar's button constants (kPreviewButton and the rest), in the same order as
// the menus array in CreateToolbar.
constexpr ButtonDesign kButtons[kBatchToolbarButtonCount] = {
    {"预览", "预览效果能够看到正式更名后的实际物理效果，但是并非实际修改名称，因此请放心调试。"},
    {"执行", "正式开始依据选定板块的更名参数进行批量物理更名。更名后可撤销。"},
    {"撤销", "撤销上次的批量物理更名，还原到更名前的状态。可无限级撤销。"},
    {"全部", "适用于文件改名，用于指定要修改文件名的哪个部分"},
    {"转移", "是否先转移到指定目录再执行更改？"},
    {"元符", "是否启用元变量。点小箭头可弹出元变量列表，点击即可插入到编辑框中"},
    {"工具", "一些辅助批量任务的调试工具"},
};
// Indexed by a NameScope's value minus one (SetNameScope): Whole, Main, Extension are stored as 1,
// 2 and 3.
constexpr const char* kScopeCaptions[] = {"全部", "前缀", "后缀"};

// The mnemonics of the toolbar's menus, one of a kind in each menu. The transfer
// menu's item is known by its name: its caption becomes the chosen folder.
constexpr MenuLetter kMenuLetters[] = {
    {"自动预览", 'A'},           {"自动预览数目", 'N'}, {"20 条", 'D'},        {"自定义数目", 'C'},
    {"显示撤销记录...", 'S'},    {"全部", 'A'},         {"前缀", 'M'},         {"后缀", 'E'},
    {kChooseFolderCaption, 'D'}, {"正则调试器", 'R'},   {"列表合并工具", 'M'},
};

// Qt flips a checkable item before telling of the click; the handlers here decide
// the checked state themselves, so the flip is taken back first.
void ConnectClick(QAction* action, std::function<void()> handler) {
    // The action is the connection's context, so the handler goes when the action does.
    QObject::connect(action, &QAction::triggered, action, [action, handler = std::move(handler)] {
        if (action->isCheckable()) {
            // Blocked so that setting the check back sends no toggled signal of its own.
            const QSignalBlocker quiet(action);
            action->setChecked(!action->isChecked());
        }
        handler();
    });
}

// Change events of controls filled by code ask for no preview.
class PanelLoadingScope {
public:
    // The earlier value is kept and restored, so nested scopes (PanelFor inside SwitchBatchPanel
    // inside TaskBoxSelectionChanged) leave the flag set until the outermost one ends.
    explicit PanelLoadingScope(RunGlobals& app) : m_app(app), m_was(app.gPanelLoading) { app.gPanelLoading = true; }
    ~PanelLoadingScope() { m_app.gPanelLoading = m_was; }
    PanelLoadingScope(const PanelLoadingScope&) = delete;
    PanelLoadingScope& operator=(const PanelLoadingScope&) = delete;

private:
    RunGlobals& m_app;
    bool m_was;
};

// The stored or chosen folder as the area keeps it (ending in "/"); nothing when
// it is not an existing folder. The root is "/".
std::optional<std::string> ValidTransferFolder(std::string_view folder) {
    // An empty text means no folder at all.
    if (folder.empty()) return std::nullopt;
    const std::string bare = WithoutTrailingSlash(folder);
    // Stripping the slash from "/" leaves "", which skips the check and comes back as "/";
    // "/data/out/" is checked as "/data/out" and kept as "/data/out/".
    if (!bare.empty() && !FolderExists(bare)) return std::nullopt;
    return WithTrailingSlash(bare);
}

}  // namespace

// ChooseTransferFolder and AskAutoPreviewLimit each check that their service is set before calling
// it.
BatchAreaServices DefaultBatchAreaServices() {
    return {
        [] { return PickFolder("请选择一个转移目录："); },
        [](InputDialogParams params) { return ShowTextInputDialog(std::move(params)); },
    };
}

// The dispatcher gets the shared run state and the undo history from app, and this area for the
// task, its parameters and the display of results.
BatchTaskArea::BatchTaskArea(RunGlobals& app, FileListPanel& list, TaskBox& taskBox, QWidget* parent)
    : QWidget(parent),
      m_app(app),
      m_list(list),
      m_taskBox(taskBox),
      m_services(DefaultBatchAreaServices()),
      m_dispatcher({app.gRunControl, app.gListRows, app.gTaskRegistry, &app.gUndoSpool, app.gCurrentUndoRecord,
                    app.gUndoHistory},
                   *this) {
    setObjectName("BatchTaskArea");
    setWindowTitle(QString::fromUtf8("更名板块"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The menus come first: CreateToolbar attaches them and reads the 元符 switch's state.
    CreateMenus();
    CreateToolbar();
    // Every panel PanelFor makes is added to this host's layout, hidden; only the current one is
    // shown.
    m_panelHost = new QWidget(this);
    auto* panels = new QVBoxLayout(m_panelHost);
    panels->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_panelHost);

    // A null current item (a cleared tree) is ignored and keeps the shown panel.
    connect(&m_taskBox, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current != nullptr) TaskBoxSelectionChanged();
    });
    m_undo = new UndoRunner(m_app.gRunControl, m_list.Model(), this);
    connect(m_undo, &UndoRunner::progress, this, [this](qint64 done, qint64 total) {
        emit statusMessage(
            QString::fromStdString(UndoProgressText(static_cast<std::size_t>(done), static_cast<std::size_t>(total))));
    });
    // The toolbar's 撤销 and the undo manager put renames and transfers back through these.
    RegisterRunUndoKinds(m_app.gUndoFamilies);
    connect(this, &BatchTaskArea::undoRequested, this, [this] { UndoBatchRun(); });
    // Items of tasks without a runner show as disabled; EnterTasks and EnterPanelFactory show the
    // box again.
    m_taskBox.ShowAvailableTasks(m_app.gTaskRegistry);
    // Enables the tool items for the receivers already connected; later connections update them
    // through connectNotify.
    UpdateToolCommands();
}

BatchTaskArea::~BatchTaskArea() = default;

// The object name is the caption, so each item can be found by it.
QAction* BatchTaskArea::AddMenuItem(QMenu* menu, const char* caption, std::function<void()> handler, bool checkable) {
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromUtf8(caption));
    item->setCheckable(checkable);
    ConnectClick(item, std::move(handler));
    return item;
}

void BatchTaskArea::CreateMenus() {
    auto* mnemonics = new MenuMnemonics(this);
    mnemonics->SetLetters(kMenuLetters);
    const auto makeMenu = [this, mnemonics](const char* name) {
        auto* menu = new QMenu(QString::fromUtf8(name), this);
        menu->setObjectName(QString::fromUtf8(name));
        mnemonics->Watch(*menu);
        return menu;
    };
    m_scopeMenu = makeMenu("修改");
    // Exactly one scope item is checked at any time; SetNameScope checks the chosen one and clears
    // the other two.
    m_scopeItems[0] = AddMenuItem(
        m_scopeMenu, kScopeCaptions[0], [this] { SetNameScopeWhole(); }, true);
    m_scopeItems[1] = AddMenuItem(
        m_scopeMenu, kScopeCaptions[1], [this] { SetNameScopeMain(); }, true);
    m_scopeItems[2] = AddMenuItem(
        m_scopeMenu, kScopeCaptions[2], [this] { SetNameScopeExtension(); }, true);
    m_scopeItems[0]->setChecked(true);

    m_undoMenu = makeMenu("撤销");
    m_undoManagerItem = AddMenuItem(m_undoMenu, "显示撤销记录...", [this] { emit undoManagerRequested(); });

    m_previewMenu = makeMenu("预览");
    m_autoPreview = AddMenuItem(
        m_previewMenu, "自动预览", [this] { ToggleAutoPreview(); }, true);
    m_autoPreview->setChecked(true);
    // The submenu gets its own mnemonics, watched like the top menus.
    QMenu* limits = m_previewMenu->addMenu(QString::fromUtf8("自动预览数目"));
    limits->setObjectName(QString::fromUtf8("自动预览数目"));
    mnemonics->Watch(*limits);
    m_defaultLimit = AddMenuItem(
        limits, "20 条", [this] { UseDefaultAutoPreviewLimit(); }, true);
    m_customLimit = AddMenuItem(
        limits, "自定义数目", [this] { AskAutoPreviewLimit(); }, true);
    // m_customLimitChosen still has its initial value here; BatchTaskAreaSettings shows the stored
    // choice later.
    ShowLimitChecks();

    m_transferMenu = makeMenu("转移");
    m_chooseFolder = AddMenuItem(m_transferMenu, kChooseFolderCaption, [this] { ChooseTransferFolder(); });
    // Only usable in transfer mode: SetTransferMode enables and disables it.
    m_chooseFolder->setEnabled(false);

    m_metaMenu = new MetaSymbolMenu(m_app, this);
    // The meta menu owns this switch; clicks on it go through ToggleMetaSymbols, which flips it
    // itself.
    m_metaSwitch = m_metaMenu->SwitchAction();
    m_metaSwitch->setObjectName(QString::fromUtf8("启用元符"));
    ConnectClick(m_metaSwitch, [this] { ToggleMetaSymbols(); });

    m_toolsMenu = makeMenu("工具");
    m_regexTesterItem = AddMenuItem(m_toolsMenu, "正则调试器", [this] { emit regexTesterRequested(); });
    m_listMergeItem = AddMenuItem(m_toolsMenu, "列表合并工具", [this] { emit listMergeRequested(); });
}

void BatchTaskArea::CreateToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QString::fromUtf8("工具条"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One menu per button index; 执行 has none, so it stays a plain button.
    QMenu* const menus[] = {m_previewMenu, nullptr, m_undoMenu, m_scopeMenu, m_transferMenu, m_metaMenu, m_toolsMenu};
    for (int index = 0; index < static_cast<int>(std::size(kButtons)); ++index) {
        QAction* button = m_toolbar->addAction(QString::fromUtf8(kButtons[index].caption));
        button->setObjectName(QString::fromUtf8("工具条按钮%1").arg(index));
        button->setToolTip(QString::fromUtf8(kButtons[index].tip));
        // Only 转移 and 元符 keep a checked state; the others are plain commands.
        button->setCheckable(index == kTransferButton || index == kMetaSymbolsButton);
        ConnectClick(button, [this, index] { OnBatchToolbarButton(index); });
        if (menus[index] != nullptr) {
            if (auto* tool = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(button))) {
                tool->setMenu(menus[index]);
                tool->setPopupMode(QToolButton::MenuButtonPopup);
                // Only the 元符 button is filtered, for the press on its arrow that eventFilter
                // handles.
                if (index == kMetaSymbolsButton) tool->installEventFilter(this);
            }
        }
        m_buttons.push_back(button);
    }
    // Enabled again by UpdateUndoButton once the history has a record.
    m_buttons[kUndoButton]->setEnabled(false);
    // The 元符 button mirrors the switch from the start.
    m_buttons[kMetaSymbolsButton]->setChecked(m_metaSwitch->isChecked());
}

// Qt calls this when a receiver connects to any signal of the area; the tool items follow whether
// anyone listens.
void BatchTaskArea::connectNotify(const QMetaMethod& signal) {
    QWidget::connectNotify(signal);
    ToolCommandsMayHaveChanged(signal);
}

void BatchTaskArea::disconnectNotify(const QMetaMethod& signal) {
    QWidget::disconnectNotify(signal);
    ToolCommandsMayHaveChanged(signal);
}

void BatchTaskArea::ToolCommandsMayHaveChanged(const QMetaMethod& signal) {
    // Qt may hold its connection lock here, so the receivers are counted later.
    if (signal == QMetaMethod::fromSignal(&BatchTaskArea::undoManagerRequested) ||
        signal == QMetaMethod::fromSignal(&BatchTaskArea::regexTesterRequested) ||
        signal == QMetaMethod::fromSignal(&BatchTaskArea::listMergeRequested)) {
        // Queued, so the receivers are counted after Qt has finished the connection.
        QMetaObject::invokeMethod(this, &BatchTaskArea::UpdateToolCommands, Qt::QueuedConnection);
    }
}

void BatchTaskArea::UpdateToolCommands() {
    // Before the toolbar exists (connections made while it is built) there is nothing to show.
    if (m_buttons.size() < kBatchToolbarButtonCount) return;
    // A tool item is usable only while some receiver is connected to its signal.
    const bool regexTester = isSignalConnected(QMetaMethod::fromSignal(&BatchTaskArea::regexTesterRequested));
    const bool listMerge = isSignalConnected(QMetaMethod::fromSignal(&BatchTaskArea::listMergeRequested));
    m_undoManagerItem->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&BatchTaskArea::undoManagerRequested)));
    m_regexTesterItem->setEnabled(regexTester);
    m_listMergeItem->setEnabled(listMerge);
    // The undo manager item does not count here: it sits on the 撤销 menu, not the tools one.
    m_buttons[kToolsButton]->setEnabled(regexTester || listMerge);
}

bool BatchTaskArea::eventFilter(QObject* watched, QEvent* event) {
    // The text input dialog pops the same menu up for its own box, so the menu is
    // prepared here, when the arrow of the 元符 button is pressed, not whenever it shows.
    auto* tool = qobject_cast<QToolButton*>(watched);
    // Only a press decides; the release and the menu's own opening are left to Qt.
    if (tool != nullptr && event->type() == QEvent::MouseButtonPress) {
        // The style tells the arrow from the button body; the option is built as the button draws
        // itself, so the hit test matches what is on screen.
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
        option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
        option.toolButtonStyle = tool->toolButtonStyle();
        option.text = tool->text();
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (tool->style()->hitTestComplexControl(QStyle::CC_ToolButton, &option, at, tool) ==
            QStyle::SC_ToolButtonMenu) {
            m_metaMenu->PrepareMetaSymbolMenu();
        }
    }
    // The event always goes on to the button: the filter only prepares the menu.
    return QWidget::eventFilter(watched, event);
}

// The box is shown again even when the table refused the rows; a refused Enter leaves the table as
// it was, all or none.
std::expected<void, Error> BatchTaskArea::EnterTasks(std::span<const TaskDefinition> rows) {
    auto entered = m_app.gTaskRegistry.EnterTasks(rows);
    m_taskBox.ShowAvailableTasks(m_app.gTaskRegistry);
    return entered;
}

// Replaces any factory entered before; a panel already made for the task stays, since PanelFor
// reuses m_panels first. Always true.
bool BatchTaskArea::EnterPanelFactory(int number, TaskPanelFactory factory) {
    m_factories[number] = std::move(factory);
    m_taskBox.ShowAvailableTasks(m_app.gTaskRegistry);
    return true;
}

void BatchTaskArea::BatchTaskAreaCreated() {
    // Controls filled from the settings here ask for no preview.
    PanelLoadingScope loading(m_app);
    // The panel is chosen first, from the task box's current item, then the area's own settings
    // are applied to the toolbar.
    SwitchBatchPanel();
    BatchTaskAreaSettings(false);
    // A section that cannot be read leaves the defaults; nothing to tell here.
    if (m_app.gSettings) (void)LoadOrSaveMetaSettings(*m_app.gSettings, m_app.gMetaSettings, false);
    UpdateToolCommands();
    // From now on SaveSettings writes; before, there is nothing loaded to save.
    m_created = true;
}

void BatchTaskArea::SaveSettings() {
    if (!m_created || !m_app.gSettings) return;
    BatchTaskAreaSettings(true);
    for (const auto& [task, panel] : m_panels) {
        auto* taskPanel = qobject_cast<TaskPanel*>(panel);
        if (taskPanel == nullptr) continue;
        // Find never fails here: PanelFor only makes panels for numbers the table has a row for.
        m_app.gSettings->SelectSection(m_app.gTaskRegistry.Table().Find(task)->section);
        taskPanel->LoadOrSaveSettings(*m_app.gSettings, true);
    }
}

void BatchTaskArea::BatchTaskAreaSettings(bool save) {
    if (!m_app.gSettings) return;
    SettingsStore& store = *m_app.gSettings;
    store.SelectSection(kSection);
    if (save) {
        // Stored as NameScope's value; reading maps 1 to Whole, 3 to Extension and anything else,
        // missing included, to Main.
        store.WriteInteger("改名部分", static_cast<int>(m_scope));
        store.WriteBool("自动预览", m_autoPreview->isChecked());
        store.WriteInteger("预览数目", m_app.gAutoPreviewLimit);
        // The user's choice, also while the shown panel disables the button.
        store.WriteBool("是否迁移", m_buttons[kTransferButton]->isChecked());
        store.WriteText("迁移目录", m_transferFolder);
        store.WriteBool("启用元符", m_metaSwitch->isChecked());
        return;
    }
    PanelLoadingScope loading(m_app);
    // Default 2 is Main.
    const int scope = SettingsBinder::ToInteger<int>(store.ReadNumber("改名部分", 2));
    if (scope == 1) {
        SetNameScopeWhole();
    } else if (scope == 3) {
        SetNameScopeExtension();
    } else {
        SetNameScopeMain();
    }
    m_autoPreview->setChecked(store.ReadBool("自动预览", true));
    m_app.gAutoPreviewLimit = SettingsBinder::ToInteger<int>(store.ReadNumber("预览数目", kDefaultAutoPreviewLimit));
    m_customLimitChosen = m_app.gAutoPreviewLimit != kDefaultAutoPreviewLimit;
    ShowLimitChecks();
    // A folder that is gone since means no folder.
    const auto folder = ValidTransferFolder(store.ReadText("迁移目录", m_transferFolder));
    SetTransferFolder(folder.value_or(""), kChooseFolderCaption);
    // Transfer mode comes back on only with a valid folder, so it never starts on without a
    // target.
    SetTransferMode(store.ReadBool("是否迁移", false) && folder.has_value());
    // Set to the opposite of the stored value, since ToggleMetaSymbols flips it: a stored true
    // becomes false, then true again, and the toolbar button follows.
    m_metaSwitch->setChecked(!store.ReadBool("启用元符", true));
    ToggleMetaSymbols();
}

void BatchTaskArea::TaskBoxSelectionChanged() {
    {
        PanelLoadingScope loading(m_app);
        SwitchBatchPanel();
    }
    updateGeometry();
}

void BatchTaskArea::SwitchBatchPanel() {
    QTreeWidgetItem* item = m_taskBox.currentItem();
    // A disabled item is current only when set by code (stored settings): its task cannot run.
    const bool usable = TaskBox::TaskOf(item) != kNoTask && !item->isDisabled();
    // Falls back to the first top-level item; signals are blocked so setting it does not call
    // TaskBoxSelectionChanged again.
    if (!usable && m_taskBox.topLevelItemCount() > 0) {
        item = m_taskBox.topLevelItem(0);
        const QSignalBlocker quiet(&m_taskBox);
        m_taskBox.setCurrentItem(item);
    }
    const int task = TaskBox::TaskOf(item);
    // Set even when the table has no row for the number (an empty box gives kNoTask); the shown
    // panel then stays as it was.
    m_app.gCurrentTask = task;
    const TaskDefinition* definition = m_app.gTaskRegistry.Table().Find(task);
    if (definition == nullptr) return;
    if (m_currentPanel != nullptr) m_currentPanel->hide();
    m_currentPanel = PanelFor(*definition);
    m_currentPanel->show();
    ApplyPanelToolbarFlags();
    // Focus goes back to the task box, so the keyboard keeps moving through tasks.
    m_taskBox.setFocus();
}

QWidget* BatchTaskArea::PanelFor(const TaskDefinition& task) {
    // Each task's panel is made once and reused, with its controls as the user left them.
    if (const auto found = m_panels.find(task.number); found != m_panels.end()) return found->second;
    PanelLoadingScope loading(m_app);
    QWidget* panel = nullptr;
    // An entered factory may be an empty function, or return nullptr; both leave the task without
    // a panel.
    if (const auto factory = m_factories.find(task.number); factory != m_factories.end() && factory->second) {
        if (TaskPanel* taskPanel = factory->second(m_panelHost)) {
            // The panel starts from the table's flags and may change them later, sending
            // flagsChanged.
            taskPanel->SetFlags(std::string(task.flags));
            if (m_app.gSettings) {
                // The task's section is selected before the panel reads its keys.
                m_app.gSettings->SelectSection(task.section);
                taskPanel->LoadOrSaveSettings(*m_app.gSettings, false);
            }
            connect(taskPanel, &TaskPanel::parametersChanged, this, &BatchTaskArea::RequestAutoPreview);
            // A panel that is not shown keeps its new flags until it becomes current, when
            // SwitchBatchPanel applies them.
            connect(taskPanel, &TaskPanel::flagsChanged, this, [this, taskPanel] {
                if (m_currentPanel == taskPanel) ApplyPanelToolbarFlags();
            });
            panel = taskPanel;
        }
    }
    // A task that cannot run yet says so; one whose panel comes later shows an empty page.
    if (panel == nullptr && !m_app.gTaskRegistry.HasRunner(task.number)) {
        auto* notice = new QLabel(QString::fromUtf8(kTaskNotAvailableText), m_panelHost);
        notice->setAlignment(Qt::AlignCenter);
        panel = notice;
    }
    if (panel == nullptr) panel = new QWidget(m_panelHost);
    // A panel that named itself keeps its name; others take the table's panel name.
    if (panel->objectName().isEmpty()) panel->setObjectName(Utf8(task.panelName));
    panel->hide();
    m_panelHost->layout()->addWidget(panel);
    m_panels[task.number] = panel;
    return panel;
}

QWidget* BatchTaskArea::LoadedPanel(int task) const {
    const auto found = m_panels.find(task);
    return found == m_panels.end() ? nullptr : found->second;
}

std::string BatchTaskArea::FlagsOf(QWidget* panel) const {
    // A TaskPanel reports its flags as they are now; any other page uses its task's row, found by
    // searching m_panels.
    if (auto* taskPanel = qobject_cast<TaskPanel*>(panel)) return taskPanel->Flags();
    for (const auto& [task, loaded] : m_panels) {
        if (loaded == panel) return std::string(m_app.gTaskRegistry.Table().Find(task)->flags);
    }
    // No panel, or one not in m_panels: empty flags, which enable every button.
    return {};
}

void BatchTaskArea::ApplyPanelToolbarFlags() {
    const PanelFlags flags = ParsePanelFlags(FlagsOf(m_currentPanel));
    // A task without a runner can neither preview nor execute.
    const bool runs = m_app.gTaskRegistry.HasRunner(m_app.gCurrentTask);
    m_buttons[kPreviewButton]->setEnabled(runs && !flags.previewDisabled);
    m_buttons[kExecuteButton]->setEnabled(runs);
    m_buttons[kNameScopeButton]->setEnabled(!flags.scopeDisabled);
    m_buttons[kTransferButton]->setEnabled(!flags.transferDisabled);
}

void BatchTaskArea::OnBatchToolbarButton(int index) {
    switch (index) {
        case kPreviewButton: m_dispatcher.StartPreviewRun(); break;
        case kExecuteButton: m_dispatcher.StartExecuteRun(); break;
        case kUndoButton: emit undoRequested(); break;
        // Each click moves the scope on: Whole to Main, Main to Extension, Extension back to
        // Whole.
        case kNameScopeButton:
            if (m_scope == NameScope::Whole) {
                SetNameScopeMain();
            } else if (m_scope == NameScope::Main) {
                SetNameScopeExtension();
            } else {
                SetNameScopeWhole();
            }
            break;
        case kTransferButton: ToggleTransferMode(); break;
        case kMetaSymbolsButton: ToggleMetaSymbols(); break;
        case kToolsButton:
            // The tools button opens the regex tester when it has a receiver, otherwise the menu,
            // where only the list merge tool is then enabled; UpdateToolCommands disables the
            // button when neither is.
            if (m_regexTesterItem->isEnabled()) {
                emit regexTesterRequested();
            } else if (auto* tool = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(m_buttons[kToolsButton]))) {
                tool->showMenu();
            }
            break;
        default: break;
    }
}

void BatchTaskArea::SetNameScope(NameScope scope) {
    m_scope = scope;
    // Whole, Main and Extension give 0, 1 and 2, the caption and menu item index.
    const int chosen = static_cast<int>(scope) - 1;
    m_buttons[kNameScopeButton]->setText(QString::fromUtf8(kScopeCaptions[chosen]));
    for (int i = 0; i < 3; ++i) m_scopeItems[i]->setChecked(i == chosen);
    // Every scope change, from the menu, the button or the stored settings, asks for an auto
    // preview.
    RequestAutoPreview();
}

void BatchTaskArea::SetNameScopeWhole() { SetNameScope(NameScope::Whole); }
void BatchTaskArea::SetNameScopeMain() { SetNameScope(NameScope::Main); }
void BatchTaskArea::SetNameScopeExtension() { SetNameScope(NameScope::Extension); }

bool BatchTaskArea::TransferModeOn() const {
    // A panel that disables 转移 turns the mode off without clearing the user's check, which
    // BatchTaskAreaSettings stores.
    return m_buttons[kTransferButton]->isChecked() && m_buttons[kTransferButton]->isEnabled();
}

void BatchTaskArea::SetTransferMode(bool on) {
    m_buttons[kTransferButton]->setChecked(on);
    m_chooseFolder->setEnabled(on);
}

void BatchTaskArea::SetTransferFolder(std::string folder, const char* captionWithout) {
    m_transferFolder = std::move(folder);
    // The folder shows as it is named, an "&" in it too.
    m_chooseFolder->setText(m_transferFolder.empty() ? QString::fromUtf8(captionWithout)
                                                     : MenuText(QString::fromStdString(m_transferFolder)));
}

void BatchTaskArea::ToggleTransferMode() {
    if (m_buttons[kTransferButton]->isChecked()) {
        SetTransferMode(false);
    } else {
        SetTransferMode(true);
        // Turning on without a folder opens the picker instead; ChooseTransferFolder asks for the
        // preview or, when cancelled, turns the mode off again.
        if (m_transferFolder.empty()) {
            ChooseTransferFolder();
            return;
        }
    }
    RequestAutoPreview();
}

void BatchTaskArea::ChooseTransferFolder() {
    // No picker service counts as a cancel.
    const std::string chosen = m_services.pickTransferFolder ? m_services.pickTransferFolder() : std::string();
    if (chosen.empty()) {
        // A cancel keeps a folder chosen before, and the mode with it.
        if (m_transferFolder.empty()) SetTransferMode(false);
        return;
    }
    if (const auto folder = ValidTransferFolder(chosen)) {
        SetTransferFolder(*folder, kChooseFolderCaption);
        RequestAutoPreview();
        return;
    }
    // An invalid choice drops the old folder too, turns the mode off and says so in a tray notice.
    SetTransferFolder("", kInvalidFolderCaption);
    SetTransferMode(false);
    ShowTrayNotice("您选择的文件夹无效！");
}

void BatchTaskArea::ToggleMetaSymbols() {
    // The toggle reads the switch, not the button, so both agree after it.
    const bool on = !m_metaSwitch->isChecked();
    m_metaSwitch->setChecked(on);  // the menu mirrors it into gMetaSymbolsEnabled
    m_buttons[kMetaSymbolsButton]->setChecked(on);
    RequestAutoPreview();
}

// Only the check changes; turning it on does not start a preview.
void BatchTaskArea::ToggleAutoPreview() { m_autoPreview->setChecked(!m_autoPreview->isChecked()); }

void BatchTaskArea::ShowLimitChecks() {
    m_defaultLimit->setChecked(!m_customLimitChosen);
    m_customLimit->setChecked(m_customLimitChosen);
}

void BatchTaskArea::UseDefaultAutoPreviewLimit() {
    m_app.gAutoPreviewLimit = kDefaultAutoPreviewLimit;
    m_customLimitChosen = false;
    ShowLimitChecks();
}

void BatchTaskArea::AskAutoPreviewLimit() {
    InputDialogParams params;
    // The dialog opens with the current limit.
    params.initialText = std::to_string(m_app.gAutoPreviewLimit);
    params.prompt = "请输入将自动预览的数目：";
    params.inputHeight = 100;
    params.ownerWindow = window();
    const InputDialogResult answer = m_services.askText ? m_services.askText(std::move(params)) : InputDialogResult{};
    if (answer.confirmed) {
        // A confirmed text sets the limit and marks it custom, whatever number it is; a cancel
        // keeps both.
        m_app.gAutoPreviewLimit = SettingsBinder::ToInteger<int>(TextToNumber(answer.text));
        m_customLimitChosen = true;
    }
    // Shown again in either case, since ConnectClick took back Qt's flip of the clicked item.
    ShowLimitChecks();
}

void BatchTaskArea::RequestAutoPreview() { m_dispatcher.RequestAutoPreview(); }

// Enabled while the history holds any record.
void BatchTaskArea::UpdateUndoButton() { m_buttons[kUndoButton]->setEnabled(!m_app.gUndoHistory.empty()); }

RunSettings BatchTaskArea::CurrentRunSettings() const {
    // A snapshot taken when the run starts; later changes in the toolbar do not reach that run.
    RunSettings settings;
    settings.nameScope = m_scope;
    settings.transferMode = TransferModeOn();
    settings.transferFolder = m_transferFolder;
    settings.metaSymbols = m_metaSwitch->isChecked();
    settings.meta = m_app.gMetaSettings;
    settings.autoPreviewLimit = m_app.gAutoPreviewLimit;
    return settings;
}

void BatchTaskArea::PostToUiThread(std::function<void()> work) {
    // Queued, so work posted from any thread runs later on the thread that owns the area.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

std::optional<RunRequest> BatchTaskArea::CollectRunRequest(RunMode mode) {
    RunRequest request;
    request.task = m_app.gCurrentTask;
    request.settings = CurrentRunSettings();
    if (auto* panel = qobject_cast<TaskPanel*>(m_currentPanel)) {
        // A panel that hands over nothing stops the run before it starts.
        std::optional<TaskParameters> parameters = panel->CollectParameters(mode);
        if (!parameters) return std::nullopt;
        // A page that is not a TaskPanel (the notice or the empty page) leaves the parameters
        // empty, and the runner gets a default-made struct.
        request.parameters = std::move(*parameters);
    }
    return request;
}

bool BatchTaskArea::AutoPreviewEnabled() const { return m_autoPreview->isChecked(); }

bool BatchTaskArea::PanelLoading() const { return m_app.gPanelLoading; }

void BatchTaskArea::RunStarted(RunMode mode, std::size_t rowCount) {
    // A preview leaves the area usable and shows no progress bar.
    if (mode != RunMode::Execute) return;
    // Nothing in the area can be used until the run's result is in.
    setEnabled(false);
    // The progress bar may not be set; every use of it checks.
    if (m_progressBar != nullptr) m_progressBar->Start(rowCount);
}

void BatchTaskArea::ShowRunStatus(const std::string& text) { emit statusMessage(QString::fromStdString(text)); }

void BatchTaskArea::PublishRun(const RunOutcome& outcome) {
    // The run's last changed rows show now, not at the next batch.
    m_list.Model().FlushChangedCells();
    // Undoes what RunStarted did for an execute run, and shows the 撤销 button if the run left a
    // record.
    if (outcome.mode == RunMode::Execute) {
        m_lastRunStatus = outcome.statusText;
        if (m_progressBar != nullptr) m_progressBar->Stop();
        setEnabled(true);
        UpdateUndoButton();
    }
    if (!outcome.statusText.empty()) emit statusMessage(QString::fromStdString(outcome.statusText));
    // While the window closes, the columns, the failure notice and runFinished are skipped.
    if (outcome.closing) return;
    if (outcome.fitColumns && m_app.gMainSettings.autoFitColumns) m_list.View().AutoSizeFileListColumns();
    if (!outcome.failedPaths.empty()) ShowRunFailures(outcome.failedPaths, outcome.failureReasons);
    // Told once the task has ended, which happens right after this.
    QMetaObject::invokeMethod(
        this, [this] { emit runFinished(); }, Qt::QueuedConnection);
}

void BatchTaskArea::ShowRunFailures(std::vector<std::string> failedPaths, const std::vector<std::string>& reasons) {
    std::string message = FailureNoticeMessage(failedPaths, reasons);
    ShowFailureNotice(kFailureNoticeTitle, std::move(message), std::move(failedPaths));
}

bool BatchTaskArea::UndoBatchRun(int recordNumber) {
    std::vector<UndoRecord>& history = m_app.gUndoHistory;
    // An empty history, a negative number or one past the history's size is refused before
    // anything changes.
    if (history.empty() || recordNumber < 0 || static_cast<std::size_t>(recordNumber) > history.size()) return false;
    // Refused while another task holds the run control, before the record is taken out of the
    // history.
    if (!BeginOrEndTask(m_app.gRunControl, TaskKind::Undo)) return false;
    std::optional<UndoRecord> record = TakeUndoRecord(history, recordNumber);
    // The record goes to the undo's worker, which may change its entry lists: no
    // copy left here may share them. The current record becomes the replayed one.
    m_app.gCurrentUndoRecord = {};
    // The history has lost the record, so the 撤销 button may have to go disabled.
    UpdateUndoButton();
    emit statusMessage(QString::fromUtf8(kUndoStartedText));
    // The bar follows the entries done, as it follows an execute run's rows.
    if (m_progressBar != nullptr) m_progressBar->Start(UndoReplayCount(*record));
    UndoHooks hooks;
    hooks.families = m_app.gUndoFamilies;
    m_undo->Start(std::move(*record), m_list.CurrentLoadSettings(), m_list.ControlHeld(), std::move(hooks),
                  [this](UndoRecord replayed, UndoOutcome outcome) { FinishUndo(std::move(replayed), outcome); });
    return true;
}

void BatchTaskArea::FinishUndo(UndoRecord record, const UndoOutcome& outcome) {
    // The replayed record becomes the current one, as the emptied current record was replaced at
    // the start.
    m_app.gCurrentUndoRecord = std::move(record);
    if (m_progressBar != nullptr) m_progressBar->Stop();
    emit statusMessage(QString::fromStdString(UndoStatusText(outcome)));
    // Columns fit only when the main settings ask for it, as after a run.
    if (m_app.gMainSettings.autoFitColumns) m_list.View().AutoSizeFileListColumns();
    if (!outcome.failedPaths.empty()) {
        ShowFailureNotice(kUndoFailureTitle, UndoFailureMessage(outcome.failedPaths, outcome.failureReasons),
                          outcome.failedPaths);
    }
    // Sent after the notice is shown, so receivers see the undo fully finished.
    emit undoFinished();
}

void BatchTaskArea::ShowFailureNotice(const char* title, std::string message, std::vector<std::string> failedPaths) {
    NoticePopupParams params;
    params.title = title;
    params.message = std::move(message);
    NoticeLink link;
    link.caption = kFailureNoticeLink;
    // The notice keeps its own copy: a later run does not change what it loads.
    auto paths = std::make_shared<const std::vector<std::string>>(std::move(failedPaths));
    // The link may be clicked after the list is gone; QPointer then makes the click do nothing.
    QPointer<FileListPanel> list(&m_list);
    link.callback = [list, paths](int) {
        if (list) ReimportFailedPaths(*list, *paths);
    };
    params.links.push_back(std::move(link));
    ShowNoticePopup(std::move(params));
}

// The failed paths are loaded into the list as a path list, so they can be worked on again.
void ReimportFailedPaths(FileListPanel& list, const std::vector<std::string>& failedPaths) {
    list.ImportPathList(failedPaths);
}

}  // namespace varnel
