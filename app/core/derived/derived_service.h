#pragma once

// The process-wide holder of the open vault's derived index. It keeps the
// index current note by note (debounced 1500 ms), rebuilds it from all notes,
// loads and saves it as the vault blob "derived_index" (saves debounced 3 s and
// skipped when the text is unchanged), announces changes on updates(), and
// answers the keyword search and the link-graph queries.
//
// The service touches no vault file: its owner binds it to one vault with four
// callbacks at init. Each init (and reset) starts a new generation: timers of
// the previous vault are cancelled, its index is dropped, and loads, updates,
// rebuilds and saves still waiting for the previous vault's callbacks drop
// their results when they resume, so nothing of one vault is found in or
// saved into another.
//
// A stored index of 256 KB or more takes a save's changes as one record appended to its change
// journal (core/derived/derived_journal), not the whole index again; the journal is replayed at
// load, and the next save writes the whole index (and starts the journal again) once the
// journal passes a quarter of the stored index (within 64 KB to 8 MB), after a journal that did not read (kept aside),
// a failed append or a rebuild.
//
// The stored index is replaced only by a whole one: while a rebuild runs no
// other save is written, and a rebuild first leaves an empty index in place of
// a stored one that holds notes, so a rebuild that never ends (stopped at close,
// or the process gone) is started again at the next opening.

#include "core/derived/backlinks_builder.h"
#include "core/derived/derived_index.h"
#include "core/derived/derived_journal.h"
#include "core/derived/resource_index_builder.h"
#include "core/derived/search_index_builder.h"
#include "core/derived/tag_index_builder.h"
#include "utils/async_lock.h"
#include "utils/completion.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class Timer;

enum class DerivedIndexEventType { noteUpdated, noteRemoved, rebuildStarted, rebuildCompleted, rebuildFailed };

struct DerivedIndexEvent {
    DerivedIndexEventType type = DerivedIndexEventType::rebuildStarted;
    QString noteId;  // noteUpdated, noteRemoved
    int count = 0;   // rebuildCompleted: the notes the rebuild listed
    QString error;   // rebuildFailed

    static DerivedIndexEvent noteUpdated(const QString& id) { return {DerivedIndexEventType::noteUpdated, id, 0, {}}; }
    static DerivedIndexEvent noteRemoved(const QString& id) { return {DerivedIndexEventType::noteRemoved, id, 0, {}}; }
    static DerivedIndexEvent rebuildCompleted(int n) { return {DerivedIndexEventType::rebuildCompleted, {}, n, {}}; }
    static DerivedIndexEvent rebuildFailed(const QString& e) { return {DerivedIndexEventType::rebuildFailed, {}, 0, e}; }
    static const DerivedIndexEvent rebuildStarted;
    friend bool operator==(const DerivedIndexEvent&, const DerivedIndexEvent&) = default;
};

// Listeners connect to updates(); delivery is queued, so a listener runs after the step
// that emitted has finished, in the order emitted.
class DerivedIndexEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void post(const DerivedIndexEvent& event);

signals:
    void updates(const skerrow::DerivedIndexEvent& event);
};

enum class GraphSliceEdgeType { ref };

struct GraphSliceNode {
    QString noteId;
    QString title;  // of its search entry; empty when the index has none
    int inDegree = 0;
    int outDegree = 0;
    bool isCenter = false;
    QStringList tags;
    friend bool operator==(const GraphSliceNode&, const GraphSliceNode&) = default;
};

struct GraphSliceEdge {
    QString sourceNoteId;
    QString targetNoteId;
    QString refId;
    GraphSliceEdgeType type = GraphSliceEdgeType::ref;
    friend bool operator==(const GraphSliceEdge&, const GraphSliceEdge&) = default;
};

struct GraphSlice {
    std::vector<GraphSliceNode> nodes;  // in the order reached, the centre first
    std::vector<GraphSliceEdge> edges;
};

class DerivedService {
public:
    static constexpr qint64 kUpdateDebounceMs = 1500;
    static constexpr qint64 kSaveDebounceMs = 3000;
    static constexpr int kGraphSliceLimit = 200;
    static const QString kBlobKey;  // "derived_index"

    // The stored text of the blob as UTF-8, or nothing when the vault has none. UTF-8 both ways:
    // the index is tens of megabytes in a large vault, twice that as UTF-16.
    using BlobReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString key)>;
    using BlobWriter = std::function<QCoro::Task<void>(QString key, QByteArray utf8)>;
    // The ids of all notes to index, in the order a rebuild visits them.
    using NoteIdsLoader = std::function<QCoro::Task<QStringList>()>;
    // The note's index document, or nothing when it must not be indexed; never fails.
    using NoteLoader = std::function<QCoro::Task<std::optional<json::Object>>(QString noteId)>;
    // (notes reached, notes listed), before each note is loaded.
    using Progress = std::function<void(int reached, int listed)>;

    // Texts the open vault holds anyway (its notes' ids and titles), which the loaded index shares.
    using SharedTexts = std::function<QCoro::Task<QStringList>()>;

    // The change journal's records, opened.
    using JournalReader = std::function<QCoro::Task<DerivedJournalRead>()>;
    // Seals and writes the record at byte `at` of the journal (cutting what follows) and syncs
    // it; the journal's new end.
    using JournalAppender = std::function<QCoro::Task<qint64>(qint64 at, QByteArray record)>;
    // Removes the journal, or keeps it aside as damaged.
    using JournalDrop = std::function<QCoro::Task<void>(bool keepAside)>;

    struct Callbacks {
        BlobReader blobReader;
        NoteIdsLoader noteIdsLoader;
        NoteLoader noteLoader;
        BlobWriter blobWriter;
        SharedTexts sharedTexts;
        // The stored index's load as it goes: (notes read, notes in it, or the vault's notes while
        // that is not known yet), a few times a second; then (-1, -1) once the load has ended.
        Progress loadProgress;
        // Without all three every save writes the whole index.
        JournalReader journalReader;
        JournalAppender journalAppender;
        JournalDrop journalDrop;
    };
    static constexpr qint64 kJournalFromBytes = 256 * 1024;
    // The journal is written into the stored index once it passes a quarter of it, at least
    // 64 KB and at most 8 MB (an opening reads the whole journal).
    static constexpr qint64 kCompactFraction = 4;
    static constexpr qint64 kJournalMinLimit = 64 * 1024;
    static constexpr qint64 kJournalMaxLimit = 8 * 1024 * 1024;
    static constexpr int kLoadProgressMs = 250;

    DerivedService();
    ~DerivedService();

    // Binds the service to a vault: resets (as reset()), stores the callbacks, loads the
    // stored index (a damaged or unreadable one gives an empty index) and sets isInitialized.
    QCoro::Task<void> init(Callbacks callbacks);
    // Leaves the vault: a new generation, timers cancelled without saving, no callbacks,
    // an empty index, not initialised.
    void reset();

    // Re-derives the note 1500 ms after its last change. With a document (the index document
    // of what was just written) the note is derived from it; without one it is loaded.
    void updateNoteDebounced(const QString& noteId, std::shared_ptr<const json::Object> indexDocument = nullptr);
    // Re-derives the note now; a note the loader does not give is removed. Fails (and changes
    // nothing) when the document holds a value of the wrong type.
    QCoro::Task<void> updateNote(QString noteId);
    // Drops the note's pending update, removes its entries, saves at once and emits noteRemoved. Never fails.
    QCoro::Task<void> removeNote(QString noteId);
    // Rebuilds the index from every note. Failures are logged and reported as rebuildFailed.
    QCoro::Task<void> rebuildAll(Progress onProgress = {});
    // Cancels pending per-note updates and the pending save, without saving.
    void cancelPendingTimers();
    // Waits for a rebuild in flight, runs the pending per-note updates now, writes a pending save
    // and waits for a save that is running: nothing of the index is left unsaved or running
    // when it completes. Never fails.
    QCoro::Task<void> flushPending();
    // Closing while a rebuild runs: the rebuilds in flight stop at their next step (the
    // rebuilt index is dropped, never written), pending updates and saves are dropped, and
    // nothing more is saved until the next init. False (and nothing changes) when no
    // rebuild runs. flushPending then waits only for what has already begun to write.
    bool stopRebuilds();
    // Done when the oldest rebuild in flight ends; done already when none runs. Waiting for
    // it touches nothing of the service, which may be gone by then.
    Completion<void> rebuildEnded() const;

    std::vector<SearchResult> searchNotes(const QString& query, int limit = 50) const;
    const SearchIndexEntry* getSearchEntry(const QString& noteId) const { return index_.search.find(noteId); }

    const std::vector<BacklinkIndexEntry>& getBacklinksTo(const QString& noteId) const {
        return index_.getBacklinksTo(noteId);
    }
    const std::vector<BacklinkIndexEntry>& getOutgoingLinksFrom(const QString& noteId) const {
        return index_.getOutgoingLinksFrom(noteId);
    }
    int getInDegree(const QString& noteId) const { return index_.getInDegree(noteId); }
    // The notes within depth links of the centre (either way), at most 200.
    GraphSlice getGraphSlice(const QString& centerNoteId, int depth) const;

    DerivedIndexEvents& updates() { return events_; }
    json::Object stats() const { return index_.stats(); }
    bool isInitialized() const { return initialized_; }
    // The last init found a stored index that did not read (it holds an empty one instead).
    bool storedIndexDamaged() const { return storedDamaged_; }
    bool isRebuilding() const { return rebuilding_ > 0; }
    const DerivedIndex& index() const { return index_; }

    // Tests: pending per-note updates and whether a save is pending.
    int pendingUpdates() const;
    bool savePending() const;

    // Stored indexes of at least this many bytes take their saves in the journal (tests, and
    // measurements comparing with whole saves, set it).
    void setJournalFrom(qint64 bytes) { journalFrom_ = bytes; }
    // The records the journal holds after the stored index, and its bytes.
    quint64 journalRecords() const { return journal_.seq; }
    qint64 journalBytes() const { return journal_.bytes; }
    // The last load found a journal that did not read (kept aside; the next save writes whole).
    bool storedJournalDamaged() const { return journalDamaged_; }

private:

    // Every entry of one note, derived before any map changes.
    struct NoteEntries;
    // The four maps of a rebuild.
    struct BuiltMaps;
    // TypeError for a document value of the wrong type; nowMs stands in for a missing update time.
    static NoteEntries deriveNote(const QString& noteId, const json::Object& doc, qint64 nowMs);
    // A rebuild's batch, on a worker: each note's entries, in order; notes whose documents do
    // not read are left out and listed in skipped. Gives up (nothing) once stop is set.
    static std::vector<NoteEntries> deriveBatch(const std::vector<std::pair<QString, json::Object>>& docs,
                                                qint64 nowMs, const std::atomic<bool>& stop, QStringList& skipped);
    // The four maps from every note's entries, on a worker.
    static BuiltMaps assemble(std::vector<NoteEntries> notes, QStringList skipped);
    // Whether a rebuild started in that generation and stop round no longer counts.
    bool rebuildAbandoned(quint64 generation, quint64 stopRound) const {
        return generation != generation_ || stopRound != stopRound_;
    }
    // Before a rebuild reads any note: a stored index that holds notes is replaced by an empty one.
    QCoro::Task<void> markStoredForRebuild();
    void applyNote(NoteEntries entries);
    void removeFromMaps(const QString& noteId);
    bool journalOn() const {
        return callbacks_.journalReader && callbacks_.journalAppender && callbacks_.journalDrop;
    }
    qint64 journalLimit() const;
    // Whether the next save appends to the journal instead of writing the whole index.
    bool journalDue() const;
    // Keeps the change for the next journal record (applied to the index now).
    void recordChange(const DerivedChange& change);
    QCoro::Task<void> dropJournal(bool keepAside);
    // Starts updateNote without waiting; its failure is logged.
    void runDetached(QString noteId);
    // Applies the update of a note whose timer fired: from its document when one was given.
    QCoro::Task<void> runPendingUpdate(QString noteId, std::shared_ptr<const json::Object> indexDocument);
    void saveDetached();

    void persistDebounced();
    QCoro::Task<void> saveToPersistence();
    // The changes since the last save as one journal record.
    QCoro::Task<void> appendToJournal(quint64 generation);
    QCoro::Task<void> loadFromPersistence();
    // After a load: where the journal stands, from its replay.
    QCoro::Task<void> takeUpJournal(DerivedJournalReplay replay, qint64 baseBytes);
    void notify(const DerivedIndexEvent& event);
    // A load or rebuild that will replace the index has begun or ended; notes changed
    // meanwhile are derived again on the new index.
    void beginReplace();
    void endReplace(quint64 generation);

    DerivedIndex index_;
    Callbacks callbacks_;
    bool initialized_ = false;
    int rebuilding_ = 0;
    std::map<QString, std::unique_ptr<Timer>> updateTimers_;
    std::map<QString, std::shared_ptr<const json::Object>> pendingDocuments_;  // of pending updates
    std::map<quint64, Completion<void>> rebuildsInFlight_;
    quint64 nextRebuild_ = 1;
    std::unique_ptr<Timer> saveTimer_;
    quint64 lastSavedHash_ = 0;
    bool hasSavedHash_ = false;
    // Bumped by every init and reset; work that waited compares it before touching state.
    quint64 generation_ = 0;
    // Bumped by every stopRebuilds(); the rebuilds of an earlier round give up.
    quint64 stopRound_ = 0;
    std::shared_ptr<std::atomic<bool>> stopBuild_ = std::make_shared<std::atomic<bool>>(false);
    bool savesStopped_ = false;     // after stopRebuilds(), until the next init or reset
    bool storedHoldsNotes_ = false; // the stored index (as far as this service wrote or read it) has notes
    bool storedDamaged_ = false;
    bool journalDamaged_ = false;
    // The journal beside the stored index, as this service wrote or read it.
    struct Journal {
        bool following = false;  // the stored index has a stamp this service knows
        bool wholeDue = false;   // the next save writes the whole index
        qint64 base = 0;         // that stamp
        quint64 seq = 0;         // records after the stored index
        qint64 bytes = 0;        // the journal's length up to its last good record
        qint64 baseBytes = 0;    // the stored index's
        std::vector<std::pair<QString, QByteArray>> pending;  // changes since the last save, in order
        qint64 pendingBytes = 0;
    };
    Journal journal_;
    qint64 journalFrom_ = kJournalFromBytes;
    AsyncMutex saveLock_;  // saves write one after another, each the index of its turn
    // A save resumed by its worker or its write after the service went stops there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int replacing_ = 0;
    QSet<QString> changedWhileReplacing_;
    DerivedIndexEvents events_;
};

}  // namespace skerrow
