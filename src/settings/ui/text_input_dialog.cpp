/*
 * Builds the modal text editor and runs its buttons. File pickers and questions go through
 * InputDialogServices, so the dialog itself never opens a system dialog directly. Text is shown
 * with LF line breaks, while a confirmed text is handed back with CR LF. Reading a file runs on a
 * worker and fills the box when it completes. Closing after edits asks first, except through the
 * cancel button. ShowTextInputDialog and EditTextInDialog wrap one exec and its result.
 */
#include "settings/ui/text_input_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

#include <expected>

#include "jobs/ui/message_box.h"
#include "jobs/user_notifier.h"
#include "platform/atomic_write.h"
#include "platform/text_file_stream.h"
#include "settings/text_block.h"
#include "settings/ui/font_text_metrics.h"
#include "utilities/codec.h"
#include "utilities/error.h"
#include "utilities/ui/accessible_names.h"

namespace varnel {

namespace {

constexpr int kMargin = 5;

// QPlainTextEdit holds LF breaks. IsModified compares against this same form, so an initial text
// with CR LF breaks does not count as modified by itself.
QString ForDisplay(const std::string& text) {
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A cancelled picker gives an empty name, hence "", which every caller treats as nothing chosen.
std::string PathOf(const QString& name) { return QFile::encodeName(name).toStdString(); }

QPushButton* AddButton(QHBoxLayout* strip, QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    // Keeps the strip's buttons from becoming the dialog's default, so Return in the dialog is not
    // turned into a button press. Confirming goes through Ctrl+Return instead.
    button->setAutoDefault(false);
    strip->addWidget(button);
    return button;
}

}  // namespace

InputDialogServices DefaultInputDialogServices() {
    InputDialogServices services;
    services.chooseTextFile = [](QWidget* parent) {
        return PathOf(QFileDialog::getOpenFileName(parent, QString::fromUtf8("读入文本："), QString(),
                                                   QString::fromUtf8("文本文件(*.txt);;所有文档(*)")));
    };
    services.chooseFiles = [](QWidget* parent) {
        std::vector<std::string> paths;
        for (const QString& name :
             QFileDialog::getOpenFileNames(parent, QString::fromUtf8("请选择文件名（允许多个连选）："), QString(),
                                           QString::fromUtf8("全部文件(*);;TXT文件(*.txt)"))) {
            paths.push_back(PathOf(name));
        }
        return paths;
    };
    // A QFileDialog object rather than the static call, so that a name typed without an extension
    // gets ".txt".
    services.chooseSaveFile = [](QWidget* parent) {
        QFileDialog dialog(parent, QString::fromUtf8("另存编辑框中的文本数据到文件："), QString(),
                           QString::fromUtf8("文本文件(*.txt);;所有文档(*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::string();
        }
        return PathOf(dialog.selectedFiles().front());
    };
    services.ask = [](QWidget* parent, const std::string& text, unsigned style) {
        // Questions carry the dialog's own window title.
        return RunMessageBox(text, style, parent->windowTitle().toStdString(), parent);
    };
    return services;
}

TextInputDialog::TextInputDialog(InputDialogParams params, InputDialogServices services)
    : QDialog(params.ownerWindow), m_params(std::move(params)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("TextInputDialog"));
    setWindowTitle(QString::fromUtf8(m_params.title));
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    m_prompt =
        new QLabel(QString::fromUtf8(m_params.prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    m_prompt->setObjectName(QString::fromUtf8("编辑框提示"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An empty prompt hides the label, though FitToParams still counts one spacing for it.
    m_prompt->setVisible(!m_params.prompt.empty());
    layout->addWidget(m_prompt);

    m_input = new QPlainTextEdit(this);
    m_input->setObjectName(QString::fromUtf8("编辑框输入区"));
    m_input->setPlainText(ForDisplay(m_params.initialText));
    // The stretch of 1 gives the input area all height beyond what the prompt and the strip need.
    layout->addWidget(m_input, 1);

    m_buttonStrip = new QWidget(this);
    m_buttonStrip->setObjectName(QString::fromUtf8("外形框按钮容器"));
    auto* strip = new QHBoxLayout(m_buttonStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    QPushButton* open = AddButton(strip, m_buttonStrip, "按钮打开文件", "读文本");
    QPushButton* choose = AddButton(strip, m_buttonStrip, "按钮选择文件", "选择文件");
    QPushButton* save = AddButton(strip, m_buttonStrip, "按钮另存文件", "另存到");
    m_metaButton = AddButton(strip, m_buttonStrip, "按钮元", "元 >>>");
    strip->addStretch(1);
    QPushButton* confirm = AddButton(strip, m_buttonStrip, "按钮确认", "确认");
    QPushButton* cancel = AddButton(strip, m_buttonStrip, "按钮取消", "取消");
    layout->addWidget(m_buttonStrip);
    m_metaButton->setVisible(static_cast<bool>(m_params.metaMenu));

    connect(open, &QPushButton::clicked, this, &TextInputDialog::ReadTextFile);
    connect(choose, &QPushButton::clicked, this, &TextInputDialog::InsertChosenFiles);
    connect(save, &QPushButton::clicked, this, &TextInputDialog::SaveTextAs);
    connect(m_metaButton, &QPushButton::clicked, this, &TextInputDialog::ShowMetaMenu);
    connect(confirm, &QPushButton::clicked, this, &TextInputDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &TextInputDialog::Cancel);

    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // WidgetShortcut makes Ctrl+Return and the keypad Ctrl+Enter confirm only while the input
        // area has focus.
        auto* shortcut = new QShortcut(keys, m_input, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &TextInputDialog::Confirm);
    }
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
            &TextInputDialog::ReadTextFile);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this, [this, save] {
        // Ctrl+S is ignored while the save button is hidden.
        if (save->isVisible()) SaveTextAs();
    });

    // A dialog under a stay-on-top owner would otherwise open behind it.
    if (m_params.ownerWindow != nullptr && m_params.ownerWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    FitToParams();
    m_input->setFocus();
    NameControlsForAccessibility(this);
}

void TextInputDialog::FitToParams() {
    int width = kDesignedWidth;
    int height = kDesignedHeight;
    // A client width of 400 gives a window width of 410.
    if (m_params.clientWidth > 0) width = m_params.clientWidth + 2 * kMargin;
    if (m_params.inputHeight > 0) {
        const int promptWidth = m_params.clientWidth > 0 ? m_params.clientWidth : width - 2 * kMargin;
        const int promptHeight =
            m_params.prompt.empty()
                ? 0
                : MeasureTextBlock(m_params.prompt, promptWidth, true, TextMetricsOf(font())).height;
        const int spacing = layout()->spacing();
        // Computed only when an input height is given. With no prompt, inputHeight 200, spacing 6
        // and a 30-pixel strip, the height is 0 + 6 + 200 + 6 + 30 + 10 = 252.
        height =
            promptHeight + spacing + m_params.inputHeight + spacing + m_buttonStrip->sizeHint().height() + 2 * kMargin;
    }
    resize(width, height);
}

QString TextInputDialog::InputText() const { return m_input->toPlainText(); }

bool TextInputDialog::IsModified() const { return InputText() != ForDisplay(m_params.initialText); }

std::string TextInputDialog::GetInputDialogText() const { return m_confirmed ? m_text : ""; }

void TextInputDialog::Confirm() {
    // Set before accept(), so the caller of exec() already sees the dialog as confirmed.
    m_confirmed = true;
    m_text = InputText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
    accept();
}

// The cancel button skips the overridden reject() and gives up edits without asking.
void TextInputDialog::Cancel() { QDialog::reject(); }

void TextInputDialog::reject() {
    if (IsModified() && m_services.ask(this, "您已经对文档做了修改，请问真的要放弃吗？",
                                       kBoxYesNo | kBoxIconQuestion | kBoxSystemModal) != kAnswerYes) {
        return;
    }
    QDialog::reject();
}

void TextInputDialog::ReadTextFile() {
    const std::string path = m_services.chooseTextFile(this);
    if (path.empty()) return;
    // Read and decoded on a worker: the file may be on a slow disk or a stalled
    // share. It is opened as every user's file is: a pipe, a device or a folder
    // is refused unread. A later read replaces this one.
    m_fileReads.Start(
        [path]() -> std::expected<std::string, Error> {
            // A file larger than kMaxTextBoxFileBytes fails here, and its error reaches the
            // message below.
            auto bytes = ReadWholeFileAtMost(path, kMaxTextBoxFileBytes);
            if (!bytes) return std::unexpected(std::move(bytes.error()));
            return DecodeTextFile(*bytes);
        },
        [this](const std::expected<std::string, Error>& text) {
            if (!text) {
                // What the user typed stays; the message says why nothing was read.
                m_services.ask(this, "读入文本失败！\r\n" + text.error().message + "\r\n" + text.error().path,
                               kBoxOk | kBoxIconExclamation);
                return;
            }
            // Replaced through the cursor, so that the user can undo the read.
            QTextCursor cursor(m_input->document());
            // The whole document is replaced by one insertion, so a single undo restores the
            // previous text.
            cursor.select(QTextCursor::Document);
            cursor.insertText(ForDisplay(*text));
        });
}

void TextInputDialog::InsertChosenFiles() {
    QTextCursor cursor(m_input->document());
    cursor.movePosition(QTextCursor::End);
    // The edit block makes all inserted paths one undo step.
    cursor.beginEditBlock();
    for (const std::string& path : m_services.chooseFiles(this)) {
        // Paths are appended at the end, one per line, with no break before the first path in an
        // empty box. Into "a", the paths p and q give "a\np\nq". An empty choice inserts nothing.
        if (!m_input->document()->isEmpty()) cursor.insertText(QStringLiteral("\n"));
        cursor.insertText(QString::fromUtf8(path));
    }
    cursor.endEditBlock();
}

void TextInputDialog::SaveTextAs() {
    const std::string path = m_services.chooseSaveFile(this);
    if (path.empty()) return;
    // Written as the box shows it, with LF breaks, unlike the CR LF text handed back by Confirm.
    auto written = WriteFileAtomically(path, InputText().toStdString());
    std::string message = written ? "写出成功！" : "写出失败！\r\n" + written.error().message;
    m_services.ask(this, message, kBoxOk | kBoxIconInformation);
}

void TextInputDialog::ShowMetaMenu() {
    if (!m_params.metaMenu) return;
    // Without an insertTarget, meta-variables go into the input area.
    m_params.metaMenu(m_params.insertTarget != nullptr ? m_params.insertTarget : m_input);
}

InputDialogResult ShowTextInputDialog(InputDialogParams params) {
    // Uses the default services, so the real file dialogs and message boxes appear.
    TextInputDialog dialog(std::move(params));
    dialog.exec();
    return InputDialogResult{dialog.Confirmed(), dialog.GetInputDialogText()};
}

void EditTextInDialog(const AskTextFunction& ask, QWidget* owner, const std::string& prompt, const std::string& current,
                      const std::function<void(const std::string&)>& accept) {
    InputDialogParams params;
    params.prompt = prompt;
    params.initialText = current;
    params.ownerWindow = owner;
    // A supplied ask replaces the dialog entirely.
    const InputDialogResult result = ask ? ask(std::move(params)) : ShowTextInputDialog(std::move(params));
    // A confirmed empty text is still handed to accept, and a cancel calls nothing.
    if (result.confirmed) accept(result.text);
}

}  // namespace varnel
