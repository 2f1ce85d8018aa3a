#pragma once

// Draws the note graph with QPainter onto any paint device: edges, then dots or titled pills,
// then (dots above zoom 0.5) the labels. One painter describes one frame; it reads its inputs
// and never changes them. Titles are shaped through a GraphTextCache the view keeps, so a
// frame does not lay out its titles again.

#include "core/graph/graph_data.h"
#include "core/graph/graph_options.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QStaticText>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace skerrow {

using EdgeBundles = QHash<QString, QList<QPointF>>;

struct GraphColorScheme {
    bool dark = false;
    QColor surface = QColor(0xFF, 0xFF, 0xFF);
};

// The title as a pill or a label shows it: whole up to 22 UTF-16 code units, else cut at the
// last character boundary at or before 21 units, followed by "…".
QString pillDisplayTitle(const QString& title);
// The pill's width in graph units at that zoom (title at 11 logical pixels, weight 600).
double measurePillWidth(const QString& title, double scale = 1);

// Shaped titles by text, weight and width, kept across frames. Font: the application's.
class GraphTextCache {
public:
    struct Shaped {
        QStaticText text;
        QFont font;  // the painter draws static text in its own font: set it first
        double width = 0;   // of the line, in pixels
        double height = 0;  // of the font's line, in pixels
        int fontId = 0;     // pixel size and weight, for keys
    };
    GraphTextCache();
    // A label at 12 px: the display title, ended by "..." when wider than maxWidth pixels.
    const Shaped& label(const QString& title, int weight, double maxWidth);
    // A pill's title at 11 px.
    const Shaped& pill(const QString& title, int weight);
    // measurePillWidth at zoom 1.
    double pillWidth(const QString& title);
    // Takes the widths another cache measured (an edge layer drawn off this thread must not
    // measure text).
    void copyPillWidths(const GraphTextCache& from) { pillWidths_ = from.pillWidths_; }
    int size() const { return int(labels_.size() + pills_.size()); }
    // Dots and titles drawn as images so far (kept or not).
    int spritesMade() const { return spritesMade_; }

    // The edges of the last frame, kept as an image and blitted while nothing that changes them
    // moved more than a pixel: edge pixels are most of a frame's cost.
    struct EdgeLayer {
        QImage image;
        std::shared_ptr<const GraphData> graphData;
        double scale = 0;
        QPointF offset;
        QSizeF size;
        double ratio = 0;
        bool dark = false;
        int colorMode = -1, nodeShape = -1, edgeStyle = -1;
        std::shared_ptr<const EdgeBundles> edgeBundles;
        std::optional<QString> highlightedNodeId;
        QSet<QString> highlightedNeighborIds;
        double highlightProgress = 0;
        QString searchQuery;
        QSet<QString> searchResultIds;
        QSet<QString> dimmedNodeIds;
        struct NodeMark {
            double x, y, radius, pillWidth;
            QRgb color;
            bool current;
        };
        std::vector<NodeMark> nodes;
        std::size_t edgeCount = 0;
        bool draft = false;
    };
    EdgeLayer& edgeLayer() { return edgeLayer_; }
    // A title with its halo drawn once into an image (at full ink; the frame gives the opacity),
    // by text, font, ink and the quarter pixel it starts at. `pad` device pixels surround it.
    const QImage& inkedImage(const Shaped& text, QRgb ink, QRgb halo, int phaseX, int phaseY, double ratio);
    static constexpr int kInkPad = 3;
    // Dots drawn once as images, by colour, ring, radius and quarter pixel. Keys of numbers:
    // 2,000 keys spelled out as text each frame cost more than the blits.
    struct DotKey {
        QRgb base, ring;
        double width, radius;
        int phaseX, phaseY;
        double ratio;
        friend bool operator==(const DotKey&, const DotKey&) = default;
        friend size_t qHash(const DotKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.base, k.ring, k.width, k.radius, k.phaseX, k.phaseY, k.ratio);
        }
    };
    const QImage* dot(const DotKey& key) const;
    const QImage& addDot(const DotKey& key, QImage image);
    static constexpr int kInkPhases = 4;
    // How often the edge layer was drawn afresh (each other frame blitted it).
    int edgeLayerRenders() const { return edgeLayerRenders_; }
    // Per edge of the graph: kReverseEdge when the opposite edge is there too, kSourceFirst when
    // the source's id sorts first. Worked out once per graph and edge list, not per frame.
    static constexpr char kReverseEdge = 1, kSourceFirst = 2;
    const std::vector<char>& edgeFacts(const std::shared_ptr<const GraphData>& graph);
    void countEdgeLayerRender() { ++edgeLayerRenders_; }

private:
    struct Natural {
        QString display;
        double width;
    };
    const Natural& natural(const QString& title, int weight, int px);
    Shaped shape(const QString& text, int weight, int px);
    void trim();
    void trimImages();

    QString family_;
    // Keys of a title and numbers: a key spelled out as text was two strings made per label
    // and frame, a fifth of a frame of 1,200 labels.
    struct TitleKey {
        QString title;
        int px, weight, width;  // width: -1 for a label that fits, 0 where it does not count
        friend bool operator==(const TitleKey&, const TitleKey&) = default;
        friend size_t qHash(const TitleKey& k, size_t seed = 0) { return qHashMulti(seed, k.title, k.px, k.weight, k.width); }
    };
    QHash<TitleKey, Natural> naturals_;
    QHash<TitleKey, Shaped> labels_;
    QHash<QString, Shaped> pills_;  // key: weight|title
    QHash<QString, double> pillWidths_;
    EdgeLayer edgeLayer_;
    struct InkKey {
        QString text;
        int fontId;
        QRgb ink, halo;
        int phaseX, phaseY;
        double ratio;
        friend bool operator==(const InkKey&, const InkKey&) = default;
        friend size_t qHash(const InkKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.text, k.fontId, k.ink, k.halo, k.phaseX, k.phaseY, k.ratio);
        }
    };
    QHash<InkKey, QImage> inked_;
    QHash<DotKey, QImage> dots_;
    qint64 dotBytes_ = 0;
    qint64 inkedBytes_ = 0;
    int edgeLayerRenders_ = 0;
    int spritesMade_ = 0;
    std::shared_ptr<const GraphData> factsGraph_;
    std::vector<std::pair<QString, QString>> factsEnds_;
    std::vector<char> edgeFacts_;
};

// One drawing of a node or a label, recorded on the GUI thread (which shapes and inks the
// titles) and replayed on another: a blit of a kept image, or a plain shape. No fonts.
struct GraphDrawOp {
    enum class Kind : char { image, ellipse, roundedRect };
    Kind kind = Kind::image;
    QPointF at;   // an image's top left, an ellipse's centre (logical pixels)
    QRectF rect;  // a rounded rectangle
    double rx = 0, ry = 0;
    double opacity = 1;  // an image's
    QImage image;
    QPen pen;
    QBrush brush;
};
using GraphDrawOps = std::vector<GraphDrawOp>;

// The edges of one placing of the nodes, drawn away from the frame that shows them (see
// GraphEdgeLayerWorker), with the camera, size and pixel ratio they were drawn for; with the
// nodes and labels on them too when `withNodes`.
struct GraphEdgeImage {
    QImage image;
    bool withNodes = false;
    // On the paper (every pixel opaque): the frame copies it instead of blending it over its own
    // paper, two full passes of blending saved.
    bool opaque = false;
    int generation = 0;
    double scale = 1;
    QPointF offset;
    QSizeF size;
    double ratio = 1;
};

struct GraphPainterInputs {
    std::shared_ptr<const GraphData> graphData;
    double scale = 1;
    QPointF offset;
    std::optional<QString> highlightedNodeId;
    GraphColorScheme colorScheme;
    LabelMode labelMode = LabelMode::important;
    int labelThreshold = 3;
    NodeColorMode colorMode = NodeColorMode::uniform;
    GraphNodeShape nodeShape = GraphNodeShape::dot;
    GraphEdgeStyle edgeStyle = GraphEdgeStyle::followShape;
    QSet<QString> pinnedNodeIds;
    std::shared_ptr<const EdgeBundles> edgeBundles;  // only while bundling is on
    QSet<QString> highlightedNeighborIds;
    double highlightProgress = 0;
    QString searchQuery;
    QSet<QString> searchResultIds;
    std::optional<QString> activeSearchResultId;
    QSet<QString> dimmedNodeIds;
    // The layout still moves the nodes: a kept edge layer is drawn at half resolution, as it is
    // drawn again at nearly every frame; a settled frame draws it in full.
    bool layoutRunning = false;
    // While the layout runs: edges drawn elsewhere for the newest places they had, blitted and
    // placed by the camera in place of drawing them in this frame (of this pixel ratio only; one
    // of another size is placed as it was, with paper where it does not reach).
    std::shared_ptr<const GraphEdgeImage> edgeImage;
    // The frame puts down its paper itself (the view paints opaque): skipped where an opaque
    // layer covers the frame.
    bool paintsPaper = false;
};

// Placed label boxes in graph units, found through a grid of cells.
class LabelBoxes {
public:
    bool collides(const QRectF& box) const;
    void add(const QRectF& box);
    const std::vector<QRectF>& boxes() const { return boxes_; }

private:
    static constexpr double kCell = 64;
    static qint64 cellKey(int cx, int cy) { return (qint64(cx) << 32) ^ qint64(quint32(cy)); }
    std::vector<QRectF> boxes_;
    QHash<qint64, std::vector<int>> cells_;
};

class GraphPainter {
public:
    // A label drawn, in placing order: node id, offset from its centre (graph units), the text
    // drawn and where, in view pixels.
    struct PlacedLabel {
        QString nodeId;
        QPointF offset;
        QString text;
        QRectF rect;
    };
    explicit GraphPainter(GraphPainterInputs inputs, GraphTextCache* cache = nullptr);

    void paint(QPainter& painter, const QSizeF& size);
    bool shouldRepaint(const GraphPainter& old) const;
    // The edge layer a kept cache draws for these inputs (at half resolution while the layout
    // runs), transparent elsewhere. Reads fonts only through the cache's pill widths: with them
    // measured it may run off the GUI thread, on its own cache and inputs.
    static QImage renderEdgeLayer(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size,
                                  double ratio);
    // The nodes and labels a frame of this size and pixel ratio draws over its edges, recorded
    // through the kept cache (titles shaped and inked here) to be replayed elsewhere. False when
    // some of it cannot be recorded (it would draw text itself).
    static bool recordNodes(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size, double ratio,
                            GraphDrawOps& ops);
    static void replay(QPainter& painter, const GraphDrawOps& ops);
    // The whole frame of these inputs (their edge image aside) drawn into `frame`, whose image is
    // reused when it has the size: on the paper, with its nodes, marked with the camera, size and
    // ratio, so that a later frame can show it as it shows a worker's layer.
    static void paintFrame(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size, double ratio,
                           GraphEdgeImage& frame, std::vector<PlacedLabel>* labels = nullptr);

    const GraphPainterInputs& inputs() const { return in_; }
    const std::vector<PlacedLabel>& placedLabels() const { return placed_; }

    // The offset of a label from its node's centre to its top centre (graph units), against the
    // placed boxes; none when every place around the node is taken. Gaps and boxes are in
    // screen pixels at the zoom drawn; lineHeight is the label's line in pixels.
    static std::optional<QPointF> findLabelPosition(const GraphNode& node, const LabelBoxes& boxes, double scale = 1,
                                                    double lineHeight = 14);
    // A label's text is cut to this many pixels.
    static constexpr double kLabelWidthPx = 90;
    double nodeEmphasis(const GraphNode& node) const;

    static QColor adjustBrightness(const QColor& color, double delta);
    static double relativeLuminance(const QColor& color);
    // The contrast ratio of two opaque colours (WCAG 2), 1 to 21.
    static double contrastRatio(const QColor& a, const QColor& b);
    static constexpr double kDimmedContrast = 1.6;

private:
    struct Ink {
        QColor text;
        QColor halo;
    };
    QPointF toView(double x, double y) const { return QPointF(x * in_.scale + in_.offset.x(), y * in_.scale + in_.offset.y()); }
    bool searchActive() const { return !in_.searchQuery.isEmpty(); }
    bool highlightActive() const { return in_.highlightProgress > 0 && in_.highlightedNodeId.has_value(); }
    bool isHighlighted(const GraphNode& n) const { return in_.highlightedNodeId && *in_.highlightedNodeId == n.id; }
    bool isActiveResult(const GraphNode& n) const { return in_.activeSearchResultId && *in_.activeSearchResultId == n.id; }
    bool isResult(const GraphNode& n) const { return in_.searchResultIds.contains(n.id); }

    void buildPillCache();
    // Whether this frame may use the view's kept layers: a kept cache, painted unscaled with a size.
    bool layered(const QPainter& p, const QSizeF& size) const;
    // Whether this frame copies an opaque layer over all of it (its margins filled by the copy).
    bool coveredByLayer(const QPainter& p, const QSizeF& size) const;
    // True when it blitted a layer that holds the nodes and labels too.
    bool drawEdges(QPainter& p, const QSizeF& size);
    // Draws the edges into `image` (sized here) as the kept layer holds them.
    void renderEdgesInto(QImage& image, const QSizeF& size, double ratio);
    // hairlineShare: the share of its opacity a one-pixel line takes for each pixel of width.
    void drawEdgesDirect(QPainter& p, const QSizeF& size, double hairlineShare = 1);
    // Whether the kept edge layer still shows this frame's edges within a pixel.
    bool edgeLayerHolds(const GraphTextCache::EdgeLayer& layer, const QSizeF& size, double ratio) const;
    void markEdgeLayer(GraphTextCache::EdgeLayer& layer, const QSizeF& size, double ratio) const;
    void drawNodes(QPainter& p, const QSizeF& size);
    void drawNode(QPainter& p, const GraphNode& n);
    void drawPillNode(QPainter& p, const GraphNode& n, const QColor& base, double e);
    void drawPinBadge(QPainter& p, const QPointF& centreView);
    void drawLabels(QPainter& p);
    void drawLabel(QPainter& p, const GraphNode& n, bool failsSearch, bool activeResult, bool result, double o,
                   const QPointF& offset, LabelBoxes& boxes);
    Ink labelInk(const QColor& background, double opacity) const;
    // A dimmed node's opacity: the least from 0.08 up at which its colour over the paper stands
    // kDimmedContrast apart from the paper, at most 0.4 (0.08 alone vanished on dark paper).
    double dimmedOpacity(const QColor& base);
    // The ink of a pill's title: for the pill's colour; for a dimmed pill, for its faint colour
    // over the paper, and with at least 4.5:1 against it (its smoothed edges reach less).
    Ink pillInk(const QColor& base, double opacity, bool dimmed) const;
    void drawInkedText(QPainter& p, const GraphTextCache::Shaped& text, const QPointF& topLeft, const Ink& ink);
    double boundaryDist(const GraphNode& n, double ux, double uy) const;
    static void drawOp(QPainter& painter, const GraphDrawOp& op);
    // Draws, or records while recording.
    void put(QPainter& p, GraphDrawOp op);
    void putImage(QPainter& p, const QPointF& at, const QImage& image, double opacity);
    void putEllipse(QPainter& p, const QPointF& c, double rx, double ry, const QPen& pen, const QBrush& brush);
    void putRoundedRect(QPainter& p, const QRectF& rect, double rx, double ry, const QPen& pen, const QBrush& brush);

    GraphPainterInputs in_;
    GraphTextCache* cache_;
    std::unique_ptr<GraphTextCache> ownCache_;
    bool isDark_;
    QColor nodeColor_, nodeCurrentColor_, searchMatchColor_, edgeColor_, edgeCurrentColor_;
    QHash<QString, QRectF> pillCache_;  // graph units
    QHash<QRgb, double> dimmedOpacities_;
    std::vector<PlacedLabel> placed_;
    bool surfaceLight_ = true;     // a label's ink is worked out for the paper, once a frame
    GraphDrawOps* ops_ = nullptr;  // recording
    bool unrecordable_ = false;
};

// What the labels of a frame show: how many are drawn, how many titles they cut short (beyond
// the fixed cut of long titles), how many overlap another by more than a pixel each way.
struct GraphLabelSummary {
    int drawn = 0;
    int cut = 0;
    int overlapping = 0;
};
GraphLabelSummary summarizeLabels(const GraphData& graph, const std::vector<GraphPainter::PlacedLabel>& labels);

}  // namespace skerrow
