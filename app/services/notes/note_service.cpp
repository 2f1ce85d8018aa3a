#include "services/notes/note_service.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/tags/tag_names.h"
#include "models/document/document_body.h"
#include "models/primary_note_document.h"
#include "platform/window_host.h"
#include "services/notes/legacy_note_text.h"
#include "services/notes/note_api_operations.h"
#include "services/notes/note_creation_service.h"
#include "services/process/signal_service.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QCryptographicHash>
#include <QDir>

namespace skerrow {

namespace {

// A new note whose first write is on its way (or failed) has no stored document to read yet.
bool stillBeingCreated(const NoteCreationService* creation, const QString& noteId) {
    return creation && (creation->isPersisting(noteId) || creation->hasFailedPersist(noteId));
}

StateError noVaultOpen() {
    return StateError(ErrorCode::locked, localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
}

const QString kTag = QStringLiteral("NoteService");

QString orNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }

QString decorationSignature(const NoteMeta& meta) {
    if (!meta.decorations) return {};
    QStringList parts;
    for (const Decoration& d : *meta.decorations) {
        parts << QStringList{d.id,
                             decorationKindName(d.kind),
                             d.resourceId,
                             d.anchor.blockId.value_or(QString()),
                             anchorRelationName(d.anchor.rel),
                             QString::number(d.transform.zIndex()),
                             QString::number(d.transform.opacity(), 'f', 2),
                             d.locked ? QStringLiteral("L") : QString(),
                             QString::number(d.anchor.dx, 'f', 1),
                             QString::number(d.anchor.dy, 'f', 1),
                             QString::number(d.transform.scale(), 'f', 2),
                             QString::number(d.transform.rotation(), 'f', 2),
                             d.extras ? json::write(*d.extras) : QString()}
                     .join(QLatin1Char(':'));
    }
    return parts.join(QLatin1Char(','));
}

// The index record mirrors the meta fields that lists and searches need.
EncryptedRepo::RecordMutator recordMirror(const NoteMeta& meta, const TagNames& names) {
    return [title = meta.title, aliases = meta.aliases, tags = meta.tags(names), pinned = meta.pinned, hidden = meta.hidden,
            kind = noteKindName(meta.kind), due = meta.dueDateMs](IndexRecord& r) {
        r.title = title;
        r.aliases = aliases;
        r.tags = tags;
        r.pinned = pinned;
        r.hidden = hidden;
        r.kind = kind;
        r.setDueDateMs(due);
    };
}

QString rootLenDetail(const json::Object& doc) {
    qsizetype rootLen = -1;
    if (const json::Object* body = json::optObject(doc, "doc"))
        if (const json::Array* root = doc::rootOf(*body)) rootLen = qsizetype(root->size());
    QString format = QStringLiteral("null");
    for (const char* key : {"format", "schema"}) {
        auto it = doc.find(key);
        if (it != doc.end()) {
            format = it->value().is_string() ? json::toQString(it->value().get_string()) : json::write(it->value());
            break;
        }
    }
    return QStringLiteral("rootLen=%1 format=%2").arg(rootLen).arg(format);
}

}  // namespace

NoteService::NoteService() : NoteService(Parts{}) {}

NoteService::NoteService(Parts parts)
    : parts_(std::move(parts)), drafts_(parts_.store, &tagNames_), api_(std::make_unique<NoteApiOperations>(*this)) {
    // Every write of a note's document in this process is the known state of its file: only a
    // file that moved on outside it (a sync download) makes a later save merge into it. A write
    // by another caller left the old state known, and the next save took its own reverts (an
    // undo) for changes of nobody and lost them to the file.
    if (const std::shared_ptr<EncryptedRepo> repo = parts_.store.lock())
        repo->setPrimaryWritten([stored = std::weak_ptr<StoredStamps>(stored_)](const QString& noteId, const QString& file,
                                                                                       const json::Object& doc) {
            const std::shared_ptr<StoredStamps> s = stored.lock();
            if (!s) return;
            const json::Value* v = doc.if_contains("doc");
            const json::Object* body = v && v->is_object() ? &v->get_object() : nullptr;
            if (body)
                s->remember(noteId, fileStamp(file), std::make_shared<const json::Object>(*body));
            else
                s->forget(noteId);
        });
}
NoteService::~NoteService() = default;


NoteCreationService& NoteService::creation() const {
    if (!parts_.creation) throw noVaultOpen();
    return *parts_.creation;
}

TagServiceV2& NoteService::tags() const {
    if (!parts_.tags) throw noVaultOpen();
    return *parts_.tags;
}

// ---- change hash ------------------------------------------------------------

QString NoteService::metaSignature(const NoteMeta& meta) {
    const QStringList parts = {
        orNull(meta.headerPresetId),
        meta.dropCapEnabled ? QStringLiteral("true") : QStringLiteral("false"),
        orNull(meta.subtitle),
        orNull(meta.authorLine),
        orNull(meta.abstractText),
        orNull(meta.coverImageId),
        meta.styleOverride ? meta.styleOverride->toCanonicalString() : QString(),
        decorationSignature(meta),
        canonicalNumber(meta.pageZoom),
        orNull(meta.titleAlign),
    };
    return parts.join(QLatin1Char('|'));
}

QString NoteService::changeHash(const json::Object& docMap, const NoteMeta& meta) {
    // Hashed in two parts: the document's text is not copied again to join them.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(json::writeUtf8(docMap));
    hash.addData(metaSignature(meta).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// ---- pending saves and timers --------------------------------------------------

void NoteService::recordPending(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                                const QString& noteId, PaneContext pane) {
    // Shared, not copied: a large note's document is not copied again here.
    const quint64 seq = nextSeq_++;
    newestSeq_.insert(noteId, seq);
    qint64 since = Clock::current().nowMs();
    auto replaced = pending_.find(noteId);
    if (replaced != pending_.end()) {
        since = replaced->sinceMs;  // the replaced save is unwritten too: its wait goes on
        releaseInWorker(std::exchange(replaced->docMap, nullptr));
    }
    pending_.insert(noteId, Pending{std::move(docMap), std::move(entry), std::move(pane), seq, since});
}

void NoteService::savePrimaryJsonDebounced(json::Object docMap, std::shared_ptr<NoteEntry> entry, QString noteId,
                                           PaneContext pane) {
    savePrimaryJsonDebounced(std::make_shared<const json::Object>(std::move(docMap)), std::move(entry), std::move(noteId),
                             std::move(pane));
}

void NoteService::savePrimaryJsonDebounced(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                                           QString noteId, PaneContext pane) {
    recordPending(std::move(docMap), std::move(entry), noteId, std::move(pane));
    failures_.remove(noteId);  // a fresh save starts a fresh retry schedule
    scheduleWrite(noteId, true);
}

void NoteService::cachePrimaryJsonPending(json::Object docMap, std::shared_ptr<NoteEntry> entry, QString noteId,
                                          PaneContext pane) {
    cachePrimaryJsonPending(std::make_shared<const json::Object>(std::move(docMap)), std::move(entry), std::move(noteId),
                            std::move(pane));
}

void NoteService::cachePrimaryJsonPending(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                                          QString noteId, PaneContext pane) {
    recordPending(std::move(docMap), std::move(entry), noteId, std::move(pane));
    failures_.remove(noteId);
    // No debounce, but the same bound: a large note typed into without pause is written too.
    scheduleWrite(noteId, false);
}

bool NoteService::hasPendingPrimaryJson(const QString& noteId) const { return pending_.contains(noteId); }

bool NoteService::isNoteBusy(const QString& noteId) const {
    return pending_.contains(noteId) || writing_.value(noteId) > 0;
}

bool NoteService::isLastWritten(const QString& noteId, const json::Object& docMap, const NoteMeta& meta) const {
    const auto it = lastHash_.constFind(noteId);
    return it != lastHash_.constEnd() && *it == changeHash(docMap, meta);
}

void NoteService::startTimer(const QString& noteId, qint64 delayMs, bool bypassMinGap) {
    auto& timer = timers_[noteId];
    if (!timer) timer = std::make_unique<Timer>();
    timer->start(delayMs, [this, noteId, bypassMinGap] { startTrackedFlush(noteId, bypassMinGap, std::nullopt); });
}

void NoteService::scheduleWrite(const QString& noteId, bool debounce) {
    auto it = pending_.constFind(noteId);
    if (it == pending_.constEnd()) return;
    const qint64 now = Clock::current().nowMs();
    // A trailing debounce alone restarts with every save and never fires while the user types.
    qint64 delay = std::max<qint64>(0, it->sinceMs + kMaxWaitMs - now);
    if (debounce) delay = std::min(delay, kDebounceMs);
    // A timer that fired inside the gap would only be deferred to its end.
    if (auto last = lastWriteMs_.constFind(noteId); last != lastWriteMs_.constEnd())
        delay = std::max(delay, kMinGapMs - (now - *last));
    startTimer(noteId, delay, false);
}

void NoteService::stopTimer(const QString& noteId) {
    auto it = timers_.find(noteId);
    if (it != timers_.end()) it->second->stop();
}

Completion<void> NoteService::startTrackedFlush(const QString& noteId, bool bypassMinGap,
                                                std::optional<bool> enabledOverride) {
    const quint64 key = nextFlushKey_++;
    Completion<void> done;
    inflight_.emplace(key, done);
    runTrackedFlush(noteId, bypassMinGap, enabledOverride, key, done);  // runs on by itself
    return done;
}

QCoro::Task<void> NoteService::runTrackedFlush(QString noteId, bool bypassMinGap, std::optional<bool> enabledOverride,
                                               quint64 key, Completion<void> done) {
    std::exception_ptr error;
    co_await flushOne(noteId, bypassMinGap, enabledOverride, &error);
    inflight_.erase(key);
    if (error)
        done.fail(error);
    else
        done.complete();
}

bool NoteService::readPrimaryJsonEnabled() {
    try {
        return SettingsService::instance().readApp().primaryJsonEnabled;
    } catch (const std::exception& e) {
        log::info(QStringLiteral("E4"), QStringLiteral("Settings load failed, defaulting to enabled: ") + errorText(e));
        return true;
    }
}

void NoteService::keepFailedSave(const QString& noteId, Pending pending) {
    // A newer document wins, pending or already written: retrying this one would write it over
    // what the user typed since.
    if (pending.seq < newestSeq_.value(noteId)) {
        // The failure is still told: the disk that refused it may refuse the newer one too.
        log::info(kTag, QStringLiteral("failed write of an older document of %1 dropped: a newer one was taken in").arg(noteId));
        SignalService::instance().emitSignal(SignalType::error, localized(QStringLiteral("Save failed"), QStringLiteral("保存失败")));
        return;
    }
    // The wait counts again from the failure: typing on does not retry at every draft.
    pending.sinceMs = Clock::current().nowMs();
    if (!pending_.contains(noteId)) pending_.insert(noteId, std::move(pending));
    const int failures = failures_.value(noteId) + 1;
    failures_.insert(noteId, failures);
    const qint64 delay = std::min<qint64>(kMaxRetryMs, kMinGapMs << std::min(failures - 1, 5));
    auto it = timers_.find(noteId);
    if (it == timers_.end() || !it->second->isActive()) startTimer(noteId, delay, false);
    SignalService::instance().emitSignal(SignalType::error, localized(QStringLiteral("Save failed"), QStringLiteral("保存失败")));
}

QCoro::Task<NoteService::FlushOutcome> NoteService::flushOne(QString noteId, bool bypassMinGap,
                                                             std::optional<bool> enabledOverride,
                                                             std::exception_ptr* error) {
    DiagnosticLog& diag = DiagnosticLog::instance();
    auto found = pending_.find(noteId);
    if (found == pending_.end()) {
        cache_->unprotect(noteId);
        diag.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("no-pending"), noteId);
        co_return FlushOutcome::noPending;
    }
    Pending pending = std::move(*found);
    pending_.erase(found);

    const bool enabled = enabledOverride.value_or(readPrimaryJsonEnabled());
    if (!enabled) {
        // Not written is not saved: the save stays pending (a later flush with writes turned on
        // writes it) and the user is told.
        log::error(QStringLiteral("E4"), QStringLiteral("Primary JSON disabled, save not written: ") + noteId);
        pending.sinceMs = Clock::current().nowMs();  // told again within 2 s, not at every draft
        if (!pending_.contains(noteId)) pending_.insert(noteId, std::move(pending));
        cache_->unprotect(noteId);
        SignalService::instance().emitSignal(
            SignalType::error, localized(QStringLiteral("Not saved: note saving is turned off in the settings"),
                                         QStringLiteral("未保存：设置中已关闭笔记保存")));
        if (error)
            *error = std::make_exception_ptr(
                StateError(QStringLiteral("Note saving is turned off (primaryJsonEnabled): ") + noteId));
        if (outcomes_)
            outcomes_(noteId, localized(QStringLiteral("Note saving is turned off in the settings"),
                                        QStringLiteral("设置中已关闭笔记保存")));
        co_return FlushOutcome::disabled;
    }

    Clock& clock = Clock::current();
    if (!bypassMinGap) {
        qint64 wait = 0;
        if (writing_.value(noteId) > 0) {
            wait = kMinGapMs;  // the gap starts only when the write still running has ended
        } else if (lastWriteMs_.contains(noteId)) {
            const qint64 passed = clock.nowMs() - lastWriteMs_.value(noteId);
            if (passed < kMinGapMs) wait = kMinGapMs - passed;
        }
        if (wait > 0) {
            if (!pending_.contains(noteId)) {
                pending_.insert(noteId, std::move(pending));
                startTimer(noteId, wait, false);
            }
            co_return FlushOutcome::deferred;
        }
    }

    FlushOutcome outcome = FlushOutcome::failed;
    try {
        const bool wrote = co_await writeNow(pending.docMap, pending.entry, noteId);
        failures_.remove(noteId);
        if (wrote) {
            lastWriteMs_.insert(noteId, clock.nowMs());
            diag.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("written"), noteId);
            outcome = FlushOutcome::written;
        } else {
            diag.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("hash-skip"), noteId);
            outcome = FlushOutcome::skipped;
        }
    } catch (const std::exception& e) {
        log::error(QStringLiteral("E2"), QStringLiteral("Primary JSON save failed: %1 - %2").arg(noteId, errorText(e)));
        diag.recordStorage(QStringLiteral("flushPJ"), QStringLiteral("error"), noteId, errorText(e));
        if (error) *error = std::current_exception();
        keepFailedSave(noteId, std::move(pending));
        if (outcomes_) outcomes_(noteId, userMessage(e));
    }
    cache_->unprotect(noteId);
    if (outcome != FlushOutcome::failed && outcomes_) outcomes_(noteId, std::nullopt);
    co_return outcome;
}

QCoro::Task<bool> NoteService::writeNow(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                                        QString noteId) {
    // Listed first, so that it is let go last: the vault's close awaits every write running.
    InFlight::Ticket listed(documentWrites_);
    // A note shown before it was written: its first write goes first (a failed one fails this),
    // before anything here reads its record. One whose write failed is written again first:
    // each retry of this save retries it too.
    if (stillBeingCreated(parts_.creation, noteId)) co_await parts_.creation->retryPersist(noteId);
    const NoteMeta& meta = entry->meta;
    const QString hash = changeHash(*docMap, meta);
    AsyncMutex& queue = writeQueue(noteId);
    // The same as the last written document: nothing to write, unless a write of another one
    // is still on its way (the user took an edit back), which this one must follow onto disk.
    if (!queue.isLocked() && lastHash_.value(noteId) == hash && lastHash_.contains(noteId)) co_return false;

    auto repo = store();
    Clock& clock = Clock::current();
    const qint64 now = clock.nowMs();
    json::Object doc = buildPrimaryDocument(noteId, *entry, *docMap, now);
    // The lock shown in the document is the one the note's record really has: a stale meta
    // must neither hide a note password nor claim one the record lacks.
    const bool locked = repo->hasNotePassword(noteId);
    doc["security"].as_object()["secondary_lock"].as_object()["required"] = locked;
    // One object for the cache and the listeners: each copy holds the note's whole text again.
    auto written = std::make_shared<const json::Object>(std::move(doc));
    cache_->put(noteId, written, now);

    EncryptedRepo::RecordMutator mirror = recordMirror(meta, tagNames_);
    EncryptedRepo::RecordMutator mutate = [mirror, now](IndexRecord& r) {
        mirror(r);
        r.updated = now;
    };
    ++writing_[noteId];
    struct Done {
        QHash<QString, int>& writing;
        QString id;
        ~Done() {
            if (--writing[id] <= 0) writing.remove(id);
        }
    } done{writing_, noteId};
    auto guard = co_await queue.lock();
    // Named before the wait: a temporary in the awaited call would be destroyed twice.
    QCoro::Task<std::optional<NoteRebase>> rebasing = rebaseIfStoredMoved(repo, noteId, docMap);
    const std::optional<NoteRebase> rebased = co_await std::move(rebasing);
    if (rebased) {
        docMap = std::make_shared<const json::Object>(rebased->body);
        json::Object merged = buildPrimaryDocument(noteId, *entry, *docMap, now);
        merged["security"].as_object()["secondary_lock"].as_object()["required"] = locked;
        written = std::make_shared<const json::Object>(std::move(merged));
        cache_->put(noteId, written, now);
    }
    // The store writes the one document the cache holds, its text made as it seals it.
    co_await repo->writePrimaryJson(noteId, written, std::nullopt, mutate);
    if (const std::optional<QString> file = repo->primaryJsonFile(noteId)) stored_->remember(noteId, fileStamp(*file), docMap);
    lastHash_.insert(noteId, rebased ? changeHash(*docMap, meta) : hash);
    ++writes_;
    publish(NoteChangeKind::written, noteId, written);
    // The editors of the note hold the save's document: the stored blocks that came in are
    // theirs to take.
    if (rebased && rebased->tookStored) publish(NoteChangeKind::synced, noteId, std::move(written));
    co_return true;
}

QCoro::Task<std::optional<NoteRebase>> NoteService::rebaseIfStoredMoved(std::shared_ptr<EncryptedRepo> repo, QString noteId,
                                                                        std::shared_ptr<const json::Object> docMap) {
    const std::optional<StoredStamps::Known> known = stored_->find(noteId);
    const std::optional<QString> file = repo->primaryJsonFile(noteId);
    if (!known || !file || fileStamp(*file) == known->stamp) co_return std::nullopt;
    std::optional<json::Object> stored;
    try {
        stored = co_await repo->readPrimaryJson(noteId);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("the stored document of %1 that moved on does not read: %2").arg(noteId, errorText(e)));
    }
    const json::Object* storedBody = stored ? json::optObject(*stored, "doc") : nullptr;
    NoteRebase rebase;
    if (storedBody) {
        rebase = rebaseOnStored(known->body.get(), *docMap, *storedBody);
    } else {
        rebase.body = *docMap;
        rebase.conflicted = true;
    }
    log::info(kTag, QStringLiteral("the stored document of %1 moved on under its save: %2")
                        .arg(noteId, rebase.conflicted ? QStringLiteral("kept as a conflict copy, the save's blocks win")
                                                       : QStringLiteral("the save's edits merged into it")));
    // What the save's blocks replace stays findable: a copy and a record, before the write.
    if (rebase.conflicted) co_await keepStoredAsConflictCopy(repo->rootPath(), *file);
    co_return rebase;
}

void NoteService::storedReplaced(const QString& noteId) {
    clearPrimaryJsonCache(noteId);
    lastHash_.remove(noteId);
    countOutsideWrite(noteId);
}

void NoteService::publish(NoteChangeKind kind, const QString& noteId, std::shared_ptr<const json::Object> document) {
    if (changes_) changes_(kind, noteId, std::move(document));
}

AsyncMutex& NoteService::writeQueue(const QString& noteId) {
    auto& queue = writeQueues_[noteId];
    if (!queue) queue = std::make_shared<AsyncMutex>();
    return *queue;
}

QCoro::Task<void> NoteService::flushPrimaryJson(QString noteId) {
    stopTimer(noteId);
    if (auto it = pending_.find(noteId); it != pending_.end()) it->pane = PaneContext{};
    Completion<void> done = startTrackedFlush(noteId, true, std::nullopt);
    co_await done;
}

namespace {
// Its own coroutine: a try around co_await inside a loop is what GCC 12 miscompiles.
QCoro::Task<void> awaitIgnoringFailure(Completion<void> done) {
    try {
        co_await done;
    } catch (const std::exception&) {
    }
}
}  // namespace

QCoro::Task<void> NoteService::settlePrimaryJson(QString noteId) {
    // A timer may start another flush while these are awaited: a few turns, then what is left.
    constexpr int kTurns = 4;
    for (int turn = 0; turn < kTurns && !inflight_.empty(); ++turn) {
        std::vector<Completion<void>> running;
        for (const auto& [key, done] : inflight_) running.push_back(done);
        for (auto& done : running) {
            // A failed one's save is pending again and written below.
            auto waiting = awaitIgnoringFailure(done);
            co_await std::move(waiting);
        }
        if (pending_.contains(noteId)) break;
    }
    if (pending_.contains(noteId)) co_await flushPrimaryJson(noteId);
}

QCoro::Task<void> NoteService::settleFlushes() {
    while (!inflight_.empty()) {
        std::vector<Completion<void>> running;
        for (const auto& [key, done] : inflight_) running.push_back(done);
        for (auto& done : running) {
            auto waiting = awaitIgnoringFailure(done);
            co_await std::move(waiting);
        }
    }
}

std::vector<NoteService::UnwrittenSave> NoteService::takeUnwrittenSaves() {
    std::vector<UnwrittenSave> out;
    const qint64 now = Clock::current().nowMs();
    for (auto it = pending_.begin(); it != pending_.end(); it = pending_.erase(it)) {
        const QString id = it.key();
        stopTimer(id);
        failures_.remove(id);
        cache_->unprotect(id);
        cache_->remove(id);
        out.push_back(UnwrittenSave{id, buildPrimaryDocument(id, *it->entry, *it->docMap, now)});
        releaseInWorker(std::exchange(it->docMap, nullptr));
    }
    return out;
}

void NoteService::restoreUnwrittenSave(UnwrittenSave save) {
    const json::Object* body = json::optObject(save.document, "doc");
    if (!body) return;
    const QString file = QDir(store()->notesDir()).filePath(save.noteId + QStringLiteral(".md.enc"));
    auto entry = std::make_shared<NoteEntry>(file, noteMetaFromPrimaryDocument(save.document), QString());
    recordPending(std::make_shared<const json::Object>(*body), std::move(entry), save.noteId, PaneContext{});
    // The note's pane, opened again, shows this document rather than the older one on disk.
    const qint64 now = Clock::current().nowMs();
    cache_->putProtected(save.noteId, std::move(save.document), now);
    startTimer(save.noteId, kMinGapMs, false);
}

QCoro::Task<bool> NoteService::flushAllPrimaryJson() {
    const QStringList ids = pending_.keys();
    if (ids.isEmpty() && inflight_.empty()) co_return true;
    bool allSaved = true;
    if (!ids.isEmpty()) {
        for (const QString& id : ids) stopTimer(id);
        bool enabled = true;
        try {
            enabled = SettingsService::instance().readApp().primaryJsonEnabled;
        } catch (const std::exception&) {
            enabled = true;  // an unreadable settings file never blocks saving
        }
        std::vector<std::pair<QString, std::exception_ptr>> errors(size_t(ids.size()));
        std::vector<QCoro::Task<FlushOutcome>> flushes;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            errors[size_t(i)].first = ids[i];
            flushes.push_back(flushOne(ids[i], true, enabled, &errors[size_t(i)].second));
        }
        for (auto& f : flushes) {
            const FlushOutcome outcome = co_await f;
            if (outcome == FlushOutcome::failed || outcome == FlushOutcome::disabled) allSaved = false;
        }
    }
    std::vector<Completion<void>> running;
    for (const auto& [key, done] : inflight_) running.push_back(done);
    for (auto& done : running) {
        try {
            co_await done;
        } catch (const std::exception& e) {
            allSaved = false;
            log::error(kTag, QStringLiteral("inflight wait error: ") + errorText(e));
        }
    }
    co_return allSaved && pending_.isEmpty();
}

QCoro::Task<void> NoteService::flushAllPrimaryJsonBarrier() {
    try {
        if (parts_.creation) co_await parts_.creation->awaitInflightPersists();
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("flush barrier: note creation failed: ") + errorText(e));
    }
    co_await flushAllPrimaryJson();
    WindowHost& host = WindowHost::instance();
    const QList<WindowHost::WindowId> children = host.subWindowIds();
    std::vector<std::pair<WindowHost::WindowId, QCoro::Task<json::Value>>> calls;
    for (WindowHost::WindowId id : children) {
        try {
            calls.emplace_back(id, host.invokeMethod(id, QStringLiteral("flush_primary_json"), json::Value(),
                                                     WindowHost::kMainWindow, kChildFlushTimeoutMs));
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("flush barrier: child window %1 failed: %2").arg(id).arg(errorText(e)));
        }
    }
    for (auto& [id, call] : calls) {
        try {
            co_await call;
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("flush barrier: child window %1 failed: %2").arg(id).arg(errorText(e)));
        }
    }
}

QCoro::Task<void> NoteService::settleDocumentWrites() const { co_await documentWrites_.settle(); }

QCoro::Task<bool> NoteService::writePrimaryDocument(QString noteId, json::Object document) {
    // Listed first, so that it is let go last: its end may let the vault's close go on.
    InFlight::Ticket listed(documentWrites_);
    checkPrimaryDocumentAccepted(document);
    auto docMap = std::make_shared<json::Object>();
    if (const json::Object* body = json::optObject(document, "doc")) *docMap = *body;
    const QString file = QDir(store()->notesDir()).filePath(noteId + QStringLiteral(".md.enc"));
    auto entry = std::make_shared<NoteEntry>(file, noteMetaFromPrimaryDocument(document), QString());
    // A whole document is written as given: its body may be the last one written while its
    // metadata (a pin, a title, tags), which the repeat check does not cover, changed.
    lastHash_.remove(noteId);
    const bool wrote = co_await writeNow(docMap, entry, noteId);
    if (wrote) {
        lastWriteMs_.insert(noteId, Clock::current().nowMs());
        countOutsideWrite(noteId);
    }
    co_return wrote;
}

QCoro::Task<bool> NoteService::writeMigratedDocument(QString noteId, std::shared_ptr<const json::Object> document,
                                                     QString sealed) {
    InFlight::Ticket listed(documentWrites_);
    auto repo = store();
    auto guard = co_await writeQueue(noteId).lock();
    const qint64 now = Clock::current().nowMs();
    EncryptedRepo::RecordMutator stamp = [now](IndexRecord& r) { r.updated = now; };
    if (!co_await repo->writeSealedPrimaryJson(noteId, std::move(sealed), std::move(stamp))) co_return false;
    lastHash_.remove(noteId);
    stored_->forget(noteId);
    cache_->put(noteId, *document, now);
    lastWriteMs_.insert(noteId, now);
    ++writes_;
    countOutsideWrite(noteId);
    publish(NoteChangeKind::written, noteId, std::move(document));
    co_return true;
}

// ---- reads and caches ---------------------------------------------------------

QCoro::Task<std::optional<json::Object>> NoteService::tryReadPrimaryJson(QString noteId,
                                                                         std::optional<QString> npPassword) {
    std::shared_ptr<const json::Object> doc = co_await tryReadPrimaryJsonShared(std::move(noteId), std::move(npPassword));
    if (!doc) co_return std::nullopt;
    co_return *doc;
}

QCoro::Task<std::shared_ptr<const json::Object>> NoteService::tryReadPrimaryJsonShared(QString noteId,
                                                                                       std::optional<QString> npPassword) {
    StoredNoteRead read = co_await readPrimaryJsonChecked(std::move(noteId), std::move(npPassword));
    if (read.status != StoredNoteRead::Status::read) co_return std::shared_ptr<const json::Object>();
    co_return std::move(read.document);
}

namespace {

// A read that failed: damage (the file is there and does not open: the cipher's check, the
// encoding or the document refused it) or anything else. The error's own words are logged;
// damage is told in the user's.
StoredNoteRead failedRead(const std::exception& e) {
    StoredNoteRead out;
    out.code = errorCode(e);
    if (out.code == ErrorCode::damaged) {
        out.status = StoredNoteRead::Status::unreadable;
        out.reason = localized(QStringLiteral("its file is damaged or was changed, and does not open"),
                               QStringLiteral("其文件已损坏或被改动，无法打开"));
    } else {
        out.status = StoredNoteRead::Status::failed;
        out.reason = errorText(e);
    }
    return out;
}

// The damaged file is copied before anyone can write over it. Without a copy the read still
// tells the file is unreadable: nothing may be written over it either way.
void keepCopyOf(StoredNoteRead& read, EncryptedRepo& repo, const std::optional<QString>& file) {
    if (read.status != StoredNoteRead::Status::unreadable || !file) return;
    try {
        read.keptCopy = repo.keepDamagedCopy(*file);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("no copy kept of the unreadable ") + *file + QStringLiteral(": ") + errorText(e));
    }
}

}  // namespace

QCoro::Task<StoredNoteRead> NoteService::readPrimaryJsonChecked(QString noteId, std::optional<QString> npPassword) {
    DiagnosticLog& diag = DiagnosticLog::instance();
    StoredNoteRead out;
    if (auto cached = cache_->freshShared(noteId, Clock::current().nowMs())) {
        diag.recordStorage(QStringLiteral("readPJ"), QStringLiteral("cache-hit"), noteId);
        out.status = StoredNoteRead::Status::read;
        out.document = std::move(cached);
        co_return out;
    }
    // A new note still being written has no document to read yet (its record is not indexed).
    if (stillBeingCreated(parts_.creation, noteId)) co_return out;
    std::shared_ptr<EncryptedRepo> repo;
    std::optional<QString> file;
    // Nothing of the service is touched after the read: the session may close it meanwhile.
    const std::shared_ptr<NoteDocumentCache> cache = cache_;
    const std::shared_ptr<StoredStamps> stored = stored_;
    try {
        repo = store();
        file = repo->primaryJsonFile(noteId);
        // Taken before the read: a file replaced while it runs then differs from it.
        const QString stamp = file ? fileStamp(*file) : QString();
        std::optional<json::Object> doc = co_await repo->readPrimaryJson(noteId, npPassword);
        if (!doc) {
            diag.recordStorage(QStringLiteral("readPJ"), QStringLiteral("null"), noteId);
            co_return out;
        }
        auto shared = std::make_shared<const json::Object>(std::move(*doc));
        cache->put(noteId, shared, Clock::current().nowMs());
        if (const json::Object* body = json::optObject(*shared, "doc"))
            stored->remember(noteId, stamp, std::shared_ptr<const json::Object>(shared, body));
        diag.recordStorage(QStringLiteral("readPJ"), QStringLiteral("disk"), noteId, rootLenDetail(*shared));
        out.status = StoredNoteRead::Status::read;
        out.document = std::move(shared);
        co_return out;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("tryReadPrimaryJson failed: ") + errorText(e));
        out = failedRead(e);
    }
    if (repo) keepCopyOf(out, *repo, file);
    co_return out;
}

QCoro::Task<StoredNoteRead> NoteService::readLegacyNoteChecked(QString noteId, std::optional<QString> npPassword) {
    StoredNoteRead out;
    // A new note being written (or whose write failed) has nothing stored to read yet.
    if (stillBeingCreated(parts_.creation, noteId)) co_return out;
    std::shared_ptr<EncryptedRepo> repo;
    std::optional<QString> file;
    try {
        repo = store();
        file = repo->legacyNoteFile(noteId);
        if (!file) co_return out;
        out.text = co_await repo->readPlain(noteId, npPassword);
        out.status = StoredNoteRead::Status::read;
        co_return out;
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("legacy note read failed: ") + errorText(e));
        // Without a record (also after a reload of the index) no file of the note is known.
        if (errorCode(e) != ErrorCode::notFound) out = failedRead(e);
    }
    if (repo) keepCopyOf(out, *repo, file);
    co_return out;
}

StoredNoteRead NoteService::setAsideUnreadablePrimary(const QString& noteId, const QString& reason) {
    StoredNoteRead out;
    out.status = StoredNoteRead::Status::unreadable;
    out.code = ErrorCode::damaged;
    out.reason = reason;
    cache_->remove(noteId);
    try {
        std::shared_ptr<EncryptedRepo> repo = store();
        keepCopyOf(out, *repo, repo->primaryJsonFile(noteId));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("no copy kept of the unreadable document of ") + noteId + QStringLiteral(": ") + errorText(e));
    }
    return out;
}

bool NoteService::primaryJsonExists(const QString& noteId) const {
    // A new note's file may be on disk before its record is: it is not readable until both are.
    if (stillBeingCreated(parts_.creation, noteId)) return false;
    try {
        return store()->primaryJsonExists(noteId);
    } catch (const StateError&) {
        return false;  // no vault open
    }
}

bool NoteService::refreshPrimaryJsonCacheTtl(const QString& noteId) {
    return cache_->refresh(noteId, Clock::current().nowMs());
}

void NoteService::eagerCachePendingPrimaryJson(const QString& noteId) {
    auto it = pending_.constFind(noteId);
    if (it == pending_.constEnd()) return;
    const qint64 now = Clock::current().nowMs();
    cache_->putProtected(noteId, buildPrimaryDocument(noteId, *it->entry, *it->docMap, now), now);
}

void NoteService::clearPrimaryJsonCache(const QString& noteId) { cache_->remove(noteId); }

void NoteService::clearAllPrimaryJsonCache() {
    const int protectedIds = cache_->protectedCount();
    const int before = cache_->clearUnprotected();
    DiagnosticLog::instance().recordStorage(QStringLiteral("clearAllCache"), QStringLiteral("ok"), {},
                                            QStringLiteral("cleared=%1 protected=%2").arg(before).arg(protectedIds),
                                            QStringLiteral("_scan"));
}

void NoteService::cleanupDebounceState(const QString& noteId) {
    lastWriteMs_.remove(noteId);
    lastHash_.remove(noteId);
    lastFingerprints_.remove(noteId);
    for (auto it = lastFingerprints_.begin(); it != lastFingerprints_.end();) {
        NoteEntry probe(it.key(), NoteMeta(QString(), false, NoteKind::note, std::nullopt, {}), QString());
        it = probe.id() == noteId ? lastFingerprints_.erase(it) : std::next(it);
    }
}

void NoteService::clearAllDebounceMetadata() {
    lastWriteMs_.clear();
    lastHash_.clear();
    lastFingerprints_.clear();
    cache_->clearAll();
}

void NoteService::resetForTesting() {
    for (auto& [id, timer] : timers_) timer->stop();
    timers_.clear();
    pending_.clear();
    failures_.clear();
    clearAllDebounceMetadata();
    cache_->clearUnprotected();
    drafts_.resetForTesting();
    writes_ = 0;
}

// ---- legacy note text ------------------------------------------------------------

std::unique_ptr<NoteEntry> NoteService::parseNote(const QString& file, const QString& text) const {
    return LegacyNoteText::parse(file, text, parts_.tags);
}

QString NoteService::serialize(const NoteMeta& meta, const QString& body) const {
    return LegacyNoteText::serialize(meta, body, tagNames_);
}

quint64 NoteService::computeFingerprint(const NoteEntry& entry) const { return LegacyNoteText::fingerprint(entry, tagNames_); }

QCoro::Task<bool> NoteService::saveNote(std::shared_ptr<NoteEntry> entry) {
    if (entry->masked) {
        log::error(kTag, QStringLiteral("saveNote refused: the note is masked"));
        co_return false;
    }
    const QString fingerprint = QString::number(computeFingerprint(*entry));
    if (lastFingerprints_.value(entry->storedPath({})) != fingerprint || !lastFingerprints_.contains(entry->storedPath({}))) {
        const qint64 now = Clock::current().nowMs();
        entry->meta.updatedMs = now;
        if (!entry->meta.createdMs) entry->meta.createdMs = now;
    }
    try {
        const QString noteId = entry->id();
        auto repo = store();
        co_await repo->updateIndexMeta(noteId, recordMirror(entry->meta, tagNames_));
        // A change made while the record was written is not in it: the entry stays changed.
        if (QString::number(computeFingerprint(*entry)) == fingerprint) entry->dirty = false;
        lastFingerprints_.insert(entry->storedPath({}), fingerprint);
        publish(NoteChangeKind::metadata, noteId);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("NoteService Save Error: ") + errorText(e));
        throw;
    }
    co_return true;
}

bool NoteService::hasUnwrittenChanges(const NoteEntry& entry) const {
    const QString noteId = entry.id();
    if (isNoteBusy(noteId)) return true;
    // A masked entry holds nothing of the note that could be written.
    if (!entry.dirty || entry.masked) return false;
    // A loose file's body is saved with its metadata: its dirty flag is all there is.
    if (!entry.isVaultNote()) return true;
    std::optional<IndexRecord> record;
    try {
        record = store()->findRecord(noteId);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("reading the index record of an open note"), e);
    }
    if (!record) return true;
    IndexRecord mirrored = *record;
    recordMirror(entry.meta, tagNames_)(mirrored);
    return !(mirrored == *record);
}

// ---- trash -------------------------------------------------------------------------

QCoro::Task<void> NoteService::moveToTrash(QString noteId) {
    const InFlight::Ticket listed(trashWork_);
    if (pending_.contains(noteId)) co_await flushPrimaryJson(noteId);
    auto repo = store();
    {
        auto guard = co_await writeQueue(noteId).lock();
        co_await repo->moveToTrash(noteId);
    }
    clearPrimaryJsonCache(noteId);
    cleanupDebounceState(noteId);
    publish(NoteChangeKind::trashed, noteId);
}

QCoro::Task<void> NoteService::settleTrashWork() const { co_await trashWork_.settle(); }

QCoro::Task<void> NoteService::restoreFromTrash(QString noteId) {
    const InFlight::Ticket listed(trashWork_);
    auto repo = store();
    {
        auto guard = co_await writeQueue(noteId).lock();
        co_await repo->restoreFromTrash(noteId);
    }
    clearPrimaryJsonCache(noteId);
    publish(NoteChangeKind::restored, noteId);
}

QCoro::Task<void> NoteService::deleteForever(QString noteId) {
    const InFlight::Ticket listed(trashWork_);
    auto repo = store();
    {
        auto guard = co_await writeQueue(noteId).lock();
        co_await repo->deleteForever(noteId);
    }
    clearPrimaryJsonCache(noteId);
    cleanupDebounceState(noteId);
    publish(NoteChangeKind::deleted, noteId);
}

// ---- drafts ----------------------------------------------------------------------

QCoro::Task<void> NoteService::saveDraftPayloadJson(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt) {
    // Sealed under the note's key from its record: a new note's draft waits for its first write.
    // While that write has failed the draft is not kept (the pending save holds the content).
    NoteCreationService* creation = parts_.creation;
    const QString noteId = entry ? entry->id() : QString();
    if (creation && !noteId.isEmpty() && creation->isPersisting(noteId)) {
        try {
            co_await creation->awaitPersistOf(noteId);
        } catch (const std::exception&) {
            // told by the creation; the check below skips the draft
        }
    }
    if (creation && !noteId.isEmpty() && creation->hasFailedPersist(noteId)) {
        log::info(kTag, QStringLiteral("draft of %1 not kept: the note is not written yet").arg(noteId));
        co_return;
    }
    co_await drafts_.saveDraftPayloadJson(std::move(entry), std::move(draftJson), encrypt);
}

QCoro::Task<std::optional<QString>> NoteService::tryReadDraftPayloadJson(std::shared_ptr<NoteEntry> entry, bool decrypt,
                                                                         std::optional<QString> npPassword) {
    std::optional<QString> text = co_await drafts_.tryReadDraftPayloadJson(std::move(entry), decrypt, std::move(npPassword));
    co_return text;
}

// ---- outside clients -------------------------------------------------------------

QCoro::Task<json::Object> NoteService::apiCreateNote(std::optional<QString> content, std::optional<QStringList> tagNames,
                                                     std::optional<QString> title, ApiCreateOptions options) {
    json::Object r = co_await api_->createNote(std::move(content), std::move(tagNames), std::move(title), std::move(options));
    co_return r;
}

QCoro::Task<json::Object> NoteService::apiCreateNoteBatch(json::Array items, MarkdownToBlocks::WikiResolver resolveWikiLink) {
    json::Object r = co_await api_->createNoteBatch(std::move(items), std::move(resolveWikiLink));
    co_return r;
}

QCoro::Task<void> NoteService::apiDeleteNote(QString noteId) { co_await api_->deleteNote(std::move(noteId)); }

QCoro::Task<void> NoteService::apiPrependToNote(QString content, QString noteId, MarkdownToBlocks::WikiResolver resolve) {
    co_await api_->editContent(NoteApiOperations::Edit::prepend, std::move(content), std::move(noteId), std::move(resolve));
}

QCoro::Task<void> NoteService::apiAppendToNote(QString content, QString noteId, MarkdownToBlocks::WikiResolver resolve) {
    co_await api_->editContent(NoteApiOperations::Edit::append, std::move(content), std::move(noteId), std::move(resolve));
}

QCoro::Task<void> NoteService::apiReplaceContent(QString content, QString noteId, MarkdownToBlocks::WikiResolver resolve) {
    co_await api_->editContent(NoteApiOperations::Edit::replace, std::move(content), std::move(noteId), std::move(resolve));
}

}  // namespace skerrow
