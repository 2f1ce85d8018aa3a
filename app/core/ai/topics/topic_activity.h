#pragma once

// A topic's activity over a rolling seven days (not the calendar week).

#include "models/note_model.h"

#include <memory>
#include <vector>

namespace skerrow::topics {

struct TopicActivity {
    int updated = 0;  // changed after the cut
    int created = 0;  // created (else changed) after the cut
    int total = 0;
};

constexpr qint64 kActivityWindowMs = 604'800'000;

TopicActivity computeActivity(const std::vector<std::shared_ptr<NoteEntry>>& notes, qint64 nowMs);

}  // namespace skerrow::topics
