#include "platform/app_paths.h"

#include "utils/atomic_file.h"

#include <QDir>
#include <QStandardPaths>

namespace skerrow {

namespace {
QString& overridePath() {
    static QString path;
    return path;
}
}  // namespace

QString AppPaths::appDataDir() {
    QString dir = overridePath();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/skerrow-notes");
    fileio::ensureDir(dir);
    return dir;
}

QString AppPaths::tempDir() { return QDir::tempPath(); }

void AppPaths::setAppDataDirOverride(const QString& path) { overridePath() = path; }

}  // namespace skerrow
