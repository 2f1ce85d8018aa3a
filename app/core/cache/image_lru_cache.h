#pragma once

// A vault session's memory cache of decrypted attachment bytes, bounded in
// bytes, least recently used entries evicted first. Keys are "<note id>/<resource id>".

#include <QByteArray>
#include <QHash>
#include <QString>
#include <list>
#include <optional>

namespace skerrow {

class ImageLruCache {
public:
    static constexpr qint64 kCapacityBytes = 100 * 1024 * 1024;

    ImageLruCache() = default;
    static QString cacheKey(const QString& noteId, const QString& resourceId);

    std::optional<QByteArray> get(const QString& key);  // a hit becomes the most recently used
    void put(const QString& key, const QByteArray& bytes);
    void evictForNote(const QString& noteId);
    void clear();

    qint64 totalBytes() const { return total_; }
    int size() const { return int(index_.size()); }

private:
    void evictIfNeeded();

    using Entries = std::list<std::pair<QString, QByteArray>>;  // least recently used first
    Entries entries_;
    QHash<QString, Entries::iterator> index_;
    qint64 total_ = 0;
};

}  // namespace skerrow
