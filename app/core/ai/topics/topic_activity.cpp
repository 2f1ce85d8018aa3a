#include "core/ai/topics/topic_activity.h"

namespace skerrow::topics {

TopicActivity computeActivity(const std::vector<std::shared_ptr<NoteEntry>>& notes, qint64 nowMs) {
    TopicActivity a;
    const qint64 cut = nowMs - kActivityWindowMs;
    for (const std::shared_ptr<NoteEntry>& n : notes) {
        if (!n) continue;
        ++a.total;
        const qint64 updated = n->meta.updatedMs.value_or(0);
        if (updated > cut) ++a.updated;
        if (n->meta.createdMs.value_or(updated) > cut) ++a.created;
    }
    return a;
}

}  // namespace skerrow::topics
