#include "services/maintenance/repair_service.h"

#include "core/derived/derived_service.h"
#include "core/validation/v2_schema_validator.h"
#include "models/primary_note_document.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <deque>
#include <vector>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("RepairService");

// "doc" of a blocks_v1_primary document.
QStringList blocksV1Problems(const json::Object& doc) {
    QStringList out;
    const json::Value* d = doc.if_contains("doc");
    if (!d || !d->is_object()) {
        out << QStringLiteral("missing or invalid \"doc\" section");
        return out;
    }
    const json::Value* root = d->get_object().if_contains("root");
    const json::Value* blocks = d->get_object().if_contains("blocks");
    if (!root || !root->is_array()) out << QStringLiteral("doc.root missing or not a list");
    if (!blocks || !blocks->is_object()) out << QStringLiteral("doc.blocks missing or not a map");
    return out;
}

QString textOf(const json::Object& doc, std::string_view key) {
    const json::Value* v = doc.if_contains(key);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

void classify(NoteCheckResult& result, const json::Object& doc) {
    const json::Value* format = doc.if_contains("format");
    const json::Value* schema = doc.if_contains("schema");
    if (format && format->is_string() && format->get_string() == "qvnote.primary") {
        const QStringList problems = V2SchemaValidator::instance().validate(doc).errorMessages();
        result.status = problems.isEmpty() ? NoteCheckStatus::valid : NoteCheckStatus::invalid;
        result.errors = problems;
    } else if (schema && schema->is_string() && schema->get_string() == "blocks_v1_primary") {
        result.errors = blocksV1Problems(doc);
        result.status = result.errors.isEmpty() ? NoteCheckStatus::valid : NoteCheckStatus::invalid;
    } else {
        QString named = textOf(doc, "schema");
        if (named.isEmpty() && !(schema && schema->is_string())) named = textOf(doc, "format");
        if (named.isEmpty() && !(format && format->is_string()) && !(schema && schema->is_string()))
            named = QStringLiteral("null");
        result.status = NoteCheckStatus::invalid;
        result.errors = {QStringLiteral("unknown schema: ") + named};
    }
    result.quarantinable = result.status == NoteCheckStatus::invalid;
}

// Local time, ":" and "-" removed, cut before the first ".".
QString quarantineStamp() {
    return QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs()).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

struct Move {
    QString from;  // absolute
    QString to;    // absolute
    QString fromRel;  // from the vault root
    QString toRel;    // from the note's quarantine folder
};

// Moves the note's files by rename; on a failure the ones moved go back and the error is raised.
void moveNote(const QString& root, const QString& notesDir, const QString& noteDir, const NoteCheckResult& r) {
    const QStringList names{r.noteId + QStringLiteral(".json.enc"), r.noteId + QStringLiteral(".md.enc"),
                            QStringLiteral("attachments/") + r.noteId};
    QList<Move> moves;
    for (const QString& name : names) {
        const QString from = notesDir + QLatin1Char('/') + name;
        if (!fileio::entryExists(from)) continue;
        moves << Move{from, noteDir + QLatin1Char('/') + name, QDir(root).relativeFilePath(from), name};
    }
    if (moves.isEmpty()) throw IoError(QStringLiteral("no stored file left to move"));
    fileio::ensureDirBelow(root, noteDir);
    QList<Move> done;
    try {
        for (const Move& m : std::as_const(moves)) {
            fileio::requireNoLinkBelow(root, m.from);
            if (fileio::entryExists(m.to)) throw IoError(QStringLiteral("already in quarantine: ") + m.toRel);
            fileio::ensureDirBelow(root, QFileInfo(m.to).absolutePath());
            if (!QDir().rename(m.from, m.to)) throw IoError(QStringLiteral("cannot move ") + m.fromRel);
            done << m;
        }
        json::Array files;
        for (const Move& m : std::as_const(moves))
            files.emplace_back(json::Object{{"from", json::str(m.fromRel)}, {"to", json::str(m.toRel)}});
        json::Array messages;
        for (const QString& e : r.errors) messages.emplace_back(json::str(e));
        json::Object manifest{{"note_id", json::str(r.noteId)},
                              {"title", json::str(r.title)},
                              {"status", json::str(noteCheckStatusText(r.status))},
                              {"messages", std::move(messages)},
                              {"quarantined_at", json::str(QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs())
                                                               .toString(Qt::ISODateWithMs))},
                              {"files", std::move(files)}};
        fileio::writeAtomicSync(noteDir + QStringLiteral("/manifest.json"),
                                json::writeIndentedUtf8(manifest));
    } catch (...) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) QDir().rename(it->to, it->from);
        QFile::remove(noteDir + QStringLiteral("/manifest.json"));
        throw;
    }
}

// One note for a worker to check: its stored text and key, by value.
struct ScanWork {
    NoteCheckResult result;  // id and title
    QString sealed;
    crypto::SecretKey dek;
};

// Runs on a worker: decrypts, parses and validates, touching nothing but its input.
NoteCheckResult checkSealed(ScanWork work) {
    NoteCheckResult result = std::move(work.result);
    try {
        json::Object doc = json::parseObject(crypto::decryptTextWithDek(work.dek, work.sealed));
        try {
            checkPrimaryDocumentAccepted(doc);
        } catch (const AppError& e) {
            // The store takes no document of a schema it does not know.
            result.status = NoteCheckStatus::invalid;
            result.errors = {e.message()};
            result.quarantinable = true;
            return result;
        }
        classify(result, doc);
    } catch (const AuthenticationError& e) {  // does not decrypt
        result.status = NoteCheckStatus::unreadable;
        result.errors = {e.message()};
        result.quarantinable = true;
    } catch (const FormatError& e) {  // not JSON, or not the stored form
        result.status = NoteCheckStatus::unreadable;
        result.errors = {e.message()};
        result.quarantinable = true;
    } catch (const TypeError& e) {
        result.status = NoteCheckStatus::unreadable;
        result.errors = {e.message()};
        result.quarantinable = true;
    } catch (const std::exception& e) {  // nothing the content says: left where it is
        result.status = NoteCheckStatus::unreadable;
        result.errors = {errorText(e)};
    }
    return result;
}

QCoro::Task<std::vector<NoteCheckResult>> checkBatch(std::vector<ScanWork> batch) {
    auto work = [batch = std::move(batch)]() mutable {
        std::vector<NoteCheckResult> out;
        out.reserve(batch.size());
        for (ScanWork& w : batch) out.push_back(checkSealed(std::move(w)));
        std::vector<ScanWork>().swap(batch);  // the keys go here, on the worker
        return out;
    };
    std::vector<NoteCheckResult> done = co_await runInWorker(std::move(work));
    co_return done;
}

// A note taken up on the UI thread: its result already, or the work for a worker.
struct ScanPlan {
    NoteCheckResult result;
    std::optional<ScanWork> work;
};

constexpr int kScanBatchNotes = 32;
int scanBatchesAtOnce() { return std::clamp(QThread::idealThreadCount() - 1, 1, 4); }

// Its own coroutine: a try around co_await inside a loop is what GCC 12 miscompiles.
QCoro::Task<ScanPlan> planScan(std::shared_ptr<EncryptedRepo> store, IndexRecord r) {
    ScanPlan out;
    NoteCheckResult& result = out.result;
    result.noteId = r.id;
    result.title = r.title;
    if (r.hasNp || r.wrap("np")) {
        result.status = NoteCheckStatus::skippedNp;
        co_return out;
    }
    const QString base = store->notesDir() + QLatin1Char('/') + r.id;
    try {
        std::optional<EncryptedRepo::SealedNoteText> sealed = co_await store->readSealedPrimary(r.id);
        if (sealed) {
            out.work = ScanWork{result, std::move(sealed->sealed), std::move(sealed->dek)};
        } else if (fileio::entryExists(base + QStringLiteral(".md.enc")) ||
                   fileio::entryExists(base + QStringLiteral(".md"))) {
            result.status = NoteCheckStatus::legacyOnly;
        } else {
            result.status = NoteCheckStatus::unreadable;
            result.errors << QStringLiteral("note file missing");
        }
    } catch (const AuthenticationError& e) {  // the note's key does not unwrap
        result.status = NoteCheckStatus::unreadable;
        result.errors = {e.message()};
        result.quarantinable = true;
    } catch (const StateError& e) {
        // A record without its key is damage; a locked store or a link says
        // nothing about the note's content.
        result.status = e.code() == ErrorCode::damaged ? NoteCheckStatus::invalid : NoteCheckStatus::unreadable;
        result.errors = {e.message()};
        result.quarantinable = e.code() == ErrorCode::damaged;
    } catch (const std::exception& e) {  // the disk refused the read: left where it is
        result.status = NoteCheckStatus::unreadable;
        result.errors = {errorText(e)};
    }
    co_return out;
}

}  // namespace

QString noteCheckStatusText(NoteCheckStatus status) {
    switch (status) {
    case NoteCheckStatus::valid: return QStringLiteral("NoteCheckStatus.valid");
    case NoteCheckStatus::legacyOnly: return QStringLiteral("NoteCheckStatus.legacyOnly");
    case NoteCheckStatus::invalid: return QStringLiteral("NoteCheckStatus.invalid");
    case NoteCheckStatus::unreadable: return QStringLiteral("NoteCheckStatus.unreadable");
    case NoteCheckStatus::skippedNp: return QStringLiteral("NoteCheckStatus.skippedNp");
    }
    return {};
}

int RepairNoteReport::quarantinableCount() const {
    return int(std::count_if(results.begin(), results.end(), [](const NoteCheckResult& r) { return r.quarantinable; }));
}

int RepairNoteReport::count(NoteCheckStatus s) const {
    return int(std::count_if(results.begin(), results.end(), [s](const NoteCheckResult& r) { return r.status == s; }));
}

namespace repair {

QCoro::Task<RepairNoteReport> scanNotes(std::shared_ptr<EncryptedRepo> store, RepairProgress progress) {
    RepairNoteReport report;
    const QList<IndexRecord> notes = co_await store->list();
    const int total = int(notes.size());
    // Read in list order here (file and key), decrypted, parsed and validated on workers a
    // batch at a time; the results keep the list's order.
    std::vector<NoteCheckResult> results(notes.size());
    struct InFlightBatch {
        std::vector<int> positions;
        QCoro::Task<std::vector<NoteCheckResult>> task;
    };
    std::deque<InFlightBatch> inFlight;
    std::vector<ScanWork> batch;
    std::vector<int> positions;
    auto launch = [&] {
        if (batch.empty()) return;
        inFlight.push_back(InFlightBatch{std::move(positions), checkBatch(std::move(batch))});
        batch = {};
        positions.clear();
    };
    auto finishFront = [&]() -> QCoro::Task<void> {
        InFlightBatch front = std::move(inFlight.front());
        inFlight.pop_front();
        std::vector<NoteCheckResult> done = co_await std::move(front.task);
        for (size_t k = 0; k < done.size(); ++k) results[size_t(front.positions[k])] = std::move(done[k]);
    };
    for (int i = 0; i < total; ++i) {
        const IndexRecord& r = notes[i];
        if (progress) progress(i + 1, total);
        ScanPlan planned = co_await planScan(store, r);
        if (!planned.work) {
            results[size_t(i)] = std::move(planned.result);
            continue;
        }
        batch.push_back(std::move(*planned.work));
        positions.push_back(i);
        if (int(batch.size()) >= kScanBatchNotes) {
            launch();
            while (int(inFlight.size()) >= scanBatchesAtOnce()) co_await finishFront();
        }
    }
    launch();
    while (!inFlight.empty()) co_await finishFront();
    for (NoteCheckResult& r : results) report.results << std::move(r);
    co_return report;
}

QCoro::Task<RepairNoteReport> quarantineInvalid(std::shared_ptr<EncryptedRepo> store, RepairNoteReport report) {
    const QString root = store->rootPath();
    const QString stampDir = root + QStringLiteral("/.quarantine/") + quarantineStamp();
    fileio::ensureDirBelow(root, stampDir);
    report.quarantined = 0;
    for (const NoteCheckResult& r : std::as_const(report.results)) {
        if (!r.quarantinable) continue;
        if (r.status != NoteCheckStatus::invalid && r.status != NoteCheckStatus::unreadable) continue;
        try {
            moveNote(root, store->notesDir(), stampDir + QLatin1Char('/') + r.noteId, r);
            ++report.quarantined;
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("Failed to quarantine ") + r.noteId + QStringLiteral(": ") + errorText(e));
        }
    }
    co_return report;
}

QCoro::Task<RepairIndexReport> recoverRegistry(std::shared_ptr<EncryptedRepo> store, RepairProgress progress) {
    RepairIndexReport report;
    if (progress) progress(0, 1);
    try {
        if (!co_await store->recoverIndexFromSnapshot()) {
            report.error = QStringLiteral("no_valid_snapshot");
            co_return report;
        }
        const auto listed = co_await store->list();
        report.count = int(listed.size());
        if (progress) progress(1, 1);
    } catch (const std::exception& e) {
        report.error = errorText(e);
    }
    co_return report;
}

QCoro::Task<RepairIndexReport> repairIndex(DerivedService& derived, std::shared_ptr<EncryptedRepo> store,
                                           RepairProgress progress) {
    RepairIndexReport report;
    try {
        for (const char* name : {"derived_index.json", "derived_index.enc.json"})
            fileio::removeFile(store->rootPath() + QLatin1Char('/') + QLatin1String(name));
        int lastTotal = 0;
        auto forward = [&lastTotal, progress](int done, int total) {
            lastTotal = total;
            if (progress) progress(done, total);
        };
        co_await derived.rebuildAll(DerivedService::Progress(forward));
        report.count = lastTotal;
    } catch (const std::exception& e) {
        report.count = 0;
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
