#include "services/notes/note_document_cache.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <vector>

namespace skerrow {

qint64 NoteDocumentCache::approximateBytes(const json::Value& value) {
    constexpr qint64 kPerValue = 24;
    if (value.is_string()) return kPerValue + qint64(value.get_string().size());
    if (value.is_array()) {
        qint64 n = kPerValue;
        for (const json::Value& v : value.get_array()) n += approximateBytes(v);
        return n;
    }
    if (value.is_object()) return approximateBytes(value.get_object());
    return kPerValue;
}

qint64 NoteDocumentCache::approximateBytes(const json::Object& object) {
    qint64 n = 24;
    for (const auto& kv : object) n += qint64(kv.key().size()) + approximateBytes(kv.value());
    return n;
}

void NoteDocumentCache::drop(const QString& noteId) {
    docs_.remove(noteId);
    times_.remove(noteId);
    totalBytes_ -= sizes_.take(noteId);
}

void NoteDocumentCache::makeRoom(const QString& kept, qint64 nowMs) {
    std::vector<std::pair<qint64, QString>> byAge;
    for (auto it = times_.cbegin(); it != times_.cend(); ++it) {
        if (protected_.contains(it.key()) || it.key() == kept) continue;
        if (nowMs - it.value() >= kTtlMs)
            byAge.emplace_back(std::numeric_limits<qint64>::min(), it.key());  // expired: first
        else
            byAge.emplace_back(it.value(), it.key());
    }
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [time, noteId] : byAge) {
        if (time != std::numeric_limits<qint64>::min() && totalBytes_ <= kMaxBytes) break;
        drop(noteId);
    }
}

std::optional<json::Object> NoteDocumentCache::fresh(const QString& noteId, qint64 nowMs) {
    if (std::shared_ptr<const json::Object> doc = freshShared(noteId, nowMs)) return *doc;
    return std::nullopt;
}

std::shared_ptr<const json::Object> NoteDocumentCache::freshShared(const QString& noteId, qint64 nowMs) {
    auto it = docs_.constFind(noteId);
    if (it == docs_.constEnd()) return nullptr;
    auto t = times_.constFind(noteId);
    if (t != times_.constEnd() && nowMs - *t < kTtlMs) return *it;
    drop(noteId);
    return nullptr;
}

void NoteDocumentCache::put(const QString& noteId, json::Object doc, qint64 nowMs) {
    put(noteId, std::make_shared<const json::Object>(std::move(doc)), nowMs);
}

void NoteDocumentCache::put(const QString& noteId, std::shared_ptr<const json::Object> doc, qint64 nowMs) {
    drop(noteId);
    const qint64 size = doc ? approximateBytes(*doc) : 0;
    docs_.insert(noteId, std::move(doc));
    times_.insert(noteId, nowMs);
    sizes_.insert(noteId, size);
    totalBytes_ += size;
    makeRoom(noteId, nowMs);
}

void NoteDocumentCache::putProtected(const QString& noteId, json::Object doc, qint64 nowMs) {
    put(noteId, std::move(doc), nowMs);
    protected_.insert(noteId);
}

bool NoteDocumentCache::refresh(const QString& noteId, qint64 nowMs) {
    if (!docs_.contains(noteId)) return false;
    times_.insert(noteId, nowMs);
    return true;
}

void NoteDocumentCache::remove(const QString& noteId) { drop(noteId); }

int NoteDocumentCache::clearUnprotected() {
    const int before = int(docs_.size());
    const QStringList ids = docs_.keys();
    for (const QString& id : ids)
        if (!protected_.contains(id)) drop(id);
    return before;
}

void NoteDocumentCache::clearAll() {
    docs_.clear();
    times_.clear();
    sizes_.clear();
    totalBytes_ = 0;
}

}  // namespace skerrow
