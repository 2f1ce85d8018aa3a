#pragma once

// The panels over the whiteboard: the selection toolbar beside the selected cards (clear of the
// host's chrome on the left and of the other cards' connection points), the edge panel in the
// lower right corner of the part of the board the window shows, and the minimap beneath it.
// The panels follow the board's ancestors as they move or resize (the note scrolls, the window
// changes). The board holds the selection; this holds the panels and where they stand.

#include "utils/app_api.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <optional>

class QObject;

namespace skerrow {

class CanvasEdgePropertyPanel;
class CanvasMinimap;
class CanvasSelectionToolbar;
class InfiniteCanvasWidget;

class SKERROW_APP_API InfiniteCanvasOverlays {
public:
    explicit InfiniteCanvasOverlays(InfiniteCanvasWidget& board) : w_(board) {}
    InfiniteCanvasOverlays(const InfiniteCanvasOverlays&) = delete;
    InfiniteCanvasOverlays& operator=(const InfiniteCanvasOverlays&) = delete;

    // The toolbar and the edge panel shown, filled and placed for the selection as it is now.
    void sync();
    // The minimap shown or hidden, placed and given the board as it now stands.
    void syncMinimap();
    // The edge panel placed again now and once the layouts the change set off have run.
    void queuePlacement();
    // An ancestor of the board moved or resized.
    void ancestorMoved();

    std::optional<QRectF> selectionScreenBounds() const;
    bool shouldShowToolbar() const;
    bool shouldShowEdgePanel() const;
    // The width of the host's chrome over the board's left edge: the toolbar keeps right of it.
    void setLeftChromeWidth(int width);
    int leftChromeWidth() const { return leftChromeWidth_; }

    CanvasSelectionToolbar* toolbar() const { return toolbar_; }
    CanvasEdgePropertyPanel* edgePanel() const { return edgePanel_; }
    CanvasMinimap* minimap() const;

private:
    void placeEdgePanel();
    void watchAncestors();

    InfiniteCanvasWidget& w_;
    int leftChromeWidth_ = 0;
    QPointer<CanvasSelectionToolbar> toolbar_;
    QPointer<CanvasEdgePropertyPanel> edgePanel_;
    QPointer<CanvasMinimap> minimap_;
    QList<QPointer<QObject>> watchedAncestors_;
    bool placementQueued_ = false;
};

}  // namespace skerrow
