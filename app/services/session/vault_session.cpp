#include "services/session/vault_session.h"

#include "config/s.h"
#include "core/ai/topics/ai_topic_service.h"
#include "core/cache/image_lru_cache.h"
#include "core/derived/derived_service.h"
#include "core/history/note_history_service.h"
#include "core/migration/migration_service.h"
#include "core/secure_temp_manager.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/user_sticker_image.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/notes/file_service.h"
#include "services/notes/ink_stroke_store.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_resolver.h"
#include "services/notes/note_service.h"
#include "services/session/embedding_index.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_history_hooks.h"
#include "services/session/note_migration.h"
#include "services/session/open_notes.h"
#include "services/reminders/reminder_history_service.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/session/store_status_hooks.h"
#include "services/session/vault_derived_index.h"
#include "services/thumbnails/note_thumbnail_service.h"
#include "services/store/crypto_core.h"
#include "utils/bounded_wait.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "core/template_library.h"
#include "utils/owned_coroutine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <vector>

namespace skerrow {

namespace {

QCoro::Task<void> writeTagBlob(std::weak_ptr<EncryptedRepo> weak, QString blobKey, QByteArray bytes) {
    const std::shared_ptr<EncryptedRepo> store = weak.lock();
    if (!store) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    co_await store->writeVaultBlob(std::move(blobKey), std::move(bytes));
}

// The tag documents that hold what notes say, as vault blobs under "derived/" (the vault's
// keys; a device's own state, which sync leaves alone).
TagSealedStore sealedTagStore(std::weak_ptr<EncryptedRepo> weak) {
    TagSealedStore sealed;
    const auto blobKey = [](const QString& key) { return QStringLiteral("derived/") + key; };
    sealed.path = [weak, blobKey](QString key) {
        const std::shared_ptr<EncryptedRepo> store = weak.lock();
        return store ? QDir(store->rootPath()).filePath(blobKey(key) + QStringLiteral(".enc.json")) : QString();
    };
    sealed.read = [weak, blobKey](QString key) -> std::optional<QByteArray> {
        const std::shared_ptr<EncryptedRepo> store = weak.lock();
        if (!store) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
        const QString file = QDir(store->rootPath()).filePath(blobKey(key) + QStringLiteral(".enc.json"));
        if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink()) return std::nullopt;
        std::optional<QByteArray> bytes = store->readVaultBlob(blobKey(key));
        if (!bytes) throw FormatError(QStringLiteral("%1 does not open with the vault's keys").arg(blobKey(key)));
        return bytes;
    };
    sealed.write = [weak, blobKey](QString key, QByteArray bytes) {
        return writeTagBlob(weak, blobKey(key), std::move(bytes));
    };
    return sealed;
}

const QString kTag = QStringLiteral("VaultSession");

VaultSession* currentSession = nullptr;

// Parts whose work outlived the close limits: they live on so that work never runs into freed
// objects (a disk that hangs for minutes; the process ends soon after).
std::vector<std::shared_ptr<void>>& keptAlive() {
    static std::vector<std::shared_ptr<void>> parts;
    return parts;
}

// Holds a closed session's parts until the event loop frees them. Owned by the application, so
// parts whose turn never came (the loop ended first) go with the application's children rather
// than with the undelivered event, whose deletion runs under Qt's posted-event lock: freeing
// objects there asks for that lock again and hangs the exit.
class RetiredParts final : public QObject {
public:
    RetiredParts(QObject* owner, std::vector<std::shared_ptr<void>> parts) : QObject(owner), parts_(std::move(parts)) {}

private:
    std::vector<std::shared_ptr<void>> parts_;
};

// Holds the service in its frame until the checkpoints running now have ended.
QCoro::Task<void> holdUntilCheckpointsEnd(std::shared_ptr<NoteHistoryService> history) {
    Q_UNUSED(history);
    co_await awaitCheckpointsInFlight();
}

template <typename T>
void keepAlive(std::unique_ptr<T>& part) {
    if (part) keptAlive().push_back(std::shared_ptr<T>(part.release()));
}

// Drawings are read and written through this session's store; the note passwords entered in
// this session open them.
InkStrokeStore::Options inkOptions(std::weak_ptr<EncryptedRepo> weakStore, FileService* files) {
    InkStrokeStore::Options o;
    auto store = [weakStore] {
        std::shared_ptr<EncryptedRepo> s = weakStore.lock();
        if (!s)
            throw StateError(ErrorCode::locked,
                             localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
        return s;
    };
    o.read = [store](QString noteId, QString name, std::optional<QString> np) {
        return store()->readAttachment(std::move(noteId), std::move(name), std::move(np));
    };
    o.write = ownedCoroutine([store](QString noteId, QString name, QByteArray bytes) -> QCoro::Task<void> {
        auto s = store();
        co_await s->saveAttachment(std::move(bytes), std::move(noteId), std::move(name));
    });
    o.hasNotePassword = ownedCoroutine([store](QString noteId) -> QCoro::Task<bool> { co_return store()->hasNotePassword(noteId); });
    o.getNotePassword = [files](const QString& noteId) { return files->getCachedNpPassword(noteId); };
    return o;
}

QCoro::Task<void> runUpkeep(NoteHistoryService& history, std::shared_ptr<EncryptedRepo> store, Completion<void> done) {
    try {
        const int purged = co_await runHistoryUpkeep(history, std::move(store));
        if (purged > 0)
            log::info(QStringLiteral("History"), QStringLiteral("purged %1 orphan history dirs").arg(purged));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("History"), QStringLiteral("maintenance failed: ") + errorText(e));
    }
    done.complete();
}

QCoro::Task<void> flushNotes(NoteService* notes) {
    co_await notes->flushAllPrimaryJsonBarrier();
    // Whole documents written meanwhile (link upkeep after a rename writes many at once). The
    // last one's end resumes this inside its own unwinding: a turn of the event loop lets it
    // unwind before anything here goes on.
    co_await notes->settleDocumentWrites();
    co_await yieldToEventLoop();
    co_await notes->settleTrashWork();
    co_await notes->drafts().settle();
}

QCoro::Task<void> settleWrites(NoteService* notes) {
    co_await notes->settleDocumentWrites();
    co_await yieldToEventLoop();  // the last write's end resumes this inside its own unwinding
}

QCoro::Task<void> flushTags(TagServiceV2* tags) { co_await tags->flushSaves(); }

// The topic cache lives in the vault's encrypted blob; its tags are the tag service's names.
topics::AiTopicService::Hooks topicHooks(std::weak_ptr<EncryptedRepo> weakStore, QString vaultPath, TagNames& names) {
    topics::AiTopicService::Hooks h;
    const QString key = topics::AiTopicService::kBlobKey;
    h.readBlob = [weakStore, key]() -> std::optional<QByteArray> {
        std::shared_ptr<EncryptedRepo> store = weakStore.lock();
        if (!store) return std::nullopt;
        return store->readVaultBlob(key);
    };
    h.blobPresent = [vaultPath, key] { return QFileInfo::exists(QDir(vaultPath).filePath(key + QStringLiteral(".enc.json"))); };
    h.writeBlob = ownedCoroutine([weakStore, key](QByteArray bytes) -> QCoro::Task<void> {
        std::shared_ptr<EncryptedRepo> store = weakStore.lock();
        if (!store) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
        co_await store->writeVaultBlob(key, std::move(bytes));
    });
    h.tagsOf = [names = &names](const NoteEntry& note) {
        return note.meta.tagsV2 ? note.meta.tags(*names) : note.meta.legacyTags();
    };
    return h;
}

QCoro::Task<void> flushInk(InkStrokeStore* ink) {
    const bool ok = co_await ink->flushAll();
    if (!ok) log::error(kTag, QStringLiteral("Some drawings could not be saved before the vault closed"));
}

// Holds the session until the load ends: close() waits for it before the index goes.
QCoro::Task<void> startDerivedIndex(std::shared_ptr<VaultSession> session, Completion<void> done) {
    try {
        co_await VaultDerivedIndex::initDerivedServices(*session, session->storeShared(), false);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Loading the derived index failed: ") + errorText(e));
    }
    done.complete();
}

QCoro::Task<void> awaitDone(Completion<void> done) { co_await done; }

QCoro::Task<void> awaitHistory(Completion<void> upkeep) {
    co_await awaitCheckpointsInFlight();
    co_await upkeep;
    co_await awaitCheckpointsInFlight();  // none start after the notes drained, but be sure
}

// Closing, a rebuild in flight is stopped rather than awaited (a large vault takes seconds):
// it writes nothing and runs again at the next opening. Locking keeps the vault open, so its
// rebuild goes on.
QCoro::Task<void> flushDerived(DerivedService* derived, bool closing) {
    if (closing) derived->stopRebuilds();
    co_await derived->flushPending();
}

QCoro::Task<void> flushStore(std::shared_ptr<EncryptedRepo> store) {
    co_await store->flushResourceRegistry();
    co_await store->settleIndexSaves();
}

QCoro::Task<void> closeInto(std::shared_ptr<VaultSession> session, VaultSession::CloseLimits limits,
                            std::shared_ptr<std::optional<VaultSession::CloseReport>> out,
                            std::shared_ptr<QEventLoop> loop) {
    *out = co_await session->close(limits);
    loop->quit();
}

QCoro::Task<void> writeStickerCopy(std::shared_ptr<EncryptedRepo> store, QString sha256, QByteArray bytes) {
    if (!store) throw StateError(QStringLiteral("no vault open"));
    auto writing = store->writeDecorationBlob(std::move(sha256), std::move(bytes));
    co_await std::move(writing);
}

}  // namespace

// What this vault answers its sticker pictures while it is open: note passwords and the
// stickers' copies; nothing once it has closed.
struct VaultSession::StickerAnswers {
    static UserStickerVault of(std::weak_ptr<VaultSession> weak) {
        UserStickerVault vault;
        vault.noteLocked = [weak](const QString& noteId) -> std::optional<bool> {
            const std::shared_ptr<VaultSession> s = weak.lock();
            if (!s || !s->store_ || !s->files_) return std::nullopt;
            return s->store_->hasNotePassword(noteId) && !s->files_->getCachedNpPassword(noteId);
        };
        vault.readDecorationBlob = [weak](const QString& sha) -> std::optional<QByteArray> {
            const std::shared_ptr<VaultSession> s = weak.lock();
            if (!s || !s->store_) return std::nullopt;
            return s->store_->readDecorationBlob(sha);
        };
        vault.writeDecorationBlob = [weak](QString sha, QByteArray bytes) {
            const std::shared_ptr<VaultSession> s = weak.lock();
            return writeStickerCopy(s ? s->store_ : nullptr, std::move(sha), std::move(bytes));
        };
        return vault;
    }
};

// Note saves the lock could not write: each document sealed under a key of its own, kept only
// wrapped under the master key, which the lock forgets.
struct VaultSession::KeptSaves {
    struct Sealed {
        QString noteId;
        crypto::Wrapped key;
        QString document;  // SecretBox JSON of the primary document
    };
    std::vector<Sealed> saves;
};

ReminderStore& VaultSession::reminders() const { return reminderServices_->store(); }

ReminderHistoryService& VaultSession::reminderHistory() const { return reminderServices_->history(); }

NoteThumbnailService& VaultSession::thumbnails() {
    // A card asking after the close: its parts are gone.
    if (!store_ || !tags_) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    if (!thumbnails_)
        thumbnails_ = std::make_unique<NoteThumbnailService>(NoteThumbnailService::Parts{
            *store_, *files_, *ink_, *tags_, [this](NoteChangeListener l) { return subscribeNoteChanged(std::move(l)); },
            [this](int id) { unsubscribeNoteChanged(id); }});
    return *thumbnails_;
}

VaultSession::VaultSession()
    : reminderServices_(std::make_unique<ReminderServices>()),
      migration_(std::make_shared<MigrationService>()),
      noteMigration_(std::make_unique<NoteMigration>()),
      templates_(std::make_unique<TemplateLibrary>()),
      tempFiles_(std::make_shared<SecureTempManager>()) {}

VaultSession::~VaultSession() {
    // A session dropped without close(): nothing can be awaited here, so nothing is; its tag
    // service at least no longer answers the note model's tag names.
    if (currentSession == this) {
        unbindAll();
        currentSession = nullptr;
    }
    // A checkpoint still writing goes on in its history service: the service lives until the
    // checkpoints end (what they still need of the vault is gone, which they log).
    if (state_ == State::open && history_ && checkpointsInFlight() > 0) {
        auto holding = holdUntilCheckpointsEnd(std::shared_ptr<NoteHistoryService>(history_.release()));
        Q_UNUSED(holding);
    }
}

VaultSession* VaultSession::current() { return currentSession; }

bool VaultSession::isCurrent() const { return currentSession == this; }

std::shared_ptr<VaultSession> VaultSession::currentShared() {
    return currentSession ? currentSession->shared_from_this() : nullptr;
}

VaultSession& VaultSession::require() {
    if (!currentSession)
        throw StateError(ErrorCode::locked,
                         localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
    return *currentSession;
}

void VaultSession::step(const QString& name) const {
    log::info(kTag, name);
    if (onStep_) onStep_(name);
}

QCoro::Task<std::shared_ptr<VaultSession>> VaultSession::open(Options options) {
    if (currentSession && !options.replaceCurrent)
        throw StateError(QStringLiteral("A vault session is open (%1); close it before opening another")
                             .arg(currentSession->vaultPath()));
    std::shared_ptr<VaultSession> session(new VaultSession());
    session->vaultPath_ = options.vaultPath;
    session->onStep_ = options.onStep;
    try {
        co_await session->start(std::move(options));
    } catch (...) {
        session->stopAll(false);
        throw;
    }
    co_return session;
}

void VaultSession::bindAll() {
    tagNames_.setService(tags_.get());
}

void VaultSession::unbindAll() {
    tagNames_.setService(nullptr);
}

QCoro::Task<void> VaultSession::start(Options options) {
    // The store first: nothing of the session exists for a vault that does not unlock.
    step(QStringLiteral("start:store"));
    EncryptedRepo::AtomicWrite write =
        options.atomicWrite ? options.atomicWrite : EncryptedRepo::fileAtomicWriteMakingFolder();
    auto store = std::make_shared<EncryptedRepo>(std::move(options.passwordPrompt), std::move(write));
    if (options.agreeToStartEmptyIndex) store->agreeToStartEmptyIndex();
    co_await store->init(options.vaultPath);
    if (currentSession && options.replaceCurrent) {
        // The new vault has unlocked: only now does the open one go, everything of it awaited.
        std::shared_ptr<VaultSession> previous = currentSession->shared_from_this();
        if (options.beforeReplacing) co_await options.beforeReplacing();
        co_await previous->close();
    }
    if (currentSession)  // another session opened while this one waited for its password
        throw StateError(QStringLiteral("A vault session is open (%1); close it before opening another")
                             .arg(currentSession->vaultPath()));
    store_ = store;
    started_ << QStringLiteral("store");
    // Reading the index freed its decrypted and parsed copies; the list is built next.
    releaseFreedMemoryNow();

    // Every service object is made now, empty, and the tag names bound to this vault's tag
    // service; each is started in its turn below.
    images_ = std::make_unique<ImageLruCache>();
    files_ = std::make_unique<FileService>(images_.get());
    creation_ = std::make_unique<NoteCreationService>(store_);
    tags_ = std::make_unique<TagServiceV2>();
    notes_ = std::make_unique<NoteService>(NoteService::Parts{store_, creation_.get(), tags_.get()});
    resolver_ = std::make_unique<NoteResolver>();
    derived_ = std::make_unique<DerivedService>();
    history_ = std::make_unique<NoteHistoryService>();
    ink_ = std::make_unique<InkStrokeStore>(inkOptions(store_, files_.get()));
    topics_ = std::make_unique<topics::AiTopicService>(topicHooks(store_, options.vaultPath, tagNames_));
    knowledge_ = std::make_shared<KnowledgeService>();
    catalogue_ = std::make_unique<NoteCatalogue>(*this);
    embeddings_ = std::make_shared<EmbeddingIndex>(*this);
    openNotes_ = std::make_unique<OpenNotes>(*this);
    UserStickerImages& machinePictures = UserStickerImages::instance();
    stickerPictures_ = std::make_unique<UserStickerImages>(MaterialLibraryService::instance(),
                                                           StickerAnswers::of(weak_from_this()), machinePictures.shelf());
    currentSession = this;
    bindAll();
    installStoreStatusHooks(
        migration_,
        [weak = weak_from_this()] {
            auto self = weak.lock();
            std::shared_ptr<EncryptedRepo> store = self ? self->store_ : nullptr;
            if (!store)
                throw StateError(ErrorCode::locked,
                                 localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
            return store;
        },
        [weak = weak_from_this()](const QString& noteId) {
            auto self = weak.lock();
            return self && self->files_ && self->files_->getCachedNpPassword(noteId).has_value();
        });

    step(QStringLiteral("start:images"));
    started_ << QStringLiteral("images");

    step(QStringLiteral("start:files"));
    files_->injectRepo(store_);
    started_ << QStringLiteral("files");

    step(QStringLiteral("start:notes"));
    std::weak_ptr<VaultSession> weak = weak_from_this();
    NoteChangeSink sink = [weak](NoteChangeKind kind, const QString& noteId, std::shared_ptr<const json::Object> doc) {
        if (auto self = weak.lock()) self->noteChanged(kind, noteId, std::move(doc));
    };
    notes_->setChangeSink(sink);
    creation_->setChangeSink(sink);
    started_ << QStringLiteral("notes");

    step(QStringLiteral("start:open-notes"));
    openNotes_->start();
    started_ << QStringLiteral("open-notes");

    step(QStringLiteral("start:tags"));
    tags_->setSealedStore(sealedTagStore(store_));
    co_await tags_->loadForVault(vaultPath_);
    started_ << QStringLiteral("tags");
    topics_->load();

    step(QStringLiteral("start:derived"));
    if (options.derivedIndex == DerivedIndexStart::awaited || options.derivedIndex == DerivedIndexStart::off)
        derivedStart_.complete();
    if (options.derivedIndex == DerivedIndexStart::afterList) {
        derivedWaiting_ = true;
        QTimer::singleShot(kDerivedIndexLatestMs, [weak = weak_from_this()] {
            if (auto s = weak.lock()) s->beginDerivedIndex();
        });
    } else if (options.derivedIndex == DerivedIndexStart::awaited) {
        co_await VaultDerivedIndex::initDerivedServices(*this, store_, true);
    } else if (options.derivedIndex == DerivedIndexStart::background) {
        // The stored index (tens of megabytes in a large vault) loads while the list shows; notes
        // written meanwhile are newer than their entries and refreshed when it is in.
        startDerivedIndex(shared_from_this(), derivedStart_);
    }
    started_ << QStringLiteral("derived");

    // Loads in the background; searches and related notes wait for it.
    step(QStringLiteral("start:embeddings"));
    embeddings_->start();
    started_ << QStringLiteral("embeddings");

    // Empty until the first scan of the note list rebuilds it; stopped before the store goes.
    step(QStringLiteral("start:knowledge"));
    started_ << QStringLiteral("knowledge");

    step(QStringLiteral("start:history"));
    history_->setVault(std::make_shared<StoreHistoryVault>(weak_from_this()));
    runUpkeep(*history_, store_, upkeep_);  // runs on by itself; close() waits for it
    started_ << QStringLiteral("history");

    step(QStringLiteral("start:ink"));
    started_ << QStringLiteral("ink");

    indexFollower_ = subscribeNoteChanged([this](const NoteChange& change) {
        followInIndexAndHistory(change);
        // A write re-arms its note's reminder timer itself, whoever made it.
        if (reminderServices_->notesArmed())
            reminderServices_->followNote(change, store_->findRecord(change.noteId), Clock::current().nowMs());
        if (state_ == State::open || state_ == State::closing) embeddings_->follow(change);
    });
    state_ = State::open;
}

int VaultSession::subscribeNoteChanged(NoteChangeListener listener) {
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void VaultSession::unsubscribeNoteChanged(int id) { listeners_.erase(id); }

int VaultSession::subscribeClosing(std::function<void()> listener) {
    const int id = nextListener_++;
    closingListeners_.emplace(id, std::move(listener));
    return id;
}

void VaultSession::unsubscribeClosing(int id) { closingListeners_.erase(id); }

void VaultSession::tellClosing() {
    // A listener may unsubscribe itself or another while told.
    const std::map<int, std::function<void()>> told = closingListeners_;
    for (const auto& [id, listener] : told)
        if (closingListeners_.contains(id)) listener();
    // No note reminder fires behind a lock, whichever window armed them.
    reminderServices_->disarmNotes();
}

void VaultSession::beginDerivedIndex() {
    if (!derivedWaiting_ || !isOpen()) return;
    derivedWaiting_ = false;
    log::info(kTag, QStringLiteral("The derived index's load begins"));
    startDerivedIndex(shared_from_this(), derivedStart_);
}

void VaultSession::noteChanged(NoteChangeKind kind, const QString& noteId,
                               std::shared_ptr<const json::Object> document) {
    const NoteChange change{noteId, ++revision_, kind, std::move(document)};
    // A copy: a listener may subscribe or unsubscribe while it is told.
    const std::map<int, NoteChangeListener> listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(change);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("A note change listener"), e);
        }
    }
}

void VaultSession::followInIndexAndHistory(const NoteChange& change) {
    if (state_ != State::open && state_ != State::closing) return;
    const bool hasDocument = change.document != nullptr;
    if (derived_->isInitialized()) {
        switch (change.kind) {
            case NoteChangeKind::written:
            case NoteChangeKind::created:
            case NoteChangeKind::imported:
            case NoteChangeKind::synced: {
                std::optional<json::Object> indexDoc =
                    hasDocument ? VaultDerivedIndex::indexDocumentOf(*this, *store_, change.noteId, *change.document)
                                : std::nullopt;
                derived_->updateNoteDebounced(
                    change.noteId, indexDoc ? std::make_shared<const json::Object>(std::move(*indexDoc)) : nullptr);
                break;
            }
            case NoteChangeKind::metadata:
            case NoteChangeKind::password:
            case NoteChangeKind::restored:
                derived_->updateNoteDebounced(change.noteId);
                break;
            case NoteChangeKind::trashed:
            case NoteChangeKind::deleted:
            case NoteChangeKind::purged:
                derived_->removeNote(change.noteId);  // saves at once; runs on by itself, never fails
                break;
        }
    }
    if (change.kind == NoteChangeKind::written && hasDocument) checkpointAfterWrite(*this, change.noteId, change.document);
}

QCoro::Task<VaultSession::CloseReport> VaultSession::close(CloseLimits limits) {
    if (closing_) co_return co_await *closing_;
    if (state_ != State::open) co_return CloseReport{};
    closing_.emplace();
    Completion<CloseReport> done = *closing_;
    auto keep = shared_from_this();
    tellClosing();
    CloseReport report = co_await runClose(limits);
    done.complete(report);
    co_return report;
}

QCoro::Task<VaultSession::CloseReport> VaultSession::runClose(CloseLimits limits) {
    state_ = State::closing;
    // A run of the embedding index stops at its next note now, not once the saves have drained.
    if (embeddings_) embeddings_->cancelIndexing();
    if (kept_)  // the window asks before it closes a locked vault that holds them
        log::error(
            kTag,
            QStringLiteral("closing with the unsaved text of %1 notes sealed at the lock").arg(kept_->saves.size()));
    kept_.reset();
    CloseReport report = co_await drain(limits, true);
    // A note write that began while the rest drained (a pane gone with its window hands its
    // text in) ends before the parts it writes through go.
    const bool notesSettled = co_await waitAtMost(settleWrites(notes_.get()), limits.restMs, QStringLiteral("Note saves"));
    if (!notesSettled && !report.unfinished.contains(QStringLiteral("notes")))
        report.unfinished << QStringLiteral("notes");
    stopAll(!report.complete());
    co_return report;
}

QCoro::Task<VaultSession::CloseReport> VaultSession::drain(CloseLimits limits, bool closing) {
    CloseReport report;
    checkpointsAwaited_ = false;
    // First everything pending, in the order in which one kind of work starts the next:
    // note saves raise index updates and checkpoints.
    step(QStringLiteral("drain:notes"));
    if (!co_await waitAtMost(flushNotes(notes_.get()), limits.noteSavesMs, QStringLiteral("Note saves")))
        report.unfinished << QStringLiteral("notes");
    step(QStringLiteral("drain:tags"));
    if (!co_await waitAtMost(flushTags(tags_.get()), limits.restMs, QStringLiteral("Tag saves")))
        report.unfinished << QStringLiteral("tags");
    step(QStringLiteral("drain:ink"));
    if (!co_await waitAtMost(flushInk(ink_.get()), limits.restMs, QStringLiteral("Drawing saves")))
        report.unfinished << QStringLiteral("ink");
    step(QStringLiteral("drain:topics"));
    if (!co_await waitAtMost(topics_->settle(), limits.restMs, QStringLiteral("Topic cache saves")))
        report.unfinished << QStringLiteral("topics");
    step(QStringLiteral("drain:history"));
    checkpointsAwaited_ = true;  // a checkpoint started after this would outlive the wait
    if (!co_await waitAtMost(awaitHistory(upkeep_), limits.restMs, QStringLiteral("History checkpoints")))
        report.unfinished << QStringLiteral("history");
    step(QStringLiteral("drain:derived"));
    if (derivedWaiting_) {  // never begun: nothing to wait for
        derivedWaiting_ = false;
        derivedStart_.complete();
    }
    if (!derivedStart_.isDone()) {
        const bool loaded =
            co_await waitAtMost(awaitDone(derivedStart_), limits.restMs, QStringLiteral("The derived index's load"));
        if (!loaded) report.unfinished << QStringLiteral("derived");
    }
    if (derived_->isInitialized()) {
        const bool saved = co_await waitAtMost(flushDerived(derived_.get(), closing), limits.restMs,
                                               QStringLiteral("The derived index's save"));
        if (!saved) report.unfinished << QStringLiteral("derived");
    }
    step(QStringLiteral("drain:embeddings"));
    if (!co_await waitAtMost(embeddings_->drain(), limits.restMs, QStringLiteral("The embedding index's save")))
        report.unfinished << QStringLiteral("embeddings");
    step(QStringLiteral("drain:store"));
    if (!co_await waitAtMost(flushStore(store_), limits.restMs, QStringLiteral("The resource registry and index saves")))
        report.unfinished << QStringLiteral("store");
    co_return report;
}

QCoro::Task<VaultSession::CloseReport> VaultSession::lock(CloseLimits limits) {
    if (state_ != State::open) co_return CloseReport{};
    const std::shared_ptr<VaultSession> keep = shared_from_this();
    tellClosing();
    // What an earlier lock sealed and no unlock gave back is written (or sealed) with the rest.
    restoreKeptSaves();
    CloseReport report = co_await drain(limits, false);
    if (state_ != State::open) co_return report;
    // A note write that outlived the drain ends first: what it could not write is sealed below.
    co_await notes_->settleFlushes();
    if (state_ != State::open) co_return report;
    step(QStringLiteral("lock"));
    sealUnwrittenSaves();
    report.keptUnsaved = keptUnsaved();
    // Nothing decrypted stays behind the lock screen; the keys go last.
    notes_->clearAllPrimaryJsonCache();
    images_->clear();
    thumbnails_.reset();  // its pictures of the notes, and any drawing still on its way
    files_->clearAllNotePasswords();
    tempFiles_->cleanupAll();
    store_->lock();
    co_return report;
}

void VaultSession::sealUnwrittenSaves() {
    const std::optional<crypto::SecretKey>& master = store_->masterKey();
    if (!master) return;  // never unlocked since the last lock: nothing could be taken in to write
    for (NoteService::UnwrittenSave& save : notes_->takeUnwrittenSaves()) {
        const crypto::SecretKey key(crypto::randBytes(crypto::kKeyBytes));
        KeptSaves::Sealed sealed{save.noteId, crypto::wrapDek(*master, key.bytes()),
                                 crypto::encryptTextWithDek(key, json::write(save.document))};
        if (!kept_) kept_ = std::make_unique<KeptSaves>();
        // The newer document of a note replaces one an earlier lock kept.
        std::erase_if(kept_->saves, [&](const KeptSaves::Sealed& s) { return s.noteId == sealed.noteId; });
        kept_->saves.push_back(std::move(sealed));
        log::error(kTag, QStringLiteral("the unsaved text of %1 is kept sealed until the unlock").arg(save.noteId));
    }
}

QStringList VaultSession::keptUnsaved() const {
    QStringList ids;
    if (kept_)
        for (const KeptSaves::Sealed& s : kept_->saves) ids << s.noteId;
    return ids;
}

QStringList VaultSession::restoreKeptSaves() {
    QStringList restored;
    if (!kept_ || state_ != State::open || !store_->masterKey()) return restored;
    const crypto::SecretKey master = *store_->masterKey();
    std::vector<KeptSaves::Sealed> left;
    for (KeptSaves::Sealed& sealed : kept_->saves) {
        try {
            const crypto::SecretKey key = crypto::unwrapDek(master, sealed.key);
            json::Value document = json::parse(crypto::decryptTextWithDek(key, sealed.document));
            if (!document.is_object()) throw FormatError(QStringLiteral("not a note document"));
            notes_->restoreUnwrittenSave({sealed.noteId, std::move(document.get_object())});
            restored << sealed.noteId;
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("the unsaved text of %1 kept at the lock does not open: %2")
                                 .arg(sealed.noteId, errorText(e)));
            left.push_back(std::move(sealed));
        }
    }
    kept_->saves = std::move(left);
    if (kept_->saves.empty()) kept_.reset();
    return restored;
}

void VaultSession::discardKeptSaves() {
    if (!kept_) return;
    log::error(kTag,
               QStringLiteral("the unsaved text of %1 notes sealed at the lock is given up").arg(kept_->saves.size()));
    kept_.reset();
}

void VaultSession::stopAll(bool workStillRuns) {
    if (indexFollower_) unsubscribeNoteChanged(std::exchange(indexFollower_, 0));
    if (notes_) notes_->setChangeSink({});
    if (creation_) creation_->setChangeSink({});
    // Reverse order of start; the keys go with the store, last.
    for (auto it = started_.crbegin(); it != started_.crend(); ++it) {
        const QString& name = *it;
        if (name == QLatin1String("store")) continue;
        step(QStringLiteral("stop:") + name);
        if (name == QLatin1String("derived")) derived_->reset();
        if (name == QLatin1String("embeddings")) embeddings_->stop();
        if (name == QLatin1String("knowledge")) knowledge_->stop();
        if (name == QLatin1String("history")) history_->setVault(nullptr);
        if (name == QLatin1String("files")) files_->reset();
        if (name == QLatin1String("open-notes")) openNotes_->stop();
        if (name == QLatin1String("notes")) notes_->drafts().stop();
        if (name == QLatin1String("images")) images_->clear();
    }
    if (stickerPictures_) stickerPictures_->clear();
    // The tag service may outlive the session among the retired parts; a session that is no
    // longer the current one has not been unbound.
    tagNames_.setService(nullptr);
    if (currentSession == this) {
        unbindAll();
        currentSession = nullptr;
    }
    reminderServices_->disarmNotes();
    reminderServices_->stop();
    // Nothing decrypted outlives the session, whoever still holds its manager.
    tempFiles_->cleanupAll();
    if (workStillRuns) {
        keepAlive(ink_);
        keepAlive(history_);
        keepAlive(derived_);
        keepAlive(tags_);
        keepAlive(resolver_);
        keepAlive(creation_);
        keepAlive(notes_);
        keepAlive(files_);
        keepAlive(images_);
        keepAlive(catalogue_);
        keepAlive(openNotes_);
    }
    // Freed from the event loop, after the step that closed them has unwound: a coroutine that
    // resumed this close may still be on its way out of one of them.
    // The thumbnails hold the store, files, ink and tags by reference: they go before those, and
    // a picture still being made ends at its next step.
    thumbnails_.reset();
    std::vector<std::shared_ptr<void>> parts;
    auto hand = [&parts](auto& part) {
        if (part) parts.push_back(std::shared_ptr<void>(std::move(part)));
    };
    hand(openNotes_);
    hand(catalogue_);
    hand(knowledge_);
    hand(ink_);
    hand(history_);
    hand(derived_);
    hand(tags_);
    hand(resolver_);
    hand(creation_);
    hand(notes_);
    hand(files_);
    hand(images_);
    if (auto* app = QCoreApplication::instance()) {
        auto* retired = new RetiredParts(app, std::move(parts));
        QMetaObject::invokeMethod(
            retired, [retired] { delete retired; }, Qt::QueuedConnection);
    } else {
        parts.clear();
    }
    if (started_.contains(QStringLiteral("store"))) {
        step(QStringLiteral("stop:store"));
        // Work that outlived the limits keeps the keys it needs; they go with the store when it ends.
        if (!workStillRuns) store_->lock();
    }
    store_.reset();
    started_.clear();
    state_ = State::closed;
}

bool VaultSession::holdsStore(const std::shared_ptr<EncryptedRepo>& store) const {
    return store && files_ && files_->hasRepo() && files_->repoShared() == store;
}

bool VaultSession::closeBeforeQuit(CloseLimits limits) {
    if (state_ != State::open && !closing_) return true;
    auto out = std::make_shared<std::optional<CloseReport>>();
    // Shared with the close, which may outlive this call when the last guard below fires.
    auto loop = std::make_shared<QEventLoop>();
    closeInto(shared_from_this(), limits, out, loop);
    if (!*out) {
        // A last guard past the limits of the steps themselves.
        QTimer::singleShot(int(limits.noteSavesMs + 5 * limits.restMs + 1000), loop.get(), &QEventLoop::quit);
        loop->exec();
    }
    if (!*out) {
        log::error(kTag, QStringLiteral("The vault did not close before quitting"));
        return false;
    }
    return (*out)->complete();
}

}  // namespace skerrow
