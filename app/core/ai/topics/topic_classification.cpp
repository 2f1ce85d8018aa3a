#include "core/ai/topics/topic_classification.h"

namespace skerrow::topics {

const std::array<TopicRole, 6>& allTopicRoles() {
    static const std::array<TopicRole, 6> roles{TopicRole::task,  TopicRole::project,   TopicRole::idea,
                                                TopicRole::diary, TopicRole::reference, TopicRole::other};
    return roles;
}

QString topicRoleName(TopicRole role) {
    switch (role) {
    case TopicRole::task: return QStringLiteral("task");
    case TopicRole::project: return QStringLiteral("project");
    case TopicRole::idea: return QStringLiteral("idea");
    case TopicRole::diary: return QStringLiteral("diary");
    case TopicRole::reference: return QStringLiteral("reference");
    case TopicRole::other: break;
    }
    return QStringLiteral("other");
}

TopicRole topicRoleFromString(const std::optional<QString>& name) {
    if (!name) return TopicRole::other;
    for (TopicRole r : allTopicRoles())
        if (topicRoleName(r) == *name) return r;
    return TopicRole::other;
}

QString topicSourceName(TopicClassificationSource source) {
    switch (source) {
    case TopicClassificationSource::user: return QStringLiteral("user");
    case TopicClassificationSource::ai: return QStringLiteral("ai");
    case TopicClassificationSource::rule: break;
    }
    return QStringLiteral("rule");
}

QColor topicRoleColor(TopicRole role) {
    switch (role) {
    case TopicRole::task: return QColor(0xFF, 0x52, 0x52);
    case TopicRole::project: return QColor(0x67, 0x3A, 0xB7);
    case TopicRole::idea: return QColor(0xFF, 0xC1, 0x07);
    case TopicRole::diary: return QColor(0x00, 0x96, 0x88);
    case TopicRole::reference: return QColor(0x3F, 0x51, 0xB5);
    case TopicRole::other: break;
    }
    return QColor(0x60, 0x7D, 0x8B);
}

QString TopicClassification::toString() const {
    return QStringLiteral("TopicClassification(%1, TopicRole.%2, %3%, TopicClassificationSource.%4)")
        .arg(noteId, topicRoleName(role))
        .arg(int(confidence * 100))
        .arg(topicSourceName(source));
}

json::Object TopicClassification::toCacheJson() const {
    json::Object o;
    o["role"] = json::str(topicRoleName(role));
    o["confidence"] = confidence;
    o["reason"] = json::str(reason);
    o["source"] = json::str(topicSourceName(source));
    if (model) o["model"] = json::str(*model);
    if (generatedAtMs)
        o["generated_at"] = *generatedAtMs;
    else
        o["generated_at"] = nullptr;
    return o;
}

TopicClassification TopicClassification::fromCacheJson(const QString& noteId, const json::Object& o) {
    TopicClassification c;
    c.noteId = noteId;
    c.role = topicRoleFromString(json::optString(o, "role"));
    c.confidence = json::optDouble(o, "confidence").value_or(0.3);
    c.reason = json::stringOr(o, "reason", QString());
    const std::optional<QString> source = json::optString(o, "source");
    c.source = TopicClassificationSource::rule;
    if (source == QLatin1String("user")) c.source = TopicClassificationSource::user;
    if (source == QLatin1String("ai")) c.source = TopicClassificationSource::ai;
    c.model = json::optString(o, "model");
    if (const auto it = o.find("generated_at"); it != o.end()) c.generatedAtMs = json::integerValue(it->value());
    return c;
}

json::Object TopicClassification::toPrimaryJson(qint64 nowMs) const {
    json::Object o;
    o["role"] = json::str(topicRoleName(role));
    o["override"] = true;
    o["confirmed_at"] = generatedAtMs.value_or(nowMs);
    return o;
}

TopicClassification TopicClassification::fromPrimaryJson(const QString& noteId, const json::Object& o) {
    TopicClassification c;
    c.noteId = noteId;
    c.role = topicRoleFromString(json::optString(o, "role"));
    c.confidence = 1.0;
    c.source = TopicClassificationSource::user;
    if (const auto it = o.find("confirmed_at"); it != o.end()) c.generatedAtMs = json::integerValue(it->value());
    return c;
}

}  // namespace skerrow::topics
