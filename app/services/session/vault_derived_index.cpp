#include "services/session/vault_derived_index.h"

#include "core/derived/derived_service.h"
#include "core/document/doc_conversions.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/notes/file_service.h"
#include "services/notes/note_resolver.h"
#include "services/session/knowledge_service.h"
#include "services/session/vault_derived_journal.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DerivedService");

// Where the store keeps the vault blob of that key.
QString blobFile(const EncryptedRepo& repo, const QString& key) {
    return QDir(repo.rootPath()).filePath(key + QStringLiteral(".enc.json"));
}

using WeakSession = std::weak_ptr<VaultSession>;

// Wiki links point at the notes that the session's titles and aliases name.
docconv::NoteTitleLookup titlesOf(const VaultSession& session) {
    const NoteResolver* resolver = &session.resolver();
    return [resolver](const QString& title) { return resolver->resolveToId(title); };
}

bool isOpenStore(const WeakSession& session, const std::shared_ptr<EncryptedRepo>& repo) {
    const std::shared_ptr<VaultSession> s = session.lock();
    return s && s->holdsStore(repo);
}

void requireOpenStore(const WeakSession& session, const std::shared_ptr<EncryptedRepo>& repo) {
    if (!isOpenStore(session, repo)) throw StateError(ErrorCode::locked, QStringLiteral("FileService not initialized"));
}

// The stored bytes are UTF-8 JSON, handed over as they are: the index is tens of megabytes in a
// large vault, and a UTF-16 copy doubled the peak of its load.
QCoro::Task<std::optional<QByteArray>> readBlob(WeakSession session, std::shared_ptr<EncryptedRepo> repo, QString key) {
    requireOpenStore(session, repo);
    std::optional<QByteArray> bytes = co_await repo->readLargeVaultBlob(key);
    // A file that no key opens is a damaged index, not a missing one.
    if (!bytes && QFileInfo::exists(blobFile(*repo, key)))
        throw FormatError(QStringLiteral("The stored index does not open"));
    co_return bytes;
}

// The damaged index's file is kept beside it, under a name of its own, before the rebuild
// writes the new one over it.
void setAsideDamagedIndex(const EncryptedRepo& repo) {
    const QString path = blobFile(repo, DerivedService::kBlobKey);
    if (!QFileInfo::exists(path)) return;
    try {
        const QByteArray bytes = fileio::readAll(path);
        const QString stamp =
            QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs()).toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString copy = path + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFileInfo::exists(copy); ++n) copy = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
        fileio::writeNewFileSync(copy, bytes);
        log::error(kTag, QStringLiteral("The stored index did not read; kept as %1 and rebuilt").arg(QFileInfo(copy).fileName()));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Keeping the damaged stored index failed: ") + errorText(e));
    }
}

QCoro::Task<void> writeBlob(WeakSession session, std::shared_ptr<EncryptedRepo> repo, QString key, QByteArray utf8) {
    requireOpenStore(session, repo);
    co_await repo->writeVaultBlob(key, std::move(utf8));
}

// The derived index's change journal, read and written on a worker.
QCoro::Task<DerivedJournalRead> readJournal(WeakSession session, std::shared_ptr<EncryptedRepo> repo) {
    requireOpenStore(session, repo);
    const QString path = derivedjournal::pathOf(*repo);
    fileio::requireNoLinkBelow(repo->rootPath(), path);
    auto reading = [path, keys = derivedjournal::keysOf(*repo)] {
        return std::make_shared<DerivedJournalRead>(derivedjournal::read(path, keys));
    };
    const std::shared_ptr<DerivedJournalRead> read = co_await runInWorker(std::move(reading));
    co_return std::move(*read);
}

QCoro::Task<qint64> appendJournal(WeakSession session, std::shared_ptr<EncryptedRepo> repo, qint64 at, QByteArray record) {
    requireOpenStore(session, repo);
    const std::vector<crypto::SecretKey> keys = derivedjournal::keysOf(*repo);
    if (keys.empty()) throw StateError(ErrorCode::locked, QStringLiteral("The vault is locked"));
    const QString path = derivedjournal::pathOf(*repo);
    fileio::requireNoLinkBelow(repo->rootPath(), path);
    auto appending = [path, at, key = keys.front(), record = std::move(record)] {
        return derivedjournal::append(path, at, key, record);
    };
    co_return co_await runInWorker(std::move(appending));
}

QCoro::Task<void> dropJournal(WeakSession session, std::shared_ptr<EncryptedRepo> repo, bool keepAside) {
    requireOpenStore(session, repo);
    const QString path = derivedjournal::pathOf(*repo);
    fileio::requireNoLinkBelow(repo->rootPath(), path);
    derivedjournal::drop(path, keepAside);
    co_return;
}

// The records not trashed, read in place once the store is unlocked (list() asks for the
// password when it is not): a copy of every record was 33 MB at 100,000 notes, made while the
// derived index loads.
QCoro::Task<void> ensureListable(EncryptedRepo& repo) {
    if (!repo.masterKey()) co_await repo.list();
}

template <class Visit>
void forEachListed(const EncryptedRepo& repo, Visit visit) {
    for (const IndexRecord& r : repo.records())
        if (!r.trashed) visit(r);
}

QCoro::Task<QStringList> listNoteIds(WeakSession session, std::shared_ptr<EncryptedRepo> repo) {
    if (!isOpenStore(session, repo)) co_return QStringList();
    co_await ensureListable(*repo);
    QStringList ids;
    ids.reserve(repo->records().size());
    forEachListed(*repo, [&](const IndexRecord& r) { ids << r.id; });
    co_return ids;
}

// Each note's id and title, which the loaded derived index shares.
QCoro::Task<QStringList> listSharedTexts(WeakSession session, std::shared_ptr<EncryptedRepo> repo) {
    if (!isOpenStore(session, repo)) co_return QStringList();
    co_await ensureListable(*repo);
    QStringList texts;
    texts.reserve(repo->records().size() * 2);
    forEachListed(*repo, [&](const IndexRecord& r) { texts << r.id << r.title; });
    co_return texts;
}

// By the index's id table: a rebuild asks once or twice per note, and a walk of the records
// each time made the rebuild of a 50,000-note vault quadratic (minutes in string compares).
std::optional<IndexRecord> recordOf(const EncryptedRepo& repo, const QString& noteId) {
    return repo.findRecord(noteId);
}

// The id of the tag a record names, as NoteMeta::setTags would resolve it, but without
// creating a tag: the index only reads.
QString tagIdNamed(const TagServiceV2& service, const QString& name) {
    return service.isLoaded() ? service.findTagId(name).value_or(name) : name;
}

bool isText(const json::Object& o, std::string_view key, std::string_view value) {
    const json::Value* v = o.if_contains(key);
    return v && v->is_string() && v->get_string() == value;
}

// The record is what the note list and the tag rewrites change without writing the document:
// its title and its tags (the names of the note's public static tags) are the current ones,
// and so is its time of change. Tags the record does not hold (dynamic or private assignments
// of the document) stay as the document has them.
void adoptRecord(const VaultSession& session, json::Object& indexDoc, const json::Object* primaryDoc,
                 const IndexRecord& record) {
    json::Object& meta = indexDoc["meta"].as_object();
    if (!record.title.isEmpty()) meta["title"] = json::str(record.title);
    const std::optional<std::int64_t> updated = json::integerValue(meta["updated_at"]);
    meta["updated_at"] = std::max<std::int64_t>(updated.value_or(0), record.updated);

    ServiceTagNames names(&session.tags());
    QHash<QString, QString> shownAs;  // a name the record may hold -> the document's tag id
    QStringList unrecorded;
    const json::Object* docTags = primaryDoc ? json::optObject(*primaryDoc, "tags") : nullptr;
    const json::Value* assignments = docTags ? docTags->if_contains("assignments") : nullptr;
    if (assignments && assignments->is_array()) {
        for (const json::Value& v : assignments->get_array()) {
            const json::Value* id = v.is_object() ? v.get_object().if_contains("tag_id") : nullptr;
            if (!id || !id->is_string() || id->get_string().empty()) continue;
            const QString tagId = json::toQString(id->get_string());
            const json::Object& a = v.get_object();
            if (isText(a, "kind", "dynamic") || isText(a, "visibility", "private"))
                unrecorded << tagId;
            else if (const QString name = names.displayName(tagId); !shownAs.contains(name))
                shownAs.insert(name, tagId);
        }
    }
    json::Array ids;
    QSet<QString> seen;
    auto add = [&](const QString& id) {
        if (id.isEmpty() || seen.contains(id)) return;
        seen.insert(id);
        ids.emplace_back(json::str(id));
    };
    for (const QString& name : record.tags)
        if (!name.trimmed().isEmpty()) add(shownAs.contains(name) ? shownAs.value(name) : tagIdNamed(session.tags(), name));
    for (const QString& id : std::as_const(unrecorded)) add(id);
    json::Object tags;
    tags["tag_ids"] = std::move(ids);
    indexDoc["tags"] = std::move(tags);
}

// The rebuild's progress is the search bar's "Indexing": the link index waits for it.
QCoro::Task<void> rebuildShowingProgress(DerivedService& derived, std::weak_ptr<KnowledgeService> knowledge) {
    auto progress = [knowledge](int reached, int listed) {
        if (const auto k = knowledge.lock()) k->reportProgress(reached, listed);
    };
    co_await derived.rebuildAll(std::move(progress));
    if (const auto k = knowledge.lock()) k->endProgress();
}

}  // namespace

DerivedService::Callbacks VaultDerivedIndex::callbacksFor(VaultSession& session, std::shared_ptr<EncryptedRepo> repo) {
    const WeakSession weak = session.weak_from_this();
    DerivedService::Callbacks c;
    c.blobReader = [weak, repo](QString key) { return readBlob(weak, repo, std::move(key)); };
    c.blobWriter = [weak, repo](QString key, QByteArray utf8) {
        return writeBlob(weak, repo, std::move(key), std::move(utf8));
    };
    c.noteIdsLoader = [weak, repo] { return listNoteIds(weak, repo); };
    c.noteLoader = [weak, repo](QString noteId) { return loadIndexDocument(weak, repo, std::move(noteId)); };
    c.sharedTexts = [weak, repo] { return listSharedTexts(weak, repo); };
    c.journalReader = [weak, repo] { return readJournal(weak, repo); };
    c.journalAppender = [weak, repo](qint64 at, QByteArray record) {
        return appendJournal(weak, repo, at, std::move(record));
    };
    c.journalDrop = [weak, repo](bool keepAside) { return dropJournal(weak, repo, keepAside); };
    // The load's progress is the search bar's "Indexing" too: body search waits for it.
    c.loadProgress = [knowledge = session.knowledge().weak_from_this()](int reached, int total) {
        const auto k = knowledge.lock();
        if (!k) return;
        if (total < 0)
            k->endProgress();
        else
            k->reportProgress(reached, total);
    };
    return c;
}

QCoro::Task<std::optional<json::Object>> VaultDerivedIndex::loadIndexDocument(std::weak_ptr<VaultSession> session,
                                                                                std::shared_ptr<EncryptedRepo> repo,
                                                                                QString noteId) {
    if (!isOpenStore(session, repo)) co_return std::nullopt;
    // A trashed note is not searched or linked; neither is one the index does not know.
    std::optional<IndexRecord> record = recordOf(*repo, noteId);
    if (!record || record->trashed) co_return std::nullopt;
    try {
        if (repo->hasNotePassword(noteId)) co_return std::nullopt;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("NP guard failed for %1: %2 — skipping").arg(noteId, errorText(e)));
        co_return std::nullopt;
    }
    try {
        // From the store: notes just written reach the index with their document through the
        // session's "note changed" event, and a rebuild must not fill a read cache with the vault.
        std::optional<json::Object> doc;
        try {
            doc = co_await repo->readPrimaryJson(noteId);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Reading the primary document of ") + noteId, e);
        }
        json::Object indexDoc;
        if (!doc) {
            const QString text = co_await repo->readPlain(noteId);
            indexDoc = docconv::markdownToIndexJson(text);
        }
        // The record as it is now: the reads gave way to other work.
        const std::shared_ptr<VaultSession> open = session.lock();
        if (!open || !open->holdsStore(repo)) co_return std::nullopt;
        if (doc) indexDoc = docconv::primaryJsonToIndexJson(noteId, *doc, titlesOf(*open));
        record = recordOf(*repo, noteId);
        if (!record || record->trashed) co_return std::nullopt;
        adoptRecord(*open, indexDoc, doc ? &*doc : nullptr, *record);
        co_return indexDoc;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("noteLoader error for %1: %2").arg(noteId, errorText(e)));
    }
    co_return std::nullopt;
}

std::optional<json::Object> VaultDerivedIndex::indexDocumentOf(VaultSession& session, EncryptedRepo& repo,
                                                               const QString& noteId,
                                                               const json::Object& primaryDocument) {
    const std::optional<IndexRecord> record = recordOf(repo, noteId);
    if (!record || record->trashed) return std::nullopt;
    try {
        if (repo.hasNotePassword(noteId)) return std::nullopt;
        json::Object indexDoc = docconv::primaryJsonToIndexJson(noteId, primaryDocument, titlesOf(session));
        adoptRecord(session, indexDoc, &primaryDocument, *record);
        return indexDoc;
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Indexing the written document of ") + noteId, e);
        return std::nullopt;
    }
}

QCoro::Task<VaultDerivedIndex::Upkeep> VaultDerivedIndex::initDerivedServices(VaultSession& session,
                                                                                   std::shared_ptr<EncryptedRepo> repo,
                                                                                   bool waitForRebuild) {
    const WeakSession weak = session.weak_from_this();
    DerivedService& derived = session.derived();
    co_await derived.init(callbacksFor(session, repo));
    if (!isOpenStore(weak, repo)) co_return Upkeep::loaded;  // the session closed, or holds another store, meanwhile
    // The link views (an open note's footer, links tab and panel) read the derived index: they
    // follow a change of its links as the link index's own, a saved note's new links included.
    // A note saved with the links it had (most saves) leaves them as they are.
    auto seen = std::make_shared<QHash<QString, QStringList>>();
    QObject::connect(&derived.updates(), &DerivedIndexEvents::updates,
                     [knowledge = session.knowledge().weak_from_this(), index = &derived, seen](const DerivedIndexEvent& e) {
                         const auto k = knowledge.lock();
                         if (!k || k->stopped()) return;
                         switch (e.type) {
                         case DerivedIndexEventType::noteUpdated: {
                             QStringList links;
                             for (const BacklinkIndexEntry& l : index->index().getOutgoingLinksFrom(e.noteId))
                                 links << l.targetNoteId + QLatin1Char('#') + l.targetBlockId.value_or(QString());
                             const auto was = seen->constFind(e.noteId);
                             if (was != seen->cend() && *was == links) return;
                             seen->insert(e.noteId, links);
                             break;
                         }
                         case DerivedIndexEventType::noteRemoved: seen->remove(e.noteId); break;
                         case DerivedIndexEventType::rebuildCompleted: seen->clear(); break;
                         default: return;
                         }
                         k->notifyListeners();
                     });
    if (derived.storedIndexDamaged()) setAsideDamagedIndex(*repo);

    // The notes to index: not trashed, not locked by a note password.
    co_await ensureListable(*repo);
    QSet<QString> expected;
    forEachListed(*repo, [&](const IndexRecord& r) {
        if (!r.hasWrap("np")) expected.insert(r.id);
    });
    const DerivedIndex& index = derived.index();
    bool sameNotes = index.search.size() == expected.size();
    for (const auto& [noteId, entry] : index.search) sameNotes = sameNotes && expected.contains(noteId);

    // An index without link targets is kept when it holds exactly the notes to index: a vault
    // whose notes link nowhere would otherwise be rebuilt at every opening.
    if (index.search.isEmpty() || !sameNotes) {
        const std::weak_ptr<KnowledgeService> knowledge = session.knowledge().weak_from_this();
        if (waitForRebuild)
            co_await rebuildShowingProgress(derived, knowledge);
        else
            rebuildShowingProgress(derived, knowledge);  // runs on by itself; its failures are reported as events
        co_return Upkeep::rebuilding;
    }
    // Notes written after the index was last saved (the application ended within its save delay).
    QStringList stale;
    forEachListed(*repo, [&](const IndexRecord& r) {
        const SearchIndexEntry* entry = index.search.find(r.id);
        if (entry && r.updated > entry->updatedAt()) stale << r.id;
    });
    for (const QString& id : stale) {
        try {
            co_await derived.updateNote(id);
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("Refreshing ") + id, e);
        }
    }
    co_return stale.isEmpty() ? Upkeep::loaded : Upkeep::refreshed;
}

}  // namespace skerrow
