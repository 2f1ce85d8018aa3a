#include "core/decoration/visuals/stamp_painter.h"

#include "core/decoration/visuals/visual_common.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

constexpr double kPi = std::numbers::pi;

QPainterPath polygonPath(QPointF c, double radius, int corners, double innerRadius = -1) {
    QPainterPath path;
    const int n = innerRadius > 0 ? corners * 2 : corners;
    for (int k = 0; k < n; ++k) {
        const double a = -kPi / 2 + k * 2 * kPi / n;
        const double r = innerRadius > 0 && (k % 2) ? innerRadius : radius;
        const QPointF v(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (k == 0)
            path.moveTo(v);
        else
            path.lineTo(v);
    }
    path.closeSubpath();
    return path;
}

QPainterPath shieldPath(QPointF c, double r) {
    const double L = c.x() - 0.85 * r, E = c.x() + 0.85 * r, T = c.y() - r;
    QPainterPath path;
    path.moveTo(L, T + 0.18 * r);
    path.quadTo(QPointF(L, T), QPointF(L + 0.22 * r, T));
    path.lineTo(E - 0.22 * r, T);
    path.quadTo(QPointF(E, T), QPointF(E, T + 0.18 * r));
    path.lineTo(E, c.y() + 0.18 * r);
    path.quadTo(QPointF(E, c.y() + 0.8 * r), QPointF(c.x(), c.y() + r));
    path.quadTo(QPointF(L, c.y() + 0.8 * r), QPointF(L, c.y() + 0.18 * r));
    path.closeSubpath();
    return path;
}

QPainterPath circlePath(QPointF c, double r) {
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

struct LabelFace {
    QFont font;  // oversized
    double xScale = 1.0;
};

LabelFace stampStyle(const std::optional<QString>& face, double size) {
    QFont f;
    double spacing = 0.02, xScale = 0.84;
    if (face == QStringLiteral("serif")) {
        f.setFamilies({QStringLiteral("serif")});
        f.setStyleHint(QFont::Serif);
        f.setWeight(QFont::Bold);
        spacing = 0.06;
        xScale = 1.0;
    } else if (face == QStringLiteral("mono")) {
        f.setFamilies({QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        f.setWeight(QFont::ExtraBold);
        spacing = 0.04;
        xScale = 1.0;
    } else {
        f.setFamilies({QStringLiteral("skerrownotesSans")});
        f.setWeight(QFont::Black);
        if (face && *face != QLatin1String("condensed")) xScale = 1.0;
    }
    f = visuals::oversizedFont(f, size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing * size * visuals::kTextOversize);
    return {f, xScale};
}

QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

void drawGlyph(QPainter& p, const DecorationGlyph& glyph, QPointF centre, double size, const QColor& colour) {
    QFont f;
    f.setFamilies({glyph.fontFamily});
    f = visuals::oversizedFont(f, size);
    const QString text = QString::fromUcs4(&glyph.codePoint, 1);
    p.save();
    p.translate(centre);
    p.scale(1 / visuals::kTextOversize, 1 / visuals::kTextOversize);
    p.setFont(f);
    p.setPen(colour);
    const double box = size * visuals::kTextOversize * 2;
    p.drawText(QRectF(-box / 2, -box / 2, box, box), Qt::AlignCenter, text);
    p.restore();
}

}  // namespace

std::optional<QString> defaultStampLabel(const QString& resourceId) {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("stamp-done"), QStringLiteral("DONE")},    {QStringLiteral("stamp-urgent"), QStringLiteral("URG!")},
        {QStringLiteral("stamp-info"), QStringLiteral("INFO")},    {QStringLiteral("stamp-warning"), QStringLiteral("WARN")},
        {QStringLiteral("stamp-label"), QStringLiteral("TAG")},    {QStringLiteral("stamp-new"), QStringLiteral("NEW")},
        {QStringLiteral("stamp-verified"), QStringLiteral("OK")},  {QStringLiteral("stamp-pending"), QStringLiteral("WAIT")},
        {QStringLiteral("stamp-paid"), QStringLiteral("PAID")},    {QStringLiteral("stamp-locked"), QStringLiteral("LOCK")},
    };
    const auto it = labels.constFind(resourceId);
    if (it == labels.constEnd()) return std::nullopt;
    return *it;
}

QPainterPath StampPainter::framePath(const QString& shape, QPointF c, double R, double side) {
    QPainterPath path;
    if (shape == QLatin1String("oval")) {
        path.addEllipse(c, 0.72 * R, R);
    } else if (shape == QLatin1String("rounded_rect")) {
        path.addRoundedRect(QRectF(c.x() - R, c.y() - R, 2 * R, 2 * R), 0.26 * R, 0.26 * R);
    } else if (shape == QLatin1String("hexagon")) {
        path = polygonPath(c, R, 6);
    } else if (shape == QLatin1String("shield")) {
        path = shieldPath(c, R);
    } else if (shape == QLatin1String("starburst")) {
        path = polygonPath(c, R, 16, 0.86 * R);
    } else if (shape == QLatin1String("none")) {
        path.addRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side));
    } else {
        path = circlePath(c, R);
    }
    return path;
}

std::uint32_t StampPainter::textureSeed() const {
    if (hasLabel()) return visuals::stableHash(*in_.label);
    if (in_.shape) return visuals::stableHash(*in_.shape);
    return 7;
}

void StampPainter::paint(QPainter& painter, const QSizeF& box) const {
    const double w = box.width(), h = box.height();
    if (!(w > 0 && h > 0)) return;
    const double s = std::min(w, h);
    const QPointF c(w / 2, h / 2);
    const double a = 0.06 * s, g = std::max(3.0, a);
    QColor k = in_.colour;
    k.setAlphaF(0.92f);
    const double R = s / 2 - 1, Q = R - g;
    const QString shape = in_.shape.value_or(QStringLiteral("circle"));

    // One layer for the whole stamp, so the texture's dots erase ink and nothing of the page.
    const QTransform device = painter.deviceTransform();
    const double dpr = std::clamp(std::sqrt(std::abs(device.determinant())), 1.0, 16.0);
    QImage layer(QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(dpr, dpr);
        const QPainterPath clip = framePath(shape, c, R, s);

        if (shape != QLatin1String("none")) {
            QPainterPath outer, inner;
            if (shape == QLatin1String("starburst")) {
                outer = polygonPath(c, R, 16, 0.86 * R);
                inner = circlePath(c, 0.9 * Q);
            } else {
                outer = framePath(shape, c, R, s);
                inner = framePath(shape, c, Q, s);
            }
            p.setBrush(Qt::NoBrush);
            QPen pen(k, std::max(2.0, 0.035 * s));
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.drawPath(outer);
            QColor innerInk = k;
            innerInk.setAlphaF(0.6f);
            pen = QPen(innerInk, std::max(0.8, 0.012 * s));
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.drawPath(inner);
        }

        const QString pos = in_.textPos.value_or(isCircleLike() ? QStringLiteral("arc") : QStringLiteral("center"));
        if (isCircleLike() && pos == QLatin1String("arc") && s >= 64 && hasLabel()) {
            // Along the top of the ring, each letter upright with its top outwards.
            const double rho = R - g - a;
            const double f = 0.13 * s;
            const LabelFace face = stampStyle(in_.font, f);
            const double t = 0.12 * f;
            const QFontMetricsF fm(face.font);
            const QStringList chars = graphemes(in_.label->toUpper());
            QList<double> widths;
            double total = 0;
            for (const QString& ch : chars) {
                widths << fm.horizontalAdvance(ch) / visuals::kTextOversize;
                total += widths.last() + t;
            }
            const double lineH = fm.height() / visuals::kTextOversize;
            double theta = -kPi / 2 - (total / rho) / 2;
            p.setFont(face.font);
            p.setPen(k);
            for (int i = 0; i < chars.size(); ++i) {
                const double e = (widths[i] + t) / rho, m = theta + e / 2;
                p.save();
                p.translate(c.x() + rho * std::cos(m), c.y() + rho * std::sin(m));
                p.rotate((m + kPi / 2) * 180 / kPi);
                p.scale(1 / visuals::kTextOversize, 1 / visuals::kTextOversize);
                const double O = visuals::kTextOversize;
                p.drawText(QRectF(-widths[i] / 2 * O, -lineH / 2 * O, widths[i] * O * 2, lineH * O), Qt::AlignLeft | Qt::AlignVCenter,
                           chars[i]);
                p.restore();
                theta += e;
            }
            // The centre emblem.
            if (in_.icon) {
                drawGlyph(p, *in_.icon, c, 0.34 * s, k);
            } else {
                QFont star = visuals::oversizedFont(QFont(), 0.26 * s);
                p.save();
                p.translate(c);
                p.scale(1 / visuals::kTextOversize, 1 / visuals::kTextOversize);
                p.setFont(star);
                p.setPen(visuals::atAlpha(k, 0.85));
                const double b = s * visuals::kTextOversize;
                p.drawText(QRectF(-b / 2, -b / 2, b, b), Qt::AlignCenter, QStringLiteral("★"));
                p.restore();
            }
        } else if (hasLabel()) {
            const qsizetype n = graphemes(*in_.label).size();
            const double factor = n <= 3 ? 0.30 : n <= 6 ? 0.22 : 0.16;
            const LabelFace face = stampStyle(in_.font, factor * s);
            const double O = visuals::kTextOversize;
            const double wrap = 0.92 * s / face.xScale * O;
            const QString text = in_.label->toUpper();
            const QFontMetricsF fm(face.font);
            const QRectF needed = fm.boundingRect(QRectF(0, 0, wrap, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
            p.save();
            p.translate(c);
            p.scale(face.xScale / O, 1 / O);
            p.setFont(face.font);
            p.setPen(k);
            p.drawText(QRectF(-wrap / 2, -needed.height() / 2, wrap, needed.height()), Qt::AlignHCenter | Qt::TextWordWrap, text);
            p.restore();
        } else if (in_.icon) {
            drawGlyph(p, *in_.icon, c, 0.5 * s, k);
        }

        // Worn ink: 14 seeded dots erase ink inside the frame.
        visuals::SeededRandom rng(textureSeed());
        p.save();
        p.setClipPath(clip);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 14; ++i) {
            const double u1 = rng.next(), u2 = rng.next(), u3 = rng.next(), u4 = rng.next();
            const double radius = (0.012 + 0.04 * u3) * s;
            p.setBrush(QColor::fromRgbF(0, 0, 0, float(0.08 + 0.16 * u4)));
            p.drawEllipse(QPointF(u1 * w, u2 * h), radius, radius);
        }
        p.restore();
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), layer);
    painter.restore();
}

}  // namespace skerrow
