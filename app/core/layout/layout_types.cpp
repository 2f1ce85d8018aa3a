#include "core/layout/layout_types.h"

#include <QRegularExpression>
#include <QSet>

namespace skerrow {

QString layoutAlgorithmName(LayoutAlgorithm a) {
    switch (a) {
    case LayoutAlgorithm::autoSelect: return QStringLiteral("auto");
    case LayoutAlgorithm::tree: return QStringLiteral("tree");
    case LayoutAlgorithm::treeHorizontal: return QStringLiteral("treeHorizontal");
    case LayoutAlgorithm::layered: return QStringLiteral("layered");
    case LayoutAlgorithm::forceDirected: return QStringLiteral("forceDirected");
    }
    return {};
}

QString topologyKindName(TopologyKind k) {
    switch (k) {
    case TopologyKind::empty: return QStringLiteral("empty");
    case TopologyKind::tree: return QStringLiteral("tree");
    case TopologyKind::dag: return QStringLiteral("dag");
    case TopologyKind::cyclic: return QStringLiteral("cyclic");
    }
    return {};
}

QString canvasIntentName(CanvasIntent i) {
    static const char* names[] = {"mindmap", "hierarchy", "orgChart", "workflow", "process", "sequence", "flowchart",
                                  "timeline", "network", "relationships", "conceptMap", "diagram", "unknown"};
    return QString::fromLatin1(names[int(i)]);
}

QRectF boxAround(const QPointF& c, double width, double height) {
    return QRectF(c.x() - width / 2, c.y() - height / 2, width, height);
}

TopologyAnalysis TopologyDetector::analyze(const LayoutInput& input) {
    QStringList ids;
    ids.reserve(input.nodes.size());
    for (const auto& n : input.nodes) ids.push_back(n.id);
    QList<TopologyEdge> edges;
    edges.reserve(input.edges.size());
    for (const auto& e : input.edges) edges.push_back({e.from, e.to});
    return analyze(ids, edges);
}

TopologyAnalysis TopologyDetector::analyze(const QStringList& nodeIds, const QList<TopologyEdge>& edges) {
    TopologyAnalysis out;
    if (nodeIds.isEmpty()) return out;
    // Work on indices; a repeated id is one node.
    QHash<QString, int> index;
    QStringList ids;
    for (const QString& id : nodeIds)
        if (!index.contains(id)) {
            index.insert(id, int(ids.size()));
            ids.push_back(id);
        }
    const int n = int(ids.size());
    std::vector<std::vector<int>> children(n);
    std::vector<int> inDegree(n, 0);
    bool cycle = false;
    for (const auto& e : edges) {
        auto f = index.constFind(e.from), t = index.constFind(e.to);
        if (f == index.constEnd() || t == index.constEnd()) continue;
        if (*f == *t) {
            cycle = true;
            continue;
        }
        children[*f].push_back(*t);
        ++inDegree[*t];
    }
    if (!cycle) {
        enum : char { unvisited, onStack, finished };
        std::vector<char> state(n, unvisited);
        struct Frame {
            int node;
            std::size_t nextChild;
        };
        std::vector<Frame> stack;
        for (int s = 0; s < n && !cycle; ++s) {
            if (state[s] != unvisited) continue;
            state[s] = onStack;
            stack.push_back({s, 0});
            while (!stack.empty() && !cycle) {
                Frame& top = stack.back();
                if (top.nextChild < children[top.node].size()) {
                    const int c = children[top.node][top.nextChild++];
                    if (state[c] == onStack)
                        cycle = true;
                    else if (state[c] == unvisited) {
                        state[c] = onStack;
                        stack.push_back({c, 0});
                    }
                } else {
                    state[top.node] = finished;
                    stack.pop_back();
                }
            }
        }
    }
    std::vector<int> parent(n);
    for (int i = 0; i < n; ++i) parent[i] = i;
    auto find = [&](int x) {
        int root = x;
        while (parent[root] != root) root = parent[root];
        while (parent[x] != root) {
            const int next = parent[x];
            parent[x] = root;
            x = next;
        }
        return root;
    };
    for (int s = 0; s < n; ++s)
        for (int c : children[s]) {
            const int a = find(s), b = find(c);
            if (a != b) parent[a] = b;
        }
    QSet<int> roots;
    for (int i = 0; i < n; ++i) roots.insert(find(i));
    out.componentCount = int(roots.size());
    bool multiParent = false;
    for (int i = 0; i < n; ++i) {
        if (inDegree[i] == 0) out.rootIds.push_back(ids[i]);
        if (inDegree[i] > 1) multiParent = true;
    }
    out.hasCycle = cycle;
    if (cycle)
        out.kind = TopologyKind::cyclic;
    else if (out.rootIds.size() == 1 && out.componentCount == 1 && !multiParent)
        out.kind = TopologyKind::tree;
    else
        out.kind = TopologyKind::dag;
    return out;
}

CanvasIntent IntentLayoutRouter::parseIntent(const std::optional<QString>& text) {
    if (!text) return CanvasIntent::unknown;
    static const QRegularExpression runs(QStringLiteral("[\\s\\-]+"));
    const QString key = text->trimmed().toLower().replace(runs, QStringLiteral("_"));
    static const QHash<QString, CanvasIntent> table = {
        {"mindmap", CanvasIntent::mindmap},       {"mind_map", CanvasIntent::mindmap},
        {"hierarchy", CanvasIntent::hierarchy},   {"orgchart", CanvasIntent::orgChart},
        {"org_chart", CanvasIntent::orgChart},    {"workflow", CanvasIntent::workflow},
        {"process", CanvasIntent::process},       {"sequence", CanvasIntent::sequence},
        {"flowchart", CanvasIntent::flowchart},   {"flow_chart", CanvasIntent::flowchart},
        {"timeline", CanvasIntent::timeline},     {"network", CanvasIntent::network},
        {"relationships", CanvasIntent::relationships}, {"relationship", CanvasIntent::relationships},
        {"conceptmap", CanvasIntent::conceptMap}, {"concept_map", CanvasIntent::conceptMap},
        {"diagram", CanvasIntent::diagram},
    };
    return table.value(key, CanvasIntent::unknown);
}

IntentLayoutDecision IntentLayoutRouter::pick(CanvasIntent intent, const LayoutInput& input) {
    const TopologyAnalysis topo = TopologyDetector::analyze(input);
    const QString arrow = QStringLiteral(" \u2192 ");
    if (topo.kind == TopologyKind::empty) return {LayoutAlgorithm::autoSelect, QStringLiteral("empty graph") + arrow + "auto"};
    if (topo.kind == TopologyKind::cyclic)
        return {LayoutAlgorithm::forceDirected, QStringLiteral("intent=") + canvasIntentName(intent) +
                                                    ", topology=cyclic" + arrow + "forceDirected (topology override)"};
    LayoutAlgorithm algorithm = LayoutAlgorithm::autoSelect;
    QString ending;
    switch (intent) {
    case CanvasIntent::mindmap:
    case CanvasIntent::hierarchy:
    case CanvasIntent::orgChart:
        if (topo.kind == TopologyKind::dag) {
            algorithm = LayoutAlgorithm::layered;
            ending = QStringLiteral(" (topology override: tree engine requires pure tree)");
        } else {
            algorithm = LayoutAlgorithm::tree;
        }
        break;
    case CanvasIntent::workflow:
    case CanvasIntent::process:
    case CanvasIntent::sequence:
    case CanvasIntent::flowchart:
    case CanvasIntent::timeline: algorithm = LayoutAlgorithm::layered; break;
    case CanvasIntent::network:
    case CanvasIntent::relationships:
    case CanvasIntent::conceptMap: algorithm = LayoutAlgorithm::forceDirected; break;
    case CanvasIntent::diagram:
    case CanvasIntent::unknown: algorithm = LayoutAlgorithm::autoSelect; break;
    }
    return {algorithm, QStringLiteral("intent=") + canvasIntentName(intent) + ", topology=" +
                           topologyKindName(topo.kind) + arrow + layoutAlgorithmName(algorithm) + ending};
}

int IntentLayoutRouter::normalizeEdgeOrientation(QList<json::Object>& edges, const QHash<QString, QPointF>& positions,
                                                 LayoutAlgorithm algorithm) {
    if (algorithm != LayoutAlgorithm::tree && algorithm != LayoutAlgorithm::layered) return 0;
    int reversed = 0;
    for (json::Object& e : edges) {
        const std::optional<QString> from = json::optString(e, "from");
        const std::optional<QString> to = json::optString(e, "to");
        if (!from || !to || !positions.contains(*from) || !positions.contains(*to)) continue;
        const double fy = positions.value(*from).y(), ty = positions.value(*to).y();
        if (fy == ty) continue;  // a NaN compares unequal and is treated as different
        if (fy > ty) {
            e["from"] = json::str(*to);
            e["to"] = json::str(*from);
            ++reversed;
        }
        e["from_side"] = "bottom";
        e["to_side"] = "top";
    }
    return reversed;
}

}  // namespace skerrow
