#include "config/preferences.h"

#include "platform/app_paths.h"
#include "utils/atomic_file.h"
#include "utils/damaged_file.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("Preferences");

// Held across a read-modify-write (and a set-aside) so another process of the profile waits;
// the lock goes with the descriptor, so one left by a killed process is free again.
class FileLock {
public:
    explicit FileLock(const QString& path) {
        const QString lockPath = path + QStringLiteral(".lock");
        fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) fileio::failWithErrno(QStringLiteral("Cannot open"), lockPath, errno);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd_);
            fileio::failWithErrno(QStringLiteral("Cannot lock"), lockPath, err);
        }
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// The file's object; an absent file is an empty one. A file that is not a JSON object is set
// aside (logged) when setAside, else read as empty; unreadable is an IoError.
json::Object readObject(const QString& path, bool setAside) {
    const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(path);
    if (!bytes) return {};
    QString problem;
    try {
        json::Value v = json::parseUtf8(*bytes);
        if (v.is_object()) return std::move(v.get_object());
        problem = QStringLiteral("not a JSON object");
    } catch (const FormatError& e) {
        problem = e.message();
    }
    if (setAside) {
        const QString kept = fileio::setAsideDamaged(path);
        log::error(kTag, QStringLiteral("%1 is damaged (%2); kept as %3")
                             .arg(QFileInfo(path).fileName(), problem, QFileInfo(kept).fileName()));
    }
    return {};
}

}  // namespace

Preferences::Preferences(QString filePath) : path_(std::move(filePath)) {}

Preferences::Preferences() : Preferences(defaultFilePath()) {}

QString Preferences::defaultFilePath() { return AppPaths::appDataDir() + QStringLiteral("/preferences.json"); }

std::optional<QString> Preferences::getString(const QString& key) const {
    const json::Object o = readObject(path_, false);
    const auto it = o.find(json::str(key));
    if (it == o.end() || !it->value().is_string()) return std::nullopt;
    return json::toQString(it->value().get_string());
}

void Preferences::setString(const QString& key, const QString& value) {
    FileLock lock(path_);
    json::Object o = readObject(path_, true);
    o[json::str(key)] = json::str(value);
    fileio::writeAtomicSync(path_, json::writeIndentedUtf8(o));
}

void Preferences::remove(const QString& key) {
    FileLock lock(path_);
    json::Object o = readObject(path_, true);
    if (!o.erase(json::str(key))) return;
    fileio::writeAtomicSync(path_, json::writeIndentedUtf8(o));
}

QString Preferences::getOrCreate(const QString& key, const std::function<QString()>& make) {
    if (std::optional<QString> v = getString(key); v && !v->isEmpty()) return *v;
    FileLock lock(path_);
    json::Object o = readObject(path_, true);
    if (const auto it = o.find(json::str(key));
        it != o.end() && it->value().is_string() && !it->value().get_string().empty())
        return json::toQString(it->value().get_string());
    const QString made = make();
    o[json::str(key)] = json::str(made);
    fileio::writeAtomicSync(path_, json::writeIndentedUtf8(o));
    return made;
}

QString Preferences::syncDeviceId() {
    return getOrCreate(QString::fromLatin1(kSyncDeviceIdKey), [] { return uuidV4(); });
}

}  // namespace skerrow
