#pragma once

// A tag proposed for a note, as the tag service keeps it per note with its
// state and times, so that a rejected tag is not proposed again for a week.

#include "utils/json.h"

#include <QString>
#include <optional>

namespace skerrow {

enum class TagSuggestionState { proposed, accepted, rejected, expired, superseded };
QString tagSuggestionStateName(TagSuggestionState state);

struct TagSuggestion {
    QString tagId;
    std::optional<QString> suggestedName;
    double confidence = 0;
    std::optional<QString> source;
    std::optional<QString> evidence;
    TagSuggestionState state = TagSuggestionState::proposed;
    qint64 proposedAt = 0;
    std::optional<qint64> decidedAt;
    std::optional<QString> supersededBy;
    std::optional<QString> tagName;
    std::optional<QString> reason;

    json::Object toJson() const;
    // "suggested_name" falls back to "tag_name", "evidence" to "reason", "proposed_at"
    // to now; a member of the wrong type is a TypeError.
    static TagSuggestion fromJson(const json::Object& json);
};

}  // namespace skerrow
