#pragma once

// What block drag needs to know of the editor's layout, all in global coordinates: the
// editor's box, a block's box, the block at a height, the body's blocks, the texts of the
// ghost and the editor's scroll position. The rich editor implements it over its view.

#include "core/editor/model/nodes.h"

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow::rich {

struct BlockDragHit {
    QString nodeId;
    QRectF rect;  // global
};

class BlockDragLayoutProvider {
public:
    virtual ~BlockDragLayoutProvider() = default;
    // Where the text starts right of the editor's left edge, and how wide it runs.
    virtual double contentLeftOffset() const = 0;
    virtual double contentAreaWidth() const = 0;
    virtual std::optional<QRectF> getEditorGlobalRect() const = 0;
    virtual std::optional<QRectF> getNodeGlobalRect(const QString& nodeId) const = 0;
    // The body block nearest to the global height (none over the header, the footer or nothing).
    virtual std::optional<BlockDragHit> hitTestNodeAtGlobalY(double globalY) const = 0;
    // The document's node ids without the virtual header and footer, in order.
    virtual std::vector<QString> getBodyNodeIds() const = 0;
    virtual QString getNodeTypeName(const QString& nodeId) const = 0;
    virtual QString getNodePreviewText(const QString& nodeId) const = 0;
    // The scroll position; none while the view has none.
    virtual std::optional<double> scrollOffset() const = 0;
    virtual double maxScrollExtent() const = 0;
    virtual void jumpScrollTo(double offset) = 0;
};

// The ghost's type name of a node: "Task", "H1".."H6", "Quote", "Paragraph", "List",
// "Image", "Table", "Collapsible", "Code", "Math", "Asset", "Diagram", "HR", "Ref", "Block".
QString blockDragTypeName(const kit::Node& node);
// A text node's text, its first 50 characters and "..." when longer; "" for other nodes.
QString blockDragPreviewText(const kit::Node& node);
inline constexpr int kBlockDragPreviewChars = 50;
// The text area's width while the editor has no laid-out box.
inline constexpr double kBlockDragDefaultContentWidth = 400;

}  // namespace skerrow::rich
