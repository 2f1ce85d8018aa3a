#pragma once

// The tag health report: usage over the given notes, hierarchy depth (loops end), roots,
// leaves, unused and orphan tags (unused and without children), and the top lists.

#include "core/tags/tag_service_v2.h"

#include <QList>
#include <QSet>
#include <QString>

namespace skerrow {

struct TagStats {
    QString tagId;
    QString name;
    int usageCount = 0;
    int childCount = 0;
    int parentCount = 0;
    int connections() const { return childCount + parentCount; }
};

struct TagAnalyticsSummary {
    int totalTags = 0;
    int totalUsages = 0;
    int orphanCount = 0;
    int unusedCount = 0;
    int rootCount = 0;
    int leafCount = 0;
    int maxDepth = 0;
    double averageUsage = 0;
    QList<TagStats> topUsed;       // at most 10
    QList<TagStats> topConnected;  // at most 10, each with a connection
    QList<TagStats> unused;        // at most 10
    QList<TagStats> orphans;       // at most 10
};

// Levels of the subtree under the tag along live children, the tag included; a tag met again
// in the walk counts 0.
int tagSubtreeDepth(const TagGraph& graph, const QString& tagId, QSet<QString>& visited);

TagAnalyticsSummary computeTagAnalytics(const TagGraph& graph, const QList<TaggedNote>& notes);

}  // namespace skerrow
