#include "utils/atomic_file.h"

#include "utils/async_lock.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <QMutex>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace skerrow::fileio {

QString osError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

void failWithErrno(const QString& what, const QString& path, int err) {
    throw IoError(QStringLiteral("%1 %2: %3").arg(what, path, osError(err)));
}

namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

[[noreturn]] void fail(const QString& what, const QString& path, int err) { failWithErrno(what, path, err); }

struct StepHookSlot {
    QMutex mutex;
    WriteStepHook hook;
};

StepHookSlot& stepHook() {
    static StepHookSlot slot;
    return slot;
}

void stepDone(WriteStep step, const QString& path) {
    StepHookSlot& s = stepHook();
    WriteStepHook hook;
    {
        QMutexLocker lock(&s.mutex);
        hook = s.hook;
    }
    if (hook) hook(step, path);
}

// A stale temporary (left by a crash, or planted) goes first; a link is removed as a link.
void removeStaleTemp(const QByteArray& name) {
    struct stat st{};
    if (::lstat(name.constData(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) return;  // the exclusive create below reports it
    ::unlink(name.constData());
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
    writeAtomicSync(path, data, AtomicWriteOptions{.tempPath = tempPath, .mode = kFileMode, .stillCurrent = {}});
}

bool writeAtomicSync(const QString& path, const QByteArray& data, const AtomicWriteOptions& options) {
    const QString tmp = options.tempPath.isEmpty() ? tmpSibling(path) : options.tempPath;
    const mode_t mode = mode_t(options.mode) & 07777;
    const QByteArray tmpName = QFile::encodeName(tmp);
    removeStaleTemp(tmpName);
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) fail(QStringLiteral("Cannot create"), tmp, errno);
    try {
        // The umask may only have taken bits away; make the mode exactly the one asked for.
        if (::fchmod(fd, mode) != 0) fail(QStringLiteral("Cannot set the mode of"), tmp, errno);
        stepDone(WriteStep::createTemp, tmp);
        writeAll(fd, data, tmp);
        stepDone(WriteStep::write, tmp);
        if (::fsync(fd) != 0) fail(QStringLiteral("Cannot sync"), tmp, errno);
        stepDone(WriteStep::syncFile, tmp);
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
    if (options.stillCurrent) {
        bool current = false;
        try {
            current = options.stillCurrent();
        } catch (...) {
            ::unlink(tmpName.constData());
            throw;
        }
        if (!current) {
            ::unlink(tmpName.constData());
            return false;
        }
    }
    // POSIX rename replaces the target in one step (QFile::rename refuses to).
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpName.constData());
        fail(QStringLiteral("Cannot replace"), path, err);
    }
    stepDone(WriteStep::rename, path);
    const QString folder = QFileInfo(path).absolutePath();
    syncDir(folder);
    stepDone(WriteStep::syncFolder, folder);
    return true;
}

NewFile::NewFile(const QString& path) : path_(path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd_ < 0) fail(QStringLiteral("Cannot create"), path, errno);
    // The umask may only have taken bits away; make the mode exactly ours.
    if (::fchmod(fd_, kFileMode) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ::unlink(QFile::encodeName(path).constData());
        fail(QStringLiteral("Cannot set the mode of"), path, err);
    }
}

NewFile::~NewFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(QFile::encodeName(path_).constData());
}

void NewFile::write(const char* data, qsizetype size) { writeAll(fd_, QByteArray::fromRawData(data, size), path_); }

void NewFile::setModified(qint64 ms) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long((ms % 1000) * 1000000)}};
    ::futimens(fd_, times);
}

void NewFile::sync() {
    if (::fsync(fd_) != 0) fail(QStringLiteral("Cannot sync"), path_, errno);
}

void NewFile::close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(QFile::encodeName(path_).constData());
        fail(QStringLiteral("Cannot close"), path_, err);
    }
}

void writeNewFileSync(const QString& path, const QByteArray& data) {
    NewFile f(path);
    f.write(data.constData(), data.size());
    f.close();
}

void setWriteStepHook(WriteStepHook hook) {
    StepHookSlot& s = stepHook();
    QMutexLocker lock(&s.mutex);
    s.hook = std::move(hook);
}

namespace {

// The file's place in its write queue, held while its writer runs and given back after.
struct QueueSlot {
    explicit QueueSlot(const QString& path) : key(queueKey(path)), queue(acquireQueue(key)) {}
    ~QueueSlot() { releaseQueue(key, queue); }
    QueueSlot(const QueueSlot&) = delete;
    QueueSlot& operator=(const QueueSlot&) = delete;
    QString key;
    std::shared_ptr<PathQueue> queue;
};

// One write on a worker once the writes queued before it for the same file have ended. The
// write owns what it writes: it is freed on the worker.
QCoro::Task<void> writeInTurn(QString path, std::function<void()> write) {
    QueueSlot slot(path);
    auto guard = co_await slot.queue->mutex.lock();
    co_await runInWorker(std::move(write));
}

}  // namespace

QCoro::Task<void> writeAtomic(QString path, QByteArray data, QString tempPath) {
    auto write = [path, data = std::move(data), tempPath] { writeAtomicSync(path, data, tempPath); };
    co_await writeInTurn(path, std::move(write));
}

QCoro::Task<void> writeAtomicUtf8(QString path, QString text) {
    auto write = [path, text = std::move(text)] { writeAtomicSync(path, text.toUtf8()); };
    co_await writeInTurn(path, std::move(write));
}

QCoro::Task<void> editAtomic(QString path,
                             std::function<std::optional<QByteArray>(std::optional<QByteArray> current)> edit) {
    QueueSlot slot(path);
    auto guard = co_await slot.queue->mutex.lock();
    std::optional<QByteArray> next = edit(readIfExistsNoFollow(path));
    if (!next) co_return;
    auto write = [path, data = std::move(*next)] { writeAtomicSync(path, data); };
    co_await runInWorker(std::move(write));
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

namespace {

// Creates one folder 0700 (exactly, whatever the umask); true when it was created.
bool makeFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), kFolderMode) != 0) {
        if (errno == EEXIST) return false;
        fail(QStringLiteral("Cannot create folder"), path, errno);
    }
    ::chmod(name.constData(), kFolderMode);
    return true;
}

bool isLink(const QString& path, bool* exists = nullptr) {
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (exists) *exists = false;
        return false;
    }
    if (exists) *exists = true;
    return S_ISLNK(st.st_mode);
}

IoError linkRefused(const QString& path) {
    return IoError(ErrorCode::refusedLink, QStringLiteral("Refusing to follow a link inside the vault: %1").arg(path));
}

// The folders from below root down to path, top first; ArgumentError when path is not below root.
QStringList chainBelow(const QString& root, const QString& path) {
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    if (p == r) return {};
    if (!p.startsWith(r + QLatin1Char('/')))
        throw ArgumentError(QStringLiteral("%1 is not inside %2").arg(p, r));
    QStringList chain;
    QString current = r;
    for (const QString& part : QStringView(p).mid(r.size() + 1).toString().split(QLatin1Char('/'))) {
        current += QLatin1Char('/') + part;
        chain.push_back(current);
    }
    return chain;
}

}  // namespace

void ensureDir(const QString& path) {
    if (QFileInfo(path).isDir()) return;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !QFileInfo(parent).isDir()) ensureDir(parent);
    if (!makeFolder(clean) && !QFileInfo(clean).isDir())
        throw IoError(QStringLiteral("Cannot create folder %1").arg(path));
}

std::optional<QByteArray> readIfExistsNoFollow(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return std::nullopt;
        if (err == ELOOP || isLink(path)) throw linkRefused(path);
        fail(QStringLiteral("Cannot read"), path, err);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) fail(QStringLiteral("Cannot read"), path, errno);
    if (!S_ISREG(st.st_mode)) throw IoError(QStringLiteral("Not a regular file: %1").arg(path));
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(QStringLiteral("Cannot read"), path, errno);
        }
        if (n == 0) break;
        data.append(buffer, qsizetype(n));
    }
    return data;
}

bool entryExists(const QString& path) {
    bool exists = false;
    isLink(path, &exists);
    return exists;
}

void requireNoLinkBelow(const QString& root, const QString& path) {
    for (const QString& p : chainBelow(root, path)) {
        bool exists = false;
        if (isLink(p, &exists)) throw linkRefused(p);
        if (!exists) return;
    }
}

void ensureDirBelow(const QString& root, const QString& path) {
    for (const QString& p : chainBelow(root, path)) {
        bool exists = false;
        if (isLink(p, &exists)) throw linkRefused(p);
        if (exists) {
            if (!QFileInfo(p).isDir()) throw IoError(QStringLiteral("Not a folder: %1").arg(p));
            continue;
        }
        if (!makeFolder(p) && !QFileInfo(p).isDir()) throw IoError(QStringLiteral("Cannot create folder %1").arg(p));
    }
}

namespace {

// Opens the folder without following a link in its place (O_NOFOLLOW: such a link is refused,
// not listed) and hands each entry but "." and ".." to `each` with the folder's descriptor.
template <typename Each>
void readDirNoFollow(const QString& dir, Each&& each) {
    const QByteArray name = QFile::encodeName(dir);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || (err == ENOTDIR && isLink(dir))) throw linkRefused(dir);
        fail(QStringLiteral("Cannot list"), dir, err);
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        fail(QStringLiteral("Cannot list"), dir, err);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(d, ::closedir);
    errno = 0;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) each(fd, *e);
        errno = 0;
    }
    if (const int err = errno; err != 0) fail(QStringLiteral("Cannot list"), dir, err);
}

}  // namespace

QList<DirEntry> listDirNoFollow(const QString& dir) {
    QList<DirEntry> out;
    readDirNoFollow(dir, [&](int fd, const dirent& e) {
        DirEntry entry;
        entry.name = QFile::decodeName(QByteArray(e.d_name));
        entry.path = dir + QLatin1Char('/') + entry.name;
        struct stat st{};
        if (::fstatat(fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.isRegularFile = S_ISREG(st.st_mode);
            entry.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            entry.size = qint64(st.st_size);
        }
        out.push_back(std::move(entry));
    });
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

QList<DirName> listNamesNoFollow(const QString& dir) {
    QList<DirName> out;
    readDirNoFollow(dir, [&](int fd, const dirent& e) {
        DirName entry;
        entry.name = QFile::decodeName(QByteArray(e.d_name));
        // The folder's own entry type where the file system gives one: no stat of each entry.
        if (e.d_type != DT_UNKNOWN) {
            entry.isDir = e.d_type == DT_DIR;
            entry.isRegularFile = e.d_type == DT_REG;
        } else if (struct stat st{}; ::fstatat(fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.isRegularFile = S_ISREG(st.st_mode);
        }
        out.push_back(std::move(entry));
    });
    return out;
}

void removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0) return;
    const int err = errno;
    if (err != ENOENT) fail(QStringLiteral("Cannot delete"), path, err);
}

void removeTreeNoFollow(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        removeFile(path);
        return;
    }
    if (!info.exists()) return;
    for (const DirEntry& e : listDirNoFollow(path)) {
        if (e.isDir)
            removeTreeNoFollow(e.path);
        else
            removeFile(e.path);
    }
    if (::rmdir(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail(QStringLiteral("Cannot delete folder"), path, errno);
}

}  // namespace skerrow::fileio
