#include "core/decoration/visuals/visual_common.h"

#include "utils/color_utils.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace skerrow::visuals {

bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

QColor inkColorForPaper(const QString& paperHex) { return QVgetHighContrastInkColor(QVcolorFromHex(paperHex)); }

std::uint32_t stableHash(const QString& text) {
    std::uint32_t h = 2166136261u;
    for (const char c : text.toUtf8()) {
        h ^= std::uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

double SeededRandom::next() {
    // mulberry32
    state_ += 0x6D2B79F5u;
    std::uint32_t t = state_;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return double(t ^ (t >> 14)) / 4294967296.0;
}

void paintLockFrame(QPainter& p, const QRectF& content, double pad, double radius, const QColor& colour, double width) {
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, width));
    const double in = width / 2;
    p.drawRoundedRect(content.adjusted(-pad + in, -pad + in, pad - in, pad - in), radius, radius);
    p.restore();
}

QColor atAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

QFont oversizedFont(QFont font, double pixelSize) {
    font.setPixelSize(std::max(1, int(std::lround(pixelSize * kTextOversize))));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

}  // namespace skerrow::visuals
