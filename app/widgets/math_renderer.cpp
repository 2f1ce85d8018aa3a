#include "widgets/math_renderer.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

namespace {

QFont monoFont(double pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setFamily(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(QFont::Normal);
    return f;
}

}  // namespace

QSizeF SourceMathRenderer::size(const QString& latex, bool, double pixelSize) const {
    const QFontMetricsF fm(monoFont(pixelSize));
    double w = 0;
    const QStringList lines = latex.split(u'\n');
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    return {w + 2, fm.lineSpacing() * double(lines.size())};
}

void SourceMathRenderer::paint(QPainter& painter, const QPointF& topLeft, const QString& latex, bool, double pixelSize,
                               const QColor& ink) const {
    const QFont f = monoFont(pixelSize);
    painter.setFont(f);
    painter.setPen(ink);
    const QFontMetricsF fm(f);
    double y = topLeft.y() + fm.ascent();
    for (const QString& l : latex.split(u'\n')) {
        painter.drawText(QPointF(topLeft.x(), y), l);
        y += fm.lineSpacing();
    }
}

}  // namespace skerrow::rich
