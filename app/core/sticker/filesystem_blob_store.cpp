#include "core/sticker/filesystem_blob_store.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>

namespace skerrow {

std::optional<QByteArray> FilesystemBlobStore::read(const QString& id) const {
    const QString path = folder_ + QLatin1Char('/') + id + QStringLiteral(".bin");
    try {
        return fileio::readIfExistsNoFollow(path);
    } catch (const AppError& e) {
        log::info(QStringLiteral("FilesystemBlobStore"), QStringLiteral("read %1 failed: %2").arg(id, e.message()));
        return std::nullopt;
    }
}

QCoro::Task<void> FilesystemBlobStore::write(QString id, QByteArray bytes) {
    fileio::ensureDir(folder_);
    co_await fileio::writeAtomic(folder_ + QLatin1Char('/') + id + QStringLiteral(".bin"), std::move(bytes));
}

QStringList FilesystemBlobStore::ids() const {
    QStringList out;
    for (const QString& name : QDir(folder_).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name)) out << name.chopped(4);
    return out;
}

}  // namespace skerrow
