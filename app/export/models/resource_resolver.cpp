#include "export/models/resource_resolver.h"

#include <algorithm>

namespace skerrow {

namespace {

quint32 u8(const QByteArray& b, qsizetype i) { return quint8(b[i]); }
quint32 be16(const QByteArray& b, qsizetype i) { return (u8(b, i) << 8) | u8(b, i + 1); }
quint32 le16(const QByteArray& b, qsizetype i) { return u8(b, i) | (u8(b, i + 1) << 8); }
quint32 le24(const QByteArray& b, qsizetype i) { return le16(b, i) | (u8(b, i + 2) << 16); }
quint32 be32(const QByteArray& b, qsizetype i) { return (be16(b, i) << 16) | be16(b, i + 2); }
quint32 le32(const QByteArray& b, qsizetype i) { return le16(b, i) | (le16(b, i + 2) << 16); }
bool at(const QByteArray& b, qsizetype i, const char* tag) {
    const qsizetype n = qsizetype(qstrlen(tag));
    return b.size() >= i + n && b.mid(i, n) == QByteArray(tag, n);
}

using Size = std::optional<std::pair<int, int>>;

Size pngSize(const QByteArray& b) {
    if (b.size() < 24) return std::nullopt;
    return std::pair{int(be32(b, 16)), int(be32(b, 20))};
}

bool isStartOfFrame(quint32 m) {
    return (m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

Size jpegSize(const QByteArray& b) {
    const qsizetype n = b.size();
    if (n < 4) return std::nullopt;
    qsizetype pos = 2;
    while (pos < n - 8) {
        if (u8(b, pos) != 0xFF) {
            ++pos;
            continue;
        }
        const quint32 marker = u8(b, pos + 1);
        if (isStartOfFrame(marker)) {
            if (pos + 9 >= n) return std::nullopt;
            return std::pair{int(be16(b, pos + 7)), int(be16(b, pos + 5))};
        }
        if (pos + 3 >= n) return std::nullopt;
        pos += qsizetype(be16(b, pos + 2)) + 2;
    }
    return std::nullopt;
}

Size gifSize(const QByteArray& b) {
    if (b.size() < 10) return std::nullopt;
    return std::pair{int(le16(b, 6)), int(le16(b, 8))};
}

Size webpSize(const QByteArray& b) {
    if (b.size() < 30) return std::nullopt;
    if (at(b, 12, "VP8 ")) return std::pair{int(le16(b, 26) & 0x3FFF), int(le16(b, 28) & 0x3FFF)};
    if (at(b, 12, "VP8L")) {
        const quint32 v = le32(b, 21);
        return std::pair{int((v & 0x3FFF) + 1), int(((v >> 14) & 0x3FFF) + 1)};
    }
    if (at(b, 12, "VP8X")) return std::pair{int(le24(b, 24) + 1), int(le24(b, 27) + 1)};
    return std::nullopt;
}

}  // namespace

std::optional<QString> ResourceResolver::detectMimeFromBytes(const QByteArray& b) {
    if (b.size() < 12) return std::nullopt;
    if (u8(b, 0) == 0x89 && at(b, 1, "PNG")) return QStringLiteral("image/png");
    if (u8(b, 0) == 0xFF && u8(b, 1) == 0xD8 && u8(b, 2) == 0xFF) return QStringLiteral("image/jpeg");
    if (at(b, 0, "GIF8")) return QStringLiteral("image/gif");
    if (at(b, 0, "RIFF") && at(b, 8, "WEBP")) return QStringLiteral("image/webp");
    if (at(b, 0, "%PDF")) return QStringLiteral("application/pdf");
    if (at(b, 0, "PK")) return QStringLiteral("application/zip");
    if (at(b, 4, "ftyp")) return QStringLiteral("video/mp4");
    if (at(b, 0, "ID3") || (u8(b, 0) == 0xFF && (u8(b, 1) & 0xE0) == 0xE0)) return QStringLiteral("audio/mpeg");
    if (at(b, 0, "RIFF") && at(b, 8, "WAVE")) return QStringLiteral("audio/wav");
    if (b.left(1000).toLower().contains("<svg")) return QStringLiteral("image/svg+xml");
    return std::nullopt;
}

std::optional<std::pair<int, int>> ResourceResolver::readPixelSize(const QByteArray& b, const QString& mimeType) {
    if (mimeType == QLatin1String("image/png")) return pngSize(b);
    if (mimeType == QLatin1String("image/jpeg")) return jpegSize(b);
    if (mimeType == QLatin1String("image/gif")) return gifSize(b);
    if (mimeType == QLatin1String("image/webp")) return webpSize(b);
    return std::nullopt;
}

ResolvedResource ResourceResolver::describe(const QString& resourceId, QByteArray bytes) {
    const QString mime = detectMimeFromBytes(bytes).value_or(ResolvedResource::guessMimeType(resourceId));
    std::optional<int> w, h;
    if (mime.startsWith(QLatin1String("image/"))) {
        if (const auto size = readPixelSize(bytes, mime)) {
            w = size->first;
            h = size->second;
        }
    }
    return ResolvedResource::make(resourceId, std::move(bytes), mime, w, h);
}

const ResolvedResource* ResourceResolver::cached(const QString& noteId, const QString& resourceId) const {
    const QString key = noteId + u':' + resourceId;
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &(*it)->second;
}

QCoro::Task<std::optional<ResolvedResource>> ResourceResolver::resolve(QString noteId, QString resourceId) {
    if (const ResolvedResource* hit = cached(noteId, resourceId)) co_return ResolvedResource(*hit);
    std::optional<QByteArray> bytes;
    if (fetch_) bytes = co_await fetch_(noteId, resourceId);
    if (!bytes || bytes->isEmpty()) co_return std::nullopt;
    ResolvedResource r = describe(resourceId, std::move(*bytes));
    remember(noteId + u':' + resourceId, r);
    co_return r;
}

void ResourceResolver::remember(const QString& key, const ResolvedResource& r) {
    const qint64 size = r.bytes.size();
    if (size > kMaxCachedResourceBytes) return;
    while (cachedBytes_ + size > kMaxCacheBytes && !cache_.empty()) {
        cachedBytes_ -= cache_.front().second.bytes.size();
        index_.remove(cache_.front().first);
        cache_.pop_front();
    }
    cache_.emplace_back(key, r);
    index_.insert(key, std::prev(cache_.end()));
    cachedBytes_ += size;
}

}  // namespace skerrow
