#include "widgets/toolbox/tabs/page_tab_painters.h"

#include "core/ink_canvas/ink_line_styles.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

constexpr double kPatternOpacity = 0.45;
constexpr double kBaseStroke = 0.7;

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen p(color, width);
    p.setCapStyle(cap);
    return p;
}

// The colour at that opacity, whatever its own alpha.
QColor at(QColor color, double opacity) {
    color.setAlphaF(opacity);
    return color;
}

void line(QPainter& p, double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

void pageFrame(QPainter& p, double w, double h, const QColor& color) {
    QPen framePen = pen(color, 1.4, Qt::RoundCap);
    framePen.setJoinStyle(Qt::RoundJoin);
    p.setPen(framePen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(QPointF(0.14 * w, 0.08 * h), QPointF(0.86 * w, 0.92 * h)), 0.08 * w, 0.08 * w);
}

}  // namespace

void paintPaperThumbnail(QPainter& p, QSizeF size, const PaperThumbnail& in) {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lc = at(in.lineColor, kPatternOpacity);
    const QString& key = in.paperStyle;
    if (key == QLatin1String("line")) {
        if (in.lined) {
            p.setPen(pen(lc, kBaseStroke));
            for (int i = 1; i <= 5; ++i) line(p, 0, h * i / 6, w, h * i / 6);
        }
    } else if (key == QLatin1String("grid")) {
        p.setPen(pen(lc, 1.0));
        for (int i = 1; i <= 4; ++i) line(p, w * i / 5, 0, w * i / 5, h);
        for (int j = 1; j <= 5; ++j) line(p, 0, h * j / 6, w, h * j / 6);
    } else if (key == QLatin1String("dotgrid")) {
        p.setPen(Qt::NoPen);
        p.setBrush(lc);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 5; ++j) p.drawEllipse(QPointF(w * i / 5, h * j / 6), 0.8, 0.8);
    } else if (key == QLatin1String("cornell")) {
        p.setPen(pen(lc, 1.0));
        line(p, 0.28 * w, 0, 0.28 * w, 0.82 * h);
        p.setPen(pen(lc, kBaseStroke));
        line(p, 0, 0.82 * h, w, 0.82 * h);
        for (int i = 1; i <= 5; ++i) line(p, 0.28 * w + 2, 0.82 * h * i / 6, w, 0.82 * h * i / 6);
    } else if (key == QLatin1String("todo")) {
        p.setPen(pen(lc, kBaseStroke));
        const double side = 0.1 * w;
        for (int i = 1; i <= 5; ++i) {
            const double y = h * i / 6;
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(0.06 * w, y - side / 2, side, side), 1.5, 1.5);
            line(p, 0.16 * w + 4, y, 0.9 * w, y);
        }
    }
    if (in.showText && key != QLatin1String("blank")) {
        p.setPen(pen(at(in.textColor, 0.38), 2.2, Qt::RoundCap));
        line(p, 0.12 * w, 0.13 * h, 0.72 * w, 0.13 * h);
        p.setPen(pen(at(in.textColor, 0.22), 1.4, Qt::RoundCap));
        const double ends[] = {0.88, 0.70, 0.82};
        const double ys[] = {0.29, 0.46, 0.63};
        for (int i = 0; i < 3; ++i) line(p, 0.12 * w, ys[i] * h, ends[i] * w, ys[i] * h);
    }
    p.restore();
}

std::array<QPointF, 8> sparklePoints(QPointF centre, double r) {
    std::array<QPointF, 8> out;
    for (int k = 0; k < 8; ++k) {
        const double angle = (k * 45.0 - 90.0) * std::numbers::pi / 180.0;
        const double d = k % 2 == 0 ? r : 0.36 * r;
        out[size_t(k)] = centre + QPointF(d * std::cos(angle), d * std::sin(angle));
    }
    return out;
}

void paintPresetIcon(QPainter& p, QSizeF size, const QColor& color) {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    pageFrame(p, w, h, color);
    QPainterPath path;
    const auto pts = sparklePoints(QPointF(0.5 * w, 0.5 * h), 0.34 * w);
    path.moveTo(pts[0]);
    for (size_t k = 1; k < pts.size(); ++k) path.lineTo(pts[k]);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

void paintHeaderIcon(QPainter& p, QSizeF size, const QColor& color) {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    pageFrame(p, w, h, color);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(QPointF(0.24 * w, 0.18 * h), QPointF(0.76 * w, 0.40 * h)), 0.04 * w, 0.04 * w);
    p.setPen(pen(color, 1.0, Qt::RoundCap));
    line(p, 0.24 * w, 0.58 * h, 0.76 * w, 0.58 * h);
    line(p, 0.24 * w, 0.74 * h, 0.76 * w, 0.74 * h);
    p.restore();
}

void paintLinedPaperIcon(QPainter& p, QSizeF size, const QColor& color) {
    const double w = size.width(), h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    pageFrame(p, w, h, color);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (double cy : {0.3, 0.5, 0.7})
        p.drawRoundedRect(QRectF(0.24 * w, cy * h - 0.05 * h, 0.52 * w, 0.1 * h), 0.05 * h, 0.05 * h);
    p.restore();
}

void paintLinePreview(QPainter& p, QSizeF size, const QString& lineStyleId, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double y = size.height() / 2;
    drawLineByStyle(p, QPointF(0, y), QPointF(size.width(), y), color, lineStyleId, 1.5);
    p.restore();
}

}  // namespace skerrow
