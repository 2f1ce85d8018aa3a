#include "core/tags/tag_suggestion.h"

#include "utils/clock.h"

namespace skerrow {

namespace {
const char* const kStateNames[] = {"proposed", "accepted", "rejected", "expired", "superseded"};
}

QString tagSuggestionStateName(TagSuggestionState state) { return QLatin1String(kStateNames[int(state)]); }

json::Object TagSuggestion::toJson() const {
    json::Object o;
    o["tag_id"] = json::str(tagId);
    if (suggestedName) o["suggested_name"] = json::str(*suggestedName);
    o["confidence"] = confidence;
    if (source) o["source"] = json::str(*source);
    if (evidence) o["evidence"] = json::str(*evidence);
    o["state"] = kStateNames[int(state)];
    o["proposed_at"] = std::int64_t(proposedAt);
    if (decidedAt) o["decided_at"] = std::int64_t(*decidedAt);
    if (supersededBy) o["superseded_by"] = json::str(*supersededBy);
    if (tagName) o["tag_name"] = json::str(*tagName);
    if (reason) o["reason"] = json::str(*reason);
    return o;
}

TagSuggestion TagSuggestion::fromJson(const json::Object& o) {
    TagSuggestion s;
    s.tagId = json::stringOr(o, "tag_id", QString());
    s.tagName = json::optString(o, "tag_name");
    s.reason = json::optString(o, "reason");
    s.suggestedName = json::optString(o, "suggested_name");
    if (!s.suggestedName) s.suggestedName = s.tagName;
    s.confidence = json::optDouble(o, "confidence").value_or(0);
    s.source = json::optString(o, "source");
    s.evidence = json::optString(o, "evidence");
    if (!s.evidence) s.evidence = s.reason;
    const auto state = json::optString(o, "state");
    for (int i = 0; i < 5; ++i)
        if (state == QLatin1String(kStateNames[i])) s.state = TagSuggestionState(i);
    s.proposedAt = json::optInt(o, "proposed_at").value_or(Clock::current().nowMs());
    s.decidedAt = json::optInt(o, "decided_at");
    s.supersededBy = json::optString(o, "superseded_by");
    return s;
}

}  // namespace skerrow
