#pragma once

// Paints every edge of a board in screen space: styles, colours, widths,
// dashes, arrow heads and labels, edges sharing a node side spread over it
// ("ports"), parallel orthogonal edges in channels, highlight states and the
// preview of an edge being dragged out of a node. Also the dot grid.

#include "core/layout/canvas_shape_path.h"
#include "models/canvas_data.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <memory>

namespace skerrow {

// The edge the user is dragging out of a node's connection handle.
struct EdgeDragPreview {
    ConnectionSide sourceSide = ConnectionSide::right;
    QPointF sourcePoint;   // board point of the handle
    QPointF currentPoint;  // board point of the pointer or of the snapped target's handle
    std::optional<QString> targetNodeId;
    std::optional<ConnectionSide> targetSide;
};

class CanvasEdgePainter {
public:
    struct Inputs {
        std::shared_ptr<const QList<CanvasEdge>> edges;
        std::function<const CanvasNode*(const QString&)> nodeLookup;
        double zoom = 1;
        QPointF pan;
        QColor edgeColor = QColor(0x55, 0x55, 0x55);
        QColor backgroundColor = Qt::white;
        std::shared_ptr<const QSet<QString>> selectedEdgeIds;
        std::optional<QString> hoveredEdgeId;
        std::optional<QString> hoveredNodeId;
        std::shared_ptr<const EdgeDragPreview> dragPreview;
        bool isExporting = false;
        std::optional<QString> defaultEdgeStyle;
        std::optional<QString> fontFamily;  // label font; the application font when absent
    };

    explicit CanvasEdgePainter(Inputs inputs) : in_(std::move(inputs)) {}

    void paint(QPainter& painter, const QSizeF& size);
    // Whether this painter draws differently from the old one (lists and sets by identity).
    bool shouldRepaint(const CanvasEdgePainter& old) const;

    // After paint(): the attachment point order and channel shifts it used.
    const QHash<QString, QStringList>& portMap() const { return portMap_; }
    const QHash<QString, double>& channelOffsets() const { return channelOffsets_; }

    // The look of one edge, for tests and hit feedback: width, colour (with opacity as alpha).
    struct EdgeLook {
        double width;
        QColor color;
        double opacity;
    };
    EdgeLook lookOf(const CanvasEdge& edge) const;
    // Screen end points and sides of an edge as painted; nothing when a node is missing.
    struct EdgeEnds {
        QPointF start, end;
        ConnectionSide startSide, endSide;
    };
    std::optional<EdgeEnds> endsOf(const CanvasEdge& edge) const;

    static std::optional<QColor> parseHexColor(const std::optional<QString>& text);
    // The sub-path from startCut to length - endCut of the path's first contour.
    static QPainterPath shortenPath(const QPainterPath& path, double startCut, double endCut);

private:
    struct Sides {
        ConnectionSide start, end;
    };
    Sides resolveSides(const CanvasEdge& e, const CanvasNode& from, const CanvasNode& to) const;
    QString styleOf(const CanvasEdge& e) const;
    QPointF toScreen(const QPointF& p) const { return p * in_.zoom + in_.pan; }
    QRectF rectToScreen(const QRectF& r) const;
    QPointF distributedPoint(const QRectF& rect, ConnectionSide side, int index, int count,
                             const std::optional<QString>& shape) const;
    void buildPortMap();
    void buildChannelMap();
    void paintEdge(QPainter& painter, const CanvasEdge& edge);
    void paintDragPreview(QPainter& painter, const EdgeDragPreview& preview);
    void drawDashedPath(QPainter& painter, const QPainterPath& path, const QPen& pen, double width);
    void paintLabel(QPainter& painter, const QPainterPath& path, const QString& label, const QColor& color,
                    double opacity);

    Inputs in_;
    QHash<QString, QStringList> portMap_;
    QHash<QString, double> channelOffsets_;
};

class CanvasGridPainter {
public:
    CanvasGridPainter(QPointF pan, double zoom, double spacing = 24, double dotRadius = 1, QColor dotColor = Qt::black)
        : pan_(pan), zoom_(zoom), spacing_(spacing), dotRadius_(dotRadius), dotColor_(dotColor) {}

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const CanvasGridPainter& old) const { return old.pan_ != pan_ || old.zoom_ != zoom_; }

    // The dots' radius and alpha at this zoom; nothing when no dots are drawn.
    std::optional<std::pair<double, double>> dotLook() const;

private:
    QPointF pan_;
    double zoom_;
    double spacing_;
    double dotRadius_;
    QColor dotColor_;
};

}  // namespace skerrow
