// The Agent API's routes over the vault session.

#include "services/session/agent_api_door_session.h"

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
}  // namespace

SessionAgentApiDoor::SessionAgentApiDoor(std::shared_ptr<VaultSession> session) : session_(std::move(session)) {}

std::shared_ptr<VaultSession> SessionAgentApiDoor::keepOpen() const {
    std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return s;
}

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

QList<AgentApiNoteSummary> SessionAgentApiDoor::listedNotes() const {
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

QCoro::Task<QString> SessionAgentApiDoor::notePlainText(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::ReadRequest read{noteId, std::nullopt};
    QString text = co_await s->notes().readPlain(std::move(read));
    co_return text;
}

QCoro::Task<json::Object> SessionAgentApiDoor::createApiNote(AgentApiNewNote note) {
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

QCoro::Task<json::Object> SessionAgentApiDoor::createApiNotes(json::Array bodies, markdown::WikiResolver resolver,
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

QCoro::Task<void> SessionAgentApiDoor::editNoteContent(QString noteId, AgentApiEdit edit, QString markdown) {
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

QCoro::Task<void> SessionAgentApiDoor::setNoteMetadata(QString noteId, std::optional<QString> title,
                                                        std::optional<bool> pinned) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::SetMetadataRequest request;
    request.noteId = noteId;
    request.title = title;
    request.pinned = pinned;
    co_await s->notes().setMetadata(std::move(request));
}

QCoro::Task<void> SessionAgentApiDoor::setNoteTagNames(QString noteId, QStringList tagNames) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::TagRequest request{noteId, tagNames, std::nullopt};
    co_await s->notes().tag(std::move(request));
}

// Written through the catalogue's document write. The editor's save of the note lands first
// (waiting or being written), so the change is made on top of its text and its next save
// carries the change.
QCoro::Task<bool> SessionAgentApiDoor::setNoteFields(QString noteId, AgentApiNoteFields f) {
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

QCoro::Task<void> SessionAgentApiDoor::writeNoteDocument(QString noteId, json::Object document) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    notes::WriteDocumentRequest write{noteId, std::move(document)};
    co_await s->notes().writeDocument(std::move(write));
}

// The path inside the vault folder: a client has no business with where the vault lives.
QCoro::Task<QString> SessionAgentApiDoor::saveNoteAttachment(QString noteId, QByteArray bytes, QString fileName) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, true);
    const QString vault = s->vaultPath();
    const QString saved = co_await s->store().saveAttachment(std::move(bytes), noteId, std::move(fileName));
    const QString relative = QDir(vault).relativeFilePath(saved);
    co_return relative.startsWith(QLatin1String("..")) ? QFileInfo(saved).fileName() : relative;
}

QStringList SessionAgentApiDoor::noteAttachmentNames(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return {};
    return s->store().listAttachmentNames(noteId);
}

markdown::WikiResolver SessionAgentApiDoor::noteTitleResolver() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return {};
    return titleResolverOf(*s);
}

bool SessionAgentApiDoor::isNoteOpen(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    const std::optional<NoteId> id = NoteId::tryFrom(noteId);
    return s && s->isOpen() && id && s->openNotes().isOpen(*id);
}

QCoro::Task<void> SessionAgentApiDoor::flushOpenNote(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, false);
    const NoteId id(noteId);
    co_await s->notes().flush(id);
    co_await s->notes().settle(id);
}

bool SessionAgentApiDoor::trashNeedsPassword() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return !s || !s->isOpen() || !s->store().masterKey();
}

QCoro::Task<void> SessionAgentApiDoor::trashApiNote(QString noteId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    requireListed(*s, noteId, false);
    co_await s->noteService().apiDeleteNote(std::move(noteId));
}

std::optional<std::vector<SearchResult>> SessionAgentApiDoor::keywordSearch(const QString& query, int limit) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen() || !s->derived().isInitialized()) return std::nullopt;
    return s->derived().searchNotes(query, limit);
}

std::optional<std::vector<BacklinkIndexEntry>> SessionAgentApiDoor::backlinksTo(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen() || !s->derived().isInitialized()) return std::nullopt;
    return s->derived().getBacklinksTo(noteId);
}

QString SessionAgentApiDoor::searchEntryText(const QString& noteId) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen() || !s->derived().isInitialized()) return {};
    const SearchIndexEntry* entry = s->derived().getSearchEntry(noteId);
    return entry ? entry->plainText() : QString();
}

QCoro::Task<void> SessionAgentApiDoor::rebuildDerivedIndex() {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->derived().rebuildAll();
}

bool SessionAgentApiDoor::tagsReady() const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    return s && s->isOpen();
}

std::optional<QString> SessionAgentApiDoor::liveTagId(const QString& name) const {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) return std::nullopt;
    return s->tags().findTagId(name);
}

json::Object SessionAgentApiDoor::tagForest() const {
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

QStringList SessionAgentApiDoor::tagChildren(const QString& tagId) const { return keepOpen()->tags().getChildren(tagId); }

QCoro::Task<void> SessionAgentApiDoor::renameTag(QString tagId, QString name) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().renameTag(std::move(tagId), std::move(name));
}

QCoro::Task<void> SessionAgentApiDoor::setTagDescription(QString tagId, QString description) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().updateTagDescription(std::move(tagId), std::move(description));
}

QCoro::Task<void> SessionAgentApiDoor::setTagSortOrder(QString tagId, std::optional<qint64> order) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().setTagSortOrder(std::move(tagId), order);
}

QCoro::Task<void> SessionAgentApiDoor::saveTagStyles() {
    const std::shared_ptr<VaultSession> s = keepOpen();
    co_await s->tags().saveStyles();
}

QCoro::Task<void> SessionAgentApiDoor::recolourTag(QString tagId, std::optional<QString> color,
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

QCoro::Task<bool> SessionAgentApiDoor::removeTag(QString tagId) {
    const std::shared_ptr<VaultSession> s = keepOpen();
    const bool removed = co_await s->tags().deleteTag(std::move(tagId), false);
    co_return removed;
}

void SessionAgentApiDoor::beginTagBatch() {
    if (const std::shared_ptr<VaultSession> s = session_.lock(); s && s->isOpen()) s->tags().beginBatch();
}

QCoro::Task<void> SessionAgentApiDoor::endTagBatch() {
    const std::shared_ptr<VaultSession> s = session_.lock();
    if (!s || !s->isOpen()) co_return;
    co_await s->tags().endBatch();
}

}  // namespace skerrow
