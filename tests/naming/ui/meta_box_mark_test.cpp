#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "naming/ui/panel_controls.h"
#include "support/dark_palette.h"
#include "support/qt_app.h"
#include "utilities/ui/readable_colours.h"

namespace varnel {
namespace {

// The frame that marks a box taking meta-variables, as drawn: it stands out against
// the box and against the window around it on a light and on a dark palette, also
// when the palette changes while the box is shown.
TEST(MetaBoxMark, StandsOutOnLightAndDarkPalettes) {
    testing::TestApplication();
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = testing::DarkPalette();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* box = MakeMetaBox(&window, "编辑框", nullptr);
    layout->addWidget(box);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", dark}, std::pair{"light", light}}) {
        SCOPED_TRACE(name);
        testing::ScopedPalette scoped(palette);
        QApplication::processEvents();
        const QImage image = box->grab().toImage();
        for (const QPoint edge : {QPoint(0, image.height() / 2), QPoint(image.width() / 2, 0),
                                  QPoint(image.width() - 1, image.height() / 2)}) {
            const QColor mark = image.pixelColor(edge);
            EXPECT_GE(ContrastRatio(mark, palette.color(QPalette::Base)), kMarkContrast) << mark.name().toStdString();
            EXPECT_GE(ContrastRatio(mark, palette.color(QPalette::Window)), kMarkContrast) << mark.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace varnel
