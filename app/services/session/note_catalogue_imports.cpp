// Notes brought in from outside: a document as one new note, a package's notes a batch at a
// time. Both go through the store's import batch (journal, one index save), so a note arrives
// with its record and its document or not at all, and both announce "imported" once it is in.
// Beside them the batched write of existing notes' documents: one index save for the run.

#include "services/session/note_catalogue.h"

#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "models/primary_note_document.h"
#include "services/notes/note_service.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDir>

namespace skerrow {

namespace {

void keepIfSet(std::optional<QString>& field, const std::optional<QString>& value) {
    if (value && !value->trimmed().isEmpty()) field = value->trimmed();
}

// What create answers, so that callers read an imported note's summary the same way.
// Without the tag service (the vault closed while the note was written) tags go by their ids.
json::Object importedSummary(const TagServiceV2* service, const QString& noteId, const IndexRecord& record) {
    json::Array tags;
    for (const QString& id : record.tags) {
        json::Object t;
        t["id"] = json::str(id);
        const std::optional<TagNode> node = service ? service->getTag(id) : std::nullopt;
        t["name"] = json::str(node ? node->name : id);
        tags.emplace_back(std::move(t));
    }
    json::Object r;
    r["id"] = json::str(noteId);
    r["title"] = json::str(record.title);
    r["tags"] = std::move(tags);
    r["kind"] = json::str(record.kind);
    r["createdMs"] = std::int64_t(record.created);
    return r;
}

// The index record mirrors the meta fields that lists and searches need (tags by name), as the
// note service's own write does.
EncryptedRepo::RecordMutator recordMirrorOf(const NoteMeta& meta, const TagNames& names) {
    return [title = meta.title, aliases = meta.aliases, tags = meta.tags(names), pinned = meta.pinned,
            hidden = meta.hidden, kind = noteKindName(meta.kind), due = meta.dueDateMs](IndexRecord& r) {
        r.title = title;
        r.aliases = aliases;
        r.tags = tags;
        r.pinned = pinned;
        r.hidden = hidden;
        r.kind = kind;
        r.setDueDateMs(due);
    };
}

struct BatchedWrite {
    EncryptedRepo::RecordMutator mirror;
    std::shared_ptr<const json::Object> document;
};

// One note of a batched write: its file only, in the note's write order; the record's change
// is handed back for the run's one index save.
QCoro::Task<BatchedWrite> writeOneOfBatch(std::shared_ptr<EncryptedRepo> store, NoteService* service,
                                          const TagNames* names, notes::WriteDocumentRequest request) {
    checkPrimaryDocumentAccepted(request.document);
    json::Object body;
    if (const json::Object* b = json::optObject(request.document, "doc")) body = *b;
    const QString file = QDir(store->notesDir()).filePath(request.noteId + QStringLiteral(".md.enc"));
    const NoteEntry entry(file, noteMetaFromPrimaryDocument(request.document), QString());
    json::Object doc = buildPrimaryDocument(request.noteId, entry, body, Clock::current().nowMs());
    // The lock shown is the one the record really has.
    doc["security"].as_object()["secondary_lock"].as_object()["required"] = store->hasNotePassword(request.noteId);
    BatchedWrite out{recordMirrorOf(entry.meta, *names), std::make_shared<const json::Object>(doc)};
    auto guard = co_await service->writeQueue(request.noteId).lock();
    const QString text = json::write(doc);
    co_await store->writePrimaryJson(request.noteId, std::move(doc), text);
    service->countOutsideWrite(request.noteId);
    co_return out;
}

// Its own coroutine: a try around co_await inside a loop is what GCC 12 miscompiles.
QCoro::Task<std::optional<QString>> tryWriteOneOfBatch(std::shared_ptr<EncryptedRepo> store, NoteService* service,
                                                       const TagNames* names, notes::WriteDocumentRequest request,
                                                       BatchedWrite* out) {
    try {
        *out = co_await writeOneOfBatch(std::move(store), service, names, std::move(request));
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<notes::WriteDocumentsResult> NoteCatalogue::writeDocuments(std::vector<notes::WriteDocumentRequest> requests) {
    notes::WriteDocumentsResult result;
    if (requests.empty()) co_return result;
    // The session outlives this call through its caller; the catalogue may not once it closes.
    const std::weak_ptr<VaultSession> weak = session_.weak_from_this();
    auto store = session_.storeShared();
    EncryptedRepo::MutatorList mirrors;
    std::vector<std::shared_ptr<const json::Object>> documents;
    for (notes::WriteDocumentRequest& request : requests) {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) {
            result.failedNoteId = request.noteId;
            result.error = QStringLiteral("No vault is open");
            break;
        }
        const QString id = request.noteId;
        BatchedWrite written;
        const std::optional<QString> error = co_await tryWriteOneOfBatch(store, &session->noteService(), &session->tagNames(),
                                                                     std::move(request), &written);
        if (error) {
            result.failedNoteId = id;
            result.error = error;
            break;
        }
        mirrors.emplace_back(id, std::move(written.mirror));
        documents.push_back(std::move(written.document));
        result.written << id;
    }
    if (mirrors.empty()) co_return result;
    std::optional<QString> saveError;
    try {
        co_await store->batchUpdateMeta(std::move(mirrors));
    } catch (const std::exception& e) {
        saveError = errorText(e);
    }
    if (saveError && !result.error) result.error = saveError;
    const std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) co_return result;
    NoteService& service = session->noteService();
    for (qsizetype i = 0; i < result.written.size(); ++i) {
        const QString& id = result.written[i];
        // The cached copy and the last write's hash are of the document before this one.
        service.clearPrimaryJsonCache(id);
        service.cleanupDebounceState(id);
        service.publish(NoteChangeKind::written, id, documents[size_t(i)]);
    }
    co_return result;
}

QCoro::Task<notes::CreateResult> NoteCatalogue::importDocument(notes::ImportDocumentRequest request) {
    // The session outlives this call through its caller; the catalogue may not once it closes.
    VaultSession& session = session_;
    auto store = session.storeShared();
    if (!store->isUnlocked()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    const QStringList tagIds = NoteApiOperations::tagIdsFor(session.tags(), request.tagNames);
    const QString kind = request.kind.isEmpty() ? QStringLiteral("note") : request.kind;
    const qint64 now = Clock::current().nowMs();

    NoteMetaOptions options;
    options.updatedMs = now;
    options.aliases = request.aliases;
    keepIfSet(options.subtitle, request.subtitle);
    keepIfSet(options.authorLine, request.authorLine);
    keepIfSet(options.abstractText, request.abstractText);
    const NoteEntry entry(QString(), NoteMeta(request.title, false, migrateKind(kind), now, tagIds, std::move(options)),
                          QString());
    // The store sets the new id in its copy; this one goes out with the event.
    json::Object document = buildPrimaryDocument(QString(), entry, request.body, now);

    ImportedNote note;
    note.meta.kind = kind;
    note.meta.title = request.title;
    note.meta.aliases = request.aliases;
    note.meta.tags = tagIds;
    note.meta.created = now;
    note.document = document;
    note.attachments = std::move(request.attachments);
    std::vector<ImportedNote> batch;
    batch.push_back(std::move(note));
    const std::optional<QStringList> ids = co_await store->importNotes(std::move(batch));
    if (!ids || ids->size() != 1) throw StateError(QStringLiteral("The imported note was not stored"));
    const QString id = ids->front();

    document["note_id"] = json::str(id);
    if (session.isOpen())
        session.noteService().publish(NoteChangeKind::imported, id,
                                      std::make_shared<const json::Object>(std::move(document)));
    const std::optional<IndexRecord> record = store->findRecord(id);
    notes::CreateResult result{id, importedSummary(session.isOpen() ? &session.tags() : nullptr, id, record.value_or(IndexRecord{}))};
    co_return result;
}

QCoro::Task<std::optional<QStringList>> NoteCatalogue::importPackage(std::vector<ImportedNote> batch,
                                                                     std::function<bool()> cancelled) {
    VaultSession& session = session_;
    auto store = session.storeShared();
    // The store seals its own copies; these go out with the events once the batch is recorded.
    std::vector<std::shared_ptr<json::Object>> documents;
    documents.reserve(batch.size());
    for (const ImportedNote& n : batch)
        documents.push_back(n.document ? std::make_shared<json::Object>(*n.document) : nullptr);
    std::optional<QStringList> ids = co_await store->importNotes(std::move(batch), std::move(cancelled));
    if (!ids || !session.isOpen()) co_return ids;
    NoteService& service = session.noteService();
    for (qsizetype i = 0; i < ids->size() && size_t(i) < documents.size(); ++i) {
        std::shared_ptr<json::Object> doc = std::move(documents[size_t(i)]);
        if (doc) (*doc)["note_id"] = json::str(ids->at(i));
        service.publish(NoteChangeKind::imported, ids->at(i), std::move(doc));
    }
    co_return ids;
}

}  // namespace skerrow
