#include "services/vault_maintenance.h"

#include "core/derived/derived_service.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("Maintenance");

}  // namespace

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
