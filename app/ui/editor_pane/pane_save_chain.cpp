#include "ui/editor_pane/pane_save_chain.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/editor/blocks/block_kind.h"
#include "core/save_manager.h"
#include "models/document/document_body.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/json_same.h"
#include "utils/log.h"
#include "utils/worker.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("EditorPane");
}

std::shared_ptr<VaultSession> PaneVault::shared() const {
    std::shared_ptr<VaultSession> session = session_.lock();
    return session && session->isCurrent() ? session : nullptr;
}

VaultSession* PaneVault::session() const { return shared().get(); }

bool PaneVault::holds(const NoteEntry& note) const {
    const VaultSession* open = session();
    return open && note.isVaultNote() && QDir::cleanPath(open->vaultPath()) == note.vaultDir();
}

NoteCatalogue& PaneVault::notes() const {
    VaultSession* open = session();
    if (!open) throw StateError(QStringLiteral("FileService not initialized"));
    return open->notes();
}

TagNames& PaneVault::tagNames() const {
    if (VaultSession* open = session()) return open->tagNames();
    return none_;
}

QString saveFailedMessage(const QString& error) {
    return localized(QStringLiteral("Save failed: "), QStringLiteral("保存失败：")) + error;
}

PaneSaveChain::PaneSaveChain(PaneState& state) : state_(state) {}

PaneSaveChain::~PaneSaveChain() { *alive_ = false; }

PaneContext PaneSaveChain::paneContext() const {
    PaneContext pane;
    pane.noteId = state_.noteId().toString();
    pane.generation = qint64(state_.loadGeneration);
    std::weak_ptr<bool> alive = alive_;
    PaneState* state = &state_;
    pane.currentNoteId = [alive, state] { return alive.expired() ? QString() : state->noteId().toString(); };
    pane.currentGeneration = [alive, state] { return alive.expired() ? qint64(-1) : qint64(state->loadGeneration); };
    return pane;
}

// ---- draft intake ----------------------------------------------------------------------------

namespace {

QCoro::Task<void> storeDraft(PaneVault vault, std::shared_ptr<NoteEntry> note, QString draftText, bool encrypt,
                             std::weak_ptr<bool> alive, PaneHost* host, std::function<bool()> writeFailed) {
    try {
        co_await vault.notes().saveDraft(note, std::move(draftText), encrypt);
        if (!alive.expired() && host && !writeFailed()) host->status(SignalType::saved, std::nullopt);
    } catch (const std::exception& e) {
        // The stored draft is only a recovery copy. A copy the closing vault cancelled (or that
        // found the vault closed or locked) loses nothing: the close writes every pending note
        // document before it stops the drafts, and a document write that fails there reports
        // itself. So it is no save failure, for a pane still open as for one already gone.
        const auto* appError = dynamic_cast<const AppError*>(&e);
        const bool closedUnder = dynamic_cast<const SaveCancelledError*>(&e) || (appError && appError->code() == ErrorCode::locked);
        if (closedUnder) {
            log::info(kTag, QStringLiteral("draft copy of %1 not kept, its vault closed or locked: %2").arg(note->id(), errorText(e)));
            co_return;
        }
        log::error(kTag, QStringLiteral("! Draft payload save failed: ") + errorText(e));
        // Any other failure of a store the closing pane left behind still reaches the window.
        const QString message = saveFailedMessage(userMessage(e));
        if (!alive.expired() && host)
            host->status(SignalType::error, message);
        else
            SignalService::instance().emitSignal(SignalType::error, message);
    }
}

}  // namespace

struct PaneSaveChain::Parsing {
    // The map is handed over through its own slot, not the future's result: a result kept in
    // the future would be the last holder of an old map, freed on this thread with the future.
    std::shared_ptr<std::shared_ptr<const json::Object>> map = std::make_shared<std::shared_ptr<const json::Object>>();
    QFuture<void> future;
    QFutureWatcher<void> watcher;
    quint64 generation = 0;
    std::shared_ptr<NoteEntry> builtFor;
    // The draft's text, kept as a recovery copy once its map tells it is not the note as opened.
    QString text;
};

bool PaneSaveChain::acceptsDraftOf(quint64 generation, const std::shared_ptr<NoteEntry>& builtFor) const {
    if (retired_ || generation != state_.loadGeneration || !builtFor || builtFor != state_.note || state_.masked()) return false;
    if (builtFor->isVaultNote() && !state_.vault.holds(*builtFor)) {
        log::info(kTag, QStringLiteral("draft of a note whose vault is not open dropped"));
        return false;
    }
    return true;
}

void PaneSaveChain::intake(const doc::DraftResult& draft, quint64 generation, std::shared_ptr<NoteEntry> builtFor) {
    if (taking_ == 0) spent_.clear();
    if (!acceptsDraftOf(generation, builtFor)) return;
    // A small draft is parsed here, unless larger ones before it are still on a worker: the
    // maps are taken in the order the drafts came.
    if (parsing_.empty() && (draft.payloadParsed() || draft.text.size() < kWorkerParseChars)) {
        tookDocumentAsOpened_ = false;
        takeMap(draft.sharedPayload(), generation, builtFor, true);
        // The document as opened (an autosave or a close flushing an untouched note) is neither
        // saved nor kept as a recovery copy, and the window does not say "Saved" for it.
        if (std::exchange(tookDocumentAsOpened_, false)) {
            if (!state_.suppressTextEcho) scheduleMarkdownExportOnIdle();
            return;
        }
    } else {
        if (state_.host) state_.host->status(SignalType::saving, std::nullopt);
        auto p = std::make_unique<Parsing>();
        p->generation = generation;
        p->builtFor = builtFor;
        p->text = draft.text;
        p->future = QtConcurrent::run([text = draft.text, slot = p->map] { *slot = doc::DraftResult::parsePayload(text); });
        QObject::connect(&p->watcher, &QFutureWatcherBase::finished, &p->watcher, [this] { takeParsed(); });
        p->watcher.setFuture(p->future);
        parsing_.push_back(std::move(p));
        // Its recovery copy waits for the map: the note as opened (a long note's draft at close)
        // is not written again, and the copy is not made while the map is still being read.
        if (!state_.suppressTextEcho) scheduleMarkdownExportOnIdle();
        return;
    }
    keepDraftCopy(builtFor, draft.text);
    if (!state_.suppressTextEcho) scheduleMarkdownExportOnIdle();
}

void PaneSaveChain::keepDraftCopy(const std::shared_ptr<NoteEntry>& builtFor, const QString& text) {
    std::weak_ptr<bool> alive = alive_;
    auto stored = storeDraft(state_.vault, builtFor, text, builtFor->isVaultNote(), alive, state_.host,
                             [this, alive] { return !alive.expired() && lastWriteFailed_; });
    Q_UNUSED(stored);
}

void PaneSaveChain::takeParsed() {
    ++taking_;
    while (!parsing_.empty() && parsing_.front()->future.isFinished()) {
        std::unique_ptr<Parsing> p = std::move(parsing_.front());
        parsing_.pop_front();
        p->watcher.disconnect();
        // The note may have changed meanwhile (a switch takes the maps first, so only a lock or
        // a closed vault can come between): such a map changes nothing.
        std::shared_ptr<const json::Object> map = std::move(*p->map);
        bool asOpened = false;
        if (map && acceptsDraftOf(p->generation, p->builtFor)) {
            tookDocumentAsOpened_ = false;
            takeMap(map, p->generation, p->builtFor, false);
            asOpened = std::exchange(tookDocumentAsOpened_, false);
        }
        releaseInWorker(std::move(map));  // a map nobody took
        if (asOpened) {
            if (state_.host && !lastWriteFailed_) state_.host->status(SignalType::saved, std::nullopt);  // ends its "Saving"
        } else {
            keepDraftCopy(p->builtFor, p->text);
        }
        p->text = QString();
        // Its watcher may be the sender of the signal that runs this: freed later, never here.
        spent_.push_back(std::move(p));
    }
    --taking_;
}

void PaneSaveChain::settleIntake() {
    while (!parsing_.empty()) {
        // Waiting runs a parse that has not started yet on this thread instead.
        parsing_.front()->future.waitForFinished();
        takeParsed();
    }
}

namespace {

// Whether two document bodies hold the same blocks in the same order. The stored body carries
// members of its own ("payload_kind") that the editor's drafts leave out, and the editor writes
// an empty "attrs" where the stored block has none.
// A table may store only the cells its rows write (an imported one does): the cells it leaves
// out are empty, as the editor's full grid of it writes them.
void padTableRows(json::Object& o) {
    if (json::optString(o, "type").value_or(QString()) != doc::block::table) return;
    json::Value* content = o.if_contains("content");
    if (!content || !content->is_object()) return;
    json::Object& c = content->as_object();
    const std::optional<std::int64_t> rows = json::integerValue(c["rows"]), cols = json::integerValue(c["cols"]);
    json::Value* cells = c.if_contains("cells");
    // Each count is bounded before the product is taken: a stored size may be past every integer.
    if (!rows || !cols || !cells || !cells->is_array() || *rows < 1 || *cols < 1 || *rows > doc::kMaxTableCells ||
        *cols > doc::kMaxTableCells || *rows * *cols > doc::kMaxTableCells)
        return;
    json::Array& grid = cells->as_array();
    if (grid.size() > std::size_t(*rows)) return;
    grid.resize(std::size_t(*rows), json::Array());
    const json::Object empty = doc::textToJson(doc::FormatText{});
    for (json::Value& row : grid) {
        if (!row.is_array()) return;
        json::Array& r = row.as_array();
        while (r.size() < std::size_t(*cols)) r.push_back(empty);
    }
}

bool hasEmptyAttrs(const json::Object& o) {
    const json::Value* attrs = o.if_contains("attrs");
    return attrs && attrs->is_object() && attrs->as_object().empty();
}

// Equal but for an empty "attrs" on either side, compared in place: a block can hold a long text.
bool sameButEmptyAttrs(const json::Object& a, const json::Object& b) {
    const bool skipA = hasEmptyAttrs(a), skipB = hasEmptyAttrs(b);
    if (a.size() - std::size_t(skipA) != b.size() - std::size_t(skipB)) return false;
    for (const auto& kv : a) {
        if (skipA && kv.key() == "attrs") continue;
        const json::Value* other = b.if_contains(kv.key());
        if (!other || (skipB && kv.key() == "attrs") || !json::same(*other, kv.value())) return false;
    }
    return true;
}

bool isTable(const json::Object& o) {
    const json::Value* type = o.if_contains("type");
    return type && type->is_string() && json::toQString(type->get_string()) == doc::block::table;
}

bool sameBlock(const json::Value& a, const json::Value& b) {
    if (json::same(a, b)) return true;
    if (!a.is_object() || !b.is_object()) return false;
    if (!isTable(a.as_object()) && !isTable(b.as_object())) return sameButEmptyAttrs(a.as_object(), b.as_object());
    auto withoutEmptyAttrs = [](json::Object o) {
        if (const json::Value* attrs = o.if_contains("attrs"); attrs && attrs->is_object() && attrs->as_object().empty())
            o.erase("attrs");
        padTableRows(o);
        return o;
    };
    return json::same(withoutEmptyAttrs(a.as_object()), withoutEmptyAttrs(b.as_object()));
}

bool sameBlocks(const json::Object& a, const json::Object& b) {
    const json::Array* rootA = doc::rootOf(a);
    const json::Array* rootB = doc::rootOf(b);
    const json::Object* blocksA = doc::blocksOf(a);
    const json::Object* blocksB = doc::blocksOf(b);
    if (!rootA || !rootB || !blocksA || !blocksB) return json::same(a, b);
    if (!json::same(*rootA, *rootB) || blocksA->size() != blocksB->size()) return false;
    for (const auto& kv : *blocksA) {
        const json::Value* other = blocksB->if_contains(kv.key());
        if (!other || !sameBlock(kv.value(), *other)) return false;
    }
    return true;
}

}  // namespace

void PaneSaveChain::takeMap(const std::shared_ptr<const json::Object>& shared, quint64 generation,
                            const std::shared_ptr<NoteEntry>& builtFor, bool announce) {
    Q_UNUSED(generation);
    const bool vault = builtFor->isVaultNote();
    const json::Object& map = *shared;
    const json::Object* newDoc = json::optObject(map, "doc");
    // After another writer's document landed, the document the pane last took is no change:
    // handing it on would put the older body back over the newer one.
    if (vault && newDoc && leftBaseline_ && !metaChangePending_ && state_.lastPrimaryDoc && holdsOlderBody() &&
        sameBlocks(*newDoc, *state_.lastPrimaryDoc)) {
        log::info(kTag, QStringLiteral("draft of %1 not handed on: a newer document of it is stored").arg(builtFor->id()));
        tookDocumentAsOpened_ = true;
        return;
    }
    // The editor's first emission is the document as loaded: no change for the history.
    bool changed = true;
    if (newDoc && !leftBaseline_) {
        if (!baseline_) {
            // Without the document as opened, the first draft may already carry typing: it is
            // taken as the base for later drafts but still written, so that no edit is lost.
            baseline_ = std::shared_ptr<const json::Object>(shared, newDoc);
        } else {
            changed = !sameBlocks(*newDoc, *baseline_);
            leftBaseline_ = changed;
        }
    }
    if (onDraftAccepted) onDraftAccepted(shared, changed);
    const bool asOpened = vault && newDoc && !changed && !metaChangePending_ &&
                          (state_.legacyBodyUntouched || !state_.writeNextDraftNow);
    if (asOpened) tookDocumentAsOpened_ = true;
    if (announce && !asOpened && state_.host) state_.host->status(SignalType::saving, std::nullopt);
    if (!vault || !newDoc) return;
    // A legacy body stays as it is until an edit: no primary document is made for viewing it.
    if (state_.legacyBodyUntouched && !changed && !metaChangePending_) return;
    releaseInWorker(std::exchange(state_.lastPrimaryDoc, std::shared_ptr<const json::Object>(shared, newDoc)));
    // A draft that is still the document as opened is no edit: the editor emits such drafts on
    // its own (after loading, scrolling, at close), and writing one would stamp the note with a
    // new "updated_at". Only a note with nothing stored yet writes it (its first document), and
    // a metadata change goes out with the document as it is.
    const bool firstDocument = state_.writeNextDraftNow && !state_.legacyBodyUntouched;
    if (!changed && !firstDocument && !metaChangePending_) return;
    state_.legacyBodyUntouched = false;
    try {
        const NoteId& id = builtFor->noteId();
        if (state_.writeNextDraftNow) {
            state_.writeNextDraftNow = false;
            handDocument(id, builtFor);
            startWrite(builtFor);
        } else {
            const json::Array* root = doc::rootOf(*newDoc);
            // A large document is not written at every pause in typing, only on the note
            // service's 2 s bound (or a flush); a smaller one after the debounce.
            const bool large = root && root->size() >= std::size_t(kLargeDocumentRoots);
            handDocument(id, builtFor, large);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("[E2/F] Primary JSON parse/save failed: ") + errorText(e));
    }
}

void PaneSaveChain::handDocument(const NoteId& noteId, const std::shared_ptr<NoteEntry>& entry, bool withNextFlush) {
    // A pane left from a vault that closed has nowhere to write (its document went at the close).
    if (!state_.vault.holds(*entry)) {
        log::info(kTag, QStringLiteral("save of %1 dropped: its vault is not open").arg(noteId.toString()));
        return;
    }
    metaChangePending_ = false;
    ++handed_;
    // An edit made over an older body wins: the pane's document is the newest from here on.
    if (const VaultSession* session = state_.vault.session(); session && storedAt_)
        storedAt_ = session->noteService().outsideWrites(noteId.toString());
    using When = notes::SaveRequest::When;
    state_.vault.notes().save(notes::SaveRequest{noteId.toString(), state_.lastPrimaryDoc, entry, paneContext(),
                                        withNextFlush ? When::withNextFlush : When::afterPause});
}

// ---- flushes ---------------------------------------------------------------------------------

bool PaneSaveChain::prepareFlush(const QString& action, bool endCellEdits) {
    if (retired_ || !state_.isWysiwyg()) return false;
    if (state_.controller) state_.controller->flushDraftNow(QStringLiteral("dispose_flush"), endCellEdits);
    settleIntake();
    if (!state_.isVaultNote()) return false;
    const NoteId id = state_.noteId();
    // Only the open vault's catalogue can write the note (one of a vault that closed cannot).
    if (!state_.vault.holds(*state_.note)) return false;
    NoteService& cache = state_.vault.session()->noteService();
    DiagnosticLog& diag = DiagnosticLog::instance();
    if (state_.vault.notes().isBusy(id)) {
        // A save waits, or a write on its way may fail or be of another document: the flush
        // ends after it.
        diag.recordStorage(action, QStringLiteral("busy"), id.toString());
    } else if (ownDocumentWritten()) {
        // A fresh cache says nothing of the pane's document; only this check skips the write.
        cache.refreshPrimaryJsonCacheTtl(id.toString());
        diag.recordStorage(action, QStringLiteral("written"), id.toString());
        return false;
    } else {
        diag.recordStorage(action, QStringLiteral("force-emit"), id.toString());
        handOwnDocument();
    }
    cache.eagerCachePendingPrimaryJson(id.toString());
    return true;
}

bool PaneSaveChain::ownDocumentWritten() const {
    const QString id = state_.noteId().toString();
    // A new note whose first write is on its way (or failed) has nothing on disk yet.
    // Without the vault there is nothing to write it to: what its close wrote is all there is.
    const VaultSession* session = state_.vault.session();
    if (!session) return true;
    const NoteCreationService& creation = session->creation();
    if (creation.isPersisting(id) || creation.hasFailedPersist(id)) return false;
    if (metaChangePending_ && state_.lastPrimaryDoc) return false;
    if (!leftBaseline_ || !state_.lastPrimaryDoc) return true;
    return session->noteService().isLastWritten(id, *state_.lastPrimaryDoc, state_.note->meta);
}

void PaneSaveChain::adoptStored(json::Object body) {
    settleIntake();
    baseline_ = std::make_shared<const json::Object>(std::move(body));
    leftBaseline_ = false;
    if (const VaultSession* session = state_.vault.session(); session && state_.note && state_.isVaultNote())
        storedAt_ = session->noteService().outsideWrites(state_.noteId().toString());
}

bool PaneSaveChain::holdsOlderBody() const {
    const VaultSession* session = state_.vault.session();
    if (!session || !storedAt_ || !state_.note || !state_.isVaultNote()) return false;
    return session->noteService().outsideWrites(state_.noteId().toString()) != *storedAt_;
}

bool PaneSaveChain::handOwnDocument() {
    const quint64 handedBefore = handed_;
    if (state_.controller) state_.controller->forceEmitDraft();
    settleIntake();
    // The editor's draft went to the catalogue.
    if (handed_ != handedBefore) return true;
    // No editor to emit (still loading) or a draft that is still the document opened: the
    // newest document taken in goes.
    if (!state_.lastPrimaryDoc || !acceptsDraftOf(state_.loadGeneration, state_.note)) return false;
    if (holdsOlderBody() && !metaChangePending_) return false;
    handDocument(state_.noteId(), state_.note);
    return true;
}

QCoro::Task<void> PaneSaveChain::writeFlush(std::shared_ptr<NoteEntry> note, quint64 generation) {
    std::weak_ptr<bool> alive = alive_;
    co_await writeNow(note, generation);
    if (alive.expired() || generation != state_.loadGeneration || retired_ || ownDocumentWritten()) co_return;
    // What landed was another document of the note (a save taken in after the pane's): once more.
    log::info(kTag, QStringLiteral("another document of %1 was written in place of the pane's: writing it again")
                        .arg(note->noteId().toString()));
    if (!handOwnDocument()) co_return;
    if (VaultSession* session = state_.vault.session(); session && state_.vault.holds(*note))
        session->noteService().eagerCachePendingPrimaryJson(note->noteId().toString());
    co_await writeNow(std::move(note), generation);
}

QCoro::Task<void> PaneSaveChain::writeNow(std::shared_ptr<NoteEntry> note, quint64 generation) {
    settleIntake();
    // A note of a vault that closed has nothing waiting (the close wrote it); one of another vault
    // is not this catalogue's to write.
    if (!note || !state_.vault.holds(*note)) co_return;
    const NoteId noteId = note->noteId();
    std::weak_ptr<bool> alive = alive_;
    try {
        NoteCatalogue& notes = state_.vault.notes();
        co_await notes.flush(noteId);
        // A write the debounce started earlier runs on until it is on disk; when it failed, its
        // save is waiting again: written now, or this fails too.
        co_await notes.settle(noteId);
        if (!alive.expired() && generation == state_.loadGeneration) {
            lastWriteFailed_ = false;
            lastError_.clear();
        }
    } catch (const std::exception& e) {
        const QString text = userMessage(e);
        log::error(kTag, QStringLiteral("writing %1 failed: %2").arg(noteId.toString(), errorText(e)));
        if (!alive.expired()) {
            lastWriteFailed_ = true;
            lastError_ = text;
            if (state_.host) state_.host->status(SignalType::error, saveFailedMessage(text));
        }
        throw;
    }
}

void PaneSaveChain::startWrite(const std::shared_ptr<NoteEntry>& note) {
    auto run = [](PaneSaveChain* self, std::shared_ptr<NoteEntry> note, quint64 gen) -> QCoro::Task<void> {
        try {
            co_await self->writeNow(std::move(note), gen);
        } catch (const std::exception&) {
            // reported by writeNow; the note service keeps the save and tries again
        }
    };
    auto task = run(this, note, state_.loadGeneration);
    Q_UNUSED(task);
}

void PaneSaveChain::flushSaveChain(bool endCellEdits) {
    if (!prepareFlush(QStringLiteral("flushChain"), endCellEdits)) return;
    auto run = [](PaneSaveChain* self, std::shared_ptr<NoteEntry> note, quint64 gen) -> QCoro::Task<void> {
        try {
            co_await self->writeFlush(std::move(note), gen);
        } catch (const std::exception&) {
            // reported by writeNow; the note service keeps the save and tries again
        }
    };
    auto task = run(this, state_.note, state_.loadGeneration);
    Q_UNUSED(task);
}

QCoro::Task<void> PaneSaveChain::flushSaveChainAsync() {
    if (!prepareFlush(QStringLiteral("flushChainAsync"))) co_return;
    co_await writeFlush(state_.note, state_.loadGeneration);
}

QCoro::Task<void> PaneSaveChain::manualSave() {
    if (state_.masked()) co_return;
    std::weak_ptr<bool> alive = alive_;
    if (state_.controller) state_.controller->flushDraftNow();
    settleIntake();
    bool failed = false;
    if (state_.isVaultNote()) {
        try {
            co_await writeNow(state_.note, state_.loadGeneration);
        } catch (const std::exception&) {
            failed = true;  // reported; no "saved" for a save that did not happen
        }
        if (alive.expired()) co_return;
    }
    flushMarkdownExport(QStringLiteral("ctrl-s"));
    if (state_.host) state_.host->noteChanged();
    if (!failed && state_.host) state_.host->status(SignalType::saved, std::nullopt);
    if (onManualSnapshot) co_await onManualSnapshot();
}

void PaneSaveChain::flushMetaChange() {
    if (!state_.isWysiwyg()) return;
    if (state_.controller) state_.controller->markMetaDirty();
    // The next draft carries the change even when its document is the one opened.
    metaChangePending_ = true;
    flushSaveChain();
}

void PaneSaveChain::triggerSettingsSave() {
    settleIntake();
    if (retired_ || !state_.isVaultNote() || !state_.lastPrimaryDoc || state_.masked()) return;
    handDocument(state_.noteId(), state_.note);
}

// ---- Markdown export of plain notes -------------------------------------------------------------

bool PaneSaveChain::applyMarkdownToNote(NoteEntry& note, const QString& markdown) {
    if (note.masked) {
        log::info(kTag, QStringLiteral("🛑 [Security] 拦截了 masked 状态下的数据回写！"));
        return false;
    }
    note.setBody(markdown);
    return true;
}

void PaneSaveChain::scheduleMarkdownExportOnIdle() {
    if (state_.isVaultNote()) return;
    exportPending_ = true;
    lastChangeMs_ = Clock::current().nowMs();
    const AppSettings settings = state_.settings();
    QString policy = settings.markdownExportPolicy;
    if (policy.isEmpty()) policy = QStringLiteral("onIdle");
    if (policy == QLatin1String("onLeaveOnly")) return;
    const qint64 idle = settings.markdownExportIdleMs > 0 ? settings.markdownExportIdleMs : kDefaultExportIdleMs;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    std::weak_ptr<NoteEntry> note = state_.note;
    exportTimer_.start(idle, [this, alive, generation, note] {
        if (!alive.expired()) exportOnTimer(generation, note);
    });
}

void PaneSaveChain::exportOnTimer(quint64 generation, const std::weak_ptr<NoteEntry>& note) {
    if (generation != state_.loadGeneration || note.lock() != state_.note || !exportPending_) return;
    const AppSettings settings = state_.settings();
    const QString policy = settings.markdownExportPolicy.isEmpty() ? QStringLiteral("onIdle") : settings.markdownExportPolicy;
    const qint64 idle = settings.markdownExportIdleMs > 0 ? settings.markdownExportIdleMs : kDefaultExportIdleMs;
    if (policy == QLatin1String("onIdle") && Clock::current().nowMs() - lastChangeMs_ < idle) return;
    // Without an editor the export would be empty: it stays pending.
    if (!state_.controller || !state_.controller->isAttached()) return;
    const QString markdown = state_.controller->exportMarkdownNow(!exportFull_);
    exportFull_ = false;
    if (markdown != state_.note->text && applyMarkdownToNote(*state_.note, markdown) && state_.host)
        state_.host->noteChanged();
    exportPending_ = false;
}

bool PaneSaveChain::flushMarkdownExport(const QString& reason) {
    if (!exportPending_) return false;
    if (state_.isVaultNote() || !state_.isWysiwyg()) {
        exportPending_ = false;
        return false;
    }
    if (!state_.controller || !state_.controller->isAttached()) return false;  // stays pending
    log::info(kTag, QStringLiteral("Markdown export (%1)").arg(reason));
    exportTimer_.stop();
    const QString markdown = state_.controller->exportMarkdownNow(!exportFull_);
    exportFull_ = false;
    exportPending_ = false;
    if (markdown == state_.note->text) return false;
    if (!applyMarkdownToNote(*state_.note, markdown)) return false;
    if (state_.host) state_.host->noteChanged();
    return true;
}

bool PaneSaveChain::flushMarkdownBeforeLeave() {
    if (!state_.isWysiwyg() || !exportPending_) return false;
    return flushMarkdownExport(QStringLiteral("switch-note"));
}

bool PaneSaveChain::settleExportForSwitch(const std::shared_ptr<NoteEntry>& oldNote, bool oldWasWysiwyg) {
    if (!exportPending_) return false;
    exportTimer_.stop();
    exportPending_ = false;
    if (!oldNote || (oldNote->isVaultNote() && oldWasWysiwyg)) return false;
    if (!state_.controller || !state_.controller->isAttached()) return false;
    const QString markdown = state_.controller->exportMarkdownNow(!exportFull_);
    exportFull_ = false;
    if (markdown == oldNote->text) return false;
    return applyMarkdownToNote(*oldNote, markdown);
}

void PaneSaveChain::resetForSwitch() {
    settleIntake();
    metaChangePending_ = false;
    exportTimer_.stop();
    lastWriteFailed_ = false;
    lastError_.clear();
}

}  // namespace skerrow
