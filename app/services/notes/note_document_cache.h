#pragma once

// Short-lived cache of primary note documents for reads that follow a write or
// read closely. Entries built from a pending save are protected: a general
// clear keeps them until that note's flush has completed. It holds at most
// kMaxBytes of documents (their texts as counted by approximateBytes): each put
// first drops the entries past their time to live, then the least recently put
// until the rest fit; protected entries and the one just put are never dropped
// for room.

#include "utils/json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace skerrow {

class NoteDocumentCache {
public:
    static constexpr qint64 kTtlMs = 5000;
    static constexpr qint64 kMaxBytes = 32LL * 1024 * 1024;

    // Roughly what the document holds in memory: its keys and strings, and a little per value.
    static qint64 approximateBytes(const json::Value& value);
    static qint64 approximateBytes(const json::Object& object);

    // The cached document while younger than the time to live; an older entry is dropped.
    std::optional<json::Object> fresh(const QString& noteId, qint64 nowMs);
    // The same entry without a copy (a large note's document is megabytes).
    std::shared_ptr<const json::Object> freshShared(const QString& noteId, qint64 nowMs);
    void put(const QString& noteId, json::Object doc, qint64 nowMs);
    void put(const QString& noteId, std::shared_ptr<const json::Object> doc, qint64 nowMs);
    void putProtected(const QString& noteId, json::Object doc, qint64 nowMs);
    bool refresh(const QString& noteId, qint64 nowMs);
    void remove(const QString& noteId);
    void unprotect(const QString& noteId) { protected_.remove(noteId); }
    // Drops every unprotected entry; the number of entries before the call.
    int clearUnprotected();
    void clearAll();

    int size() const { return int(docs_.size()); }
    int protectedCount() const { return int(protected_.size()); }
    bool contains(const QString& noteId) const { return docs_.contains(noteId); }
    qint64 bytes() const { return totalBytes_; }

private:
    void drop(const QString& noteId);
    void makeRoom(const QString& kept, qint64 nowMs);

    QHash<QString, std::shared_ptr<const json::Object>> docs_;
    QHash<QString, qint64> times_;
    QHash<QString, qint64> sizes_;
    qint64 totalBytes_ = 0;
    QSet<QString> protected_;
};

}  // namespace skerrow
