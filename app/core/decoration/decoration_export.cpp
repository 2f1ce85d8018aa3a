#include "core/decoration/decoration_export.h"

#include "utils/color_utils.h"
#include "utils/log.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

const QString kCacheTag = QStringLiteral("PdfDecorationImageCache");
// A decoration picture larger than this many pixels is not rendered.
constexpr double kMaxPicturePixels = 16'000'000;

QString extraText(const Decoration& d, std::string_view key) {
    if (!d.extras) return {};
    const auto it = d.extras->find(key);
    if (it == d.extras->end() || !it->value().is_string()) return {};
    return json::toQString(it->value().get_string());
}

QColor extraColor(const Decoration& d, std::string_view key, const QColor& fallback) {
    return QVcolorWithFallback(extraText(d, key), fallback);
}

QString renderOf(const Decoration& d) { return extraText(d, "render"); }

bool isTape(const Decoration& d) { return d.kind == DecorationKind::tape || renderOf(d) == QLatin1String("tape"); }
bool isStamp(const Decoration& d) { return d.kind == DecorationKind::stamp || renderOf(d) == QLatin1String("stamp"); }
bool isPolaroid(const Decoration& d) {
    return d.kind == DecorationKind::sticker && renderOf(d) == QLatin1String("polaroid") &&
           d.resourceId.startsWith(QLatin1String("user-"));
}

// Text fitted into a box: the largest pixel size up to start that lets the wrapped text fit.
void drawFittedText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour, double start, int flags) {
    if (text.isEmpty() || box.isEmpty()) return;
    QFont font = p.font();
    for (double px = start; px >= 4; px -= 1) {
        font.setPixelSize(int(px));
        p.setFont(font);
        const QRectF needed = p.boundingRect(box, flags, text);
        if (needed.width() <= box.width() + 0.5 && needed.height() <= box.height() + 0.5) break;
    }
    p.setPen(colour);
    p.drawText(box, flags, text);
}

void paintStickyNote(QPainter& p, const Decoration& d, QSizeF base) {
    const QRectF r(QPointF(0, 0), base);
    const QColor bg = extraColor(d, "bg_color", QColor(0xFFF59D));
    p.setPen(Qt::NoPen);
    p.setBrush(bg.darker(112));
    p.drawRoundedRect(r.adjusted(1, 2, -1, 0), 3, 3);  // the sheet's lifted edge
    p.setBrush(bg);
    p.drawRoundedRect(r.adjusted(0, 0, 0, -2), 3, 3);
    const QColor ink = extraColor(d, "text_color", QVgetHighContrastInkColor(bg));
    drawFittedText(p, r.adjusted(10, 10, -10, -12), extraText(d, "text"), ink, 14, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
}

void paintTape(QPainter& p, const Decoration& d, QSizeF base) {
    QColor colour = extraColor(d, "tape_color", extraColor(d, "tint_color", QColor(0xB3D4EC)));
    if (colour.alpha() == 255) colour.setAlphaF(0.78f);
    // Torn ends: a shallow zigzag on both short sides.
    const double w = base.width(), h = base.height(), tooth = h / 6;
    QPainterPath strip;
    strip.moveTo(0, 0);
    strip.lineTo(w, 0);
    for (int k = 1; k <= 6; ++k) strip.lineTo(k % 2 ? w - tooth : w, h * k / 6);
    strip.lineTo(0, h);
    for (int k = 5; k >= 0; --k) strip.lineTo(k % 2 ? tooth : 0, h * k / 6);
    strip.closeSubpath();
    p.fillPath(strip, colour);
    if (extraText(d, "tape_pattern") == QLatin1String("stripes")) {
        p.save();
        p.setClipPath(strip);
        p.setPen(QPen(colour.darker(125), h / 8));
        for (double x = -h; x < w + h; x += h / 2) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
        p.restore();
    }
}

// A stamp's outline in its box; "none" draws none, unknown shapes a circle.
QPainterPath stampOutline(const QString& shape, const QRectF& r) {
    QPainterPath path;
    const QPointF c = r.center();
    const double rx = r.width() / 2, ry = r.height() / 2;
    auto polygon = [&](int corners, double inner, double turn) {
        QPolygonF poly;
        const int n = inner > 0 ? corners * 2 : corners;
        for (int i = 0; i < n; ++i) {
            const double k = inner > 0 && (i % 2) ? inner : 1.0;
            const double a = turn + 2 * std::numbers::pi * i / n;
            poly << QPointF(c.x() + rx * k * std::cos(a), c.y() + ry * k * std::sin(a));
        }
        path.addPolygon(poly);
        path.closeSubpath();
    };
    if (shape == QLatin1String("none")) return path;
    if (shape == QLatin1String("oval")) {
        path.addEllipse(QRectF(r.left(), c.y() - ry * 0.72, r.width(), ry * 1.44));
    } else if (shape == QLatin1String("rounded_rect") || shape == QLatin1String("rect")) {
        path.addRoundedRect(r, r.width() * 0.12, r.height() * 0.12);
    } else if (shape == QLatin1String("hexagon")) {
        polygon(6, 0, 0);
    } else if (shape == QLatin1String("starburst")) {
        polygon(12, 0.82, -std::numbers::pi / 2);
    } else if (shape == QLatin1String("shield")) {
        path.moveTo(r.left(), r.top() + r.height() * 0.08);
        path.quadTo(c.x(), r.top() - r.height() * 0.04, r.right(), r.top() + r.height() * 0.08);
        path.lineTo(r.right(), c.y());
        path.quadTo(r.right(), r.bottom() - r.height() * 0.2, c.x(), r.bottom());
        path.quadTo(r.left(), r.bottom() - r.height() * 0.2, r.left(), c.y());
        path.closeSubpath();
    } else {
        path.addEllipse(r);
    }
    return path;
}

QFont stampFont(const QFont& base, const QString& font) {
    QFont f = base;
    if (font == QLatin1String("serif")) {
        f.setFamilies({QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
        f.setStyleHint(QFont::Serif);
    } else if (font == QLatin1String("mono")) {
        f.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    } else {
        f.setStretch(QFont::Condensed);  // "condensed", the default
    }
    f.setBold(true);
    return f;
}

// The label along the upper arc of the stamp, letters upright to the curve.
void drawArcText(QPainter& p, const QRectF& r, const QString& text, const QColor& colour) {
    const double radius = r.width() / 2 * 0.78;
    QFont f = p.font();
    f.setPixelSize(std::max(4, int(r.height() * 0.2)));
    p.setFont(f);
    const QFontMetricsF fm(f);
    const double span = std::min(fm.horizontalAdvance(text) / radius, std::numbers::pi * 1.2);
    const double scale = span / std::max(1e-6, fm.horizontalAdvance(text) / radius);
    if (scale < 1) {
        f.setPixelSize(std::max(4, int(f.pixelSize() * scale)));
        p.setFont(f);
    }
    const QFontMetricsF fit(p.font());
    double a = -std::numbers::pi / 2 - fit.horizontalAdvance(text) / radius / 2;
    p.setPen(colour);
    for (const QChar ch : text) {
        const double w = fit.horizontalAdvance(ch);
        const double mid = a + w / radius / 2;
        p.save();
        p.translate(r.center() + QPointF(radius * std::cos(mid), radius * std::sin(mid)));
        p.rotate(mid * 180 / std::numbers::pi + 90);
        p.drawText(QPointF(-w / 2, fit.ascent() / 2 - fit.descent() / 2), QString(ch));
        p.restore();
        a += w / radius;
    }
}

void paintStamp(QPainter& p, const Decoration& d, QSizeF base) {
    const QColor ink = extraColor(d, "tint_color", QColor(0xC62828));
    const QRectF r = QRectF(QPointF(0, 0), base).adjusted(1.5, 1.5, -1.5, -1.5);
    const QString shape = extraText(d, "stamp_shape");
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2));
    p.drawPath(stampOutline(shape, r));
    const QString text = extraText(d, "text");
    p.setFont(stampFont(p.font(), extraText(d, "stamp_font")));
    QString pos = extraText(d, "stamp_text_pos");
    if (pos.isEmpty()) pos = shape.isEmpty() || shape == QLatin1String("circle") ? QStringLiteral("arc") : QStringLiteral("center");
    if (pos == QLatin1String("arc") && !text.trimmed().isEmpty()) {
        drawArcText(p, r, text, ink);
        return;
    }
    drawFittedText(p, r.adjusted(4, 4, -4, -4), text.isEmpty() ? QStringLiteral("✓") : text, ink, base.height() / 2,
                   Qt::AlignCenter | Qt::TextWordWrap);
}

QString paintSticker(QPainter& p, const Decoration& d, QSizeF base, const DecorationPictureSource& pictures) {
    const QImage picture = pictures ? pictures(d.resourceId) : QImage();
    if (picture.isNull()) return QStringLiteral("no picture for sticker %1").arg(d.resourceId);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isPolaroid(d)) {
        const QString tint = extraText(d, "tint_color");
        const QColor colour = tint.isEmpty() ? QColor() : QColor::fromString(tint);
        if (!colour.isValid()) {
            p.drawImage(QRectF(QPointF(0, 0), base), picture);
            return {};
        }
        // A tint colours the picture's own shape and keeps some of its shading.
        QImage tinted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter tp(&tinted);
            tp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            QColor wash = colour;
            wash.setAlphaF(0.7f);
            tp.fillRect(tinted.rect(), wash);
        }
        p.drawImage(QRectF(QPointF(0, 0), base), tinted);
        return {};
    }
    // A white card, the photo inset at the top, the caption in the wider bottom margin.
    const double w = base.width(), inset = 0.045 * w, side = w - 2 * inset;
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(QPointF(0, 0), base));
    const QRectF photo(inset, inset, side, base.height() - inset - 0.22 * w);
    p.drawImage(photo, picture);
    drawFittedText(p, QRectF(inset, photo.bottom(), side, base.height() - photo.bottom()), extraText(d, "text"),
                   QColor(0x333333), 0.09 * w, Qt::AlignCenter | Qt::TextSingleLine);
    return {};
}

}  // namespace

QSizeF decorationBaseSizeForExport(const Decoration& d) {
    if (d.kind == DecorationKind::stickyNote) return {120, 120};
    if (renderOf(d) == QLatin1String("tape")) return {93.6, 19.8};
    if (isPolaroid(d)) {
        // The picture's aspect is not recorded yet: a square photo.
        const double w = 96, aspect = 1;
        return {w, 0.045 * w + (w - 0.09 * w) / aspect + 0.22 * w};
    }
    if (d.kind == DecorationKind::tape) return {93.6, 19.8};
    return {36, 36};
}

QString paintDecorationVisualForExport(QPainter& p, const Decoration& d, QSizeF size, const QString& paperHex,
                                       const DecorationPictureSource& pictures) {
    Q_UNUSED(paperHex);  // the pictures drawn here do not blend with the paper
    const QSizeF base = decorationBaseSizeForExport(d);
    if (!(size.width() > 0 && size.height() > 0)) return QStringLiteral("empty size");
    auto paintUpright = [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        // Drawn in the unscaled box, stretched to the size asked for.
        q.scale(size.width() / base.width(), size.height() / base.height());
        if (d.kind == DecorationKind::stickyNote) {
            paintStickyNote(q, d, base);
            return QString();
        }
        if (isTape(d)) {
            paintTape(q, d, base);
            return QString();
        }
        if (isStamp(d)) {
            paintStamp(q, d, base);
            return QString();
        }
        return paintSticker(q, d, base, pictures);
    };
    p.save();
    if (d.transform.rotation() != 0) {
        p.translate(size.width() / 2, size.height() / 2);
        p.rotate(d.transform.rotation() * 180 / std::numbers::pi);
        p.translate(-size.width() / 2, -size.height() / 2);
    }
    QString failure;
    if (d.transform.opacity() >= 1) {
        failure = paintUpright(p);
    } else {
        // The opacity applies to the picture as a whole, so its overlapping parts do not darken:
        // drawn opaque into a layer at the device's resolution, then laid down once in the
        // painter's own frame (a widget's painter carries its place in the window in its device
        // transform, so device coordinates cannot be drawn back after a reset).
        const QTransform toDevice = p.deviceTransform();
        const double k = std::clamp(std::sqrt(std::abs(toDevice.determinant())), 0.05, 16.0);
        const QSize pixels(std::clamp(int(std::ceil(size.width() * k)), 1, 4096),
                           std::clamp(int(std::ceil(size.height() * k)), 1, 4096));
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull()) {
            failure = QStringLiteral("no memory for the picture");
        } else {
            layer.fill(Qt::transparent);
            {
                QPainter lp(&layer);
                lp.scale(pixels.width() / size.width(), pixels.height() / size.height());
                failure = paintUpright(lp);
            }
            p.setOpacity(p.opacity() * d.transform.opacity());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF(0, 0), size), layer);
        }
    }
    p.restore();
    return failure;
}

void PdfDecorationImageCache::preRender(const QList<Decoration>& decorations, const QString& paperHex, double fontScale) {
    for (const Decoration& d : decorations) {
        if (entries_.contains(d.id)) continue;
        Decoration upright = d;
        upright.transform = DecorationTransform(d.transform.scale(), 0, d.transform.zIndex(), d.transform.opacity());
        const QSizeF base = decorationBaseSizeForExport(d);
        const QSizeF size = base * d.transform.scale() * fontScale;
        const double pixels = 4 * size.width() * size.height();
        if (!(size.width() > 0 && size.height() > 0 && pixels <= kMaxPicturePixels)) {
            log::error(kCacheTag, QStringLiteral("render error for %1: size %2 x %3 out of range")
                                      .arg(d.id)
                                      .arg(size.width())
                                      .arg(size.height()));
            continue;
        }
        QImage image(int(std::ceil(size.width() * 2)), int(std::ceil(size.height() * 2)), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            log::error(kCacheTag, QStringLiteral("render error for %1: no memory for the picture").arg(d.id));
            continue;
        }
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(2);
        QString failure;
        {
            QPainter p(&image);
            failure = paintDecorationVisualForExport(p, upright, size, paperHex, pictures_);
        }
        if (!failure.isEmpty()) {
            log::error(kCacheTag, QStringLiteral("render error for %1: %2").arg(d.id, failure));
            continue;
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            log::error(kCacheTag, QStringLiteral("render error for %1: PNG encoding failed").arg(d.id));
            continue;
        }
        entries_.insert(d.id, {png, size, d.transform.rotation(), d.transform.opacity(), base});
    }
}

const DecorationImageEntry* PdfDecorationImageCache::entry(const QString& id) const {
    const auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? nullptr : &it.value();
}

}  // namespace skerrow
