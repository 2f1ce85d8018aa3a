#include "core/sync/sync_session_guard.h"

#include "platform/file_lock.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace skerrow {

SyncSessionGuard& SyncSessionGuard::instance() {
    static SyncSessionGuard guard;
    return guard;
}

SyncSessionGuard::~SyncSessionGuard() {
    for (const auto& [key, fd] : held_) ::close(fd);
}

QString SyncSessionGuard::lockKey(const QString& vaultDir) {
    QString key = QFileInfo(vaultDir).absoluteFilePath();
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    key = QDir::cleanPath(key);
#ifdef Q_OS_WIN
    // Only there do two spellings of a folder name one folder.
    key = key.toLower();
#endif
    return key;
}

bool SyncSessionGuard::holds(const QString& vaultDir) const { return held_.count(lockKey(vaultDir)) > 0; }

void SyncSessionGuard::acquire(const QString& vaultDir) {
    const QString key = lockKey(vaultDir);
    if (held_.count(key)) return;
    const QString folder = QFileInfo(vaultDir).absoluteFilePath() + QStringLiteral("/.sync");
    if (!QDir().mkpath(folder))
        throw StateError(ErrorCode::io, QStringLiteral("Cannot create %1").arg(folder));
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/lock"));
    const FileLock lock = lockExclusiveAt(AT_FDCWD, path.constData(), O_WRONLY | O_CREAT);
    if (lock.heldElsewhere())
        throw StateError(ErrorCode::conflict, QStringLiteral("The vault's sync lock is held by another sync"));
    if (lock.fd < 0)
        throw StateError(ErrorCode::io, QStringLiteral("%1: %2")
                                            .arg(lock.opened ? QStringLiteral("Cannot take the sync lock")
                                                             : QStringLiteral("Cannot open the sync lock"),
                                                 QString::fromLocal8Bit(std::strerror(lock.error))));
    held_.emplace(key, lock.fd);
}

void SyncSessionGuard::release(const QString& vaultDir) {
    const auto it = held_.find(lockKey(vaultDir));
    if (it == held_.end()) return;
    const int fd = it->second;
    held_.erase(it);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

}  // namespace skerrow
