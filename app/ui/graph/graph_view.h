#pragma once

// The note graph view: builds the graph from the notes it is given and the link index, lays it
// out with the force simulation (on a thread of its own; each 16 ms frame takes its newest
// places) until it settles or 5 s pass, flies its camera,
// fades the hover highlight and draws through GraphPainter. Index updates are coalesced by a
// 500 ms debounce. Nothing ticks while the view is hidden or its window minimised; the run
// goes on when it shows again.

#include "core/graph/graph_building.h"
#include "core/graph/graph_edge_layer_worker.h"
#include "core/graph/graph_layout.h"
#include "core/graph/graph_layout_worker.h"
#include "core/graph/graph_painter.h"
#include "ui/graph/graph_info_card.h"
#include "ui/graph/graph_timing.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class DerivedIndexEvents;
struct DerivedIndexEvent;


struct GraphViewInputs {
    // A new list object rebuilds the graph (so does a new current note or orphan rule).
    std::shared_ptr<const std::vector<GraphNoteInput>> notes;
    // Reads the notes again before an index update rebuilds the graph (titles may have changed).
    std::function<std::shared_ptr<const std::vector<GraphNoteInput>>()> refreshNotes;
    std::optional<QString> currentNoteId;
    std::function<void(const QString&)> onNodeOpen;
    LabelMode labelMode = LabelMode::important;
    int labelThreshold = 3;
    bool hideOrphans = false;
    NodeColorMode colorMode = NodeColorMode::uniform;
    GraphNodeShape nodeShape = GraphNodeShape::dot;
    GraphEdgeStyle edgeStyle = GraphEdgeStyle::followShape;
    bool edgeBundling = false;
    QString searchQuery;
    QSet<QString> searchResultIds;
    std::optional<QString> activeSearchResultId;
    QSet<QString> dimmedNodeIds;
};

class SKERROW_APP_API GraphView : public QWidget {
    Q_OBJECT
public:
    // links, tags and events may be null (no index: no edges; no tags: no groups).
    GraphView(const GraphLinkSource* links, const GraphTagSource* tags, DerivedIndexEvents* events,
              QWidget* parent = nullptr);
    ~GraphView() override;

    void setInputs(GraphViewInputs inputs);
    const GraphViewInputs& inputs() const { return inputs_; }

    std::shared_ptr<GraphData> graphData() const { return graph_; }
    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    QSizeF viewSize() const { return viewSize_; }
    int viewNotifier() const { return viewNotifier_; }
    bool isAnimating() const { return isAnimating_; }
    bool isTicking() const { return tick_.isActive(); }
    // The layout's worker, once a layout ran.
    const GraphLayoutWorker* layoutWorker() const { return worker_.get(); }
    // The worker that draws the edges, nodes and labels while the layout runs, once a layout
    // ran: on its thread, or stepped with each frame's tick under a test's clock.
    const GraphEdgeLayerWorker* edgeLayerWorker() const { return edgeLayers_.get(); }
    // What the last frame showed, as an image: the worker's layer it blitted, or the frame it
    // drew in full. While the layout runs, a frame without a layer of the present scene shows it
    // again (placed by the camera) instead of drawing the graph itself.
    std::shared_ptr<const GraphEdgeImage> shownImage() const { return shown_; }
    // Frames that drew the graph themselves (a settled frame, or one with nothing to show), and
    // frames that showed an image of an earlier scene while its layer was drawn (for tests).
    int framesDrawnInFull() const { return framesDrawnInFull_; }
    int keptFramesShown() const { return keptFramesShown_; }
    bool flightRunning() const { return flight_.isRunning(); }
    double hoverFade() const { return hoverFade_; }
    std::optional<QString> hoveredNodeId() const { return hoveredNodeId_; }
    std::optional<QString> focusedNodeId() const { return focusedNodeId_; }
    // The highlighted node's neighbours (the hovered one, else the focused one).
    const QSet<QString>& highlightNeighborIds() const { return hoveredNodeId_ ? hoverNeighborIds_ : focusNeighborIds_; }
    std::optional<QString> draggingNodeId() const { return draggingNodeId_; }
    // The open info card, or null.
    GraphInfoCard* infoCard() const { return infoCard_; }
    const std::shared_ptr<const EdgeBundles>& bundledPaths() const { return bundledPaths_; }
    int layoutRuns() const { return layoutRuns_; }
    int graphBuilds() const { return graphBuilds_; }
    GraphTextCache& textCache() { return textCache_; }
    // The labels of the last frame the view drew itself (a settled one), in view pixels.
    const std::vector<GraphPainter::PlacedLabel>& shownLabels() const { return shownLabels_; }
    // Whether a graph's first run waits for its first tick: the frames show bare paper, not
    // the start places (or the origin, before a run).
    bool awaitingFirstPlaces() const;

    // Camera and layout operations the page uses.
    void flyToPoint(const QPointF& graphPoint);
    void centerOnNode(const QString& id);
    void centerOnCurrentNote();
    void resetView();
    void resetPins();
    bool hasPinnedNodes() const;

    // Sets or clears the focused node (a click does this).
    void setFocusedNode(const std::optional<QString>& id);
    // The info card of a node's note at a window point; false when the node has no note.
    bool showInfoCardFor(const QString& id, const QPointF& windowPoint);
    void dismissInfoCard();

    // The node under a view point, or none.
    std::optional<QString> hitTest(const QPointF& viewPoint) const;
    // A node's centre in view pixels.
    QPointF nodeViewCentre(const GraphNode& node) const;
    // The painter of the present state (what paintEvent draws; its edge image is the present
    // scene's newest layer, and a frame without one shows shownImage() instead).
    GraphPainterInputs painterInputs() const;

signals:
    void viewChanged(int notifier);
    // The graph data was built or refreshed (titles, colours).
    void graphChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildGraphData();
    void assignColorsAndGroups();
    void scheduleInitializeLayout();
    void initializeLayout();
    void startAnimation();
    void stopAnimation();
    void onTick();
    void applyFrame(const GraphLayoutWorker::Frame& frame);
    // Starts a new generation of edge layers when what the edges are drawn from changed.
    void syncEdgeScene(const GraphPainterInputs& in);
    // Asks the edge worker for the edges of the frame just painted.
    void requestEdgeLayer(const GraphPainterInputs& in, double ratio);
    // The image a frame of the running layout shows at that pixel ratio: the present scene's
    // newest layer, else what the last frame showed; none when the frame draws itself.
    std::shared_ptr<const GraphEdgeImage> imageToShow(double ratio) const;
    // Whether the frames show an earlier image while the present scene's first layer is drawn.
    bool waitingForLayer() const;
    void recomputeBundling();
    void fitToView();
    void flyTo(const QPointF& targetOffset, std::optional<double> targetScale = {});
    void onFlight(double t);
    void notifyViewChange();
    void onIndexEvent(const DerivedIndexEvent& event);
    void setHovered(const std::optional<QString>& id);
    void runFade(double to);
    bool shouldRun() const;
    void pauseAll();
    void resumeAll();
    void watchWindow();
    void updateAccessibleName();

    const GraphLinkSource* links_;
    const GraphTagSource* tags_;
    QPointer<DerivedIndexEvents> events_;
    QMetaObject::Connection eventsConnection_;
    GraphViewInputs inputs_;
    std::shared_ptr<GraphData> graph_;
    std::unique_ptr<GraphLayoutWorker> worker_;
    std::unique_ptr<GraphEdgeLayerWorker> edgeLayers_;
    std::shared_ptr<const GraphEdgeScene> edgeScene_;
    int edgeGeneration_ = 0;
    std::shared_ptr<const GraphEdgeImage> edgeImage_;  // the newest edges (and nodes) the worker drew
    std::shared_ptr<const GraphEdgeImage> shown_;      // what the last frame showed
    std::shared_ptr<GraphEdgeImage> fullFrame_;        // the image frames drawn in full go into
    int framesDrawnInFull_ = 0;
    int keptFramesShown_ = 0;
    int runGeneration_ = 0;  // the worker's generation of the present run
    std::shared_ptr<GraphData> placedGraph_;  // the graph the present run places
    QHash<QString, QPointF> pins_;  // nodes dropped by a drag, where they lie
    double lastDisplacement_ = 0;
    void postToRun(std::function<void(ForceSimulation&)> change);
    double unpaintedMove_ = 0;  // screen pixels the nodes moved since the last paint, at most
    std::vector<int> simIndex_;  // per graph node of placedGraph_, its simulation index (-1: none)
    GraphSettleRule settle_;
    double scale_ = 1;
    QPointF offset_;
    QSizeF viewSize_;
    int viewNotifier_ = 0;
    qint64 layoutStartMs_ = 0;
    qint64 pausedAtMs_ = -1;
    GraphPulse tick_;
    bool isAnimating_ = false;
    bool fitAfterLayout_ = true;
    bool layoutScheduled_ = false;
    bool rebuildPending_ = false;
    int layoutRuns_ = 0;
    int graphBuilds_ = 0;
    std::optional<QString> hoveredNodeId_;
    QSet<QString> hoverNeighborIds_;
    double hoverFade_ = 0;
    GraphTween fade_;
    std::shared_ptr<const EdgeBundles> bundledPaths_;
    GraphTween flight_;
    GraphCamera flightFrom_, flightTo_;
    Timer rebuildDebounce_;
    void onTap(const QPointF& viewPoint);
    void onLongPress();
    void beginNodeDrag(const QString& id);
    std::optional<QPointF> lastPanPoint_;
    std::optional<QPointF> pressPoint_;
    bool pressMoved_ = false;
    std::optional<QString> pressNodeId_;
    std::optional<QString> lastTapNodeId_;
    std::optional<QString> draggingNodeId_;
    std::optional<QString> focusedNodeId_;
    QSet<QString> focusNeighborIds_;
    Timer longPress_;
    QPointer<GraphInfoCard> infoCard_;
    QPointer<QWidget> watchedWindow_;
    GraphTextCache textCache_;
    bool firstTickPending_ = false;  // a run that carried no place waits for its first tick
    std::vector<GraphPainter::PlacedLabel> shownLabels_;
    bool labelReportDue_ = false;  // the settled view's labels are logged once per run
    int placedTicks_ = -1;  // the layout tick of the nodes' places: 0 the start places, -1 none
    int probeFrames_ = 0;
    // SKERROW_GRAPH_PROBE=file: every frame appended to it as a line of JSON (what it showed,
    // from which layout tick; a settled frame's labels), for checks from outside.
    void reportFrame(bool drawn, bool inFull);
    void reportLabels();
};

}  // namespace skerrow
