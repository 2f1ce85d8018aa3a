#include "core/graph/graph_edge_layer_worker.h"

#include <QPainter>
#include <cmath>

namespace skerrow {

std::shared_ptr<const GraphEdgeScene> GraphEdgeScene::make(const GraphPainterInputs& inputs, GraphTextCache& measured) {
    std::shared_ptr<GraphEdgeScene> scene(new GraphEdgeScene());
    scene->inputs_ = inputs;
    scene->inputs_.graphData.reset();
    scene->inputs_.edgeImage.reset();
    scene->inputs_.layoutRunning = true;
    scene->widths_ = std::make_shared<GraphTextCache>();
    if (const GraphData* g = inputs.graphData.get()) {
        scene->source_ = inputs.graphData;
        scene->nodes_ = g->nodes();
        scene->edges_ = g->edges();
        for (GraphEdge& e : scene->edges_) e.sourceNode = e.targetNode = nullptr;
        if (inputs.nodeShape == GraphNodeShape::pill) {
            for (const GraphNode& n : g->nodes()) measured.pillWidth(n.title);
            scene->widths_->copyPillWidths(measured);
        }
    }
    return scene;
}

GraphEdgeLayerWorker::Request GraphEdgeLayerWorker::requestFor(const GraphPainterInputs& in, GraphTextCache& cache,
                                                               const QSizeF& size, double ratio, bool withNodes) {
    Request r;
    if (in.graphData) {
        r.positions.reserve(in.graphData->nodes().size());
        for (const GraphNode& n : in.graphData->nodes()) r.positions.emplace_back(n.x, n.y);
    }
    r.scale = in.scale;
    r.offset = in.offset;
    r.highlightProgress = in.highlightProgress;
    r.size = size;
    r.ratio = ratio;
    if (!withNodes) return r;
    auto ops = std::make_shared<GraphDrawOps>();
    if (GraphPainter::recordNodes(in, cache, size, ratio, *ops)) r.nodes = std::move(ops);
    return r;
}

bool GraphEdgeScene::holds(const GraphPainterInputs& in) const {
    const GraphPainterInputs& s = inputs_;
    const GraphData* g = in.graphData.get();
    if (!g || source_.owner_before(in.graphData) || in.graphData.owner_before(source_) ||
        g->nodes().size() != nodes_.size() || g->edges().size() != edges_.size() ||
        in.colorScheme.dark != s.colorScheme.dark || in.colorScheme.surface != s.colorScheme.surface ||
        in.colorMode != s.colorMode || in.nodeShape != s.nodeShape || in.edgeStyle != s.edgeStyle ||
        in.edgeBundles != s.edgeBundles || in.highlightedNodeId != s.highlightedNodeId ||
        in.highlightedNeighborIds != s.highlightedNeighborIds || in.searchQuery != s.searchQuery ||
        in.searchResultIds != s.searchResultIds || in.dimmedNodeIds != s.dimmedNodeIds ||
        // What the recorded nodes show beyond the edges: a change is shown at once, not a frame late.
        in.pinnedNodeIds != s.pinnedNodeIds || in.activeSearchResultId != s.activeSearchResultId ||
        in.labelMode != s.labelMode || in.labelThreshold != s.labelThreshold)
        return false;
    const bool pills = in.nodeShape == GraphNodeShape::pill;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const GraphNode& a = g->nodes()[i];
        const GraphNode& b = nodes_[i];
        if (a.radius != b.radius || a.isCurrent != b.isCurrent || a.color != b.color || (pills && a.title != b.title))
            return false;
    }
    for (std::size_t i = 0; i < edges_.size(); ++i) {
        const GraphEdge& a = g->edges()[i];
        const GraphEdge& b = edges_[i];
        if (a.sameGroup != b.sameGroup) return false;
    }
    return true;
}

GraphEdgeLayerWorker::GraphEdgeLayerWorker(Mode mode) : mode_(mode) {
    if (mode_ == Mode::thread) thread_ = std::thread([this] { loop(); });
}

GraphEdgeLayerWorker::~GraphEdgeLayerWorker() { stop(); }

int GraphEdgeLayerWorker::setScene(std::shared_ptr<const GraphEdgeScene> scene) {
    std::shared_ptr<const GraphEdgeScene> replaced;
    std::shared_ptr<const GraphEdgeImage> dropped;
    std::lock_guard lock(mutex_);
    if (stopped_ || stopping_) return generation_;
    replaced = std::exchange(scene_, std::move(scene));
    dropped = std::move(finished_);
    pending_.reset();
    lastAsked_.reset();
    return ++generation_;
}

int GraphEdgeLayerWorker::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool GraphEdgeLayerWorker::request(int generation, Request request) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || stopping_ || generation != generation_ || !scene_ ||
            request.positions.size() != scene_->nodes().size() || request.size.isEmpty() || request.scale <= 0)
            return false;
        if (lastAsked_ && *lastAsked_ == request) return false;
        lastAsked_ = request;
        pending_ = std::move(request);
    }
    wake_.notify_all();
    return true;
}

std::shared_ptr<const GraphEdgeImage> GraphEdgeLayerWorker::take() {
    std::lock_guard lock(mutex_);
    if (!finished_ || finished_->generation != generation_) return nullptr;
    return std::exchange(finished_, nullptr);
}

bool GraphEdgeLayerWorker::idle() const {
    std::lock_guard lock(mutex_);
    return !stopped_ && !stopping_ && !pending_ && !drawing_;
}

bool GraphEdgeLayerWorker::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool GraphEdgeLayerWorker::isDrawing() const {
    std::lock_guard lock(mutex_);
    return drawing_;
}

int GraphEdgeLayerWorker::layersDrawn() const {
    std::lock_guard lock(mutex_);
    return layersDrawn_;
}

GraphEdgeImage GraphEdgeLayerWorker::draw(const GraphEdgeScene& scene, const Request& request, GraphTextCache& cache,
                                          std::shared_ptr<GraphData>& graph) {
    if (!graph) {
        graph = std::make_shared<GraphData>(scene.nodes(), scene.edges());
        // The copy's own rule would give the same radii; what was shown is what counts.
        for (std::size_t i = 0; i < graph->nodes().size(); ++i) graph->nodes()[i].radius = scene.nodes()[i].radius;
    }
    auto& nodes = graph->nodes();
    for (std::size_t i = 0; i < nodes.size() && i < request.positions.size(); ++i) {
        nodes[i].x = request.positions[i].x();
        nodes[i].y = request.positions[i].y();
    }
    GraphPainterInputs in = scene.inputs();
    in.graphData = graph;
    in.scale = request.scale;
    in.offset = request.offset;
    in.highlightProgress = request.highlightProgress;
    in.layoutRunning = true;
    GraphEdgeImage out;
    const QImage draft = GraphPainter::renderEdgeLayer(in, cache, request.size, request.ratio);
    // Smoothed up to the frame's pixels here, as a frame blits its own draft: a frame's smoothed
    // blit of a half-size layer was 2.5 ms, a plain one of a whole one 0.4.
    const QSize pixels(int(std::ceil(request.size.width() * request.ratio)),
                       int(std::ceil(request.size.height() * request.ratio)));
    out.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // On the paper, so that the frame copies it instead of blending it over its own.
    const QColor paper = in.colorScheme.surface;
    out.opaque = paper.alpha() == 255;
    out.image.fill(out.opaque ? paper : QColor(Qt::transparent));
    out.image.setDevicePixelRatio(request.ratio);
    if (!draft.isNull() || request.nodes) {
        QPainter p(&out.image);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (!draft.isNull()) p.drawImage(QRectF(QPointF(0, 0), request.size), draft);
        if (request.nodes) GraphPainter::replay(p, *request.nodes);
    }
    out.withNodes = request.nodes != nullptr;
    out.scale = request.scale;
    out.offset = request.offset;
    out.size = request.size;
    out.ratio = request.ratio;
    return out;
}

void GraphEdgeLayerWorker::drawPending(std::unique_lock<std::mutex>& lock) {
    if (!pending_ || !scene_) return;
    Request request = std::move(*pending_);
    pending_.reset();
    const int generation = generation_;
    std::shared_ptr<const GraphEdgeScene> scene = scene_;
    drawing_ = true;
    lock.unlock();
    if (scene != drawnScene_) {
        drawnScene_ = scene;
        cache_ = std::make_unique<GraphTextCache>(scene->pillWidths());  // its measured widths, no fonts here
        graph_.reset();
    }
    auto image = std::make_shared<GraphEdgeImage>(draw(*scene, request, *cache_, graph_));
    image->generation = generation;
    lock.lock();
    drawing_ = false;
    ++layersDrawn_;
    if (generation == generation_) finished_ = std::move(image);  // else a newer scene came meanwhile
}

void GraphEdgeLayerWorker::step() {
    std::unique_lock lock(mutex_);
    if (mode_ != Mode::stepped || stopped_) return;
    drawPending(lock);
}

void GraphEdgeLayerWorker::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!pending_) {
            wake_.wait(lock, [&] { return stopping_ || pending_.has_value(); });
            continue;
        }
        drawPending(lock);
    }
    // Freed on this thread, which drew with them.
    lock.unlock();
    graph_.reset();
    cache_.reset();
    drawnScene_.reset();
}

void GraphEdgeLayerWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stopped_ = true;
    finished_.reset();
    scene_.reset();
}

}  // namespace skerrow
