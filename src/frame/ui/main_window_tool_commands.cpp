// The main window's tool commands: the current row's content preview and its
// switches, the lyrics commands, the about window and the undo manager's texts.
#include "frame/ui/main_window.h"

#include <QItemSelection>

#include "filelist/ui/file_list_panel.h"
#include "filetasks/file_task_numbers.h"
#include "filetasks/ui/file_times_panel.h"
#include "frame/ui/about_window.h"
#include "frame/ui/content_preview.h"
#include "frame/ui/main_menus.h"
#include "frame/ui/sound_player.h"
#include "id3/lyrics.h"
#include "jobs/run_control.h"
#include "jobs/user_notifier.h"
#include "runs/ui/batch_task_area.h"
#include "settings/main_settings.h"
#include "settings/ui/notice_popup.h"
#include "settings/ui/text_input_dialog.h"
#include "utilities/path_routines.h"
#include "utilities/ui/folder_picker.h"

namespace varnel {

void MainWindow::ConnectContentPreview(const std::function<void(const char*, std::function<void()>)>& command) {
    ContentPreview::Services services;
    services.status = [this](std::int64_t row, std::optional<std::int64_t> size, std::optional<std::string> message) {
        UpdateStatusBar(row, {}, size, std::move(message));
    };
    services.makePlayer = [] { return MakeDesktopSoundPlayer(); };
    services.notice = [](const std::string& text, const std::string& title) { ShowTrayNotice(text, title); };
    // The panels that show a chosen file's values follow the row, when they exist.
    services.loadTags = [this] {
        if (m_loadTagEditor) m_loadTagEditor();
    };
    services.loadFileTimes = [this] {
        if (auto* panel = qobject_cast<FileTimesPanel*>(m_batchArea->LoadedPanel(kTaskFileTimes))) {
            panel->LoadFileTimesFromList();
        }
    };
    m_preview = new ContentPreview(m_app, *m_fileList, std::move(services), this);
    FileListView& list = m_fileList->View();
    connect(list.selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, &list] { m_preview->RowChanged(list.RightButtonDown()); });
    // The kind switches and the tag choice show the current row again at once.
    for (const char* caption : {"图像(Gif|Jpg|Bmp|Ico|Cur)", "音频(Mp3|Mid|Wav)", "文本(自定义格式)"}) {
        command(caption, [this] { m_preview->ShowRowPreview(); });
    }
    // The three tag choices are one choice.
    static const std::pair<const char*, bool MainSettings::*> kTagChoices[] = {
        {"预览v1", &MainSettings::id3PreviewV1},
        {"预览v2", &MainSettings::id3PreviewV2},
        {"互补预览", &MainSettings::id3Complementary},
    };
    for (const auto& [caption, chosen] : kTagChoices) {
        command(caption, [this, chosen] {
            for (const auto& [other, field] : kTagChoices) {
                m_app.gMainSettings.*field = field == chosen;
                m_menus->Item(other)->setChecked(field == chosen);
            }
            m_preview->ShowRowPreview();
        });
    }
    command("立即停止播放", [this] { m_preview->StopPlaying(); });
    command("定义文本格式...", [this] {
        InputDialogParams params;
        params.prompt = "请输入要预览的文本格式：";
        params.initialText = m_app.gMainSettings.textPreviewExtensions;
        params.ownerWindow = this;
        const InputDialogResult answer = ShowTextInputDialog(std::move(params));
        if (answer.confirmed) m_preview->SetTextPreviewExtensions(answer.text);
    });
}

void MainWindow::ShowLyricsOfCurrentRow() {
    const QModelIndex current = m_fileList->View().currentIndex();
    if (!current.isValid()) {
        m_lyricsShown.Drop();
        ShowMessageBox(kNoLyricsText);
        return;
    }
    const std::string path = m_app.gListRows.FullPath(static_cast<std::size_t>(current.row()));
    // The file is opened as every user's file is: a pipe, a device or a folder is
    // refused unread, and says what it is.
    m_lyricsShown.Start([path] { return ReadLyricsOrReason(path); },
                        [this, path](const std::expected<std::optional<std::string>, Error>& lyrics) {
                            if (!lyrics) {
                                ShowMessageBox(std::string(kNoLyricsText) + "\r\n" + FailureReason(lyrics.error()));
                                return;
                            }
                            if (!*lyrics) {
                                ShowMessageBox(kNoLyricsText);
                                return;
                            }
                            NoticePopupParams notice;
                            notice.title = kLyricsTitle;
                            notice.message = LyricsNoticeText(path, **lyrics);
                            ShowNoticePopup(std::move(notice), this);
                        });
}

void MainWindow::SaveLyricsOfSelectedRows() {
    if (!EnsureNoTaskRunning(m_app.gRunControl)) return;
    std::vector<std::size_t> rows = SelectedRowsOrSayNone();
    if (rows.empty()) return;
    const std::string folder =
        PickFolder("提取被选定的 " + std::to_string(rows.size()) + " 个文件和文件夹的歌词信息到");
    if (folder.empty()) return;
    if (!BeginOrEndTask(m_app.gRunControl, TaskKind::ListAction)) return;
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (std::size_t row : rows) paths.push_back(m_app.gListRows.FullPath(row));
    UpdateStatusBar({}, {}, {}, "正在执行中...");
    // Files without lyrics are passed over, as are names that cannot be written
    // and files that are not regular files (never read). The task ends on the
    // worker's thread, so that an exit that waits for it is never waited on itself.
    RunControl& control = m_app.gRunControl;
    m_lyricsSaving.Start([this, &control, paths = std::move(paths),
                          target = WithTrailingSlash(folder)](std::stop_token stop) -> JobRunner::Publish {
        for (std::size_t i = 0; i < paths.size() && !stop.stop_requested() && control.PollTaskContinue(); ++i) {
            control.currentRow = static_cast<std::int64_t>(i) + 1;
            (void)SaveLyricsToFolder(paths[i], target);
        }
        control.End();
        return [this] { UpdateStatusBar({}, static_cast<std::int64_t>(m_app.gListRows.RowCount()), {}, "执行完毕"); };
    });
}

void MainWindow::ShowAboutWindow() {
    if (!m_about) m_about = new AboutWindow(this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

}  // namespace varnel
