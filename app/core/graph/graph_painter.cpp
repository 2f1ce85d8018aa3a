#include "core/graph/graph_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>

namespace skerrow {

namespace {

constexpr int kTitleLimit = 22;
constexpr int kTitleCut = 21;
constexpr int kEdgePieces = 4;
// A hairline this faint at its brightest steps its fade in two pieces: the eye does not tell
// four steps of a few levels each from two.
constexpr double kFaintHairline = 0.12;
// Subpaths a single stroke of a batch takes at most: the rasteriser's work on one path of
// thousands of crossing curves grows far faster than their number (seconds on a crowded start).
constexpr int kStrokeChunk = 128;
// The kept edge layer's resolution while the layout runs.
constexpr double kDraftResolution = 0.5;
// Above this many edges hairlines are drawn without smoothing (the bundling's straight limit).
constexpr int kSmoothHairlineEdges = 800;
const QString kEllipsis = QStringLiteral("\u2026");
const QString kLabelEllipsis = QStringLiteral("...");

QFont graphFont(int px, int weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setKerning(true);
    return f;
}

// The last character (grapheme) boundary at or before `limit` code units.
int boundaryAtOrBefore(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(limit);
    if (finder.isAtBoundary()) return limit;
    const qsizetype b = finder.toPreviousBoundary();
    return b < 0 ? 0 : int(b);
}

// The longest prefix (by character) that with the suffix fits the width.
QString elideRight(const QString& text, const QFontMetricsF& fm, double width, const QString& suffix) {
    if (fm.horizontalAdvance(text) <= width) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    QList<int> bounds;
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) bounds << int(b);
    int lo = 0, hi = int(bounds.size()) - 1, best = 0;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (fm.horizontalAdvance(text.left(bounds[mid]) + suffix) <= width) {
            best = bounds[mid];
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return text.left(best) + suffix;
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor hslShift(const QColor& c, double delta, double lo, double hi) {
    float h, s, l, a;
    c.getHslF(&h, &s, &l, &a);
    return QColor::fromHslF(h, s, float(std::clamp(double(l) + delta, lo, hi)), a);
}

QPointF cubicAt(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

QPainterPath smoothPolyline(const QList<QPointF>& p) {
    QPainterPath path(p.first());
    if (p.size() == 2) {
        path.lineTo(p[1]);
        return path;
    }
    const int n = int(p.size());
    const auto at = [&](int i) { return p[std::clamp(i, 0, n - 1)]; };
    for (int i = 0; i + 1 < n; ++i)
        path.cubicTo(at(i) + (at(i + 1) - at(i - 1)) / 6, at(i + 1) - (at(i + 2) - at(i)) / 6, at(i + 1));
    return path;
}

// The colour seen where `top` lies at opacity a over the opaque `bottom`.
QColor over(const QColor& top, double a, const QColor& bottom) {
    a = std::clamp(a, 0.0, 1.0);
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The least opacity in lo .. hi at which `top` over `bottom` reaches the contrast `against`
// has; hi when none does. Contrast grows with the opacity, so halving finds it.
template <typename Contrast>
double leastOpacity(double lo, double hi, double wanted, Contrast contrast) {
    if (contrast(lo) >= wanted) return lo;
    if (contrast(hi) < wanted) return hi;
    for (int i = 0; i < 16; ++i) {
        const double mid = (lo + hi) / 2;
        (contrast(mid) >= wanted ? hi : lo) = mid;
    }
    return hi;
}

int alphaOf(double t) { return int(std::lround(std::clamp(255 * t, 0.0, 255.0))); }

}  // namespace

QString pillDisplayTitle(const QString& title) {
    if (title.size() <= kTitleLimit) return title;
    return title.left(boundaryAtOrBefore(title, kTitleCut)) + kEllipsis;
}

double measurePillWidth(const QString& title, double scale) {
    const QFontMetricsF fm(graphFont(11, 600));
    const double line = std::min(fm.horizontalAdvance(elideRight(pillDisplayTitle(title), fm, 130, kEllipsis)), 130.0);
    return std::clamp(line + 23, 24.0, 150.0) / scale;
}

// ---- text cache

GraphTextCache::GraphTextCache() : family_(QGuiApplication::font().family()) {}

void GraphTextCache::trim() {
    // A vault's titles are bounded; zooming through many widths is not.
    if (labels_.size() > 20000) labels_.clear();
    if (naturals_.size() > 20000) naturals_.clear();
}

// Only the images: a caller may hold a shaped title while its image is made.
void GraphTextCache::trimImages() {
    // A settling graph starts its titles on new quarter pixels: at most 6,000 or 48 MB of them.
    if (inked_.size() > 6000 || inkedBytes_ > (qint64(48) << 20)) {
        inked_.clear();
        inkedBytes_ = 0;
    }
    // Zooming draws every dot at a new radius: at most 4,000 dots or 48 MB of them.
    if (dots_.size() > 4000 || dotBytes_ > (qint64(48) << 20)) {
        dots_.clear();
        dotBytes_ = 0;
    }
}

const QImage* GraphTextCache::dot(const DotKey& key) const {
    const auto it = dots_.constFind(key);
    return it == dots_.constEnd() ? nullptr : &*it;
}

const QImage& GraphTextCache::addDot(const DotKey& key, QImage image) {
    trimImages();
    ++spritesMade_;
    dotBytes_ += image.sizeInBytes();
    return *dots_.insert(key, std::move(image));
}

const QImage& GraphTextCache::inkedImage(const Shaped& text, QRgb ink, QRgb halo, int phaseX, int phaseY, double ratio) {
    const InkKey key{text.text.text(), text.fontId, ink, halo, phaseX, phaseY, ratio};
    auto it = inked_.find(key);
    if (it != inked_.end()) return *it;
    trimImages();
    const QSize pixels(int(std::ceil((text.width + 1.2) * ratio)) + 2 * kInkPad + 1,
                       int(std::ceil((text.height + 1.2) * ratio)) + 2 * kInkPad + 1);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(text.font);
        const QPointF topLeft((kInkPad + double(phaseX) / kInkPhases) / ratio + 0.6,
                              (kInkPad + double(phaseY) / kInkPhases) / ratio + 0.6);
        static const QPointF around[] = {{-0.6, -0.6}, {0.6, -0.6}, {-0.6, 0.6}, {0.6, 0.6}};
        QColor h = QColor::fromRgba(halo);
        h.setAlphaF(0.6f);
        p.setPen(h);
        for (const QPointF& d : around) p.drawStaticText(topLeft + d, text.text);
        p.setPen(QColor::fromRgba(ink));
        p.drawStaticText(topLeft, text.text);
    }
    ++spritesMade_;
    inkedBytes_ += image.sizeInBytes();
    return *inked_.insert(key, std::move(image));
}

const std::vector<char>& GraphTextCache::edgeFacts(const std::shared_ptr<const GraphData>& graph) {
    const auto& edges = graph->edges();
    bool same = factsGraph_ == graph && factsEnds_.size() == edges.size();
    for (std::size_t k = 0; same && k < edges.size(); ++k)
        same = factsEnds_[k].first == edges[k].source && factsEnds_[k].second == edges[k].target;
    if (same) return edgeFacts_;
    factsGraph_ = graph;
    factsEnds_.clear();
    QSet<QString> keys;
    keys.reserve(qsizetype(edges.size()));
    for (const GraphEdge& e : edges) {
        keys.insert(e.key());
        factsEnds_.emplace_back(e.source, e.target);
    }
    edgeFacts_.assign(edges.size(), 0);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const GraphEdge& e = edges[k];
        if (keys.contains(GraphEdge::edgeKey(e.target, e.source))) edgeFacts_[k] |= kReverseEdge;
        const QString& from = e.sourceNode ? e.sourceNode->id : e.source;
        const QString& to = e.targetNode ? e.targetNode->id : e.target;
        if (from < to) edgeFacts_[k] |= kSourceFirst;
    }
    return edgeFacts_;
}

const GraphTextCache::Natural& GraphTextCache::natural(const QString& title, int weight, int px) {
    const TitleKey key{title, px, weight, 0};
    auto it = naturals_.find(key);
    if (it == naturals_.end()) {
        const QString display = pillDisplayTitle(title);
        it = naturals_.insert(key, Natural{display, QFontMetricsF(graphFont(px, weight)).horizontalAdvance(display)});
    }
    return *it;
}

GraphTextCache::Shaped GraphTextCache::shape(const QString& text, int weight, int px) {
    Shaped s;
    s.text.setTextFormat(Qt::PlainText);
    s.text.setText(text);
    s.text.setPerformanceHint(QStaticText::AggressiveCaching);
    const QFont font = graphFont(px, weight);
    s.font = font;
    s.text.prepare(QTransform(), font);
    s.width = s.text.size().width();
    s.height = QFontMetricsF(font).height();
    s.fontId = px * 1024 + weight;
    return s;
}

const GraphTextCache::Shaped& GraphTextCache::label(const QString& title, int weight, double maxWidth) {
    trim();
    const Natural& nat = natural(title, weight, 12);
    // Titles that fit share one entry whatever the zoom; only cut ones depend on the width.
    const bool fits = nat.width <= maxWidth;
    const TitleKey key{title, 12, weight, fits ? -1 : int(maxWidth)};
    auto it = labels_.find(key);
    if (it == labels_.end()) {
        const QString text =
            fits ? nat.display : elideRight(nat.display, QFontMetricsF(graphFont(12, weight)), int(maxWidth), kLabelEllipsis);
        it = labels_.insert(key, shape(text, weight, 12));
    }
    return *it;
}

const GraphTextCache::Shaped& GraphTextCache::pill(const QString& title, int weight) {
    const QString key = QString::number(weight) + u'|' + title;
    auto it = pills_.find(key);
    if (it == pills_.end()) {
        const QFontMetricsF fm(graphFont(11, weight));
        const double inner = pillWidth(title) - 20;
        it = pills_.insert(key, shape(elideRight(pillDisplayTitle(title), fm, inner, kEllipsis), weight, 11));
    }
    return *it;
}

double GraphTextCache::pillWidth(const QString& title) {
    auto it = pillWidths_.find(title);
    if (it == pillWidths_.end()) it = pillWidths_.insert(title, measurePillWidth(title));
    return *it;
}

// ---- label boxes

bool LabelBoxes::collides(const QRectF& box) const {
    const int x0 = int(std::floor(box.left() / kCell)), x1 = int(std::floor(box.right() / kCell));
    const int y0 = int(std::floor(box.top() / kCell)), y1 = int(std::floor(box.bottom() / kCell));
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy) {
            const auto it = cells_.constFind(cellKey(cx, cy));
            if (it == cells_.constEnd()) continue;
            for (int i : *it) {
                const QRectF& b = boxes_[std::size_t(i)];
                if (box.right() > b.left() && box.left() < b.right() && box.bottom() > b.top() && box.top() < b.bottom())
                    return true;
            }
        }
    return false;
}

void LabelBoxes::add(const QRectF& box) {
    const int i = int(boxes_.size());
    boxes_.push_back(box);
    const int x0 = int(std::floor(box.left() / kCell)), x1 = int(std::floor(box.right() / kCell));
    const int y0 = int(std::floor(box.top() / kCell)), y1 = int(std::floor(box.bottom() / kCell));
    for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy) cells_[cellKey(cx, cy)].push_back(i);
}

// ---- painter

GraphPainter::GraphPainter(GraphPainterInputs inputs, GraphTextCache* cache)
    : in_(std::move(inputs)), cache_(cache), isDark_(in_.colorScheme.dark) {
    if (!cache_) {
        ownCache_ = std::make_unique<GraphTextCache>();
        cache_ = ownCache_.get();
    }
    nodeColor_ = QColor::fromRgba(isDark_ ? 0xFF78909C : 0xFF3D4B5C);
    nodeCurrentColor_ = QColor::fromRgba(isDark_ ? 0xFF4FC3F7 : 0xFF3949AB);
    searchMatchColor_ = QColor::fromRgba(isDark_ ? 0xFFFB923C : 0xFFF59E0B);
    edgeColor_ = QColor::fromRgba(isDark_ ? 0xFF475569 : 0xFF94A3B8);
    edgeCurrentColor_ = QColor::fromRgba(0xFF64748B);
    surfaceLight_ = relativeLuminance(in_.colorScheme.surface) > 0.5;
}

QColor GraphPainter::adjustBrightness(const QColor& color, double delta) { return hslShift(color, delta, 0, 1); }

double GraphPainter::relativeLuminance(const QColor& color) {
    const auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(color.redF()) + 0.7152 * lin(color.greenF()) + 0.0722 * lin(color.blueF());
}

double GraphPainter::contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double GraphPainter::dimmedOpacity(const QColor& base) {
    const QRgb key = base.rgba();
    if (const auto it = dimmedOpacities_.constFind(key); it != dimmedOpacities_.constEnd()) return *it;
    const QColor paper = in_.colorScheme.surface;
    const double a = leastOpacity(0.08, 0.4, kDimmedContrast,
                                  [&](double t) { return contrastRatio(over(base, t * base.alphaF(), paper), paper); });
    dimmedOpacities_.insert(key, a);
    return a;
}

GraphPainter::Ink GraphPainter::pillInk(const QColor& base, double opacity, bool dimmed) const {
    if (!dimmed) return labelInk(base, opacity);
    // A faint pill is mostly paper: the ink is chosen for what shows through.
    const QColor behind = over(base, std::clamp(opacity, 0.0, 1.0), in_.colorScheme.surface);
    const Ink plain = labelInk(behind, 1);
    const double a = leastOpacity(std::clamp(opacity, 0.0, 1.0), 1.0, 4.5,
                                  [&](double t) { return contrastRatio(over(plain.text, t, behind), behind); });
    return labelInk(behind, a);
}

void GraphPainter::paint(QPainter& p, const QSizeF& size) {
    placed_.clear();
    if (!in_.graphData || in_.graphData->isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    buildPillCache();
    if (in_.paintsPaper && !coveredByLayer(p, size)) p.fillRect(QRectF(QPointF(0, 0), size), in_.colorScheme.surface);
    const bool withNodes = drawEdges(p, size);
    if (!withNodes) {
        drawNodes(p, size);
        if (in_.nodeShape == GraphNodeShape::dot && in_.scale > 0.5) drawLabels(p);
    }
    p.restore();
}

bool GraphPainter::recordNodes(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size,
                               double ratio, GraphDrawOps& ops) {
    ops.clear();
    if (!inputs.graphData || inputs.graphData->isEmpty()) return true;
    ops.reserve(2 * inputs.graphData->nodes().size());
    GraphPainter painter(inputs, &cache);
    painter.ops_ = &ops;
    // Only for the pixel ratio and the untransformed state the frame's sprites are chosen by.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(ratio);
    QPainter p(&device);
    p.setRenderHint(QPainter::Antialiasing, true);
    painter.buildPillCache();
    painter.drawNodes(p, size);
    if (inputs.nodeShape == GraphNodeShape::dot && inputs.scale > 0.5) painter.drawLabels(p);
    if (painter.unrecordable_) ops.clear();
    return !painter.unrecordable_;
}

void GraphPainter::replay(QPainter& q, const GraphDrawOps& ops) {
    q.save();
    q.setRenderHint(QPainter::Antialiasing, true);
    for (const GraphDrawOp& op : ops) drawOp(q, op);
    q.restore();
}

void GraphPainter::paintFrame(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size,
                              double ratio, GraphEdgeImage& frame, std::vector<PlacedLabel>* labels) {
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (frame.image.size() != pixels || frame.image.format() != QImage::Format_ARGB32_Premultiplied)
        frame.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    frame.image.setDevicePixelRatio(ratio);
    const QColor paper = inputs.colorScheme.surface;
    frame.opaque = paper.alpha() == 255;
    frame.image.fill(paper);
    GraphPainterInputs in = inputs;
    in.edgeImage.reset();
    in.paintsPaper = false;  // put down above
    {
        QPainter p(&frame.image);
        GraphPainter painter(std::move(in), &cache);
        painter.paint(p, size);
        if (labels) *labels = painter.placedLabels();
    }
    frame.withNodes = true;
    frame.generation = 0;
    frame.scale = inputs.scale;
    frame.offset = inputs.offset;
    frame.size = size;
    frame.ratio = ratio;
}

void GraphPainter::drawOp(QPainter& q, const GraphDrawOp& op) {
    switch (op.kind) {
        case GraphDrawOp::Kind::image: {
            const double was = q.opacity();
            q.setOpacity(was * op.opacity);
            q.drawImage(op.at, op.image);
            q.setOpacity(was);
            break;
        }
        case GraphDrawOp::Kind::ellipse:
            q.setPen(op.pen);
            q.setBrush(op.brush);
            q.drawEllipse(op.at, op.rx, op.ry);
            break;
        case GraphDrawOp::Kind::roundedRect:
            q.setPen(op.pen);
            q.setBrush(op.brush);
            q.drawRoundedRect(op.rect, op.rx, op.ry);
            break;
    }
}

void GraphPainter::put(QPainter& p, GraphDrawOp op) {
    if (ops_)
        ops_->push_back(std::move(op));
    else
        drawOp(p, op);
}

void GraphPainter::putImage(QPainter& p, const QPointF& at, const QImage& image, double opacity) {
    GraphDrawOp op;
    op.kind = GraphDrawOp::Kind::image;
    op.at = at;
    op.opacity = opacity;
    op.image = image;
    put(p, std::move(op));
}

void GraphPainter::putEllipse(QPainter& p, const QPointF& c, double rx, double ry, const QPen& pen,
                              const QBrush& brush) {
    GraphDrawOp op;
    op.kind = GraphDrawOp::Kind::ellipse;
    op.at = c;
    op.rx = rx;
    op.ry = ry;
    op.pen = pen;
    op.brush = brush;
    put(p, std::move(op));
}

void GraphPainter::putRoundedRect(QPainter& p, const QRectF& rect, double rx, double ry, const QPen& pen,
                                  const QBrush& brush) {
    GraphDrawOp op;
    op.kind = GraphDrawOp::Kind::roundedRect;
    op.rect = rect;
    op.rx = rx;
    op.ry = ry;
    op.pen = pen;
    op.brush = brush;
    put(p, std::move(op));
}

void GraphPainter::buildPillCache() {
    pillCache_.clear();
    if (in_.nodeShape != GraphNodeShape::pill) return;
    pillCache_.reserve(qsizetype(in_.graphData->nodes().size()));
    for (const GraphNode& n : in_.graphData->nodes()) {
        const double w = cache_->pillWidth(n.title) / in_.scale, h = 24 / in_.scale;
        pillCache_.insert(n.id, QRectF(n.x - w / 2, n.y - h / 2, w, h));
    }
}

double GraphPainter::boundaryDist(const GraphNode& n, double ux, double uy) const {
    if (in_.nodeShape != GraphNodeShape::pill) return n.radius;
    const auto it = pillCache_.constFind(n.id);
    if (it == pillCache_.constEnd()) return n.radius;
    const double inf = std::numeric_limits<double>::infinity();
    const double ax = std::abs(ux), ay = std::abs(uy);
    const double tx = ax < 1e-6 ? inf : it->width() / 2 / ax, ty = ay < 1e-6 ? inf : it->height() / 2 / ay;
    const double d = std::min(tx, ty);
    return std::isfinite(d) ? d : n.radius;
}

double GraphPainter::nodeEmphasis(const GraphNode& n) const {
    if (!highlightActive()) return 1;
    const double p = in_.highlightProgress;
    if (isHighlighted(n) || in_.highlightedNeighborIds.contains(n.id)) return 1;
    if (n.isCurrent || isResult(n)) return 1 - 0.6 * p;
    return 1 - 0.85 * p;
}

bool GraphPainter::drawEdges(QPainter& p, const QSizeF& size) {
    // The layer is for a view that keeps its cache and paints unscaled; one-off frames, scaled
    // exports and frames without a size draw straight.
    if (!layered(p, size)) {
        drawEdgesDirect(p, size);
        return false;
    }
    const double ratio = p.device()->devicePixelRatioF();
    if (const GraphEdgeImage* drawn = in_.edgeImage.get();
        in_.layoutRunning && drawn && drawn->ratio == ratio && drawn->scale > 0 && !drawn->size.isEmpty()) {
        // Drawn for an earlier camera: a layer point v0 shows graph point (v0 - o0) / s0. At the
        // same zoom it is put on whole device pixels (a smoothed blit costs six times a plain one,
        // and a draft's edges do not show a part of a pixel). One drawn for another size (the
        // view was resized since) is placed the same way, with paper where it does not reach.
        const double k = in_.scale / drawn->scale;
        p.save();
        if (k == 1) {
            const QPointF shift = in_.offset - drawn->offset;
            const QPointF at(std::round(shift.x() * ratio) / ratio, std::round(shift.y() * ratio) / ratio);
            if (drawn->opaque) {
                // A copy on whole pixels; the margin a pan uncovered gets the paper.
                const QRectF frame(QPointF(0, 0), size), placed(at, drawn->size);
                const QColor paper = in_.colorScheme.surface;
                if (placed.top() > 0) p.fillRect(QRectF(0, 0, size.width(), placed.top()), paper);
                if (placed.bottom() < size.height())
                    p.fillRect(QRectF(0, placed.bottom(), size.width(), size.height() - placed.bottom()), paper);
                const QRectF band = frame.intersected(QRectF(0, placed.top(), size.width(), placed.height()));
                if (placed.left() > 0) p.fillRect(QRectF(0, band.top(), placed.left(), band.height()), paper);
                if (placed.right() < size.width())
                    p.fillRect(QRectF(placed.right(), band.top(), size.width() - placed.right(), band.height()), paper);
                p.setCompositionMode(QPainter::CompositionMode_Source);
            }
            p.drawImage(at, drawn->image);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Zoomed: the paper under it (a frame that paints none was on the paper already).
            if (drawn->opaque && !in_.paintsPaper) p.fillRect(QRectF(QPointF(0, 0), size), in_.colorScheme.surface);
            p.drawImage(QRectF(in_.offset - drawn->offset * k, drawn->size * k), drawn->image);
        }
        p.restore();
        return drawn->withNodes;
    }
    GraphTextCache::EdgeLayer& layer = cache_->edgeLayer();
    if (!edgeLayerHolds(layer, size, ratio)) {
        renderEdgesInto(layer.image, size, ratio);
        markEdgeLayer(layer, size, ratio);
        cache_->countEdgeLayerRender();
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, layer.draft);
    p.drawImage(QRectF(QPointF(0, 0), size), layer.image);
    p.restore();
    return false;
}

bool GraphPainter::layered(const QPainter& p, const QSizeF& size) const {
    return !ownCache_ && !size.isEmpty() && p.device() && p.transform().type() <= QTransform::TxTranslate;
}

bool GraphPainter::coveredByLayer(const QPainter& p, const QSizeF& size) const {
    const GraphEdgeImage* drawn = in_.edgeImage.get();
    return layered(p, size) && in_.layoutRunning && drawn && drawn->opaque && drawn->size == size &&
           drawn->ratio == p.device()->devicePixelRatioF() && drawn->scale == in_.scale;
}

void GraphPainter::renderEdgesInto(QImage& image, const QSizeF& size, double ratio) {
    const double layerRatio = in_.layoutRunning ? ratio * kDraftResolution : ratio;
    const QSize pixels(int(std::ceil(size.width() * layerRatio)), int(std::ceil(size.height() * layerRatio)));
    if (image.size() != pixels || image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(layerRatio);
    image.fill(Qt::transparent);
    QPainter lp(&image);
    // A painter takes a device's pixel ratio only from 1 up: a half-size draft scales itself.
    if (layerRatio < 1) lp.scale(layerRatio, layerRatio);
    lp.setRenderHint(QPainter::Antialiasing, true);
    // A one-pixel line at half resolution covers twice the width on screen.
    drawEdgesDirect(lp, size, layerRatio / ratio);
}

QImage GraphPainter::renderEdgeLayer(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size,
                                     double ratio) {
    QImage image;
    if (!inputs.graphData || inputs.graphData->isEmpty() || size.isEmpty()) return image;
    GraphPainter painter(inputs, &cache);
    painter.buildPillCache();
    painter.renderEdgesInto(image, size, ratio);
    return image;
}

bool GraphPainter::edgeLayerHolds(const GraphTextCache::EdgeLayer& layer, const QSizeF& size, double ratio) const {
    const GraphData& g = *in_.graphData;
    if (layer.image.isNull() || layer.graphData != in_.graphData || layer.scale != in_.scale || layer.offset != in_.offset ||
        layer.size != size || layer.ratio != ratio || layer.dark != isDark_ || layer.colorMode != int(in_.colorMode) ||
        layer.nodeShape != int(in_.nodeShape) || layer.edgeStyle != int(in_.edgeStyle) ||
        layer.edgeBundles != in_.edgeBundles || layer.highlightedNodeId != in_.highlightedNodeId ||
        layer.highlightProgress != in_.highlightProgress || layer.highlightedNeighborIds != in_.highlightedNeighborIds ||
        layer.searchQuery != in_.searchQuery || layer.searchResultIds != in_.searchResultIds ||
        layer.dimmedNodeIds != in_.dimmedNodeIds || layer.edgeCount != g.edges().size() ||
        layer.nodes.size() != g.nodes().size() || layer.draft != in_.layoutRunning)
        return false;
    // Within a pixel on screen since the layer was drawn: the eye does not tell the edges' ends
    // from the nodes' edges at that distance.
    const double reach = 1 / in_.scale;
    for (std::size_t i = 0; i < g.nodes().size(); ++i) {
        const GraphNode& n = g.nodes()[i];
        const auto& m = layer.nodes[i];
        const double w = in_.nodeShape == GraphNodeShape::pill ? cache_->pillWidth(n.title) : 0;
        if (std::abs(n.x - m.x) > reach || std::abs(n.y - m.y) > reach || n.radius != m.radius || w != m.pillWidth ||
            n.isCurrent != m.current || (n.color ? n.color->rgba() : 0) != m.color)
            return false;
    }
    return true;
}

void GraphPainter::markEdgeLayer(GraphTextCache::EdgeLayer& layer, const QSizeF& size, double ratio) const {
    const GraphData& g = *in_.graphData;
    layer.graphData = in_.graphData;
    layer.scale = in_.scale;
    layer.offset = in_.offset;
    layer.size = size;
    layer.ratio = ratio;
    layer.dark = isDark_;
    layer.colorMode = int(in_.colorMode);
    layer.nodeShape = int(in_.nodeShape);
    layer.edgeStyle = int(in_.edgeStyle);
    layer.edgeBundles = in_.edgeBundles;
    layer.highlightedNodeId = in_.highlightedNodeId;
    layer.highlightedNeighborIds = in_.highlightedNeighborIds;
    layer.highlightProgress = in_.highlightProgress;
    layer.searchQuery = in_.searchQuery;
    layer.searchResultIds = in_.searchResultIds;
    layer.dimmedNodeIds = in_.dimmedNodeIds;
    layer.edgeCount = g.edges().size();
    layer.draft = in_.layoutRunning;
    layer.nodes.clear();
    layer.nodes.reserve(g.nodes().size());
    for (const GraphNode& n : g.nodes())
        layer.nodes.push_back({n.x, n.y, n.radius, in_.nodeShape == GraphNodeShape::pill ? cache_->pillWidth(n.title) : 0,
                               n.color ? n.color->rgba() : 0, n.isCurrent});
}

void GraphPainter::drawEdgesDirect(QPainter& p, const QSizeF& size, double hairlineShare) {
    const GraphData& g = *in_.graphData;
    const std::vector<char>& facts = cache_->edgeFacts(in_.graphData);
    const bool curvedStyle = in_.edgeStyle == GraphEdgeStyle::curved ||
                             (in_.edgeStyle == GraphEdgeStyle::followShape && in_.nodeShape == GraphNodeShape::pill);
    const bool hl = highlightActive();
    const double hp = in_.highlightProgress;
    // Plain edges are stroked in batches, one path for each colour, opacity and width: a stroke
    // with its own gradient for each of 4,000 edges cost a quarter of a second a frame. The fade
    // towards the target is kept in steps: each edge in kEdgePieces pieces, each at the
    // gradient's opacity at its middle.
    // A stroke under a pixel wide is kept as two straight lines a piece: the rasteriser draws
    // batches of one-pixel lines directly where it flattened each curve first.
    struct Batch {
        QColor colour;
        double width;
        std::vector<QPainterPath> paths;
        int subpaths = 0;  // in the last path
        std::vector<QLineF> lines;
    };
    std::vector<Batch> batches;
    QHash<std::pair<QRgb, double>, int> batchOf;
    auto batchFor = [&](const QColor& colour, double width) -> Batch& {
        const auto key = std::make_pair(colour.rgba(), width);
        auto it = batchOf.constFind(key);
        if (it == batchOf.constEnd()) {
            it = batchOf.insert(key, int(batches.size()));
            batches.push_back(Batch{colour, width, {}, 0, {}});
        }
        return batches[std::size_t(*it)];
    };
    // Empty: the whole graph (no size to cull by).
    const QRectF visible(QPointF(0, 0), size);
    for (const GraphEdge& e : g.edges()) {
        const GraphNode* s = e.sourceNode;
        const GraphNode* t = e.targetNode;
        if (!s || !t) continue;
        const double dx = t->x - s->x, dy = t->y - s->y;
        const double len = std::hypot(dx, dy);
        if (len < 0.001) continue;
        const double ux = dx / len, uy = dy / len;
        const QPointF S(s->x + ux * boundaryDist(*s, ux, uy), s->y + uy * boundaryDist(*s, ux, uy));
        const QPointF E(t->x - ux * boundaryDist(*t, ux, uy), t->y - uy * boundaryDist(*t, ux, uy));
        const bool anyResult = isResult(*s) || isResult(*t);
        const double f = searchActive() && !anyResult ? 0.2 : 1;
        QColor colour;
        double w, op;
        if (s->isCurrent || t->isCurrent) {
            colour = edgeCurrentColor_, w = 1.2, op = f;
        } else if (searchActive() && anyResult) {
            colour = searchMatchColor_, w = 1.2, op = 0.6;
        } else if (in_.colorMode == NodeColorMode::uniform) {
            colour = nodeColor_, w = 0.7, op = 0.5 * f;
        } else if (e.sameGroup) {
            colour = s->color.value_or(edgeCurrentColor_), w = 0.8, op = 0.5 * f;
        } else {
            colour = edgeColor_, w = 0.4, op = 0.25 * f;
        }
        if (hl) {
            const QString& h = *in_.highlightedNodeId;
            const bool sN = in_.highlightedNeighborIds.contains(s->id), tN = in_.highlightedNeighborIds.contains(t->id);
            const bool lit = (s->id == h && tN) || (t->id == h && sN);
            const bool near = s->id == h || t->id == h || sN || tN;
            if (lit) {
                colour = nodeCurrentColor_;
                op = op + (0.9 - op) * hp;
                w = w + (1.8 - w) * hp;
            } else if (!near) {
                op = op + (0.06 - op) * hp;
            }
        }
        if (in_.dimmedNodeIds.contains(s->id) && in_.dimmedNodeIds.contains(t->id)) op = 0.03;

        const char fact = facts[std::size_t(&e - g.edges().data())];
        const double A = fact & GraphTextCache::kSourceFirst ? 1 : -1;
        const QPointF nrm(-uy * A, ux * A);
        const bool reverse = fact & GraphTextCache::kReverseEdge;
        QPointF c1, c2;
        if (curvedStyle) {
            const double gg = std::clamp((len - 80) / 400, 0.0, 1.0);
            const double k = 0.13 + 0.05 * gg + (reverse ? 0.06 : 0);
            const double d = len * k / 0.75;
            c1 = S + (E - S) / 3 + nrm * d;
            c2 = S + 2 * (E - S) / 3 + nrm * d;
        } else {
            const double gg = std::clamp((len - 100) / 200, 0.0, 1.0);
            const double k = 0.03 + 0.05 * gg + (reverse ? 0.05 : 0);
            const QPointF q = (S + E) / 2 + nrm * len * k;
            c1 = S + 2 * (q - S) / 3;
            c2 = E + 2 * (q - E) / 3;
        }
        const QList<QPointF>* bundle = nullptr;
        if (in_.edgeBundles)
            if (const auto it = in_.edgeBundles->constFind(e.key()); it != in_.edgeBundles->constEnd() && it->size() >= 3)
                bundle = &*it;
        if (!bundle) {
            const QPointF v0 = toView(S.x(), S.y()), v1 = toView(c1.x(), c1.y()), v2 = toView(c2.x(), c2.y()),
                          v3 = toView(E.x(), E.y());
            // The curve and its derivative at t give each piece's ends and control points.
            const auto at = [&](double t) { return cubicAt(v0, v1, v2, v3, t); };
            const auto slope = [&](double t) {
                const double u = 1 - t;
                return 3 * (u * u * (v1 - v0) + 2 * u * t * (v2 - v1) + t * t * (v3 - v2));
            };
            const double width = w * in_.scale;
            // A curve lies within the hull of its four points: one whose hull misses the view draws nothing.
            if (!visible.isEmpty()) {
                const double pad = width + 1;
                const double left = std::min({v0.x(), v1.x(), v2.x(), v3.x()}), right = std::max({v0.x(), v1.x(), v2.x(), v3.x()});
                const double top = std::min({v0.y(), v1.y(), v2.y(), v3.y()}), bottom = std::max({v0.y(), v1.y(), v2.y(), v3.y()});
                if (right < visible.left() - pad || left > visible.right() + pad || bottom < visible.top() - pad ||
                    top > visible.bottom() + pad)
                    continue;
            }
            // A hairline (under a pixel of the device drawn on) is drawn at its width's share of
            // its opacity (below).
            // A draft takes lines up to two pixels as hairlines too: one pixel at their share.
            const bool hairline = width * hairlineShare < (hairlineShare < 1 ? 2 : 1);
            const int pieces = hairline && op * std::max(width * hairlineShare, 0.05) < kFaintHairline ? 2 : kEdgePieces;
            for (int k = 0; k < pieces; ++k) {
                const double t0 = double(k) / pieces, t1 = double(k + 1) / pieces, h = (t1 - t0) / 3;
                QColor c = colour;
                c.setAlpha(alphaOf(op * (1 - 0.65 * (t0 + t1) / 2)));
                if (c.alpha() == 0) continue;
                Batch& batch = batchFor(c, width);
                const QPointF a = at(t0), b = at(t1);
                if (hairline) {
                    const QPointF m = at((t0 + t1) / 2);
                    batch.lines.emplace_back(a, m);
                    batch.lines.emplace_back(m, b);
                } else {
                    if (batch.paths.empty() || batch.subpaths == kStrokeChunk) {
                        batch.paths.emplace_back();
                        batch.subpaths = 0;
                    }
                    batch.paths.back().moveTo(a);
                    batch.paths.back().cubicTo(a + slope(t0) * h, b - slope(t1) * h, b);
                    ++batch.subpaths;
                }
            }
            continue;
        }
        QList<QPointF> pts;
        QPainterPath path;
        {
            const QList<QPointF>& P = *bundle;
            const int m = int(P.size()), n = m - 1;
            pts << toView(S.x(), S.y());
            for (int j = 1; j <= n - 1; ++j) {
                const double tt = double(j) / n;
                const QPointF B = cubicAt(S, c1, c2, E, tt);
                const QPointF K = P[0] + (P[m - 1] - P[0]) * tt;
                const QPointF D = P[j] - K;
                const double v = std::min(std::clamp(tt / 0.35, 0.0, 1.0), std::clamp((1 - tt) / 0.35, 0.0, 1.0));
                const QPointF q = B + D * v;
                pts << toView(q.x(), q.y());
            }
            pts << toView(E.x(), E.y());
            path = smoothPolyline(pts);
        }
        QLinearGradient grad(toView(S.x(), S.y()), toView(E.x(), E.y()));
        QColor c0 = colour, cEnd = colour;
        c0.setAlpha(alphaOf(op));
        cEnd.setAlpha(alphaOf(0.35 * op));
        grad.setColorAt(0, c0);
        grad.setColorAt(1, cEnd);
        QPen pen(QBrush(grad), w * in_.scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.setBrush(Qt::NoBrush);
    // Level of detail: a hairline's smoothing blends every pixel it passes twice, one pixel at a
    // time; on a graph of thousands of faint hairlines that was most of a frame, and the
    // smoothing of such faint lines is hardly seen.
    const bool smoothHairlines = int(g.edges().size()) <= kSmoothHairlineEdges;
    for (const Batch& b : batches) {
        // Flat ends: the pieces of one edge meet without overlapping. A stroke thinner than a
        // pixel covers each pixel it crosses by about its width: it is drawn as a one-pixel
        // line at that share of its opacity, which the rasteriser draws directly instead of
        // filling an outline of thousands of curves.
        if (!b.lines.empty()) {
            QColor c = b.colour;
            c.setAlphaF(float(std::min(1.0, c.alphaF() * std::max(b.width * hairlineShare, 0.05))));
            QPen pen(c, 0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.setRenderHint(QPainter::Antialiasing, smoothHairlines);
            p.drawLines(b.lines.data(), int(b.lines.size()));
            p.setRenderHint(QPainter::Antialiasing, true);
        } else {
            p.setPen(QPen(b.colour, b.width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            for (const QPainterPath& path : b.paths) p.drawPath(path);
        }
    }
}

void GraphPainter::drawNodes(QPainter& p, const QSizeF& size) {
    const auto& nodes = in_.graphData->nodes();
    // A node whose box, with room for its ring and pin badge, misses the view draws nothing.
    const QRectF visible = QRectF(QPointF(0, 0), size).adjusted(-8, -8, 8, 8);
    const auto shown = [&](const GraphNode& n) {
        if (size.isEmpty()) return true;
        QRectF box;
        if (const auto it = pillCache_.constFind(n.id); it != pillCache_.constEnd())
            box = *it;
        else
            box = QRectF(n.x - 1.1 * n.radius, n.y - 1.1 * n.radius, 2.2 * n.radius, 2.2 * n.radius);
        return QRectF(toView(box.left(), box.top()), box.size() * in_.scale).intersects(visible);
    };
    std::vector<const GraphNode*> order;
    order.reserve(nodes.size());
    const GraphNode* current = nullptr;
    const GraphNode* highlighted = nullptr;
    for (const GraphNode& n : nodes) {
        if (n.isCurrent && !current)
            current = &n;
        else if (isHighlighted(n) && !highlighted)
            highlighted = &n;
        else
            order.push_back(&n);
    }
    if (highlighted) order.push_back(highlighted);
    if (current) order.push_back(current);
    for (const GraphNode* n : order)
        if (shown(*n)) drawNode(p, *n);
}

void GraphPainter::drawNode(QPainter& p, const GraphNode& n) {
    const double o = nodeEmphasis(n);
    const bool result = isResult(n), active = isActiveResult(n);
    QColor base;
    if (n.isCurrent)
        base = nodeCurrentColor_;
    else if (active || result)
        base = searchMatchColor_;
    else if (in_.colorMode == NodeColorMode::uniform)
        base = nodeColor_;
    else
        base = n.color.value_or(nodeColor_);
    double e = o;
    if (!n.isCurrent && !result) {
        const double s = searchActive() ? 0.3 : 1;
        const double d = in_.dimmedNodeIds.contains(n.id) ? dimmedOpacity(base) : 1;
        e = o * s * d;
    }
    if (in_.nodeShape == GraphNodeShape::pill) {
        drawPillNode(p, n, base, e);
        return;
    }
    const double r = (isHighlighted(n) || active ? n.radius * 1.1 : n.radius) * in_.scale;
    const QPointF c = toView(n.x, n.y);
    QColor ring;
    double width;
    if (active)
        ring = withAlpha(searchMatchColor_, 0.8), width = 2;
    else if (n.isCurrent)
        ring = withAlpha(nodeCurrentColor_, 0.8), width = 2;
    else if (isHighlighted(n))
        ring = withAlpha(adjustBrightness(base, 0.1), 0.7), width = 2;
    else
        ring = withAlpha(adjustBrightness(base, -0.2), 0.4), width = 1;
    // The ring and the fill fade together: drawing the dot once at full strength and showing it
    // at e differs only under the one-pixel ring of a faded dot.
    const auto drawDot = [&](const QPointF& at, double strength, const auto& ellipse) {
        const QColor light = hslShift(base, 0.12, 0, 0.92), dark = hslShift(base, -0.1, 0.05, 1);
        QRadialGradient grad(at - QPointF(0.2 * r, 0.2 * r), r);
        grad.setColorAt(0, withAlpha(light, strength * light.alphaF()));
        grad.setColorAt(0.5, withAlpha(base, strength * base.alphaF()));
        grad.setColorAt(1, withAlpha(dark, strength * dark.alphaF()));
        ellipse(at, QPen(Qt::NoPen), QBrush(grad));
        ellipse(at, QPen(withAlpha(ring, strength * ring.alphaF()), width * in_.scale), QBrush(Qt::NoBrush));
    };
    // A view's kept cache draws each kind of dot once and blits it from the nearest quarter pixel.
    if (!ownCache_ && p.device() && p.transform().type() <= QTransform::TxTranslate && r < 64) {
        const double ratio = p.device()->devicePixelRatioF();
        const QPointF shift(p.transform().dx(), p.transform().dy());
        const double reach = r + width * in_.scale / 2 + 1;  // logical pixels from the centre
        const int q = GraphTextCache::kInkPhases;
        const double dx = (c.x() + shift.x() - reach) * ratio, dy = (c.y() + shift.y() - reach) * ratio;
        const double qx = std::round(dx * q), qy = std::round(dy * q);
        const double wx = std::floor(qx / q), wy = std::floor(qy / q);
        const int px = int(qx - wx * q), py = int(qy - wy * q);
        const GraphTextCache::DotKey key{base.rgba(), ring.rgba(), width * in_.scale, r, px, py, ratio};
        const QImage* image = cache_->dot(key);
        if (!image) {
            const int side = int(std::ceil(2 * reach * ratio)) + 2;
            QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            sprite.setDevicePixelRatio(ratio);
            {
                QPainter sp(&sprite);
                sp.setRenderHint(QPainter::Antialiasing, true);
                drawDot(QPointF((double(px) / q) / ratio + reach, (double(py) / q) / ratio + reach), 1,
                        [&](const QPointF& at, const QPen& pen, const QBrush& brush) {
                            sp.setPen(pen);
                            sp.setBrush(brush);
                            sp.drawEllipse(at, r, r);
                        });
            }
            image = &cache_->addDot(key, std::move(sprite));
        }
        putImage(p, QPointF(wx / ratio - shift.x(), wy / ratio - shift.y()), *image, e);
    } else {
        drawDot(c, e,
                [&](const QPointF& at, const QPen& pen, const QBrush& brush) { putEllipse(p, at, r, r, pen, brush); });
    }
    if (in_.pinnedNodeIds.contains(n.id)) drawPinBadge(p, c + QPointF(0.72 * r, -0.72 * r));
}

void GraphPainter::drawPillNode(QPainter& p, const GraphNode& n, const QColor& base, double e) {
    const auto it = pillCache_.constFind(n.id);
    if (it == pillCache_.constEnd()) return;
    const QRectF rect(toView(it->left(), it->top()), QSizeF(it->width() * in_.scale, it->height() * in_.scale));
    const double radius = rect.height() / 2;
    const QColor top = hslShift(base, 0.06, 0, 0.95), bottom = hslShift(base, -0.04, 0.05, 1);
    QLinearGradient grad(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    grad.setColorAt(0, withAlpha(top, e));
    grad.setColorAt(1, withAlpha(bottom, e));
    QColor border;
    double width;
    const bool active = isActiveResult(n);
    if (active || isResult(n))
        border = withAlpha(searchMatchColor_, 0.95 * e), width = 2;
    else if (n.isCurrent)
        border = withAlpha(nodeCurrentColor_, 0.95 * e), width = 2;
    else if (isHighlighted(n))
        border = withAlpha(adjustBrightness(base, 0.12), 0.85 * e), width = 2;
    else
        border = withAlpha(adjustBrightness(base, -0.2), 0.45 * e), width = 1;
    putRoundedRect(p, rect, radius, radius, QPen(border, width), QBrush(grad));
    const int weight = n.isCurrent || active ? 600 : 500;
    const GraphTextCache::Shaped& text = cache_->pill(n.title, weight);
    const QPointF topLeft(rect.center().x() - text.width / 2, rect.center().y() - text.height / 2);
    drawInkedText(p, text, topLeft, pillInk(base, e, !n.isCurrent && !isResult(n) && in_.dimmedNodeIds.contains(n.id)));
    if (in_.pinnedNodeIds.contains(n.id)) drawPinBadge(p, QPointF(rect.right() - 3.6, rect.top() + 3.6));
}

void GraphPainter::drawPinBadge(QPainter& p, const QPointF& c) {
    putEllipse(p, c, 4.6, 4.6, QPen(Qt::NoPen), QBrush(withAlpha(QColor::fromRgba(0xFFF5F5F5), 0.92)));
    putEllipse(p, c, 3.6, 3.6, QPen(Qt::NoPen), QBrush(QColor::fromRgba(0xFF5B7553)));
    putEllipse(p, c, 3.6, 3.6, QPen(withAlpha(QColor::fromRgba(0xFF2C2C2C), 0.55), 0.8), QBrush(Qt::NoBrush));
}

GraphPainter::Ink GraphPainter::labelInk(const QColor& background, double opacity) const {
    const double a = std::clamp(opacity, 0.0, 1.0);
    const bool light = background == in_.colorScheme.surface ? surfaceLight_ : relativeLuminance(background) > 0.5;
    return Ink{withAlpha(QColor::fromRgba(light ? 0xFF1A1A1A : 0xFFF5F5F5), a),
               withAlpha(light ? QColor(Qt::white) : QColor(Qt::black), 0.6 * a)};
}

// The halo is the text drawn around its place at the halo's half width (1.2 px), then the text.
void GraphPainter::drawInkedText(QPainter& p, const GraphTextCache::Shaped& text, const QPointF& topLeft, const Ink& ink) {
    if (ink.text.alpha() == 0) return;
    // A view's kept cache draws each title and its halo once and blits it: five passes of text
    // a label were a fifth of a frame. The halo is always 0.6 of the ink, so one image at full
    // ink drawn at the ink's opacity matches but where the text covers its own halo, a few
    // levels on dark paper. Started on the nearest quarter pixel.
    const bool sprites = !ownCache_ && p.device() && p.transform().type() <= QTransform::TxTranslate &&
                         std::abs(ink.halo.alphaF() - 0.6 * ink.text.alphaF()) < 0.01;
    if (sprites) {
        const double ratio = p.device()->devicePixelRatioF();
        const QPointF shift(p.transform().dx(), p.transform().dy());
        // Where the text starts, in device pixels, then its whole pixel and quarter.
        const double dx = (topLeft.x() - 0.6 + shift.x()) * ratio, dy = (topLeft.y() - 0.6 + shift.y()) * ratio;
        const int q = GraphTextCache::kInkPhases;
        const double qx = std::round(dx * q), qy = std::round(dy * q);
        const double wx = std::floor(qx / q), wy = std::floor(qy / q);
        const int px = int(qx - wx * q), py = int(qy - wy * q);
        QColor full = ink.text;
        full.setAlpha(255);
        QColor halo = ink.halo;
        halo.setAlpha(255);
        const QImage& image = cache_->inkedImage(text, full.rgba(), halo.rgba(), px, py, ratio);
        putImage(p,
                 QPointF((wx - GraphTextCache::kInkPad) / ratio - shift.x(),
                         (wy - GraphTextCache::kInkPad) / ratio - shift.y()),
                 image, ink.text.alphaF());
        return;
    }
    // Text is drawn only on the thread that shaped it.
    if (ops_) {
        unrecordable_ = true;
        return;
    }
    static const QPointF around[] = {{-0.6, -0.6}, {0.6, -0.6}, {-0.6, 0.6}, {0.6, 0.6}};
    if (p.font() != text.font) p.setFont(text.font);
    p.setPen(ink.halo);
    for (const QPointF& d : around) p.drawStaticText(topLeft + d, text.text);
    p.setPen(ink.text);
    p.drawStaticText(topLeft, text.text);
}

std::optional<QPointF> GraphPainter::findLabelPosition(const GraphNode& n, const LabelBoxes& boxes, double scale,
                                                       double lineHeight) {
    // A label is the same size on screen at every zoom: its gaps and box are screen pixels. A
    // place is tried with the box the label's line will take (2 pixels round it), so that no
    // two labels overlap whatever the font's line height.
    const double r = n.radius, u = 1 / scale;
    const QPointF offsets[] = {{0, r + 4 * u},           {0, -r - lineHeight * u},          {r + 4 * u, r + 4 * u},
                               {-r - 4 * u, r + 4 * u},  {r + 4 * u, -r - lineHeight * u},  {-r - 4 * u, -r - lineHeight * u},
                               {r + 4 * u, 0},           {-r - 54 * u, 0}};
    for (const QPointF& d : offsets) {
        const QRectF trial(n.x + d.x() - 55 * u, n.y + d.y() - 2 * u, 110 * u, (lineHeight + 4) * u);
        if (!boxes.collides(trial)) return d;
    }
    return std::nullopt;
}

void GraphPainter::drawLabels(QPainter& p) {
    const bool search = searchActive();
    if (in_.labelMode == LabelMode::none && !search) return;
    struct Candidate {
        const GraphNode* node;
        int priority;
    };
    std::vector<Candidate> candidates;
    const bool hl = highlightActive();
    for (const GraphNode& n : in_.graphData->nodes()) {
        bool take = false;
        if (search && isResult(n))
            take = true;
        else if (in_.labelMode == LabelMode::all)
            take = true;
        else if (in_.labelMode == LabelMode::important)
            take = n.isCurrent || isHighlighted(n) || n.degree() >= in_.labelThreshold ||
                   (hl && in_.highlightedNeighborIds.contains(n.id));
        if (!take) continue;
        int pr = n.degree();
        if (isHighlighted(n))
            pr = 100;
        else if (n.isCurrent)
            pr = 90;
        else if (isActiveResult(n))
            pr = 85;
        else if (isResult(n))
            pr = 80;
        else if (in_.highlightedNeighborIds.contains(n.id))
            pr = 70;
        candidates.push_back({&n, pr});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
    LabelBoxes boxes;
    for (const Candidate& c : candidates) {
        const double o = nodeEmphasis(*c.node);
        if (o < 0.2) continue;
        const bool prominent = c.node->isCurrent || isHighlighted(*c.node) || isActiveResult(*c.node);
        const double line = cache_->label(c.node->title, prominent || isResult(*c.node) ? 500 : 400, kLabelWidthPx).height;
        std::optional<QPointF> offset = findLabelPosition(*c.node, boxes, in_.scale, line);
        // With no free place only the labels a user looks for are drawn, overlapping, below the
        // node; piled up, the others would hide each other.
        if (!offset) {
            if (!prominent) continue;
            offset = QPointF(0, c.node->radius + 8 / in_.scale);
        }
        const bool result = isResult(*c.node);
        drawLabel(p, *c.node, search && !result, isActiveResult(*c.node), result, o, *offset, boxes);
    }
}

void GraphPainter::drawLabel(QPainter& p, const GraphNode& n, bool failsSearch, bool activeResult, bool result,
                             double o, const QPointF& offset, LabelBoxes& boxes) {
    const bool prominent = n.isCurrent || isHighlighted(n) || activeResult;
    double a;
    if (activeResult || result)
        a = 1;
    else if (failsSearch)
        a = 0.25 * o;
    else if (prominent || in_.highlightedNeighborIds.contains(n.id))
        a = o;
    else
        a = 0.85 * o;
    const int weight = prominent || result ? 500 : 400;
    // 90 pixels of text at any zoom: a limit in graph units cut the titles of a zoomed-out graph.
    const GraphTextCache::Shaped& text = cache_->label(n.title, weight, kLabelWidthPx);
    const double u = 1 / in_.scale;         // one screen pixel in graph units
    const double textHeight = text.height * u;  // graph units
    const QPointF top(n.x + offset.x(), n.y + offset.y());
    if (activeResult || result) {
        const QRectF bg(top.x() - 48 * u, top.y() + 4 * u - (textHeight + 2 * u) / 2, 96 * u, textHeight + 2 * u);
        const QPointF tl = toView(bg.left(), bg.top());
        putRoundedRect(p, QRectF(tl, bg.size() * in_.scale), 2, 2, QPen(Qt::NoPen),
                       QBrush(withAlpha(searchMatchColor_, 0.2 * o)));
    }
    const QPointF anchor = toView(top.x(), top.y());
    // On whole device pixels: crisp at every zoom, and one kept title image serves them all.
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    const QPointF shift(p.transform().dx(), p.transform().dy());
    const auto snap = [ratio](double v, double by) { return std::round((v + by) * ratio) / ratio - by; };
    const QPointF textTopLeft(snap(anchor.x() - text.width / 2, shift.x()), snap(anchor.y(), shift.y()));
    drawInkedText(p, text, textTopLeft, labelInk(in_.colorScheme.surface, a));
    boxes.add(QRectF(top.x() - 48 * u, top.y() - 2 * u, 96 * u, textHeight + 4 * u));
    placed_.push_back({n.id, offset, text.text.text(), QRectF(textTopLeft, QSizeF(text.width, text.height))});
}

bool GraphPainter::shouldRepaint(const GraphPainter& old) const {
    const GraphPainterInputs& o = old.in_;
    return in_.graphData != o.graphData || in_.scale != o.scale || in_.offset != o.offset ||
           in_.highlightedNodeId != o.highlightedNodeId || in_.labelMode != o.labelMode ||
           in_.labelThreshold != o.labelThreshold || in_.colorMode != o.colorMode || in_.nodeShape != o.nodeShape ||
           in_.edgeStyle != o.edgeStyle || in_.edgeBundles != o.edgeBundles ||
           in_.highlightedNeighborIds != o.highlightedNeighborIds || in_.highlightProgress != o.highlightProgress ||
           in_.searchQuery != o.searchQuery || in_.searchResultIds != o.searchResultIds ||
           in_.activeSearchResultId != o.activeSearchResultId || in_.dimmedNodeIds != o.dimmedNodeIds ||
           in_.pinnedNodeIds != o.pinnedNodeIds || in_.edgeImage != o.edgeImage;
}

GraphLabelSummary summarizeLabels(const GraphData& graph, const std::vector<GraphPainter::PlacedLabel>& labels) {
    GraphLabelSummary out;
    out.drawn = int(labels.size());
    std::vector<QRectF> inner;
    inner.reserve(labels.size());
    for (const GraphPainter::PlacedLabel& l : labels) {
        if (const GraphNode* n = graph.getNode(l.nodeId); n && l.text != pillDisplayTitle(n->title)) ++out.cut;
        inner.push_back(l.rect.adjusted(1, 1, -1, -1));
    }
    for (std::size_t i = 0; i < inner.size(); ++i)
        for (std::size_t j = 0; j < inner.size(); ++j)
            if (i != j && inner[i].intersects(inner[j])) {
                ++out.overlapping;
                break;
            }
    return out;
}

}  // namespace skerrow
