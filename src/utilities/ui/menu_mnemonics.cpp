/*
 * Escapes menu text and adds mnemonic marks. A MenuMnemonics event filter looks each action of a
 * watched menu up in its table, first by object name and then by caption. It gives the action its
 * letter when the menu is watched, when the action is added and when it changes.
 */
#include "utilities/ui/menu_mnemonics.h"

#include <QAction>
#include <QActionEvent>
#include <QKeySequence>
#include <QMenu>

namespace varnel {

QString MenuText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString MenuText(const char* utf8) { return MenuText(QString::fromUtf8(utf8)); }

QString WithMnemonic(const QString& text, QChar letter) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const QString mark = QStringLiteral("(&") + letter + QLatin1Char(')');
    // With a tab, the mark goes before it: "Open\tCtrl+O" with 'O' gives "Open(&O)\tCtrl+O".
    return tab < 0 ? text + mark : text.left(tab) + mark + text.mid(tab);
}

QString CaptionOf(const QString& text) {
    // indexOf returns -1 when there is no tab, and left(-1) keeps the whole text.
    QString caption = text.left(text.indexOf(QLatin1Char('\t')));
    return caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

MenuMnemonics::MenuMnemonics(QObject* parent) : QObject(parent) {}

void MenuMnemonics::SetLetter(const QString& caption, QChar letter) { m_letters[caption] = letter; }

void MenuMnemonics::SetLetters(std::span<const MenuLetter> letters) {
    for (const MenuLetter& entry : letters) SetLetter(QString::fromUtf8(entry.caption), QLatin1Char(entry.letter));
}

void MenuMnemonics::Watch(QMenu& menu) {
    for (QAction* item : menu.actions()) GiveLetter(*item);
    menu.installEventFilter(this);
}

bool MenuMnemonics::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged) {
        GiveLetter(*static_cast<QActionEvent*>(event)->action());
    }
    // The event is never consumed, so the menu still handles it.
    return QObject::eventFilter(watched, event);
}

void MenuMnemonics::GiveLetter(QAction& item) const {
    // Skipping text that already has a mnemonic also stops setText's own ActionChanged event from
    // adding a second mark.
    if (item.isSeparator() || !QKeySequence::mnemonic(item.text()).isEmpty()) return;
    auto letter = m_letters.find(item.objectName());
    if (letter == m_letters.end()) letter = m_letters.find(CaptionOf(item.text()));
    if (letter != m_letters.end()) item.setText(WithMnemonic(item.text(), letter->second));
}

}  // namespace varnel
