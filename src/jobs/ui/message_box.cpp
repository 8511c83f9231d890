/*
 * Builds a QMessageBox from a style number through DescribeMessageBoxStyle. One table maps answers
 * between the program's numbering and Qt's standard buttons. CreateMessageBox gives the box its
 * captions, default button and escape button; MessageBoxAnswer reads the pressed button back;
 * RunMessageBox joins both around exec.
 */
#include "jobs/ui/message_box.h"

#include <QAbstractButton>
#include <QPushButton>

#include <array>

#include "jobs/message_box_style.h"
#include "jobs/user_notifier.h"

namespace varnel {

namespace {

struct ButtonKind {
    int answer;
    QMessageBox::StandardButton button;
    const char* caption;
};

// One row for each answer: its number, Qt's standard button and its caption, with & marking the
// shortcut letter.
constexpr std::array<ButtonKind, 7> kButtons = {{
    {kAnswerOk, QMessageBox::Ok, "确定"},
    {kAnswerCancel, QMessageBox::Cancel, "取消"},
    {kAnswerAbort, QMessageBox::Abort, "中止(&A)"},
    {kAnswerRetry, QMessageBox::Retry, "重试(&R)"},
    {kAnswerIgnore, QMessageBox::Ignore, "忽略(&I)"},
    {kAnswerYes, QMessageBox::Yes, "是(&Y)"},
    {kAnswerNo, QMessageBox::No, "否(&N)"},
}};

const ButtonKind& KindOf(int answer) {
    for (const ButtonKind& kind : kButtons) {
        if (kind.answer == answer) return kind;
    }
    // An answer not in the table falls back to the first row, OK.
    return kButtons.front();
}

QMessageBox::Icon QtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Stop: return QMessageBox::Critical;
        case MessageIcon::Question: return QMessageBox::Question;
        case MessageIcon::Exclamation: return QMessageBox::Warning;
        case MessageIcon::Information: return QMessageBox::Information;
        // None falls through to NoIcon, the same as a value not listed.
        case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(const std::string& text, unsigned style, const std::string& title,
                                              QWidget* parent) {
    const MessageBoxLayout layout = DescribeMessageBoxStyle(style);
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromUtf8(title));
    // Texts are plain: a file name with "<" in it is never taken for markup.
    box->setTextFormat(Qt::PlainText);
    // The question strings use \r\n breaks; each one becomes a single newline.
    box->setText(QString::fromUtf8(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box->setIcon(QtIcon(layout.icon));
    for (int answer : layout.buttons) {
        const ButtonKind& kind = KindOf(answer);
        QPushButton* button = box->addButton(kind.button);
        // Qt's own caption is replaced by the table's.
        button->setText(QString::fromUtf8(kind.caption));
    }
    box->setDefaultButton(KindOf(layout.defaultAnswer).button);
    // The layout's cautious button is the one that Escape and closing the box trigger.
    box->setEscapeButton(box->button(KindOf(layout.escapeAnswer).button));
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

int MessageBoxAnswer(const QMessageBox& box, unsigned style) {
    // When no button was clicked, standardButton gives NoButton, which matches no row of the
    // table.
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const ButtonKind& kind : kButtons) {
        if (kind.button == pressed) return kind.answer;
    }
    // A box closed without a pressed button answers the style's escape answer.
    return DescribeMessageBoxStyle(style).escapeAnswer;
}

int RunMessageBox(const std::string& text, unsigned style, const std::string& title, QWidget* parent) {
    std::unique_ptr<QMessageBox> box = CreateMessageBox(text, style, title, parent);
    // exec blocks in a local event loop until the box is answered or closed.
    box->exec();
    return MessageBoxAnswer(*box, style);
}

}  // namespace varnel
