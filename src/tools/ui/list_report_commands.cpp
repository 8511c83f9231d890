/*
 * Runs the list report from print settings through to the preview. OpenPrintSettings keeps one
 * PrintSettingsWindow at a time and gives it a startReport callback that leads back into
 * StartReport. StartReport takes a snapshot of the list and shows a progress note. It then builds
 * the report on m_jobs' worker, which returns either CloseNote or ReportBuilt to run on the UI
 * thread. ReportBuilt shows the warnings, asks before shrinking a table that is too wide, lays out
 * the report, and opens a QPrintPreviewDialog that paints from the shared report and layout.
 */
#include "tools/ui/list_report_commands.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "jobs/ui/message_box.h"
#include "tools/ui/report_painter.h"

namespace varnel {

namespace {

// Asked in ReportBuilt when the table is wider than the chosen paper.
constexpr const char* kWiderThanPaperQuestion =
    "列宽超过了设定纸张的宽度，确定将进行缩放打印，取消重新设置合适的纸张！";

// The preview opens wide enough for its whole tool bar (its default size cuts the
// bar off at the right) and tall enough to show a page, within the screen's room.
void SizeToShowToolBar(QDialog& preview) {
    // Starts from the larger of the size hint and the current size, then widens to the tool bar's
    // hint plus the layout's left and right margins.
    QSize size = preview.sizeHint().expandedTo(preview.size());
    if (const auto* bar = preview.findChild<QToolBar*>()) {
        const QMargins margins = preview.layout() != nullptr ? preview.layout()->contentsMargins() : QMargins();
        size.setWidth(std::max(size.width(), bar->sizeHint().width() + margins.left() + margins.right()));
    }
    // The height is at least three quarters of the width; for example, a width of 1000 gives at
    // least 750.
    size.setHeight(std::max(size.height(), size.width() * 3 / 4));
    const QScreen* screen =
        preview.parentWidget() != nullptr ? preview.parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Both sides are then capped by the available area of the parent's screen, or of the primary
    // screen when there is no parent.
    if (screen != nullptr) size = size.boundedTo(screen->availableGeometry().size());
    preview.resize(size);
}

}  // namespace

AskUser ListReportCommands::DefaultAsk(QWidget* parent) {
    return [parent](const std::string& text, unsigned style, const std::string& title) {
        return RunMessageBox(text, style, title, parent);
    };
}

ListReportCommands::ListReportCommands(Services services, QWidget* owner)
    : QObject(owner), m_services(std::move(services)), m_owner(owner), m_jobs([this] {
          if (m_noteText != nullptr) {
              m_noteText->setText(QString("正在生成预览，请稍候...\n%1 / %2").arg(m_rowsDone->load()).arg(m_rowsTotal));
          }
      }) {}

// Cancels any running build, then closes an open progress note.
ListReportCommands::~ListReportCommands() {
    m_jobs.Cancel();
    CloseNote();
}

void ListReportCommands::OpenPrintSettings() {
    if (m_window != nullptr) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    PrintSettingsWindow::Services services;
    services.settingsFile = m_services.settingsFile;
    services.ask = m_services.ask;
    // When a preview is up, the new window skips filling its column lists and loading the saved
    // settings.
    services.previewOpen = m_preview != nullptr;
    // Without a font callback the list font is taken as 9 points.
    services.listFontPoints = m_services.listFontPoints ? m_services.listFontPoints() : 9;
    services.startReport = [this](ReportRequest request) { StartReport(std::move(request)); };
    // The window's column list comes from a fresh snapshot of the list each time a window is made.
    m_window = new PrintSettingsWindow(m_services.source().columns, std::move(services), m_owner);
    m_window->setWindowFlag(Qt::Window);
    m_window->show();
}

void ListReportCommands::StartReport(ReportRequest request) {
    // A request that arrives while a build runs, or while its note is still up, is dropped.
    if (IsBuilding()) return;
    if (m_window != nullptr) m_window->hide();
    ReportSource source = m_services.source();
    // The total and the progress are reset before the note shows, so its counter starts from 0.
    m_rowsTotal = source.rowCount;
    m_rowsDone->store(0);
    m_note = new QDialog(m_owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_note->setObjectName("ReportDataWindow");
    m_note->setAttribute(Qt::WA_DeleteOnClose);
    m_noteText = new QLabel("正在生成预览，请稍候...", m_note);
    (new QVBoxLayout(m_note))->addWidget(m_noteText);
    m_note->show();
    // The lambda holds its own shared_ptr to the counter rather than reaching it through this.
    auto rowsDone = m_rowsDone;
    m_jobs.Start([this, source = std::move(source), request, rowsDone](std::stop_token stop) -> JobRunner::Publish {
        auto built = BuildListReport(source, request, stop, [rowsDone](std::size_t rows) { rowsDone->store(rows); });
        if (!built) {
            // When no report is built, the function returned to the UI thread only closes the
            // note.
            return [this] { CloseNote(); };
        }
        // The report moves into a shared_ptr so the preview's paint handler can keep it after
        // ReportBuilt returns.
        auto report = std::make_shared<BuiltReport>(std::move(*built));
        return [this, report, request] { ReportBuilt(report, request); };
    });
}

void ListReportCommands::CloseNote() {
    if (m_note != nullptr) m_note->close();
    m_note = nullptr;
    m_noteText = nullptr;
}

void ListReportCommands::ReportBuilt(std::shared_ptr<BuiltReport> report, const ReportRequest& request) {
    CloseNote();
    // Every warning is shown in turn before the width question.
    for (const std::string& warning : report->warnings) m_services.ask(warning, 0x40, "提示");
    bool shrink = false;
    if (ReportWiderThanPage(report->table, request.paper, request.orientation)) {
        // A non-zero answer shows the settings window again on its first tab and leaves without a
        // preview. A zero answer goes on and lays out the report shrunk.
        if (m_services.ask(kWiderThanPaperQuestion, 0x21, "询问") != 0) {
            if (m_window != nullptr) {
                m_window->show();
                m_window->ShowPage(0);
            }
            return;
        }
        shrink = true;
    }
    auto layout = std::make_shared<ReportLayout>(LayOutReport(report->table, request, shrink));
    // The settings window closes only once the preview goes ahead. Since it deletes itself on
    // close, m_window reads null after that.
    if (m_window != nullptr) m_window->close();
    auto* preview = new QPrintPreviewDialog(m_owner);
    preview->setObjectName("打印预览");
    preview->setWindowTitle("打印预览");
    preview->setAttribute(Qt::WA_DeleteOnClose);
    SetUpReportPrinter(*preview->printer(), report->table, *layout);
    connect(preview, &QPrintPreviewDialog::paintRequested, preview,
            [report, layout](QPrinter* printer) { PaintReport(*printer, report->table, *layout); });
    m_preview = preview;
    SizeToShowToolBar(*preview);
    // open() returns at once and shows the preview window-modal, and previewOpened is emitted
    // after that.
    preview->open();
    emit previewOpened();
}

}  // namespace varnel
