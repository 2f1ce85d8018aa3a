// Older index and "mk.json" backups at the vault's top move into ".keyguard";
// the blob migrations of the opening are the VaultBlobs' (services/store/vault_blobs).

#include "services/store/enc_store.h"

#include "services/store/enc_store_index_file.h"
#include "services/store/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/log.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace skerrow {

using namespace encstore;

namespace {

// Whether anything (a link included, not followed) is at path; IoError when that cannot be told.
bool existsNoFollow(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(fs::path(QFile::encodeName(path).toStdString()), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw IoError(QStringLiteral("Cannot inspect %1: %2").arg(path, QString::fromLocal8Bit(ec.message().c_str())));
    return fs::exists(st);
}

bool sameBytes(const QString& a, const QString& b) {
    const std::optional<QByteArray> first = readBytesIfAny(a);
    const std::optional<QByteArray> second = first ? readBytesIfAny(b) : std::nullopt;
    return second && *first == *second;
}

}  // namespace

// ---- backups of older versions at the vault root ----

void EncryptedRepo::migrateOldBackups() {
    static const QString kIndexBak = QStringLiteral("index.json.enc.bak.");
    static const QString kMkBak = QStringLiteral("mk.json.bak.");
    try {
        for (const DirEntry& e : listDirNoFollow(root_)) {
            if (!e.isRegularFile) continue;
            QString target;
            if (e.name.startsWith(kIndexBak))
                target = snapshotsDir() + QLatin1Char('/') + e.name.mid(kIndexBak.size()) + QStringLiteral(".enc");
            else if (e.name.startsWith(kMkBak))
                target = keyguardDir() + QLatin1Char('/') + e.name;
            else
                continue;
            if (existsNoFollow(target)) {
                // Already moved by an earlier opening; a different file of the same name is kept.
                if (sameBytes(e.path, target)) {
                    try {
                        removeFile(e.path);
                    } catch (const std::exception& e) {
                        log::swallowed(kLogEncStore, QStringLiteral("Removing an old backup already moved"), e);
                    }
                }
                continue;
            }
            try {
                renameReplacing(e.path, target);
            } catch (const std::exception& err) {
                log::swallowed(kLogEncStore, QStringLiteral("Moving an old backup into .keyguard (copied instead)"), err);
                try {
                    copyFileAtomic(e.path, target);
                    removeFile(e.path);
                } catch (const std::exception& e) {
                    log::swallowed(kLogEncStore, QStringLiteral("Copying an old backup into .keyguard"), e);
                }
            }
        }
    } catch (const std::exception& ex) {
        log::error(kLogKeyguard, QStringLiteral("Migration of old .bak files failed: ") + errorText(ex));
    }
}

}  // namespace skerrow
