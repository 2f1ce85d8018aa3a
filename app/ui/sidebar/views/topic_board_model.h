#pragma once

// What the topic board shows, computed from its inputs on every pass: every tag is a topic,
// ranked by its notes; one current topic; its notes in six lanes by topic role.

#include "core/ai/topics/topic_classification.h"
#include "services/explorer/filter_pipeline.h"
#include "utils/app_api.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace skerrow::topics {

struct RankedTopic {
    QString name;
    int count = 0;
};

struct BoardModel {
    bool empty = false;     // no notes at all
    bool fallback = false;  // no listed note carries a tag: every note as a title row
    std::vector<RankedTopic> ranked;  // the dock's chips (top N, 0 = all)
    QString current;
    explorer::EntryList topicNotes;  // the current topic's notes, newest first
    std::array<explorer::EntryList, 6> lanes;  // by TopicRole order
};

// Tag names trimmed, empty ones dropped; topics ranked by note count (first met first on a
// tie); the current topic is the first selected name the index holds, else the top one.
SKERROW_APP_API BoardModel buildBoardModel(const explorer::EntryList& notes, const QStringList& selected, int topN,
                                           const std::function<QStringList(const NoteEntry&)>& tagsOf,
                                           const std::function<TopicRole(const NoteEntry&)>& roleOf);

// The lane's name in the application's language ("Tasks", "任务", ...).
SKERROW_APP_API QString laneLabel(TopicRole role);
// The lane's icon glyph of the tag icon font.
SKERROW_APP_API QString laneGlyph(TopicRole role);

}  // namespace skerrow::topics
