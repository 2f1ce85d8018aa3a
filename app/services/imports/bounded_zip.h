#pragma once

// Reads ZIP archives from outside (documents, notes packages, vault archives) within bounds
// that are counted while inflating, never taken from the headers: the archive's size, the
// number of entries and the bytes that come out. Runs on any thread; touches nothing shared.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace skerrow::imports {

struct ZipLimits {
    qint64 maxArchiveBytes = 1024LL * 1024 * 1024;       // the file itself
    int maxEntries = 100000;                              // entries of the central directory
    qint64 maxUncompressedBytes = 2048LL * 1024 * 1024;  // all entries read, together
    qint64 maxEntryBytes = 512LL * 1024 * 1024;          // one entry
};

// A refused or unreadable archive; the message is the user's.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

struct ZipEntryInfo {
    QString name;  // as stored
    bool isDir = false;
    qint64 modifiedMs = 0;
};

class BoundedZip {
public:
    // Opens the archive file; ArchiveError when it is too large, not a ZIP, or holds too many
    // entries.
    BoundedZip(const QString& path, ZipLimits limits);
    ~BoundedZip();
    BoundedZip(const BoundedZip&) = delete;
    BoundedZip& operator=(const BoundedZip&) = delete;

    const QList<ZipEntryInfo>& entries() const { return entries_; }
    bool contains(const QString& name) const;
    // The entry's bytes, inflated within the bounds (ArchiveError beyond them, or when the
    // entry is damaged); nothing when there is no file entry of that name.
    std::optional<QByteArray> read(const QString& name);
    qint64 bytesRead() const { return total_; }

private:
    struct Impl;
    Impl* impl_;
    ZipLimits limits_;
    QList<ZipEntryInfo> entries_;
    std::map<QString, int> byName_;
    qint64 total_ = 0;
};

// A human-readable size ("1.5 MB").
QString sizeText(qint64 bytes);

}  // namespace skerrow::imports
