#pragma once

// The open vault: built when a vault opens, closed when it closes. It owns the vault's
// services and is the only thing that wires them together:
//
//   open   store (unlock) -> images -> files -> notes -> open notes -> tags -> derived -> history -> ink
//   close  drain: note saves (flush barrier) -> tag saves -> ink saves -> history checkpoints and upkeep
//          -> derived index (pending updates and its save; a rebuild in flight is stopped)
//          -> store (registry)
//          then stop in reverse: ink -> history -> derived -> tags -> open notes -> notes -> files -> images
//          -> store (its keys go last, with the store)
//
// The wiki-link index (knowledge()) is made with the other objects and goes with them; the note
// list rebuilds it. No per-vault service has an instance(): code is handed the session or one of
// its parts, so a second session after it starts from nothing (caches, indexes, note passwords).
// At most one session is open at a time; another opens only after the first has closed.
//
// Committed note writes arrive here as one "note changed" event (services/notes/note_change.h),
// numbered by a revision that only grows; the derived index and history checkpoints follow it.
// Note operations go through notes() (services/session/note_catalogue.h), the one door for them.
//
// Everything runs on the UI thread.

#include "core/tags/tag_names.h"
#include "services/notes/note_change.h"
#include "services/store/enc_store.h"
#include "utils/completion.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class DerivedService;
class EmbeddingIndex;
class FileService;
class ImageLruCache;
class InkStrokeStore;
class KnowledgeService;
class MigrationService;
class NoteCatalogue;
class NoteCreationService;
class NoteHistoryService;
class NoteMigration;
class NoteResolver;
class OpenNotes;
class NoteService;
class NoteThumbnailService;
class ReminderHistoryService;
class ReminderServices;
class ReminderStore;
class SecureTempManager;
class TagServiceV2;
class TemplateLibrary;
class UserStickerImages;
namespace topics {
class AiTopicService;
}

// Limits of VaultSession::close(): the note flush barrier (the quit path's 3 s), then each of
// the other drains.
struct VaultCloseLimits {
    qint64 noteSavesMs = 3000;
    qint64 restMs = 10000;
};

class VaultSession : public std::enable_shared_from_this<VaultSession> {
public:
    enum class DerivedIndexStart {
        background,  // bound and loaded; a rebuild, when one is needed, runs on by itself
        // Bound; the load begins on beginDerivedIndex() (the application: after the list's first
        // paint, so its parse does not add to that paint's memory and time), at the latest
        // kDerivedIndexLatestMs after open. Until then it is not ready, as while loading.
        afterList,
        awaited,     // a rebuild is awaited before open() completes (tools, tests that search)
        off,         // not bound (tools that never search)
    };

    struct Options {
        QString vaultPath;
        EncryptedRepo::PasswordPrompt passwordPrompt;
        EncryptedRepo::AtomicWrite atomicWrite;  // default: EncryptedRepo::fileAtomicWriteMakingFolder
        DerivedIndexStart derivedIndex = DerivedIndexStart::background;
        // Switching vaults: the new store is unlocked first, and only once it has unlocked is the
        // open session closed (awaited) and this one started. A refused or cancelled password
        // leaves the open session open and current. Without it, opening while a session is open
        // is refused.
        bool replaceCurrent = false;
        // With replaceCurrent: runs once the new store has unlocked, before the open session
        // closes (the window hands its open editors' content to that session first).
        std::function<QCoro::Task<void>()> beforeReplacing;
        // The user agreed that note files without any index start an empty one
        // (NotesWithoutIndexError otherwise).
        bool agreeToStartEmptyIndex = false;
        // Told the name of every start and stop step as it begins ("start:<step>", "drain:<what>",
        // "stop:<step>"); the same names go to the log.
        std::function<void(const QString& step)> onStep;
    };

    using CloseLimits = VaultCloseLimits;
    struct CloseReport {
        // Drains that ran out of time ("notes", "ink", "history", "derived", "store"). Their work
        // goes on by itself; the services it uses are kept alive for it.
        QStringList unfinished;
        // lock(): the notes whose writes kept failing; their text is kept sealed until the unlock.
        QStringList keptUnsaved;
        bool complete() const { return unfinished.isEmpty(); }
    };

    using NoteChangeListener = std::function<void(const NoteChange&)>;

    // Unlocks the vault and starts its services in order; the session is current once this
    // completes. StateError when another session is open (unless replaceCurrent). When unlocking
    // fails nothing changes; when a start step fails, whatever this session started is stopped
    // again, nothing stays current, and the error is passed on.
    static QCoro::Task<std::shared_ptr<VaultSession>> open(Options options);
    // The open session, or null.
    static VaultSession* current();
    static std::shared_ptr<VaultSession> currentShared();
    // StateError "No vault is open" without one.
    static VaultSession& require();

    ~VaultSession();
    VaultSession(const VaultSession&) = delete;
    VaultSession& operator=(const VaultSession&) = delete;

    // Awaits what is pending, then stops the services in reverse order and lets the store (and
    // its keys) go. Never fails; a second call waits for the first.
    QCoro::Task<CloseReport> close(CloseLimits limits = {});
    // The quit path, where nothing can await any more: close() in a nested event loop. True when
    // it completed with nothing unfinished.
    bool closeBeforeQuit(CloseLimits limits = {});
    bool isOpen() const { return state_ == State::open; }
    // Whether this is the open session: from the start of its services until they stop (while
    // closing too). What a screen was handed answers this instead of looking up the open one.
    bool isCurrent() const;
    // Whether a note written now may take a history checkpoint: while open, and while closing
    // until the close has begun to wait for the checkpoints in flight.
    bool takesCheckpoints() const { return state_ == State::open || (state_ == State::closing && !checkpointsAwaited_); }
    // Locks the open vault and keeps it open (auto-lock): what is pending is written first, as
    // close() drains it (within the same limits), and the note writes still running are waited
    // for; then the decrypted caches are emptied (note documents, images, note passwords, secure
    // temporary files) and the store forgets every key. The next operation that needs the keys
    // asks through the store's password prompt. A note save that could not be written is not
    // dropped: it is sealed in memory under a key of its own, kept only wrapped under the
    // master key, so nothing of it reads while the vault is locked (keptUnsaved()).
    QCoro::Task<CloseReport> lock(CloseLimits limits = {});
    // The notes whose unsaved text the lock keeps sealed.
    QStringList keptUnsaved() const;
    // Once the store is unlocked again: the sealed saves become pending note saves again (their
    // documents cached for the next load, their writes retried); the ids given back. Nothing
    // while the store is locked. A seal that does not open stays kept.
    QStringList restoreKeptSaves();
    // The user chose to go on without the sealed text (the vault closes while locked).
    void discardKeptSaves();

    QString vaultPath() const { return vaultPath_; }
    // Whether this session's file service holds the store: from the start until the files stop
    // at the close. The derived index's callbacks ask it before each read and write.
    bool holdsStore(const std::shared_ptr<EncryptedRepo>& store) const;
    EncryptedRepo& store() const { return *store_; }
    std::shared_ptr<EncryptedRepo> storeShared() const { return store_; }
    FileService& files() const { return *files_; }
    NoteService& noteService() const { return *notes_; }
    NoteCreationService& creation() const { return *creation_; }
    NoteResolver& resolver() const { return *resolver_; }
    DerivedService& derived() const { return *derived_; }
    // Done once the derived index's load and check at open have ended (a rebuild they start may
    // still run); done at once when the index is not loaded in the background.
    Completion<void> derivedIndexStarted() const { return derivedStart_; }
    // With DerivedIndexStart::afterList: begins the derived index's load once; nothing otherwise.
    void beginDerivedIndex();
    bool derivedIndexWaiting() const { return derivedWaiting_; }
    static constexpr int kDerivedIndexLatestMs = 5000;  // a vault whose list never paints rows
    NoteHistoryService& history() const { return *history_; }
    TagServiceV2& tags() const { return *tags_; }
    // The names of this vault's tags, for its notes' tag lists (ids stand for themselves once
    // the session has stopped).
    TagNames& tagNames() { return tagNames_; }
    InkStrokeStore& ink() const { return *ink_; }
    // The topic role of each note (rules, the user's choices, the AI's cached answers).
    topics::AiTopicService& topics() const { return *topics_; }
    ImageLruCache& images() const { return *images_; }
    // The wiki-link index of this vault's notes (the note list rebuilds it after each scan).
    KnowledgeService& knowledge() const { return *knowledge_; }
    // The vault's embedding index: search by meaning and related notes.
    EmbeddingIndex& embeddings() const { return *embeddings_; }
    std::shared_ptr<EmbeddingIndex> embeddingsShared() const { return embeddings_; }
    // The note operations (create, read, write, edit, trash, search, tag).
    NoteCatalogue& notes() const { return *catalogue_; }
    // The pictures of the notes' first pages for the card grid: made on first use, gone with the
    // session (its memory cache and work in flight too).
    NoteThumbnailService& thumbnails();
    // The notes open in the session's tabs, panes and windows: their shared entries and dirty flags.
    OpenNotes& openNotes() const { return *openNotes_; }
    // The vault's standalone reminders and reminder history: made with the session and gone with
    // it (never before it, so work that holds the session may await them), bound by the window's
    // reminder step and unbound at the close.
    ReminderServices& reminderServices() const { return *reminderServices_; }
    ReminderStore& reminders() const;
    ReminderHistoryService& reminderHistory() const;
    // How far the vault's notes are in the current note format (StateError once closed), and
    // its migration runs (one at a time in this vault). Made with the session, gone with it.
    MigrationService& migration() const { return *migration_; }
    NoteMigration& noteMigration() const { return *noteMigration_; }
    // The note templates: the user's root folder with the vault's own "templates" folder.
    TemplateLibrary& templates() const { return *templates_; }
    // The vault's decrypted copies on disk (opened attachments, staged pastes): its own folder,
    // emptied by lock() and close() and never touching another session's.
    SecureTempManager& tempFiles() const { return *tempFiles_; }
    std::shared_ptr<SecureTempManager> tempFilesShared() const { return tempFiles_; }
    // The user sticker pictures this vault's painters draw: the machine's library, then this
    // vault's copies (for its notes, under their passwords). Made with the session, gone with it.
    UserStickerImages& stickerPictures() const { return *stickerPictures_; }

    // The "note changed" event: listeners hear every committed write, in order, synchronously.
    int subscribeNoteChanged(NoteChangeListener listener);
    void unsubscribeNoteChanged(int id);
    // Told synchronously as lock() or close() begins, before anything drains, so that work waiting
    // on the user (an agent's approval) ends before the keys go.
    int subscribeClosing(std::function<void()> listener);
    void unsubscribeClosing(int id);
    // Tells them now: a window about to lock says so before it waits on its panes' writes.
    void tellClosing();
    // The revision of the last committed write (0 before the first).
    quint64 revision() const { return revision_; }

private:
    enum class State { starting, open, closing, closed };
    struct Parts;
    struct KeptSaves;
    struct StickerAnswers;

    VaultSession();
    QCoro::Task<void> start(Options options);
    void step(const QString& name) const;
    void bindAll();
    void unbindAll();
    void noteChanged(NoteChangeKind kind, const QString& noteId, std::shared_ptr<const json::Object> document);
    void followInIndexAndHistory(const NoteChange& change);
    QCoro::Task<CloseReport> runClose(CloseLimits limits);
    // closing: a derived index rebuild in flight is stopped (it runs again at the next opening).
    QCoro::Task<CloseReport> drain(CloseLimits limits, bool closing);
    // lock(): the note service's unwritten saves sealed into kept_.
    void sealUnwrittenSaves();
    // Stops in reverse order whatever started; keeps the parts alive when work still runs.
    void stopAll(bool workStillRuns);

    State state_ = State::starting;
    ServiceTagNames tagNames_;
    QString vaultPath_;
    std::function<void(const QString&)> onStep_;
    std::shared_ptr<EncryptedRepo> store_;
    std::unique_ptr<ImageLruCache> images_;
    std::unique_ptr<FileService> files_;
    std::unique_ptr<NoteService> notes_;
    std::unique_ptr<NoteCreationService> creation_;
    std::unique_ptr<NoteResolver> resolver_;
    std::unique_ptr<TagServiceV2> tags_;
    std::unique_ptr<DerivedService> derived_;
    std::unique_ptr<NoteHistoryService> history_;
    std::unique_ptr<InkStrokeStore> ink_;
    std::unique_ptr<topics::AiTopicService> topics_;
    std::shared_ptr<KnowledgeService> knowledge_;  // shared: a rebuild in flight holds it until it ends
    std::unique_ptr<NoteCatalogue> catalogue_;
    std::shared_ptr<EmbeddingIndex> embeddings_;
    std::unique_ptr<OpenNotes> openNotes_;
    std::unique_ptr<ReminderServices> reminderServices_;
    std::shared_ptr<MigrationService> migration_;  // shared: the diagnostic package asks it while it lives
    std::unique_ptr<NoteMigration> noteMigration_;
    std::unique_ptr<TemplateLibrary> templates_;
    std::shared_ptr<SecureTempManager> tempFiles_;  // shared: a paste in flight stages through it
    std::unique_ptr<UserStickerImages> stickerPictures_;
    QStringList started_;  // start steps that completed, in order
    Completion<void> upkeep_;  // history upkeep started at open
    Completion<void> derivedStart_;  // the derived index's load and check, begun at open
    bool derivedWaiting_ = false;    // afterList: the load has not begun yet

    quint64 revision_ = 0;
    std::map<int, NoteChangeListener> listeners_;
    std::map<int, std::function<void()>> closingListeners_;
    int nextListener_ = 1;
    int indexFollower_ = 0;

    std::unique_ptr<KeptSaves> kept_;  // sealed by lock() while a note write failed
    std::optional<Completion<CloseReport>> closing_;
    bool checkpointsAwaited_ = false;  // this drain waits for the checkpoints in flight
    std::unique_ptr<NoteThumbnailService> thumbnails_;  // last: goes first
};

}  // namespace skerrow
