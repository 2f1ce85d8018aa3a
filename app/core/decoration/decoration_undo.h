#pragma once

// What the decoration editing of a note needs beside the model: its undo history of
// changes, the z-order arithmetic, the anchor arithmetic over the editor's block geometry,
// and the clipboard form of one decoration ("skerrow-deco://" followed by its JSON).

#include "core/decoration/decoration.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

namespace skerrow {

// (none, new) an addition, (old, none) a removal, (old, new) an edit.
struct DecorationChange {
    std::optional<Decoration> before;
    std::optional<Decoration> after;
};

class DecorationUndoStack {
public:
    static constexpr int kMaxUndo = 100;
    // Appends, dropping the oldest beyond 100; the redo list empties.
    void push(DecorationChange change);
    std::optional<DecorationChange> popForUndo();
    std::optional<DecorationChange> popForRedo();
    void clear();
    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }
    int undoCount() const { return int(undo_.size()); }

private:
    QList<DecorationChange> undo_;
    QList<DecorationChange> redo_;
};

// Anchors from and to viewport points over the editor's blocks.
class DecorationAnchorResolver {
public:
    using BlockAtY = std::function<std::optional<QString>(double y)>;
    using BlockRect = std::function<std::optional<QRectF>(const QString& blockId)>;
    using ScrollOffset = std::function<double()>;

    // Rectangles are in document coordinates (viewport plus the scroll offset).
    DecorationAnchorResolver(BlockAtY blockAtY, BlockRect blockRect, ScrollOffset scroll)
        : blockAtY_(std::move(blockAtY)), blockRect_(std::move(blockRect)), scroll_(std::move(scroll)) {}

    // "after" the block under y (offsets from its bottom-left), else free at (x, y).
    DecorationAnchor anchorFromViewportPoint(double x, double y) const;
    std::optional<QPointF> viewportPointFromAnchor(const DecorationAnchor& anchor) const;
    std::optional<QPointF> measureVisualPositionInDocCoords(const Decoration& d) const;

private:
    BlockAtY blockAtY_;
    BlockRect blockRect_;
    ScrollOffset scroll_;
};

inline constexpr char kDecorationClipboardScheme[] = "skerrow-deco://";
QString decorationToClipboardText(const Decoration& d);
// None for text that is not a decoration or does not read as one.
std::optional<Decoration> decorationFromClipboardText(const QString& text);

}  // namespace skerrow
