#include "core/tags/tag_analytics.h"

#include <QHash>

#include <algorithm>

namespace skerrow {

int tagSubtreeDepth(const TagGraph& graph, const QString& tagId, QSet<QString>& visited) {
    if (visited.contains(tagId)) return 0;
    visited.insert(tagId);
    const QStringList children = graph.getChildren(tagId);
    if (children.isEmpty()) return 1;
    int deepest = 0;
    for (const QString& c : children) deepest = std::max(deepest, tagSubtreeDepth(graph, c, visited));
    return 1 + deepest;
}

TagAnalyticsSummary computeTagAnalytics(const TagGraph& graph, const QList<TaggedNote>& notes) {
    TagAnalyticsSummary s;
    QHash<QString, int> usage;
    for (const TaggedNote& n : notes)
        for (const QString& t : n.tags) {
            ++usage[t];
            ++s.totalUsages;
        }
    QList<TagStats> all;
    for (const TagNode& n : graph.nodes()) {
        QSet<QString> visited;
        s.maxDepth = std::max(s.maxDepth, tagSubtreeDepth(graph, n.tagId, visited));
        all.append({n.tagId, n.name, usage.value(n.tagId), int(graph.getChildren(n.tagId).size()), int(n.parents.size())});
    }
    s.totalTags = int(all.size());
    for (const TagStats& t : all) {
        if (t.usageCount == 0) {
            ++s.unusedCount;
            if (s.unused.size() < 10) s.unused << t;
            if (t.childCount == 0) {
                ++s.orphanCount;
                if (s.orphans.size() < 10) s.orphans << t;
            }
        }
        if (t.parentCount == 0) ++s.rootCount;
        if (t.childCount == 0) ++s.leafCount;
    }
    s.averageUsage = s.totalTags ? double(s.totalUsages) / s.totalTags : 0.0;
    QList<TagStats> used = all;
    std::stable_sort(used.begin(), used.end(), [](const TagStats& a, const TagStats& b) { return a.usageCount > b.usageCount; });
    s.topUsed = used.mid(0, 10);
    QList<TagStats> connected = all;
    std::stable_sort(connected.begin(), connected.end(),
                     [](const TagStats& a, const TagStats& b) { return a.connections() > b.connections(); });
    for (const TagStats& t : connected)
        if (t.connections() > 0 && s.topConnected.size() < 10) s.topConnected << t;
    return s;
}

}  // namespace skerrow
