#include "core/tags/tag_insight_engine.h"

#include <QSet>
#include <cmath>

namespace skerrow {

QList<TagInsight> TagInsightEngine::analyze(const QList<TaggedNote>& notes, const OrderedMap<qint64>& tagCounts,
                                            const TagServiceV2& service) {
    QList<TagInsight> insights;

    qint64 untagged = 0;
    for (const auto& n : notes)
        if (n.tags.isEmpty()) ++untagged;
    if (untagged > 0) {
        json::Object d;
        d["count"] = std::int64_t(untagged);
        insights.push_back({TagInsightType::untaggedNotes, d});
    }

    const QStringList recentList = service.getRecentTags(50);
    const QSet<QString> recent(recentList.begin(), recentList.end());
    int dormant = 0;
    for (const auto& [tag, count] : tagCounts) {
        if (dormant >= 3) break;
        if (recent.contains(tag) || count < 3) continue;
        json::Object d;
        d["tag"] = json::str(tag);
        d["noteCount"] = std::int64_t(count);
        insights.push_back({TagInsightType::dormantTag, d});
        ++dormant;
    }

    OrderedMap<QSet<QString>> notesOf;
    for (const auto& n : notes)
        for (const QString& t : n.tags)
            if (tagCounts.value(t, 0) >= 3) notesOf[t].insert(n.path);
    const std::vector<QString> tags = notesOf.keys();
    const qint64 n = qint64(tags.size());
    int overlaps = 0;
    for (qint64 i = 0; i < n && overlaps < 3; ++i) {
        for (qint64 j = i + 1; j < n && overlaps < 3; ++j) {
            // The pair scan is capped so that a vault with many tags stays cheap.
            if (i * n + j > 50) return insights;
            const QSet<QString>& a = *notesOf.find(tags[std::size_t(i)]);
            const QSet<QString>& b = *notesOf.find(tags[std::size_t(j)]);
            const qint64 both = qint64((a & b).size());
            const qint64 either = qint64((a | b).size());
            if (either == 0) continue;
            const double similarity = double(both) / double(either);
            if (similarity <= 0.8) continue;
            json::Object d;
            d["tag1"] = json::str(tags[std::size_t(i)]);
            d["tag2"] = json::str(tags[std::size_t(j)]);
            d["similarity"] = std::int64_t(std::floor(similarity * 100 + 0.5));
            insights.push_back({TagInsightType::overlappingTags, d});
            ++overlaps;
        }
    }
    return insights;
}

}  // namespace skerrow
