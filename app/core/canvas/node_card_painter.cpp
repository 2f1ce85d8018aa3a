#include "core/canvas/node_card_painter.h"

#include "core/canvas/canvas_colors.h"
#include "core/layout/canvas_shape_path.h"

#include <QCache>
#include <QDataStream>
#include <QImage>
#include <QMutex>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace skerrow {

QColor cardBorderInk(const QColor& fill, bool hovered, bool selected) {
    const QColor accent = canvasAccentFor(fill);
    if (selected) return accent;
    return withOpacity(accent, hovered ? 0.30 : 0.12);
}

QList<CardShadow> cardShadows(const QColor& accent, bool hovered, bool selected) {
    if (selected) return {{withOpacity(accent, 0.22), 10, 0.5, {0, 0}}, {QColor(0, 0, 0, 15), 4, 0, {0, 1}}};
    if (hovered) return {{QColor(0, 0, 0, 15), 6, 0, {0, 2}}};
    return {{QColor(0, 0, 0, 15), 5, 0, {0, 1.5}}};
}

namespace {

// One pass of a running box blur over the alpha channel, along rows or columns.
void boxBlur(std::vector<float>& a, int w, int h, int radius, bool horizontal) {
    if (radius <= 0) return;
    std::vector<float> out(a.size());
    const int lines = horizontal ? h : w, len = horizontal ? w : h;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float& {
            return horizontal ? a[std::size_t(line) * w + i] : a[std::size_t(i) * w + line];
        };
        auto put = [&](int i) -> float& {
            return horizontal ? out[std::size_t(line) * w + i] : out[std::size_t(i) * w + line];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < len) ? at(i) : 0.0f;
        for (int i = 0; i < len; ++i) {
            put(i) = sum * scale;
            const int add = i + radius + 1, drop = i - radius;
            if (add < len) sum += at(add);
            if (drop >= 0) sum -= at(drop);
        }
    }
    a.swap(out);
}

}  // namespace

static QImage blurredMask(const QPainterPath& device, const QRect& bounds, double s, const QColor& color) {
    QImage mask(bounds.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.translate(-bounds.topLeft());
        mp.fillPath(device, Qt::black);
    }
    const int w = mask.width(), h = mask.height();
    std::vector<float> alpha(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * w + x] = row[x] / 255.0f;
    }
    const int radius = std::max(1, int(std::round(std::sqrt(12 * s * s / 3 + 1) / 2 - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, radius, true);
        boxBlur(alpha, w, h, radius, false);
    }
    QImage out(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb base = color.rgba();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = int(std::lround(alpha[std::size_t(y) * w + x] * qAlpha(base)));
            row[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), std::clamp(a, 0, 255)));
        }
    }
    return out;
}

void fillBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& color, double sigma) {
    if (sigma <= 0.1) {
        painter.fillPath(path, color);
        return;
    }
    // Three box blurs approximate a Gaussian; the mask is drawn in device pixels.
    const QTransform t = painter.worldTransform();
    const QPainterPath device = t.map(path);
    const double scale = std::sqrt(std::fabs(t.determinant()));
    const double s = sigma * (scale > 0 ? scale : 1);
    const int margin = int(std::ceil(3 * s)) + 1;
    const QRect bounds = device.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (bounds.width() <= 0 || bounds.height() <= 0 || qint64(bounds.width()) * bounds.height() > 16'000'000) return;
    // The blurred shadow only depends on the path relative to its pixel box, so a pan or a repaint
    // of an unchanged card reuses it.
    QByteArray key;
    {
        QDataStream ds(&key, QIODevice::WriteOnly);
        ds << qint32(bounds.width()) << qint32(bounds.height()) << qint32(std::lround(s * 100))
           << quint32(color.rgba());
        for (int i = 0; i < device.elementCount(); ++i) {
            const QPainterPath::Element e = device.elementAt(i);
            ds << qint8(e.type) << qint32(std::lround((e.x - bounds.left()) * 8))
               << qint32(std::lround((e.y - bounds.top()) * 8));
        }
    }
    static QMutex cacheMutex;
    static QCache<QByteArray, QImage> cache(32 * 1024 * 1024);
    QImage out;
    {
        QMutexLocker lock(&cacheMutex);
        if (const QImage* hit = cache.object(key)) out = *hit;
    }
    if (out.isNull()) {
        out = blurredMask(device, bounds, s, color);
        QMutexLocker lock(&cacheMutex);
        cache.insert(key, new QImage(out), int(std::min<qint64>(out.sizeInBytes(), INT_MAX)));
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(bounds.topLeft(), out);
    painter.restore();
}

ShapedCard::ShapedCard(const CanvasNode& node, const QRectF& rect, const QColor& fill, bool hovered, bool selected,
                       std::optional<QMarginsF> padding)
    : shape_(node.shape.value_or(QStringLiteral("rounded"))),
      borderStyle_(node.borderStyle.value_or(QStringLiteral("solid"))),
      rect_(rect),
      fill_(fill),
      border_(cardBorderInk(fill, hovered, selected)),
      borderWidth_(selected ? 1.5 : 1.2),
      shadows_(cardShadows(canvasAccentFor(fill), hovered, selected)),
      padding_(padding.value_or(CanvasShapePath::shapeInset(node.shape))) {}

bool ShapedCard::isBoxShape() const {
    return shape_ == QLatin1String("rounded") || shape_ == QLatin1String("rect") || shape_ == QLatin1String("capsule");
}

namespace {
double boxRadius(const QString& shape, const QRectF& r) {
    if (shape == QLatin1String("rect")) return 2;
    if (shape == QLatin1String("capsule")) return std::min(999.0, std::min(r.width(), r.height()) / 2);
    return 8;
}
}  // namespace

QPainterPath ShapedCard::clipPath() const {
    QPainterPath p;
    if (isBoxShape()) {
        const double r = boxRadius(shape_, rect_);
        p.addRoundedRect(rect_, r, r);
        return p;
    }
    return CanvasShapePath::getPath(shape_, rect_);
}

void ShapedCard::paintBackground(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = clipPath();
    for (const CardShadow& s : shadows_) {
        QPainterPath shadow = outline.translated(s.offset);
        if (isBoxShape() && s.spread > 0) {
            const double r = boxRadius(shape_, rect_) + s.spread;
            shadow = QPainterPath();
            shadow.addRoundedRect(rect_.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread), r, r);
        }
        fillBlurredPath(painter, shadow, s.color, s.blur / 2);
    }
    painter.fillPath(outline, fill_);
    if (isBoxShape() && borderStyle_ != QLatin1String("none") && borderStyle_ != QLatin1String("dashed")) {
        const double half = borderWidth_ / 2;
        const double r = boxRadius(shape_, rect_);
        QPainterPath inner;
        inner.addRoundedRect(rect_.adjusted(half, half, -half, -half), std::max(0.0, r - half),
                             std::max(0.0, r - half));
        painter.strokePath(inner, QPen(border_, borderWidth_));
    }
    painter.restore();
}

void ShapedCard::paintForeground(QPainter& painter) const {
    if (borderStyle_ == QLatin1String("none")) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(border_, borderWidth_, Qt::SolidLine, Qt::FlatCap);
    if (isBoxShape()) {
        if (borderStyle_ == QLatin1String("dashed")) {
            const double r = boxRadius(shape_, rect_);
            QPainterPath box;
            box.addRoundedRect(contentRect(), r, r);
            painter.strokePath(dashPath(box), pen);
        }
    } else {
        const QPainterPath outline = CanvasShapePath::getPath(shape_, rect_);
        painter.strokePath(borderStyle_ == QLatin1String("dashed") ? dashPath(outline) : outline, pen);
    }
    painter.restore();
}

namespace {

QFont sized(QFont font, double size) {
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

// Lines of text broken to width; each entry is the text of one line. No more than maxLines are
// made: what lies below them is never shown.
QStringList breakLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

// How much of a text a box can show at a type size: its lines, and on each no more characters
// than glyphs a fifth of the size wide fill. A text is laid out only that far, so that a long one
// costs what its card shows, not its length.
qsizetype shownLength(const QSizeF& box, double size, double lineHeight) {
    const double lines = std::ceil(box.height() / (lineHeight * std::max(1L, std::lround(size)))) + 2;
    const double perLine = std::ceil(box.width() / (0.2 * size)) + 16;
    const double total = lines * perLine;
    return std::isfinite(total) && total < double(kCanvasTextCap) * 4 ? qsizetype(total) : kCanvasTextCap * 4;
}

// Lines that a box of that height holds, plus one to tell that more follow.
int linesToTell(double height, double step) {
    const double n = std::floor(height / step) + 2;
    return std::isfinite(n) && n < 100000 ? std::max(2, int(n)) : 100000;
}

}  // namespace

static FittedText fitTextUncached(const QString& text, const QFont& font, double baseSize, const QSizeF& box,
                                  double lineHeight) {
    auto heightAt = [&](double s) {
        const double step = lineHeight * std::lround(s);
        return double(breakLines(text, sized(font, s), box.width(), linesToTell(box.height(), step)).size()) * step;
    };
    if (!(box.width() > 0 && box.height() > 0) || !std::isfinite(box.width()) || !std::isfinite(box.height()))
        return {baseSize, 999};
    double size = baseSize;
    if (heightAt(baseSize) > box.height() + 0.5) {
        double lo = 6, hi = baseSize;
        for (int i = 0; i < 8; ++i) {
            const double mid = (lo + hi) / 2;
            if (heightAt(mid) <= box.height() + 0.5)
                lo = mid;
            else
                hi = mid;
        }
        size = lo;
    }
    const int lines = std::clamp(int(std::floor(box.height() / (lineHeight * size))), 1, 999);
    return {size, lines};
}

FittedText fitText(const QString& whole, const QFont& font, double baseSize, const QSizeF& box, double lineHeight) {
    // Only what the box could show at the smallest size decides the fit.
    const QString text = whole.left(shownLength(box, 6, lineHeight));
    // Fitting lays the text out up to nine times; a pan or an unchanged card asks the same again.
    const QString key = font.key() + QLatin1Char('|') + QString::number(baseSize) + QLatin1Char('|') +
                        QString::number(box.width()) + QLatin1Char('|') + QString::number(box.height()) +
                        QLatin1Char('|') + QString::number(lineHeight) + QLatin1Char('|') + text;
    // The cost is the key's size (in KiB, about), so long texts keep fewer entries.
    static QMutex cacheMutex;
    static QCache<QString, FittedText> cache(8192);
    {
        QMutexLocker lock(&cacheMutex);
        if (const FittedText* hit = cache.object(key)) return *hit;
    }
    const FittedText fit = fitTextUncached(text, font, baseSize, box, lineHeight);
    QMutexLocker lock(&cacheMutex);
    cache.insert(key, new FittedText(fit), 1 + key.size() / 512);
    return fit;
}

void paintWrappedText(QPainter& painter, const QRectF& rect, const QString& text, QFont font, double size,
                      double lineHeight, int maxLines, const QColor& color, Qt::Alignment alignment) {
    font = sized(font, size);
    maxLines = std::max(1, maxLines);
    const QString shown = text.left(shownLength(rect.size(), size, lineHeight));
    QStringList lines = breakLines(shown, font, rect.width(), maxLines + 1);
    const QFontMetricsF fm(font);
    // A text laid out only in part that filled fewer lines (glyphs narrower than reckoned) ends
    // its last line with an ellipsis too.
    const bool partial = shown.size() < text.size() && !lines.isEmpty();
    if (lines.size() > maxLines || partial) {
        // The next line is enough to elide the last shown one.
        QString last = lines.size() > maxLines ? lines[maxLines - 1] + lines[maxLines] : lines.last();
        if (lines.size() > maxLines) lines = lines.mid(0, maxLines);
        QString cut = fm.elidedText(last.trimmed(), Qt::ElideRight, rect.width());
        if (cut == last.trimmed()) cut = fm.elidedText(cut + QChar(0x2026), Qt::ElideRight, rect.width());
        lines.last() = cut;
    }
    const double step = lineHeight * std::lround(size);
    const double total = step * lines.size();
    double y = alignment & Qt::AlignTop ? rect.top() : rect.center().y() - total / 2;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    for (const QString& line : lines) {
        const QRectF lineRect(rect.left(), y, rect.width(), step);
        painter.drawText(lineRect, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), line.trimmed());
        y += step;
    }
    painter.restore();
}

void paintCardIcon(QPainter& painter, CardIcon icon, const QPointF& topLeft, double size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    painter.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    auto page = [&] {
        QPainterPath p;
        p.moveTo(6, 3);
        p.lineTo(14, 3);
        p.lineTo(19, 8);
        p.lineTo(19, 21);
        p.lineTo(6, 21);
        p.closeSubpath();
        painter.drawPath(p);
        painter.drawLine(QPointF(14, 3), QPointF(14, 8));
        painter.drawLine(QPointF(14, 8), QPointF(19, 8));
    };
    switch (icon) {
        case CardIcon::document:
        case CardIcon::file:
            page();
            break;
        case CardIcon::article:
            page();
            for (double y : {12.0, 15.0, 18.0}) painter.drawLine(QPointF(9, y), QPointF(16, y));
            break;
        case CardIcon::pdf:
            page();
            painter.drawText(QRectF(6, 9, 13, 12), Qt::AlignCenter, QStringLiteral("P"));
            break;
        case CardIcon::slides:
            painter.drawRect(QRectF(3, 5, 18, 12));
            painter.drawLine(QPointF(12, 17), QPointF(12, 21));
            break;
        case CardIcon::table:
            painter.drawRect(QRectF(3, 4, 18, 16));
            painter.drawLine(QPointF(3, 9), QPointF(21, 9));
            painter.drawLine(QPointF(10, 4), QPointF(10, 20));
            break;
        case CardIcon::picture:
        case CardIcon::brokenImage:
            painter.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
            painter.drawPolyline(
                QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(14, 16), QPointF(17, 13), QPointF(21, 17)}));
            if (icon == CardIcon::brokenImage) painter.drawLine(QPointF(4, 21), QPointF(20, 3));
            break;
        case CardIcon::chevronDown:
            painter.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
            break;
        case CardIcon::expand:
            painter.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
            break;
        case CardIcon::link:
            painter.drawRoundedRect(QRectF(2, 9, 11, 6), 3, 3);
            painter.drawRoundedRect(QRectF(11, 9, 11, 6), 3, 3);
            break;
        case CardIcon::openExternal:
            painter.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
            painter.drawLine(QPointF(20, 4), QPointF(11, 13));
            painter.drawPolyline(
                QPolygonF({QPointF(18, 14), QPointF(18, 20), QPointF(4, 20), QPointF(4, 6), QPointF(10, 6)}));
            break;
    }
    painter.restore();
}

}  // namespace skerrow
