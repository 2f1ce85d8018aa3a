#pragma once

// Reads ZIP archives from outside (documents, notes packages, vault archives) within bounds
// that are counted while inflating, never taken from the headers: the archive's size, the
// number of entries, their names, and the bytes that come out, one entry's and all together
// (at most maxRatio times the archive's size, above a floor). An entry is inflated a chunk at a
// time and stops the chunk it passes its bound, so a bomb never comes out beyond it. Not
// thread-safe: one thread at a time (a worker after another is fine).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace skerrow::imports {

struct ZipLimits {
    qint64 maxArchiveBytes = 1024LL * 1024 * 1024;       // the file itself
    int maxEntries = 100000;                              // entries of the central directory
    qint64 maxUncompressedBytes = 2048LL * 1024 * 1024;  // all entries read, together
    qint64 maxEntryBytes = 512LL * 1024 * 1024;          // one entry
    // All entries read together stay within maxRatio times the archive's size, or ratioFloor
    // bytes when that is more: what a real archive inflates to, not what a bomb does.
    qint64 maxRatio = 200;
    qint64 ratioFloorBytes = 64LL * 1024 * 1024;
    qint64 maxNameChars = 16LL * 1024 * 1024;  // the names of all entries, together
};

// The bytes one chunk of inflating adds at most: a bound is passed by less than this.
inline constexpr qint64 kZipChunkBytes = 64 * 1024;

// A refused or unreadable archive; the message is the user's.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// One entry beyond the bound its reader set; the archive itself may still be read.
class EntryTooLargeError : public ArchiveError {
public:
    EntryTooLargeError(const QString& message, QString entry, qint64 limit)
        : ArchiveError(message), entry_(std::move(entry)), limit_(limit) {}
    QString entry() const { return entry_; }
    qint64 limit() const { return limit_; }

private:
    QString entry_;
    qint64 limit_ = 0;
};

struct ZipEntryInfo {
    QString name;  // as stored
    bool isDir = false;
    qint64 modifiedMs = 0;
    qint64 declaredBytes = 0;  // as the header says: a hint, never a bound
};

class BoundedZip {
public:
    // Opens the archive file; ArchiveError when it is too large, not a ZIP, or holds too many
    // entries or names, or when the ZIP archive module does not load.
    BoundedZip(const QString& path, ZipLimits limits);
    ~BoundedZip();
    BoundedZip(const BoundedZip&) = delete;
    BoundedZip& operator=(const BoundedZip&) = delete;

    const QList<ZipEntryInfo>& entries() const { return entries_; }
    bool contains(const QString& name) const;
    const ZipEntryInfo* entry(const QString& name) const;
    // The entry's bytes, inflated within maxBytes (the limits' maxEntryBytes when 0):
    // EntryTooLargeError beyond it, ArchiveError beyond the archive's bounds or when the entry
    // is damaged; nothing when there is no file entry of that name.
    std::optional<QByteArray> read(const QString& name, qint64 maxBytes = 0);
    // The same, handing each inflated chunk to sink instead of keeping it; false when there is
    // no such entry. A sink that throws stops the entry.
    bool stream(const QString& name, const std::function<void(const char*, qint64)>& sink, qint64 maxBytes = 0);
    // Bytes inflated so far by every read, refused ones included.
    qint64 bytesRead() const { return total_; }
    // The most bytes one read has inflated.
    qint64 largestRead() const { return largest_; }
    // The bound on all entries read together, for this archive.
    qint64 totalBound() const { return totalBound_; }

private:
    struct Impl;
    Impl* impl_;
    ZipLimits limits_;
    QList<ZipEntryInfo> entries_;
    std::map<QString, int> byName_;
    qint64 total_ = 0;
    qint64 largest_ = 0;
    qint64 totalBound_ = 0;
};

// A human-readable size ("1.5 MB").
QString sizeText(qint64 bytes);

}  // namespace skerrow::imports
