#include "models/tag_assignment.h"

#include "utils/clock.h"

#include <array>

namespace skerrow {

namespace {

const std::array<const char*, 2> kKindNames = {"static", "dynamic"};
const std::array<const char*, 4> kSourceNames = {"user", "ai", "rule", "import"};
const std::array<const char*, 2> kVisibilityNames = {"public", "private"};

// Index of the name among names; 0 (the first value) when absent or unknown.
template <std::size_t N>
int enumIndex(const json::Object& o, std::string_view key, const std::array<const char*, N>& names) {
    const auto text = json::optString(o, key);
    if (!text) return 0;
    for (std::size_t i = 0; i < N; ++i)
        if (*text == QLatin1String(names[i])) return int(i);
    return 0;
}

}  // namespace

QString tagKindName(TagKind kind) { return QLatin1String(kKindNames[std::size_t(kind)]); }
QString tagSourceName(TagSource source) { return QLatin1String(kSourceNames[std::size_t(source)]); }
QString tagVisibilityName(TagVisibility visibility) {
    return QLatin1String(kVisibilityNames[std::size_t(visibility)]);
}

json::Object TagAssignment::toJson() const {
    json::Object o;
    o["tag_id"] = json::str(tagId);
    o["kind"] = kKindNames[std::size_t(kind)];
    o["source"] = kSourceNames[std::size_t(source)];
    o["visibility"] = kVisibilityNames[std::size_t(visibility)];
    if (confidence) o["confidence"] = *confidence;
    o["confirmed"] = confirmed;
    o["created_at"] = std::int64_t(createdAt);
    if (evidence) o["evidence"] = json::str(*evidence);
    return o;
}

TagAssignment TagAssignment::fromJson(const json::Object& json) {
    TagAssignment a;
    a.kind = TagKind(enumIndex(json, "kind", kKindNames));
    a.source = TagSource(enumIndex(json, "source", kSourceNames));
    a.visibility = TagVisibility(enumIndex(json, "visibility", kVisibilityNames));
    a.tagId = json::stringOr(json, "tag_id", QString());
    a.confidence = json::optDouble(json, "confidence");
    a.confirmed = json::boolOr(json, "confirmed", true);
    a.createdAt = json::optInt(json, "created_at").value_or(0);
    a.evidence = json::optString(json, "evidence");
    return a;
}

TagAssignment TagAssignment::userStatic(const QString& tagId) {
    TagAssignment a;
    a.tagId = tagId;
    a.createdAt = Clock::current().nowMs();
    return a;
}

}  // namespace skerrow
