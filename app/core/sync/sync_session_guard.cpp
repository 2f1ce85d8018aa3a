#include "core/sync/sync_session_guard.h"

#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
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
    return QDir::cleanPath(key).toLower();
}

bool SyncSessionGuard::holds(const QString& vaultDir) const { return held_.count(lockKey(vaultDir)) > 0; }

void SyncSessionGuard::acquire(const QString& vaultDir) {
    const QString key = lockKey(vaultDir);
    if (held_.count(key)) return;
    const QString folder = QFileInfo(vaultDir).absoluteFilePath() + QStringLiteral("/.sync");
    if (!QDir().mkpath(folder))
        throw StateError(ErrorCode::io, QStringLiteral("Cannot create %1").arg(folder));
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/lock"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StateError(ErrorCode::io, QStringLiteral("Cannot open the sync lock: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw StateError(ErrorCode::conflict, QStringLiteral("The vault's sync lock is held by another sync"));
        throw StateError(ErrorCode::io, QStringLiteral("Cannot take the sync lock: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    held_.emplace(key, fd);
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
