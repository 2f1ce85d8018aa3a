#include "core/thumbnail/canvas_mini_painter.h"

#include "core/canvas/canvas_view_math.h"
#include "core/layout/canvas_shape_path.h"
#include "core/layout/edge_path.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace skerrow::thumbnail {

namespace {

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QFont labelFont(const std::optional<QString>& family, double size, int weight) {
    QFont f;
    if (family && !family->isEmpty()) f.setFamily(*family);
    f.setPointSizeF(size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Lays text out centred in lines of at most width, at most maxLines, the last one cut with "…".
struct LaidText {
    QStringList lines;
    double width = 0;
    double lineHeight = 0;
    double height() const { return lineHeight * lines.size(); }
};

LaidText layText(const QString& text, const QFont& font, double maxWidth, int maxLines, double lineFactor) {
    LaidText out;
    const QFontMetricsF fm(font);
    out.lineHeight = font.pointSizeF() * lineFactor;
    maxWidth = std::max(maxWidth, 1.0);
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    int consumed = 0;
    while (out.lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxWidth);
        const int start = line.textStart(), len = line.textLength();
        consumed = start + len;
        if (out.lines.size() == maxLines - 1 && consumed < text.size()) {
            out.lines << fm.elidedText(text.mid(start), Qt::ElideRight, maxWidth);
            break;
        }
        out.lines << text.mid(start, len).trimmed();
    }
    layout.endLayout();
    for (const QString& l : out.lines) out.width = std::max(out.width, fm.horizontalAdvance(l));
    return out;
}

void drawLaid(QPainter& p, const LaidText& t, const QFont& font, QPointF topLeft, double boxWidth) {
    p.setFont(font);
    const QFontMetricsF fm(font);
    double y = topLeft.y();
    for (const QString& line : t.lines) {
        const double w = fm.horizontalAdvance(line);
        const double x = topLeft.x() + (boxWidth - w) / 2;
        p.drawText(QPointF(x, y + (t.lineHeight - fm.height()) / 2 + fm.ascent()), line);
        y += t.lineHeight;
    }
}

QPainterPath shapePath(const CanvasNode& node) {
    const QRectF r = node.bounds();
    const QString shape = node.shape.value_or(QStringLiteral("rounded")).toLower();
    QPainterPath path;
    if (shape == QLatin1String("circle")) {
        path.addEllipse(r);
    } else if (shape == QLatin1String("diamond")) {
        path.addPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                   QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        path.closeSubpath();
    } else if (shape == QLatin1String("capsule")) {
        const double radius = std::min(r.width(), r.height()) / 2;
        path.addRoundedRect(r, radius, radius);
    } else if (shape == QLatin1String("hexagon")) {
        const double a = r.height() / 4;
        path.addPolygon(QPolygonF({QPointF(r.left(), r.top() + a), QPointF(r.center().x(), r.top()),
                                   QPointF(r.right(), r.top() + a), QPointF(r.right(), r.bottom() - a),
                                   QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.bottom() - a)}));
        path.closeSubpath();
    } else if (shape == QLatin1String("rect")) {
        path.addRect(r);
    } else {
        path.addRoundedRect(r, 12, 12);
    }
    return path;
}

}  // namespace

CanvasMiniPainter::CanvasMiniPainter(QList<CanvasNode> nodes, QList<CanvasEdge> edges,
                                     std::optional<QString> defaultEdgeStyle, QColor paper, QColor font,
                                     std::optional<QString> fontFamily)
    : nodes_(std::move(nodes)), edges_(std::move(edges)), defaultEdgeStyle_(std::move(defaultEdgeStyle)),
      paper_(paper), font_(font), fontFamily_(std::move(fontFamily)) {}

std::optional<QTransform> CanvasMiniPainter::fit(const QList<CanvasNode>& nodes, QSizeF box) {
    const std::optional<QRectF> bounds = canvasNodesBounds(nodes);
    if (!bounds) return std::nullopt;
    const double w = bounds->width(), h = bounds->height();
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double grow = std::min(w, h) * 0.05;
    const QRectF grown(bounds->left() - grow, bounds->top() - grow, w + 2 * grow, h + 2 * grow);
    const double scale = std::min(box.width() / grown.width(), box.height() / grown.height());
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    QTransform t;
    t.translate((box.width() - grown.width() * scale) / 2 - grown.left() * scale,
                (box.height() - grown.height() * scale) / 2 - grown.top() * scale);
    t.scale(scale, scale);
    return t;
}

void CanvasMiniPainter::paint(QPainter& painter, QSizeF size) const {
    const std::optional<QTransform> t = fit(nodes_, size);
    if (!t) return;
    const double scale = t->m11();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(*t, true);
    paintEdges(painter, scale);
    QList<CanvasNode> ordered = nodes_;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CanvasNode& a, const CanvasNode& b) { return a.zIndex < b.zIndex; });
    for (const CanvasNode& n : ordered) paintNode(painter, n, scale);
    painter.restore();
}

void CanvasMiniPainter::paintEdges(QPainter& painter, double scale) const {
    QHash<QString, const CanvasNode*> byId;
    for (const CanvasNode& n : nodes_) byId.insert(n.id, &n);
    const QColor fallback = withAlpha(font_, 0.5);
    QPen pen(fallback, 1.5 / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setBrush(Qt::NoBrush);
    for (const CanvasEdge& e : edges_) {
        const CanvasNode* from = byId.value(e.fromNode);
        const CanvasNode* to = byId.value(e.toNode);
        if (!from || !to) continue;
        const ConnectionSide fromSide = parseConnectionSide(e.fromSide).value_or(autoSide(from->bounds(), to->bounds()));
        const ConnectionSide toSide = parseConnectionSide(e.toSide).value_or(autoSide(to->bounds(), from->bounds()));
        const QPointF a = CanvasShapePath::connectionPointOnShape(from->shape, from->bounds(), fromSide);
        const QPointF b = CanvasShapePath::connectionPointOnShape(to->shape, to->bounds(), toSide);
        const QColor colour = (e.color && !e.color->isEmpty()) ? parseHexOrDefault(*e.color, fallback) : fallback;
        // The edge's own colour also on the straight fallback line.
        pen.setColor(colour);
        painter.setPen(pen);
        try {
            const QString style = e.style.value_or(defaultEdgeStyle_.value_or(QStringLiteral("bezier")));
            const EdgeCurve curve = buildEdgeCurve(a, fromSide, b, toSide, style, e.waypoints.value_or(QList<QPointF>{}), 0);
            painter.drawPath(curve.path);
            if (e.label && !e.label->trimmed().isEmpty()) paintEdgeLabel(painter, curve.path, *e.label, colour);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        } catch (const std::exception&) {
            painter.setPen(pen);
            painter.drawLine(a, b);
        }
    }
}

void CanvasMiniPainter::paintEdgeLabel(QPainter& painter, const QPainterPath& path, const QString& label,
                                       QColor colour) const {
    const double length = path.length();
    if (!(length > 0)) return;
    const double at = path.percentAtLength(length * 0.4);
    const QPointF point = path.pointAtPercent(at);
    const double angle = path.angleAtPercent(at) * M_PI / 180.0;
    const QPointF dir(std::cos(angle), -std::sin(angle));
    const QPointF centre = point + QPointF(-dir.y(), dir.x()) * 6;
    const QFont font = labelFont(fontFamily_, 14, 500);
    colour.setAlphaF(1.0f);
    const LaidText laid = layText(label, font, 200, 1, 1.1);
    const QRectF back(centre.x() - laid.width / 2 - 3, centre.y() - laid.height() / 2 - 1.5, laid.width + 6,
                      laid.height() + 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(paper_, 0.9));
    painter.drawRoundedRect(back, 3, 3);
    painter.setPen(colour);
    drawLaid(painter, laid, font, QPointF(centre.x() - laid.width / 2, centre.y() - laid.height() / 2), laid.width);
}

void CanvasMiniPainter::paintNode(QPainter& painter, const CanvasNode& node, double scale) const {
    const QColor card = paperCardBg(paper_);
    std::optional<QColor> custom;
    if (node.color && !node.color->isEmpty()) custom = parseHexOrDefault(*node.color, card);
    const bool group = node.type == QLatin1String("group");
    QColor fill, outline;
    if (group) {
        const QColor base = custom.value_or(QColor::fromRgba(0xFF90A4AE));
        fill = QColor::fromRgbF(paper_.redF() + (base.redF() - paper_.redF()) * 0.12f,
                                paper_.greenF() + (base.greenF() - paper_.greenF()) * 0.12f,
                                paper_.blueF() + (base.blueF() - paper_.blueF()) * 0.12f,
                                paper_.alphaF() + (base.alphaF() - paper_.alphaF()) * 0.12f);
        outline = withAlpha(base, 0.35);
    } else {
        fill = custom.value_or(card);
        outline = withAlpha(font_, 0.35);
    }
    const QPainterPath path = shapePath(node);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(outline, 1.0 / scale));

    const QString label = labelOf(node);
    if (label.isEmpty()) return;
    const double size = std::clamp(0.22 * node.height, 10.0, 28.0);
    const QFont font = labelFont(fontFamily_, size, group ? 600 : 500);
    const double maxWidth = std::max(node.width - 8, 1.0);
    const LaidText laid = layText(label, font, maxWidth, 2, 1.2);
    painter.setPen(textColorForFill(fill));
    if (group) {
        drawLaid(painter, laid, font, QPointF(node.x + 10, node.y + 8), laid.width);
    } else {
        const QRectF r = node.bounds();
        drawLaid(painter, laid, font,
                 QPointF(r.center().x() - laid.width / 2, r.center().y() - laid.height() / 2), laid.width);
    }
}

QString CanvasMiniPainter::labelOf(const CanvasNode& node) {
    auto t = [](const std::optional<QString>& v) { return v ? v->trimmed() : QString(); };
    QString label;
    const QString& type = node.type;
    if (type == QLatin1String("text")) {
        label = t(node.text);
    } else if (type == QLatin1String("group")) {
        label = t(node.label);
    } else if (type == QLatin1String("note_ref")) {
        label = t(node.targetTitle);
        if (label.isEmpty()) label = t(node.text);
    } else if (type == QLatin1String("image")) {
        label.clear();
    } else if (type == QLatin1String("web_embed")) {
        label = t(node.embedTitle);
        if (label.isEmpty()) label = t(node.url);
    } else {
        label = t(node.text);
        if (label.isEmpty()) label = t(node.label);
    }
    if (node.emojiBadge && !node.emojiBadge->isEmpty())
        label = label.isEmpty() ? *node.emojiBadge : *node.emojiBadge + QLatin1Char(' ') + label;
    return label;
}

QColor CanvasMiniPainter::textColorForFill(const QColor& fill) {
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * lin(fill.redF()) + 0.7152 * lin(fill.greenF()) + 0.0722 * lin(fill.blueF());
    return (l + 0.05) * (l + 0.05) > 0.15 ? QColor::fromRgba(0xFF1A1A1A) : QColor::fromRgba(0xFFF5F5F5);
}

QColor CanvasMiniPainter::paperCardBg(const QColor& paper) {
    float h = 0, s = 0, l = 0, a = 0;
    paper.toHsl().getHslF(&h, &s, &l, &a);
    l = l >= 0.5f ? l - 0.05f : l + 0.08f;
    l = std::clamp(l, 0.02f, 0.99f);
    return QColor::fromHslF(h, s, l, a);
}

QColor CanvasMiniPainter::parseHexOrDefault(const QString& text, const QColor& fallback) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
    if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty()) return fallback;
    return QColor::fromRgba(QRgb(quint32(v)));
}

}  // namespace skerrow::thumbnail
