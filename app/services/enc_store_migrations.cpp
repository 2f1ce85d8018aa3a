// Steps of the opening that bring older vault layouts and blob forms up to
// date, and the resource registry of attachments. Every step finds its work
// afresh (the two blob migrations also keep a marker in ".keyguard"), so a
// vault already in the current layout passes through unchanged.

#include "services/enc_store.h"

#include "services/enc_store_internal.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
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
    try {
        return fileio::readAll(a) == fileio::readAll(b);
    } catch (const std::exception&) {
        return false;
    }
}

const QString kDecorationSuffix = QStringLiteral(".png.enc.json");

}  // namespace

// ---- the marker of the blob migrations ----

json::Object EncryptedRepo::readMigrationMarker() const {
    try {
        const json::Value v = json::parseUtf8(fileio::readAll(keyguardDir() + QStringLiteral("/migrations.json")));
        if (v.is_object()) return v.get_object();
    } catch (const std::exception& e) {
        log::swallowed(kLogEncStore, QStringLiteral("Reading the migration marker"), e);
    }
    return {};
}

void EncryptedRepo::writeMigrationMarker(const json::Object& marker) const {
    ensureOwnDir(keyguardDir());
    writeInsideSync(keyguardDir() + QStringLiteral("/migrations.json"), json::writeUtf8(marker));
}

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
            } catch (const std::exception&) {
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

// ---- plain derived files into vault blobs ----

QCoro::Task<void> EncryptedRepo::migrateDerivedPlaintext() {
    if (!keys_.master) co_return;
    auto keep = keepAlive();
    if (json::isTrue(readMigrationMarker(), "derived_encryption_v1")) co_return;
    bool failed = false;

    const QString derivedIndex = root_ + QStringLiteral("/derived_index.json");
    const QFileInfo derivedIndexInfo(derivedIndex);
    if (derivedIndexInfo.isFile() || derivedIndexInfo.isSymLink()) {
        try {
            removeFile(derivedIndex);
            log::info(kLogRepo, QStringLiteral("Migrated: deleted plaintext derived_index.json"));
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("Migrate derived_index.json failed: ") + errorText(e));
            failed = true;
        }
    }

    static const std::pair<QString, QString> kPairs[] = {
        {QStringLiteral("derived/ai_topic_cache.json"), QStringLiteral("derived/ai_topic_cache")},
        {QStringLiteral("derived/agent_audit.json"), QStringLiteral("derived/agent_audit")},
    };
    for (const auto& pair : kPairs) {
        const QString& rel = pair.first;
        const QString& key = pair.second;
        const QString plainPath = root_ + QLatin1Char('/') + rel;
        if (!fileExists(plainPath)) continue;
        try {
            const QByteArray bytes = fileio::readAll(plainPath);
            json::parse(decodeUtf8Strict(bytes));  // only to prove that it is JSON
            co_await writeVaultBlob(key, bytes);
            removeFile(plainPath);
            log::info(kLogRepo, QStringLiteral("Migrated: ") + rel + QStringLiteral(" → ") + key + QStringLiteral(".enc.json"));
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("Migrate ") + rel + QStringLiteral(" failed: ") + errorText(e));
            failed = true;
        }
    }

    if (failed) co_return;  // tried again at the next opening
    try {
        json::Object marker = readMigrationMarker();
        marker["derived_encryption_v1"] = true;
        marker["derived_encryption_v1_ts"] = std::int64_t(Clock::current().nowMs());
        writeMigrationMarker(marker);
    } catch (const std::exception& e) {
        log::error(kLogRepo, QStringLiteral("Write migration marker failed: ") + errorText(e));
    }
}

// ---- master-key vault blobs to the vault DEK ----

QCoro::Task<void> EncryptedRepo::migrateV1BlobsToV2() {
    if (!keys_.master || !keys_.vaultDek) co_return;
    auto keep = keepAlive();
    if (json::isTrue(readMigrationMarker(), "derived_encryption_v2")) co_return;
    bool failed = false;

    static const QString kKeys[] = {QStringLiteral("derived_index"), QStringLiteral("derived/ai_topic_cache"),
                                    QStringLiteral("derived/agent_audit")};
    for (const QString& key : kKeys) {
        const QString path = vaultBlobPath(key);
        if (!fileExists(path)) continue;
        try {
            const QString text = QString::fromUtf8(fileio::readAll(path));
            if (decryptWithAnyKey(text, {&*keys_.vaultDek})) continue;  // already in the current form
            const QByteArray plain = crypto::decryptBytesWithDek(*keys_.master, text);
            const QString out = crypto::encryptBytesWithDek(*keys_.vaultDek, plain);
            co_await writeInside(path, out);
            log::info(kLogRepo, QStringLiteral("Migrated v1→v2: ") + key);
        } catch (const std::exception& e) {
            log::error(kLogRepo, QStringLiteral("Migrate v1→v2 ") + key + QStringLiteral(" failed: ") + errorText(e));
            failed = true;
        }
    }

    if (failed) co_return;
    try {
        json::Object marker = readMigrationMarker();
        marker["derived_encryption_v2"] = true;
        marker["derived_encryption_v2_ts"] = std::int64_t(Clock::current().nowMs());
        if (keys_.vaultDek && !keys_.vaultDek->isEmpty())
            marker["derived_encryption_v2_dek_fp"] = json::str(sha256Hex(keys_.vaultDek->bytes()).left(16));
        writeMigrationMarker(marker);
    } catch (const std::exception& e) {
        log::error(kLogRepo, QStringLiteral("Write v2 migration marker failed: ") + errorText(e));
    }
}

// ---- vault-DEK decoration blobs to the master key ----

QCoro::Task<void> EncryptedRepo::migrateDecorationBlobsToMk() {
    if (!keys_.master) co_return;
    auto keep = keepAlive();
    const QString dir = decorationBlobsDir();
    const QFileInfo dirInfo(dir);
    if (!dirInfo.isDir() || dirInfo.isSymLink()) co_return;

    int migrated = 0;
    int alreadyMk = 0;
    int otherDevice = 0;
    const QList<DirEntry> entries = listDirNoFollow(dir);  // a failure here ends the opening
    for (const DirEntry& e : entries) {
        if (!e.isRegularFile || !e.name.endsWith(kDecorationSuffix)) continue;
        const QString h = e.name.left(e.name.size() - kDecorationSuffix.size());
        if (!isDecorationHash(h)) continue;
        try {
            const QString text = QString::fromUtf8(fileio::readAll(e.path));
            if (decryptWithAnyKey(text, keys_.candidates())) {
                ++alreadyMk;
                continue;
            }
            std::optional<OpenedWith> opened;
            if (keys_.vaultDek) opened = decryptWithAnyKey(text, {&*keys_.vaultDek});
            if (!opened) {
                ++otherDevice;
                continue;
            }
            // The new nonce comes from the name: only content that the name describes may take it.
            if (sha256Hex(opened->bytes) != h) throw FormatError(QStringLiteral("content does not match its name"));
            const QString out =
                crypto::encryptBytesWithDekDeterministic(*keys_.master, opened->bytes, crypto::contentNonce(opened->bytes));
            co_await writeInside(e.path, out);
            ++migrated;
        } catch (const std::exception& ex) {
            log::error(kLogRepo, QStringLiteral("decoration blob migrate skipped ") + h.left(8) + QStringLiteral("…: ") +
                                     errorText(ex));
        }
    }
    if (migrated > 0 || otherDevice > 0)
        log::info(kLogRepo, QStringLiteral("decoration blob migration: migrated=%1, already_mk=%2, other_device=%3")
                                .arg(migrated)
                                .arg(alreadyMk)
                                .arg(otherDevice));
}

}  // namespace skerrow
