#include "export/models/export_run_file.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/atomic_file.h"
#include "utils/errors.h"

namespace skerrow {

namespace {

const QString kPrefix = QStringLiteral("skerrow-export-");

}  // namespace

std::shared_ptr<ExportRunFile> ExportRunFile::create() {
    QTemporaryFile tmp(QDir::tempPath() + QLatin1Char('/') + kPrefix + QStringLiteral("XXXXXX"));
    tmp.setAutoRemove(false);
    if (!tmp.open()) throw IoError(QStringLiteral("Cannot create a temporary file: ") + tmp.errorString());
    const QString path = tmp.fileName();
    tmp.close();
    // Owner-only whatever the umask: the file holds notes the vault kept encrypted.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner)) {
        QFile::remove(path);
        throw IoError(QStringLiteral("Cannot restrict the temporary file ") + path);
    }
    // Held while the run lives, so that a sweep in another process leaves the file alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) ::close(fd);
        QFile::remove(path);
        throw IoError(QStringLiteral("Cannot hold the temporary file ") + path);
    }
    return std::shared_ptr<ExportRunFile>(new ExportRunFile(path, fd));
}

int ExportRunFile::sweepLeftovers(std::optional<qint64> changedBeforeMs) {
    int removed = 0;
    const QDir folder(QDir::tempPath());
    // Every name of the folder is looked at by its prefix: a name filter matched each one with a
    // pattern (some 1,600 matches in a busy temporary folder).
    for (QDirIterator it(folder.path(), QDir::Files | QDir::Hidden | QDir::System); it.hasNext();) {
        it.next();
        if (!it.fileName().startsWith(kPrefix)) continue;
        const QByteArray path = QFile::encodeName(it.filePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;  // a link, or gone already
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
        const qint64 changedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        // A run's file is changed between the cut-off and now; one dated ahead of now was left by
        // a run under another clock, and goes like the older ones.
        const bool old = !changedBeforeMs || changedMs < *changedBeforeMs ||
                         changedMs > QDateTime::currentMSecsSinceEpoch() + 1000;
        if (ours && old && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(path.constData()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

std::shared_ptr<ExportRunFile> ExportRunFile::holding(const QByteArray& bytes) {
    std::shared_ptr<ExportRunFile> f = create();
    QFile out(f->path());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        throw IoError(QStringLiteral("Cannot write the temporary file ") + f->path());
    return f;
}

ExportRunFile::~ExportRunFile() {
    if (!moved_) QFile::remove(path_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

qint64 ExportRunFile::size() const { return QFileInfo(path_).size(); }

QByteArray ExportRunFile::readAll() const {
    QFile in(path_);
    if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read the temporary file ") + path_);
    return in.readAll();
}

void ExportRunFile::moveTo(const QString& target) {
    if (moved_) throw StateError(QStringLiteral("The export file was moved already"));
    const QByteArray from = QFile::encodeName(path_);
    const QByteArray to = QFile::encodeName(target);
    if (std::rename(from.constData(), to.constData()) == 0) {
        moved_ = true;
        return;
    }
    if (errno != EXDEV) throw IoError(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target));
    // Another file system: copied beside the target, then renamed over it.
    const QString sibling = fileio::tmpSibling(target);
    QFile::remove(sibling);
    {
        QFile in(path_);
        if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read the temporary file ") + path_);
        fileio::NewFile out(sibling);
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunkBytes);
            if (chunk.isEmpty()) throw IoError(QStringLiteral("Cannot read the temporary file ") + path_);
            out.write(chunk.constData(), chunk.size());
        }
        out.sync();
        out.close();
    }
    if (std::rename(QFile::encodeName(sibling).constData(), to.constData()) != 0) {
        QFile::remove(sibling);
        throw IoError(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(target));
    }
    QFile::remove(path_);
    moved_ = true;
}

}  // namespace skerrow
