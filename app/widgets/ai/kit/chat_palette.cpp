#include "widgets/ai/kit/chat_palette.h"

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
}  // namespace

ChatPalette::ChatPalette(QColor font, QColor paper)
    : font_(font.isValid() ? font : QColor(Qt::black)),
      paper_(paper.isValid() ? paper : QColor(Qt::white)),
      dark_(relativeLuminance(paper_) < 0.5) {}

QColor ChatPalette::blend(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(mix(paper_.red(), font_.red()), mix(paper_.green(), font_.green()), mix(paper_.blue(), font_.blue()),
                  mix(paper_.alpha(), font_.alpha()));
}

QColor ChatPalette::amber() const { return dark_ ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xFF, 0xA7, 0x26); }

QColor ChatPalette::answerAccent() const { return dark_ ? QColor(0x7C, 0x4D, 0xFF) : QColor(0x5C, 0x6B, 0xC0); }

QColor ChatPalette::withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

double ChatPalette::relativeLuminance(QColor c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QString ChatPalette::css(QColor c) {
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace skerrow
