// Colours that stay readable whatever palette the desktop gives: the contrast
// between two colours as the accessibility guidelines measure it, and a colour
// that says something (red for a failure) moved darker or lighter until it reads
// on its background. UI thread only.
#pragma once

#include <QColor>
#include <QPalette>

namespace varnel {

// Contrast ratios that text and marks need: ordinary text, and a line or a frame.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kMarkContrast = 3.0;

// The relative luminance of a colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// 1 (the same luminance) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// `wanted` as it is when it has `minimum` contrast against `background`; otherwise
// the nearest colour of its hue (darker on a light background, lighter on a dark
// one) that has it, or black or white when no shade of the hue has.
QColor ReadableOn(const QColor& wanted, const QColor& background, double minimum = kTextContrast);

// The colour for a mark drawn where an edit box meets the window (its frame): the
// palette's text or window text colour, whichever stands out more against both the
// box's base and the window around it (where neither reaches kMarkContrast against
// both, the grey that stands out best against both).
QColor FrameMarkColour(const QPalette& palette, QPalette::ColorGroup group = QPalette::Active);

}  // namespace varnel
