#include "utilities/ui/readable_colours.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(ReadableColours, ContrastRatioAsTheGuidelinesMeasureIt) {
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0xff, 0, 0), Qt::white), 4.0, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35)), 1.0, 1e-9);
}

// A colour that reads is kept; one that does not is moved along its own hue until
// it reads, darker on light backgrounds and lighter on dark ones.
TEST(ReadableColours, ReadableOnKeepsTheHueAndReachesTheContrast) {
    struct Case {
        QColor wanted;
        QColor background;
        bool kept;
    };
    const Case cases[] = {
        {QColor(0, 0, 0), QColor(0xff, 0xff, 0xff), true},
        {QColor(0xee, 0xee, 0xee), QColor(0x35, 0x35, 0x35), true},
        {QColor(0xff, 0, 0), QColor(0xff, 0xff, 0xff), false},  // pure red on white: 4.0
        {QColor(0xff, 0, 0), QColor(0xef, 0xef, 0xef), false},
        {QColor(0xff, 0, 0), QColor(0x35, 0x35, 0x35), false},  // and on a dark window: 3.5
        {QColor(0xff, 0, 0), QColor(0x23, 0x23, 0x23), false},
        {QColor(0, 0, 0), QColor(0x35, 0x35, 0x35), false},  // black on dark: greyish white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted.name().toStdString() + " on " + c.background.name().toStdString());
        const QColor readable = ReadableOn(c.wanted, c.background);
        EXPECT_GE(ContrastRatio(readable, c.background), kTextContrast);
        EXPECT_EQ(readable == c.wanted, c.kept);
        if (!c.kept && c.wanted.hslSaturation() > 0) {
            EXPECT_EQ(readable.toHsl().hslHue(), c.wanted.toHsl().hslHue());
        }
        // Barely past the threshold: the nearest shade, not the farthest.
        if (!c.kept) {
            EXPECT_LT(ContrastRatio(readable, c.background), kTextContrast + 0.6);
        }
    }
    // Mid grey on mid grey: the nearer end of the scale that reads at all.
    EXPECT_GE(ContrastRatio(ReadableOn(QColor(0x80, 0x80, 0x80), QColor(0x76, 0x76, 0x76)), QColor(0x76, 0x76, 0x76)),
              kTextContrast);
}

// The frame mark takes the palette's text colour that stands out against both the
// box and the window; where neither does, a grey that does.
TEST(ReadableColours, FrameMarkColourStandsOutAgainstBoxAndWindow) {
    struct Case {
        const char* name;
        QColor window, windowText, base, text;
        QColor expected;  // invalid: any colour with the contrast
    };
    const Case cases[] = {
        {"light", QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, Qt::black, Qt::black},
        {"dark", QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xee), QColor(0x23, 0x23, 0x23), QColor(0xdd, 0xdd, 0xdd),
         QColor(0xee, 0xee, 0xee)},
        {"dark window, light boxes", QColor(0x20, 0x20, 0x20), Qt::white, Qt::white, Qt::black, QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        palette.setColor(QPalette::WindowText, c.windowText);
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        const QColor mark = FrameMarkColour(palette);
        if (c.expected.isValid()) {
            EXPECT_EQ(mark.name().toStdString(), c.expected.name().toStdString());
        }
        EXPECT_GE(ContrastRatio(mark, c.base), kMarkContrast);
        EXPECT_GE(ContrastRatio(mark, c.window), kMarkContrast);
    }
}

}  // namespace
}  // namespace varnel
