#pragma once

// The process-wide service through which notes are saved and read: debounced,
// hash-skipped writes of each note's primary document with a minimum gap
// between two writes of one note, immediate flushes and a flush barrier over
// every window, a short-lived read cache, legacy note text, drafts, and the
// note operations of outside clients. Windows share one process, so every
// window reaches the one store through this service.
//
// A write that fails keeps its save (unless a newer one replaced it), raises
// the error signal and is tried again after a growing pause; it is never
// reported as saved.

#include "core/ai/agent_api/markdown_to_blocks.h"
#include "core/tags/tag_names.h"
#include "models/note_model.h"
#include "services/notes/note_change.h"
#include "services/notes/note_document_cache.h"
#include "services/notes/note_drafts.h"
#include "services/notes/note_rebase.h"
#include "utils/async_lock.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/in_flight.h"
#include "utils/json.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class Timer;
class NoteApiOperations;
class NoteCreationService;
class TagServiceV2;

// The calling editor pane: which note and load generation the save came from.
struct PaneContext {
    QString noteId;
    qint64 generation = 0;
    std::function<QString()> currentNoteId;
    std::function<qint64()> currentGeneration;
};

// One read of a note's stored content that tells an absent file from one that does not read.
struct StoredNoteRead {
    enum class Status {
        absent,      // no such file
        read,        // document (a primary document) or text (a legacy body) holds it
        unreadable,  // the file is there but does not decrypt or parse; a copy was kept
        failed,      // not read for another reason (vault locked, note password, the disk)
    };
    Status status = Status::absent;
    std::shared_ptr<const json::Object> document;
    QString text;
    // unreadable and failed: why, in the user's language, and the error's code.
    QString reason;
    ErrorCode code = ErrorCode::internal;
    // unreadable: the copy set aside beside the file (empty when even the copy failed).
    QString keptCopy;
    bool didNotRead() const { return status == Status::unreadable || status == Status::failed; }
    bool needsNotePassword() const {
        return code == ErrorCode::notePasswordRequired || code == ErrorCode::wrongNotePassword;
    }
};

// Optional inputs of a note created by an outside client.
struct ApiCreateOptions {
    std::optional<QString> coverImageId;
    bool deferIndexSave = false;
    // How the content is read: as outside clients' Markdown unless the caller is the program
    // itself (the catalogue's create sets its request's dialect here).
    markdown::Dialect dialect = markdown::Dialect::agent;
    std::optional<bool> dropCap;
    std::optional<QString> dueDate;
    std::optional<QString> headerPreset;
    QString kind = QStringLiteral("journal");
    std::optional<QString> paperStyle;
    bool pinned = false;
    MarkdownToBlocks::WikiResolver resolveWikiLink;
    // The content already converted (off the UI thread); converted here when not given.
    std::shared_ptr<const MarkdownBlocksResult> converted;
    std::optional<QString> subtitle;
    std::optional<QString> taskPriority;
    std::optional<QString> taskStatus;
};

class NoteService {
public:
    static constexpr qint64 kDebounceMs = 800;
    // While saves keep coming, the debounce waits no longer than this after the first save that
    // is still unwritten: a crash while typing without pause loses at most this much.
    static constexpr qint64 kMaxWaitMs = 2000;
    static constexpr qint64 kMinGapMs = 2000;
    static constexpr qint64 kMaxRetryMs = 60'000;
    static constexpr qint64 kChildFlushTimeoutMs = 2000;

    // The services of its vault session that notes are written and created through.
    struct Parts {
        std::weak_ptr<EncryptedRepo> store;
        NoteCreationService* creation = nullptr;
        TagServiceV2* tags = nullptr;
    };
    // Without parts every operation that needs the vault reports that no vault is open.
    NoteService();
    explicit NoteService(Parts parts);
    ~NoteService();
    // The session's store, held for an operation that waits; StateError (locked) without one.
    std::shared_ptr<EncryptedRepo> store() const { return requireStore(parts_.store); }
    // StateError (locked) without a session.
    NoteCreationService& creation() const;
    TagServiceV2& tags() const;
    // The note operations of outside clients, over this service.
    NoteApiOperations& api() { return *api_; }

    // ---- writes of primary documents ----

    // Records the save (replacing an earlier one of the note) and restarts its 800 ms timer, which
    // never reaches past 2 s after the first save still unwritten nor into the minimum gap.
    void savePrimaryJsonDebounced(json::Object docMap, std::shared_ptr<NoteEntry> entry, QString noteId,
                                  PaneContext pane = {});
    // The same with a document shared with its holder (a draft's map): its blocks are not copied.
    void savePrimaryJsonDebounced(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                                  QString noteId, PaneContext pane = {});
    // Records the save without a debounce (documents too large to write at every pause): it is
    // written 2 s after the first save still unwritten (or after the minimum gap), or by a flush.
    void cachePrimaryJsonPending(json::Object docMap, std::shared_ptr<NoteEntry> entry, QString noteId,
                                 PaneContext pane = {});
    void cachePrimaryJsonPending(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                                 QString noteId, PaneContext pane = {});
    bool hasPendingPrimaryJson(const QString& noteId) const;
    // Whether a save of the note is pending or being written.
    bool isNoteBusy(const QString& noteId) const;
    // Whether the note's last write here (or the repeat of it that was skipped) was of this
    // document with this metadata. False when this service wrote nothing of the note yet.
    bool isLastWritten(const QString& noteId, const json::Object& docMap, const NoteMeta& meta) const;
    // How many documents of the note landed from writers other than the editors' saves (whole
    // documents, batches, the API's edits, migrations): an editor that opened the note at one
    // count holds an older body once it grows.
    quint64 outsideWrites(const QString& noteId) const { return outsideWrites_.value(noteId); }
    void countOutsideWrite(const QString& noteId) { ++outsideWrites_[noteId]; }
    // Sync replaced the note's file: the read cache and the repeat check forget it (it counts as
    // an outside write). The document this service last wrote or read of it stays the base that
    // a save still on its way is taken onto the new file from: a save never lands over a file
    // that moved on under it, its edits are merged in (a block changed on both sides keeps the
    // save's version and the stored file is kept as a conflict copy first).
    void storedReplaced(const QString& noteId);
    // Writes the note's pending save now, ignoring the minimum gap. The write's error
    // reaches the caller (the save stays pending and is tried again).
    QCoro::Task<void> flushPrimaryJson(QString noteId);
    // flushPrimaryJson after the flushes in flight have ended: a flush holds the save outside the
    // pending ones while it runs and puts it back when its write fails.
    QCoro::Task<void> settlePrimaryJson(QString noteId);
    // Writes every pending save now and waits for writes in flight; false when a write failed.
    QCoro::Task<bool> flushAllPrimaryJson();
    // Waits for note creations, flushes all, then asks every other window to flush
    // ("flush_primary_json", at most 2 s each). Never fails.
    QCoro::Task<void> flushAllPrimaryJsonBarrier();
    // Ends once the document writes running now (saves and whole documents) have ended: the
    // vault's close waits for them before the service goes.
    QCoro::Task<void> settleDocumentWrites() const;
    // A save not written yet, as the whole primary document it would write (the vault's lock
    // seals it; the unlock gives it back).
    struct UnwrittenSave {
        QString noteId;
        json::Object document;
    };
    // Ends once no flush runs: one that fails has put its save back as pending by then.
    QCoro::Task<void> settleFlushes();
    // Every pending save leaves the service, its timer stopped and its cached document gone.
    std::vector<UnwrittenSave> takeUnwrittenSaves();
    // The save is pending again, its document cached for the note's next load, and its write
    // tried after the minimum gap (and again after each failure, as any save).
    void restoreUnwrittenSave(UnwrittenSave save);
    // A whole primary document (another window's save, a metadata change), written as the
    // editor's save of its body and meta would be: same hash, cache, index record and event.
    // False when the content was unchanged.
    QCoro::Task<bool> writePrimaryDocument(QString noteId, json::Object document);
    // A legacy note's first primary document, sealed on a worker under the store's
    // noteDekForWrite, written as it is: its record's updated time is the write's, the cache
    // and the "note changed" listeners are told. False, and nothing written, when the note got
    // a primary document meanwhile (an editor's save). The caller saves the index.
    QCoro::Task<bool> writeMigratedDocument(QString noteId, std::shared_ptr<const json::Object> document,
                                            QString sealed);

    // ---- reads and caches ----

    // Cached for 5 s after a write or read; else from the store. Nothing on any failure.
    QCoro::Task<std::optional<json::Object>> tryReadPrimaryJson(QString noteId,
                                                                std::optional<QString> npPassword = std::nullopt);
    // The same document shared with the cache, not copied (null on any failure).
    QCoro::Task<std::shared_ptr<const json::Object>> tryReadPrimaryJsonShared(QString noteId,
                                                                            std::optional<QString> npPassword = std::nullopt);
    // The same read, telling "no document" from "a document that does not read". An unreadable
    // file gets its damaged copy before this returns.
    QCoro::Task<StoredNoteRead> readPrimaryJsonChecked(QString noteId, std::optional<QString> npPassword = std::nullopt);
    // A legacy note's text from its legacy file (not cached), read the same way.
    QCoro::Task<StoredNoteRead> readLegacyNoteChecked(QString noteId, std::optional<QString> npPassword = std::nullopt);
    // A primary document that read but cannot be opened (no body): its file is set aside as
    // one that does not decrypt would be, and the same answer given.
    StoredNoteRead setAsideUnreadablePrimary(const QString& noteId, const QString& reason);
    bool primaryJsonExists(const QString& noteId) const;
    // The read cache's copy while it is fresh; never reads the store.
    std::optional<json::Object> cachedPrimaryJson(const QString& noteId) {
        return cache_->fresh(noteId, Clock::current().nowMs());
    }
    bool refreshPrimaryJsonCacheTtl(const QString& noteId);
    void eagerCachePendingPrimaryJson(const QString& noteId);
    void clearPrimaryJsonCache(const QString& noteId);
    void clearAllPrimaryJsonCache();
    void cleanupDebounceState(const QString& noteId);
    void clearAllDebounceMetadata();

    // ---- legacy note text and the index record ----

    // Plain tags migrate through this vault's tag service.
    std::unique_ptr<NoteEntry> parseNote(const QString& file, const QString& text) const;
    // The note's tags named by this vault's tags.
    QString serialize(const NoteMeta& meta, const QString& body) const;
    quint64 computeFingerprint(const NoteEntry& entry) const;
    // Writes the entry's metadata into its index record, stamping its update time when its
    // fingerprint changed since the last saveNote. False (nothing written) for a masked entry.
    QCoro::Task<bool> saveNote(std::shared_ptr<NoteEntry> entry);
    // Whether an edit of the note is not on disk yet: a save of its document pending, being
    // written or kept after a failure, or metadata of the entry that its index record does not
    // hold. The entry's own dirty flag only says that something changed since it was last saved
    // here; a note whose record another writer brought up to date asks nothing.
    bool hasUnwrittenChanges(const NoteEntry& entry) const;

    // ---- trash ----

    // Each holds the note's write queue; the derived index follows (dropped at once from
    // trash and delete, taken in again after its debounce on restore). moveToTrash writes a
    // pending save of the note first and is refused when that write fails.
    QCoro::Task<void> moveToTrash(QString noteId);
    QCoro::Task<void> restoreFromTrash(QString noteId);
    // Deletes the note's files, history and record for good.
    QCoro::Task<void> deleteForever(QString noteId);
    // Ends once the trash moves, restores and deletions running now have ended (the vault's
    // close waits for them: each resumes into this service).
    QCoro::Task<void> settleTrashWork() const;

    // ---- drafts ----

    QCoro::Task<void> saveDraftPayloadJson(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt);
    QCoro::Task<std::optional<QString>> tryReadDraftPayloadJson(std::shared_ptr<NoteEntry> entry, bool decrypt,
                                                                std::optional<QString> npPassword = std::nullopt);
    void deleteDraft(const NoteEntry& entry) { drafts_.deleteDraft(entry); }
    bool isDraftMatchingBase(const QString& draftJson, const NoteEntry& entry) const {
        return NoteDrafts::isDraftMatchingBase(draftJson, entry, tagNames_);
    }
    QString computeBaseMarkdownHash(const NoteEntry& entry) const { return NoteDrafts::computeBaseMarkdownHash(entry, tagNames_); }
    NoteDrafts& drafts() { return drafts_; }

    // ---- note operations of outside clients ----

    QCoro::Task<json::Object> apiCreateNote(std::optional<QString> content, std::optional<QStringList> tagNames,
                                            std::optional<QString> title, ApiCreateOptions options = {});
    QCoro::Task<json::Object> apiCreateNoteBatch(json::Array items, MarkdownToBlocks::WikiResolver resolveWikiLink = {});
    // Edits and deletes of a note with a pending or running editor save are refused
    // (StateError); they go through the note's write queue otherwise.
    QCoro::Task<void> apiDeleteNote(QString noteId);
    QCoro::Task<void> apiPrependToNote(QString content, QString noteId, MarkdownToBlocks::WikiResolver resolveWikiLink = {});
    QCoro::Task<void> apiAppendToNote(QString content, QString noteId, MarkdownToBlocks::WikiResolver resolveWikiLink = {});
    QCoro::Task<void> apiReplaceContent(QString content, QString noteId,
                                        MarkdownToBlocks::WikiResolver resolveWikiLink = {});

    // Where committed writes are reported (the vault session numbers and announces them).
    void setChangeSink(NoteChangeSink sink) { changes_ = std::move(sink); }
    // Where the end of each pending save's write is told: no error for one written or found
    // unchanged, the reason for one that failed or was not written (it stays pending).
    using WriteOutcomeSink = std::function<void(const QString& noteId, const std::optional<QString>& error)>;
    void setWriteOutcomeSink(WriteOutcomeSink sink) { outcomes_ = std::move(sink); }
    // Reports a committed write of the note (also used by the outside clients' operations).
    void publish(NoteChangeKind kind, const QString& noteId, std::shared_ptr<const json::Object> document = nullptr);

    // The queue that keeps every write of one note in order (editor saves and outside edits).
    AsyncMutex& writeQueue(const QString& noteId);

    // The change hash of a save: SHA-256 of the document map's JSON and the meta signature.
    static QString changeHash(const json::Object& docMap, const NoteMeta& meta);
    static QString metaSignature(const NoteMeta& meta);

    // Test access: empties every state (timers stopped, pending saves dropped).
    void resetForTesting();
    int writesDone() const { return writes_; }

private:

    enum class FlushOutcome { noPending, disabled, deferred, written, skipped, failed };
    struct Pending {
        std::shared_ptr<const json::Object> docMap;  // never null
        std::shared_ptr<NoteEntry> entry;
        PaneContext pane;
        quint64 seq = 0;
        qint64 sinceMs = 0;  // when the first save still unwritten was taken in
    };

    void recordPending(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry, const QString& noteId,
                       PaneContext pane);
    void startTimer(const QString& noteId, qint64 delayMs, bool bypassMinGap);
    // Starts the note's save timer for its pending save: after the debounce (when asked for),
    // at the latest at its maximum wait, never inside the minimum gap.
    void scheduleWrite(const QString& noteId, bool debounce);
    void stopTimer(const QString& noteId);
    // Runs one flush tracked as a write in flight; completes with its error, if any.
    Completion<void> startTrackedFlush(const QString& noteId, bool bypassMinGap, std::optional<bool> enabledOverride);
    QCoro::Task<void> runTrackedFlush(QString noteId, bool bypassMinGap, std::optional<bool> enabledOverride,
                                      quint64 key, Completion<void> done);
    QCoro::Task<FlushOutcome> flushOne(QString noteId, bool bypassMinGap, std::optional<bool> enabledOverride,
                                       std::exception_ptr* error);
    QCoro::Task<bool> writeNow(std::shared_ptr<const json::Object> docMap, std::shared_ptr<NoteEntry> entry,
                               QString noteId);
    void keepFailedSave(const QString& noteId, Pending pending);
    // Under the note's write queue: the save taken onto a stored file that moved on since this
    // service last wrote or read it; none when it did not.
    QCoro::Task<std::optional<NoteRebase>> rebaseIfStoredMoved(std::shared_ptr<EncryptedRepo> repo, QString noteId,
                                                               std::shared_ptr<const json::Object> docMap);
    static bool readPrimaryJsonEnabled();

    std::map<QString, std::unique_ptr<Timer>> timers_;
    QHash<QString, Pending> pending_;
    QHash<QString, qint64> lastWriteMs_;
    QHash<QString, QString> lastHash_;
    QHash<QString, QString> lastFingerprints_;  // note file path -> fingerprint text
    QHash<QString, int> failures_;
    QHash<QString, int> writing_;  // note id -> writes running
    InFlight documentWrites_;
    // Shared so that a read still on its way when the service goes has a cache to put into.
    std::shared_ptr<NoteDocumentCache> cache_ = std::make_shared<NoteDocumentCache>();
    std::map<quint64, Completion<void>> inflight_;
    InFlight trashWork_;
    quint64 nextFlushKey_ = 1;
    quint64 nextSeq_ = 1;
    // The sequence number of each note's newest document taken in: a failed write of an older
    // one never comes back as pending once a newer one was taken in (and maybe written).
    QHash<QString, quint64> newestSeq_;
    QHash<QString, std::shared_ptr<AsyncMutex>> writeQueues_;
    QHash<QString, quint64> outsideWrites_;
    // Shared, as the cache: a read still on its way when the service goes records into it.
    std::shared_ptr<StoredStamps> stored_ = std::make_shared<StoredStamps>();
    int writes_ = 0;

    Parts parts_;
    // The names of this vault's tags, for the tag lists its index records hold.
    ServiceTagNames tagNames_{parts_.tags};
    NoteDrafts drafts_;
    std::unique_ptr<NoteApiOperations> api_;
    NoteChangeSink changes_;
    WriteOutcomeSink outcomes_;
};

}  // namespace skerrow
