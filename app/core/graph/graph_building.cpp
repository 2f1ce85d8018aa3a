#include "core/graph/graph_building.h"

#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace skerrow {

bool DerivedGraphLinks::isInitialized() const { return derived_.isInitialized(); }

void DerivedGraphLinks::forEachOutgoingTarget(const QString& noteId, const std::function<void(const QString&)>& f) const {
    for (const BacklinkIndexEntry& e : derived_.getOutgoingLinksFrom(noteId)) f(e.targetNoteId);
}

bool TagServiceGraphTags::isLoaded() const { return tags_.isLoaded(); }
QStringList TagServiceGraphTags::roots() const { return tags_.graph().getRoots(); }
QStringList TagServiceGraphTags::ancestors(const QString& tagId) const { return tags_.graph().getEffectiveAncestors(tagId); }

std::unique_ptr<GraphData> buildGraphData(const std::vector<GraphNoteInput>& notes, const GraphLinkSource* links,
                                          const std::optional<QString>& currentNoteId, bool hideOrphans) {
    QSet<QString> ids;
    ids.reserve(qsizetype(notes.size()));
    for (const GraphNoteInput& n : notes) ids.insert(n.id);

    std::vector<GraphEdge> edges;
    QSet<QString> taken;
    QHash<QString, int> outCount, inCount;
    if (links && links->isInitialized()) {
        for (const GraphNoteInput& n : notes) {
            links->forEachOutgoingTarget(n.id, [&](const QString& target) {
                if (!ids.contains(target)) return;
                const QString key = GraphEdge::edgeKey(n.id, target);
                if (taken.contains(key) || taken.contains(GraphEdge::edgeKey(target, n.id))) return;
                taken.insert(key);
                edges.push_back(GraphEdge{n.id, target, nullptr, nullptr, false});
                ++outCount[n.id];
                ++inCount[target];
            });
        }
    }

    QSet<QString> linked;
    if (hideOrphans)
        for (const GraphEdge& e : edges) linked << e.source << e.target;
    std::vector<GraphNode> nodes;
    nodes.reserve(notes.size());
    for (const GraphNoteInput& n : notes) {
        const bool current = currentNoteId && n.id == *currentNoteId;
        if (hideOrphans && !current && !linked.contains(n.id)) continue;
        GraphNode node;
        node.id = n.id;
        node.title = n.title;
        node.inDegree = inCount.value(n.id);
        node.outDegree = outCount.value(n.id);
        node.isCurrent = current;
        nodes.push_back(std::move(node));
    }
    return std::make_unique<GraphData>(std::move(nodes), std::move(edges));
}

namespace {

QSet<QString> nodeIds(const GraphData& g) {
    QSet<QString> out;
    out.reserve(qsizetype(g.nodes().size()));
    for (const GraphNode& n : g.nodes()) out.insert(n.id);
    return out;
}

QSet<QString> edgeKeys(const GraphData& g) {
    QSet<QString> out;
    out.reserve(qsizetype(g.edges().size()));
    for (const GraphEdge& e : g.edges()) out.insert(e.key());
    return out;
}

// The first note with each id (the colour rule's "first note").
QHash<QString, const GraphNoteInput*> firstNotes(const std::vector<GraphNoteInput>& notes) {
    QHash<QString, const GraphNoteInput*> out;
    out.reserve(qsizetype(notes.size()));
    for (const GraphNoteInput& n : notes)
        if (!out.contains(n.id)) out.insert(n.id, &n);
    return out;
}

QColor hsl(double hue, double s, double l) { return QColor::fromHslF(float(hue / 360.0), float(s), float(l)); }

}  // namespace

bool sameGraphStructure(const GraphData& a, const GraphData& b) {
    return a.nodes().size() == b.nodes().size() && a.edges().size() == b.edges().size() && nodeIds(a) == nodeIds(b) &&
           edgeKeys(a) == edgeKeys(b);
}

void refreshTitles(GraphData& present, const GraphData& fresh) {
    for (GraphNode& n : present.nodes())
        if (const GraphNode* f = fresh.getNode(n.id)) n.title = f->title;
}

double tagPaletteHue(int index, int count) {
    // Twelve hues at most, 30 degrees apart or more. The step between legend neighbours is the
    // widest one that still visits every slot (coprime with the slot count).
    const int places = std::clamp(count, 1, kTagPaletteSlots);
    int step = 1;
    for (int s = places / 2; s > 1; --s)
        if (std::gcd(s, places) == 1) {
            step = s;
            break;
        }
    const int slot = (index % places) * step % places;
    // Past the twelfth, each round of twelve sits between the earlier ones (1/2, 1/4, 3/4 of a slot).
    double between = 0, part = 0.5;
    for (int round = index / places; round > 0; round /= 2, part /= 2)
        if (round % 2) between += part;
    return std::fmod(360.0 * (slot + between) / places, 360.0);
}

QHash<QString, QColor> tagPalette(const std::vector<GraphNoteInput>& notes) {
    QStringList names;
    QSet<QString> seen;
    for (const GraphNoteInput& n : notes)
        if (!n.tagNames.isEmpty() && !seen.contains(n.tagNames.first())) {
            seen.insert(n.tagNames.first());
            names << n.tagNames.first();
        }
    std::sort(names.begin(), names.end());
    QHash<QString, QColor> out;
    out.reserve(names.size());
    for (int i = 0; i < names.size(); ++i) out.insert(names[i], hsl(tagPaletteHue(i, int(names.size())), 0.6, 0.5));
    return out;
}

QColor degreeColor(int degree, int maxDegree) {
    static const QRgb ramp[5] = {0xFF2C3E6B, 0xFF1B6B7A, 0xFF2A9D8F, 0xFF8AB17D, 0xFFE9C46A};
    const double t = double(degree) / std::max(1, maxDegree);
    if (t <= 0) return QColor::fromRgba(ramp[0]);
    if (t >= 1) return QColor::fromRgba(ramp[4]);
    const int c = std::clamp(int(std::floor(4 * t)), 0, 3);
    const double f = 4 * t - c;
    const QColor a = QColor::fromRgba(ramp[c]), b = QColor::fromRgba(ramp[c + 1]);
    const auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

QColor ageColor(double t) { return hsl(240 - 210 * std::clamp(t, 0.0, 1.0), 0.6, 0.5); }

void assignNodeColors(GraphData& graph, const std::vector<GraphNoteInput>& notes, NodeColorMode mode) {
    const auto byId = firstNotes(notes);
    switch (mode) {
    case NodeColorMode::uniform:
        for (GraphNode& n : graph.nodes()) n.color.reset();
        return;
    case NodeColorMode::byTag: {
        const QHash<QString, QColor> palette = tagPalette(notes);
        for (GraphNode& n : graph.nodes()) {
            const GraphNoteInput* note = byId.value(n.id);
            if (note && !note->tagNames.isEmpty())
                n.color = palette.value(note->tagNames.first());
            else
                n.color.reset();
        }
        return;
    }
    case NodeColorMode::byDegree: {
        int maxDegree = 1;
        for (const GraphNode& n : graph.nodes()) maxDegree = std::max(maxDegree, n.degree());
        for (GraphNode& n : graph.nodes()) n.color = degreeColor(n.degree(), maxDegree);
        return;
    }
    case NodeColorMode::byAge: {
        qint64 newest = 0, oldest = 0;
        bool any = false;
        for (const GraphNoteInput& n : notes) {
            if (n.createdMs <= 0) continue;
            newest = any ? std::max(newest, n.createdMs) : n.createdMs;
            oldest = any ? std::min(oldest, n.createdMs) : n.createdMs;
            any = true;
        }
        for (GraphNode& n : graph.nodes()) {
            const GraphNoteInput* note = byId.value(n.id);
            double t = 0;
            if (any && newest != oldest && note && note->createdMs > 0)
                t = double(note->createdMs - oldest) / double(newest - oldest);
            n.color = ageColor(t);
        }
        return;
    }
    }
}

void assignGroups(GraphData& graph, const std::vector<GraphNoteInput>& notes, const GraphTagSource* tags) {
    if (!tags || !tags->isLoaded()) return;
    const QStringList rootList = tags->roots();
    if (rootList.isEmpty()) return;
    const QSet<QString> roots(rootList.begin(), rootList.end());
    QHash<QString, const GraphNoteInput*> lastById;  // a later note with the same id wins
    for (const GraphNoteInput& n : notes) lastById.insert(n.id, &n);
    QHash<QString, std::optional<QString>> rootOfTag;  // many notes share their tags
    const auto rootOf = [&](const QString& tag) -> std::optional<QString> {
        if (const auto it = rootOfTag.constFind(tag); it != rootOfTag.constEnd()) return *it;
        std::optional<QString> found;
        if (roots.contains(tag)) {
            found = tag;
        } else {
            for (const QString& a : tags->ancestors(tag))
                if (roots.contains(a)) {
                    found = a;
                    break;
                }
        }
        rootOfTag.insert(tag, found);
        return found;
    };
    for (GraphNode& n : graph.nodes()) {
        n.group.reset();
        const GraphNoteInput* note = lastById.value(n.id);
        if (!note) continue;
        for (const QString& tag : note->tagNames)
            if (auto r = rootOf(tag)) {
                n.group = std::move(r);
                break;
            }
    }
}

void computeSameGroup(GraphData& graph) {
    for (GraphEdge& e : graph.edges())
        e.sameGroup = e.sourceNode && e.targetNode && e.sourceNode->group && e.targetNode->group &&
                      *e.sourceNode->group == *e.targetNode->group;
}

}  // namespace skerrow
