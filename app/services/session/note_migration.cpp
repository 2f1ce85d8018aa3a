#include "services/session/note_migration.h"

#include "import/markdown_importer.h"

#include "config/s.h"
#include "core/document/doc_conversions.h"
#include "models/document/draft_document.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QThread>
#include <deque>
#include <vector>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("G");

NoteMigrationResult started(const QString& id, const QString& title) {
    NoteMigrationResult r;
    r.noteId = id;
    r.title = title;
    r.timestamp = migrationTimestamp(Clock::current().nowMs());
    return r;
}

json::Object primaryDocument(const IndexRecord& record, const json::Object& body, qint64 nowMs) {
    json::Object meta{{"title", json::str(record.title)},
                      {"created_at", record.created},
                      {"updated_at", nowMs},
                      {"status", record.hidden ? "hidden" : "active"},
                      {"pinned", record.pinned},
                      {"kind", json::str(record.kind)},
                      {"sort_hints", json::Object{}},
                      {"flags", json::Object{}}};
    json::Object doc{{"payload_kind", "blocks_v2_primary"}, {"root", body.at("root")}, {"blocks", body.at("blocks")}};
    json::Array assignments;
    for (const QString& tag : record.tags)
        assignments.emplace_back(json::Object{{"tag_id", json::str(tag)},
                                              {"kind", "static"},
                                              {"source", "user"},
                                              {"confirmed", true},
                                              {"created_at", nowMs}});
    return json::Object{
        {"format", "qvnote.primary"},
        {"schema_version", 2},
        {"note_id", json::str(record.id)},
        {"meta", std::move(meta)},
        {"doc", std::move(doc)},
        {"security", json::Object{{"secondary_lock", json::Object{{"required", record.hasNp},
                                                                   {"title_visible", true},
                                                                   {"cache_policy", "session"}}},
                                  {"access", json::Object{}},
                                  {"rules_version", 1}}},
        {"resources", json::Object{{"registry_version", 1}, {"items", json::Object{}}, {"inline_refs", json::Array{}},
                                   {"attachments", json::Array{}}}},
        {"refs", json::Object{{"declared", json::Object{}}}},
        {"tags", json::Object{{"assignments", std::move(assignments)},
                              {"policy", json::Object{{"dynamic_enabled", true}, {"allow_multi_parent", false}}},
                              {"styles", json::Object{}}}}};
}

// One note's work, by value: what the worker decrypts, converts and seals.
struct NoteWork {
    IndexRecord record;
    QString sealed;
    crypto::SecretKey readKey;
    crypto::SecretKey writeKey;  // empty on a dry run
    qint64 nowMs = 0;
    bool dryRun = true;
    QString failedPrefix;  // "Migration failed: " in the current language
    QString unknownTitle;
    NoteMigrationResult result;  // the note's id, title and time stamp
};

struct NoteWorkDone {
    NoteMigrationResult result;
    // A real run's document and its sealed text, for the UI thread to write.
    std::shared_ptr<const json::Object> document;
    QString sealed;
};

// Runs on a worker: touches nothing but its input.
NoteWorkDone convert(NoteWork work) {
    NoteWorkDone out;
    out.result = std::move(work.result);
    QString text;
    try {
        text = crypto::decryptTextWithDek(work.readKey, work.sealed);
    } catch (const std::exception& e) {
        out.result.errorReason = QStringLiteral("Read failed: ") + errorText(e);
        return out;
    }
    try {
        out.result.oldSizeBytes = text.toUtf8().size();
        const json::Object body = legacyBodyDocument(text);
        out.result.docHash = legacyDocumentHash(body);
        if (work.dryRun) {
            out.result.newSizeBytes = json::writeUtf8(body).size();
            out.result.success = true;
            return out;
        }
        json::Object primary = primaryDocument(work.record, body, work.nowMs);
        const QString compact = json::write(primary);
        out.result.newSizeBytes = compact.toUtf8().size();
        out.sealed = crypto::encryptTextWithDek(work.writeKey, compact);
        out.document = std::make_shared<const json::Object>(std::move(primary));
        out.result.success = true;
    } catch (const std::exception& e) {
        NoteMigrationResult failed;
        failed.noteId = out.result.noteId;
        failed.title = work.unknownTitle;
        failed.timestamp = out.result.timestamp;
        failed.errorReason = work.failedPrefix + errorText(e);
        out = NoteWorkDone{std::move(failed), nullptr, QString()};
    }
    return out;
}

NoteMigrationResult failedRun(const QString& noteId, const QString& reason) {
    NoteMigrationResult failed = started(noteId, localizedOrEnglish(QStringLiteral("Unknown"), QStringLiteral("未知")));
    failed.errorReason =
        localizedOrEnglish(QStringLiteral("Migration failed: "), QStringLiteral("迁移失败: ")) + reason;
    return failed;
}

// A note taken up on the UI thread: either its result already (skipped, locked, unreadable)
// or the work for a worker.
struct Planned {
    std::optional<NoteMigrationResult> result;
    std::optional<NoteWork> work;
};

// Its own coroutine: a try around co_await inside a loop is what GCC 12 miscompiles.
QCoro::Task<Planned> plan(std::shared_ptr<EncryptedRepo> store, IndexRecord rec, bool dryRun,
                          std::optional<QString> notePassword) {
    Planned out;
    NoteMigrationResult result = started(rec.id, rec.title);
    try {
        if (store->primaryJsonExists(rec.id)) {
            result.success = true;
            result.skipped = true;
            out.result = std::move(result);
            co_return out;
        }
        if (rec.hasNp && !notePassword) {
            result.requiresNp = true;
            result.errorReason = QStringLiteral("Requires secondary password");
            out.result = std::move(result);
            co_return out;
        }
        EncryptedRepo::SealedNoteText sealed;
        try {
            sealed = co_await store->readSealedLegacy(rec.id, notePassword);
        } catch (const std::exception& e) {
            result.errorReason = QStringLiteral("Read failed: ") + errorText(e);
            out.result = std::move(result);
            co_return out;
        }
        NoteWork work;
        work.sealed = std::move(sealed.sealed);
        work.readKey = std::move(sealed.dek);
        if (!dryRun) work.writeKey = store->noteDekForWrite(rec.id);
        work.nowMs = Clock::current().nowMs();
        work.dryRun = dryRun;
        work.failedPrefix = localizedOrEnglish(QStringLiteral("Migration failed: "), QStringLiteral("迁移失败: "));
        work.unknownTitle = localizedOrEnglish(QStringLiteral("Unknown"), QStringLiteral("未知"));
        work.result = std::move(result);
        work.record = std::move(rec);
        out.work = std::move(work);
    } catch (const std::exception& e) {
        out.result = failedRun(rec.id, errorText(e));
    }
    co_return out;
}

// The UI thread's end of one converted note: a real run's document written through the note door.
QCoro::Task<NoteMigrationResult> finish(std::shared_ptr<VaultSession> session, NoteWorkDone done) {
    if (!done.document) co_return std::move(done.result);
    NoteMigrationResult result = std::move(done.result);
    try {
        const bool wrote =
            co_await session->notes().migrate(result.noteId, std::move(done.document), std::move(done.sealed));
        if (wrote) {
            log::info(kTag, QStringLiteral("Migrated note: %1 (%2)").arg(result.noteId, result.title));
        } else {
            // An editor's save gave it a document meanwhile; that one stays.
            result.skipped = true;
            result.oldSizeBytes.reset();
            result.newSizeBytes.reset();
            result.docHash.reset();
        }
    } catch (const std::exception& e) {
        co_return failedRun(result.noteId, errorText(e));
    }
    co_return result;
}

using Batch = std::vector<NoteWork>;
using BatchDone = std::vector<NoteWorkDone>;

QCoro::Task<BatchDone> convertBatch(Batch batch) {
    auto work = [batch = std::move(batch)]() mutable {
        BatchDone out;
        out.reserve(batch.size());
        for (NoteWork& w : batch) out.push_back(convert(std::move(w)));
        // The keys go with the batch, here on the worker.
        Batch().swap(batch);
        return out;
    };
    BatchDone done = co_await runInWorker(std::move(work));
    co_return done;
}

}  // namespace

json::Object legacyBodyDocument(const QString& legacyText) {
    return MarkdownImporter::markdownToBlocks(legacyText);
}

QString legacyDocumentHash(const json::Object& body) { return sha256Hex(json::writeUtf8(body)); }

namespace {

// Notes per worker batch, and batches converted at once: a batch is a few milliseconds of
// work, so the keys it holds are let go of soon after a lock or a close stops the run.
constexpr int kBatchNotes = 16;
int batchesAtOnce() { return std::clamp(QThread::idealThreadCount() - 1, 1, 4); }

// The records' new times wait for the next save when this one fails; the notes are written.
QCoro::Task<void> saveIndexLogged(std::shared_ptr<EncryptedRepo> store) {
    try {
        co_await store->saveIndex();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Saving the index after migrated notes"), e);
    }
}

bool sessionUsable(const VaultSession& session, const EncryptedRepo& store) {
    return session.isOpen() && store.isUnlocked();
}

}  // namespace


QCoro::Task<NoteMigrationResult> NoteMigration::migrateNote(std::shared_ptr<VaultSession> session, QString noteId,
                                                           bool dryRun, std::optional<QString> notePassword) {
    if (!session) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const std::shared_ptr<EncryptedRepo> store = session->storeShared();
    std::optional<IndexRecord> record;
    try {
        for (const IndexRecord& r : co_await store->list())
            if (r.id == noteId) record = r;
    } catch (const std::exception& e) {
        co_return failedRun(noteId, errorText(e));
    }
    if (!record) co_return failedRun(noteId, QStringLiteral("Note not found: ") + noteId);
    Planned planned = co_await plan(store, *record, dryRun, std::move(notePassword));
    if (planned.result) co_return std::move(*planned.result);
    Batch batch;
    batch.push_back(std::move(*planned.work));
    BatchDone done = co_await convertBatch(std::move(batch));
    NoteMigrationResult result = co_await finish(session, std::move(done.front()));
    if (!dryRun && !result.skipped && result.success) co_await saveIndexLogged(store);
    co_return result;
}

QCoro::Task<MigrationReport> NoteMigration::migrateAll(std::shared_ptr<VaultSession> session, bool dryRun,
                                                      Progress progress, NotePasswords passwords) {
    if (running_) throw StateError(ErrorCode::conflict, QStringLiteral("Migration already in progress"));
    running_ = true;
    cancelled_ = false;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{running_};
    if (!session) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    const std::shared_ptr<EncryptedRepo> store = session->storeShared();
    MigrationReport report;
    report.startedAt = migrationTimestamp(Clock::current().nowMs());
    report.dryRun = dryRun;
    const QList<IndexRecord> records = co_await store->list();
    const int total = int(records.size());

    // Taken up in list order on the UI thread (file read, key), converted and sealed on
    // workers a batch at a time, then written here in the same order; results keep it.
    std::vector<std::optional<NoteMigrationResult>> results(records.size());
    struct InFlightBatch {
        std::vector<int> positions;
        QCoro::Task<BatchDone> task;
    };
    std::deque<InFlightBatch> inFlight;
    auto finishFront = [&]() -> QCoro::Task<void> {
        InFlightBatch front = std::move(inFlight.front());
        inFlight.pop_front();
        BatchDone done = co_await std::move(front.task);
        // The writes of a batch go out together: each file's sync on its own worker.
        std::vector<QCoro::Task<NoteMigrationResult>> writes;
        writes.reserve(done.size());
        for (NoteWorkDone& d : done) writes.push_back(finish(session, std::move(d)));
        bool wrote = false;
        for (size_t i = 0; i < writes.size(); ++i) {
            NoteMigrationResult r = co_await std::move(writes[i]);
            wrote = wrote || (!dryRun && r.success && !r.skipped);
            results[size_t(front.positions[i])] = std::move(r);
        }
        if (wrote) co_await saveIndexLogged(store);
    };

    Batch batch;
    std::vector<int> positions;
    auto launch = [&] {
        if (batch.empty()) return;
        inFlight.push_back(InFlightBatch{std::move(positions), convertBatch(std::move(batch))});
        batch = Batch();
        positions.clear();
    };
    QString stopped;
    for (int i = 0; i < total; ++i) {
        const IndexRecord& r = records[i];
        if (stopped.isEmpty() && cancelled_) stopped = QStringLiteral("Migration cancelled");
        if (stopped.isEmpty() && !sessionUsable(*session, *store))
            stopped = QStringLiteral("The vault was locked or closed");
        if (!stopped.isEmpty()) {
            NoteMigrationResult notRun = started(r.id, r.title);
            notRun.errorReason = stopped;
            results[size_t(i)] = std::move(notRun);
            continue;
        }
        if (progress) progress(i + 1, total, r.id, r.title);
        std::optional<QString> password;
        if (r.hasNp && passwords) password = passwords(r.id);
        Planned planned = co_await plan(store, r, dryRun, std::move(password));
        if (planned.result) {
            results[size_t(i)] = std::move(*planned.result);
            continue;
        }
        batch.push_back(std::move(*planned.work));
        positions.push_back(i);
        if (int(batch.size()) >= kBatchNotes) {
            launch();
            while (int(inFlight.size()) >= batchesAtOnce()) co_await finishFront();
        }
    }
    launch();
    while (!inFlight.empty()) co_await finishFront();

    for (std::optional<NoteMigrationResult>& r : results) report.results << std::move(*r);
    report.completedAt = migrationTimestamp(Clock::current().nowMs());
    report.summary = MigrationReport::summarize(report.results);
    report.save(store->rootPath());
    log::info(kTag, QStringLiteral("Migration report saved"));
    co_return report;
}

}  // namespace skerrow
