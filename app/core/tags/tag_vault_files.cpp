#include "core/tags/tag_vault_files.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

TagVaultFiles::TagVaultFiles(QString folder) : folder_(std::move(folder)) {}

QString TagVaultFiles::pathOf(const QString& key) const { return QDir(folder_).filePath(key + QStringLiteral(".json")); }

std::optional<QByteArray> TagVaultFiles::read(const QString& key) const {
    const QString path = pathOf(key);
    if (!QFileInfo::exists(path)) return std::nullopt;
    return fileio::readAll(path);
}

QCoro::Task<void> TagVaultFiles::write(QString key, QByteArray text, QString logTag) {
    if (degraded_.contains(key)) {
        log::error(logTag, QStringLiteral("Not saving %1: it could not be read whole when the vault was loaded; "
                                          "the file on disk and its .damaged copy are kept")
                               .arg(key));
        co_return;
    }
    written_.insert(key);
    co_await fileio::writeAtomic(pathOf(key), std::move(text));
}

QCoro::Task<void> TagVaultFiles::drain() {
    for (const QString& key : QStringList(written_.begin(), written_.end())) co_await fileio::drainWrites(pathOf(key));
}

void TagVaultFiles::markDamaged(const QString& key, const QString& logTag) {
    degraded_.insert(key);
    const QString path = pathOf(key);
    try {
        if (!QFileInfo::exists(path)) return;
        // An earlier damaged copy is kept too: the new one takes the next free name.
        const QByteArray bytes = fileio::readAll(path);
        QString target = path + QStringLiteral(".damaged");
        for (int i = 1; QFileInfo::exists(target); ++i) {
            if (fileio::readAll(target) == bytes) return;  // this damage is already kept
            target = path + QStringLiteral(".damaged.%1").arg(i);
        }
        fileio::writeAtomicSync(target, bytes);
        log::error(logTag, QStringLiteral("Kept the unreadable %1 as %2").arg(QFileInfo(path).fileName(),
                                                                              QFileInfo(target).fileName()));
    } catch (const std::exception& e) {
        log::error(logTag, QStringLiteral("Could not keep a copy of the unreadable %1: %2").arg(key, errorText(e)));
    }
}

}  // namespace skerrow
