// The main window's folder commands: the directory tree read into the list, the
// folder history (back, forward, up) and the tree selection that loads a folder.
#include "frame/ui/main_window.h"

#include "dirtree/ui/directory_tree_view.h"
#include "filelist/ui/file_list_panel.h"
#include "frame/folder_history.h"
#include "jobs/user_notifier.h"

namespace varnel {

namespace {

// The refusal text RefuseWhileBusy shows as a tray notice.
constexpr const char* kBusyNotice = "当前有任务在执行！请等待任务完毕或终止任务后再执行本项！";

}  // namespace

// A list load does not count as busy here, so a folder command can start while one runs. Any other
// active run refuses with the notice, and the true result tells the caller to return at once.
bool MainWindow::RefuseWhileBusy() {
    if (m_app.gRunControl.IsActive() && m_app.gRunControl.ActiveKind() != TaskKind::ListLoad) {
        ShowTrayNotice(kBusyNotice);
        return true;
    }
    return false;
}

void MainWindow::ReadTreeIntoList() {
    if (m_tree->IsAltHeld()) return;
    LoadCheckedTreeFolders(false);
}

void MainWindow::LoadCheckedTreeFolders(bool noHistory) {
    if (RefuseWhileBusy()) return;
    const std::vector<std::string> folders = m_tree->CheckedFolderPaths();
    // With no folder checked nothing happens: the list and the status bar keep what they had.
    if (!folders.empty()) m_fileList->TraverseFoldersIntoList(folders, noHistory, true);
}

void MainWindow::OnListLoadFinished(bool recordHistory) {
    const auto rows = static_cast<std::int64_t>(m_app.gListRows.RowCount());
    // Resets the current row and byte size to 0 and sets the new row count, keeping the message. A
    // load whose list comes out empty is never pushed onto the history.
    UpdateStatusBar(0, rows, 0, std::nullopt);
    if (!recordHistory || rows == 0) return;
    // A tree node without a folder (我的电脑, the group nodes) is no place to come back to.
    if (auto folder = m_tree->CurrentPath()) {
        varnel::PushNavigationHistory(m_app.gHistoryPaths, m_app.gHistoryIndex, std::move(*folder));
        UpdateHistoryButtons();
    }
}

void MainWindow::UpdateHistoryButtons() {
    // Only the tooltips change, so back and forward say whether they are usable. The buttons
    // themselves stay enabled.
    const HistoryButtons available = HistoryAvailability(m_app.gHistoryPaths, m_app.gHistoryIndex);
    m_forwardButton->setToolTip(QString::fromUtf8(available.forward ? "前进" : "前进(当前不可用)"));
    m_backButton->setToolTip(QString::fromUtf8(available.back ? "后退" : "后退(当前不可用)"));
}

void MainWindow::NavigateHistory(bool forward) {
    if (RefuseWhileBusy()) return;
    DirectoryTree& tree = *m_app.gDirectoryTree;
    // Folders the directory tree no longer reports as existing are stepped over. They come back in
    // step.skipped and are listed one per line in a single notice.
    const HistoryStep step =
        varnel::NavigateHistory(m_app.gHistoryPaths, m_app.gHistoryIndex, forward,
                                [&tree](const std::string& folder) { return tree.IsExistingFolder(folder); });
    if (!step.skipped.empty()) {
        std::string notice = "以下文件夹已不存在，已跳过：";
        for (const std::string& folder : step.skipped) notice += "\r\n" + folder;
        ShowTrayNotice(notice);
    }
    // Without a folder to go to, the history buttons are left unchanged.
    if (!step.folder) return;
    UpdateHistoryButtons();
    // The folder becomes the only checked one; it is loaded without entering it again.
    if (!m_tree->GoToPath(*step.folder, true)) return;
    if (m_tree->IsAltHeld()) return;
    // noHistory is true: the folder came from the history, so loading it must not push it again
    // and cut off the forward entries.
    LoadCheckedTreeFolders(true);
}

void MainWindow::GoUpOneFolder() {
    const auto current = m_tree->CurrentPath();
    const auto parent = current ? ParentFolderOf(*current) : std::nullopt;
    // There is no current folder, no parent, or the parent is gone. The command does nothing.
    if (!parent || !m_app.gDirectoryTree->IsExistingFolder(*parent)) return;
    if (!m_tree->GoToPath(*parent, true)) return;
    // Cause 0 (unknown) is not the keyboard cause. The parent therefore becomes the only checked
    // node, and it loads when single-click reading is on.
    OnTreeSelectionChanged(0);
}

void MainWindow::UpdateUpButton() {
    const auto current = m_tree->CurrentPath();
    const auto parent = current ? ParentFolderOf(*current) : std::nullopt;
    // The same test GoUpOneFolder makes, so the tooltip says whether 向上 would do anything.
    const bool valid = parent && m_app.gDirectoryTree->IsExistingFolder(*parent);
    m_upButton->setToolTip(QString::fromUtf8(valid ? "向上" : "向上(当前不可用)"));
}

void MainWindow::OnTreeSelectionChanged(int cause) {
    UpdateUpButton();
    // Keyboard moves only refresh the up button. Checks and the list change on mouse or other
    // causes.
    if (cause == static_cast<int>(DirectoryTreeView::SelectionCause::Keyboard)) return;
    m_tree->CheckOnlyCurrent();
    if (m_app.gMainSettings.treeSingleClick && !m_tree->IsAltHeld()) ReadTreeIntoList();
}

}  // namespace varnel
