#include "core/ink_canvas/ink_line_styles.h"

#include "l10n/app_localizations.h"
#include "utils/seeded_random.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

struct StyleRow {
    const char* id;
    const char* english;
    const char* chinese;
};

// Picker order.
constexpr StyleRow kStyles[] = {
    {"none", "None", "无"},
    {"solid", "Solid", "实线"},
    {"dashed", "Dashed", "虚线"},
    {"dotted", "Dotted", "点线"},
    {"dashdot", "Dash-Dot", "点划线"},
    {"dashdot2", "Dash-Dot-Dot", "双点划线"},
    {"double", "Double", "双线"},
    {"wavy", "Wavy", "波浪线"},
    {"zigzag", "Zigzag", "锯齿线"},
    {"ruled", "Ruled", "规则线"},
    {"dottedlight", "Light Dotted", "轻点线"},
    {"softwave", "Soft Wave", "柔波"},
    {"doublethin", "Double Thin", "细双线"},
    {"embossed", "Embossed", "浮雕线"},
    {"shadow", "Shadow", "阴影线"},
    {"rail", "Rail", "轨道线"},
    {"hair", "Hairline", "发丝线"},
    {"dashfade", "Fading Dash", "渐隐虚线"},
    {"sketch", "Sketch", "手绘线"},
};

// Chinese names accepted for an id; the label of "ruled" is not one of them.
constexpr std::pair<const char*, const char*> kChineseNames[] = {
    {"无", "none"},          {"实线", "solid"},        {"虚线", "dashed"},       {"点线", "dotted"},
    {"点划线", "dashdot"},   {"双点划线", "dashdot2"}, {"双点划", "dashdot2"},   {"双线", "double"},
    {"波浪线", "wavy"},      {"锯齿线", "zigzag"},     {"横格纸", "ruled"},      {"横格线", "ruled"},
    {"轻点线", "dottedlight"}, {"柔波", "softwave"},   {"柔波线", "softwave"},   {"细双线", "doublethin"},
    {"浮雕线", "embossed"},  {"阴影线", "shadow"},     {"轨道线", "rail"},       {"发丝线", "hair"},
    {"渐隐虚线", "dashfade"}, {"手绘线", "sketch"},
};

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// The frame of one segment: length, unit direction and normal.
struct Segment {
    QPointF from;
    QPointF to;
    double length = 0.0;
    QPointF u;
    QPointF n;

    Segment(QPointF a, QPointF b) : from(a), to(b) {
        const QPointF d = b - a;
        length = std::hypot(d.x(), d.y());
        if (length > 0) {
            u = d / length;
            n = QPointF(-u.y(), u.x());
        }
    }
    QPointF at(double s) const { return from + u * s; }
};

void strokeLine(QPainter& p, const QPen& pen, QPointF a, QPointF b) {
    p.setPen(pen);
    p.drawLine(a, b);
}

void drawDash(QPainter& p, const Segment& seg, const QPen& pen) {
    if (seg.length <= 0) return;
    p.setPen(pen);
    for (double s = 0; s < seg.length; s += 14) p.drawLine(seg.at(s), seg.at(std::min(s + 8, seg.length)));
}

void drawDots(QPainter& p, const Segment& seg, const QPen& pen, double size, double spacing) {
    if (seg.length <= 0) return;
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = size / 2;
    for (double s = 0; s <= seg.length; s += spacing) p.drawEllipse(seg.at(s), r, r);
}

void drawPattern(QPainter& p, const Segment& seg, const QPen& pen, std::initializer_list<double> pattern) {
    if (seg.length <= 0) return;
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const std::vector<double> steps(pattern);
    double s = 0;
    for (std::size_t i = 0; s < seg.length; ++i) {
        const double v = steps[i % steps.size()];
        if (i % 2 == 0) {
            if (v > 3) {
                p.drawLine(seg.at(s), seg.at(std::min(s + v, seg.length)));
            } else {
                const double r = std::max(1.2, 0.6 * pen.widthF());
                p.drawEllipse(seg.at(s), r, r);
            }
        }
        s += v;
    }
}

void drawDouble(QPainter& p, const Segment& seg, const QPen& pen, double gap) {
    if (seg.length <= 0) return;
    p.setPen(pen);
    const QPointF shift = seg.n * (gap / 2);
    p.drawLine(seg.from + shift, seg.to + shift);
    p.drawLine(seg.from - shift, seg.to - shift);
}

void drawWavy(QPainter& p, const Segment& seg, const QPen& pen, double amplitude, double wavelength) {
    if (seg.length <= 0) return;
    QPainterPath path(seg.from);
    for (double s = 0; s <= seg.length; s += 4)
        path.lineTo(seg.at(s) + seg.n * (amplitude * std::sin(2 * std::numbers::pi * s / wavelength)));
    path.lineTo(seg.to);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawZigzag(QPainter& p, const Segment& seg, const QPen& pen, double amplitude) {
    if (seg.length <= 0) return;
    QPainterPath path(seg.from);
    double s = 0;
    double sign = 1;
    while (s < seg.length) {
        s += std::min(12.0, seg.length - s);
        path.lineTo(seg.at(s) + seg.n * (sign * amplitude));
        sign = -sign;
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void drawDashFade(QPainter& p, const Segment& seg, const QPen& pen) {
    if (seg.length <= 0) return;
    for (double s = 0; s < seg.length; s += 16) {
        const double t = std::clamp(s / seg.length, 0.0, 1.0);
        QColor c = pen.color();
        c.setAlpha(int(std::lround((1 - 0.7 * t) * 255)));
        QPen dash(c, pen.widthF(), Qt::SolidLine, Qt::FlatCap);
        p.setPen(dash);
        p.drawLine(seg.at(s), seg.at(std::min(s + 10, seg.length)));
    }
}

void drawSketch(QPainter& p, const Segment& seg, const QPen& pen) {
    if (seg.length <= 0) return;
    // Seeded by the end points, so a given line always looks the same.
    const auto seed = static_cast<qint64>(seg.from.x() + seg.from.y() + seg.to.x() + seg.to.y());
    SeededRandom random(static_cast<std::uint64_t>(seed));
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 3; ++k) {
        QColor c = pen.color();
        c.setAlpha(int(std::lround((k == 0 ? 0.9 : 0.4) * 255)));
        QPen pass(c, pen.widthF() * (0.8 + 0.4 * random.nextDouble()), Qt::SolidLine, Qt::RoundCap);
        QPainterPath path(seg.from);
        for (int j = 1; j <= 10; ++j) {
            const double jitter = (random.nextDouble() - 0.5) * 2 * pen.widthF();
            path.lineTo(seg.at(seg.length * j / 10) + seg.n * jitter);
        }
        p.setPen(pass);
        p.drawPath(path);
    }
}

// A soft shadow: the toolkit's painter has no blur, so the line is widened in
// three translucent passes, spreading the opacity over about two sigma (1.5) each side.
void drawSoftShadow(QPainter& p, QPointF a, QPointF b, double width, double opacity) {
    for (double spread : {6.0, 3.0, 0.0}) {
        QPen pen(withOpacity(Qt::black, opacity / 3), width + spread, Qt::SolidLine, Qt::RoundCap);
        strokeLine(p, pen, a, b);
    }
}

}  // namespace

QString normalizeLineStyle(const QString& style) {
    const QString s = style.trimmed().toLower();
    for (const auto& [name, id] : kChineseNames)
        if (s == QString::fromUtf8(name)) return QString::fromLatin1(id);
    return s;
}

QList<QPair<QString, QString>> getLineStyleLabels(const AppLocalizations& l10n) {
    QList<QPair<QString, QString>> labels;
    const bool zh = l10n.isZh();
    for (const auto& row : kStyles)
        labels.append({QString::fromLatin1(row.id), QString::fromUtf8(zh ? row.chinese : row.english)});
    return labels;
}

void drawLineByStyle(QPainter& painter, QPointF from, QPointF to, const QColor& color, const QString& style,
                     double width) {
    const QString id = normalizeLineStyle(style);
    if (id == QLatin1String("none")) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    const QPen base(color, width, Qt::SolidLine, Qt::RoundCap);
    const Segment seg(from, to);
    auto penWith = [&](const QColor& c, double w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap); };

    if (id == QLatin1String("hair")) {
        strokeLine(painter, penWith(color, std::max(0.6, 0.5 * width)), from, to);
    } else if (id == QLatin1String("ruled")) {
        strokeLine(painter, penWith(withOpacity(color, 0.9), width), from, to);
    } else if (id == QLatin1String("dashed")) {
        drawDash(painter, seg, base);
    } else if (id == QLatin1String("dotted")) {
        drawDots(painter, seg, base, std::max(1.2, width), 6);
    } else if (id == QLatin1String("dottedlight")) {
        drawDots(painter, seg, penWith(withOpacity(color, 0.6), width), std::max(1.0, 0.9 * width), 7);
    } else if (id == QLatin1String("dashdot")) {
        drawPattern(painter, seg, base, {10, 6, 2, 6});
    } else if (id == QLatin1String("dashdot2")) {
        drawPattern(painter, seg, base, {10, 6, 2, 6, 2, 6});
    } else if (id == QLatin1String("double")) {
        drawDouble(painter, seg, base, std::max(2.0, 1.6 * width));
    } else if (id == QLatin1String("doublethin")) {
        drawDouble(painter, seg, penWith(color, std::max(0.5, 0.6 * width)), std::max(2.0, 1.6 * width));
    } else if (id == QLatin1String("rail")) {
        drawDouble(painter, seg, penWith(color, std::max(0.8, 0.75 * width)), std::max(2.0, 1.4 * width));
    } else if (id == QLatin1String("wavy")) {
        drawWavy(painter, seg, base, std::max(1.0, 1.2 * width), 24);
    } else if (id == QLatin1String("softwave")) {
        drawWavy(painter, seg, base, std::max(0.8, width), 36);
    } else if (id == QLatin1String("zigzag")) {
        drawZigzag(painter, seg, base, std::max(1.2, 1.8 * width));
    } else if (id == QLatin1String("embossed")) {
        const double o = std::max(0.6, 0.8 * width);
        drawSoftShadow(painter, from + QPointF(o, o), to + QPointF(o, o), width, 0.25);
        strokeLine(painter, penWith(withOpacity(color, 0.75), width), from, to);
        strokeLine(painter, penWith(withOpacity(Qt::white, 0.8), width), from - QPointF(o, o), to - QPointF(o, o));
    } else if (id == QLatin1String("shadow")) {
        drawSoftShadow(painter, from + QPointF(1, 1), to + QPointF(1, 1), width, 0.25);
        strokeLine(painter, base, from, to);
    } else if (id == QLatin1String("dashfade")) {
        drawDashFade(painter, seg, base);
    } else if (id == QLatin1String("sketch")) {
        drawSketch(painter, seg, base);
    } else {
        strokeLine(painter, base, from, to);
    }
    painter.restore();
}

}  // namespace skerrow
