// A dark desktop palette as a theme tool sets it (light text on dark windows and
// boxes), and a scope that gives the application a palette and takes it back.
#pragma once

#include <QApplication>
#include <QPalette>

namespace varnel::testing {

inline QPalette DarkPalette() {
    QPalette palette;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x23, 0x23, 0x23);
    const QColor text(0xee, 0xee, 0xee);
    const QColor disabled(0x80, 0x80, 0x80);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, off ? disabled : text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, off ? disabled : text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, off ? disabled : text);
        palette.setColor(group, QPalette::PlaceholderText, disabled);
        palette.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        palette.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        palette.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        palette.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    return palette;
}

// The application's palette is `palette` while the scope lasts.
class ScopedPalette {
public:
    explicit ScopedPalette(const QPalette& palette) : m_before(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ScopedPalette() { QApplication::setPalette(m_before); }
    ScopedPalette(const ScopedPalette&) = delete;
    ScopedPalette& operator=(const ScopedPalette&) = delete;

private:
    QPalette m_before;
};

}  // namespace varnel::testing
