#include "services/vault_maintenance.h"

#include "core/derived/derived_service.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("Maintenance");

void writeBackupTo(const QString& vault, const QString& target, const QString& part, int level) {
    {
        QuaZip zip(part);
        if (!zip.open(QuaZip::mdCreate)) throw IoError(QStringLiteral("Cannot create ") + QFileInfo(target).fileName());
        const QString top = QFileInfo(vault).fileName() + QLatin1Char('/');
        // A backups folder inside the vault is left out: no backup holds earlier ones, or itself.
        const QString backups = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath() + QLatin1Char('/');
        QDirIterator it(vault, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(vault).relativeFilePath(path);
            if (rel == QLatin1String(".sync/lock")) continue;
            if (QFileInfo(path).canonicalFilePath().startsWith(backups)) continue;
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly)) throw IoError(QStringLiteral("Cannot read ") + rel);
            QuaZipFile out(&zip);
            QuaZipNewInfo info(top + rel, path);
            if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, level == 0 ? 0 : Z_DEFLATED, level))
                throw IoError(QStringLiteral("Cannot write ") + rel);
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                if (out.write(chunk) != chunk.size()) throw IoError(QStringLiteral("Cannot write ") + rel);
            }
            out.close();
            if (out.getZipError() != ZIP_OK) throw IoError(QStringLiteral("Cannot write ") + rel);
        }
        zip.close();
        if (zip.getZipError() != ZIP_OK) throw IoError(QStringLiteral("Cannot finish ") + QFileInfo(target).fileName());
    }
    if (!QFile::rename(part, target)) throw IoError(QStringLiteral("Cannot finish ") + QFileInfo(target).fileName());
}

void writeBackup(const QString& vault, const QString& target, int level) {
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        writeBackupTo(vault, target, part, level);
    } catch (...) {
        QFile::remove(part);  // a failed backup leaves nothing half-written
        throw;
    }
}

// This vault's earlier backups beyond the retention time or the count are deleted; the one just
// written always stays. Deletion failures are logged and left.
void pruneBackups(const QString& dir, const QString& vaultName, const QString& keep, int retentionDays,
                  std::optional<int> maxCount, qint64 nowMs) {
    const QRegularExpression own(QStringLiteral("^") + QRegularExpression::escape(vaultName) +
                                 QStringLiteral("_\\d{8}_\\d{6}(_\\d+)?\\.nbk$"));
    QFileInfoList found = QDir(dir).entryInfoList(QDir::Files, QDir::Time);  // newest first
    int kept = 0;
    for (const QFileInfo& f : std::as_const(found)) {
        if (!own.match(f.fileName()).hasMatch()) continue;
        if (f.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) {
            ++kept;
            continue;
        }
        const bool old = retentionDays > 0 && f.lastModified().toMSecsSinceEpoch() < nowMs - qint64(retentionDays) * 86'400'000;
        const bool beyond = maxCount && kept >= *maxCount;
        if (!old && !beyond) {
            ++kept;
            continue;
        }
        if (!QFile::remove(f.absoluteFilePath())) log::info(kTag, QStringLiteral("cannot delete the old backup ") + f.fileName());
    }
}
}  // namespace

QString defaultBackupsDir() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs + QStringLiteral("/skerrownotesBackups");
}

BackupService::BackupService(QString vaultPath, std::optional<QString> backupsDir, int retentionDays, std::optional<int> maxCount,
                             int zipLevel)
    : vault_(std::move(vaultPath)),
      backupsDir_(backupsDir.value_or(defaultBackupsDir())),
      retentionDays_(retentionDays),
      maxCount_(maxCount),
      level_(std::clamp(zipLevel, 0, 9)) {}

QCoro::Task<QString> BackupService::createBackup() {
    if (!QDir().mkpath(backupsDir_)) throw IoError(QStringLiteral("Cannot create the backups folder"));
    const QString stamp = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs()).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = backupsDir_ + QLatin1Char('/') + QFileInfo(vault_).fileName() + QLatin1Char('_') + stamp + QStringLiteral(".nbk");
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = backupsDir_ + QLatin1Char('/') + QFileInfo(vault_).fileName() + QLatin1Char('_') + stamp + QLatin1Char('_') +
                 QString::number(n) + QStringLiteral(".nbk");
    const qint64 now = Clock::current().nowMs();
    auto write = [vault = vault_, dir = backupsDir_, target, level = level_, days = retentionDays_, max = maxCount_, now] {
        writeBackup(vault, target, level);
        pruneBackups(dir, QFileInfo(vault).fileName(), target, days, max, now);
    };
    co_await runInWorker(std::move(write));
    co_return target;
}

int RepairNoteReport::count(NoteCheckStatus s) const {
    return int(std::count_if(results.begin(), results.end(), [s](const NoteCheckResult& r) { return r.status == s; }));
}

namespace repair {

QCoro::Task<RepairNoteReport> scanNotes(std::shared_ptr<EncryptedRepo> store, RepairProgress progress) {
    RepairNoteReport report;
    const QList<IndexRecord> notes = co_await store->list();
    int i = 0;
    for (const IndexRecord& r : notes) {
        ++i;
        if (progress) progress(i, int(notes.size()));
        NoteCheckResult result;
        result.noteId = r.id;
        result.title = r.title;
        const QString base = store->notesDir() + QLatin1Char('/') + r.id;
        if (r.hasNp || r.wrap("np")) {
            result.status = NoteCheckStatus::skippedNp;
        } else if (QFileInfo::exists(base + QStringLiteral(".json.enc"))) {
            try {
                const std::optional<json::Object> doc = co_await store->readPrimaryJson(r.id);
                if (!doc) {
                    result.status = NoteCheckStatus::unreadable;
                    result.errors << QStringLiteral("not readable");
                }
            } catch (const std::exception& e) {
                const QString text = errorText(e);
                result.status = text.contains(QStringLiteral("schema"), Qt::CaseInsensitive) ? NoteCheckStatus::invalid
                                                                                              : NoteCheckStatus::unreadable;
                result.errors << text;
            }
        } else if (QFileInfo::exists(base + QStringLiteral(".md.enc")) || QFileInfo::exists(base + QStringLiteral(".md"))) {
            result.status = NoteCheckStatus::legacyOnly;
        } else {
            result.status = NoteCheckStatus::unreadable;
            result.errors << QStringLiteral("note file missing");
        }
        report.results << result;
    }
    co_return report;
}

QCoro::Task<RepairNoteReport> quarantineInvalid(std::shared_ptr<EncryptedRepo> store, RepairNoteReport report) {
    const QString dir = store->rootPath() + QStringLiteral("/.quarantine");
    report.quarantined = 0;
    for (const NoteCheckResult& r : std::as_const(report.results)) {
        if (r.status != NoteCheckStatus::invalid && r.status != NoteCheckStatus::unreadable) continue;
        const QString from = store->notesDir() + QLatin1Char('/') + r.noteId + QStringLiteral(".json.enc");
        if (!QFileInfo::exists(from)) continue;
        fileio::ensureDirBelow(store->rootPath(), dir);
        const QString to = dir + QLatin1Char('/') + r.noteId + QStringLiteral(".json.enc.") +
                           QString::number(Clock::current().nowMs());
        if (!QFile::rename(from, to)) throw IoError(QStringLiteral("Cannot move %1 to quarantine").arg(r.noteId));
        ++report.quarantined;
    }
    co_return report;
}

QCoro::Task<RepairIndexReport> recoverRegistry(std::shared_ptr<EncryptedRepo> store) {
    RepairIndexReport report;
    try {
        if (!co_await store->recoverIndexFromSnapshot()) {
            report.error = QStringLiteral("no_valid_snapshot");
            co_return report;
        }
        report.count = int((co_await store->list()).size());
    } catch (const std::exception& e) {
        report.error = errorText(e);
    }
    co_return report;
}

QCoro::Task<RepairIndexReport> rebuildIndex(DerivedService& derived, std::shared_ptr<EncryptedRepo> store,
                                            RepairProgress progress) {
    RepairIndexReport report;
    try {
        co_await derived.rebuildAll(progress ? DerivedService::Progress(progress) : DerivedService::Progress{});
        report.count = int((co_await store->list()).size());
    } catch (const std::exception& e) {
        report.error = errorText(e);
    }
    co_return report;
}

SyncStateResetResult resetSyncState(const QString& vaultPath) {
    SyncStateResetResult out;
    const QString sync = vaultPath + QStringLiteral("/.sync");
    if (!QFileInfo(sync).isDir()) return out;
    // Links go as links, never followed; a file name taken by a folder (or the reverse) is
    // not what the engine wrote and fails rather than being emptied.
    auto clear = [&](const char* name, bool folder) {
        const QString path = sync + QLatin1Char('/') + QLatin1String(name);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) return;
        QString shown = QLatin1String(name) + (folder ? QStringLiteral("/") : QString());
        QString error;
        if (info.isSymLink()) {
            shown += QStringLiteral(" (link)");
            QFile f(path);
            if (!f.remove()) error = f.errorString();
        } else if (folder) {
            if (!info.isDir())
                error = QStringLiteral("not a folder");
            else if (!QDir(path).removeRecursively())
                error = QStringLiteral("cannot delete everything in it");
        } else {
            QFile f(path);
            if (info.isDir())
                error = QStringLiteral("is a folder");
            else if (!f.remove())
                error = f.errorString();
        }
        if (error.isEmpty())
            out.cleared << shown;
        else
            out.failures << shown + QStringLiteral(": ") + error;
    };
    for (const char* name : {"index.etag", "link_state.json", "index.base.json", "conflicts.json", "verify.tmp",
                             "verify.tmp.sync.tmp", "mk.json.tmp"})
        clear(name, false);
    for (const char* name : {"base_notes", "base_tags", "merge_tmp"}) clear(name, true);
    return out;
}

}  // namespace repair
}  // namespace skerrow
