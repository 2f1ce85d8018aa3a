#pragma once

// Findings about a vault's tags: notes without tags, tags many notes carry but
// nobody used lately, and pairs of tags that mark almost the same notes.

#include "utils/ordered_map.h"
#include "core/tags/tag_service_v2.h"

#include <QList>
#include <QString>

namespace skerrow {

enum class TagInsightType { untaggedNotes, dormantTag, overlappingTags };

struct TagInsight {
    TagInsightType type;
    json::Object data;  // {"count"}, {"tag", "noteCount"} or {"tag1", "tag2", "similarity"}
};

namespace TagInsightEngine {
// notes: every note's path and tag list; tagCounts: notes per tag, in order.
QList<TagInsight> analyze(const QList<TaggedNote>& notes, const OrderedMap<qint64>& tagCounts,
                          const TagServiceV2& service);
}

}  // namespace skerrow
