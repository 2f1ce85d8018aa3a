#include "core/canvas/canvas_colors.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

std::optional<QColor> parseCanvasHex(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString hex = *text;
    if (hex.startsWith(QLatin1Char('#'))) hex.remove(0, 1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    for (QChar c : hex)
        if (!std::isxdigit(c.toLatin1())) return std::nullopt;  // toUInt accepts a sign; we do not
    return hex.size() == 6 ? QColor::fromRgba(0xFF000000u | value) : QColor::fromRgba(value);
}

bool isDarkColor(const QColor& color) {
    const double l = relativeLuminance(color) + 0.05;
    return l * l <= 0.15;
}

QColor textColorFor(const QColor& background) {
    return isDarkColor(background) ? QColor::fromRgba(0xFFF5F5F5) : QColor::fromRgba(0xFF1A1A1A);
}

QColor paperCardBackground(const QColor& paper) {
    float h, s, l, a;
    paper.getHslF(&h, &s, &l, &a);
    const double shifted = l >= 0.5 ? l - 0.05 : l + 0.08;
    return QColor::fromHslF(h, s, float(std::clamp(shifted, 0.02, 0.99)), a);
}

QColor canvasAccentFor(const QColor& paper) {
    float h, s, l, a;
    paper.getHslF(&h, &s, &l, &a);
    const double hue = h < 0 ? 0 : h * 360.0;  // achromatic colours report no hue
    const bool bluish = s > 0.05 && hue >= 180 && hue <= 260;
    return QColor::fromHslF(217.0f / 360.0f, bluish ? 0.35f : 0.85f, isDarkColor(paper) ? 0.68f : 0.55f, 1.0f);
}

QColor subtleInk(const QColor& background) {
    return isDarkColor(background) ? QColor(255, 255, 255, int(std::round(0.12 * 255))) : QColor(0, 0, 0, int(std::round(0.08 * 255)));
}

}  // namespace skerrow
