#include "core/tags/tag_suggestion_store.h"

#include <algorithm>

namespace skerrow {

TagSuggestionStore::Outcome TagSuggestionStore::process(const QString& noteId, const TagSuggestion& s, qint64 nowMs) {
    if (auto at = rejectedAt(noteId, s.tagId); at && (nowMs - *at) / 86'400'000 < 7) return Outcome::cooldown;
    QList<TagSuggestion>& list = suggestions_[noteId];
    // A suggestion of the tag still open only takes the new confidence. (Looking
    // only at the first of the tag would append a copy at every later proposal
    // once the first was decided.)
    for (auto& stored : list)
        if (stored.tagId == s.tagId && stored.state == TagSuggestionState::proposed) {
            stored.confidence = s.confidence;
            if (s.state == TagSuggestionState::proposed) return Outcome::refreshed;
            // A decision on the open suggestion is kept, not dropped as a refresh.
            stored.state = s.state;
            stored.decidedAt = s.decidedAt ? s.decidedAt : std::optional<qint64>(nowMs);
            if (s.state == TagSuggestionState::rejected) rejections_[noteId].insert(s.tagId, nowMs);
            return Outcome::stored;
        }
    for (auto& stored : list)
        if (stored.tagId == s.tagId && stored.state != TagSuggestionState::superseded) {
            stored.state = TagSuggestionState::superseded;
            stored.supersededBy = s.tagId;
        }
    list.push_back(s);
    return Outcome::stored;
}

bool TagSuggestionStore::reject(const QString& noteId, const QString& tagId, qint64 nowMs) {
    QList<TagSuggestion>* list = suggestions_.find(noteId);
    if (!list) return false;
    // The open suggestion of the tag if there is one, else the first of it.
    TagSuggestion* target = nullptr;
    for (auto& s : *list)
        if (s.tagId == tagId && (!target || (s.state == TagSuggestionState::proposed &&
                                             target->state != TagSuggestionState::proposed)))
            target = &s;
    if (!target) return false;
    target->state = TagSuggestionState::rejected;
    target->decidedAt = nowMs;
    rejections_[noteId].insert(tagId, nowMs);
    return true;
}

QList<TagSuggestion> TagSuggestionStore::pending(const QString& noteId) const {
    QList<TagSuggestion> out;
    for (const auto& s : suggestions_.value(noteId))
        if (s.state == TagSuggestionState::proposed) out.push_back(s);
    std::stable_sort(out.begin(), out.end(),
                     [](const TagSuggestion& a, const TagSuggestion& b) { return a.confidence > b.confidence; });
    return out;
}

std::optional<qint64> TagSuggestionStore::rejectedAt(const QString& noteId, const QString& tagId) const {
    const OrderedMap<qint64>* note = rejections_.find(noteId);
    if (!note) return std::nullopt;
    const qint64* at = note->find(tagId);
    return at ? std::optional<qint64>(*at) : std::nullopt;
}

int TagSuggestionStore::cleanExpiredRejections(qint64 nowMs) {
    const qint64 cutoff = nowMs - kCooldownMs;
    int removed = 0;
    rejections_.removeIf([&](const QString&, OrderedMap<qint64>& tags) {
        removed += tags.removeIf([&](const QString&, qint64 at) { return at < cutoff; });
        return tags.isEmpty();
    });
    return removed;
}

void TagSuggestionStore::clear() {
    suggestions_.clear();
    rejections_.clear();
}

json::Object TagSuggestionStore::toJson() const {
    json::Object doc;
    json::Object suggestions;
    for (const auto& [noteId, list] : suggestions_) {
        json::Array a;
        for (const auto& s : list) a.emplace_back(s.toJson());
        suggestions[json::str(noteId)] = std::move(a);
    }
    doc["suggestions"] = std::move(suggestions);
    json::Object rejections;
    for (const auto& [noteId, tags] : rejections_) {
        json::Object o;
        for (const auto& [tagId, at] : tags) o[json::str(tagId)] = std::int64_t(at);
        rejections[json::str(noteId)] = std::move(o);
    }
    doc["rejections"] = std::move(rejections);
    return doc;
}

void TagSuggestionStore::readJson(const json::Object& doc) {
    const json::Object* suggestions = json::optObject(doc, "suggestions");
    suggestions_.clear();
    if (suggestions) {
        for (const auto& m : *suggestions) {
            QList<TagSuggestion> list;
            for (const auto& v : json::asArray(m.value(), m.key()))
                if (v.is_object()) list.push_back(TagSuggestion::fromJson(v.get_object()));
            suggestions_.insert(json::toQString(m.key()), list);
        }
    }
    const json::Object* rejections = json::optObject(doc, "rejections");
    rejections_.clear();
    if (rejections) {
        for (const auto& m : *rejections) {
            const json::Object& tags = json::asObject(m.value(), m.key());
            OrderedMap<qint64> map;
            for (const auto& t : tags) map.insert(json::toQString(t.key()), json::getInt(tags, t.key()));
            rejections_.insert(json::toQString(m.key()), map);
        }
    }
}

void TagUsageStats::record(const QString& tagId) {
    ++counts_[tagId];
    recent_.removeAll(tagId);
    recent_.prepend(tagId);
    if (recent_.size() > kMaxRecent) recent_.resize(kMaxRecent);
}

QStringList TagUsageStats::hot(int n) const {
    std::vector<std::pair<QString, qint64>> all(counts_.begin(), counts_.end());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList out;
    for (const auto& [id, count] : all) {
        if (out.size() >= n) break;
        out.push_back(id);
    }
    return out;
}

void TagUsageStats::clear() {
    counts_.clear();
    recent_.clear();
}

json::Object TagUsageStats::toJson() const {
    json::Object doc;
    json::Object counts;
    for (const auto& [id, count] : counts_) counts[json::str(id)] = std::int64_t(count);
    doc["counts"] = std::move(counts);
    doc["recent"] = json::strArray(recent_);
    return doc;
}

void TagUsageStats::readJson(const json::Object& doc) {
    counts_.clear();
    if (const json::Object* counts = json::optObject(doc, "counts"))
        for (const auto& m : *counts) counts_.insert(json::toQString(m.key()), json::getInt(*counts, m.key()));
    recent_.clear();
    if (const json::Array* recent = json::optArray(doc, "recent")) recent_ = json::toStringList(*recent, "recent");
}

}  // namespace skerrow
