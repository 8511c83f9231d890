#include "frame/ui/content_preview.h"

#include <QFile>
#include <QImageReader>

#include <sys/stat.h>

#include "filelist/ui/file_list_panel.h"
#include "filelist/ui/file_list_view.h"
#include "frame/row_preview.h"
#include "frame/ui/content_viewer_window.h"
#include "platform/file_reading.h"
#include "settings/main_settings.h"
#include "utilities/char_forms.h"
#include "utilities/path_routines.h"

namespace varnel {

namespace {

struct DecodedPicture {
    QImage image;
    QString failure;
};

// Reads the picture scaled down to fit `area` (never up), so a huge photo costs
// only what the viewer shows; a file larger than kPicturePreviewLimit is not
// decoded at all. The file is opened as every user's file is: a pipe or device
// named like a picture is refused at once, with what it is, instead of holding
// the worker (and the program's exit) on an open that never returns.
DecodedPicture DecodePicture(const std::string& path, QSize area) {
    DecodedPicture result;
    struct stat info {};
    const auto fd = OpenUserFileForReading(path, SystemPosix(), &info);
    if (!fd) {
        result.failure = QString::fromUtf8("无法显示图片：") + QString::fromStdString(FailureReason(fd.error()));
        return result;
    }
    if (info.st_size > kPicturePreviewLimit) {
        result.failure = QString::fromUtf8("图片太大，不作预览");
        return result;
    }
    QFile file;
    if (!file.open(fd->Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        result.failure = QString::fromUtf8("无法显示图片：") + file.errorString();
        return result;
    }
    // The extension is the first guess of the format, as it is for a file opened by name.
    QImageReader reader(&file, QByteArray::fromStdString(ToLowerAscii(GetExtensionOfPath(path))));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && area.isValid() && (size.width() > area.width() || size.height() > area.height())) {
        reader.setScaledSize(size.scaled(area, Qt::KeepAspectRatio));
    }
    result.image = reader.read();
    if (result.image.isNull()) result.failure = QString::fromUtf8("无法显示图片：") + reader.errorString();
    return result;
}

}  // namespace

ContentPreview::ContentPreview(ListGlobals& app, FileListPanel& list, Services services, QWidget* owner)
    : QObject(owner), m_app(app), m_list(list), m_services(std::move(services)), m_owner(owner) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &ContentPreview::PreviewChangedRow);
}

ContentPreview::~ContentPreview() {
    if (m_player) m_player->Stop();
}

ContentViewerWindow* ContentPreview::Viewer() const { return m_viewer.data(); }

void ContentPreview::RowChanged(bool byRightClick) {
    m_rightClick = byRightClick;
    m_pause.start();
}

void ContentPreview::StopPlaying() {
    if (m_player) m_player->Stop();
}

ContentViewerWindow& ContentPreview::EnsureViewer() {
    if (!m_viewer) {
        m_viewer = new ContentViewerWindow(m_owner);
        connect(m_viewer, &ContentViewerWindow::adjacentPictureRequested, this, &ContentPreview::ShowAdjacentPicture);
    }
    return *m_viewer;
}

void ContentPreview::HideViewer() {
    if (m_viewer) m_viewer->hide();
}

void ContentPreview::ShowRowPreview() {
    m_pause.stop();
    const QModelIndex current = m_list.View().currentIndex();
    if (!current.isValid() || static_cast<std::size_t>(current.row()) >= m_app.gListRows.RowCount()) return;
    PreviewRow(static_cast<std::size_t>(current.row()), m_rightClick);
    m_rightClick = false;
}

void ContentPreview::PreviewChangedRow() {
    const QModelIndex current = m_list.View().currentIndex();
    if (current.isValid() && static_cast<std::size_t>(current.row()) < m_app.gListRows.RowCount() && !m_rightClick &&
        !m_previewedPath.empty() &&
        m_app.gListRows.FullPath(static_cast<std::size_t>(current.row())) == m_previewedPath) {
        if (m_services.status) m_services.status(current.row() + 1, std::nullopt, std::nullopt);
        return;
    }
    ShowRowPreview();
}

void ContentPreview::PreviewRow(std::size_t row, bool byRightClick) {
    const MainSettings& settings = m_app.gMainSettings;
    m_lyrics.clear();
    // Name and folder of one moment; nothing outside the list.
    const RowPlace place = m_app.gListRows.Place(row).value_or(RowPlace{});
    const std::string& folder = place.folder;
    // A summary or a text still being read is for an older row.
    m_summaries.Drop();
    m_texts.Drop();
    const std::string path = folder + place.name;
    // A right click opened nothing: a later left click on the row still does.
    m_previewedPath = byRightClick ? std::string() : path;
    const std::string extension = ToLowerAscii(GetExtensionOfPath(path));
    struct stat st {};
    const std::optional<std::int64_t> size =
        ::stat(path.c_str(), &st) == 0 ? std::optional<std::int64_t>(st.st_size) : std::nullopt;
    const auto status = [&](std::optional<std::string> message) {
        if (m_services.status) m_services.status(static_cast<std::int64_t>(row) + 1, size, message);
    };
    StopPlaying();
    const bool opening = !byRightClick;
    switch (ClassifyPreview(extension, settings.textPreviewExtensions)) {
        case PreviewKind::Picture:
            status(std::nullopt);
            if (settings.previewImages && opening) {
                ShowPictureOf(path);
            } else {
                HideViewer();
            }
            break;
        case PreviewKind::Text:
            status(std::nullopt);
            if (settings.previewText && opening) {
                ShowTextOf(path);
            } else {
                HideViewer();
            }
            break;
        case PreviewKind::Page:
            HideViewer();
            m_lyrics.clear();
            ShowSummaryOf(row, path, folder, extension, size, {}, false);
            break;
        default: {
            HideViewer();
            const PreviewKind kind = ClassifyPreview(extension, {});
            if (extension == "mp3") {
                // A tag may be as large as 256 MB: it is read on a worker too.
                TagPreviewChoice tags;
                tags.v1 = settings.id3PreviewV1 || settings.id3Complementary;
                tags.v2 = settings.id3PreviewV2 || settings.id3Complementary;
                ShowSummaryOf(row, path, folder, extension, size, tags, settings.id3AutoLyrics && opening);
            } else if (kind == PreviewKind::Shortcut || kind == PreviewKind::InternetLink ||
                       kind == PreviewKind::Font) {
                ShowSummaryOf(row, path, folder, extension, size, {}, false);
            } else {
                status(SummarizeRow(path, folder, extension, {}).status);  // the folder: nothing is read
            }
            if (ClassifyPreview(extension, {}) == PreviewKind::Sound) {
                if (m_services.loadTags) m_services.loadTags();
                // MIDI has no player here: its row shows the summary only. Nor does
                // anything but a regular file: a player opens a pipe named like a
                // sound on this thread and waits for a writer.
                if (settings.previewAudio && opening && extension != "mid" && OpenUserFileForReading(path)) {
                    if (!m_player && m_services.makePlayer) m_player = m_services.makePlayer();
                    if (m_player) m_player->Play(path, settings.repeatPlayback);
                }
            }
        }
    }
    if (m_services.loadFileTimes) m_services.loadFileTimes();
}

void ContentPreview::ShowSummaryOf(std::size_t row, const std::string& path, const std::string& folder,
                                   const std::string& extension, std::optional<std::int64_t> size,
                                   TagPreviewChoice tags, bool showLyrics) {
    // Read on a worker (a page or a tag on a slow disk or a share must not hold the
    // window); the status, and the lyrics, show when they come, unless a newer row
    // came first.
    m_summaries.Start([path, folder, extension, tags] { return SummarizeRow(path, folder, extension, tags); },
                      [this, row, path, size, showLyrics](const RowSummary& summary) {
                          if (m_services.status)
                              m_services.status(static_cast<std::int64_t>(row) + 1, size, summary.status);
                          m_lyrics = summary.lyrics;
                          if (!summary.lyrics.empty() && showLyrics && m_services.notice) {
                              m_services.notice(path + ">>> 包含歌词，如下： \n\n" + summary.lyrics, "歌词信息：");
                          }
                      });
}

void ContentPreview::ShowTextOf(const std::string& path) {
    // The viewer turns to the file at once; its text is read on a worker and
    // shown when it comes, unless a newer row came first.
    ContentViewerWindow& viewer = EnsureViewer();
    viewer.ShowText(QString::fromStdString(path), QString());
    viewer.ShowWithoutFocus();
    m_texts.Start([path] { return ReadTextPreview(path); },
                  [this, path](const std::string& text) {
                      if (m_viewer) m_viewer->ShowText(QString::fromStdString(path), QString::fromStdString(text));
                  });
}

void ContentPreview::ShowPictureOf(const std::string& path) {
    m_texts.Drop();  // the viewer turns to the picture
    ContentViewerWindow& viewer = EnsureViewer();
    viewer.ShowWithoutFocus();
    const QString shownPath = QString::fromStdString(path);
    const QSize area = viewer.PictureArea();
    m_pictures.Start(
        [path, area, decodes = m_decodes] {
            ++*decodes;
            return DecodePicture(path, area);
        },
        [this, shownPath](const DecodedPicture& picture) {
            if (m_viewer) {
                if (picture.image.isNull()) {
                    m_viewer->ShowPictureFailure(shownPath, picture.failure);
                } else {
                    m_viewer->ShowPicture(shownPath, picture.image);
                }
            }
            emit pictureShown();
        });
}

void ContentPreview::ShowAdjacentPicture(bool backward) {
    const QModelIndex current = m_list.View().currentIndex();
    const auto rows = static_cast<std::int64_t>(m_app.gListRows.RowCount());
    std::int64_t row = current.isValid() ? current.row() : (backward ? rows : -1);
    for (row += backward ? -1 : 1; row >= 0 && row < rows; row += backward ? -1 : 1) {
        const std::string extension =
            GetExtensionOfPath(m_app.gListRows.GetCellText(static_cast<std::size_t>(row), ListColumn::Name));
        if (!IsExtensionInList(extension, kPictureExtensions)) continue;
        FileListView& view = m_list.View();
        view.clearSelection();
        view.setCurrentIndex(view.model()->index(static_cast<int>(row), 0));
        view.selectRow(static_cast<int>(row));
        m_pause.stop();
        ShowPictureOf(m_app.gListRows.FullPath(static_cast<std::size_t>(row)));
        return;
    }
    if (m_services.notice) m_services.notice(std::string("已经无法") + (backward ? "向上" : "向下"), {});
}

void ContentPreview::SetTextPreviewExtensions(const std::string& answer) {
    m_app.gMainSettings.textPreviewExtensions = answer.empty() ? std::string(kDefaultTextPreviewExtensions) : answer;
}

}  // namespace varnel
