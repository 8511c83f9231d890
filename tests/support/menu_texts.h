// What a menu shows its user, for tests of captions and mnemonics: an item's text
// without its mnemonic mark, and the check that every item of a menu carries a
// mnemonic, one of a kind in its menu.
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnel::testing {

// The text as the user reads it: "文件(&F)" reads "文件", "&S.上一张" reads
// "S.上一张", "a&&b" reads "a&b"; a key after a tab stays.
inline QString ShownText(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool markInBrackets = text[i] == QLatin1Char('(') && i + 3 < text.size() &&
                                    text[i + 1] == QLatin1Char('&') && text[i + 2] != QLatin1Char('&') &&
                                    text[i + 3] == QLatin1Char(')');
        if (markInBrackets) {
            i += 3;
            continue;
        }
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

inline QString ShownText(const QAction& item) { return ShownText(item.text()); }

// The menu and every submenu below it, the menu first.
inline std::vector<QMenu*> MenuAndSubmenus(QMenu& menu) {
    std::vector<QMenu*> menus{&menu};
    for (QAction* item : menu.actions()) {
        if (item->menu() == nullptr) continue;
        for (QMenu* below : MenuAndSubmenus(*item->menu())) menus.push_back(below);
    }
    return menus;
}

// Every item of the menu (separators aside) carries a mnemonic, and no two the same.
inline void ExpectMnemonicsOneOfAKind(const QMenu& menu) {
    SCOPED_TRACE(menu.objectName().toStdString());
    std::map<QString, QString> owners;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator()) continue;
        const QString key = QKeySequence::mnemonic(item->text()).toString();
        EXPECT_FALSE(key.isEmpty()) << "no mnemonic: " << item->text().toStdString();
        if (key.isEmpty()) continue;
        const auto [owner, fresh] = owners.emplace(key, item->text());
        EXPECT_TRUE(fresh) << key.toStdString() << " on " << owner->second.toStdString() << " and "
                           << item->text().toStdString();
    }
}

}  // namespace varnel::testing
