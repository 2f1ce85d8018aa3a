#pragma once

// The tag map's arithmetic, free of widgets: its edges from the tag graph, box sizes, the grid
// of tags without links below the hierarchy, the content margin, fitting and centring
// transforms, the 250 ms ease, force-mode edge curves and their smooth paths and arrowheads, the
// focus set, the statistics and the search.

#include "core/layout/layout_types.h"
#include "core/tags/tag_graph.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QSizeF>
#include <QTransform>
#include <optional>
#include <utility>

namespace skerrow::tagmap {

constexpr double kNodeHeight = 20;
constexpr double kMargin = 200;

// Parent → child: each live tag's live manual parents, then its pending and active inferred
// parents that are live and not manual; one edge per (parent, child).
QList<LayoutRawEdge> collectEdges(const TagGraph& graph);

// A box for a name of this text width: width + 14 within 40 ... 200.
double nodeWidth(double textWidth);

struct SizedTag {
    QString id;
    double width = 0;
    double height = kNodeHeight;
};

// The hierarchy of the linked tags plus a grid of the others below it, centred under it.
LayoutResult layoutWithGrid(const LayoutResult& hierarchy, const QList<SizedTag>& isolated, double maxRowWidth);

// Where layout point (0, 0) lies on the canvas: 200 beyond the bounds' top left.
QPointF contentOffset(const QRectF& bounds);

// The transform that fits the bounds (plus 40 a side) into the viewport, scale 0.1 ... 1.5.
std::optional<QTransform> fitTransform(const QRectF& bounds, const QSizeF& viewport);
// The transform that puts a layout point in the middle of the viewport at the given zoom.
QTransform centreTransform(const QPointF& point, const QRectF& bounds, const QSizeF& viewport, double zoom);
// The largest scale on any axis.
double zoomOf(const QTransform& t);

// The cubic Bézier ease (0.215, 0.61), (0.355, 1.0) at t in [0, 1].
double easeOutCubic(double t);
// start + (target − start) × e, entry by entry.
QTransform lerpTransform(const QTransform& start, const QTransform& target, double e);

// Force mode: each edge a bent quadratic curve from centre to centre, sampled at 15 points.
QList<LayoutRoutedEdge> forceEdges(const QList<LayoutRoutedEdge>& edges, const QHash<QString, QPointF>& positions);

QPainterPath smoothPath(const QList<QPointF>& points);
// The arrowhead's triangle at tip, pointing away from `from`; empty when they are closer than 1.
QPolygonF arrowhead(const QPointF& from, const QPointF& tip, double size);

// The focused tag, its manual and inferred parents and children, and their manual parents and
// children, in the order met; empty for a tag the graph does not hold.
QStringList relatedTags(const TagGraph& graph, const QString& tagId);

struct TagStats {
    int totalTags = 0;
    int rootTags = 0;
    double averageNotes = 0;
    int maxDepth = 0;
    QStringList orphanTags;
    QList<std::pair<QString, int>> overloadedTags;
    QList<std::pair<QString, int>> hotTags;
};
TagStats calculateStats(const TagGraph& graph, const QHash<QString, int>& noteCounts);

// Ids of the live tags whose name contains the text, ignoring case; none for an empty text.
QStringList searchTags(const TagGraph& graph, const QString& text);

}  // namespace skerrow::tagmap
