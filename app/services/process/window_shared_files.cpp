#include "services/process/window_shared_files.h"

#include "platform/app_paths.h"
#include "utils/async_lock.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <memory>

namespace skerrow::windowfiles {

namespace {

constexpr int kLockWaitMs = 5000;
constexpr int kStaleLockMs = 10'000;

AsyncMutex& queueFor(const QString& path) {
    static QHash<QString, std::shared_ptr<AsyncMutex>> queues;
    auto& q = queues[path];
    if (!q) q = std::make_shared<AsyncMutex>();
    return *q;
}

}  // namespace

QString resolve(const QString& name, const QByteArray& initial) {
    const QString folder = AppPaths::appDataDir() + QStringLiteral("/.skerrow");
    fileio::ensureDir(folder);
    const QString path = folder + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path)) fileio::writeAtomicSync(path, initial);
    return path;
}

QString existing(const QString& name) {
    const QString path = AppPaths::appDataDir() + QStringLiteral("/.skerrow/") + name;
    return QFileInfo::exists(path) ? path : QString();
}

QCoro::Task<void> updateLocked(QString path, Update update) {
    AsyncMutex::Guard inProcess = co_await queueFor(path).lock();
    auto work = [path, update] {
        QLockFile lock(path + QStringLiteral(".lock"));
        lock.setStaleLockTime(kStaleLockMs);
        if (!lock.tryLock(kLockWaitMs)) throw IoError(QStringLiteral("Could not lock %1").arg(path));
        const QByteArray current = QFileInfo::exists(path) ? fileio::readAll(path) : QByteArray();
        if (std::optional<QByteArray> next = update(current)) fileio::writeAtomicSync(path, *next);
    };
    co_await runInWorker(std::move(work));
}

}  // namespace skerrow::windowfiles
