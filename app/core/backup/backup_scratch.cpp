#include "core/backup/backup_scratch.h"

#include "platform/file_lock.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace skerrow::scratch {

namespace {

const QString kTag = QStringLiteral("BackupScratch");

#if !defined(Q_OS_WIN)
// Whether fd is still the entry at path (not removed or replaced meanwhile).
bool sameEntry(int fd, const QString& path) {
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0 || held.st_nlink == 0) return false;
    if (::lstat(QFile::encodeName(path).constData(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Hold lockNew(const QString& path, int flags, const QString& what) {
    const FileLock lock = lockExclusiveAt(AT_FDCWD, QFile::encodeName(path).constData(), flags | O_NOFOLLOW);
    if (lock.fd < 0) fileio::failWithErrno(QStringLiteral("Cannot lock ") + what, path, lock.error);
    Hold hold(lock.fd);
    // A sweep of another job may have taken it between its making and the lock.
    if (!sameEntry(lock.fd, path)) throw IoError(QStringLiteral("Cannot lock ") + what + QLatin1Char(' ') + path);
    return hold;
}
#endif

}  // namespace

Hold::~Hold() {
#if !defined(Q_OS_WIN)
    if (fd_ >= 0) ::close(fd_);
#endif
}

Hold& Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Hold gone(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Hold createLockedFile(const QString& path) {
#if !defined(Q_OS_WIN)
    return lockNew(path, O_RDWR | O_CREAT | O_EXCL, QStringLiteral("the file"));
#else
    fileio::writeNewFileSync(path, QByteArray());
    return Hold();
#endif
}

Hold createLockedFolder(const QString& path) {
    if (fileio::entryExists(path)) throw IoError(QStringLiteral("Already there: ") + path);
    fileio::ensureDir(path);
#if !defined(Q_OS_WIN)
    return lockNew(path, O_RDONLY | O_DIRECTORY, QStringLiteral("the folder"));
#else
    return Hold();
#endif
}

bool isBackupPartName(const QString& name) {
    static const QRegularExpression current(QStringLiteral("^.+_\\d{8}T\\d{9}(\\d{3})?Z\\.nbk\\.part$"));
    static const QRegularExpression older(QStringLiteral("^.+_\\d{8}_\\d{6}(_\\d+)?\\.nbk\\.part$"));
    return current.match(name).hasMatch() || older.match(name).hasMatch();
}

bool isUnpackingName(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^\\..+\\.unpacking-[0-9a-f]{1,16}$"));
    return form.match(name).hasMatch();
}

QStringList clearAbandoned(const QString& folder) {
    QStringList removed;
    QList<fileio::DirEntry> entries;
    try {
        entries = fileio::listDirNoFollow(folder);
    } catch (const std::exception&) {
        return removed;  // no such folder, or not one to look into
    }
    for (const fileio::DirEntry& e : std::as_const(entries)) {
        const bool part = e.isRegularFile && isBackupPartName(e.name);
        const bool unpacking = e.isDir && isUnpackingName(e.name);
        if (!part && !unpacking) continue;
        try {
#if !defined(Q_OS_WIN)
            const FileLock lock = lockExclusiveAt(AT_FDCWD, QFile::encodeName(e.path).constData(),
                                                  O_RDONLY | O_NOFOLLOW | (unpacking ? O_DIRECTORY : 0));
            if (lock.fd < 0) continue;  // a running job's, or gone meanwhile
            Hold held(lock.fd);
            if (!sameEntry(lock.fd, e.path)) continue;
#else
            // No lock to ask: only what is a day old.
            if (Clock::current().nowMs() - e.mtimeMs < 86'400'000) continue;
#endif
            if (part)
                fileio::removeFile(e.path);
            else
                fileio::removeTreeNoFollow(e.path);
            removed << e.name;
            log::info(kTag, QStringLiteral("scratch of an unfinished backup or restore removed: ") + e.path);
        } catch (const std::exception& err) {
            log::swallowed(kTag, QStringLiteral("Removing scratch an unfinished job left"), err);
        }
    }
    return removed;
}

}  // namespace skerrow::scratch
