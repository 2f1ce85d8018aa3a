#include "services/notes/note_document_cache.h"

namespace skerrow {

std::optional<json::Object> NoteDocumentCache::fresh(const QString& noteId, qint64 nowMs) {
    if (std::shared_ptr<const json::Object> doc = freshShared(noteId, nowMs)) return *doc;
    return std::nullopt;
}

std::shared_ptr<const json::Object> NoteDocumentCache::freshShared(const QString& noteId, qint64 nowMs) {
    auto it = docs_.constFind(noteId);
    if (it == docs_.constEnd()) return nullptr;
    auto t = times_.constFind(noteId);
    if (t != times_.constEnd() && nowMs - *t < kTtlMs) return *it;
    docs_.remove(noteId);
    times_.remove(noteId);
    return nullptr;
}

void NoteDocumentCache::put(const QString& noteId, json::Object doc, qint64 nowMs) {
    put(noteId, std::make_shared<const json::Object>(std::move(doc)), nowMs);
}

void NoteDocumentCache::put(const QString& noteId, std::shared_ptr<const json::Object> doc, qint64 nowMs) {
    docs_.insert(noteId, std::move(doc));
    times_.insert(noteId, nowMs);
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

void NoteDocumentCache::remove(const QString& noteId) {
    docs_.remove(noteId);
    times_.remove(noteId);
}

int NoteDocumentCache::clearUnprotected() {
    const int before = int(docs_.size());
    if (protected_.isEmpty()) {
        docs_.clear();
        times_.clear();
        return before;
    }
    for (auto it = docs_.begin(); it != docs_.end();) {
        if (protected_.contains(it.key())) {
            ++it;
        } else {
            times_.remove(it.key());
            it = docs_.erase(it);
        }
    }
    return before;
}

void NoteDocumentCache::clearAll() {
    docs_.clear();
    times_.clear();
}

}  // namespace skerrow
