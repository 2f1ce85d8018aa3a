#pragma once

// Colour rules shared by every board card: backgrounds, text and accent
// colours derived from the paper colour and the node's own colour.

#include "utils/color_utils.h"

#include <QColor>
#include <QString>
#include <optional>

namespace skerrow {

// "#RRGGBB" (opaque) or "#AARRGGBB", the "#" optional; nothing for anything else.
std::optional<QColor> parseCanvasHex(const std::optional<QString>& text);

// Dark when (relative luminance + 0.05)^2 <= 0.15.
bool isDarkColor(const QColor& color);
// 0xFFF5F5F5 on a dark background, 0xFF1A1A1A on a light one.
QColor textColorFor(const QColor& background);
// The paper colour 0.05 darker (light paper) or 0.08 lighter (dark paper) in HSL.
QColor paperCardBackground(const QColor& paper);
// Hue 217; pale on bluish paper, saturated otherwise; lighter on dark paper.
QColor canvasAccentFor(const QColor& paper);
// White at 12 % on dark, black at 8 % on light.
QColor subtleInk(const QColor& background);

}  // namespace skerrow
