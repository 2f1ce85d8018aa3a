#include "core/derived/derived_service.h"
#include "core/derived/derived_index_load.h"

#include "core/derived/entry_lists.h"
#include "core/derived/index_document.h"
#include "core/editor/blocks/block_kinds.h"
#include "models/canvas_data.h"
#include "models/document/document_body.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <iterator>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DerivedService");
constexpr qint64 kYieldEveryMs = 8;
constexpr std::ptrdiff_t kRebuildBatch = 256;  // documents held at once while a rebuild reads

QString targetOf(const BacklinkIndexEntry& e) { return e.targetNoteId; }
QString resourceOf(const ResourceIndexEntry& e) { return e.resourceId; }

// What a card stands for in an unlabelled edge's context: its title, else its note id.
QString cardName(const CanvasNode& node) {
    return node.targetTitle && !node.targetTitle->isEmpty() ? *node.targetTitle : node.targetNoteId.value_or(QString());
}

// Freeing a large index holds the thread for a while (tens of milliseconds for 10,000 notes),
// so the index being replaced is let go on a worker.
void releaseOnWorker(DerivedIndex old) {
    auto holder = std::make_shared<DerivedIndex>(std::move(old));
    QThreadPool::globalInstance()->start([holder = std::move(holder)]() mutable { holder.reset(); });
}

// An update nobody waits for: its failure is logged here.
QCoro::Task<void> updateDetached(DerivedService* service, QString noteId) {
    try {
        co_await service->updateNote(noteId);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Update failed for ") + noteId + QStringLiteral(": ") + errorText(e));
    }
}

// A title as a wiki link names it: trimmed, case ignored (as the vault's title lookup keys it).
QString titleKey(const QString& title) { return title.toLower().trimmed(); }

// A wiki link read before the vault's titles were known carries the title it was written with
// as its target: a target that is no note of the index but some note's title becomes that
// note's id, so the links always name notes by id. Titles come from the search entries; when
// two notes share one, the later takes it.
template <typename IsNote, typename ForEachTitle>
void resolveTitleTargets(std::vector<BacklinkIndexEntry>& links, IsNote isNote, ForEachTitle forEachTitle,
                         std::optional<QHash<QString, QString>>& byTitle) {
    for (BacklinkIndexEntry& link : links) {
        if (link.targetNoteId.isEmpty() || isNote(link.targetNoteId)) continue;
        if (!byTitle) {
            byTitle.emplace();
            forEachTitle([&](const QString& noteId, const QString& title) {
                if (const QString key = titleKey(title); !key.isEmpty()) byTitle->insert(key, noteId);
            });
        }
        if (const auto it = byTitle->constFind(titleKey(link.targetNoteId)); it != byTitle->constEnd())
            link.targetNoteId = *it;
    }
}

// An index stored before its link targets were resolved keeps a title where a note id belongs:
// at load, each target that is no note of the index but names a note's title (by the index's
// own titles) is filed under that note's id, after the links filed there already. Returns how
// many links changed.
int resolveLoadedTitleTargets(DerivedIndex& index) {
    std::optional<QHash<QString, QString>> byTitle;
    std::vector<std::pair<QString, QString>> renamed;  // stored target, note id
    for (const auto& [target, links] : index.backlinks) {
        if (target.isEmpty() || index.search.contains(target)) continue;
        if (!byTitle) {
            byTitle.emplace();
            for (const auto& [id, entry] : index.search)
                if (const QString key = titleKey(entry.title()); !key.isEmpty()) byTitle->insert(key, id);
        }
        if (const auto it = byTitle->constFind(titleKey(target)); it != byTitle->constEnd()) renamed.emplace_back(target, *it);
    }
    int changed = 0;
    for (const auto& [target, id] : renamed) {
        std::vector<BacklinkIndexEntry> links = std::move(*index.backlinks.find(target));
        index.backlinks.remove(target);
        for (BacklinkIndexEntry& link : links) link.targetNoteId = id;
        changed += int(links.size());
        auto& into = index.backlinks[id];
        into.insert(into.end(), std::make_move_iterator(links.begin()), std::make_move_iterator(links.end()));
    }
    if (changed) index.dropOutgoingCache();
    return changed;
}

bool isNoteCard(const CanvasNode* node) {
    return node && node->type == QLatin1String("note_ref") && node->targetNoteId && !node->targetNoteId->isEmpty();
}

// The links a note's canvas blocks draw, in root order (only the object form of "doc" / "blocks").
std::vector<BacklinkIndexEntry> canvasLinks(const QString& noteId, qint64 updatedAt, const json::Object& doc) {
    std::vector<BacklinkIndexEntry> out;
    for (const json::Object* block : doc::inRootOrder(indexdoc::section(doc, "doc"))) {
        const json::Object* data = rich::CanvasMeta::dataOf(*block);
        if (!data) continue;
        const CanvasData canvas = CanvasData::tryFromJson(*data);
        QHash<QString, const CanvasNode*> byId;
        for (const CanvasNode& node : canvas.nodes) byId.insert(node.id, &node);
        for (const CanvasNode& node : canvas.nodes) {
            if (!isNoteCard(&node)) continue;
            out.push_back(BacklinkIndexEntry{noteId, updatedAt, *node.targetNoteId, std::nullopt,
                                             QStringLiteral("canvas_") + node.id, node.targetTitle});
        }
        for (const CanvasEdge& edge : canvas.edges) {
            const CanvasNode* from = byId.value(edge.fromNode);
            const CanvasNode* to = byId.value(edge.toNode);
            if (!isNoteCard(from) || !isNoteCard(to)) continue;
            const QString context = edge.label && !edge.label->isEmpty()
                                        ? *edge.label
                                        : cardName(*from) + QStringLiteral(" → ") + cardName(*to);
            out.push_back(BacklinkIndexEntry{noteId, updatedAt, *to->targetNoteId, std::nullopt,
                                             QStringLiteral("canvas_edge_") + edge.id, context});
        }
    }
    return out;
}

}  // namespace

const QString DerivedService::kBlobKey = QStringLiteral("derived_index");
const DerivedIndexEvent DerivedIndexEvent::rebuildStarted{DerivedIndexEventType::rebuildStarted, {}, 0, {}};

void DerivedIndexEvents::post(const DerivedIndexEvent& event) {
    QMetaObject::invokeMethod(this, [this, event] { emit updates(event); }, Qt::QueuedConnection);
}

struct DerivedService::NoteEntries {
    QString noteId;
    std::vector<BacklinkIndexEntry> declaredLinks;
    std::vector<BacklinkIndexEntry> canvasLinks;
    std::vector<ResourceIndexEntry> resources;
    std::vector<FiledTagEntry> tags;
    SearchIndexEntry search;
};

struct DerivedService::BuiltMaps {
    BacklinkMap backlinks;
    ResourceMap resources;
    TagMap tags;
    SearchMap search;
    QStringList skipped;  // notes whose documents could not be read (and why), logged
};

DerivedService::DerivedService() = default;
DerivedService::~DerivedService() = default;

// ---- deriving one note ----------------------------------------------------------------

DerivedService::NoteEntries DerivedService::deriveNote(const QString& noteId, const json::Object& doc, qint64 nowMs) {
    const BacklinksBuilder backlinks;
    const ResourceIndexBuilder resources;
    const TagIndexBuilder tags;
    const SearchIndexBuilder search;
    const qint64 updatedAt = indexdoc::updatedAt(doc, nowMs);
    const BlockList blocks = indexdoc::blocks(doc);
    NoteEntries out;
    out.noteId = noteId;
    out.declaredLinks = backlinks.buildForNote(NoteRefData{noteId, updatedAt, &indexdoc::section(doc, "refs")});
    out.canvasLinks = canvasLinks(noteId, updatedAt, doc);
    out.resources =
        resources.buildForNote(NoteResourceData{noteId, updatedAt, &indexdoc::section(doc, "resources"), blocks});
    out.tags = tags.buildForNote(NoteTagData{noteId, updatedAt, &indexdoc::section(doc, "tags")});
    out.search = search.buildForNote(NoteSearchData{noteId, updatedAt, indexdoc::title(doc), blocks});
    return out;
}

void DerivedService::removeFromMaps(const QString& noteId) {
    DerivedChange removal = DerivedChange::removal(noteId);
    recordChange(removal);
    applyChange(index_, std::move(removal));
}

void DerivedService::recordChange(const DerivedChange& change) {
    if (!journalOn() || journal_.wholeDue) return;
    // The same note changed again right after: its last change holds all of the two.
    if (!journal_.pending.empty() && journal_.pending.back().first == change.noteId) {
        journal_.pendingBytes -= journal_.pending.back().second.size();
        journal_.pending.pop_back();
    }
    QByteArray text = json::writeUtf8(change.toJson());
    journal_.pendingBytes += text.size();
    journal_.pending.emplace_back(change.noteId, std::move(text));
    // More than a compaction would let the journal hold: the next save writes the whole index.
    if (journal_.pendingBytes > journalLimit()) {
        journal_.wholeDue = true;
        journal_.pending.clear();
        journal_.pendingBytes = 0;
    }
}

qint64 DerivedService::journalLimit() const {
    return std::clamp(journal_.baseBytes / kCompactFraction, kJournalMinLimit, kJournalMaxLimit);
}

bool DerivedService::journalDue() const {
    return journalOn() && journal_.following && !journal_.wholeDue && journal_.baseBytes >= journalFrom_ &&
           journal_.bytes < journalLimit();
}

QCoro::Task<void> DerivedService::dropJournal(bool keepAside) {
    JournalDrop drop = callbacks_.journalDrop;
    if (!drop) co_return;
    try {
        co_await drop(keepAside);
    } catch (const std::exception& e) {
        // A journal left in place follows an older stored index, or is cut by the next record.
        log::error(kTag, QStringLiteral("Taking out the derived index journal failed: ") + errorText(e));
    }
}

void DerivedService::applyNote(NoteEntries entries) {
    std::optional<QHash<QString, QString>> byTitle;
    resolveTitleTargets(
        entries.declaredLinks,
        [&](const QString& id) { return id == entries.noteId || index_.search.contains(id); },
        [&](auto&& f) {
            for (const auto& [id, entry] : index_.search)
                if (id != entries.noteId) f(id, entry.title());
            f(entries.noteId, entries.search.title());
        },
        byTitle);
    DerivedChange change;
    change.noteId = entries.noteId;
    change.links = std::move(entries.declaredLinks);
    change.links.insert(change.links.end(), std::make_move_iterator(entries.canvasLinks.begin()),
                        std::make_move_iterator(entries.canvasLinks.end()));
    change.resources = std::move(entries.resources);
    change.tags = std::move(entries.tags);
    change.search = std::move(entries.search);
    recordChange(change);
    applyChange(index_, std::move(change));
}

std::vector<DerivedService::NoteEntries> DerivedService::deriveBatch(
    const std::vector<std::pair<QString, json::Object>>& docs, qint64 nowMs, const std::atomic<bool>& stop,
    QStringList& skipped) {
    std::vector<NoteEntries> notes;
    notes.reserve(docs.size());
    for (const auto& [noteId, doc] : docs) {
        if (stop.load(std::memory_order_relaxed)) return {};
        try {
            notes.push_back(deriveNote(noteId, doc, nowMs));
        } catch (const std::exception& e) {
            skipped << noteId + QStringLiteral(": ") + errorText(e);
        }
    }
    return notes;
}

DerivedService::BuiltMaps DerivedService::assemble(std::vector<NoteEntries> notes, QStringList skipped) {
    BuiltMaps maps;
    maps.skipped = std::move(skipped);
    QSet<QString> ids;
    ids.reserve(qsizetype(notes.size()));
    for (const NoteEntries& n : notes) ids.insert(n.noteId);
    std::optional<QHash<QString, QString>> byTitle;
    for (NoteEntries& n : notes)
        resolveTitleTargets(
            n.declaredLinks, [&](const QString& id) { return ids.contains(id); },
            [&](auto&& f) {
                for (const NoteEntries& m : notes) f(m.noteId, m.search.title());
            },
            byTitle);
    // Declared links of every note first, then the canvas links, as a note-by-note build gives
    // within one note.
    for (NoteEntries& n : notes) entrylists::append(maps.backlinks, std::move(n.declaredLinks), targetOf);
    for (NoteEntries& n : notes) entrylists::append(maps.backlinks, std::move(n.canvasLinks), targetOf);
    maps.search.reserve(int(notes.size()));
    for (NoteEntries& n : notes) {
        entrylists::append(maps.resources, std::move(n.resources), resourceOf);
        entrylists::appendFiled(maps.tags, std::move(n.tags));
        maps.search.insert(n.noteId, std::move(n.search));
    }
    SearchIndexBuilder::packTogether(maps.search);
    return maps;
}

// ---- life cycle ---------------------------------------------------------------------------

QCoro::Task<void> DerivedService::init(Callbacks callbacks) {
    reset();
    callbacks_ = std::move(callbacks);
    co_await loadFromPersistence();
    initialized_ = true;
}

void DerivedService::reset() {
    ++generation_;
    cancelPendingTimers();
    callbacks_ = Callbacks{};
    releaseOnWorker(std::exchange(index_, DerivedIndex::empty()));
    initialized_ = false;
    rebuilding_ = 0;
    replacing_ = 0;
    changedWhileReplacing_.clear();
    lastSavedHash_ = 0;
    hasSavedHash_ = false;
    savesStopped_ = false;
    storedHoldsNotes_ = false;
    storedDamaged_ = false;
    journalDamaged_ = false;
    journal_ = Journal{};
    stopBuild_ = std::make_shared<std::atomic<bool>>(false);
}

bool DerivedService::stopRebuilds() {
    if (rebuildsInFlight_.empty()) return false;
    ++stopRound_;
    stopBuild_->store(true);
    stopBuild_ = std::make_shared<std::atomic<bool>>(false);
    // The index in memory is the one the rebuild was to replace: none of it is written.
    cancelPendingTimers();
    savesStopped_ = true;
    rebuilding_ = 0;
    replacing_ = 0;
    changedWhileReplacing_.clear();
    log::info(kTag, QStringLiteral("Rebuild stopped; it runs again at the next opening"));
    return true;
}

void DerivedService::cancelPendingTimers() {
    updateTimers_.clear();  // a Timer stops when destroyed
    pendingDocuments_.clear();
    saveTimer_.reset();
}

QCoro::Task<void> DerivedService::flushPending() {
    // A rebuild in flight first: it replaces the index that the pending updates go into.
    std::vector<Completion<void>> rebuilds;
    for (const auto& [key, finished] : rebuildsInFlight_) rebuilds.push_back(finished);
    for (Completion<void>& finished : rebuilds) co_await finished;
    std::vector<std::pair<QString, std::shared_ptr<const json::Object>>> due;
    for (const auto& [noteId, timer] : updateTimers_) {
        auto doc = pendingDocuments_.find(noteId);
        due.emplace_back(noteId, doc == pendingDocuments_.end() ? nullptr : doc->second);
    }
    updateTimers_.clear();
    pendingDocuments_.clear();
    for (auto& [noteId, doc] : due) co_await runPendingUpdate(noteId, std::move(doc));
    if (saveTimer_ && saveTimer_->isActive()) {
        saveTimer_.reset();
        co_await saveToPersistence();
    } else {
        auto running = co_await saveLock_.lock();  // a save already started ends first
    }
}

Completion<void> DerivedService::rebuildEnded() const {
    if (!rebuildsInFlight_.empty()) return rebuildsInFlight_.begin()->second;
    Completion<void> none;
    none.complete();
    return none;
}

int DerivedService::pendingUpdates() const { return int(updateTimers_.size()); }

bool DerivedService::savePending() const { return saveTimer_ && saveTimer_->isActive(); }

// ---- per-note changes -----------------------------------------------------------------

void DerivedService::updateNoteDebounced(const QString& noteId, std::shared_ptr<const json::Object> indexDocument) {
    if (indexDocument)
        pendingDocuments_[noteId] = std::move(indexDocument);
    else
        pendingDocuments_.erase(noteId);  // what is stored now wins over an older document
    auto& timer = updateTimers_[noteId];
    if (!timer) timer = std::make_unique<Timer>();
    timer->start(kUpdateDebounceMs, [this, noteId] {
        // The timer is destroyed with its record; the callback runs from the clock's own copy.
        updateTimers_.erase(noteId);
        auto doc = pendingDocuments_.find(noteId);
        if (doc == pendingDocuments_.end()) {
            runDetached(noteId);
            return;
        }
        std::shared_ptr<const json::Object> document = std::move(doc->second);
        pendingDocuments_.erase(doc);
        runPendingUpdate(noteId, std::move(document));  // logs its own failures
    });
}

void DerivedService::runDetached(QString noteId) { updateDetached(this, std::move(noteId)); }

QCoro::Task<void> DerivedService::runPendingUpdate(QString noteId, std::shared_ptr<const json::Object> indexDocument) {
    try {
        if (!indexDocument) {
            co_await updateNote(noteId);
            co_return;
        }
        applyNote(deriveNote(noteId, *indexDocument, Clock::current().nowMs()));
        if (replacing_ > 0) changedWhileReplacing_.insert(noteId);
        persistDebounced();
        notify(DerivedIndexEvent::noteUpdated(noteId));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Update failed for ") + noteId + QStringLiteral(": ") + errorText(e));
    }
}

QCoro::Task<void> DerivedService::updateNote(QString noteId) {
    if (!callbacks_.noteLoader) co_return;
    const quint64 generation = generation_;
    const std::weak_ptr<bool> alive = alive_;
    NoteLoader loader = callbacks_.noteLoader;
    std::optional<json::Object> doc = co_await loader(noteId);
    // Started by itself, nothing waits for it: the service may have gone with its vault.
    if (alive.expired() || generation != generation_) co_return;  // or another vault was opened
    if (!doc) {
        co_await removeNote(noteId);
        co_return;
    }
    applyNote(deriveNote(noteId, *doc, Clock::current().nowMs()));
    if (replacing_ > 0) changedWhileReplacing_.insert(noteId);
    persistDebounced();
    notify(DerivedIndexEvent::noteUpdated(noteId));
}

QCoro::Task<void> DerivedService::removeNote(QString noteId) {
    // An update still waiting (with the document of an earlier write) must not bring it back.
    updateTimers_.erase(noteId);
    pendingDocuments_.erase(noteId);
    removeFromMaps(noteId);
    if (replacing_ > 0) changedWhileReplacing_.insert(noteId);
    const std::weak_ptr<bool> alive = alive_;
    co_await saveToPersistence();
    if (alive.expired()) co_return;  // the vault closed while its index was written
    notify(DerivedIndexEvent::noteRemoved(noteId));
}

// ---- rebuild ------------------------------------------------------------------------------

void DerivedService::beginReplace() { ++replacing_; }

void DerivedService::endReplace(quint64 generation) {
    if (generation != generation_) return;
    if (--replacing_ > 0) return;
    const QSet<QString> changed = std::exchange(changedWhileReplacing_, {});
    for (const QString& id : changed) runDetached(id);
}

QCoro::Task<void> DerivedService::rebuildAll(Progress onProgress) {
    if (!callbacks_.noteIdsLoader || !callbacks_.noteLoader) co_return;
    // Listed until it ends, whichever way: whoever frees the service waits for it first.
    const quint64 key = nextRebuild_++;
    Completion<void> finished;
    rebuildsInFlight_.emplace(key, finished);
    struct Done {
        DerivedService* service;
        quint64 key;
        Completion<void> finished;
        ~Done() {
            service->rebuildsInFlight_.erase(key);
            finished.complete();
        }
    } done{this, key, finished};
    const quint64 generation = generation_;
    const quint64 round = stopRound_;
    const std::shared_ptr<std::atomic<bool>> stop = stopBuild_;
    NoteIdsLoader idsLoader = callbacks_.noteIdsLoader;
    NoteLoader loader = callbacks_.noteLoader;
    ++rebuilding_;
    beginReplace();
    notify(DerivedIndexEvent::rebuildStarted);
    try {
        co_await markStoredForRebuild();
        if (rebuildAbandoned(generation, round)) co_return;
        const QStringList ids = co_await idsLoader();
        if (rebuildAbandoned(generation, round)) co_return;
        const int total = int(ids.size());
        const qint64 now = Clock::current().nowMs();
        // The documents are derived a batch at a time and dropped: held all at once, a large
        // vault's documents took gigabytes.
        std::vector<NoteEntries> notes;
        notes.reserve(std::size_t(total));
        QStringList skipped;
        std::vector<std::pair<QString, json::Object>> batch;
        QElapsedTimer sinceYield;
        sinceYield.start();
        for (int k = 0; k < total; ++k) {
            if (onProgress) onProgress(k + 1, total);
            std::optional<json::Object> doc = co_await loader(ids[k]);
            if (rebuildAbandoned(generation, round)) co_return;
            if (doc) batch.emplace_back(ids[k], std::move(*doc));
            if (std::ssize(batch) >= kRebuildBatch || (k + 1 == total && !batch.empty())) {
                // The result crosses back as a pointer: a worker's value is copied on the way.
                auto derive = [docs = std::exchange(batch, {}), now, stop] {
                    auto out = std::make_shared<std::pair<std::vector<NoteEntries>, QStringList>>();
                    out->first = deriveBatch(docs, now, *stop, out->second);
                    return out;
                };
                const auto derived = co_await runInWorker(std::move(derive));
                if (rebuildAbandoned(generation, round)) co_return;
                std::move(derived->first.begin(), derived->first.end(), std::back_inserter(notes));
                skipped << derived->second;
                sinceYield.restart();
            }
            // Loaders that answer without waiting would hold the UI thread for the whole vault.
            if (sinceYield.elapsed() >= kYieldEveryMs) {
                co_await yieldToEventLoop();
                if (rebuildAbandoned(generation, round)) co_return;
                sinceYield.restart();
            }
        }
        auto build = [notes = std::move(notes), skipped = std::move(skipped)]() mutable {
            return std::make_shared<BuiltMaps>(assemble(std::move(notes), std::move(skipped)));
        };
        std::shared_ptr<BuiltMaps> maps = co_await runInWorker(std::move(build));
        if (rebuildAbandoned(generation, round)) co_return;
        for (const QString& skipped : std::as_const(maps->skipped))
            log::error(kTag, QStringLiteral("Rebuild skipped a note that does not read: ") + skipped);
        releaseOnWorker(std::exchange(index_, DerivedIndex(std::move(maps->backlinks), std::move(maps->resources),
                                                           std::move(maps->tags), std::move(maps->search), now)));
        maps.reset();
        --rebuilding_;  // the rebuild's own save is the one written while it runs
        co_await saveToPersistence();
        if (rebuildAbandoned(generation, round)) co_return;
        ++rebuilding_;
        notify(DerivedIndexEvent::rebuildCompleted(total));
        log::info(kTag, QStringLiteral("Rebuild completed: %1 notes").arg(total));
    } catch (const std::exception& e) {
        if (!rebuildAbandoned(generation, round)) {
            log::error(kTag, QStringLiteral("Rebuild error: ") + errorText(e));
            notify(DerivedIndexEvent::rebuildFailed(errorText(e)));
        }
    }
    if (rebuildAbandoned(generation, round)) co_return;
    --rebuilding_;
    endReplace(generation);
    releaseFreedMemorySoon();  // every note's document was read and dropped
}

QCoro::Task<void> DerivedService::markStoredForRebuild() {
    if (!storedHoldsNotes_ || !callbacks_.blobWriter) co_return;
    const quint64 generation = generation_;
    auto guard = co_await saveLock_.lock();
    if (generation != generation_ || !storedHoldsNotes_) co_return;
    BlobWriter writer = callbacks_.blobWriter;
    const QByteArray empty = json::writeUtf8(DerivedIndex::empty().toJson());
    try {
        co_await writer(kBlobKey, empty);
    } catch (const std::exception& e) {
        // The rebuild goes on; its own save replaces the stored index when it ends.
        log::error(kTag, QStringLiteral("Marking the stored index for a rebuild failed: ") + errorText(e));
        co_return;
    }
    if (generation != generation_) co_return;
    storedHoldsNotes_ = false;
    hasSavedHash_ = false;
    if (journalOn()) {
        // The empty index names no journal: the rebuilt one starts its own.
        journal_.following = false;
        co_await dropJournal(false);
    }
}

// ---- persistence ----------------------------------------------------------------------------

void DerivedService::persistDebounced() {
    if (!saveTimer_) saveTimer_ = std::make_unique<Timer>();
    saveTimer_->start(kSaveDebounceMs, [this] { saveDetached(); });
}

void DerivedService::saveDetached() { saveToPersistence(); }  // logs its own failures

QCoro::Task<void> DerivedService::saveToPersistence() {
    // While a rebuild runs, the index in memory is the one it replaces; its own save follows.
    if (!callbacks_.blobWriter || savesStopped_ || rebuilding_ > 0) co_return;
    const quint64 generation = generation_;
    const std::weak_ptr<bool> alive = alive_;
    auto guard = co_await saveLock_.lock();
    if (generation != generation_ || savesStopped_ || rebuilding_ > 0) co_return;
    BlobWriter writer = callbacks_.blobWriter;
    if (journalDue()) {
        co_await appendToJournal(generation);
        co_return;
    }
    const bool journal = journalOn();
    try {
        struct Serialized {
            QByteArray text;
            size_t hash = 0;
        };
        // Serialising a large index takes a while: it runs on a copy, off the UI thread.
        const bool holdsNotes = !index_.search.isEmpty();
        const qint64 stamp = journal ? std::max(Clock::current().nowMs(), journal_.base + 1) : 0;
        auto serialize = [snapshot = index_, stamp]() mutable {
            snapshot.journalBase = stamp;
            Serialized s;
            s.text = json::writeUtf8(snapshot.toJson());
            s.hash = qHash(s.text, 0);
            return s;
        };
        if (journal) {
            // The copy holds every change so far; those made from now on go to the journal after it.
            journal_.pending.clear();
            journal_.pendingBytes = 0;
            journal_.wholeDue = false;
        }
        Serialized s = co_await runInWorker(std::move(serialize));
        if (alive.expired()) co_return;
        if (generation != generation_ || savesStopped_) co_return;
        if (hasSavedHash_ && s.hash == lastSavedHash_) {
            log::info(kTag, QStringLiteral("persist skipped (content unchanged)"));
            co_return;
        }
        const qint64 bytes = s.text.size();
        co_await writer(kBlobKey, std::move(s.text));  // handed over: freed where it is written
        if (alive.expired()) co_return;
        if (generation != generation_) co_return;
        lastSavedHash_ = s.hash;
        hasSavedHash_ = true;
        storedHoldsNotes_ = holdsNotes;
        if (journal) {
            // A journal left by a kill from here on follows an older stamp and is not read.
            journal_.following = true;
            journal_.wholeDue = false;
            journal_.base = stamp;
            journal_.seq = 0;
            journal_.bytes = 0;
            journal_.baseBytes = bytes;
            co_await dropJournal(false);
        }
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Save error: ") + errorText(e));
        if (alive.expired()) co_return;
        // The changes since the copy were kept; those in it are in no record.
        if (journal && generation == generation_) journal_.wholeDue = true;
    }
}

QCoro::Task<void> DerivedService::appendToJournal(quint64 generation) {
    if (journal_.pending.empty()) co_return;  // nothing changed since the last save
    const std::weak_ptr<bool> alive = alive_;
    const std::vector<std::pair<QString, QByteArray>> taken = std::exchange(journal_.pending, {});
    journal_.pendingBytes = 0;
    const QByteArray record = journalRecord(journal_.seq + 1, journal_.base, taken);
    const bool holdsNotes = !index_.search.isEmpty();
    JournalAppender appender = callbacks_.journalAppender;
    std::optional<qint64> end;
    QString failure;
    try {
        end = co_await appender(journal_.bytes, record);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (alive.expired() || generation != generation_) co_return;
    if (!end) {
        // The changes it held are in no record: the whole index goes next, soon.
        log::error(kTag, QStringLiteral("Save error (derived index journal): ") + failure);
        journal_.wholeDue = true;
        persistDebounced();
        co_return;
    }
    journal_.bytes = *end;
    ++journal_.seq;
    hasSavedHash_ = false;
    storedHoldsNotes_ = holdsNotes;
}

QCoro::Task<void> DerivedService::loadFromPersistence() {
    if (!callbacks_.blobReader) co_return;
    const quint64 generation = generation_;
    BlobReader reader = callbacks_.blobReader;
    beginReplace();
    // Told from here, on this thread, by a timer that reads what the worker has counted.
    const Progress progress = callbacks_.loadProgress;
    struct Counts {
        std::atomic<int> reached{0};
        std::atomic<int> total{-1};
    };
    auto counts = std::make_shared<Counts>();
    std::unique_ptr<QTimer> ticker;
    try {
        std::optional<QByteArray> text = co_await reader(kBlobKey);
        QStringList shared;
        if (generation == generation_ && text && callbacks_.sharedTexts) shared = co_await callbacks_.sharedTexts();
        std::optional<DerivedJournalRead> journalRead;
        if (generation == generation_ && text && journalOn()) {
            JournalReader readJournal = callbacks_.journalReader;
            try {
                journalRead = co_await readJournal();
            } catch (const std::exception& e) {
                journalRead.emplace();
                journalRead->exists = journalRead->damaged = true;
                journalRead->problem = errorText(e);
            }
        }
        if (generation == generation_ && text) {
            if (progress) {
                const int notes = int(shared.size() / 2);  // ids and titles
                auto tell = [progress, counts, notes] {
                    const int total = counts->total.load(std::memory_order_relaxed);
                    progress(counts->reached.load(std::memory_order_relaxed), total < 0 ? notes : total);
                };
                tell();
                ticker = std::make_unique<QTimer>();
                QObject::connect(ticker.get(), &QTimer::timeout, tell);
                ticker->start(kLoadProgressMs);
            }
            struct Loaded {
                DerivedIndex index;
                int resolved = 0;
                DerivedJournalReplay replay;
                qint64 baseBytes = 0;
            };
            auto parse = [text = std::move(*text), shared = std::move(shared), counts,
                          journalRead = std::move(journalRead)]() mutable {
                auto out = std::make_shared<Loaded>();
                out->baseBytes = text.size();
                json::Value parsed = json::parseUtf8(std::exchange(text, {}));
                if (!parsed.is_object()) throw TypeError(QStringLiteral("JSON text must be an object"));
                out->index = derivedIndexFromJson(parsed.get_object(), std::exchange(shared, {}), &counts->reached,
                                                  &counts->total, false);
                parsed = json::Value();
                out->resolved = resolveLoadedTitleTargets(out->index);
                // The records were written after the resolution, on the index it gave; the
                // postings follow them, so the entries they changed are found by them too.
                if (journalRead) out->replay = replayDerivedJournal(out->index, *journalRead);
                SearchIndexBuilder::indexTogether(out->index.search);
                return out;
            };
            std::shared_ptr<Loaded> loaded = co_await runInWorker(std::move(parse));
            if (generation == generation_) {
                releaseOnWorker(std::exchange(index_, std::move(loaded->index)));
                storedHoldsNotes_ = !index_.search.isEmpty();
                log::info(kTag, QStringLiteral("Loaded index: ") + json::write(index_.stats()));
                co_await takeUpJournal(loaded->replay, loaded->baseBytes);
                if (loaded->resolved > 0 && generation == generation_) {
                    log::info(kTag, QStringLiteral("Link targets kept as titles now name their notes: %1").arg(loaded->resolved));
                    journal_.wholeDue = true;  // no record holds the resolution
                    persistDebounced();  // kept resolved, so the next load has nothing to do
                }
            }
        }
    } catch (const std::exception& e) {
        if (generation == generation_) {
            log::error(kTag, QStringLiteral("Load error: ") + errorText(e));
            index_ = DerivedIndex::empty();
            storedDamaged_ = true;
        }
    }
    if (ticker) {
        ticker.reset();
        if (generation == generation_) progress(-1, -1);
    }
    endReplace(generation);
    releaseFreedMemoryNow();  // the stored text and its parse are gone
    releaseFreedMemorySoon();
}

QCoro::Task<void> DerivedService::takeUpJournal(DerivedJournalReplay replay, qint64 baseBytes) {
    const quint64 generation = generation_;
    // Changes made while the load ran went into the index it replaced; they are derived again.
    journal_ = Journal{};
    journal_.base = index_.journalBase;
    journal_.baseBytes = baseBytes;
    journal_.following = journalOn() && index_.journalBase != 0;
    if (!journal_.following) co_return;
    switch (replay.state) {
    case DerivedJournalReplay::State::none: break;
    case DerivedJournalReplay::State::applied:
        journal_.seq = replay.lastSeq;
        journal_.bytes = replay.goodBytes;  // a record cut short after it is written over
        log::info(kTag, QStringLiteral("Derived index journal: %1 record(s) applied").arg(replay.applied));
        break;
    case DerivedJournalReplay::State::stale:
        log::info(kTag, QStringLiteral("Derived index journal: it follows an older stored index and is not read"));
        co_await dropJournal(false);
        break;
    case DerivedJournalReplay::State::damaged:
        // Derived data: the records before the damage are applied, the notes they miss are
        // refreshed by their times, and the next save writes the whole index.
        log::error(kTag, QStringLiteral("Derived index journal does not read (%1 record(s) applied): ").arg(replay.applied) +
                             replay.problem);
        journalDamaged_ = true;
        journal_.wholeDue = true;
        co_await dropJournal(true);
        if (generation == generation_) persistDebounced();
        break;
    }
}

void DerivedService::notify(const DerivedIndexEvent& event) { events_.post(event); }

// ---- queries ----------------------------------------------------------------------------------

std::vector<SearchResult> DerivedService::searchNotes(const QString& query, int limit) const {
    return SearchIndexBuilder().search(index_.search, query, limit);
}

GraphSlice DerivedService::getGraphSlice(const QString& centerNoteId, int depth) const {
    OrderedSet reached;
    reached.insert(centerNoteId);
    std::vector<QString> frontier{centerNoteId};
    QSet<QString> edgeIds;
    GraphSlice slice;

    // Adds a link between reached notes once; false when the limit stops this list.
    auto visit = [&](const QString& other, const QString& source, const QString& target, const QString& refId,
                     std::vector<QString>& next) {
        if (!reached.contains(other)) {
            if (reached.size() >= kGraphSliceLimit) return false;
            reached.insert(other);
            next.push_back(other);
        }
        const QString identity = source + QChar(0) + target + QChar(0) + refId;
        if (!edgeIds.contains(identity)) {
            edgeIds.insert(identity);
            slice.edges.push_back(GraphSliceEdge{source, target, refId, GraphSliceEdgeType::ref});
        }
        return true;
    };

    for (int pass = 0; pass < depth && reached.size() < kGraphSliceLimit; ++pass) {
        std::vector<QString> next;
        for (const QString& x : frontier) {
            for (const BacklinkIndexEntry& e : index_.getBacklinksTo(x))
                if (!visit(e.noteId, e.noteId, x, e.refId, next)) break;
            for (const BacklinkIndexEntry& e : index_.getOutgoingLinksFrom(x))
                if (!visit(e.targetNoteId, x, e.targetNoteId, e.refId, next)) break;
        }
        if (next.empty()) break;
        frontier = std::move(next);
    }

    for (const QString& id : reached) {
        const SearchIndexEntry* entry = index_.search.find(id);
        slice.nodes.push_back(GraphSliceNode{id, entry ? entry->title() : QString(), index_.getInDegree(id),
                                             index_.getOutDegree(id), id == centerNoteId, index_.getTagsForNote(id)});
    }
    return slice;
}

}  // namespace skerrow
