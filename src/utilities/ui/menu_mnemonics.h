// Mnemonics of menu items: the letter that, pressed while a menu is open, chooses
// an item, so that every command of a menu is reachable from the keyboard. A
// caption carries its letter after it, "文件(&F)"; a key written after a tab stays
// after the letter. The letters come from the table of the component that builds
// the menu, one of a kind in each menu. A MenuMnemonics watching a menu gives an
// item its letter as the item comes in and again whenever its text changes, so an
// item whose caption changes (a path chosen by the user, a caption that follows
// the state) keeps its letter. Text a menu shows as it is (a path, a user's text)
// goes in through MenuText, so that an "&" in it is neither a mnemonic nor
// dropped. UI thread only.
#pragma once

#include <QChar>
#include <QObject>
#include <QString>

#include <map>
#include <span>

class QAction;
class QMenu;

namespace varnel {

// The text as a menu shows it: each "&" doubled, so it is no mnemonic mark.
QString MenuText(const QString& text);
QString MenuText(const char* utf8);

// "文件" becomes "文件(&F)"; a key written after a tab stays after it.
QString WithMnemonic(const QString& text, QChar letter);

// A menu text's caption: the part before a key written after a tab, with each
// doubled "&" read as one.
QString CaptionOf(const QString& text);

struct MenuLetter {
    const char* caption;  // an item's caption, or the name of an item whose caption changes
    char letter;
};

class MenuMnemonics final : public QObject {
    Q_OBJECT
public:
    explicit MenuMnemonics(QObject* parent);

    // The letter of items named or captioned `caption`; a later letter for the same
    // caption replaces the earlier one.
    void SetLetter(const QString& caption, QChar letter);
    void SetLetters(std::span<const MenuLetter> letters);
    // Gives the items of `menu` their letters now and whenever one comes in or changes.
    void Watch(QMenu& menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An item already carrying a mnemonic, a separator, and an item the table does
    // not know are left as they are. Named items are known by their name, which
    // stays when their caption changes; an item coming in may not be named yet.
    void GiveLetter(QAction& item) const;

    std::map<QString, QChar> m_letters;
};

}  // namespace varnel
