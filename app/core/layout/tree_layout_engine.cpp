#include "core/layout/tree_layout_engine.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

namespace skerrow {

namespace {

// One laid-out tree, nodes by index into the input's node table.
struct TNode {
    int node;
    int depth;
    int parent;  // index into the TNode list, -1 for the root
    std::vector<int> children;
    double prelim = 0;
    double modifier = 0;
};

class TreeBuilder {
public:
    TreeBuilder(const std::vector<double>& widths, const std::vector<double>& heights,
                const std::vector<std::vector<int>>& childLists, const TreeLayoutOptions& options)
        : widths_(widths), heights_(heights), childLists_(childLists), options_(options) {}

    struct Placed {
        std::vector<std::pair<int, QPointF>> positions;  // node index, centre
        QRectF bounds;
    };

    // Lays out the tree under root; nodes already entered (a closing cycle link) are skipped.
    Placed layout(int root) {
        build(root);
        firstWalk();
        return secondWalk();
    }

    const std::vector<TNode>& nodes() const { return t_; }

private:
    void build(int root) {
        t_.clear();
        std::vector<char> entered(widths_.size(), 0);
        t_.push_back({root, 0, -1, {}});
        entered[root] = 1;
        // Depth first, children in list order.
        std::vector<int> stack{0};
        std::vector<int> order;
        while (!stack.empty()) {
            const int ti = stack.back();
            stack.pop_back();
            order.push_back(ti);
            const int node = t_[ti].node;
            std::vector<int> made;
            for (int c : childLists_[node]) {
                if (entered[c]) continue;
                entered[c] = 1;
                const int ci = int(t_.size());
                t_.push_back({c, t_[ti].depth + 1, ti, {}});
                t_[ti].children.push_back(ci);
                made.push_back(ci);
            }
            for (auto it = made.rbegin(); it != made.rend(); ++it) stack.push_back(*it);
        }
        preorder_ = order;
        // A pre-order that takes children right to left, reversed, is the
        // post-order with children left to right.
        postorder_.clear();
        std::vector<int> rl{0};
        while (!rl.empty()) {
            const int ti = rl.back();
            rl.pop_back();
            postorder_.push_back(ti);
            for (int c : t_[ti].children) rl.push_back(c);
        }
        std::reverse(postorder_.begin(), postorder_.end());
    }

    double width(int ti) const { return widths_[t_[ti].node]; }

    int leftSibling(int ti) const {
        const int p = t_[ti].parent;
        if (p < 0) return -1;
        const auto& sib = t_[p].children;
        const auto it = std::find(sib.begin(), sib.end(), ti);
        return it == sib.begin() ? -1 : *(it - 1);
    }

    // Per relative depth, the extreme edge of the subtree under ti.
    std::vector<double> contour(int ti, bool left) const {
        std::vector<double> out;
        std::vector<std::pair<int, double>> stack{{ti, 0.0}};
        const int base = t_[ti].depth;
        while (!stack.empty()) {
            const auto [n, offset] = stack.back();
            stack.pop_back();
            const std::size_t d = std::size_t(t_[n].depth - base);
            const double edge = left ? t_[n].prelim + offset - width(n) / 2 : t_[n].prelim + offset + width(n) / 2;
            if (out.size() <= d)
                out.push_back(edge);
            else
                out[d] = left ? std::min(out[d], edge) : std::max(out[d], edge);
            for (int c : t_[n].children) stack.push_back({c, offset + t_[n].modifier});
        }
        return out;
    }

    void apportion(int ti) {
        const int l = leftSibling(ti);
        if (l < 0) return;
        const std::vector<double> right = contour(l, false);
        const std::vector<double> left = contour(ti, true);
        const std::size_t depths = std::min(right.size(), left.size());
        double shift = -std::numeric_limits<double>::infinity();
        for (std::size_t d = 1; d < depths; ++d) shift = std::max(shift, right[d] + options_.subtreeSpacing - left[d]);
        if (shift > 0) {
            t_[ti].prelim += shift;
            t_[ti].modifier += shift;
        }
    }

    void firstWalk() {
        for (int ti : postorder_) {
            TNode& n = t_[ti];
            const int l = leftSibling(ti);
            if (n.children.empty()) {
                n.prelim = l < 0 ? 0 : t_[l].prelim + (width(l) + width(ti)) / 2 + options_.siblingSpacing;
                continue;
            }
            const double mid = (t_[n.children.front()].prelim + t_[n.children.back()].prelim) / 2;
            if (l < 0) {
                n.prelim = mid;
            } else {
                n.prelim = t_[l].prelim + (width(l) + width(ti)) / 2 + options_.siblingSpacing;
                n.modifier = n.prelim - mid;
                apportion(ti);
            }
        }
    }

    Placed secondWalk() {
        // Row heights per depth; depths whose nodes have no height get no row.
        std::vector<double> tallest;
        for (const TNode& n : t_) {
            if (tallest.size() <= std::size_t(n.depth)) tallest.resize(n.depth + 1, 0.0);
            tallest[n.depth] = std::max(tallest[n.depth], heights_[n.node]);
        }
        std::vector<double> rowY(tallest.size(), 0.0);
        double sum = 0;
        for (std::size_t d = 0; d < tallest.size(); ++d) {
            if (tallest[d] <= 0) continue;
            rowY[d] = sum + tallest[d] / 2;
            sum += tallest[d] + options_.levelSpacing;
        }
        Placed out;
        std::vector<double> offsets(t_.size(), 0.0);
        bool first = true;
        for (int ti : preorder_) {
            const TNode& n = t_[ti];
            const QPointF c(n.prelim + offsets[ti], rowY[n.depth]);
            for (int ch : n.children) offsets[ch] = offsets[ti] + n.modifier;
            out.positions.push_back({n.node, c});
            const QRectF box = boxAround(c, widths_[n.node], heights_[n.node]);
            out.bounds = first ? box : out.bounds.united(box);
            first = false;
        }
        return out;
    }

    const std::vector<double>& widths_;
    const std::vector<double>& heights_;
    const std::vector<std::vector<int>>& childLists_;
    const TreeLayoutOptions& options_;
    std::vector<TNode> t_;
    std::vector<int> preorder_;
    std::vector<int> postorder_;
};

// Unites two rectangles, treating a null one as empty (QRectF::united ignores zero-size boxes).
QRectF unite(const QRectF& a, const QRectF& b, bool& any) {
    if (!any) {
        any = true;
        return b;
    }
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

}  // namespace

LayoutResult TreeLayoutEngine::compute(const LayoutInput& input) const {
    if (input.nodes.isEmpty()) return {};
    return options_.direction == TreeDirection::horizontal ? computeHorizontal(input) : computeVertical(input);
}

LayoutResult TreeLayoutEngine::computeVertical(const LayoutInput& input) const {
    // Node table: a repeated id keeps its first place and its last size.
    QHash<QString, int> index;
    std::vector<QString> ids;
    std::vector<double> widths, heights;
    for (const LayoutNode& n : input.nodes) {
        auto it = index.constFind(n.id);
        if (it != index.constEnd()) {
            widths[*it] = n.width;
            heights[*it] = n.height;
            continue;
        }
        index.insert(n.id, int(ids.size()));
        ids.push_back(n.id);
        widths.push_back(n.width);
        heights.push_back(n.height);
    }
    const int count = int(ids.size());
    std::vector<std::vector<int>> children(count);
    std::vector<int> parent(count, -1);
    std::vector<std::pair<int, int>> validEdges;
    for (const LayoutRawEdge& e : input.edges) {
        auto f = index.constFind(e.from), t = index.constFind(e.to);
        if (f == index.constEnd() || t == index.constEnd() || *f == *t) continue;
        validEdges.push_back({*f, *t});
        if (parent[*t] < 0) {
            parent[*t] = *f;
            children[*f].push_back(*t);
        }
    }
    std::vector<int> roots;
    for (int i = 0; i < count; ++i)
        if (parent[i] < 0) roots.push_back(i);
    if (roots.empty()) roots.push_back(0);

    LayoutResult result;
    double cursor = 0;
    bool any = false;
    for (int root : roots) {
        TreeBuilder builder(widths, heights, children, options_);
        TreeBuilder::Placed placed = builder.layout(root);

        // Barycenter reordering of siblings, once per tree.
        const std::vector<TNode>& tn = builder.nodes();
        std::vector<int> treeIndexOf(count, -1);
        for (int i = 0; i < int(tn.size()); ++i) treeIndexOf[tn[i].node] = i;
        std::vector<double> firstX(count, 0.0);
        std::vector<char> placedHere(count, 0);
        for (const auto& [node, c] : placed.positions) {
            firstX[node] = c.x();
            placedHere[node] = 1;
        }
        // Subtree membership by pre-order intervals.
        std::vector<int> pre(tn.size()), end(tn.size());
        {
            int counter = 0;
            std::vector<std::pair<int, bool>> stack{{0, false}};
            while (!stack.empty()) {
                auto [ti, done] = stack.back();
                stack.pop_back();
                if (done) {
                    end[ti] = counter;
                    continue;
                }
                pre[ti] = counter++;
                stack.push_back({ti, true});
                for (auto it = tn[ti].children.rbegin(); it != tn[ti].children.rend(); ++it) stack.push_back({*it, false});
            }
        }
        QSet<quint64> treeLinks;
        auto key = [](int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); };
        for (const TNode& n : tn)
            if (n.parent >= 0) treeLinks.insert(key(tn[n.parent].node, n.node));
        std::vector<std::pair<int, int>> crossEdges;
        for (const auto& e : validEdges)
            if (!treeLinks.contains(key(e.first, e.second)) && placedHere[e.first] && placedHere[e.second])
                crossEdges.push_back(e);
        bool changed = false;
        if (!crossEdges.empty()) {
            std::vector<double> bary(count, 0.0);
            std::vector<char> baryDone(count, 0);
            auto barycenter = [&](int node) {
                if (baryDone[node]) return bary[node];
                const int ti = treeIndexOf[node];
                auto inside = [&](int other) {
                    const int oi = treeIndexOf[other];
                    return oi >= 0 && pre[oi] >= pre[ti] && pre[oi] < end[ti];
                };
                double sum = 0;
                int n = 0;
                for (const auto& [a, b] : crossEdges) {
                    const bool ia = inside(a), ib = inside(b);
                    if (ia == ib) continue;
                    sum += firstX[ia ? b : a];
                    ++n;
                }
                bary[node] = n ? sum / n : firstX[node];
                baryDone[node] = 1;
                return bary[node];
            };
            // Pre-order from the root, children in their new order.
            std::vector<int> stack{root};
            QSet<int> seen;
            while (!stack.empty()) {
                const int node = stack.back();
                stack.pop_back();
                if (seen.contains(node)) continue;
                seen.insert(node);
                std::vector<int>& kids = children[node];
                // Only the children that belong to this tree under this node.
                if (kids.size() >= 2) {
                    std::vector<int> before = kids;
                    std::stable_sort(kids.begin(), kids.end(),
                                     [&](int a, int b) { return barycenter(a) < barycenter(b); });
                    if (kids != before) changed = true;
                }
                for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                    if (treeIndexOf[*it] >= 0 && tn[treeIndexOf[*it]].parent >= 0 &&
                        tn[tn[treeIndexOf[*it]].parent].node == node)
                        stack.push_back(*it);
            }
        }
        if (changed) {
            TreeBuilder again(widths, heights, children, options_);
            placed = again.layout(root);
        }
        const double dx = cursor - placed.bounds.left();
        for (const auto& [node, c] : placed.positions) result.positions.insert(ids[node], c + QPointF(dx, 0));
        const QRectF shifted = placed.bounds.translated(dx, 0);
        result.bounds = unite(result.bounds, shifted, any);
        cursor = shifted.right() + options_.subtreeSpacing;
    }
    return result;
}

LayoutResult TreeLayoutEngine::computeHorizontal(const LayoutInput& input) const {
    LayoutInput turned = input;
    for (LayoutNode& n : turned.nodes) std::swap(n.width, n.height);
    const LayoutResult r = computeVertical(turned);
    LayoutResult out;
    for (auto it = r.positions.constBegin(); it != r.positions.constEnd(); ++it)
        out.positions.insert(it.key(), QPointF(it.value().y(), it.value().x()));
    out.bounds = QRectF(QPointF(r.bounds.top(), r.bounds.left()), QPointF(r.bounds.bottom(), r.bounds.right()));
    return out;
}

}  // namespace skerrow
