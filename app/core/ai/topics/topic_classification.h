#pragma once

// A note's topic role (its lane on the topic board, its stripe on the timeline) and the
// classification that gave it, with the two stored forms: the cache entry and the note's
// own "ai_topic" map (a user's choice travels with the note).

#include "utils/json.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>

namespace skerrow::topics {

enum class TopicRole { task, project, idea, diary, reference, other };
enum class TopicClassificationSource { user, ai, rule };

const std::array<TopicRole, 6>& allTopicRoles();
QString topicRoleName(TopicRole role);
// The role of that exact name (case counts); anything else is other.
TopicRole topicRoleFromString(const std::optional<QString>& name);
QString topicSourceName(TopicClassificationSource source);
// The role's colour on the board's lanes and the timeline's stripes.
QColor topicRoleColor(TopicRole role);

struct TopicClassification {
    QString noteId;
    TopicRole role = TopicRole::other;
    double confidence = 0.3;
    QString reason;
    TopicClassificationSource source = TopicClassificationSource::rule;
    std::optional<QString> model;
    std::optional<qint64> generatedAtMs;

    // "TopicClassification(id, TopicRole.task, 70%, TopicClassificationSource.rule)".
    QString toString() const;
    json::Object toCacheJson() const;
    static TopicClassification fromCacheJson(const QString& noteId, const json::Object& o);
    // {"role", "override": true, "confirmed_at"}; nowMs stands in for a missing time.
    json::Object toPrimaryJson(qint64 nowMs) const;
    static TopicClassification fromPrimaryJson(const QString& noteId, const json::Object& o);
};

}  // namespace skerrow::topics
