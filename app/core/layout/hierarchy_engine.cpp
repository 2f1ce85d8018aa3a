#include "core/layout/hierarchy_engine.h"

#include <QHash>
#include <algorithm>
#include <deque>
#include <map>
#include <numeric>
#include <optional>

namespace skerrow {

namespace {

constexpr double kDummySize = 8;

struct Work {
    std::vector<QString> ids;  // nodes first (input order), then dummies (creation order)
    std::vector<double> w, h;
    std::vector<std::vector<int>> children, parents;
    std::vector<int> layer;
    int nodeCount = 0;
};

void removeOne(std::vector<int>& list, int value) {
    const auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end()) list.erase(it);
}

void assignLayers(Work& g) {
    const int n = g.nodeCount;
    std::vector<std::optional<int>> layer(n);
    std::vector<int> roots;
    for (int i = 0; i < n; ++i)
        if (g.parents[i].empty()) roots.push_back(i);
    if (roots.empty() && n > 0) {
        // Only a cycle has no root: the fewest parents first (the first of equals).
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (g.parents[i].size() < g.parents[best].size()) best = i;
        roots.push_back(best);
    }
    std::vector<int> visits(n, 0);
    std::deque<int> queue;
    for (int r : roots) {
        layer[r] = 0;
        queue.push_back(r);
    }
    while (!queue.empty()) {
        const int at = queue.front();
        queue.pop_front();
        const int L = layer[at].value_or(0);
        for (int c : g.children[at]) {
            layer[c] = std::max(layer[c].value_or(0), L + 1);
            if (++visits[c] == int(g.parents[c].size())) queue.push_back(c);
        }
    }
    g.layer.assign(n, 0);
    for (int i = 0; i < n; ++i) g.layer[i] = layer[i].value_or(0);
}

// Long edges through placeholders; chains keyed by (parent, child) in the order recorded.
std::map<std::pair<int, int>, std::vector<int>> insertDummies(Work& g) {
    struct Long {
        int from, to, span;
    };
    std::vector<Long> longs;
    for (int i = 0; i < g.nodeCount; ++i)
        for (int c : g.children[i]) {
            const int span = g.layer[c] - g.layer[i];
            if (span >= 2) longs.push_back({i, c, span});
        }
    std::map<std::pair<int, int>, std::vector<int>> chains;
    for (const Long& e : longs) {
        removeOne(g.children[e.from], e.to);
        removeOne(g.parents[e.to], e.from);
        int prev = e.from;
        std::vector<int> chain;
        for (int k = g.layer[e.from] + 1; k <= g.layer[e.from] + e.span - 1; ++k) {
            const int d = int(g.ids.size());
            g.ids.push_back(HierarchyEngine::dummyId(d - g.nodeCount));
            g.w.push_back(kDummySize);
            g.h.push_back(kDummySize);
            g.children.emplace_back();
            g.parents.emplace_back();
            g.layer.push_back(k);
            g.children[prev].push_back(d);
            g.parents[d].push_back(prev);
            chain.push_back(d);
            prev = d;
        }
        g.children[prev].push_back(e.to);
        g.parents[e.to].push_back(prev);
        chains[{e.from, e.to}] = std::move(chain);  // an edge given twice: the last chain is routed
    }
    return chains;
}

void reorderByBarycenter(std::vector<int>& layer, const std::vector<int>& fixed, const std::vector<std::vector<int>>& neighbours) {
    QHash<int, int> place;  // lookups only
    for (int i = 0; i < int(fixed.size()); ++i) place.insert(fixed[i], i);
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(layer.size());
    for (int i = 0; i < int(layer.size()); ++i) {
        double sum = 0;
        int count = 0;
        for (int nb : neighbours[layer[i]]) {
            const auto it = place.constFind(nb);
            if (it == place.constEnd()) continue;
            sum += *it;
            ++count;
        }
        keyed.emplace_back(count ? sum / count : double(i), layer[i]);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < int(layer.size()); ++i) layer[i] = keyed[i].second;
}

}  // namespace

std::vector<std::vector<int>> HierarchyEngine::splitIntoRows(const std::vector<double>& widths) const {
    std::vector<int> all(widths.size());
    std::iota(all.begin(), all.end(), 0);
    if (widths.empty()) return {{}};
    double total = 0;
    for (double w : widths) total += w;
    total += o_.nodeGap * double(widths.size() - 1);
    if (total <= o_.maxRowWidth) return {all};
    std::vector<std::vector<int>> rows;
    std::vector<int> row;
    double running = 0;
    for (int i : all) {
        running += widths[i] + (row.empty() ? 0 : o_.nodeGap);
        if (!row.empty() && running > o_.maxRowWidth) {
            rows.push_back(std::move(row));
            row = {i};
            running = widths[i];
        } else {
            row.push_back(i);
        }
    }
    rows.push_back(std::move(row));
    return rows;
}

LayoutResult HierarchyEngine::compute(const LayoutInput& input) const {
    LayoutResult result;
    if (input.nodes.isEmpty()) return result;
    Work g;
    QHash<QString, int> index;  // lookups only
    for (const LayoutNode& n : input.nodes) {
        const auto it = index.constFind(n.id);
        if (it != index.constEnd()) {
            // The later node's size, at the first one's place.
            g.w[*it] = n.width;
            g.h[*it] = n.height;
            continue;
        }
        index.insert(n.id, int(g.ids.size()));
        g.ids.push_back(n.id);
        g.w.push_back(n.width);
        g.h.push_back(n.height);
    }
    g.nodeCount = int(g.ids.size());
    g.children.assign(g.nodeCount, {});
    g.parents.assign(g.nodeCount, {});
    for (const LayoutRawEdge& e : input.edges) {
        const auto f = index.constFind(e.from);
        const auto t = index.constFind(e.to);
        if (f == index.constEnd() || t == index.constEnd()) continue;
        g.children[*f].push_back(*t);
        g.parents[*t].push_back(*f);
    }
    assignLayers(g);
    const auto chains = insertDummies(g);

    int top = 0;
    for (int l : g.layer) top = std::max(top, l);
    std::vector<std::vector<int>> layers(top + 1);
    for (int i = 0; i < int(g.ids.size()); ++i) layers[g.layer[i]].push_back(i);

    for (int sweep = 0; sweep < o_.crossingSweeps; ++sweep) {
        if (sweep % 2 == 0) {
            for (int j = 1; j <= top; ++j) reorderByBarycenter(layers[j], layers[j - 1], g.parents);
        } else {
            for (int j = top - 1; j >= 0; --j) reorderByBarycenter(layers[j], layers[j + 1], g.children);
        }
    }

    // Rows and the first placement.
    const int total = int(g.ids.size());
    std::vector<QPointF> pos(total);
    std::vector<bool> placed(total, false);
    std::vector<std::vector<std::vector<int>>> rowsOf(top + 1);
    double cursor = o_.marginY;
    for (int j = 0; j <= top; ++j) {
        std::vector<double> widths;
        for (int id : layers[j]) widths.push_back(g.w[id]);
        for (const std::vector<int>& r : splitIntoRows(widths)) {
            std::vector<int> row;
            for (int k : r) row.push_back(layers[j][k]);
            rowsOf[j].push_back(std::move(row));
        }
        for (int r = 0; r < int(rowsOf[j].size()); ++r) {
            double rowHeight = 0;
            for (int id : rowsOf[j][r]) rowHeight = std::max(rowHeight, g.h[id]);
            double x = o_.marginX;
            for (int id : rowsOf[j][r]) {
                pos[id] = QPointF(x + g.w[id] / 2, cursor + rowHeight / 2);
                placed[id] = true;
                x += g.w[id] + o_.nodeGap;
            }
            cursor += rowHeight;
            if (r + 1 < int(rowsOf[j].size())) cursor += o_.subRowGap;
        }
        cursor += o_.layerGap;
    }

    const auto resolve = [&](const std::vector<int>& row) {
        if (row.size() < 2) return;
        std::vector<int> sorted = row;
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) { return pos[a].x() < pos[b].x(); });
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const int prev = sorted[i - 1], id = sorted[i];
            const double least = pos[prev].x() + g.w[prev] / 2 + o_.nodeGap + g.w[id] / 2;
            if (pos[id].x() < least) pos[id].setX(least);
        }
        const double left = pos[sorted.front()].x();
        const double right = pos[sorted.back()].x();
        double sum = 0;
        int count = 0;
        for (int id : row) {
            sum += pos[id].x();
            ++count;
            for (int p : g.parents[id])
                if (placed[p]) {
                    sum += pos[p].x();
                    ++count;
                }
        }
        if (count == 0) return;
        const double shift = sum / count - (left + right) / 2;
        for (int id : row) pos[id].rx() += shift;
        const double edge = pos[sorted.front()].x() - g.w[sorted.front()] / 2;
        if (edge < o_.marginX)
            for (int id : row) pos[id].rx() += o_.marginX - edge;
    };
    const auto meanOf = [&](const std::vector<int>& list) -> std::optional<double> {
        double sum = 0;
        int count = 0;
        for (int k : list)
            if (placed[k]) {
                sum += pos[k].x();
                ++count;
            }
        return count ? std::optional<double>(sum / count) : std::nullopt;
    };
    for (int iteration = 0; iteration < 3; ++iteration) {
        for (int j = 1; j <= top; ++j) {
            for (int id : layers[j])
                if (!g.parents[id].empty())
                    if (const auto m = meanOf(g.parents[id])) pos[id].setX(*m);
            for (const auto& row : rowsOf[j]) resolve(row);
        }
        for (int j = top - 1; j >= 0; --j) {
            for (int id : layers[j])
                if (!g.children[id].empty())
                    if (const auto m = meanOf(g.children[id])) pos[id].setX(*m);
            for (const auto& row : rowsOf[j]) resolve(row);
        }
    }

    double left = 0, topY = 0, right = 0, bottom = 0;
    bool any = false;
    for (int i = 0; i < g.nodeCount; ++i) {
        if (!placed[i]) continue;
        const double l = pos[i].x() - g.w[i] / 2, t = pos[i].y() - g.h[i] / 2;
        const double r = pos[i].x() + g.w[i] / 2, b = pos[i].y() + g.h[i] / 2;
        if (!any) {
            left = l, topY = t, right = r, bottom = b;
            any = true;
        } else {
            left = std::min(left, l), topY = std::min(topY, t), right = std::max(right, r), bottom = std::max(bottom, b);
        }
    }
    if (!any) return result;
    const double mid = (left + right) / 2;
    if (std::abs(mid) > 1) {
        for (QPointF& p : pos) p.rx() -= mid;
        left -= mid;
        right -= mid;
    }
    for (const LayoutRawEdge& e : input.edges) {
        const auto f = index.constFind(e.from);
        const auto t = index.constFind(e.to);
        if (f == index.constEnd() || t == index.constEnd()) continue;
        LayoutRoutedEdge r{e.from, e.to, {}, e.kind};
        r.points << QPointF(pos[*f].x(), pos[*f].y() + g.h[*f] / 2);
        if (const auto c = chains.find({*f, *t}); c != chains.end())
            for (int d : c->second) r.points << pos[d];
        r.points << QPointF(pos[*t].x(), pos[*t].y() - g.h[*t] / 2);
        result.routedEdges << r;
    }
    for (int i = 0; i < g.nodeCount; ++i) result.positions.insert(g.ids[i], pos[i]);
    result.bounds = QRectF(QPointF(left, topY), QPointF(right, bottom));
    return result;
}

}  // namespace skerrow
