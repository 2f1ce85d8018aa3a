#include "core/cache/image_lru_cache.h"

namespace skerrow {

QString ImageLruCache::cacheKey(const QString& noteId, const QString& resourceId) {
    return noteId + QLatin1Char('/') + resourceId;
}

std::optional<QByteArray> ImageLruCache::get(const QString& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    entries_.splice(entries_.end(), entries_, *it);
    return (*it)->second;
}

void ImageLruCache::put(const QString& key, const QByteArray& bytes) {
    if (auto it = index_.find(key); it != index_.end()) {
        total_ -= (*it)->second.size();
        entries_.erase(*it);
        index_.erase(it);
    }
    entries_.emplace_back(key, bytes);
    index_.insert(key, std::prev(entries_.end()));
    total_ += bytes.size();
    evictIfNeeded();
}

void ImageLruCache::evictForNote(const QString& noteId) {
    const QString prefix = noteId + QLatin1Char('/');
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first.startsWith(prefix)) {
            total_ -= it->second.size();
            index_.remove(it->first);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void ImageLruCache::clear() {
    entries_.clear();
    index_.clear();
    total_ = 0;
}

void ImageLruCache::evictIfNeeded() {
    while (total_ > kCapacityBytes && !entries_.empty()) {
        total_ -= entries_.front().second.size();
        index_.remove(entries_.front().first);
        entries_.pop_front();
    }
}

}  // namespace skerrow
