#include "services/explorer/note_list_engine.h"

#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/reference_preview.h"
#include "services/notes/file_service.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_resolver.h"
#include "services/notes/note_service.h"
#include "services/session/knowledge_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/reminders/reminder_store.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/heap_trim.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QDir>

namespace skerrow::explorer {

namespace {

const EntryList& emptyList() {
    static const EntryList none;
    return none;
}

// Binds the reminder store to the vault when it is not ready for it (the vault's services bind
// it too, after the first scan).
QCoro::Task<void> prepareReminderStore(std::weak_ptr<VaultSession> weakSession) {
    std::shared_ptr<VaultSession> s = weakSession.lock();
    if (!s || !s->isOpen()) co_return;
    ReminderStore& reminders = s->reminders();
    const QString folder = QDir(s->vaultPath()).filePath(QStringLiteral("reminders"));
    if (reminders.isReady() && reminders.folder() == folder) co_return;
    co_await reminders.init(s->vaultPath(), s->storeShared());
    log::info(QStringLiteral("Scan"), QStringLiteral("ReminderStore lazy-init: %1 reminders").arg(reminders.count()));
}

// The link rebuild reads every note once: what it read is handed back to the system after it.
QCoro::Task<void> rebuildLinksThenTrim(KnowledgeService& knowledge, KnowledgeService::Sources sources) {
    co_await knowledge.rebuildIndex(std::move(sources));
    releaseFreedMemorySoon();
}

QCoro::Task<int> dropOrphanedRecords(std::weak_ptr<VaultSession> weakSession) {
    std::shared_ptr<VaultSession> s = weakSession.lock();
    if (!s || !s->isOpen()) co_return 0;
    co_return co_await s->notes().pruneOrphanedRecords();
}

// The links the derived index holds, once its load, check and any rebuild they started have
// ended; nothing when the session closed or it has no index.
QCoro::Task<std::optional<KnowledgeService::KnownLinks>> knownLinks(
    std::weak_ptr<VaultSession> weak, std::shared_ptr<const std::vector<KnowledgeService::NoteStamp>> stamps) {
    Completion<void> step;
    if (auto s = weak.lock(); s && s->isOpen())
        step = s->derivedIndexStarted();
    else
        co_return std::nullopt;
    co_await step;
    for (;;) {
        auto s = weak.lock();
        if (!s || !s->isOpen() || !s->derived().isInitialized()) co_return std::nullopt;
        if (!s->derived().isRebuilding())
            co_return KnowledgeService::linksFromDerivedIndex(s->derived().index(), *stamps);
        step = s->derived().rebuildEnded();
        s.reset();
        co_await step;
    }
}

// The list's notes for the wiki-link index.
KnowledgeService::Sources linkSources(const std::shared_ptr<VaultSession>& session, const EntryList& notes) {
    std::vector<KnowledgeService::NoteStamp> stamps;
    stamps.reserve(notes.size());
    for (const Entry& e : notes) stamps.push_back({e->id(), e->title(), e->meta.updatedMs.value_or(0)});
    return vaultLinkSources(session, std::move(stamps));
}

}  // namespace

KnowledgeService::Sources vaultLinkSources(const std::shared_ptr<VaultSession>& session,
                                           std::vector<KnowledgeService::NoteStamp> notes) {
    const std::weak_ptr<VaultSession> weak = session;
    KnowledgeService::Sources sources;
    sources.notes.reserve(notes.size());
    for (const KnowledgeService::NoteStamp& n : notes) sources.notes.emplace_back(n.id, n.title);
    auto stamps = std::make_shared<const std::vector<KnowledgeService::NoteStamp>>(std::move(notes));
    sources.knownLinks = [weak, stamps]() { return knownLinks(weak, stamps); };
    sources.readPrimaryJson = ownedCoroutine([weak](QString noteId,
                                     std::optional<QString> password) -> QCoro::Task<std::optional<json::Object>> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) co_return std::nullopt;
        std::shared_ptr<EncryptedRepo> store = s->storeShared();
        co_return co_await store->readPrimaryJson(std::move(noteId), std::move(password));
    });
    sources.readPlain = ownedCoroutine([weak](QString noteId, std::optional<QString> password) -> QCoro::Task<QString> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) throw StateError(QStringLiteral("The vault closed"));
        std::shared_ptr<EncryptedRepo> store = s->storeShared();
        co_return co_await store->readPlain(std::move(noteId), std::move(password));
    });
    // Here only the file is read and its key unwrapped; the worker decrypts.
    sources.sealedPrimary = ownedCoroutine([weak](QString noteId) -> QCoro::Task<std::optional<KnowledgeService::Sources::Sealed>> {
        std::shared_ptr<EncryptedRepo> store;
        if (auto s = weak.lock(); s && s->isOpen()) store = s->storeShared();
        if (!store) throw StateError(QStringLiteral("The vault closed"));
        std::optional<EncryptedRepo::SealedNoteText> sealed = co_await store->readSealedPrimary(std::move(noteId));
        if (!sealed) co_return std::nullopt;
        co_return KnowledgeService::Sources::Sealed{std::move(sealed->sealed), std::move(sealed->dek)};
    });
    sources.sealedLegacy = ownedCoroutine([weak](QString noteId) -> QCoro::Task<KnowledgeService::Sources::Sealed> {
        std::shared_ptr<EncryptedRepo> store;
        if (auto s = weak.lock(); s && s->isOpen()) store = s->storeShared();
        if (!store) throw StateError(QStringLiteral("The vault closed"));
        EncryptedRepo::SealedNoteText sealed = co_await store->readSealedLegacy(std::move(noteId));
        co_return KnowledgeService::Sources::Sealed{std::move(sealed.sealed), std::move(sealed.dek)};
    });
    sources.hasNotePassword = [weak](const QString& noteId) {
        auto s = weak.lock();
        return s && s->isOpen() && s->store().hasNotePassword(noteId);
    };
    sources.cachedNotePassword = [weak](const QString& noteId) -> std::optional<QString> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) return std::nullopt;
        return s->files().getCachedNpPassword(noteId);
    };
    return sources;
}


Entry restoreTarget(const EntryList& notes, const std::optional<NoteId>& current,
                    const std::optional<QString>& lastOpenedId) {
    if (current) {
        for (const Entry& e : notes)
            if (e->noteId() == *current) return nullptr;
    }
    if (notes.empty()) return nullptr;
    if (lastOpenedId && !current) {
        for (const Entry& e : notes) {
            if (e->id() != *lastOpenedId) continue;
            if (!e->meta.hasNp && !e->meta.hidden) return e;
            break;
        }
    }
    return notes.front();
}

NoteListEngine::NoteListEngine() : pins_(std::make_shared<PinOrderStore>()) {
    query_.addListener([this] { changed(); });
    search_.addListener([this] { changed(); });
}

NoteListEngine::~NoteListEngine() {
    *alive_ = false;
    detach();
}

void NoteListEngine::attach(std::shared_ptr<VaultSession> session, Hooks hooks) {
    detach();
    if (!session) return;
    session_ = session;
    query_.setTagNames(&session->tagNames());
    hooks_ = std::move(hooks);
    pins_ = std::make_shared<PinOrderStore>();
    pins_->setVaultDir(session->vaultPath());
    pins_->load();
    // Read on a worker: the store is held, not the session.
    sizes_.setReader([store = session->storeShared()](const NoteId& id) { return store->primaryJsonSize(id.toString()); });

    const std::weak_ptr<VaultSession> weakSession = session;
    NoteCatalog::Hooks catalogHooks;
    catalogHooks.syncRunning = hooks_.syncRunning;
    catalogHooks.pruneOrphans = [weakSession]() -> QCoro::Task<int> { return dropOrphanedRecords(weakSession); };
    catalogHooks.beforeList = [weakSession, flush = hooks_.flushEditors] {
        if (auto s = weakSession.lock(); s && s->isOpen()) s->noteService().clearAllPrimaryJsonCache();
        if (flush) flush();
    };
    catalogHooks.persisting = [weakSession] {
        auto s = weakSession.lock();
        return s && s->isOpen() ? s->creation().persistingRecords() : QList<IndexRecord>();
    };
    catalogHooks.styledTagIds = [weakSession] {
        QStringList ids;
        if (auto s = weakSession.lock(); s && s->isOpen())
            for (const auto& [id, style] : s->tags().tagStyles()) ids << id;
        return ids;
    };
    catalogHooks.tagsRebuilt = [weakSession](const NoteTagSets& sets) {
        auto s = weakSession.lock();
        if (!s || !s->isOpen()) return;
        s->tags().inferHierarchyFromNotes(sets);
        auto saving = s->tags().saveStyles();  // counted by the tag service until it ends
        Q_UNUSED(saving);
    };
    catalogHooks.tagNames = [weakSession]() -> std::shared_ptr<const TagNames> {
        const std::shared_ptr<VaultSession> s = weakSession.lock();
        return s ? std::shared_ptr<const TagNames>(s, &s->tagNames()) : nullptr;  // holds the session
    };
    catalogHooks.prepareReminders = [weakSession]() -> QCoro::Task<void> {
        return prepareReminderStore(weakSession);
    };
    catalogHooks.rebuildResolver = [weakSession](const EntryList& notes) {
        if (auto s = weakSession.lock(); s && s->isOpen()) s->resolver().rebuild(notes);
    };
    catalogHooks.rebuildLinks = [weakSession](const EntryList& notes) {
        auto s = weakSession.lock();
        if (!s || !s->isOpen()) return;
        auto rebuilding = rebuildLinksThenTrim(s->knowledge(), linkSources(s, notes));
        Q_UNUSED(rebuilding);  // runs on; the index tells its listeners when it is in place
    };
    catalog_ = NoteCatalog::create(session->storeShared(), session->vaultPath(), pins_, std::move(catalogHooks));
    catalogListener_ = catalog_->addListener([this] { changed(); });
    catalog_->installTagRewriter(session);

    search_.setFullTextSearch([weakSession](const QString& q, int limit) -> std::optional<std::vector<SearchResult>> {
        auto s = weakSession.lock();
        if (!s || !s->isOpen() || !s->derived().isInitialized()) return std::nullopt;
        return s->derived().searchNotes(q, limit);
    });
    // Any update of the derived index: the next read searches again.
    derivedUpdates_ = QObject::connect(&session->derived().updates(), &DerivedIndexEvents::updates,
                                       [this, alive = std::weak_ptr<bool>(alive_)](const DerivedIndexEvent&) {
                                           if (alive.expired()) return;
                                           search_.invalidateHits();
                                           // Only a search reads the index's hits: without one
                                           // the list stays as it is and is not drawn again
                                           // (at 10,000 notes that is the largest step after
                                           // every save).
                                           if (!query_.query().isEmpty()) changed();
                                       });
    progressListener_ = session->knowledge().addProgressListener([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) indexingChanged();
    });
    changed();
    indexingChanged();
}

QCoro::Task<void> NoteListEngine::rebuildLinkIndex() {
    if (!session_ || !session_->isOpen() || !catalog_) co_return;
    auto rebuilding = session_->knowledge().rebuildIndex(linkSources(session_, notes()));
    co_await std::move(rebuilding);
}

QCoro::Task<void> NoteListEngine::relinkNotes(QSet<QString> noteIds) {
    if (!session_ || !session_->isOpen() || !catalog_ || noteIds.isEmpty()) co_return;
    auto updating = session_->knowledge().updateNotes(linkSources(session_, notes()), std::move(noteIds));
    co_await std::move(updating);
}

void NoteListEngine::detach() {
    QObject::disconnect(derivedUpdates_);
    derivedUpdates_ = {};
    // A closed session's link index is gone or going; the listener's guard outlives the engine.
    if (session_ && progressListener_ && session_->isOpen()) session_->knowledge().removeProgressListener(progressListener_);
    progressListener_ = 0;
    if (catalog_) {
        catalog_->removeListener(catalogListener_);
        catalog_.reset();
    }
    search_.setFullTextSearch({});
    search_.clearSemantic();
    sizes_.setReader({});
    hooks_ = {};
    if (session_) {
        query_.setTagNames(nullptr);
        session_.reset();
        pins_ = std::make_shared<PinOrderStore>();
        changed();
        indexingChanged();
    }
}

QCoro::Task<void> NoteListEngine::scan() {
    std::shared_ptr<NoteCatalog> catalog = catalog_;
    if (!catalog) co_return;
    co_await catalog->scan();
    releaseFreedMemoryNow();  // before the list's first paint, not a second after it
    releaseFreedMemorySoon();
}

const EntryList& NoteListEngine::notes() const { return catalog_ ? catalog_->notes() : emptyList(); }

Entry NoteListEngine::find(const NoteId& id) const { return catalog_ ? catalog_->find(id) : nullptr; }

Entry NoteListEngine::find(const QString& noteId) const { return catalog_ ? catalog_->find(noteId) : nullptr; }

Entry NoteListEngine::openEntry(const NoteId& id) const {
    if (id.isEmpty()) return nullptr;
    if (session_ && session_->isOpen())
        if (Entry open = session_->openNotes().entry(id)) return open;
    return hooks_.openEntry ? hooks_.openEntry(id.toString()) : nullptr;
}

Entry NoteListEngine::openEntry(const QString& noteId) const {
    const std::optional<NoteId> id = NoteId::tryFrom(noteId);
    return id ? openEntry(*id) : nullptr;
}

const EntryList& NoteListEngine::filtered() {
    if (!catalog_) return emptyList();
    return query_.filtered(*catalog_, search_);
}

EntryList NoteListEngine::shown(const QDateTime& now) {
    if (!catalog_) return {};
    return *sharedShown(now);
}

std::shared_ptr<const EntryList> NoteListEngine::sharedShown(const QDateTime& now) {
    if (!catalog_) return std::make_shared<const EntryList>();
    return query_.sharedTitlesOrder(*catalog_, search_, now,
                                    query_.sortBy() == NoteSortBy::fileSize ? sizes_.sizer() : SizeOf{});
}

QCoro::Task<void> NoteListEngine::prepareSizeSort() {
    const EntryList notes = this->notes();
    const std::weak_ptr<bool> alive = alive_;
    co_await sizes_.warm(notes);
    if (!alive.expired()) changed();
}

QCoro::Task<std::optional<bool>> NoteListEngine::togglePin(NoteId noteId) {
    std::shared_ptr<NoteCatalog> catalog = catalog_;
    std::shared_ptr<VaultSession> session = session_;
    std::shared_ptr<PinOrderStore> pins = pins_;
    if (!catalog || !session) co_return std::nullopt;
    const Entry entry = catalog->find(noteId);
    if (!entry) co_return std::nullopt;
    const QString id = noteId.toString();
    const bool pinned = !entry->meta.pinned;
    const Entry open = openEntry(noteId);
    entry->meta.pinned = pinned;
    if (open) open->meta.pinned = pinned;
    catalog->touch();
    const bool orderChanged = pins->setPinned(noteId, pinned);
    try {
        if (orderChanged) co_await pins->save();
        notes::SetMetadataRequest request;
        request.noteId = id;
        request.pinned = pinned;
        co_await session->notes().setMetadata(std::move(request));
    } catch (...) {
        // The note keeps its flag: so do the list, the editor and the pin order.
        entry->meta.pinned = !pinned;
        if (open) open->meta.pinned = !pinned;
        if (orderChanged && pins->setPinned(noteId, !pinned)) {
            auto restoring = pins->save();
            Q_UNUSED(restoring);
        }
        catalog->resort();
        throw;
    }
    catalog->resort();
    co_return pinned;
}

QCoro::Task<bool> NoteListEngine::followEditor(NoteId id, bool pinToggled) {
    std::shared_ptr<NoteCatalog> catalog = catalog_;
    std::shared_ptr<PinOrderStore> pins = pins_;
    std::shared_ptr<VaultSession> session = session_;
    if (!catalog || !session || !session->isOpen() || id.isEmpty()) co_return false;
    // The note's one entry, shared by its tabs, panes and windows.
    const Entry open = session->openNotes().entry(id);
    const Entry listed = catalog->find(id.toString());
    if (!open || !listed) co_return false;
    if (listed != open) {
        // The list's entries are built from the index, not shared: the fields it draws are
        // taken from the open one until the index holds them.
        NoteMeta& to = listed->meta;
        const NoteMeta& from = open->meta;
        to.pinned = from.pinned;
        to.hidden = from.hidden;
        to.kind = from.kind;
        to.hasNp = from.hasNp;
        TagNames& names = session->tagNames();
        to.setTags(from.tags(names), names);
    }
    bool saveOrder = false;
    if (pinToggled) {
        saveOrder = pins->setPinned(listed->noteId(), listed->meta.pinned) || !listed->meta.pinned;
        catalog->resort();
    } else {
        catalog->touch();
    }
    listed->notifyListeners();
    if (saveOrder) co_await pins->save();
    co_return true;
}

bool NoteListEngine::switchToDimension(NavDimension dimension) {
    if (!explorer::switchToDimension(nav_, dimension)) return false;
    saveNavPrefs();
    changed();
    return true;
}

bool NoteListEngine::switchToListMode(ListMode mode) {
    if (!explorer::switchToListMode(nav_, mode)) return false;
    saveNavPrefs();
    changed();
    return true;
}

bool NoteListEngine::switchTagSubView(TagSubView view) {
    if (nav_.tagSubView == view) return false;
    nav_.tagSubView = view;
    changed();
    return true;
}

void NoteListEngine::navigateToTagInHierarchy(const QString& tagId) {
    ListQuery::Batch batch(query_);
    ListFilters f = query_.filters();
    f.tagFilter.clear();
    query_.setFilters(f);
    bool save = explorer::switchToDimension(nav_, NavDimension::tags) || nav_.activity != ActivityItem::tags;
    nav_.activity = ActivityItem::tags;
    nav_.tagSubView = TagSubView::hierarchy;
    // These modes are shown before the dimension is looked at, so they would hide the tree.
    if (nav_.listMode == ListMode::calendar || nav_.listMode == ListMode::dateTree || nav_.listMode == ListMode::agenda) {
        nav_.listMode = defaultModeFor(NavDimension::tags);
        nav_.modeByDimension[NavDimension::tags] = nav_.listMode;
        save = true;
    }
    const QString prefix = QStringLiteral("taggraph:");
    std::erase_if(nav_.expanded, [&](const auto& kv) { return kv.first.startsWith(prefix); });
    nav_.expanded[prefix + tagId] = true;
    if (session_ && session_->isOpen())
        for (const QString& id : session_->tags().graph().getEffectiveAncestors(tagId)) nav_.expanded[prefix + id] = true;
    if (save) saveNavPrefs();
    changed();
}

RestoreResult NoteListEngine::loadNavPrefs(const AppSettings& settings, const QString& today) {
    nav_.toolboxTab = int(settings.toolboxLastTab);
    RestoreResult result;
    if (const std::optional<json::Object> record = NavPrefsStore::load())
        result = restoreNavPrefs(nav_, *record, {settings.enableWelcomePanel, today});
    if (result.save) saveNavPrefs();
    changed();
    return result;
}

void NoteListEngine::saveNavPrefs() {
    if (navSaving_) {
        navSavePending_ = true;
        return;
    }
    navSaving_ = true;
    auto saving = [](NoteListEngine* self, std::weak_ptr<bool> alive) -> QCoro::Task<void> {
        do {
            self->navSavePending_ = false;
            co_await NavPrefsStore::save(navPrefsRecord(self->nav_));
            if (alive.expired()) co_return;
        } while (self->navSavePending_);
        self->navSaving_ = false;
    }(this, alive_);
    Q_UNUSED(saving);
}

void NoteListEngine::applySettings(const AppSettings& settings) {
    const SearchWeights weights{settings.searchWeightTitle, settings.searchWeightTag, settings.searchWeightBody,
                                settings.searchWeightPin};
    const SearchWeights& now = query_.weights();
    if (now.title != weights.title || now.tag != weights.tag || now.body != weights.body || now.pin != weights.pin)
        query_.setWeights(weights);
    semantic_ = SemanticSettings{settings.semanticPrecision, int(settings.semanticMaxResults),
                                 settings.semanticTitleBonus, settings.semanticBodyBonus};
}

QCoro::Task<void> NoteListEngine::executeSemanticSearch() {
    const std::weak_ptr<bool> alive = alive_;
    auto notesNow = [this, alive]() -> EntryList {
        if (alive.expired()) return {};
        return notes();
    };
    // Once the list is gone no text is the search text any more.
    auto currentText = [this, alive]() -> QString {
        if (alive.expired()) return QStringLiteral("\n");
        return query_.searchText();
    };
    co_await search_.runSemanticSearch(query_.searchText(), semantic_, std::move(notesNow), std::move(currentText));
}

QCoro::Task<int> NoteListEngine::applyDiscoveredTopic(QString tag, QStringList noteIds) {
    std::shared_ptr<VaultSession> session = session_;
    std::shared_ptr<NoteCatalog> catalog = catalog_;
    const QString name = tag.trimmed();
    if (!session || !catalog || name.isEmpty()) co_return 0;
    notes::RecordsRequest changes;
    changes.keepUpdatedTime = true;
    std::vector<std::pair<QString, QStringList>> tagged;
    for (const QString& id : noteIds) {
        const Entry e = catalog->find(id);
        if (!e) continue;
        QStringList tags = entryTags(*e, session->tagNames());
        if (tags.contains(name)) continue;
        tags << name;
        changes.changes.push_back({id, [tags](IndexRecord& r) { r.tags = tags; }});
        tagged.emplace_back(id, tags);
    }
    if (changes.changes.empty()) co_return 0;
    // Every note's new tags are stored before the rescan, which rebuilds the list from the index.
    co_await session->notes().updateRecords(std::move(changes));
    for (const auto& [id, tags] : tagged)
        if (const Entry open = openEntry(id)) open->meta.setTags(tags, session->tagNames());
    co_await catalog->scan();
    co_return int(tagged.size());
}

QCoro::Task<std::optional<QString>> NoteListEngine::previewReference(QString reference) {
    std::shared_ptr<VaultSession> session = session_;
    std::shared_ptr<NoteCatalog> catalog = catalog_;
    if (!session || !catalog) co_return std::nullopt;
    const std::weak_ptr<VaultSession> weak = session;
    ReferencePreview::Sources sources;
    sources.resolve = [weak](const QString& name) -> std::optional<QString> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) return std::nullopt;
        return s->resolver().resolveToId(name);
    };
    sources.entry = [catalog](const QString& noteId) { return catalog->find(noteId); };
    sources.tagsOf = [weak](const NoteEntry& note) {
        const std::shared_ptr<VaultSession> s = weak.lock();
        const ServiceTagNames ids;
        return entryTags(note, s ? s->tagNames() : static_cast<const TagNames&>(ids));
    };
    sources.readPrimaryJson = ownedCoroutine([weak](QString noteId,
                                     std::optional<QString> password) -> QCoro::Task<std::optional<json::Object>> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) co_return std::nullopt;
        std::shared_ptr<EncryptedRepo> store = s->storeShared();
        co_return co_await store->readPrimaryJson(std::move(noteId), std::move(password));
    });
    sources.readPlain = ownedCoroutine([weak](QString noteId) -> QCoro::Task<QString> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) co_return QString();
        std::shared_ptr<EncryptedRepo> store = s->storeShared();
        co_return co_await store->readPlain(std::move(noteId));
    });
    sources.cachedNotePassword = [weak](const QString& noteId) -> std::optional<QString> {
        auto s = weak.lock();
        if (!s || !s->isOpen()) return std::nullopt;
        return s->files().getCachedNpPassword(noteId);
    };
    const ReferencePreview preview(std::move(sources));
    co_return co_await preview.query(std::move(reference));
}

int NoteListEngine::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void NoteListEngine::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void NoteListEngine::changed() {
    const auto copy = listeners_;
    for (const auto& [id, l] : copy) l();
}

std::optional<std::pair<int, int>> NoteListEngine::indexing() const {
    if (!session_ || !session_->isOpen()) return std::nullopt;
    const std::optional<KnowledgeService::Progress> p = session_->knowledge().progress();
    if (!p) return std::nullopt;
    return std::pair<int, int>(p->done, p->total);
}

int NoteListEngine::addIndexingListener(Listener listener) {
    indexingListeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void NoteListEngine::removeIndexingListener(int id) {
    std::erase_if(indexingListeners_, [id](const auto& l) { return l.first == id; });
}

void NoteListEngine::indexingChanged() {
    const auto copy = indexingListeners_;
    for (const auto& [id, l] : copy) l();
}

}  // namespace skerrow::explorer
