#include "core/sticker/material_library_backup.h"

#include "archive/zip_archive.h"
#include "core/sticker/material_library_service.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>

namespace skerrow {

namespace {

const QString kBackupTag = QStringLiteral("MaterialLibraryBackup");
const QString kMigrationTag = QStringLiteral("MaterialLibraryMigration");
const QString kMarker = QStringLiteral(".material_library_migrated_v1.marker");
const QString kLegacyIndex = QStringLiteral(".my_library_index.json");

QString nullable(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Reads the current entry, at most limit bytes; none when it is longer or does not read.
std::optional<QByteArray> readEntry(zip::Reader& archive, qint64 limit) {
    if (!archive.openEntry()) return std::nullopt;
    QByteArray out;
    char chunk[64 * 1024];
    while (true) {
        const qint64 n = archive.read(chunk, sizeof chunk);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        out.append(chunk, n);
        if (out.size() > limit) return std::nullopt;  // the header lied about its size
    }
    if (archive.closeEntry() != zip::kOk) return std::nullopt;
    return out;
}

std::optional<QString> textOf(const json::Value& v, std::string_view key) {
    if (!v.is_object()) return std::nullopt;
    const auto it = v.get_object().find(key);
    if (it == v.get_object().end() || !it->value().is_string()) return std::nullopt;
    return json::toQString(it->value().get_string());
}

struct Entry {
    QString name;
    qint64 declared = 0;
    bool directory = false;
};

}  // namespace

QString MaterialLibraryBackupReport::toString() const {
    return QStringLiteral("BackupReport(imported=%1, skipped=%2, failed=%3, error=%4)")
        .arg(imported)
        .arg(skipped)
        .arg(failed)
        .arg(nullable(error));
}

QString MaterialLibraryMigrationResult::toString() const {
    return QStringLiteral("MigrationResult(alreadyMigrated=%1, noLegacyData=%2, copied=%3, failed=%4, error=%5)")
        .arg(boolText(alreadyMigrated), boolText(noLegacyData))
        .arg(copied)
        .arg(failed)
        .arg(nullable(error));
}

QCoro::Task<std::optional<QByteArray>> MaterialLibraryBackup::exportZip() {
    if (!library_.isEnabled()) co_return std::nullopt;
    const QList<MaterialLibraryItem> items = co_await library_.listItems();
    if (items.isEmpty()) co_return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    const std::unique_ptr<zip::Writer> archive = zip::library().writer(&buffer, false);
    if (!archive->open()) throw StateError(QStringLiteral("the archive could not be made"));
    json::Array manifestItems;
    const auto add = [&archive](const QString& name, const QByteArray& bytes) {
        const zip::NewEntry entry{name, std::nullopt, QFileDevice::ReadOwner | QFileDevice::WriteOwner, zip::kDeflated,
                                  zip::kDefaultLevel};
        if (!archive->beginEntry(entry) || archive->write(bytes.constData(), bytes.size()) != bytes.size())
            throw StateError(QStringLiteral("the archive could not be written"));
        archive->endEntry();
        if (archive->entryError() != zip::kOk) throw StateError(QStringLiteral("the archive could not be written"));
    };
    for (const MaterialLibraryItem& item : items) {
        const std::optional<QByteArray> bytes = co_await library_.readBytes(item.resourceId);
        if (!bytes) {
            log::info(kBackupTag, QStringLiteral("skipping %1 — no blob").arg(item.resourceId));
            continue;
        }
        const QString name = QStringLiteral("blobs/") + item.resourceId + QStringLiteral(".png");
        add(name, *bytes);
        json::Object o;
        o["resourceId"] = json::str(item.resourceId);
        o["displayName"] = json::str(item.displayName);
        o["addedAtMs"] = std::int64_t(item.addedAtMs);
        o["sha256"] = json::str(item.sha256);
        o["filename"] = json::str(name);
        manifestItems.emplace_back(std::move(o));
    }
    json::Object manifest;
    manifest["version"] = 1;
    manifest["exportedAtMs"] = std::int64_t(Clock::current().nowMs());
    manifest["items"] = std::move(manifestItems);
    add(QStringLiteral("manifest.json"), json::write(manifest).toUtf8());
    archive->close();
    if (archive->error() != zip::kOk) throw StateError(QStringLiteral("the archive could not be finished"));
    co_return out;
}

QCoro::Task<MaterialLibraryBackupReport> MaterialLibraryBackup::importZip(QByteArray bytes) {
    MaterialLibraryBackupReport report;
    if (!library_.isEnabled()) {
        report.error = QStringLiteral("not_available");
        co_return report;
    }
    if (bytes.size() > kMaxArchiveBytes) {
        report.error = QStringLiteral("invalid_zip: the archive is larger than 2 GiB");
        co_return report;
    }
    QBuffer buffer(&bytes);
    const std::unique_ptr<zip::Reader> archive = zip::library().reader(&buffer, false);
    if (!archive->open()) {
        report.error = QStringLiteral("invalid_zip: not a ZIP archive (error %1)").arg(archive->error());
        co_return report;
    }
    if (archive->entryCount() > kMaxEntries) {
        report.error = QStringLiteral("invalid_zip: more than %1 entries").arg(kMaxEntries);
        co_return report;
    }
    // The entries' names and declared sizes, read from the central directory only.
    QList<Entry> entries;
    for (bool more = archive->goToFirst(); more; more = archive->goToNext()) {
        zip::EntryInfo info;
        if (!archive->currentInfo(&info)) continue;
        entries << Entry{info.name, qint64(info.uncompressedSize), info.name.endsWith(QLatin1Char('/'))};
    }
    if (archive->error() != zip::kOk) {
        report.error = QStringLiteral("invalid_zip: the directory does not read (error %1)").arg(archive->error());
        co_return report;
    }
    QHash<QString, QString> names;  // entry name -> display name
    QHash<QString, bool> nameIsText;
    if (archive->setCurrent(QStringLiteral("manifest.json"))) {
        try {
            const std::optional<QByteArray> text = readEntry(*archive, kMaxEntryBytes);
            if (!text) throw FormatError(QStringLiteral("manifest too large or unreadable"));
            const json::Value v = json::parseUtf8(*text);
            if (v.is_object())
                if (const json::Array* items = json::optArray(v.get_object(), "items"))
                    for (const json::Value& item : *items) {
                        if (!item.is_object()) continue;
                        const std::optional<QString> file = textOf(item, "filename");
                        if (!file || !file->startsWith(QLatin1String("blobs/"))) continue;
                        const auto it = item.get_object().find("displayName");
                        if (it == item.get_object().end() || it->value().is_null()) continue;
                        nameIsText.insert(*file, it->value().is_string());
                        if (it->value().is_string()) names.insert(*file, json::toQString(it->value().get_string()));
                    }
        } catch (const std::exception& e) {
            log::info(kBackupTag, QStringLiteral("manifest parse failed: ") + QString::fromUtf8(e.what()));
            names.clear();
            nameIsText.clear();
        }
    }
    for (const Entry& entry : entries) {
        if (entry.directory || !entry.name.startsWith(QLatin1String("blobs/"))) continue;
        if (entry.declared == 0) {
            ++report.failed;
            continue;
        }
        if (entry.declared > kMaxEntryBytes) {
            // Skipped unread: a picture above the library's limit could only be refused.
            log::info(kBackupTag, QStringLiteral("skipping %1 — larger than 2 MiB").arg(entry.name));
            ++report.failed;
            continue;
        }
        if (nameIsText.contains(entry.name) && !nameIsText.value(entry.name))
            throw FormatError(QStringLiteral("manifest displayName of %1 is not a text").arg(entry.name));
        if (!archive->setCurrent(entry.name)) {
            ++report.failed;
            continue;
        }
        const std::optional<QByteArray> picture = readEntry(*archive, kMaxEntryBytes);
        if (!picture || picture->isEmpty()) {
            ++report.failed;
            continue;
        }
        const std::optional<QString> displayName = names.contains(entry.name) ? std::optional<QString>(names.value(entry.name))
                                                                                : std::nullopt;
        const AddPngResult added = co_await library_.addPng(*picture, displayName);
        if (added.second)
            ++report.imported;
        else if (added.first == QStringLiteral("full"))
            ++report.skipped;
        else {
            log::info(kBackupTag, QStringLiteral("addPng rejected %1: %2").arg(entry.name, added.first.value_or(QString())));
            ++report.failed;
        }
    }
    co_return report;
}

namespace {
void writeMarker(const QString& vaultFolder, int copied, int failed) {
    json::Object o;
    o["version"] = 1;
    o["migratedAtMs"] = std::int64_t(Clock::current().nowMs());
    o["copied"] = copied;
    o["failed"] = failed;
    try {
        fileio::writeAtomicSync(vaultFolder + QLatin1Char('/') + kMarker, json::write(o).toUtf8());
    } catch (const std::exception& e) {
        log::info(kMigrationTag, QStringLiteral("failed to write marker: ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace

QCoro::Task<MaterialLibraryMigrationResult> MaterialLibraryMigration::tryMigrateFromVault(MaterialLibraryService& library,
                                                                                        QString vaultFolder, LegacyReader reader) {
    MaterialLibraryMigrationResult result;
    if (!library.isEnabled()) {
        result.error = QStringLiteral("not_available");
        co_return result;
    }
    if (QFileInfo::exists(vaultFolder + QLatin1Char('/') + kMarker)) {
        result.alreadyMigrated = true;
        co_return result;
    }
    const QString indexPath = vaultFolder + QLatin1Char('/') + kLegacyIndex;
    if (!QFileInfo::exists(indexPath)) {
        writeMarker(vaultFolder, 0, 0);
        result.noLegacyData = true;
        co_return result;
    }
    library.setMigrating(true);
    struct Clear {
        MaterialLibraryService& l;
        ~Clear() { l.setMigrating(false); }
    } clear{library};
    json::Value index;
    try {
        index = json::parseUtf8(fileio::readAll(indexPath));
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        log::info(kMigrationTag, QStringLiteral("failed to parse legacy index: ") + message);
        result.error = QStringLiteral("parse_failed: ") + message;
        co_return result;
    }
    if (!index.is_array()) {
        log::info(kMigrationTag, QStringLiteral("legacy index is not a JSON array — skipping"));
        writeMarker(vaultFolder, 0, 0);
        result.noLegacyData = true;
        co_return result;
    }
    // A read that failed (the session closing, a locked store) is tried again at the next opening:
    // the marker waits. A blob the vault does not hold is gone for good and counts as failed.
    bool readFailed = false;
    for (const json::Value& entry : index.get_array()) {
        const std::optional<QString> id = textOf(entry, "resourceId");
        if (!id || !id->startsWith(QLatin1String("user-")) || id->size() <= 5) {
            ++result.failed;
            continue;
        }
        std::optional<QByteArray> bytes;
        QString failure;
        try {
            bytes = co_await reader(QStringLiteral("my_library/") + id->mid(5));
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            log::info(kMigrationTag, QStringLiteral("readLegacyBlob threw for %1: %2").arg(*id, failure));
            readFailed = true;
        }
        if (!bytes) {
            ++result.failed;
            continue;
        }
        const std::optional<QString> name = textOf(entry, "displayName");
        const AddPngResult added = co_await library.addPng(*bytes, name);
        if (added.second) {
            ++result.copied;
        } else {
            log::info(kMigrationTag, QStringLiteral("addPng rejected %1: %2").arg(*id, added.first.value_or(QString())));
            ++result.failed;
        }
    }
    if (!readFailed) writeMarker(vaultFolder, result.copied, result.failed);
    log::info(kMigrationTag, QStringLiteral("vault=%1 copied=%2 failed=%3%4")
                                 .arg(vaultFolder)
                                 .arg(result.copied)
                                 .arg(result.failed)
                                 .arg(readFailed ? QStringLiteral(", tried again at the next opening") : QString()));
    co_return result;
}

}  // namespace skerrow
