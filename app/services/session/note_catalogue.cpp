#include "services/session/note_catalogue.h"

#include "core/derived/derived_service.h"
#include "core/tags/tag_names.h"
#include "models/note_id.h"
#include "models/primary_note_document.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QHash>
#include <QSet>

namespace skerrow {

NoteCatalogue::NoteCatalogue(VaultSession& session) : session_(session) {}

TagNames& NoteCatalogue::tagNames() const { return session_.tagNames(); }

std::optional<QString> NoteCatalogue::notePasswordFor(const QString& noteId, const std::optional<QString>& given) const {
    if (given) return given;
    return session_.files().getCachedNpPassword(noteId);
}

bool NoteCatalogue::hasNotePassword(const QString& noteId) const { return session_.store().hasNotePassword(noteId); }

bool NoteCatalogue::exists(const QString& noteId) const { return session_.store().primaryJsonExists(noteId); }

QCoro::Task<notes::CreateResult> NoteCatalogue::create(notes::CreateRequest request) {
    std::optional<QStringList> tags;
    if (!request.tagNames.isEmpty()) tags = request.tagNames;
    request.options.dialect = request.dialect;
    json::Object summary = co_await session_.noteService().apiCreateNote(std::move(request.markdown), std::move(tags),
                                                                         std::move(request.title), std::move(request.options));
    notes::CreateResult result{json::getString(summary, "id"), std::move(summary)};
    co_return result;
}

PreparedNote NoteCatalogue::prepareCreate(notes::CreateRequest request) {
    std::optional<QStringList> tags;
    if (!request.tagNames.isEmpty()) tags = request.tagNames;
    request.options.dialect = request.dialect;
    return session_.noteService().api().prepareNote(std::move(request.markdown), std::move(tags),
                                                    std::move(request.title), std::move(request.options));
}

QCoro::Task<notes::CreateResult> NoteCatalogue::persistCreated(PreparedNote prepared) {
    json::Object summary = co_await session_.noteService().api().persistPrepared(std::move(prepared));
    notes::CreateResult result{json::getString(summary, "id"), std::move(summary)};
    co_return result;
}

QCoro::Task<std::optional<json::Object>> NoteCatalogue::read(notes::ReadRequest request) {
    auto store = session_.storeShared();
    const std::optional<QString> password = notePasswordFor(request.noteId, request.notePassword);
    std::optional<json::Object> doc = co_await store->readPrimaryJson(request.noteId, password);
    co_return doc;
}

QCoro::Task<QString> NoteCatalogue::readPlain(notes::ReadRequest request) {
    auto store = session_.storeShared();
    const std::optional<QString> password = notePasswordFor(request.noteId, request.notePassword);
    QString text = co_await store->readPlain(request.noteId, password);
    co_return text;
}

QCoro::Task<bool> NoteCatalogue::writeDocument(notes::WriteDocumentRequest request) {
    const bool wrote = co_await session_.noteService().writePrimaryDocument(request.noteId, std::move(request.document));
    co_return wrote;
}

QCoro::Task<bool> NoteCatalogue::migrate(QString noteId, std::shared_ptr<const json::Object> document, QString sealed) {
    const bool wrote = co_await session_.noteService().writeMigratedDocument(std::move(noteId), std::move(document),
                                                                             std::move(sealed));
    co_return wrote;
}

QCoro::Task<void> NoteCatalogue::append(notes::EditRequest request) {
    co_await session_.noteService().apiAppendToNote(std::move(request.markdown), std::move(request.noteId),
                                                    std::move(request.resolveWikiLink));
}

QCoro::Task<void> NoteCatalogue::prepend(notes::EditRequest request) {
    co_await session_.noteService().apiPrependToNote(std::move(request.markdown), std::move(request.noteId),
                                                     std::move(request.resolveWikiLink));
}

QCoro::Task<void> NoteCatalogue::replace(notes::EditRequest request) {
    co_await session_.noteService().apiReplaceContent(std::move(request.markdown), std::move(request.noteId),
                                                      std::move(request.resolveWikiLink));
}

QCoro::Task<void> NoteCatalogue::rewriteMeta(QString noteId, std::optional<QString> notePassword,
                                             std::function<void(NoteMeta&)> change) {
    // The editor's save of the note goes first, waiting or already being written, so that this
    // change is made on top of its text: a document read before it lands would put the old
    // text back, and the save landing after this write would put the old metadata back.
    NoteService& service = session_.noteService();
    std::optional<json::Object> doc;
    for (int turn = 0;; ++turn) {
        co_await service.settlePrimaryJson(noteId);
        notes::ReadRequest request{noteId, notePassword};
        doc = co_await read(std::move(request));
        // A save that came while the document was read is written and read again (a few turns
        // at most: a typist does not stop for a pin).
        if (!service.isNoteBusy(noteId) || turn >= 2) break;
    }
    if (!doc) throw StateError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId);
    NoteMeta meta = noteMetaFromPrimaryDocument(*doc);
    adoptIndexTags(meta, session_.store().findRecord(noteId), session_.tagNames());
    change(meta);
    json::Object body;
    if (const json::Object* existing = json::optObject(*doc, "doc")) body = *existing;
    NoteEntry entry(QString(), std::move(meta), QString());
    json::Object rebuilt = buildPrimaryDocument(noteId, entry, body);
    co_await service.writePrimaryDocument(noteId, std::move(rebuilt));
}

QCoro::Task<void> NoteCatalogue::setMetadata(notes::SetMetadataRequest request) {
    auto change = [request](NoteMeta& meta) {
        if (request.title) meta.title = *request.title;
        if (request.pinned) meta.pinned = *request.pinned;
        if (request.hidden) meta.hidden = *request.hidden;
        if (request.aliases) meta.aliases = *request.aliases;
        if (request.aiTopic) meta.aiTopic = *request.aiTopic;
    };
    co_await rewriteMeta(request.noteId, request.notePassword, change);
}

QCoro::Task<void> NoteCatalogue::tag(notes::TagRequest request) {
    QStringList names;
    for (const QString& name : request.tagNames)
        if (!name.trimmed().isEmpty()) names << name.trimmed();
    auto change = [names, tagNames = &session_.tagNames()](NoteMeta& meta) { meta.setTags(names, *tagNames); };
    co_await rewriteMeta(request.noteId, request.notePassword, change);
}

QCoro::Task<void> NoteCatalogue::trash(QString noteId) { co_await session_.noteService().moveToTrash(std::move(noteId)); }

QCoro::Task<void> NoteCatalogue::restore(QString noteId) {
    co_await session_.noteService().restoreFromTrash(std::move(noteId));
}

QCoro::Task<void> NoteCatalogue::deleteForever(QString noteId) {
    co_await session_.noteService().deleteForever(std::move(noteId));
}

QCoro::Task<StoredNoteRead> NoteCatalogue::readChecked(notes::ReadRequest request) {
    const std::optional<QString> password = notePasswordFor(request.noteId, request.notePassword);
    StoredNoteRead read = co_await session_.noteService().readPrimaryJsonChecked(request.noteId, password);
    co_return read;
}

QCoro::Task<StoredNoteRead> NoteCatalogue::readLegacyChecked(notes::ReadRequest request) {
    const std::optional<QString> password = notePasswordFor(request.noteId, request.notePassword);
    StoredNoteRead read = co_await session_.noteService().readLegacyNoteChecked(request.noteId, password);
    co_return read;
}

void NoteCatalogue::save(notes::SaveRequest request) {
    NoteService& service = session_.noteService();
    // Dirty from the edit on, until the write that carries it lands.
    if (const std::optional<NoteId> id = NoteId::tryFrom(request.noteId)) session_.openNotes().markDirty(*id);
    if (request.when == notes::SaveRequest::When::withNextFlush)
        service.cachePrimaryJsonPending(std::move(request.body), std::move(request.entry), std::move(request.noteId),
                                        std::move(request.pane));
    else
        service.savePrimaryJsonDebounced(std::move(request.body), std::move(request.entry), std::move(request.noteId),
                                         std::move(request.pane));
}

bool NoteCatalogue::isBusy(const NoteId& id) const { return session_.noteService().isNoteBusy(id.toString()); }

QCoro::Task<void> NoteCatalogue::flush(NoteId id) {
    NoteService& service = session_.noteService();
    if (service.hasPendingPrimaryJson(id.toString())) co_await service.flushPrimaryJson(id.toString());
}

QCoro::Task<void> NoteCatalogue::settle(NoteId id) {
    co_await session_.noteService().settlePrimaryJson(id.toString());
}

QCoro::Task<bool> NoteCatalogue::saveEntryMetadata(std::shared_ptr<NoteEntry> entry) {
    if (entry && entry->isVaultNote() && !entry->masked) session_.openNotes().recordWillHold(entry->noteId(), entry->meta);
    const bool wrote = co_await session_.noteService().saveNote(std::move(entry));
    co_return wrote;
}

QCoro::Task<void> NoteCatalogue::saveDraft(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt) {
    co_await session_.noteService().saveDraftPayloadJson(std::move(entry), std::move(draftJson), encrypt);
}

namespace {

// What a batch of index changes did, told by the records before and after it.
struct RecordDiff {
    QStringList changed;  // still there, with other fields
    QStringList gone;     // no record any more
};

QHash<QString, IndexRecord> recordsById(const EncryptedRepo& store) {
    QHash<QString, IndexRecord> out;
    for (const IndexRecord& r : store.records()) out.insert(r.id, r);
    return out;
}

// The ids of the store's records: what a write that only removes records is compared with
// (at 50,000 notes a copy of every record by id held the list's first scan).
QSet<QString> recordIds(const EncryptedRepo& store) {
    QSet<QString> out;
    out.reserve(store.records().size());
    for (const IndexRecord& r : store.records()) out.insert(r.id);
    return out;
}

// The ids of before that the store no longer has.
QStringList goneSince(QSet<QString> before, const EncryptedRepo& store) {
    for (const IndexRecord& r : store.records()) before.remove(r.id);
    return QStringList(before.cbegin(), before.cend());
}

RecordDiff diffRecords(const QHash<QString, IndexRecord>& before, const EncryptedRepo& store) {
    RecordDiff diff;
    QSet<QString> seen;
    for (const IndexRecord& r : store.records()) {
        seen.insert(r.id);
        const auto it = before.constFind(r.id);
        if (it == before.constEnd() || !(*it == r)) diff.changed << r.id;
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!seen.contains(it.key())) diff.gone << it.key();
    return diff;
}

// The session once a store write has landed, while it is still the open one (closing counts).
// A write that outlived the close announces nothing: the session's services are gone by then,
// and so may this catalogue be, so nothing after the wait may touch it.
std::shared_ptr<VaultSession> stillOpen(const std::weak_ptr<VaultSession>& session) {
    std::shared_ptr<VaultSession> open = session.lock();
    if (!open || !open->isCurrent()) return nullptr;
    return open;
}

// A note whose record is gone: no cached document, hash or note password of it answers a later
// read or skips a later write.
void forgetNote(VaultSession& session, const QString& noteId) {
    session.noteService().clearPrimaryJsonCache(noteId);
    session.noteService().cleanupDebounceState(noteId);
    session.files().clearSessionCache(noteId);
}

void announceGone(VaultSession& session, const QStringList& gone, NoteChangeKind kind) {
    for (const QString& id : gone) {
        forgetNote(session, id);
        session.noteService().publish(kind, id);
    }
}

}  // namespace

QCoro::Task<void> NoteCatalogue::updateRecords(notes::RecordsRequest request) {
    if (request.changes.empty()) co_return;
    EncryptedRepo::MutatorList list;
    QStringList ids;
    for (notes::RecordChange& c : request.changes) {
        if (!ids.contains(c.noteId)) ids << c.noteId;
        list.emplace_back(c.noteId, std::move(c.change));
    }
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    co_await store->batchUpdateMeta(std::move(list), request.keepUpdatedTime);
    const std::shared_ptr<VaultSession> session = stillOpen(weak);
    if (!session) co_return;
    for (const QString& id : std::as_const(ids))
        if (store->findRecord(id)) session->noteService().publish(NoteChangeKind::metadata, id);
}

QCoro::Task<void> NoteCatalogue::setNotePassword(notes::NotePasswordRequest request) {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    co_await store->setNotePassword(request.noteId, request.password, request.hint, request.currentPassword);
    const std::shared_ptr<VaultSession> session = stillOpen(weak);
    if (!session) co_return;
    // The lock holds at once (no cached copy reads past it), and the password just chosen is the
    // one this session reads the note with; an old one cached would now be refused.
    session->noteService().clearPrimaryJsonCache(request.noteId);
    session->files().cacheNpPassword(request.noteId, request.password);
    session->noteService().publish(NoteChangeKind::password, request.noteId);
}

QCoro::Task<void> NoteCatalogue::clearNotePassword(QString noteId, std::optional<QString> currentPassword) {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    co_await store->clearNotePassword(noteId, std::move(currentPassword));
    const std::shared_ptr<VaultSession> session = stillOpen(weak);
    if (!session) co_return;
    session->noteService().clearPrimaryJsonCache(noteId);
    session->files().clearSessionCache(noteId);
    session->noteService().publish(NoteChangeKind::password, noteId);
}

QCoro::Task<void> NoteCatalogue::setCreatedDate(QString noteId, QDate day) {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    co_await store->updateCreatedMs(noteId, day);
    if (const std::shared_ptr<VaultSession> session = stillOpen(weak))
        session->noteService().publish(NoteChangeKind::metadata, noteId);
}

QCoro::Task<int> NoteCatalogue::emptyTrash() {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    const QHash<QString, IndexRecord> before = recordsById(*store);
    const int deleted = co_await store->deleteAllTrashed();
    if (const std::shared_ptr<VaultSession> session = stillOpen(weak))
        announceGone(*session, diffRecords(before, *store).gone, NoteChangeKind::purged);
    co_return deleted;
}

QCoro::Task<housekeeping::PurgeReport> NoteCatalogue::purgeOldTrash(qint64 nowMs, qint64 maxAgeMs) {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    const QHash<QString, IndexRecord> before = recordsById(*store);
    housekeeping::PurgeReport report = co_await housekeeping::purgeOldTrash(store, nowMs, maxAgeMs);
    if (const std::shared_ptr<VaultSession> session = stillOpen(weak))
        announceGone(*session, diffRecords(before, *store).gone, NoteChangeKind::purged);
    co_return report;
}

QCoro::Task<int> NoteCatalogue::pruneOrphanedRecords() {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    QSet<QString> before = recordIds(*store);
    const int pruned = co_await store->pruneOrphanedRecords();
    if (const std::shared_ptr<VaultSession> session = stillOpen(weak))
        announceGone(*session, goneSince(std::move(before), *store), NoteChangeKind::deleted);
    co_return pruned;
}

QCoro::Task<void> NoteCatalogue::mergeRecordsFromSync(json::Array items) {
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    const QHash<QString, IndexRecord> before = recordsById(*store);
    co_await store->mergeIndexFromSync(std::move(items));
    const std::shared_ptr<VaultSession> session = stillOpen(weak);
    if (!session) co_return;
    const RecordDiff diff = diffRecords(before, *store);
    for (const QString& id : diff.changed) session->noteService().publish(NoteChangeKind::metadata, id);
    announceGone(*session, diff.gone, NoteChangeKind::deleted);
}

void NoteCatalogue::followSyncedNotes(const QStringList& noteIds) {
    NoteService& service = session_.noteService();
    for (const QString& id : noteIds) {
        service.storedReplaced(id);
        const std::optional<NoteId> note = NoteId::tryFrom(id);
        if (note && (session_.openNotes().isOpen(*note) || service.isNoteBusy(id)))
            service.publish(NoteChangeKind::synced, id);
    }
}

std::vector<SearchResult> NoteCatalogue::search(const notes::SearchRequest& request) const {
    return session_.derived().searchNotes(request.query, request.limit);
}

QCoro::Task<std::optional<QString>> NoteCatalogue::resolveTitle(QString text) {
    const QString wanted = text.trimmed().toLower();
    auto store = session_.storeShared();
    const QList<IndexRecord> records = co_await store->list();
    // A title wins over another note's alias of the same name.
    for (const IndexRecord& r : records)
        if (r.title.toLower() == wanted) co_return QString(r.id);
    for (const IndexRecord& r : records)
        for (const QString& alias : r.aliases)
            if (alias.toLower() == wanted) co_return QString(r.id);
    co_return std::nullopt;
}

QStringList NoteCatalogue::knownTitles() const {
    QStringList titles, aliases;
    QSet<QString> seen;
    for (const IndexRecord& r : session_.store().records()) {
        if (r.trashed || r.title.isEmpty()) continue;
        titles << r.title;
        seen.insert(r.title.toLower());
    }
    for (const IndexRecord& r : session_.store().records()) {
        if (r.trashed) continue;
        for (const QString& a : r.aliases)
            if (!a.isEmpty() && !seen.contains(a.toLower())) {
                aliases << a;
                seen.insert(a.toLower());
            }
    }
    return titles + aliases;
}

std::optional<QStringList> NoteCatalogue::headingsOf(const QString& title) const {
    const DerivedService& derived = session_.derived();
    if (!derived.isInitialized()) return std::nullopt;
    const QString wanted = title.trimmed().toLower();
    for (const IndexRecord& r : session_.store().records()) {
        if (r.trashed || r.title.toLower() != wanted) continue;
        if (const SearchIndexEntry* e = derived.getSearchEntry(r.id)) return e->headings();
        return QStringList();
    }
    return std::nullopt;
}

// ---- the editor's reads beside the document and its note-password session ----

std::optional<IndexRecord> NoteCatalogue::record(const QString& noteId) const { return session_.store().findRecord(noteId); }

StoredNoteRead NoteCatalogue::setAsideUnreadable(const QString& noteId, const QString& reason) {
    return session_.noteService().setAsideUnreadablePrimary(noteId, reason);
}

QString NoteCatalogue::storedFile(const NoteId& id) const {
    try {
        EncryptedRepo& store = session_.store();
        if (std::optional<QString> file = store.primaryJsonFile(id.toString())) return *file;
        if (std::optional<QString> file = store.legacyNoteFile(id.toString())) return *file;
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("NoteCatalogue"), QStringLiteral("finding a note's file"), e);
    }
    return {};
}

QCoro::Task<void> NoteCatalogue::checkNotePassword(QString noteId, QString password) {
    auto store = session_.storeShared();
    co_await store->checkNotePassword(std::move(noteId), std::move(password));
}

std::optional<QString> NoteCatalogue::notePasswordHint(const QString& noteId) const { return session_.store().getNpHint(noteId); }

void NoteCatalogue::rememberNotePassword(const QString& noteId, const QString& password) {
    session_.files().cacheNpPassword(noteId, password);
}

void NoteCatalogue::forgetNotePassword(const QString& noteId) { session_.files().clearSessionCache(noteId); }

}  // namespace skerrow
