#include "core/secure_temp_manager.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "platform/file_lock.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace skerrow {

namespace {

const QString kRootName = QStringLiteral("skerrow_secure_temp");
const QString kLogTag = QStringLiteral("SecureTemp");
constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

using fileio::failWithErrno;
using fileio::osError;

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

struct RootCheck {
    enum Status { Absent, Ok, Refused } status = Absent;
    QString reason;  // why the root was refused
    Fd fd;           // the verified root, opened without following a link
};

// Opens the root and makes sure only this user can reach it: not a symbolic
// link, a folder, owned by us, no access for group or others (fixed when we can).
RootCheck checkRoot(const QString& root) {
    RootCheck check;
    const QByteArray path = native(root);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT) return check;
        check.status = RootCheck::Refused;
        check.reason = osError(errno);
        return check;
    }
    check.status = RootCheck::Refused;
    if (S_ISLNK(st.st_mode)) {
        check.reason = QStringLiteral("it is a symbolic link");
        return check;
    }
    if (!S_ISDIR(st.st_mode)) {
        check.reason = QStringLiteral("it is not a folder");
        return check;
    }
    // Checked again on the opened folder, so a swap after lstat cannot slip through.
    Fd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        check.reason = osError(errno);
        return check;
    }
    if (::fstat(fd.get(), &st) != 0) {
        check.reason = osError(errno);
        return check;
    }
    if (st.st_uid != ::geteuid()) {
        check.reason = QStringLiteral("it belongs to another user");
        return check;
    }
    if ((st.st_mode & 07777) != kDirMode && ::fchmod(fd.get(), kDirMode) != 0) {
        check.reason = QStringLiteral("its permissions cannot be made private: %1").arg(osError(errno));
        return check;
    }
    check.status = RootCheck::Ok;
    check.fd = std::move(fd);
    return check;
}

// Creates a private folder; false when it already exists.
bool makePrivateDir(const QString& dir) {
    const QByteArray path = native(dir);
    if (::mkdir(path.constData(), kDirMode) != 0) {
        if (errno == EEXIST) return false;
        failWithErrno(QStringLiteral("Cannot create folder"), dir, errno);
    }
    // mkdir's mode passes through the umask; make it exact.
    if (::chmod(path.constData(), kDirMode) != 0) failWithErrno(QStringLiteral("Cannot protect folder"), dir, errno);
    return true;
}

// An existing entry we are about to reuse as a folder must be our own real folder.
void requireOwnDir(const QString& dir) {
    struct stat st {};
    if (::lstat(native(dir).constData(), &st) != 0) failWithErrno(QStringLiteral("Cannot inspect folder"), dir, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw IoError(QStringLiteral("Refusing temporary folder %1: not a private folder").arg(dir));
}

bool isRealDir(const QString& path) {
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> listNames(DIR* dir) {
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

// Removes the entry name of folder parentFd with everything below it. Links are
// removed as links and never followed. True when the entry is gone.
bool removeTreeAt(int parentFd, const char* name) {
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;

    Fd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    // A folder of ours without write access would keep its entries.
    if ((st.st_mode & 0700) != 0700 && st.st_uid == ::geteuid()) ::fchmod(fd.get(), kDirMode);
    const int listFd = ::dup(fd.get());
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    // Listed first, removed after: removing while reading may skip entries.
    const std::vector<std::string> names = listNames(dir);
    ::closedir(dir);
    bool ok = true;
    for (const std::string& child : names) ok = removeTreeAt(fd.get(), child.c_str()) && ok;
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    return ok;
}

bool removeTree(const QString& path) {
    const QFileInfo info(path);
    Fd parent(::open(native(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return errno == ENOENT;
    return removeTreeAt(parent.get(), native(info.fileName()).constData());
}

bool isUsableDir(const QString& dir) {
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) return false;
    struct stat st {};
    const QByteArray path = native(dir);
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

void validateFileName(const QString& fileName) {
    const bool bad = fileName.isEmpty() || fileName == QStringLiteral(".") || fileName == QStringLiteral("..") ||
                     fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
                     fileName.contains(QChar(u'\0'));
    if (bad)
        throw ArgumentError(localized(QStringLiteral("The file name cannot be used for a temporary file"),
                                      QStringLiteral("该文件名不能用作临时文件名")));
}

}  // namespace

SecureTempManager::SecureTempManager(QString root) : rootOverride_(std::move(root)) {}

SecureTempManager::~SecureTempManager() {
    cleanupAll();
    releaseSessionLock();
}

QString SecureTempManager::sessionId() {
    if (sessionId_.isEmpty()) sessionId_ = uuidV4().left(8);
    return sessionId_;
}

QString SecureTempManager::rootDir() const {
    if (!rootOverride_.isEmpty()) return rootOverride_;
    // The runtime folder is private to the user and lives in memory: decrypted
    // files then never reach a disk.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = isUsableDir(runtime) ? runtime : AppPaths::tempDir();
    return QDir(base).filePath(kRootName);
}

void SecureTempManager::setRootOverride(const QString& path) {
    rootOverride_ = path;
    tracked_.clear();
    sessionDir_.reset();
    releaseSessionLock();
}

void SecureTempManager::releaseSessionLock() {
    if (sessionLock_ >= 0) ::close(sessionLock_);
    sessionLock_ = -1;
}

QString SecureTempManager::getSessionDir() {
    const QString root = rootDir();
    const QString parent = QFileInfo(root).absolutePath();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        throw IoError(QStringLiteral("Cannot create folder %1").arg(parent));
    makePrivateDir(root);
    const RootCheck check = checkRoot(root);
    if (check.status != RootCheck::Ok)
        throw IoError(QStringLiteral("Refusing temporary folder %1: %2")
                          .arg(root, check.status == RootCheck::Absent ? QStringLiteral("it vanished") : check.reason));

    if (sessionDir_ && isRealDir(*sessionDir_)) return *sessionDir_;
    const QString session = QDir(root).filePath(sessionId());
    if (!makePrivateDir(session)) {
        requireOwnDir(session);
        if (::chmod(native(session).constData(), kDirMode) != 0)
            failWithErrno(QStringLiteral("Cannot protect folder"), session, errno);
    }
    sessionDir_ = session;
    // Held while the process runs: another process's orphan clean-up leaves a locked folder alone,
    // and the lock goes with the process however it ends.
    releaseSessionLock();
    sessionLock_ = lockExclusiveAt(AT_FDCWD, native(session).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW).fd;
    return session;
}

QString SecureTempManager::createTrackedFile(const QString& fileName) {
    validateFileName(fileName);
    const QDir session(getSessionDir());

    QString folder;
    for (int attempt = 0; folder.isEmpty(); ++attempt) {
        const QString candidate = session.filePath(uuidV4().left(8));
        if (makePrivateDir(candidate)) {
            folder = candidate;
        } else if (attempt >= 16) {  // eight hex digits colliding this often means something else is wrong
            throw IoError(QStringLiteral("Cannot create a new folder in %1").arg(session.path()));
        }
    }

    const QString file = QDir(folder).filePath(fileName);
    const QByteArray path = native(file);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        const int err = errno;
        ::rmdir(native(folder).constData());
        failWithErrno(QStringLiteral("Cannot create"), file, err);
    }
    // The mode passed to open() goes through the umask; make it exact.
    const bool protectedOk = ::fchmod(fd, kFileMode) == 0;
    const int err = protectedOk ? 0 : errno;
    ::close(fd);
    if (!protectedOk) {
        removeTree(folder);
        failWithErrno(QStringLiteral("Cannot protect"), file, err);
    }
    tracked_.append(folder);
    return file;
}

int SecureTempManager::cleanupAll() {
    const QStringList folders = tracked_;
    tracked_.clear();
    const std::optional<QString> session = sessionDir_;
    sessionDir_.reset();
    if (folders.isEmpty() && !session) return 0;

    const QString root = rootDir();
    const RootCheck check = checkRoot(root);
    if (check.status == RootCheck::Refused) {
        log::error(kLogTag, QStringLiteral("Not cleaning the temporary root: %1").arg(check.reason));
        return 0;
    }
    if (check.status == RootCheck::Absent) return 0;

    int count = 0;
    for (const QString& folder : folders) {
        if (isRealDir(folder) && removeTree(folder)) ++count;
    }
    if (session && isRealDir(*session)) removeTree(*session);
    releaseSessionLock();
    return count;
}

int SecureTempManager::cleanupOrphans() {
    const QString root = rootDir();
    const RootCheck check = checkRoot(root);
    if (check.status == RootCheck::Absent) return 0;
    if (check.status == RootCheck::Refused) {
        log::error(kLogTag, QStringLiteral("Not cleaning the temporary root: %1").arg(check.reason));
        return 0;
    }

    const int rootFd = check.fd.get();
    const int listFd = ::dup(rootFd);
    if (listFd < 0) return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    const std::vector<std::string> names = listNames(dir);
    ::closedir(dir);

    const QString keep = sessionDir_ ? QDir::cleanPath(*sessionDir_) : QString();
    int count = 0;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(rootFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool folder = S_ISDIR(st.st_mode);
        const bool link = S_ISLNK(st.st_mode);
        // A link to a folder counts as a folder; it goes as a link, its target stays.
        if (link) folder = ::fstatat(rootFd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
        if (!folder) continue;
        if (!keep.isEmpty() && QDir::cleanPath(QDir(root).filePath(QFile::decodeName(name.c_str()))) == keep) continue;
        // A folder another running process holds the lock on is its session, not an orphan.
        if (!link) {
            const FileLock probe = lockExclusiveAt(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (probe.heldElsewhere()) continue;
            const Fd release(probe.fd);
        }
        if (removeTreeAt(rootFd, name.c_str())) ++count;
    }
    // Only succeeds when nothing is left in it.
    ::rmdir(native(root).constData());
    return count;
}

}  // namespace skerrow
