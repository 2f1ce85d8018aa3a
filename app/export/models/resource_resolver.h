#pragma once

// Resources of one export run: bytes through the run's callback, the media type from the
// content (else the name), the pixel size from the header alone, and a bounded cache.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <optional>

#include "export/models/resolved_resource.h"

namespace skerrow {

using ResolveResourceFn = std::function<QCoro::Task<std::optional<QByteArray>>(QString noteId, QString ref)>;

class ResourceResolver {
public:
    static constexpr qint64 kMaxCachedResourceBytes = 26'214'400;  // 25 MiB: larger ones are never kept
    static constexpr qint64 kMaxCacheBytes = 52'428'800;           // 50 MiB in all, first in first out

    explicit ResourceResolver(ResolveResourceFn fetch) : fetch_(std::move(fetch)) {}
    ResourceResolver(const ResourceResolver&) = delete;
    ResourceResolver& operator=(const ResourceResolver&) = delete;

    // Nothing for a missing or empty resource (not cached: a later call asks again).
    QCoro::Task<std::optional<ResolvedResource>> resolve(QString noteId, QString resourceId);
    // A cache hit alone, without asking the callback.
    const ResolvedResource* cached(const QString& noteId, const QString& resourceId) const;

    qint64 cachedBytes() const { return cachedBytes_; }
    int cachedCount() const { return int(cache_.size()); }

    // The media type the content shows (12 bytes at least), or nothing.
    static std::optional<QString> detectMimeFromBytes(const QByteArray& bytes);
    // Pixel size read from the header of that type; nothing when it cannot be read.
    static std::optional<std::pair<int, int>> readPixelSize(const QByteArray& bytes, const QString& mimeType);
    // Sniffed type, size and default name: what resolve builds from fetched bytes.
    static ResolvedResource describe(const QString& resourceId, QByteArray bytes);

private:
    void remember(const QString& key, const ResolvedResource& r);

    ResolveResourceFn fetch_;
    std::list<std::pair<QString, ResolvedResource>> cache_;  // insertion order
    QHash<QString, std::list<std::pair<QString, ResolvedResource>>::iterator> index_;
    qint64 cachedBytes_ = 0;
};

}  // namespace skerrow
