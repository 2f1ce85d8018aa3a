#include "core/history/history_models.h"

#include "utils/errors.h"

namespace skerrow {

namespace {

QDateTime requiredTime(const json::Object& o, std::string_view key) { return parseHistoryTimestamp(json::getString(o, key)); }

}  // namespace

QString formatHistoryTimestamp(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QDateTime parseHistoryTimestamp(const QString& text) {
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) throw FormatError(QStringLiteral("Invalid timestamp: ") + text.left(40));
    return parsed.toLocalTime();
}

json::Object SnapshotMeta::toJson() const {
    json::Object o;
    o["filename"] = json::str(filename);
    o["timestamp"] = json::str(formatHistoryTimestamp(timestamp));
    o["contentHash"] = json::str(contentHash);
    o["size"] = std::int64_t(size);
    o["trigger"] = json::str(trigger);
    o["important"] = important;
    o["manualSaveCount"] = std::int64_t(manualSaveCount);
    return o;
}

SnapshotMeta SnapshotMeta::fromJson(const json::Object& o) {
    SnapshotMeta s;
    s.filename = json::getString(o, "filename");
    s.timestamp = requiredTime(o, "timestamp");
    s.contentHash = json::getString(o, "contentHash");
    s.size = json::getInt(o, "size");
    s.trigger = json::getString(o, "trigger");
    s.important = json::optBool(o, "important").value_or(false);
    s.manualSaveCount = json::optInt(o, "manualSaveCount").value_or(0);
    return s;
}

SnapshotMeta SnapshotMeta::copyWith(bool newImportant, std::optional<qint64> newManualSaveCount) const {
    SnapshotMeta s = *this;
    s.important = newImportant;
    if (newManualSaveCount) s.manualSaveCount = *newManualSaveCount;
    return s;
}

json::Object HistoryMeta::toJson() const {
    json::Array list;
    list.reserve(std::size_t(snapshots.size()));
    for (const SnapshotMeta& s : snapshots) list.emplace_back(s.toJson());
    json::Object o;
    o["noteId"] = json::str(noteId);
    o["snapshots"] = std::move(list);
    o["totalSize"] = std::int64_t(totalSize);
    if (lastCleanup) o["lastCleanup"] = json::str(formatHistoryTimestamp(*lastCleanup));
    else o["lastCleanup"] = nullptr;
    return o;
}

HistoryMeta HistoryMeta::fromJson(const json::Object& o) {
    HistoryMeta h;
    h.noteId = json::getString(o, "noteId");
    if (const json::Array* list = json::optArray(o, "snapshots")) {
        h.snapshots.reserve(qsizetype(list->size()));
        for (const json::Value& item : *list) h.snapshots.push_back(SnapshotMeta::fromJson(json::asObject(item, "snapshot")));
    }
    h.totalSize = json::optInt(o, "totalSize").value_or(0);
    if (auto cleanup = json::optString(o, "lastCleanup")) h.lastCleanup = parseHistoryTimestamp(*cleanup);
    return h;
}

HistoryMeta HistoryMeta::copyWith(QList<SnapshotMeta> newSnapshots, std::optional<qint64> newTotalSize,
                                  std::optional<QDateTime> newLastCleanup) const {
    HistoryMeta h = *this;
    h.snapshots = std::move(newSnapshots);
    if (newTotalSize) h.totalSize = *newTotalSize;
    if (newLastCleanup) h.lastCleanup = newLastCleanup;
    return h;
}

}  // namespace skerrow
