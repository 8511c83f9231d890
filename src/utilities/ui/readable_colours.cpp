#include "utilities/ui/readable_colours.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The lower of the colour's contrasts against the two backgrounds.
double WorseContrast(const QColor& colour, const QColor& first, const QColor& second) {
    return std::min(ContrastRatio(colour, first), ContrastRatio(colour, second));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double first = RelativeLuminance(a);
    const double second = RelativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum) {
    if (ContrastRatio(wanted, background) >= minimum) return wanted;
    // Towards black on a light background, towards white on a dark one, keeping the
    // hue: the first step of the lightness scale that reads is taken.
    const bool darken = RelativeLuminance(background) > 0.18;
    const QColor hsl = wanted.toHsl();
    const int from = hsl.lightness();
    for (int step = 1; step <= 255; ++step) {
        const int lightness = darken ? from - step : from + step;
        if (lightness < 0 || lightness > 255) break;
        const QColor shade = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, wanted.alpha());
        if (ContrastRatio(shade, background) >= minimum) return shade.toRgb();
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QColor FrameMarkColour(const QPalette& palette, QPalette::ColorGroup group) {
    const QColor base = palette.color(group, QPalette::Base);
    const QColor window = palette.color(group, QPalette::Window);
    const QColor text = palette.color(group, QPalette::Text);
    const QColor windowText = palette.color(group, QPalette::WindowText);
    QColor best = WorseContrast(text, base, window) >= WorseContrast(windowText, base, window) ? text : windowText;
    // A palette whose text colours suit only one of the two backgrounds: the grey
    // that stands out best against both.
    if (WorseContrast(best, base, window) < kMarkContrast) {
        for (int level = 0; level <= 255; ++level) {
            const QColor grey(level, level, level);
            if (WorseContrast(grey, base, window) > WorseContrast(best, base, window)) best = grey;
        }
    }
    return best;
}

}  // namespace varnel
