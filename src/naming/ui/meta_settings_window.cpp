/*
 * Shows the meta-variable catalogue in a four-column table and edits the chosen entry's parameter
 * text directly in the shared MetaSettings. Picking a row copies its parameter text and help into
 * the side frame. Each edit is parsed into the settings, then read back as text and shown in both
 * the table and the edit box; a flag keeps those two handlers from feeding each other. Saving goes
 * through the SaveFunction given at construction, and OpenMetaSettingsWindow keeps at most one
 * window and binds that function to the program's settings file.
 */
#include "naming/ui/meta_settings_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "jobs/user_notifier.h"
#include "naming/naming_globals.h"
#include "utilities/ui/accessible_names.h"
#include "utilities/ui/escape_closes.h"
#include "utilities/ui/qt_text.h"
#include "utilities/ui/window_placement.h"

namespace varnel {

namespace {

constexpr int kFrameWidth = 300;

// Cells are shown but never edited, because parameters change only through 参. That keeps the table
// and the settings from drifting apart.
QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

MetaSettingsWindow::MetaSettingsWindow(MetaSettings& settings, SaveFunction save, QWidget* owner)
    : QWidget(owner, Qt::Window), m_settings(settings), m_save(std::move(save)) {
    setObjectName("MetaSettingsWindow");
    CloseOnEscape(*this);
    setWindowTitle(QString::fromUtf8(kCaption));
    resize(900, 520);

    // The table starts with zero rows, and FillMetaCatalogue adds one per catalogue entry. The
    // columns are number, name, parameter text (kParameterColumn) and description.
    m_list = new QTableWidget(0, 4, this);
    m_list->setObjectName(QString::fromUtf8("元框"));
    m_list->setAccessibleName(QString::fromUtf8("元变量列表"));
    m_list->setHorizontalHeaderLabels({QString::fromUtf8("序"), QString::fromUtf8("元符名称"),
                                       QString::fromUtf8("控制参数"), QString::fromUtf8("一句注释")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    // Captions stand at the left of their columns, so that a column wider than the
    // view still shows its caption where the column begins.
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QString::fromUtf8("外形框"));
    auto* label1 = new QLabel(QString::fromUtf8("修改参数："), m_frame);
    label1->setObjectName(QString::fromUtf8("标签1"));
    m_parameters = new QLineEdit(m_frame);
    m_parameters->setObjectName(QString::fromUtf8("参"));
    auto* label2 = new QLabel(QString::fromUtf8("参数说明："), m_frame);
    label2->setObjectName(QString::fromUtf8("标签2"));
    m_saveLink = new QLabel(QString::fromUtf8("<a href=\"save\">立即保存当前设置(退出后会自动保存)</a>"), m_frame);
    m_saveLink->setObjectName(QString::fromUtf8("存"));
    m_saveLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_help = new QPlainTextEdit(m_frame);
    m_help->setObjectName(QString::fromUtf8("说"));
    m_help->setReadOnly(true);

    auto* frameLayout = new QVBoxLayout(m_frame);
    // A margin on every side: the edit boxes never touch the window's border.
    frameLayout->setContentsMargins(9, 6, 9, 9);
    frameLayout->addWidget(label1);
    frameLayout->addWidget(m_parameters);
    frameLayout->addWidget(label2);
    frameLayout->addWidget(m_saveLink);
    frameLayout->addWidget(m_help, 1);
    // The designed width, wider where the font needs it for the captions and the link.
    m_frame->setFixedWidth(std::max(kFrameWidth, frameLayout->minimumSize().width()));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_frame);

    // The table is filled before the signals are connected, so building the rows runs none of the
    // handlers.
    FillMetaCatalogue();

    connect(m_list, &QTableWidget::currentCellChanged, this, [this] { ShowSelectedMetaRow(); });
    connect(m_parameters, &QLineEdit::textChanged, this, [this] { ApplyMetaParameterText(); });
    connect(m_saveLink, &QLabel::linkActivated, this, [this] { SaveNow(); });
    // The program's settings file goes away with the program: save while it is there.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { Save(); });
    NameControlsForAccessibility(this);
}

void MetaSettingsWindow::FillMetaCatalogue() {
    m_list->setRowCount(0);
    for (const MetaVariable& entry : MetaCatalogue()) {
        const int number = static_cast<int>(entry.id);
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        m_list->setItem(row, 0, ReadOnlyItem(QString::number(number)));
        m_list->setItem(row, 1, ReadOnlyItem(Utf8(entry.name)));
        m_list->setItem(row, kParameterColumn, ReadOnlyItem(Utf8(MetaParameterText(number, m_settings))));
        m_list->setItem(row, 3, ReadOnlyItem(Utf8(entry.description)));
        // Help is stored by the entry's number, so the array is indexed from 1 and slot 0 stays
        // empty.
        m_metaHelpTexts[static_cast<std::size_t>(number)] = Utf8(MetaHelpText(entry.id));
    }
    m_list->setCurrentCell(-1, -1);
    FitColumns();
}

void MetaSettingsWindow::ShowSelectedMetaRow() {
    const int row = m_list->currentRow();
    if (row < 0) return;
    // The setText below fires textChanged. This flag makes ApplyMetaParameterText return at once,
    // so merely showing a row never rewrites the settings.
    m_metaSelectionUpdating = true;
    m_parameters->setText(m_list->item(row, kParameterColumn)->text());
    // Help is read at row + 1, so row r must hold the entry numbered r + 1. That is the order
    // FillMetaCatalogue builds when the catalogue is numbered upward from 1.
    const QString& help = m_metaHelpTexts[static_cast<std::size_t>(row) + 1];
    m_help->setPlainText(m_list->item(row, 3)->text() + "\n\n" +
                         (help.isEmpty() ? QString::fromUtf8("无参数。") : help));
    m_metaSelectionUpdating = false;
}

void MetaSettingsWindow::ApplyMetaParameterText() {
    const int row = m_list->currentRow();
    if (m_metaSelectionUpdating || row < 0) return;
    m_selectedMetaIndex = row + 1;
    // The settings parse the typed text, and the column then shows the text rebuilt from them.
    // What is shown is therefore what the settings hold, not what was typed.
    ReadMetaParameterText(m_selectedMetaIndex, m_parameters->text().toStdString(), m_settings);
    m_list->item(row, kParameterColumn)->setText(Utf8(MetaParameterText(m_selectedMetaIndex, m_settings)));
    // The text is shown as read back, so the caret is put back where the user left it.
    const int caret = m_parameters->cursorPosition();
    // This puts the rebuilt text into 参 while the flag is set, so this handler is not entered
    // again.
    ShowSelectedMetaRow();
    m_parameters->setCursorPosition(caret);
    FitColumns();
}

void MetaSettingsWindow::SaveNow() {
    // A failed save is already reported inside Save, so only a success gets the notice.
    if (Save()) ShowTrayNotice(kSavedNotice);
}

void MetaSettingsWindow::closeEvent(QCloseEvent* event) {
    Save();
    QWidget::closeEvent(event);
}

// Without a save function nothing is written and false is returned, with no notice.
bool MetaSettingsWindow::Save() {
    if (!m_save) return false;
    auto saved = m_save();
    if (!saved) ShowTrayNotice("元变量设置无法保存：" + saved.error().message);
    return saved.has_value();
}

void MetaSettingsWindow::FitColumns() { m_list->resizeColumnsToContents(); }

MetaSettingsWindow* OpenMetaSettingsWindow(NamingGlobals& app, QWidget* owner) {
    // The QPointer turns null once the window, which is deleted on close, goes away. The next call
    // then builds a fresh window.
    static QPointer<MetaSettingsWindow> open;
    if (open) {
        open->raise();
        open->activateWindow();
        return open;
    }
    auto save = [&app]() -> std::expected<void, Error> {
        // With no settings store loaded there is nothing to write, and the save counts as done.
        if (!app.gSettings) return {};
        return LoadOrSaveMetaSettings(*app.gSettings, app.gMetaSettings, true);
    };
    // The window edits app.gMetaSettings directly, so changes reach the program before any save.
    open = new MetaSettingsWindow(app.gMetaSettings, save, owner);
    open->setAttribute(Qt::WA_DeleteOnClose);
    CentreOnOwner(*open, owner);
    open->show();
    return open;
}

}  // namespace varnel
