#include "core/ink_canvas/ink_entity_painters.h"

#include "core/ink_canvas/ink_stroke_outliner.h"
#include "utils/color_utils.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

struct ToolProfile {
    double thinning;
    double smoothing;
    double streamline;
    double opacity;
};

ToolProfile profileOf(InkTool tool) {
    switch (tool) {
    case InkTool::highlighter: return {0.0, 0.35, 0.15, 0.45};
    case InkTool::pencil: return {0.35, 0.25, 0.2, 0.85};
    case InkTool::marker: return {0.1, 0.3, 0.2, 1.0};
    default: return {0.5, 0.5, 0.5, 1.0};
    }
}

QColor argbColor(quint32 argb, double alpha) {
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// The grain hash of one dot place: a function of position, stroke and segment only.
std::uint32_t grainHash(double px, double py, qint64 strokeId, std::size_t segment) {
    const auto ix = static_cast<std::int64_t>(std::round(px));
    const auto iy = static_cast<std::int64_t>(std::round(py));
    const std::uint64_t h64 = (std::uint64_t(ix) * 0x27D4EB2Dull) ^ (std::uint64_t(iy) * 0x165667B1ull) ^
                              ((std::uint64_t(strokeId) ^ std::uint64_t(segment)) * 0x6C8E9CF5ull);
    auto h = static_cast<std::uint32_t>(h64 ^ (h64 >> 16));
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

void paintTexturedStroke(QPainter& p, const QPainterPath& outline, const InkStroke& stroke, quint32 color,
                         double alpha) {
    p.fillPath(outline, argbColor(color, 0.55 * alpha));
    const auto& pts = stroke.points;
    if (pts.size() < 2) return;
    const double w = stroke.width;
    p.save();
    p.setClipPath(outline, Qt::IntersectClip);
    const double r = std::clamp(0.18 * w, 0.4, 2.5);
    const double k = std::clamp(0.22 * w, 0.5, 4.0);
    p.setPen(Qt::NoPen);
    p.setBrush(argbColor(color, 0.65 * alpha));
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double x0 = pts[i].x, y0 = pts[i].y;
        const double dx = pts[i + 1].x - x0, dy = pts[i + 1].y - y0;
        double q = dx * dx + dy * dy;
        if (!(q > 0)) continue;
        q = std::max(q, 0.0001);
        const int count = int(std::clamp(q * k / 80, 1.0, 6.0));
        for (int j = 0; j < count; ++j) {
            const double t = (j + 0.5) / count;
            const double px = x0 + dx * t, py = y0 + dy * t;
            const std::uint32_t h = grainHash(px, py, stroke.id, i);
            if (((h >> 16) & 0xFF) < 76) continue;  // about 30 % of the places stay empty
            const double jx = ((h & 0xFF) / 255.0 - 0.5) * w * 0.5;
            const double jy = (((h >> 8) & 0xFF) / 255.0 - 0.5) * w * 0.5;
            p.drawEllipse(QPointF(px + jx, py + jy), r, r);
        }
    }
    p.restore();
}

std::vector<QPointF> outlinePoints(const InkStroke& stroke, bool complete) {
    if (stroke.points.empty() || stroke.tool == InkTool::eraserVector || stroke.tool == InkTool::eraserPixel) return {};
    const ToolProfile profile = profileOf(stroke.tool);
    std::vector<OutlineInputPoint> input;
    input.reserve(stroke.points.size());
    for (const InkPoint& pt : stroke.points) input.push_back({pt.x, pt.y, std::optional<double>(pt.pressure)});
    return strokeOutline(input, {.size = stroke.width,
                                 .thinning = profile.thinning,
                                 .smoothing = profile.smoothing,
                                 .streamline = profile.streamline,
                                 .simulatePressure = !stroke.points.front().pressure.has_value(),
                                 .complete = complete});
}

QPainterPath pathOf(const std::vector<QPointF>& outline) {
    QPainterPath path(outline[0]);
    for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(outline[i]);
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

class StrokePainter final : public EntityPainter {
public:
    void paintEntity(QPainter& p, const InkEntity& entity, const EntityPaintContext& context) const override {
        const auto* e = entity.as<StrokeEntity>();
        if (!e) return;
        const InkStroke stroke = e->toStroke();
        const std::vector<QPointF> outline = outlinePoints(stroke, !context.isLive);
        if (outline.empty()) return;
        const double alpha = strokeAlpha(stroke);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        if (stroke.textured) {
            paintTexturedStroke(p, pathOf(outline), stroke, inkOnPaper(stroke.color, context.paper), alpha);
        } else {
            // A polygon rather than a path: tiles record it several times more compactly.
            p.setPen(Qt::NoPen);
            p.setBrush(strokeFillColor(stroke, context.paper));
            p.drawPolygon(outline.data(), int(outline.size()), Qt::WindingFill);
        }
        p.restore();
    }
};

class ShapeFillPainter final : public EntityPainter {
public:
    void paintEntity(QPainter& p, const InkEntity& entity, const EntityPaintContext& context) const override {
        const auto* e = entity.as<ShapeFillEntity>();
        if (!e || e->polygon.size() < 3) return;
        QPainterPath path(QPointF(e->polygon[0].x, e->polygon[0].y));
        for (qsizetype i = 1; i < e->polygon.size(); ++i) path.lineTo(e->polygon[i].x, e->polygon[i].y);
        path.closeSubpath();
        const QColor color = QColor::fromRgba(inkOnPaper(e->color, context.paper));
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        if (color.alphaF() >= 0.999f) {
            fillAndRim(p, path, color);
        } else {
            // Fill and rim take the alpha once together, so their overlap is not darker.
            const QRect bounds = path.boundingRect().adjusted(-8, -8, 8, 8).toAlignedRect();
            const QTransform t = p.worldTransform();
            const QRect device = t.mapRect(bounds);
            if (device.isEmpty()) {
                p.restore();
                return;
            }
            QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter lp(&layer);
                lp.setRenderHint(QPainter::Antialiasing, true);
                lp.translate(-device.topLeft());
                lp.setTransform(t, true);
                QColor opaque = color;
                opaque.setAlpha(255);
                fillAndRim(lp, path, opaque);
            }
            p.resetTransform();
            p.setOpacity(p.opacity() * std::clamp(std::lround(color.alphaF() * 255), 0L, 255L) / 255.0);
            p.drawImage(device.topLeft(), layer);
        }
        p.restore();
    }

private:
    static void fillAndRim(QPainter& p, const QPainterPath& path, const QColor& color) {
        p.fillPath(path, color);
        p.strokePath(path, QPen(color, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
};

class TextBoxPainter final : public EntityPainter {
public:
    void paintEntity(QPainter& p, const InkEntity& entity, const EntityPaintContext& context) const override {
        const auto* e = entity.as<TextBoxEntity>();
        if (!e || e->text.isEmpty() || e->bbox.width() <= 0 || e->bbox.height() <= 0) return;
        QFont font;
        if (e->fontFamily && !e->fontFamily->isEmpty()) font.setFamily(*e->fontFamily);
        font.setPixelSize(std::max(1, int(std::lround(e->fontSize))));
        font.setWeight(resolveOverlayFontWeight(e->fontWeight));
        font.setItalic(e->italic);
        QTextOption option(e->textAlign == 1 ? Qt::AlignHCenter : e->textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);
        QTextLayout layout(e->text, font);
        layout.setTextOption(option);
        const double lineHeight = 1.25 * e->fontSize;
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(e->bbox.width());
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
        }
        layout.endLayout();
        const QRectF box(e->bbox.left, e->bbox.top, e->bbox.width(), e->bbox.height());
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        if (e->rotation != 0) {
            p.translate(box.center());
            p.rotate(e->rotation * 180.0 / std::numbers::pi);
            p.translate(-box.center());
        }
        p.setClipRect(box, Qt::IntersectClip);
        p.setPen(QColor::fromRgba(inkOnPaper(e->color, context.paper)));
        layout.draw(&p, box.topLeft());
        p.restore();
    }
};

}  // namespace

const EntityPainter* entityPainterFor(InkEntityKind kind) {
    static const StrokePainter stroke;
    static const ShapeFillPainter fill;
    static const TextBoxPainter text;
    switch (kind) {
    case InkEntityKind::stroke: return &stroke;
    case InkEntityKind::shapeFill: return &fill;
    case InkEntityKind::textBox: return &text;
    default: return nullptr;
    }
}

void paintInkEntity(QPainter& painter, const InkEntity& entity, const EntityPaintContext& context) {
    if (const auto* painterOfKind = entityPainterFor(entity.kind())) painterOfKind->paintEntity(painter, entity, context);
}

std::optional<QPainterPath> strokeOutlinePath(const InkStroke& stroke, bool complete) {
    const std::vector<QPointF> outline = outlinePoints(stroke, complete);
    if (outline.empty()) return std::nullopt;
    return pathOf(outline);
}

std::vector<QPointF> strokeOutlinePoints(const InkStroke& stroke, bool complete) {
    return outlinePoints(stroke, complete);
}

QColor strokeFillColor(const InkStroke& stroke, const QColor& paper) {
    return argbColor(inkOnPaper(stroke.color, paper), strokeAlpha(stroke));
}

bool inkPaperIsDark(const QColor& paper) { return paper.isValid() && paper.alpha() > 0 && paper.lightnessF() <= 0.5; }

quint32 inkOnPaper(quint32 argb, const QColor& paper) {
    if (!paper.isValid() || paper.alpha() == 0) return argb;
    if (!inkPaperIsDark(paper)) {
        for (const InkDefaultInk& d : kInkDefaultInks)
            if (argb == d.dark) return d.light;
        return argb;
    }
    const QColor stored = QColor::fromRgba(argb);
    QColor ink = stored;
    const int r = stored.red(), g = stored.green(), b = stored.blue();
    // A near grey darker than the middle: its light counterpart, as the default pairs go.
    if (std::max({r, g, b}) - std::min({r, g, b}) <= 24 && stored.lightnessF() < 0.5)
        ink = QColor(255 - r, 255 - g, 255 - b, stored.alpha());
    QColor opaquePaper = paper;
    opaquePaper.setAlpha(255);
    if (contrastRatio(ink, opaquePaper) < 4.5) {
        const HslColor hsl = QVcolorToHSL(ink);
        for (int step = 1; step <= 50 && contrastRatio(ink, opaquePaper) < 4.5; ++step) {
            ink = QVcolorFromHSL(hsl.hue, hsl.saturation, std::min(1.0, hsl.lightness + 0.02 * step));
            ink.setAlpha(stored.alpha());
        }
    }
    return ink.rgba();
}

double strokeAlpha(const InkStroke& stroke) {
    return std::clamp(QColor::fromRgba(stroke.color).alphaF() * profileOf(stroke.tool).opacity, 0.0, 1.0);
}

double inkToolOpacity(InkTool tool) { return profileOf(tool).opacity; }

QFont::Weight resolveOverlayFontWeight(int weight) {
    const int w = std::clamp(weight, 100, 900);
    if (w > 849) return QFont::Black;
    if (w > 749) return QFont::ExtraBold;
    if (w > 649) return QFont::Bold;
    if (w > 549) return QFont::DemiBold;
    if (w > 449) return QFont::Medium;
    if (w > 349) return QFont::Normal;
    if (w > 249) return QFont::Light;
    if (w < 150) return QFont::Thin;
    return QFont::ExtraLight;
}

}  // namespace skerrow
