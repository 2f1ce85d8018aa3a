#include "core/graph/graph_page_rules.h"

#include "core/tags/tag_service_v2.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace skerrow {

bool TagServiceTagTree::isLoaded() const { return tags_.isLoaded(); }
QStringList TagServiceTagTree::roots() const { return tags_.graph().getRoots(); }
QStringList TagServiceTagTree::effectiveChildren(const QString& tagId) const {
    return tags_.graph().getEffectiveChildren(tagId);
}
QStringList TagServiceTagTree::descendants(const QString& tagId) const { return tags_.graph().getDescendants(tagId); }
QStringList TagServiceTagTree::effectiveDescendants(const QString& tagId) const {
    return tags_.graph().getEffectiveDescendants(tagId);
}
std::optional<QString> TagServiceTagTree::nameOf(const QString& tagId) const {
    if (const TagNode* n = tags_.graph().node(tagId); n && !n->deletedAt) return n->name;
    return std::nullopt;
}
std::vector<std::pair<QString, QString>> TagServiceTagTree::nodes() const {
    std::vector<std::pair<QString, QString>> out;
    for (const TagNode& n : tags_.graph().nodes()) out.emplace_back(n.tagId, n.name);
    return out;
}

QStringList GraphTagTable::roots() const {
    QStringList out;
    for (const auto& [id, name] : tags)
        if (parents.value(id).isEmpty()) out << id;
    return out;
}
QStringList GraphTagTable::effectiveChildren(const QString& tagId) const {
    QStringList out;
    for (const auto& [id, name] : tags)
        if (const QStringList p = parents.value(id); !p.isEmpty() && p.first() == tagId) out << id;
    return out;
}
QStringList GraphTagTable::descendants(const QString& tagId) const {
    QStringList out;
    std::deque<QString> todo{tagId};
    QSet<QString> seen{tagId};
    while (!todo.empty()) {
        const QString at = todo.front();
        todo.pop_front();
        for (const auto& [id, name] : tags)
            if (parents.value(id).contains(at) && !seen.contains(id)) {
                seen.insert(id);
                out << id;
                todo.push_back(id);
            }
    }
    return out;
}
QStringList GraphTagTable::effectiveDescendants(const QString& tagId) const {
    QStringList out;
    for (const QString& c : effectiveChildren(tagId)) out << c << effectiveDescendants(c);
    return out;
}
std::optional<QString> GraphTagTable::nameOf(const QString& tagId) const {
    for (const auto& [id, name] : tags)
        if (id == tagId) return name;
    return std::nullopt;
}

QSet<QString> computeEgoGraph(const std::vector<GraphNoteInput>& notes, const GraphLinkSource* links,
                              const QString& noteId, int depth) {
    QSet<QString> reached{noteId};
    if (!links || !links->isInitialized()) return reached;
    // Links both ways: who links to a note and what it links to.
    // Backlinks come from the listed notes; a note's own links are read for any reached id (the
    // current note need not be listed).
    QHash<QString, QStringList> incoming;
    for (const GraphNoteInput& n : notes)
        links->forEachOutgoingTarget(n.id, [&](const QString& t) { incoming[t] << n.id; });
    const auto outgoingOf = [&](const QString& id) {
        QStringList out;
        links->forEachOutgoingTarget(id, [&](const QString& t) { out << t; });
        return out;
    };
    std::vector<QString> frontier{noteId};
    for (int pass = 0; pass < depth && reached.size() < kEgoGraphLimit; ++pass) {
        std::vector<QString> next;
        const auto visit = [&](const QString& other) {
            if (reached.contains(other)) return true;
            if (reached.size() >= kEgoGraphLimit) return false;
            reached.insert(other);
            next.push_back(other);
            return true;
        };
        for (const QString& x : frontier) {
            bool more = true;
            for (const QString& s : incoming.value(x))
                if (!(more = visit(s))) break;
            if (!more) break;
            for (const QString& t : outgoingOf(x))
                if (!(more = visit(t))) break;
            if (!more) break;
        }
        frontier = std::move(next);
    }
    return reached;
}

GraphNotes filteredNotes(const GraphNotes& notes, GraphViewMode mode, const std::optional<QString>& currentNoteId,
                         int depth, const GraphLinkSource* links) {
    if (mode != GraphViewMode::local || !currentNoteId || !notes) return notes;
    const QSet<QString> ego = computeEgoGraph(*notes, links, *currentNoteId, depth);
    auto out = std::make_shared<std::vector<GraphNoteInput>>();
    for (const GraphNoteInput& n : *notes)
        if (ego.contains(n.id)) out->push_back(n);
    return out;
}

QSet<QString> dimmedNodeIds(const std::vector<GraphNoteInput>& filtered, const QSet<QString>& selectedTagIds,
                            const GraphTagTree* tags) {
    QSet<QString> out;
    if (selectedTagIds.isEmpty()) return out;
    // A note lists tag names; a hierarchy tag is wanted by its name, a loose tag by the text itself.
    QSet<QString> wantedIds = selectedTagIds;
    if (tags && tags->isLoaded())
        for (const QString& id : selectedTagIds)
            for (const QString& d : tags->descendants(id)) wantedIds.insert(d);
    QSet<QString> wantedNames;
    for (const QString& id : wantedIds) {
        wantedNames.insert(id);
        if (tags && tags->isLoaded())
            if (const auto name = tags->nameOf(id)) wantedNames.insert(*name);
    }
    for (const GraphNoteInput& n : filtered) {
        const bool wanted = std::any_of(n.tagNames.begin(), n.tagNames.end(),
                                        [&](const QString& t) { return wantedNames.contains(t); });
        if (!wanted) out.insert(n.id);
    }
    return out;
}

bool hasFilter(const QSet<QString>& selectedTagIds, bool hideOrphans, GraphViewMode mode) {
    return !selectedTagIds.isEmpty() || hideOrphans || mode == GraphViewMode::local;
}

GraphStats computeStats(const std::vector<GraphNoteInput>& filtered, const GraphLinkSource* links) {
    GraphStats s;
    s.totalNotes = int(filtered.size());
    QSet<QString> ids;
    ids.reserve(qsizetype(filtered.size()));
    for (const GraphNoteInput& n : filtered) ids.insert(n.id);
    QHash<QString, int> in, out;
    if (links && links->isInitialized()) {
        QSet<QString> seen;
        for (const GraphNoteInput& n : filtered)
            links->forEachOutgoingTarget(n.id, [&](const QString& t) {
                if (!ids.contains(t)) return;
                const QString key = GraphEdge::edgeKey(n.id, t), back = GraphEdge::edgeKey(t, n.id);
                if (seen.contains(key) || seen.contains(back)) return;
                seen.insert(key);
                ++out[n.id];
                ++in[t];
                ++s.links;
            });
    }
    std::vector<GraphHubNote> candidates;
    for (const GraphNoteInput& n : filtered) {
        const int i = in.value(n.id), o = out.value(n.id);
        if (i + o == 0) ++s.orphans;
        if (i + o >= 2) candidates.push_back({n.title, i, o});
    }
    s.connected = s.totalNotes - s.orphans;
    std::stable_sort(candidates.begin(), candidates.end(), [](const GraphHubNote& a, const GraphHubNote& b) {
        return a.inLinks + a.outLinks > b.inLinks + b.outLinks;
    });
    if (candidates.size() > 5) candidates.resize(5);
    s.hubs = std::move(candidates);
    return s;
}

QStringList availableTags(const std::vector<GraphNoteInput>& notes) {
    QSet<QString> names;
    for (const GraphNoteInput& n : notes)
        for (const QString& t : n.tagNames) names.insert(t);
    QStringList out(names.begin(), names.end());
    std::sort(out.begin(), out.end());
    return out;
}

QHash<QString, int> computeTagNoteCounts(const std::vector<GraphNoteInput>& notes, const GraphTagTree* tags) {
    QHash<QString, QSet<QString>> notesOf;
    for (const GraphNoteInput& n : notes)
        for (const QString& t : n.tagNames) notesOf[t].insert(n.id);
    QHash<QString, int> counts;
    for (auto it = notesOf.cbegin(); it != notesOf.cend(); ++it) counts.insert(it.key(), int(it.value().size()));
    if (!tags) return counts;
    const auto nodes = tags->nodes();
    QHash<QString, QString> nameOf;
    for (const auto& [id, name] : nodes) nameOf.insert(id, name);
    for (const auto& [id, name] : nodes) {
        QSet<QString> all = notesOf.value(name);
        for (const QString& d : tags->effectiveDescendants(id))
            if (const auto dn = nameOf.constFind(d); dn != nameOf.cend()) all.unite(notesOf.value(*dn));
        counts.insert(name, int(all.size()));
    }
    return counts;
}

int legendMaxDegree(const GraphData* graph) {
    if (!graph) return 1;
    int m = 0;
    for (const GraphNode& n : graph->nodes()) m = std::max(m, n.degree());
    return std::max(1, m);
}

std::array<int, 5> degreeTicks(int maxDegree) {
    std::array<int, 5> t{};
    for (int i = 0; i < 5; ++i) t[size_t(i)] = int(std::lround(maxDegree * i / 4.0));  // halves away from zero
    return t;
}

const std::array<QColor, 5>& degreeRamp() {
    static const std::array<QColor, 5> ramp{QColor::fromRgba(0xFF2C3E6B), QColor::fromRgba(0xFF1B6B7A),
                                            QColor::fromRgba(0xFF2A9D8F), QColor::fromRgba(0xFF8AB17D),
                                            QColor::fromRgba(0xFFE9C46A)};
    return ramp;
}

QColor colorForDegree(int degree, int maxDegree) {
    if (maxDegree < 1) return degreeRamp()[0];
    return degreeColor(degree, maxDegree);
}

TagLegend tagLegend(const std::vector<GraphNoteInput>& filtered, const GraphTagTree* tags) {
    QSet<QString> seen;
    QStringList names;
    for (const GraphNoteInput& n : filtered)
        if (!n.tagNames.isEmpty() && !seen.contains(n.tagNames.first())) {
            seen.insert(n.tagNames.first());
            names << n.tagNames.first();
        }
    std::sort(names.begin(), names.end());
    const QHash<QString, QColor> palette = tagPalette(filtered);
    TagLegend legend;
    for (const QString& name : names) {
        if (int(legend.entries.size()) == kTagPaletteSlots) {
            ++legend.more;
            continue;
        }
        QString shown = name;
        if (tags && tags->isLoaded())
            if (const auto n = tags->nameOf(name)) shown = *n;
        legend.entries.push_back({shown, palette.value(name)});
    }
    return legend;
}

QString normalizedSearchQuery(const QString& text) { return text.toLower().trimmed(); }

QStringList searchMatches(const std::vector<GraphNoteInput>& filtered, const QString& query) {
    QStringList out;
    if (query.isEmpty()) return out;
    for (const GraphNoteInput& n : filtered)
        if (n.title.toLower().contains(query)) out << n.id;
    return out;
}

QPointF infoCardTopLeft(const QPointF& anchor, const QSizeF& window) {
    double left = anchor.x() + 12, top = anchor.y() - 20;
    if (left + kInfoCardWidth > window.width() - 16) left = anchor.x() - kInfoCardWidth - 12;
    if (top < 16) top = 16;
    if (top + 120 > window.height() - 16) top = window.height() - 136;
    return {left, top};
}

QSizeF minimapSize(double viewWidth) {
    const double w = std::clamp(viewWidth * 0.15, 100.0, 180.0);
    return {w, w * 2 / 3};
}

std::optional<QRectF> minimapBoundingBox(const GraphData& graph) {
    if (graph.isEmpty()) return std::nullopt;
    double l = graph.nodes().front().x, r = l, t = graph.nodes().front().y, b = t;
    for (const GraphNode& n : graph.nodes()) {
        l = std::min(l, n.x);
        r = std::max(r, n.x);
        t = std::min(t, n.y);
        b = std::max(b, n.y);
    }
    return QRectF(QPointF(l - 40, t - 40), QPointF(r + 40, b + 40));
}

MinimapGeometry minimapGeometry(const GraphData& graph, const QSizeF& mapSize) {
    MinimapGeometry g;
    g.mapSize = mapSize;
    const auto box = minimapBoundingBox(graph);
    if (!box || box->width() <= 0 || box->height() <= 0) return g;
    g.box = *box;
    g.k = std::min(mapSize.width() / box->width(), mapSize.height() / box->height());
    g.mx = (mapSize.width() - box->width() * g.k) / 2;
    g.my = (mapSize.height() - box->height() * g.k) / 2;
    return g;
}

QPointF MinimapGeometry::toMap(const QPointF& p) const {
    return {(p.x() - box.left()) * k + mx, (p.y() - box.top()) * k + my};
}

QPointF MinimapGeometry::toGraph(const QPointF& p) const {
    return {(p.x() - mx) / k + box.left(), (p.y() - my) / k + box.top()};
}

}  // namespace skerrow
