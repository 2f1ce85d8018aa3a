#include "core/layout/layered_layout_engine.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <vector>

namespace skerrow {

namespace {

// Dummies make the work grow with edges times layers: a dense graph of 200 nodes asked for
// 1.3 million, a long chain with random links for millions more (tens of seconds, and memory
// without end). Once this many are made, further long edges stay unsplit: they keep no points
// and do not steer the ordering. Graphs of the intended size use a few thousand at most.
constexpr int kMaxDummies = 20000;

template <typename T>
double median(std::vector<T> sorted) {
    if (sorted.empty()) return 0;
    const std::size_t n = sorted.size();
    if (n % 2 == 1) return double(sorted[n / 2]);
    return (double(sorted[n / 2 - 1]) + double(sorted[n / 2])) / 2;
}

void removeOnce(std::vector<int>& list, int value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) list.erase(it);
}

// Sorts a layer by the median position of each node's neighbours in the adjacent layer.
void reorderByMedian(std::vector<int>& layer, const std::vector<int>& positionInAdjacent,
                     const std::vector<std::vector<int>>& neighbours) {
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(layer.size());
    std::vector<int> positions;
    for (std::size_t i = 0; i < layer.size(); ++i) {
        positions.clear();
        for (int nb : neighbours[layer[i]])
            if (positionInAdjacent[nb] >= 0) positions.push_back(positionInAdjacent[nb]);
        double key = double(i);
        if (!positions.empty()) {
            std::sort(positions.begin(), positions.end());
            key = median(positions);
        }
        keyed.push_back({key, layer[i]});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < layer.size(); ++i) layer[i] = keyed[i].second;
}

}  // namespace

LayoutResult LayeredLayoutEngine::compute(const LayoutInput& input) const {
    if (input.nodes.isEmpty()) return {};
    QHash<QString, int> index;
    std::vector<QString> ids;
    std::vector<double> width, height;
    for (const LayoutNode& n : input.nodes) {
        auto it = index.constFind(n.id);
        if (it != index.constEnd()) {
            width[*it] = n.width;
            height[*it] = n.height;
            continue;
        }
        index.insert(n.id, int(ids.size()));
        ids.push_back(n.id);
        width.push_back(n.width);
        height.push_back(n.height);
    }
    const int realCount = int(ids.size());
    std::vector<std::vector<int>> succ(realCount), pred;
    for (const LayoutRawEdge& e : input.edges) {
        auto f = index.constFind(e.from), t = index.constFind(e.to);
        if (f == index.constEnd() || t == index.constEnd() || *f == *t) continue;
        succ[*f].push_back(*t);
    }

    // Break cycles: edges back to a node on the search stack are dropped.
    {
        enum : char { unvisited, onStack, finished };
        std::vector<char> state(realCount, unvisited);
        struct Frame {
            int node;
            std::size_t next;
        };
        std::vector<Frame> stack;
        for (int s = 0; s < realCount; ++s) {
            if (state[s] != unvisited) continue;
            state[s] = onStack;
            stack.push_back({s, 0});
            while (!stack.empty()) {
                Frame& top = stack.back();
                auto& list = succ[top.node];
                if (top.next < list.size()) {
                    const int c = list[top.next];
                    if (state[c] == onStack) {
                        list.erase(list.begin() + std::ptrdiff_t(top.next));
                    } else if (state[c] == unvisited) {
                        ++top.next;
                        state[c] = onStack;
                        stack.push_back({c, 0});
                    } else {
                        ++top.next;
                    }
                } else {
                    state[top.node] = finished;
                    stack.pop_back();
                }
            }
        }
    }
    pred.assign(realCount, {});
    for (int n = 0; n < realCount; ++n)
        for (int s : succ[n]) pred[s].push_back(n);

    // Layers by longest path in Kahn order.
    std::vector<int> layer(realCount, 0);
    {
        std::vector<int> remaining(realCount);
        std::deque<int> queue;
        for (int n = 0; n < realCount; ++n) {
            remaining[n] = int(pred[n].size());
            if (remaining[n] == 0) queue.push_back(n);
        }
        while (!queue.empty()) {
            const int n = queue.front();
            queue.pop_front();
            int l = 0;
            for (int p : pred[n]) l = std::max(l, layer[p] + 1);
            layer[n] = l;
            for (int s : succ[n])
                if (--remaining[s] == 0) queue.push_back(s);
        }
    }

    // Split edges that skip layers into chains of dummies.
    std::vector<char> dummy(realCount, 0);
    QHash<QPair<int, int>, std::vector<int>> chains;
    {
        std::vector<std::pair<int, int>> rawPairs;
        for (int n = 0; n < realCount; ++n)
            for (int s : succ[n]) rawPairs.push_back({n, s});
        int made = 0;
        for (const auto& [from, to] : rawPairs) {
            if (layer[to] - layer[from] <= 1) continue;
            if (made + (layer[to] - layer[from] - 1) > kMaxDummies) continue;
            made += layer[to] - layer[from] - 1;
            removeOnce(succ[from], to);
            removeOnce(pred[to], from);
            std::vector<int> chain;
            int prev = from;
            for (int l = layer[from] + 1; l < layer[to]; ++l) {
                const int d = int(width.size());
                width.push_back(0);
                height.push_back(0);
                layer.push_back(l);
                dummy.push_back(1);
                succ.emplace_back();
                pred.emplace_back();
                succ[prev].push_back(d);
                pred[d].push_back(prev);
                chain.push_back(d);
                prev = d;
            }
            succ[prev].push_back(to);
            pred[to].push_back(prev);
            chains.insert({from, to}, std::move(chain));
        }
    }
    const int total = int(width.size());

    const int layerCount = *std::max_element(layer.begin(), layer.end()) + 1;
    std::vector<std::vector<int>> layers(layerCount);
    for (int n = 0; n < total; ++n) layers[layer[n]].push_back(n);  // reals first, then dummies in creation order

    // Crossing reduction.
    std::vector<int> position(total, -1);
    auto numberLayer = [&](const std::vector<int>& l, bool on) {
        for (std::size_t i = 0; i < l.size(); ++i) position[l[i]] = on ? int(i) : -1;
    };
    for (int sweep = 0; sweep < options_.sweeps; ++sweep) {
        for (int l = 1; l < layerCount; ++l) {
            numberLayer(layers[l - 1], true);
            reorderByMedian(layers[l], position, pred);
            numberLayer(layers[l - 1], false);
        }
        for (int l = layerCount - 2; l >= 0; --l) {
            numberLayer(layers[l + 1], true);
            reorderByMedian(layers[l], position, succ);
            numberLayer(layers[l + 1], false);
        }
    }

    // x by medians, then refined upwards.
    std::vector<double> x(total, 0.0);
    {
        double left = 0;
        for (int n : layers[0]) {
            x[n] = left + width[n] / 2;
            left += width[n] + options_.nodeSpacing;
        }
    }
    std::vector<double> values;
    for (int l = 1; l < layerCount; ++l)
        for (int n : layers[l]) {
            if (pred[n].empty()) {
                x[n] = 0;
                continue;
            }
            values.clear();
            for (int p : pred[n]) values.push_back(x[p]);
            std::sort(values.begin(), values.end());
            x[n] = median(values);
        }
    for (int l = layerCount - 2; l >= 0; --l)
        for (int n : layers[l]) {
            if (succ[n].empty()) continue;
            values.clear();
            for (int s : succ[n]) values.push_back(x[s]);
            std::sort(values.begin(), values.end());
            x[n] = (x[n] + median(values)) / 2;
        }

    // Two packings of every layer; the mean of both.
    const double gap = options_.nodeSpacing;
    for (const auto& l : layers) {
        const std::size_t k = l.size();
        if (k == 0) continue;
        std::vector<double> leftPacked(k), rightPacked(k);
        double rightEdge = 0;
        for (std::size_t i = 0; i < k; ++i) {
            const int n = l[i];
            double leftEdge = x[n] - width[n] / 2;
            if (i > 0) leftEdge = std::max(leftEdge, rightEdge + gap);
            leftPacked[i] = leftEdge + width[n] / 2;
            rightEdge = leftEdge + width[n];
        }
        double nextLeft = 0;
        for (std::size_t j = k; j-- > 0;) {
            const int n = l[j];
            double leftEdge = x[n] - width[n] / 2;
            if (j + 1 < k) leftEdge = std::min(leftEdge, nextLeft - gap - width[n]);
            rightPacked[j] = leftEdge + width[n] / 2;
            nextLeft = leftEdge;
        }
        for (std::size_t i = 0; i < k; ++i) x[l[i]] = (leftPacked[i] + rightPacked[i]) / 2;
    }

    std::vector<double> y(total, 0.0);
    double sum = 0;
    for (const auto& l : layers) {
        double tallest = 0;
        for (int n : l) tallest = std::max(tallest, height[n]);
        if (tallest < 1) tallest = 8;
        for (int n : l) y[n] = sum + tallest / 2;
        sum += tallest + options_.layerSpacing;
    }

    LayoutResult result;
    bool any = false;
    for (int n = 0; n < realCount; ++n) {
        const QPointF c(x[n], y[n]);
        result.positions.insert(ids[n], c);
        const QRectF box = boxAround(c, width[n], height[n]);
        result.bounds = any ? QRectF(QPointF(std::min(result.bounds.left(), box.left()), std::min(result.bounds.top(), box.top())),
                                     QPointF(std::max(result.bounds.right(), box.right()), std::max(result.bounds.bottom(), box.bottom())))
                            : box;
        any = true;
    }
    for (const LayoutRawEdge& e : input.edges) {
        auto f = index.constFind(e.from), t = index.constFind(e.to);
        if (f == index.constEnd() || t == index.constEnd() || *f == *t) continue;
        LayoutRoutedEdge routed{e.from, e.to, {}, e.kind};
        auto chain = chains.constFind({*f, *t});
        if (chain != chains.constEnd())
            for (int d : *chain) routed.points.push_back(QPointF(x[d], y[d]));
        result.routedEdges.push_back(std::move(routed));
    }
    return result;
}

}  // namespace skerrow
