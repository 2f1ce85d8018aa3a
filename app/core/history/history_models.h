#pragma once

// The records of a note's history list, stored encrypted as "history/<note id>/meta.json.enc":
// one entry per snapshot file, newest first.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

// One snapshot of the list.
struct SnapshotMeta {
    QString filename;     // inside the note's history folder
    QDateTime timestamp;  // local time of the snapshot
    QString contentHash;  // "sha256:" and 64 hexadecimal digits of the canonical content
    qint64 size = 0;      // bytes of the encrypted file on disk
    QString trigger;      // why it was taken ("manual", "periodic", ...)
    bool important = false;  // never removed by pruning
    qint64 manualSaveCount = 0;

    // Members in the order above.
    json::Object toJson() const;
    // Requires "filename", "timestamp", "contentHash", "trigger" (texts) and "size" (an integer);
    // "important" and "manualSaveCount" default to false and 0. TypeError or FormatError otherwise.
    static SnapshotMeta fromJson(const json::Object& o);
    SnapshotMeta copyWith(bool newImportant, std::optional<qint64> newManualSaveCount = std::nullopt) const;
    bool operator==(const SnapshotMeta&) const = default;
};

// A note's list.
struct HistoryMeta {
    QString noteId;
    QList<SnapshotMeta> snapshots;  // newest first
    qint64 totalSize = 0;           // sum of the listed sizes
    std::optional<QDateTime> lastCleanup;  // when pruning last removed anything

    static HistoryMeta empty(const QString& noteId) { return HistoryMeta{noteId, {}, 0, std::nullopt}; }

    json::Object toJson() const;
    // "noteId" is required; "snapshots" absent or null is empty; "totalSize" defaults to 0.
    static HistoryMeta fromJson(const json::Object& o);
    HistoryMeta copyWith(QList<SnapshotMeta> newSnapshots, std::optional<qint64> newTotalSize = std::nullopt,
                         std::optional<QDateTime> newLastCleanup = std::nullopt) const;
    // The newest snapshot, or nothing for an empty list.
    const SnapshotMeta* latestSnapshot() const { return snapshots.isEmpty() ? nullptr : &snapshots.front(); }
    bool operator==(const HistoryMeta&) const = default;
};

// Local time as "YYYY-MM-DDTHH:MM:SS.mmm" (no zone).
QString formatHistoryTimestamp(const QDateTime& time);
// ISO-8601 as written above, also with microseconds (rounded to milliseconds) or a zone; FormatError otherwise.
QDateTime parseHistoryTimestamp(const QString& text);

}  // namespace skerrow
