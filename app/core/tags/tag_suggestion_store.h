#pragma once

// Tag suggestions per note and when each tag was rejected for each note: the
// "tag_suggestions" document. A rejected tag is not stored again for a note
// until its rejection is a week old.

#include "utils/ordered_map.h"
#include "core/tags/tag_suggestion.h"

#include <QList>
#include <QString>

namespace skerrow {

class TagSuggestionStore {
public:
    static constexpr qint64 kCooldownMs = 604'800'000;  // 7 days

    enum class Outcome {
        cooldown,   // the tag was rejected for the note less than 7 whole days ago
        refreshed,  // a proposed suggestion of the tag only took the new confidence
        stored,     // appended
    };
    Outcome process(const QString& noteId, const TagSuggestion& suggestion, qint64 nowMs);
    // False when the note has no suggestion of the tag (then no rejection is recorded).
    bool reject(const QString& noteId, const QString& tagId, qint64 nowMs);
    QList<TagSuggestion> pending(const QString& noteId) const;
    const QList<TagSuggestion> all(const QString& noteId) const { return suggestions_.value(noteId); }
    std::optional<qint64> rejectedAt(const QString& noteId, const QString& tagId) const;
    // Drops rejections older than the cooldown; how many went.
    int cleanExpiredRejections(qint64 nowMs);
    int noteCount() const { return suggestions_.size(); }
    void clear();

    json::Object toJson() const;
    // Replaces the content; on a TypeError what was read before it stays.
    void readJson(const json::Object& doc);

private:
    OrderedMap<QList<TagSuggestion>> suggestions_;
    OrderedMap<OrderedMap<qint64>> rejections_;
};

// How often tags are used, and the most recently used first (at most 50): the "tag_usage" document.
class TagUsageStats {
public:
    static constexpr int kMaxRecent = 50;

    void record(const QString& tagId);
    qint64 count(const QString& tagId) const { return counts_.value(tagId, 0); }
    QStringList hot(int n) const;
    QStringList recent(int n) const { return recent_.mid(0, n); }
    int countSize() const { return counts_.size(); }
    int recentSize() const { return int(recent_.size()); }
    void clear();

    json::Object toJson() const;
    // "counts" then "recent"; on a TypeError what was read before it stays.
    void readJson(const json::Object& doc);

private:
    OrderedMap<qint64> counts_;
    QStringList recent_;
};

}  // namespace skerrow
