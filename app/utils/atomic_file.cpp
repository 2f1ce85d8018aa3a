#include "utils/atomic_file.h"

#include "utils/async_lock.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace skerrow::fileio {

namespace {

QString osError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

[[noreturn]] void fail(const QString& what, const QString& path, int err) {
    throw IoError(QStringLiteral("%1 %2: %3").arg(what, path, osError(err)));
}

void writeAll(int fd, const QByteArray& data, const QString& tmp) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(QStringLiteral("Cannot write"), tmp, errno);
        }
        p += n;
        left -= n;
    }
}

void syncDir(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename happened; a folder that cannot be opened only loses durability
    ::fsync(fd);
    ::close(fd);
}

// One queue per target path, so that writes of one path keep their order.
struct PathQueue {
    AsyncMutex mutex;
    int users = 0;
};

QHash<QString, std::shared_ptr<PathQueue>>& queues() {
    static QHash<QString, std::shared_ptr<PathQueue>> map;
    return map;
}

QString queueKey(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::shared_ptr<PathQueue> acquireQueue(const QString& key) {
    auto& q = queues()[key];
    if (!q) q = std::make_shared<PathQueue>();
    ++q->users;
    return q;
}

void releaseQueue(const QString& key, const std::shared_ptr<PathQueue>& q) {
    if (--q->users == 0) queues().remove(key);
}

}  // namespace

QString tmpSibling(const QString& path) { return path + QStringLiteral(".tmp"); }

void writeAtomicSync(const QString& path, const QByteArray& data, const QString& tempPath) {
    const QString tmp = tempPath.isEmpty() ? tmpSibling(path) : tempPath;
    const QByteArray tmpName = QFile::encodeName(tmp);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(QStringLiteral("Cannot create"), tmp, errno);
    try {
        writeAll(fd, data, tmp);
        if (::fsync(fd) != 0) fail(QStringLiteral("Cannot sync"), tmp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(tmpName.constData());
        throw;
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(QStringLiteral("Cannot close"), tmp, err);
    }
    // POSIX rename replaces the target in one step (QFile::rename refuses to).
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(QStringLiteral("Cannot replace"), path, err);
    }
    syncDir(QFileInfo(path).absolutePath());
}

QCoro::Task<void> writeAtomic(QString path, QByteArray data, QString tempPath) {
    const QString key = queueKey(path);
    auto queue = acquireQueue(key);
    struct Release {
        QString key;
        std::shared_ptr<PathQueue> queue;
        ~Release() { releaseQueue(key, queue); }
    } release{key, queue};
    auto guard = co_await queue->mutex.lock();
    auto write = runInWorker([path, data, tempPath] { writeAtomicSync(path, data, tempPath); });
    co_await write;
}

QCoro::Task<void> drainWrites(QString path) {
    const QString key = queueKey(path);
    if (!queues().contains(key)) co_return;
    auto queue = acquireQueue(key);
    struct Release {
        QString key;
        std::shared_ptr<PathQueue> queue;
        ~Release() { releaseQueue(key, queue); }
    } release{key, queue};
    auto guard = co_await queue->mutex.lock();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return data;
}

void ensureDir(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    if (!QDir().mkpath(path)) throw IoError(QStringLiteral("Cannot create folder %1").arg(path));
}

}  // namespace skerrow::fileio
