#pragma once

// A file of one export run in the system's temporary folder: an archive a writer streams out,
// or an attachment's bytes kept out of memory until the archive takes them. Created afresh and
// owner-only (0600); removed when its last holder lets go, unless it was moved into place.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace skerrow {

class ExportRunFile {
public:
    static constexpr qint64 kChunkBytes = 1 << 20;

    // A new empty file; IoError when none can be made.
    static std::shared_ptr<ExportRunFile> create();
    // A new file holding these bytes.
    static std::shared_ptr<ExportRunFile> holding(const QByteArray& bytes);
    ~ExportRunFile();
    ExportRunFile(const ExportRunFile&) = delete;
    ExportRunFile& operator=(const ExportRunFile&) = delete;

    const QString& path() const { return path_; }
    qint64 size() const;
    // The whole file, for the callers that need its bytes; IoError when it cannot be read.
    QByteArray readAll() const;
    // Moves the file to target, replacing it: a rename within one file system, else a copy in
    // chunks into a sibling renamed over the target. IoError with the target untouched on failure.
    void moveTo(const QString& target);

    // Deletes the run files of this user that no live run holds (a run holds a lock on each of
    // its files): what a run that was killed or crashed left in the temporary folder, in the
    // clear. Never follows a link; returns how many went. Never raises. With changedBeforeMs,
    // a file changed between it and now stays: a run of this process may be between making its
    // file and holding it, so a sweep beside the runs leaves what came since it was asked for.
    static int sweepLeftovers(std::optional<qint64> changedBeforeMs = std::nullopt);

private:
    ExportRunFile(QString path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}

    QString path_;
    int lockFd_ = -1;
    std::atomic_bool moved_ = false;
};

}  // namespace skerrow
