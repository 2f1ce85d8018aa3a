// The AI door's notes, reminders and search by meaning over the vault session (the organizer's
// part is in knowledge_vault_session.cpp).

#include "services/session/knowledge_vault_session.h"

#include "core/ai/embedding/note_text.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "models/primary_note_document.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "services/session/note_tag_rewriter.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {
AppError noteNotFound(const QString& noteId) { return AppError(ErrorCode::notFound, QStringLiteral("Note not found: ") + noteId); }
// A note id the vault lists, with its stored document; false for text that is not a note id.
bool listedWithDocument(VaultSession& s, const QString& noteId) {
    const std::optional<IndexRecord> r = NoteId::tryFrom(noteId) ? s.notes().record(noteId) : std::nullopt;
    return r && !r->trashed && s.notes().exists(noteId);
}

}  // namespace

std::shared_ptr<VaultSession> SessionKnowledgeVault::keepOpen() const {
    std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return s;
}

std::shared_ptr<VaultSession> SessionKnowledgeVault::keepReadable(const QString& noteId) const {
    std::shared_ptr<VaultSession> s = keepOpen();
    // An id from outside the vault (a path, a planted name) never reaches the store.
    if (!NoteId::tryFrom(noteId)) throw noteNotFound(noteId);
    const std::optional<IndexRecord> r = s->notes().record(noteId);
    if (!listedWithDocument(*s, noteId)) throw noteNotFound(noteId);
    if (r->hasNp && !s->files().getCachedNpPassword(noteId))
        throw StateError(ErrorCode::notePasswordRequired, QStringLiteral("Note is locked: ") + noteId);
    return s;
}

bool SessionKnowledgeVault::hasOwnPassword(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return true;
    const std::optional<IndexRecord> r = s->notes().record(noteId);
    return r && r->hasNp;
}

std::optional<qint64> SessionKnowledgeVault::noteUpdatedAt(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return std::nullopt;
    const std::optional<IndexRecord> r = s->notes().record(noteId);
    if (!r || r->trashed) return std::nullopt;
    return r->updated;
}

QCoro::Task<QString> SessionKnowledgeVault::createNote(AiNewNote note) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    notes::CreateRequest request;
    request.title = note.title;
    request.markdown = note.markdown;
    request.tagNames = note.tagNames;
    request.dialect = markdown::Dialect::agent;
    const notes::CreateResult created = co_await s->notes().create(std::move(request));
    QString id = created.noteId;
    co_return id;
}

QCoro::Task<void> SessionKnowledgeVault::trashNote(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    const std::optional<IndexRecord> r = NoteId::tryFrom(noteId) ? s->notes().record(noteId) : std::nullopt;
    if (!r || r->trashed) throw noteNotFound(noteId);
    co_await s->notes().trash(std::move(noteId));
}

QCoro::Task<std::optional<QString>> SessionKnowledgeVault::noteText(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!listedWithDocument(*s, noteId)) co_return std::nullopt;
    const std::shared_ptr<VaultSession> keep = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    const std::optional<json::Object> doc = co_await keep->notes().read(read);
    if (!doc) {
        QString plain = co_await keep->notes().readPlain(read);
        co_return plain;
    }
    co_return emb::embeddingTextOfDocument(*doc).value_or(QString());
}

// One read and one write of the document through the catalogue: the other assignments stay as
// stored, and the list keeps the order the edit gave it. An open editor follows the write from
// the session's announcement; its draft is left alone (it may hold typing not saved yet).
QCoro::Task<QStringList> SessionKnowledgeVault::editNoteTags(QString noteId, TagEdit edit) {
    const std::shared_ptr<VaultSession> s = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    std::optional<json::Object> doc = co_await s->notes().read(read);
    if (!doc) throw noteNotFound(noteId);
    if (!(*doc)["tags"].is_object()) (*doc)["tags"] = json::Object();
    json::Object& tags = (*doc)["tags"].as_object();
    json::Array assignments;
    if (const json::Array* stored = json::optArray(tags, "assignments"); stored && !stored->empty())
        assignments = *stored;
    else if (const json::Array* ids = json::optArray(tags, "tag_ids"))
        for (const json::Value& id : *ids)
            if (id.is_string() && !id.as_string().empty())
                assignments.push_back(json::Object{{"tag_id", id}, {"kind", "static"}, {"source", "user"},
                                                   {"confirmed", true}, {"created_at", Clock::current().nowMs()}});
    if (edit(assignments)) {
        tags["assignments"] = assignments;
        notes::WriteDocumentRequest write;
        write.noteId = noteId;
        write.document = std::move(*doc);
        co_await s->notes().writeDocument(std::move(write));
    }
    QStringList out;
    for (const json::Value& a : assignments)
        if (a.is_object() && json::stringOr(a.as_object(), "kind", QStringLiteral("static")) == QLatin1String("static"))
            out << json::stringOr(a.as_object(), "tag_id", QString());
    out.removeAll(QString());
    co_return out;
}

QCoro::Task<std::optional<json::Object>> SessionKnowledgeVault::noteDocument(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!listedWithDocument(*s, noteId)) co_return std::nullopt;
    const std::shared_ptr<VaultSession> keep = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    std::optional<json::Object> doc = co_await keep->notes().read(read);
    co_return doc;
}

QCoro::Task<std::optional<json::Array>> SessionKnowledgeVault::editNoteDecorations(QString noteId, DecorationEdit edit) {
    if (!listedWithDocument(*keepOpen(), noteId)) co_return std::nullopt;
    const std::shared_ptr<VaultSession> s = keepReadable(noteId);
    notes::ReadRequest read;
    read.noteId = noteId;
    std::optional<json::Object> doc = co_await s->notes().read(read);
    if (!doc) co_return std::nullopt;
    json::Array list;
    if (const json::Object* meta = json::optObject(*doc, "meta"))
        if (const json::Array* stored = json::optArray(*meta, "decorations")) list = *stored;
    auto editing = edit(list);
    std::optional<json::Array> written = co_await std::move(editing);
    if (!written) co_return list;
    if (!s->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    if (!(*doc)["meta"].is_object()) (*doc)["meta"] = json::Object();
    json::Object& meta = (*doc)["meta"].as_object();
    if (written->empty())
        meta.erase("decorations");
    else
        meta["decorations"] = *written;
    notes::WriteDocumentRequest write;
    write.noteId = noteId;
    write.document = std::move(*doc);
    co_await s->notes().writeDocument(std::move(write));
    co_return written;
}

bool SessionKnowledgeVault::remindersReady() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen() && s->reminders().isReady();
}

QList<StandaloneReminder> SessionKnowledgeVault::reminders() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return {};
    return s->reminders().listAll();
}

std::optional<StandaloneReminder> SessionKnowledgeVault::reminder(const QString& id) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return std::nullopt;
    return s->reminders().get(id);
}

void SessionKnowledgeVault::rearmReminders(VaultSession& session) {
    ReminderServices& services = session.reminderServices();
    if (!services.started()) return;
    services.scheduler().refresh();
    services.rebuildSystemSchedule(session.store().records(), Clock::current().nowMs());
}

QCoro::Task<void> SessionKnowledgeVault::createReminder(StandaloneReminder reminder) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!s->reminders().isReady()) throw StateError(ErrorCode::locked, QStringLiteral("Reminder store not ready"));
    co_await s->reminders().create(std::move(reminder));
    if (s->isOpen()) rearmReminders(*s);
}

QCoro::Task<void> SessionKnowledgeVault::updateReminder(StandaloneReminder reminder) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!s->reminders().isReady()) throw StateError(ErrorCode::locked, QStringLiteral("Reminder store not ready"));
    co_await s->reminders().update(std::move(reminder));
    if (s->isOpen()) rearmReminders(*s);
}

QCoro::Task<void> SessionKnowledgeVault::removeReminder(QString id) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    if (!s->reminders().isReady()) throw StateError(ErrorCode::locked, QStringLiteral("Reminder store not ready"));
    co_await s->reminders().remove(std::move(id));
    if (s->isOpen()) rearmReminders(*s);
}

QCoro::Task<std::optional<std::vector<RelatedNote>>> SessionKnowledgeVault::relatedNotes(QString noteId, int limit) {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return std::nullopt;
    const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
    if (!index || !index->isAvailable()) co_return std::nullopt;
    co_await index->loaded();
    std::vector<RelatedNote> out;
    for (const emb::Hit& h : index->service().findRelated(noteId, limit)) out.push_back(RelatedNote{h.id, h.score});
    co_return out;
}

QCoro::Task<std::optional<std::vector<AiMeaningHit>>> SessionKnowledgeVault::searchByMeaning(QString text, int limit,
                                                                                            double floor) {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return std::nullopt;
    const std::shared_ptr<EmbeddingIndex> index = s->embeddingsShared();
    if (!index || !index->isAvailable()) co_return std::nullopt;
    QCoro::Task<QList<emb::Hit>> searching = index->search(std::move(text), limit, floor);
    const QList<emb::Hit> hits = co_await std::move(searching);
    std::vector<AiMeaningHit> out;
    for (const emb::Hit& h : hits) out.emplace_back(h.id, h.score);
    co_return out;
}

// The Agent API's routes
namespace {

// The routes check first; the door refuses again, so no caller reaches a note the vault does
// not list (NotFound) or, with unlocked, one under its own password (asked on the desktop only,
// entered or not).
void requireListed(VaultSession& s, const QString& noteId, bool unlocked) {
    const std::optional<IndexRecord> r = NoteId::tryFrom(noteId) ? s.notes().record(noteId) : std::nullopt;
    if (!r || r->trashed) throw noteNotFound(noteId);
    if (unlocked && r->hasNp)
        throw StateError(ErrorCode::notePasswordRequired, QStringLiteral("Note is locked: ") + noteId);
}

// Wiki links by title: one lower-cased title -> id map per call, the first note of a title
// winning; a copy, so a conversion on a worker reads nothing of the session.
markdown::WikiResolver titleResolverOf(const VaultSession& session) {
    QHash<QString, QString> ids;
    for (const IndexRecord& r : session.store().records()) {
        if (r.trashed) continue;
        const QString key = r.title.trimmed().toLower();
        if (!key.isEmpty() && !ids.contains(key)) ids.insert(key, r.id);
    }
    return [ids](const QString& title) -> std::optional<QString> {
        const auto it = ids.constFind(title.trimmed().toLower());
        if (it == ids.constEnd()) return std::nullopt;
        return *it;
    };
}

json::Object tagRef(const TagServiceV2& tags, const QString& id) {
    const std::optional<TagNode> node = tags.getTag(id);
    return json::Object{{"id", json::str(id)}, {"name", json::str(node ? node->name : id)}};
}

// The pin reaches the index record (which the list and the sidebar read) through the
// catalogue's metadata write: a creation writes it into the document's meta only.
QCoro::Task<void> pin(VaultSession& session, QString noteId) {
    notes::SetMetadataRequest request;
    request.noteId = std::move(noteId);
    request.pinned = true;
    co_await session.notes().setMetadata(std::move(request));
}

// The note's metadata changed as the fields say.
void applyFields(NoteMeta& meta, const AgentApiNoteFields& f) {
    if (f.kind)
        if (const std::optional<NoteKind> kind = noteKindFromName(*f.kind)) meta.kind = *kind;
    if (f.headerPreset) meta.headerPresetId = *f.headerPreset;
    if (f.subtitle) meta.subtitle = *f.subtitle;
    if (f.dropCap) meta.dropCapEnabled = *f.dropCap;
    if (f.coverImageId) meta.coverImageId = *f.coverImageId;
    if (f.dueDate) meta.dueDateMs = agentapi::parseTimeMs(*f.dueDate);
    if (f.taskStatus) meta.taskStatus = *f.taskStatus;
    if (f.taskPriority) meta.taskPriority = *f.taskPriority;
    if (f.fontFamily || f.lineHeight || f.paperColor) {
        NoteStyleOverride style = meta.styleOverride.value_or(NoteStyleOverride{});
        if (f.fontFamily) style.fontFamily = *f.fontFamily;
        if (f.lineHeight) style.lineHeight = *f.lineHeight;
        if (f.paperColor) style.paperColorHex = *f.paperColor;
        meta.styleOverride = std::move(style);
    }
}

}  // namespace

QList<AgentApiNoteSummary> SessionKnowledgeVault::listedNotes() const {
    QList<AgentApiNoteSummary> out;
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return out;
    for (const IndexRecord& r : s->store().records()) {
        if (r.trashed) continue;
        out.append(AgentApiNoteSummary{r.id, r.title, r.kind, r.tags, r.pinned, r.hasNp, r.created, r.updated,
                                       r.dueDateMs(), r.taskStatus(), r.taskPriority()});
    }
    return out;
}

QCoro::Task<QString> SessionKnowledgeVault::notePlainText(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::ReadRequest read{noteId, std::nullopt};
    QString text = co_await s->notes().readPlain(std::move(read));
    co_return text;
}

QCoro::Task<json::Object> SessionKnowledgeVault::createApiNote(AgentApiNewNote note) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    notes::CreateRequest request;
    request.title = note.title;
    request.markdown = note.content;
    request.tagNames = note.tagNames;
    request.dialect = markdown::Dialect::agent;
    ApiCreateOptions& o = request.options;
    o.kind = note.kind;
    o.pinned = note.pinned;
    o.headerPreset = note.headerPreset;
    o.subtitle = note.subtitle;
    o.dropCap = note.dropCap;
    o.coverImageId = note.coverImageId;
    o.dueDate = note.dueDate;
    o.taskStatus = note.taskStatus;
    o.taskPriority = note.taskPriority;
    o.paperStyle = note.paperStyle;
    o.resolveWikiLink = titleResolverOf(*s);
    notes::CreateResult created = co_await s->notes().create(std::move(request));
    if (note.pinned) co_await pin(*s, created.noteId);
    json::Object summary = std::move(created.summary);
    co_return summary;
}

QCoro::Task<json::Object> SessionKnowledgeVault::createApiNotes(json::Array bodies, markdown::WikiResolver resolver,
                                                               bool writePins) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    QList<bool> pinned;
    for (const json::Value& body : bodies) pinned << (body.is_object() && json::isTrue(body.get_object(), "pinned"));
    json::Object made = co_await s->noteService().apiCreateNoteBatch(std::move(bodies), std::move(resolver));
    // As one creation: the pin reaches the index record too.
    const json::Array* results = json::optArray(made, "results");
    for (int i = 0; writePins && results && i < pinned.size() && i < int(results->size()); ++i) {
        const json::Value& r = (*results)[std::size_t(i)];
        if (!pinned[i] || !r.is_object()) continue;
        if (const std::optional<QString> id = json::optString(r.get_object(), "id")) co_await pin(*s, *id);
    }
    co_return made;
}

QCoro::Task<void> SessionKnowledgeVault::editNoteContent(QString noteId, AgentApiEdit edit, QString markdown) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::EditRequest request{noteId, markdown, titleResolverOf(*s)};
    if (edit == AgentApiEdit::append)
        co_await s->notes().append(std::move(request));
    else if (edit == AgentApiEdit::prepend)
        co_await s->notes().prepend(std::move(request));
    else
        co_await s->notes().replace(std::move(request));
}

QCoro::Task<void> SessionKnowledgeVault::setNoteMetadata(QString noteId, std::optional<QString> title,
                                                        std::optional<bool> pinned) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::SetMetadataRequest request;
    request.noteId = noteId;
    request.title = title;
    request.pinned = pinned;
    co_await s->notes().setMetadata(std::move(request));
}

QCoro::Task<void> SessionKnowledgeVault::setNoteTagNames(QString noteId, QStringList tagNames) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::TagRequest request{noteId, tagNames, std::nullopt};
    co_await s->notes().tag(std::move(request));
}

// Written through the catalogue's document write. The editor's save of the note lands first
// (waiting or being written), so the change is made on top of its text and its next save
// carries the change.
QCoro::Task<bool> SessionKnowledgeVault::setNoteFields(QString noteId, AgentApiNoteFields f) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    NoteService& service = s->noteService();
    std::optional<json::Object> doc;
    for (int turn = 0;; ++turn) {
        co_await service.settlePrimaryJson(noteId);
        notes::ReadRequest read{noteId, std::nullopt};
        doc = co_await s->notes().read(std::move(read));
        if (!service.isNoteBusy(noteId) || turn >= 2) break;
    }
    if (!doc) co_return false;
    NoteMeta meta = noteMetaFromPrimaryDocument(*doc);
    adoptIndexTags(meta, s->store().findRecord(noteId), s->tagNames());
    applyFields(meta, f);
    json::Object body;
    if (const json::Object* existing = json::optObject(*doc, "doc")) body = *existing;
    const NoteEntry entry(QString(), std::move(meta), QString());
    notes::WriteDocumentRequest write{noteId, buildPrimaryDocument(noteId, entry, body)};
    co_await s->notes().writeDocument(std::move(write));
    // Task status and priority live in the index record, where the editor's controls keep them.
    if (f.taskStatus || f.taskPriority || f.dueDate) {
        const std::optional<QString> status = f.taskStatus, priority = f.taskPriority;
        const bool due = f.dueDate.has_value();
        const std::optional<qint64> dueMs = due ? agentapi::parseTimeMs(*f.dueDate) : std::nullopt;
        notes::RecordsRequest records;
        records.changes.push_back(notes::RecordChange{noteId, [status, priority, due, dueMs](IndexRecord& r) {
                                                          if (status) r.setTaskStatus(status);
                                                          if (priority) r.setTaskPriority(priority);
                                                          if (due) r.setDueDateMs(dueMs);
                                                      }});
        co_await s->notes().updateRecords(std::move(records));
    }
    co_return true;
}

QCoro::Task<void> SessionKnowledgeVault::writeNoteDocument(QString noteId, json::Object document) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::WriteDocumentRequest write{noteId, std::move(document)};
    co_await s->notes().writeDocument(std::move(write));
}

// The path inside the vault folder: a client has no business with where the vault lives.
QCoro::Task<QString> SessionKnowledgeVault::saveNoteAttachment(QString noteId, QByteArray bytes, QString fileName) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    const QString vault = s->vaultPath();
    const QString saved = co_await s->store().saveAttachment(std::move(bytes), noteId, std::move(fileName));
    const QString relative = QDir(vault).relativeFilePath(saved);
    co_return relative.startsWith(QLatin1String("..")) ? QFileInfo(saved).fileName() : relative;
}

QStringList SessionKnowledgeVault::noteAttachmentNames(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return {};
    return s->store().listAttachmentNames(noteId);
}

markdown::WikiResolver SessionKnowledgeVault::noteTitleResolver() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return {};
    return titleResolverOf(*s);
}

bool SessionKnowledgeVault::isNoteOpen(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    const std::optional<NoteId> id = NoteId::tryFrom(noteId);
    return s && s->isOpen() && id && s->openNotes().isOpen(*id);
}

QCoro::Task<void> SessionKnowledgeVault::flushOpenNote(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, false);
    const NoteId id(noteId);
    co_await s->notes().flush(id);
    co_await s->notes().settle(id);
}

bool SessionKnowledgeVault::trashNeedsPassword() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return !s || !s->isOpen() || !s->store().masterKey();
}

QCoro::Task<void> SessionKnowledgeVault::trashApiNote(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, false);
    co_await s->noteService().apiDeleteNote(std::move(noteId));
}

std::optional<std::vector<SearchResult>> SessionKnowledgeVault::keywordSearch(const QString& query, int limit) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen() || !s->derived().isInitialized()) return std::nullopt;
    return s->derived().searchNotes(query, limit);
}

std::optional<std::vector<BacklinkIndexEntry>> SessionKnowledgeVault::backlinksTo(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen() || !s->derived().isInitialized()) return std::nullopt;
    return s->derived().getBacklinksTo(noteId);
}

QString SessionKnowledgeVault::searchEntryText(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen() || !s->derived().isInitialized()) return {};
    const SearchIndexEntry* entry = s->derived().getSearchEntry(noteId);
    return entry ? entry->plainText() : QString();
}

QCoro::Task<void> SessionKnowledgeVault::rebuildDerivedIndex() {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->derived().rebuildAll();
}

bool SessionKnowledgeVault::tagsReady() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen();
}

std::optional<QString> SessionKnowledgeVault::liveTagId(const QString& name) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return std::nullopt;
    return s->tags().findTagId(name);
}

json::Object SessionKnowledgeVault::tagForest() const {
    const std::shared_ptr<VaultSession> s = keepOpen();
    const TagServiceV2& tags = s->tags();
    json::Array list;
    json::Array roots;
    for (const TagNode& node : tags.allTags()) {
        json::Object o;
        o["id"] = json::str(node.tagId);
        o["name"] = json::str(node.name);
        json::Array parents;
        for (const QString& p : node.parents) parents.emplace_back(tagRef(tags, p));
        o["parents"] = std::move(parents);
        json::Array children;
        for (const QString& c : tags.getChildren(node.tagId)) children.emplace_back(tagRef(tags, c));
        o["children"] = std::move(children);
        o["aliases"] = json::strArray(node.aliases);
        o["description"] = node.description ? json::Value(json::str(*node.description)) : json::Value(nullptr);
        o["style"] = tags.getStyle(node.tagId).toJson();
        if (node.sortOrder) o["sortOrder"] = std::int64_t(*node.sortOrder);
        if (node.parents.isEmpty()) roots.emplace_back(tagRef(tags, node.tagId));
        list.emplace_back(std::move(o));
    }
    const auto count = std::int64_t(list.size());
    return json::Object{{"tags", std::move(list)}, {"roots", std::move(roots)}, {"count", count}};
}

QStringList SessionKnowledgeVault::tagChildren(const QString& tagId) const { return keepOpen()->tags().getChildren(tagId); }

QCoro::Task<void> SessionKnowledgeVault::renameTag(QString tagId, QString name) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().renameTag(std::move(tagId), std::move(name));
}

QCoro::Task<void> SessionKnowledgeVault::setTagDescription(QString tagId, QString description) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().updateTagDescription(std::move(tagId), std::move(description));
}

QCoro::Task<void> SessionKnowledgeVault::setTagSortOrder(QString tagId, std::optional<qint64> order) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().setTagSortOrder(std::move(tagId), order);
}

QCoro::Task<void> SessionKnowledgeVault::saveTagStyles() {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().saveStyles();
}

QCoro::Task<void> SessionKnowledgeVault::restyleTag(QString tagId, std::optional<QString> color,
                                                   std::optional<QString> variant) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    TagServiceV2& tags = s->tags();
    TagStyle style = tags.getStyle(tagId);
    if (color) style.colorHex = *color;
    if (variant)
        for (PillVariant v : allPillVariants())
            if (pillVariantName(v) == *variant) style.variant = v;
    co_await tags.setStyle(std::move(tagId), style);
}

QCoro::Task<bool> SessionKnowledgeVault::removeTag(QString tagId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    const bool removed = co_await s->tags().deleteTag(std::move(tagId), false);
    co_return removed;
}

void SessionKnowledgeVault::beginTagBatch() {
    if (const std::shared_ptr<VaultSession> s = session_.lock(); s && s->isOpen()) s->tags().beginBatch();
}

QCoro::Task<void> SessionKnowledgeVault::endTagBatch() {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return;
    co_await s->tags().endBatch();
}

}  // namespace skerrow
