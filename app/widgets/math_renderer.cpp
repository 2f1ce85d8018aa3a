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

QFont reasonFont(double pixelSize) {
    QFont f;
    f.setPixelSize(std::max(11, int(std::lround(pixelSize * 0.75))));
    return f;
}

constexpr int kSourceFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
constexpr int kReasonFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr double kReasonGap = 4;

QRectF wrapped(const QFont& font, int flags, double width, const QString& text) {
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), flags, text);
}

}  // namespace

QSizeF MathSourceAndReason::size(const QString& latex, const QString& reason, double width, double pixelSize) {
    const QRectF source = wrapped(monoFont(pixelSize * 0.9), kSourceFlags, width, latex);
    const QRectF why = wrapped(reasonFont(pixelSize), kReasonFlags, width, reason);
    return {std::min(width, std::max(source.width(), why.width())), source.height() + kReasonGap + why.height()};
}

void MathSourceAndReason::paint(QPainter& painter, const QRectF& box, const QString& latex, const QString& reason,
                                double pixelSize, const QColor& ink) {
    painter.save();
    const QFont mono = monoFont(pixelSize * 0.9);
    const QRectF source = wrapped(mono, kSourceFlags, box.width(), latex);
    painter.setFont(mono);
    painter.setPen(ink);
    painter.drawText(QRectF(box.left(), box.top(), box.width(), source.height()), kSourceFlags, latex);
    // The reason in the ink at 75 %: readable on every paper, told apart from the source.
    QColor faint = ink;
    faint.setAlphaF(float(ink.alphaF() * 0.75));
    painter.setFont(reasonFont(pixelSize));
    painter.setPen(faint);
    painter.drawText(QRectF(box.left(), box.top() + source.height() + kReasonGap, box.width(),
                            std::max(0.0, box.height() - source.height() - kReasonGap)),
                     kReasonFlags, reason);
    painter.restore();
}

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
