#include "utils/damaged_file.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace skerrow::fileio {

namespace {

// False with errno EEXIST when the name is taken.
bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
#if defined(Q_OS_LINUX)
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
#if defined(Q_OS_UNIX)
    // A hard link fails on a taken name; file systems without links fall through.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return true;
    }
    if (errno == EEXIST) return false;
#endif
    if (entryExists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(src.constData(), dst.constData()) == 0;
}

}  // namespace

QString setAsideDamaged(const QString& path) {
    const QString base =
        path + QStringLiteral(".damaged-") + Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int i = 1;; ++i) {
        if (renameNoReplace(path, target)) return target;
        if (errno != EEXIST) failWithErrno(QStringLiteral("Cannot set aside"), path, errno);
        target = base + QStringLiteral("-%1").arg(i);
    }
}

}  // namespace skerrow::fileio
