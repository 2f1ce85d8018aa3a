#pragma once

// Short-lived cache of primary note documents for reads that follow a write or
// read closely. Entries built from a pending save are protected: a general
// clear keeps them until that note's flush has completed.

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

private:
    QHash<QString, std::shared_ptr<const json::Object>> docs_;
    QHash<QString, qint64> times_;
    QSet<QString> protected_;
};

}  // namespace skerrow
