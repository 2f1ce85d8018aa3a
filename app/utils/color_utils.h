#pragma once

// Colours from stored hex texts, and readable ink, link and highlight colours
// against a page, paper or chip background. Pure functions; every input yields a colour.

#include <QColor>
#include <QString>
#include <optional>

namespace skerrow {

struct HslColor {
    double hue = 0;         // degrees, 0 <= hue < 360
    double saturation = 0;  // 0..1
    double lightness = 0;   // 0..1
};

// "#RGB", "#RRGGBB" or "#AARRGGBB" (every "#" removed, spaces trimmed); opaque
// black for anything else, four digits included.
QColor QVcolorFromHex(const QString& hex);
// The fallback for a blank text, else QVcolorFromHex (so a malformed text is black).
QColor QVcolorWithFallback(const QString& hex, const QColor& fallback);
// Relative luminance above 0.5.
bool QVisLightColor(const QColor& color);
// Black 0xDD000000 on light, white at 0.95 on dark.
QColor QVgetHighContrastInkColor(const QColor& background);
// Black at 0.65 on light, white at 0.75 on dark.
QColor QVgetSubtleInkColor(const QColor& background);
// Black at 0.4 on light, white at 0.5 on dark.
QColor QVgetMutedInkColor(const QColor& background);
// The highlight at 0.5 on light paper; on dark paper desaturated and at 0.35.
QColor QVadaptiveHighlightBg(const QColor& highlight, const QColor& paper);
// A link colour whose hue stands away from the ink's, with 4.5:1 contrast against the paper.
QColor QVcomputeAdaptiveLinkColor(const QColor& ink, const QColor& paper);
HslColor QVcolorToHSL(const QColor& color);
QColor QVcolorFromHSL(double hue, double saturation, double lightness);

// WCAG 2.0 relative luminance (alpha ignored) and contrast ratio.
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);
// The colour with its HSL lightness moved away from the paper's (up on dark paper, down on
// light) until it stands at least `least`:1 against it, hue and alpha kept; as it is when it
// already does.
QColor readableOn(const QColor& colour, const QColor& paper, double least = 4.5);
// The colour with its alpha set to round(255 x opacity).
QColor withOpacity(const QColor& color, double opacity);

// The seed and highlight colour texts of the settings: "#" removed, upper case, six
// digits get an opaque alpha; other lengths are read as they are (fewer than six give
// alpha 0); grey 0xFF9E9E9E when the text is not hexadecimal.
QColor parseHex(const QString& text);
// "#RRGGBB" in upper case, alpha left out.
QString colorToHexRgb(const QColor& color);
// The page edge of a paper close to the window background: subtle ink with an alpha
// from 0.22 (equal luminance) down to 0.10 (difference 0.15); none above 0.15.
std::optional<QColor> adaptivePaperEdgeColor(const QColor& paper, const QColor& background);

}  // namespace skerrow
