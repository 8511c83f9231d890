/*
 * Carries out the list's text commands. Each command takes rows from the shared row store (the
 * selection, or every row), turns them into text or paths, and hands the result to the injected
 * Services for the clipboard, dialogs, notices and starting a program. Copy kinds that read the
 * rows' files, and imports from a file, run through two DetachedReads (m_copies and m_imports),
 * whose second callback gets the worker's result later. A new copy drops a pending copy, and a
 * typed import drops a pending file import, so an older result cannot overwrite a newer one.
 */
#include "listcommands/ui/list_export_commands.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include <algorithm>
#include <numeric>

#include "jobs/user_notifier.h"
#include "listcommands/list_export.h"
#include "platform/program_launch.h"
#include "platform/text_file_stream.h"
#include "settings/ui/text_input_dialog.h"
#include "utilities/file_uri.h"

namespace varnel {

namespace {

// Shared by the export save dialog and the import open dialog; Qt separates filter entries with
// ";;", so both dialogs offer text files first and everything second.
constexpr const char* kTextFilter = "文本文件(*.txt);;全部(*)";

}  // namespace

// Each dialog lambda captures window as the dialog's parent, so window must outlive the returned
// Services.
ListExportCommands::Services ListExportCommands::DefaultServices(QWidget* window) {
    Services s;
    s.notice = [](const std::string& text) { ShowTrayNotice(text); };
    s.setClipboard = [](const std::string& text, const std::vector<std::string>& uris) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr) return false;
        // setMimeData hands this object to the clipboard, which owns it from then on, so it is not
        // deleted here.
        auto* data = new QMimeData;
        data->setText(QString::fromStdString(text));
        if (!uris.empty()) {
            QByteArray list;
            // text/uri-list wants each URI followed by CR LF, one per line.
            for (const std::string& uri : uris) list += QByteArray::fromStdString(uri) + "\r\n";
            data->setData(QStringLiteral("text/uri-list"), list);
        }
        clipboard->setMimeData(data);
        return true;
    };
    s.chooseExportFile = [window] {
        QFileDialog dialog(window, QString(), QString(), QString::fromUtf8(kTextFilter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // setDefaultSuffix turns a typed name without a suffix, such as "list", into "list.txt"; a
        // cancelled dialog gives "", which ExportPathList reads as a cancel.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0).toStdString() : std::string();
    };
    s.chooseImportFile = [window] {
        return QFileDialog::getOpenFileName(window, QString::fromUtf8("选择一个包含路径列表的文本文件"), QString(),
                                            QString::fromUtf8(kTextFilter))
            .toStdString();
    };
    s.chooseProgram = [window] {
        return QFileDialog::getOpenFileName(window, QString(), QString(), QString::fromUtf8("全部文件(*)"))
            .toStdString();
    };
    s.inputText = [window](const std::string& prompt) -> std::optional<std::string> {
        InputDialogParams params;
        params.prompt = prompt;
        params.ownerWindow = window;
        InputDialogResult result = ShowTextInputDialog(std::move(params));
        // std::nullopt marks a cancel, so a confirmed empty text can be told apart from it.
        if (!result.confirmed) return std::nullopt;
        return result.text;
    };
    s.startProgram = [](const std::string& program, const std::vector<std::string>& arguments) {
        return StartProgramDetached(program, arguments);
    };
    return s;
}

ListExportCommands::ListExportCommands(ListGlobals& app, FileListPanel& list, Services services, QObject* parent)
    : QObject(parent), m_app(app), m_list(list), m_services(std::move(services)) {}

// Selection ranges can overlap and come in any order. Sorting and removing duplicates gives each
// row once, ascending: ranges 5–6 and 2–5 yield 2, 5, 6.
std::vector<std::size_t> ListExportCommands::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (const QItemSelectionRange& range : m_list.View().selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(static_cast<std::size_t>(row));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ListExportCommands::CopyListTextToClipboard(int kind) {
    // The kind is remembered before the selection is read, so it is stored even when nothing is
    // selected.
    m_app.gMainSettings.lastCopyKind = kind;
    m_copies.Drop();  // an earlier copy still reading is replaced by this one
    const std::vector<std::size_t> rows = SelectedRows();
    if (CopyKindReadsFile(kind)) {
        // Read on a worker: the files may be many, on a slow disk or a stalled
        // share. The paths are taken now; the list may change meanwhile.
        std::vector<std::string> paths;
        paths.reserve(rows.size());
        // The paths are copied here on the UI thread; the worker only sees this copy, never the
        // live row store.
        for (std::size_t row : rows) paths.push_back(m_app.gListRows.FullPath(row));
        m_copies.Start([paths = std::move(paths), kind] { return BuildCopyTextOfFiles(paths, kind); },
                       [this](const std::string& text) { PutOnClipboard(text, {}); });
        return;
    }
    std::vector<std::string> uris;
    // Only full-path copies also offer file URIs; every other kind goes to the clipboard as text
    // alone.
    if (kind == kCopyFullPath) {
        uris.reserve(rows.size());
        for (std::size_t row : rows) uris.push_back(FileUriOfPath(m_app.gListRows.FullPath(row)));
    }
    PutOnClipboard(BuildCopyText(m_app.gListRows, rows, kind), uris);
}

void ListExportCommands::PutOnClipboard(const std::string& text, const std::vector<std::string>& uris) {
    if (!m_services.setClipboard(text, uris)) {
        m_services.status("复制失败！");
        return;
    }
    m_services.status("列表文本已复制，您可以到任何编辑区粘贴，或另存为文本文件！");
}

void ListExportCommands::ExportPathList() {
    const std::string path = m_services.chooseExportFile();
    if (path.empty()) return;
    // Every row, not just the selection: with three rows, iota fills 0, 1, 2. The default
    // ExportOptions ({}) are used for the text.
    std::vector<std::size_t> rows(m_app.gListRows.RowCount());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    const ExportText text = BuildExportText(m_app.gListRows, rows, {});
    // false goes where the dialog passes its starter-script flag.
    if (auto written = WriteExportFile(path, text.text, false); !written) {
        m_services.notice("导出列表失败！" + FailureReason(written.error()));
        return;
    }
    std::string done = "导出列表成功！";
    m_services.notice(done);
}

void ListExportCommands::ImportPathListFromFile() {
    const std::string path = m_services.chooseImportFile();
    if (path.empty()) return;
    // Read on a worker (the file may be on a slow disk or a stalled share), opened
    // as every user's file is: a pipe, a device or a folder is refused unread.
    m_imports.Start([path] { return ReadWholeFileAtMost(path, kMaxImportedListBytes); },
                    [this](const std::expected<std::string, Error>& bytes) {
                        // A read error ends in a notice and leaves the list as it was.
                        if (!bytes) {
                            m_services.notice("导入列表失败！" + FailureReason(bytes.error()));
                            return;
                        }
                        // Lines keep their bytes: each is matched to a path on its own
                        // (ResolveListedPath).
                        m_list.ImportPathList(SplitPathListLines(*bytes));
                    });
}

void ListExportCommands::ImportPathListFromText() {
    const auto text = m_services.inputText("请输入要导入的文件名列表：");
    if (!text) return;
    // Dropping the pending file import keeps its later result from replacing the list typed here.
    m_imports.Drop();  // the latest import wins
    m_list.ImportPathList(SplitPathListLines(*text));
}

void ListExportCommands::SendListToProgram() {
    // Rows are read before the program dialog opens, so what is sent is the selection at the
    // moment the command was given. With no selection, the program still starts, with no
    // arguments.
    const std::vector<std::size_t> rows = SelectedRows();
    const std::string program = m_services.chooseProgram();
    if (program.empty()) return;
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (std::size_t row : rows) paths.push_back(m_app.gListRows.FullPath(row));
    // Each path becomes one argument of its own; only a failure to start is reported.
    if (auto started = m_services.startProgram(program, paths); !started) {
        m_services.notice("无法启动程序：" + FailureReason(started.error()));
    }
}

}  // namespace varnel
