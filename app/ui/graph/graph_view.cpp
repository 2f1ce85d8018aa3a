#include "ui/graph/graph_view.h"

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "core/layout/edge_bundling.h"
#include "ui/graph/graph_info_card.h"
#include "ui/graph/graph_view_accessible.h"
#include "utils/log.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("GraphView");

QFile* probeFile() {
    static const std::unique_ptr<QFile> file = []() -> std::unique_ptr<QFile> {
        const QString path = qEnvironmentVariable("SKERROW_GRAPH_PROBE");
        if (path.isEmpty()) return nullptr;
        auto f = std::make_unique<QFile>(path);
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return nullptr;
        return f;
    }();
    return file.get();
}
}  // namespace

GraphView::GraphView(const GraphLinkSource* links, const GraphTagSource* tags, DerivedIndexEvents* events,
                     QWidget* parent)
    : QWidget(parent),
      links_(links),
      tags_(tags),
      events_(events),
      fade_([this](double v) {
                hoverFade_ = v;
                update();
            },
            [this] {
                // Another hover may have come while the fade ran out.
                if (hoverFade_ <= 0 && !hoveredNodeId_ && !focusedNodeId_) {
                    hoverNeighborIds_.clear();
                    update();
                }
            }),
      flight_([this](double t) { onFlight(t); }, nullptr) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    // The view puts down its own paper: while the layout runs a frame copies the edge worker's
    // layer, paper included, instead of the page's fill and a blend over it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    installGraphViewAccessibility();
    updateAccessibleName();
}

GraphView::~GraphView() {
    if (infoCard_) delete infoCard_.data();
    longPress_.stop();
    rebuildDebounce_.stop();
    tick_.stop();
    if (worker_) worker_->stop();  // waits for a tick under way
    if (edgeLayers_) edgeLayers_->stop();  // and for edges being drawn
    fade_.stop();
    flight_.stop();
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    releaseGraphNodeAccessibles(this);
}

void GraphView::updateAccessibleName() {
    setAccessibleName(localized(QStringLiteral("Note graph"), QStringLiteral("知识图谱")));
    const int nodes = graph_ ? int(graph_->nodes().size()) : 0;
    const int edges = graph_ ? int(graph_->edges().size()) : 0;
    setAccessibleDescription(nodes == 0 ? localized(QStringLiteral("No graph data"), QStringLiteral("暂无图谱数据"))
                                        : noteCountText(nodes) + localized(QStringLiteral(", "), QStringLiteral("，")) +
                                              localizedCount(edges, QStringLiteral("%1 link"),
                                                             QStringLiteral("%1 links"), QStringLiteral("%1 条链接"))
                                                  .arg(edges));
}

void GraphView::setInputs(GraphViewInputs next) {
    const GraphViewInputs old = std::exchange(inputs_, std::move(next));
    const bool first = graphBuilds_ == 0;
    if (first || old.notes != inputs_.notes || old.currentNoteId != inputs_.currentNoteId ||
        old.hideOrphans != inputs_.hideOrphans)
        buildGraphData();
    else if (old.colorMode != inputs_.colorMode && graph_) {
        std::vector<GraphNoteInput> none;
        assignNodeColors(*graph_, inputs_.notes ? *inputs_.notes : none, inputs_.colorMode);
    }
    if (!first && old.edgeBundling != inputs_.edgeBundling && !isAnimating_) recomputeBundling();
    if (!eventsConnection_ && events_ && links_ && links_->isInitialized())
        eventsConnection_ = connect(events_.data(), &DerivedIndexEvents::updates, this, &GraphView::onIndexEvent);
    updateAccessibleName();
    update();
}

void GraphView::assignColorsAndGroups() {
    static const std::vector<GraphNoteInput> none;
    const auto& notes = inputs_.notes ? *inputs_.notes : none;
    assignNodeColors(*graph_, notes, inputs_.colorMode);
    assignGroups(*graph_, notes, tags_);
    computeSameGroup(*graph_);
}

void GraphView::buildGraphData() {
    static const std::vector<GraphNoteInput> none;
    ++graphBuilds_;
    rebuildPending_ = false;
    std::shared_ptr<GraphData> fresh =
        skerrow::buildGraphData(inputs_.notes ? *inputs_.notes : none, links_, inputs_.currentNoteId, inputs_.hideOrphans);
    if (graph_ && sameGraphStructure(*graph_, *fresh)) {
        graph_->setCurrentNote(inputs_.currentNoteId);
        // A rename keeps the structure: the title is refreshed in place, and the pill with it.
        refreshTitles(*graph_, *fresh);
        assignColorsAndGroups();
        updateAccessibleName();
        notifyGraphNodesChanged(this);
        update();
        emit graphChanged();
        return;
    }
    if (hoveredNodeId_ && !fresh->getNode(*hoveredNodeId_)) setHovered(std::nullopt);
    if (focusedNodeId_ && !fresh->getNode(*focusedNodeId_)) setFocusedNode(std::nullopt);
    graph_ = std::move(fresh);
    placedTicks_ = -1;
    assignColorsAndGroups();
    updateAccessibleName();
    notifyGraphNodesChanged(this);
    if (!viewSize_.isEmpty()) scheduleInitializeLayout();
    update();
    emit graphChanged();
}

void GraphView::scheduleInitializeLayout() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    // After the frame that shows the new graph.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!layoutScheduled_) return;
            layoutScheduled_ = false;
            initializeLayout();
        },
        Qt::QueuedConnection);
}

void GraphView::initializeLayout() {
    if (!graph_ || viewSize_.isEmpty()) return;
    layoutStartMs_ = Clock::current().nowMs();
    // The previous run's places are the ones last shown.
    LayoutResult before;
    if (placedGraph_)
        for (const GraphNode& n : placedGraph_->nodes()) before.positions.insert(n.id, QPointF(n.x, n.y));
    // A run that carries no node's place shows nothing until its first tick.
    firstTickPending_ = std::none_of(graph_->nodes().begin(), graph_->nodes().end(),
                                     [&](const GraphNode& n) { return before.positions.contains(n.id); });
    QHash<QString, QPointF> pins;
    for (auto it = pins_.constBegin(); it != pins_.constEnd(); ++it)
        if (graph_->getNode(it.key())) pins.insert(it.key(), it.value());
    pins_ = pins;
    std::unique_ptr<ForceSimulation> simulation = makeGraphSimulation(*graph_, inputs_.nodeShape, viewSize_, before, pins);
    simIndex_.clear();
    simIndex_.reserve(graph_->nodes().size());
    for (const GraphNode& n : graph_->nodes()) simIndex_.push_back(simulation->nodeIndex(n.id));
    // The start places, as a frame of the run would give them.
    GraphLayoutWorker::Frame first;
    first.positions.resize(std::size_t(simulation->nodeCount()));
    for (int i = 0; i < simulation->nodeCount(); ++i) first.positions[std::size_t(i)] = simulation->positionAt(i);
    placedGraph_ = graph_;
    applyFrame(first);
    placedTicks_ = 0;
    if (!worker_)
        worker_ = std::make_unique<GraphLayoutWorker>(
            graphTimingOnManualClock() ? GraphLayoutWorker::Mode::stepped : GraphLayoutWorker::Mode::thread, kGraphTickMs);
    // Frames of a layout run on its thread blit layers drawn on another; under a test's clock
    // each tick draws the layer asked for on this thread.
    if (!edgeLayers_)
        edgeLayers_ = std::make_unique<GraphEdgeLayerWorker>(worker_->mode() == GraphLayoutWorker::Mode::thread
                                                                 ? GraphEdgeLayerWorker::Mode::thread
                                                                 : GraphEdgeLayerWorker::Mode::stepped);
    // The worker ticks only while the view runs its frames.
    worker_->setRunning(false);
    runGeneration_ = worker_->start(std::move(simulation));
    worker_->setRunning(shouldRun());
    settle_.reset();
    lastDisplacement_ = 0;
    ++layoutRuns_;
    fitAfterLayout_ = true;
    startAnimation();
    update();
}

void GraphView::startAnimation() {
    if (isAnimating_) return;
    isAnimating_ = true;
    bundledPaths_.reset();
    layoutStartMs_ = Clock::current().nowMs();
    if (shouldRun()) {
        if (worker_) worker_->setRunning(true);
        tick_.start(kGraphTickMs, [this] { onTick(); });
    } else {
        pausedAtMs_ = layoutStartMs_;
    }
}

void GraphView::stopAnimation() {
    tick_.stop();
    if (worker_) worker_->setRunning(false);
    isAnimating_ = false;
    pausedAtMs_ = -1;
    // A settled frame draws everything in full itself (and is shown until a next run's first layer).
    edgeImage_.reset();
    edgeScene_.reset();
    if (edgeLayers_) edgeGeneration_ = edgeLayers_->setScene(nullptr);
}

void GraphView::syncEdgeScene(const GraphPainterInputs& in) {
    if (!edgeLayers_ || !in.layoutRunning || !in.graphData) return;
    // A graph no run has placed yet has no places to draw: the frames show what was shown until
    // its run starts.
    if (placedGraph_ != graph_) {
        if (edgeScene_) {
            edgeScene_.reset();
            edgeGeneration_ = edgeLayers_->setScene(nullptr);
            edgeImage_.reset();
        }
        return;
    }
    if (edgeScene_ && edgeScene_->holds(in)) return;
    edgeScene_ = GraphEdgeScene::make(in, textCache_);
    edgeGeneration_ = edgeLayers_->setScene(edgeScene_);
    // Drawn from what the frame no longer shows; the frames show the last image shown until the
    // new scene's first layer comes.
    edgeImage_.reset();
}

std::shared_ptr<const GraphEdgeImage> GraphView::imageToShow(double ratio) const {
    if (!isAnimating_) return nullptr;
    for (const auto& image : {edgeImage_, shown_})
        if (image && image->ratio == ratio && image->scale > 0 && !image->size.isEmpty()) return image;
    return nullptr;
}

bool GraphView::waitingForLayer() const { return isAnimating_ && edgeLayers_ && !edgeImage_ && shown_; }

void GraphView::requestEdgeLayer(const GraphPainterInputs& in, double ratio) {
    if (!edgeLayers_ || !in.layoutRunning || !edgeScene_ || !graph_) return;
    // Busy: the frame after its layer comes asks again, for the places it then shows.
    if (!edgeLayers_->idle()) return;
    // The nodes and labels are recorded here, where their titles are shaped, and drawn there;
    // but while a node is dragged the frames draw them, so that it keeps up with the pointer.
    edgeLayers_->request(edgeGeneration_, GraphEdgeLayerWorker::requestFor(in, textCache_, QSizeF(size()), ratio,
                                                                           !draggingNodeId_.has_value()));
}

void GraphView::onTick() {
    if (!worker_ || !graph_) {
        stopAnimation();
        return;
    }
    if (worker_->mode() == GraphLayoutWorker::Mode::stepped) worker_->step();
    // Edges the worker drew since the last frame are shown by the next one.
    if (edgeLayers_) {
        if (edgeLayers_->mode() == GraphEdgeLayerWorker::Mode::stepped) edgeLayers_->step();
        if (auto image = edgeLayers_->take()) {
            edgeImage_ = std::move(image);
            update();
        }
    }
    // A new scene (a hover, say) is seen here too, not at the next paint only. Until its first
    // layer comes the frames show the image last shown, which does not show the nodes' new
    // places: they are not painted for, and the layer is asked for here.
    if (edgeLayers_) syncEdgeScene(painterInputs());
    const bool waiting = waitingForLayer();
    // The newest places the worker has; a frame never waits for a tick.
    if (const auto frame = worker_->take()) {
        double moved = 0;
        for (const double d : frame->displacements) {
            settle_.observe(d);
            moved += d;
        }
        lastDisplacement_ = frame->lastDisplacement;
        applyFrame(*frame);
        if (placedGraph_ == graph_) placedTicks_ = frame->ticks;
        if (std::exchange(firstTickPending_, false)) {
            unpaintedMove_ = 0;
            if (!waiting) update();
            notifyViewChange();
        }
        // A settling layout moves its nodes by fractions of a pixel: the frame is painted again
        // once the moves since the last paint add up to a quarter pixel on screen, and when the
        // run ends.
        unpaintedMove_ += moved * scale_;
        if (!(unpaintedMove_ < 0.25)) {
            unpaintedMove_ = 0;
            if (!waiting) update();
            notifyViewChange();
        }
    }
    if (waiting) requestEdgeLayer(painterInputs(), devicePixelRatioF());  // for the places just taken
    const qint64 elapsed = Clock::current().nowMs() - layoutStartMs_;
    const bool settled = settle_.settled();
    if ((!settled || draggingNodeId_) && elapsed <= kGraphLayoutLimitMs) return;
    log::info(kTag, layoutDoneLine(settled, elapsed, lastDisplacement_));
    firstTickPending_ = false;
    labelReportDue_ = true;
    unpaintedMove_ = 0;
    update();
    notifyViewChange();
    stopAnimation();
    if (fitAfterLayout_) {
        fitToView();
        fitAfterLayout_ = false;
    }
    recomputeBundling();
}

void GraphView::applyFrame(const GraphLayoutWorker::Frame& frame) {
    // A frame places the graph its run was started for; a newer graph waits for its own run.
    if (!graph_ || placedGraph_ != graph_ || simIndex_.size() != graph_->nodes().size()) return;
    auto& nodes = graph_->nodes();
    for (std::size_t k = 0; k < nodes.size(); ++k)
        if (const int i = simIndex_[k]; i >= 0 && std::size_t(i) < frame.positions.size()) {
            nodes[k].x = frame.positions[std::size_t(i)].x();
            nodes[k].y = frame.positions[std::size_t(i)].y();
        }
    // The dragged node is where the pointer put it, even before the worker saw the move.
    if (draggingNodeId_)
        if (GraphNode* n = graph_->getNode(*draggingNodeId_); n && pins_.contains(n->id)) {
            const QPointF at = pins_.value(n->id);
            n->x = at.x();
            n->y = at.y();
        }
}

void GraphView::postToRun(std::function<void(ForceSimulation&)> change) {
    if (worker_) worker_->post(runGeneration_, std::move(change));
}

void GraphView::recomputeBundling() {
    if (!graph_ || !inputs_.edgeBundling) {
        if (bundledPaths_) {
            bundledPaths_.reset();
            update();
        }
        return;
    }
    QList<BundledEdgeInput> list;
    for (const GraphEdge& e : graph_->edges())
        if (e.sourceNode && e.targetNode)
            list << BundledEdgeInput{e.key(), QPointF(e.sourceNode->x, e.sourceNode->y),
                                     QPointF(e.targetNode->x, e.targetNode->y)};
    bundledPaths_ = std::make_shared<const EdgeBundles>(bundleEdges(list));
    update();
}

void GraphView::fitToView() {
    if (!graph_) return;
    if (const auto camera = fitCamera(*graph_, viewSize_)) flyTo(camera->offset, camera->scale);
}

void GraphView::flyTo(const QPointF& targetOffset, std::optional<double> targetScale) {
    flightFrom_ = GraphCamera{scale_, offset_};
    flightTo_ = GraphCamera{targetScale.value_or(scale_), targetOffset};
    flight_.run(0, 1, kGraphFlightMs);
    if (!shouldRun()) flight_.pause();
}

void GraphView::onFlight(double t) {
    offset_ = flightFrom_.offset + (flightTo_.offset - flightFrom_.offset) * t;
    scale_ = flightFrom_.scale + (flightTo_.scale - flightFrom_.scale) * t;
    update();
    notifyViewChange();
}

void GraphView::flyToPoint(const QPointF& graphPoint) {
    flyTo(centredOn(graphPoint, scale_, viewSize_).offset);
}

void GraphView::centerOnNode(const QString& id) {
    if (!graph_) return;
    if (const GraphNode* n = graph_->getNode(id)) flyToPoint(QPointF(n->x, n->y));
}

void GraphView::centerOnCurrentNote() {
    if (inputs_.currentNoteId) centerOnNode(*inputs_.currentNoteId);
}

void GraphView::resetView() { flyTo(QPointF(0, 0), 1.0); }

void GraphView::resetPins() {
    if (!worker_) return;
    pins_.clear();
    postToRun([](ForceSimulation& simulation) {
        for (const QString& id : simulation.pinnedNodeIds()) simulation.unpinNode(id);
        simulation.restart();
    });
    settle_.reset();
    fitAfterLayout_ = true;
    startAnimation();
    update();
}

bool GraphView::hasPinnedNodes() const { return !pins_.isEmpty(); }

void GraphView::notifyViewChange() {
    ++viewNotifier_;
    emit viewChanged(viewNotifier_);
}

void GraphView::onIndexEvent(const DerivedIndexEvent& event) {
    if (event.type == DerivedIndexEventType::rebuildStarted || event.type == DerivedIndexEventType::rebuildFailed) return;
    rebuildDebounce_.start(kGraphIndexDebounceMs, [this] {
        if (inputs_.refreshNotes) inputs_.notes = inputs_.refreshNotes();
        if (shouldRun())
            buildGraphData();
        else
            rebuildPending_ = true;  // built when the view shows again
    });
}

std::optional<QString> GraphView::hitTest(const QPointF& viewPoint) const {
    if (!graph_) return std::nullopt;
    const QPointF g = (viewPoint - offset_) / scale_;
    const auto& nodes = graph_->nodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (inputs_.nodeShape == GraphNodeShape::dot) {
            if (std::hypot(g.x() - it->x, g.y() - it->y) <= it->radius + 5) return it->id;
        } else if (std::abs(g.x() - it->x) <= 75 / scale_ && std::abs(g.y() - it->y) <= 16 / scale_) {
            return it->id;
        }
    }
    return std::nullopt;
}

QPointF GraphView::nodeViewCentre(const GraphNode& node) const {
    return QPointF(node.x * scale_ + offset_.x(), node.y * scale_ + offset_.y());
}

GraphPainterInputs GraphView::painterInputs() const {
    GraphPainterInputs in;
    in.graphData = graph_;
    in.scale = scale_;
    in.offset = offset_;
    in.highlightedNodeId = hoveredNodeId_ ? hoveredNodeId_ : focusedNodeId_;
    const QColor window = palette().color(QPalette::Window);
    in.colorScheme = GraphColorScheme{window.lightnessF() < 0.5, window};
    in.labelMode = inputs_.labelMode;
    in.labelThreshold = inputs_.labelThreshold;
    in.colorMode = inputs_.colorMode;
    in.nodeShape = inputs_.nodeShape;
    in.edgeStyle = inputs_.edgeStyle;
    for (auto it = pins_.constBegin(); it != pins_.constEnd(); ++it) in.pinnedNodeIds.insert(it.key());
    if (inputs_.edgeBundling) in.edgeBundles = bundledPaths_;
    in.highlightedNeighborIds = highlightNeighborIds();
    in.highlightProgress = hoverFade_;
    in.searchQuery = inputs_.searchQuery;
    in.searchResultIds = inputs_.searchResultIds;
    in.activeSearchResultId = inputs_.activeSearchResultId;
    in.dimmedNodeIds = inputs_.dimmedNodeIds;
    in.layoutRunning = isAnimating_;
    if (isAnimating_) in.edgeImage = edgeImage_;
    return in;
}

void GraphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!graph_ || graph_->isEmpty()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        QColor faint = ink;
        faint.setAlphaF(0.5f);
        const QPointF c(width() / 2.0, height() / 2.0 - 40);
        // A small scatter plot, 64 px.
        p.setPen(QPen(faint, 2));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(c.x() - 28, c.y() + 28), QPointF(c.x() + 28, c.y() + 28));
        p.drawLine(QPointF(c.x() - 28, c.y() + 28), QPointF(c.x() - 28, c.y() - 28));
        for (const QPointF d : {QPointF(-14, 10), QPointF(-2, -6), QPointF(10, 4), QPointF(18, -16)})
            p.drawEllipse(c + d, 4, 4);
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(ink);
        const QRectF line1(0, c.y() + 44, width(), 24);
        p.drawText(line1, Qt::AlignHCenter | Qt::AlignVCenter, localized(QStringLiteral("No graph data"), QStringLiteral("暂无图谱数据")));
        f.setPixelSize(13);
        f.setWeight(QFont::Normal);
        p.setFont(f);
        QColor muted = ink;
        muted.setAlphaF(0.7f);
        p.setPen(muted);
        p.drawText(QRectF(0, line1.bottom() + 6, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
                   localized(QStringLiteral("Use [[links]] in notes to build connections"),
                             QStringLiteral("在笔记中使用 [[链接]] 来建立关联")));
        return;
    }
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    const QSizeF frameSize(size());
    if (awaitingFirstPlaces()) {
        // Nothing a run has placed yet: the start places (or the origin) are no layout to show.
        // The image last shown stays, else bare paper.
        GraphPainterInputs in = painterInputs();
        if (shown_ && shown_->withNodes && shown_->ratio == ratio && p.transform().type() <= QTransform::TxTranslate) {
            in.layoutRunning = true;
            in.edgeImage = shown_;
            in.paintsPaper = true;
            GraphPainter painter(in, &textCache_);
            painter.paint(p, frameSize);
        } else {
            p.fillRect(rect(), in.colorScheme.surface);
        }
        reportFrame(false, false);
        return;
    }
    GraphPainterInputs in = painterInputs();
    syncEdgeScene(in);
    in.paintsPaper = true;
    // While the layout runs: the present scene's layer, else (a new scene's first layer is being
    // drawn) the image last shown, placed by the camera; a frame draws itself only when there is
    // none, the first of a graph's first run, and when settled.
    in.edgeImage = imageToShow(ratio);
    if (p.transform().type() > QTransform::TxTranslate) {
        // A scaled rendering of the view draws straight, as a scaled painter does, and is not kept.
        in.edgeImage.reset();
        GraphPainter painter(in, &textCache_);
        painter.paint(p, frameSize);
        ++framesDrawnInFull_;
        return;
    }
    if (in.edgeImage) {
        GraphPainter painter(in, &textCache_);
        painter.paint(p, frameSize);
        if (in.edgeImage != edgeImage_) ++keptFramesShown_;
        shown_ = in.edgeImage;
        reportFrame(true, false);
    } else {
        // Into an image that later frames may show again.
        if (shown_ == fullFrame_) shown_.reset();
        if (!fullFrame_ || fullFrame_.use_count() > 1) fullFrame_ = std::make_shared<GraphEdgeImage>();
        GraphPainter::paintFrame(in, textCache_, frameSize, ratio, *fullFrame_, &shownLabels_);
        ++framesDrawnInFull_;
        if (fullFrame_->opaque) p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(0, 0), fullFrame_->image);
        shown_ = fullFrame_;
        reportFrame(true, true);
    }
    requestEdgeLayer(in, ratio);
}

void GraphView::reportFrame(bool drawn, bool inFull) {
    const bool settledFrame = drawn && inFull && !isAnimating_ && !flight_.isRunning();
    if (settledFrame && labelReportDue_) {
        labelReportDue_ = false;
        reportLabels();
    }
    QFile* file = probeFile();
    if (!file) return;
    QJsonObject o{{QStringLiteral("frame"), ++probeFrames_},  {QStringLiteral("nodes"), drawn},
                  {QStringLiteral("ticks"), placedTicks_},    {QStringLiteral("inFull"), inFull},
                  {QStringLiteral("animating"), isAnimating_}, {QStringLiteral("scale"), scale_},
                  {QStringLiteral("count"), graph_ ? int(graph_->nodes().size()) : 0}};
    if (settledFrame) {
        QJsonArray labels;
        for (const GraphPainter::PlacedLabel& l : shownLabels_) {
            const GraphNode* n = graph_->getNode(l.nodeId);
            labels.append(QJsonObject{{QStringLiteral("title"), n ? n->title : QString()},
                                      {QStringLiteral("text"), l.text},
                                      {QStringLiteral("x"), l.rect.x()},
                                      {QStringLiteral("y"), l.rect.y()},
                                      {QStringLiteral("w"), l.rect.width()},
                                      {QStringLiteral("h"), l.rect.height()}});
        }
        o.insert(QStringLiteral("labels"), labels);
    }
    file->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    file->flush();
}

void GraphView::reportLabels() {
    if (!graph_) return;
    const GraphLabelSummary s = summarizeLabels(*graph_, shownLabels_);
    log::info(kTag, QStringLiteral("Labels at zoom %1: %2 drawn, %3 cut, %4 overlapping")
                        .arg(scale_, 0, 'f', 2)
                        .arg(s.drawn)
                        .arg(s.cut)
                        .arg(s.overlapping));
    if (QFile* file = probeFile()) {
        const QJsonObject o{{QStringLiteral("settled"), layoutRuns_}, {QStringLiteral("scale"), scale_},
                            {QStringLiteral("drawn"), s.drawn},       {QStringLiteral("cut"), s.cut},
                            {QStringLiteral("overlapping"), s.overlapping}};
        file->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        file->flush();
    }
}

bool GraphView::awaitingFirstPlaces() const {
    return graph_ && !graph_->isEmpty() && (placedGraph_ != graph_ || firstTickPending_);
}

void GraphView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSizeF next(event->size());
    if (next == viewSize_) return;
    viewSize_ = next;
    postToRun([w = next.width(), h = next.height()](ForceSimulation& simulation) { simulation.updateBoundary(w, h); });
    // Only a graph that no layout has placed yet is laid out on a resize.
    if (graph_ && !graph_->isEmpty() && graph_->nodes().front().x == 0 && graph_->nodes().front().y == 0 && !viewSize_.isEmpty())
        scheduleInitializeLayout();
}

bool GraphView::shouldRun() const {
    if (!isVisible()) return false;
    const QWidget* w = window();
    return !(w && (w->windowState() & Qt::WindowMinimized));
}

void GraphView::pauseAll() {
    if (tick_.isActive()) {
        tick_.stop();
        pausedAtMs_ = Clock::current().nowMs();
    }
    if (worker_) worker_->setRunning(false);
    fade_.pause();
    flight_.pause();
}

void GraphView::resumeAll() {
    if (!shouldRun()) return;
    if (isAnimating_ && !tick_.isActive()) {
        // The time limit counts the time shown only.
        if (pausedAtMs_ >= 0) layoutStartMs_ += Clock::current().nowMs() - pausedAtMs_;
        pausedAtMs_ = -1;
        if (worker_) worker_->setRunning(true);
        tick_.start(kGraphTickMs, [this] { onTick(); });
    }
    fade_.resume();
    flight_.resume();
    if (rebuildPending_) buildGraphData();
}

void GraphView::watchWindow() {
    QWidget* w = window();
    if (w == watchedWindow_ || w == this) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = w;
    if (w) w->installEventFilter(this);
}

void GraphView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    resumeAll();
}

void GraphView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pauseAll();
}

bool GraphView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        if (watchedWindow_->windowState() & Qt::WindowMinimized)
            pauseAll();
        else
            resumeAll();
    }
    return QWidget::eventFilter(watched, event);
}

void GraphView::runFade(double to) {
    fade_.run(hoverFade_, to, kGraphHoverFadeMs);
    if (!shouldRun()) fade_.pause();
}

void GraphView::setHovered(const std::optional<QString>& id) {
    if (id == hoveredNodeId_) return;
    const std::optional<QString> prev = std::exchange(hoveredNodeId_, id);
    setCursor(id ? Qt::PointingHandCursor : Qt::OpenHandCursor);
    if (!prev && id) {
        hoverNeighborIds_ = graph_ ? graph_->getConnectedNodeIds(*id) : QSet<QString>();
        hoverFade_ = 0;
        runFade(1);
    } else if (prev && !id) {
        if (focusedNodeId_)
            hoverNeighborIds_.clear();  // the fade stays up and now shows the focus
        else
            runFade(0);
    } else if (prev && id) {
        hoverNeighborIds_ = graph_ ? graph_->getConnectedNodeIds(*id) : QSet<QString>();
        if (!fade_.isRunning()) hoverFade_ = 1;
    }
    update();
}

void GraphView::setFocusedNode(const std::optional<QString>& id) {
    if (id) {
        focusedNodeId_ = id;
        focusNeighborIds_ = graph_ ? graph_->getConnectedNodeIds(*id) : QSet<QString>();
        if (!hoveredNodeId_) runFade(1);
    } else {
        focusedNodeId_.reset();
        focusNeighborIds_.clear();
        if (!hoveredNodeId_) runFade(0);
    }
    update();
}

bool GraphView::showInfoCardFor(const QString& id, const QPointF& windowPoint) {
    dismissInfoCard();
    if (!inputs_.notes || !window()) return false;
    const auto it = std::find_if(inputs_.notes->begin(), inputs_.notes->end(),
                                 [&](const GraphNoteInput& n) { return n.id == id; });
    if (it == inputs_.notes->end()) return false;
    const GraphNode* node = graph_ ? graph_->getNode(id) : nullptr;
    const QColor accent = node && node->color ? *node->color : palette().color(QPalette::Highlight);
    infoCard_ = new GraphInfoCard(*it, node ? node->outDegree : 0, node ? node->inDegree : 0, accent, window());
    infoCard_->placeAt(windowPoint);
    return true;
}

void GraphView::dismissInfoCard() {
    if (infoCard_) infoCard_->deleteLater();
    infoCard_.clear();
}

void GraphView::onTap(const QPointF& viewPoint) {
    dismissInfoCard();
    const auto id = hitTest(viewPoint);
    lastTapNodeId_ = id;
    if (id && id != focusedNodeId_) {
        setFocusedNode(id);
        centerOnNode(*id);
    } else if (focusedNodeId_) {
        setFocusedNode(std::nullopt);
    }
}

void GraphView::onLongPress() {
    if (!pressPoint_ || pressMoved_) return;
    const QPointF at = *pressPoint_;
    lastPanPoint_.reset();
    pressNodeId_.reset();
    pressPoint_.reset();
    dismissInfoCard();
    if (const auto id = hitTest(at)) showInfoCardFor(*id, mapTo(window(), at.toPoint()));
}

void GraphView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    flight_.stop();
    pressPoint_ = event->position();
    pressMoved_ = false;
    lastPanPoint_ = event->position();
    longPress_.start(kGraphLongPressMs, [this] { onLongPress(); });
    pressNodeId_ = hitTest(event->position());
    if (!pressNodeId_) setCursor(Qt::ClosedHandCursor);
}

void GraphView::beginNodeDrag(const QString& id) {
    if (!worker_ || !graph_) return;
    const GraphNode* node = graph_->getNode(id);
    if (!node) return;
    fitAfterLayout_ = false;
    draggingNodeId_ = id;
    pins_.insert(id, QPointF(node->x, node->y));
    // Layers with the nodes asked before the drag are not shown under it.
    edgeScene_.reset();
    bundledPaths_.reset();
    // A drag during a running layout leaves the run going; a settled one starts again.
    const bool again = !isAnimating_;
    postToRun([id, again](ForceSimulation& simulation) {
        simulation.startDrag(id);
        if (again) simulation.restart();
    });
    if (again) {
        settle_.reset();
        startAnimation();
    }
    update();
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
    if (lastPanPoint_ && (event->buttons() & Qt::LeftButton)) {
        if (pressPoint_ && !pressMoved_ && (event->position() - *pressPoint_).manhattanLength() > 4) {
            // Past the slop the press becomes a drag: of its node, or of the background.
            pressMoved_ = true;
            longPress_.stop();
            if (pressNodeId_) beginNodeDrag(*pressNodeId_);
        }
        if (!pressMoved_) return;
        const QPointF delta = event->position() - *lastPanPoint_;
        lastPanPoint_ = event->position();
        if (draggingNodeId_) {
            GraphNode* n = graph_ ? graph_->getNode(*draggingNodeId_) : nullptr;
            if (n && worker_) {
                const QPointF to(n->x + delta.x() / scale_, n->y + delta.y() / scale_);
                pins_.insert(n->id, to);
                postToRun([id = n->id, to](ForceSimulation& simulation) { simulation.updateDrag(id, to); });
                n->x = to.x();
                n->y = to.y();
                update();
            }
            return;
        }
        offset_ += delta;
        update();
        notifyViewChange();
        return;
    }
    setHovered(hitTest(event->position()));
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        longPress_.stop();
        const bool tap = pressPoint_ && !pressMoved_;
        const QPointF at = pressPoint_.value_or(event->position());
        if (draggingNodeId_) postToRun([](ForceSimulation& simulation) { simulation.endDrag(); });  // stays pinned where it was dropped
        pressNodeId_.reset();
        draggingNodeId_.reset();
        lastPanPoint_.reset();
        pressPoint_.reset();
        setCursor(hoveredNodeId_ ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        if (tap) onTap(at);
    }
    QWidget::mouseReleaseEvent(event);
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
    dismissInfoCard();
    if (const auto id = hitTest(event->pos())) showInfoCardFor(*id, mapTo(window(), event->pos()));
    event->accept();
}

void GraphView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    longPress_.stop();
    // The first click's focus flight may have moved the node from under the pointer already.
    auto id = hitTest(event->position());
    if (!id && lastTapNodeId_ && graph_ && graph_->getNode(*lastTapNodeId_)) id = lastTapNodeId_;
    if (id && inputs_.onNodeOpen) inputs_.onNodeOpen(*id);
}

void GraphView::wheelEvent(QWheelEvent* event) {
    flight_.stop();
    // Qt's positive angle is a turn away from the user, which scrolls up: zoom in.
    const double factor = event->angleDelta().y() < 0 ? 0.9 : 1.1;
    const double next = std::clamp(scale_ * factor, 0.05, 50.0);
    const QPointF pointer = event->position();
    const QPointF g = (pointer - offset_) / scale_;
    scale_ = next;
    offset_ = pointer - g * next;
    update();
    notifyViewChange();
    event->accept();
}

void GraphView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hoveredNodeId_) setHovered(std::nullopt);
}

}  // namespace skerrow
