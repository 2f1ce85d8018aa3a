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

void paintLegacyCanvasHint(QPainter& p, const QSizeF& size) {
    const double w = size.width() - 4;
    const double h = size.height() - 4;
    if (w <= 0 || h <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xE6, 0x7A, 0x00), 1.5, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    // Dash lengths are in pen widths: 6 drawn, 4 gap.
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 2, w, h), 4, 4);
    p.restore();
}

}  // namespace skerrow::visuals
