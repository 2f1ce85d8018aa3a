#pragma once

// The note graph's edge layer drawn on a thread of its own while the layout runs: the edges are
// most of a frame's cost, and a running layout moves its nodes every frame. The view hands it a
// scene (its own copy of the graph and the painter's inputs but for the camera, the places and
// the hover's fade), then for each frame the places it painted; the worker draws the newest of
// them into an image and the next frame blits it, placed by its camera. A new scene starts a new
// generation: requests and images of an earlier one are dropped. Under a test's clock (or when
// asked) nothing runs on a thread: step() draws on the caller's thread. The nodes and labels
// come recorded with each request (titles are shaped and inked on the GUI thread only) and are
// drawn over the edges, so a frame blits one image.

#include "core/graph/graph_data.h"
#include "core/graph/graph_painter.h"
#include "utils/app_api.h"

#include <QPointF>
#include <QSizeF>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace skerrow {

// What the edges of a generation are drawn from; never changed once made.
class SKERROW_APP_API GraphEdgeScene {
public:
    // A copy of the inputs' graph and of the inputs (their camera, places and fade come with
    // each request). Pill widths are measured here, on the caller's thread, through `measured`.
    static std::shared_ptr<const GraphEdgeScene> make(const GraphPainterInputs& inputs, GraphTextCache& measured);

    // Whether edges drawn from this scene still show these inputs' edges, places, camera and
    // fade aside: the same graph object and structure, the same titles, radii, colours, groups,
    // current note and styles, and for the nodes drawn on them the same pins, label rule and
    // active search result.
    bool holds(const GraphPainterInputs& inputs) const;

    const GraphPainterInputs& inputs() const { return inputs_; }
    const std::vector<GraphNode>& nodes() const { return nodes_; }
    const std::vector<GraphEdge>& edges() const { return edges_; }  // their node pointers are unset
    const GraphTextCache& pillWidths() const { return *widths_; }

private:
    GraphEdgeScene() = default;

    // The graph copied, by owner: a later graph at the same address is another one. Its node
    // and edge lists never change in place, only the fields compared.
    std::weak_ptr<const GraphData> source_;
    GraphPainterInputs inputs_;  // graphData unset
    std::vector<GraphNode> nodes_;
    std::vector<GraphEdge> edges_;
    std::shared_ptr<GraphTextCache> widths_;
};

class SKERROW_APP_API GraphEdgeLayerWorker {
public:
    enum class Mode { thread, stepped };

    struct Request {
        std::vector<QPointF> positions;  // by node of the scene's graph
        double scale = 1;
        QPointF offset;
        double highlightProgress = 0;
        QSizeF size;
        double ratio = 1;
        // The nodes and labels recorded for these places and camera, drawn over the edges; none:
        // the frame draws them itself.
        std::shared_ptr<const GraphDrawOps> nodes;
        // The same places, camera, fade and size, with nodes or without.
        friend bool operator==(const Request& a, const Request& b) {
            return a.positions == b.positions && a.scale == b.scale && a.offset == b.offset &&
                   a.highlightProgress == b.highlightProgress && a.size == b.size && a.ratio == b.ratio &&
                   bool(a.nodes) == bool(b.nodes);
        }
    };
    // A frame's request: the places of the inputs' graph, their camera and fade, and the nodes
    // and labels recorded through the frame's kept cache (on the caller's thread, which shapes
    // the titles); without them when not `withNodes`.
    static Request requestFor(const GraphPainterInputs& inputs, GraphTextCache& cache, const QSizeF& size, double ratio,
                              bool withNodes = true);

    explicit GraphEdgeLayerWorker(Mode mode = Mode::thread);
    ~GraphEdgeLayerWorker();
    GraphEdgeLayerWorker(const GraphEdgeLayerWorker&) = delete;
    GraphEdgeLayerWorker& operator=(const GraphEdgeLayerWorker&) = delete;

    Mode mode() const { return mode_; }
    // Replaces the scene (a drawing under way for the old one finishes and is dropped), drops
    // the pending request and the image not taken yet. Returns the new generation.
    int setScene(std::shared_ptr<const GraphEdgeScene> scene);
    int generation() const;
    // Asks for the edges at these places for that generation; the newest request replaces one
    // not started yet. False (nothing asked) for another generation, places of another graph,
    // or the request last asked.
    bool request(int generation, Request request);
    // Whether a request now would be started at once (none waits, none is being drawn): a frame
    // records its nodes for the worker only then, not for requests the next would replace.
    bool idle() const;
    // The newest image of the present generation not taken yet.
    std::shared_ptr<const GraphEdgeImage> take();
    // Draws the pending request on the calling thread (stepped mode only).
    void step();
    // Ends the thread, waiting for a drawing under way; the worker then takes no more work.
    void stop();
    bool isStopped() const;
    // Whether a drawing is under way (for tests).
    bool isDrawing() const;
    // Images drawn, over all generations, dropped ones too (for tests).
    int layersDrawn() const;

    // The layer for a request drawn straight on the calling thread (what the worker draws).
    static GraphEdgeImage draw(const GraphEdgeScene& scene, const Request& request, GraphTextCache& cache,
                               std::shared_ptr<GraphData>& graph);

private:
    void loop();
    // With the lock held on entry and exit: draws the pending request, the lock off meanwhile.
    void drawPending(std::unique_lock<std::mutex>& lock);

    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<const GraphEdgeScene> scene_;
    int generation_ = 0;
    std::optional<Request> pending_;
    std::optional<Request> lastAsked_;
    std::shared_ptr<const GraphEdgeImage> finished_;
    bool stopping_ = false;
    bool stopped_ = false;
    bool drawing_ = false;
    int layersDrawn_ = 0;
    // Only the drawing thread (the worker's, or step()'s caller) touches these.
    std::shared_ptr<const GraphEdgeScene> drawnScene_;
    std::unique_ptr<GraphTextCache> cache_;
    std::shared_ptr<GraphData> graph_;
    std::thread thread_;
};

}  // namespace skerrow
