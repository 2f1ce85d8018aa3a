#pragma once

// The sticker library to and from a ZIP archive: "blobs/" + resource id + ".png" per picture
// and a "manifest.json" with their names. An archive is read as hostile: at most 1,000 entries,
// an entry declared above 2 MiB is skipped unread (and a read stops there whatever the header
// says), names are never used as paths, and every picture goes through the library's checks.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MaterialLibraryService;

struct MaterialLibraryBackupReport {
    int imported = 0;
    int skipped = 0;  // the library was full
    int failed = 0;
    std::optional<QString> error;  // "not_available", "invalid_zip: ..."
    QString toString() const;
};

class MaterialLibraryBackup {
public:
    static constexpr int kMaxEntries = 1000;
    static constexpr qint64 kMaxEntryBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxArchiveBytes = qint64(2) * 1024 * 1024 * 1024;

    explicit MaterialLibraryBackup(MaterialLibraryService& library) : library_(library) {}

    // None when the library is off or empty.
    QCoro::Task<std::optional<QByteArray>> exportZip();
    QCoro::Task<MaterialLibraryBackupReport> importZip(QByteArray bytes);

private:
    MaterialLibraryService& library_;
};

struct MaterialLibraryMigrationResult {
    bool noLegacyData = false;
    bool alreadyMigrated = false;
    int copied = 0;
    int failed = 0;
    std::optional<QString> error;
    QString toString() const;
};

// One-time copy of a vault's older sticker library (".my_library_index.json" and the vault blobs
// "my_library/<id>") into the machine's library; ".material_library_migrated_v1.marker" says
// it ran.
class MaterialLibraryMigration {
public:
    using LegacyReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString key)>;
    static QCoro::Task<MaterialLibraryMigrationResult> tryMigrateFromVault(MaterialLibraryService& library, QString vaultFolder,
                                                                          LegacyReader reader);
};

}  // namespace skerrow
