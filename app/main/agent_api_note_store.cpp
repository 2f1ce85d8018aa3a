#include "main/agent_api_note_store.h"

#include "core/derived/derived_service.h"
#include "core/ai/agent_api/routes/route_common.h"
#include "models/primary_note_document.h"
#include "services/session/note_tag_rewriter.h"
#include "core/tags/tag_events.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "services/notes/note_service.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/owned_coroutine.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

std::shared_ptr<VaultSession> require(const std::weak_ptr<VaultSession>& weak) {
    std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
    return session;
}

// Wiki links by title: one lower-cased title -> id map per request, the first note of a title
// winning; a copy, so a conversion on a worker reads nothing of the session.
MarkdownToBlocks::WikiResolver titleResolver(const VaultSession& session) {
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

QCoro::Task<std::optional<json::Object>> readDocument(std::weak_ptr<VaultSession> weak, QString id) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::ReadRequest read{id, std::nullopt};
    std::optional<json::Object> doc = co_await session->notes().read(std::move(read));
    co_return doc;
}

QCoro::Task<QString> readText(std::weak_ptr<VaultSession> weak, QString id) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::ReadRequest read{id, std::nullopt};
    QString text = co_await session->notes().readPlain(std::move(read));
    co_return text;
}

QCoro::Task<json::Object> create(std::weak_ptr<VaultSession> weak, AgentApiNewNote note) {
    std::shared_ptr<VaultSession> session = require(weak);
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
    o.resolveWikiLink = titleResolver(*session);
    const bool pinned = note.pinned;
    notes::CreateResult created = co_await session->notes().create(std::move(request));
    // The creation writes "pinned" into the document's meta only: the index record (which the
    // list and the sidebar read) gets it through the catalogue's metadata write.
    if (pinned) {
        notes::SetMetadataRequest pin;
        pin.noteId = created.noteId;
        pin.pinned = true;
        co_await session->notes().setMetadata(std::move(pin));
    }
    json::Object summary = std::move(created.summary);
    co_return summary;
}

QCoro::Task<json::Object> createMany(std::weak_ptr<VaultSession> weak, json::Array bodies) {
    std::shared_ptr<VaultSession> session = require(weak);
    MarkdownToBlocks::WikiResolver resolver = titleResolver(*session);
    QList<bool> pinned;
    for (const json::Value& body : bodies) pinned << (body.is_object() && json::isTrue(body.get_object(), "pinned"));
    json::Object made = co_await session->noteService().apiCreateNoteBatch(std::move(bodies), std::move(resolver));
    // As one creation: the pin reaches the index record (the list reads it) through the catalogue.
    const json::Array* results = json::optArray(made, "results");
    for (int i = 0; results && i < pinned.size() && i < int(results->size()); ++i) {
        const json::Value& r = (*results)[std::size_t(i)];
        if (!pinned[i] || !r.is_object()) continue;
        const std::optional<QString> id = json::optString(r.get_object(), "id");
        if (!id) continue;
        notes::SetMetadataRequest pin;
        pin.noteId = *id;
        pin.pinned = true;
        co_await session->notes().setMetadata(std::move(pin));
    }
    co_return made;
}

QCoro::Task<void> edit(std::weak_ptr<VaultSession> weak, AgentApiEdit how, QString markdown, QString id) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::EditRequest request{id, markdown, titleResolver(*session)};
    if (how == AgentApiEdit::append)
        co_await session->notes().append(std::move(request));
    else if (how == AgentApiEdit::prepend)
        co_await session->notes().prepend(std::move(request));
    else
        co_await session->notes().replace(std::move(request));
}

QCoro::Task<void> setMetadata(std::weak_ptr<VaultSession> weak, QString id, std::optional<QString> title,
                              std::optional<bool> pinned) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::SetMetadataRequest request;
    request.noteId = id;
    request.title = title;
    request.pinned = pinned;
    co_await session->notes().setMetadata(std::move(request));
}

QCoro::Task<void> setTags(std::weak_ptr<VaultSession> weak, QString id, QStringList names) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::TagRequest request{id, names, std::nullopt};
    co_await session->notes().tag(std::move(request));
}

QCoro::Task<void> flushOpen(std::weak_ptr<VaultSession> weak, QString id, std::function<void()> handOverTyping) {
    std::shared_ptr<VaultSession> session = require(weak);
    // Typing still inside the editor's pause is not in the queue yet: without this, an outside
    // write landing then was lost under the editor's next save.
    if (handOverTyping) handOverTyping();
    const NoteId noteId(id);
    co_await session->notes().flush(noteId);
    co_await session->notes().settle(noteId);
}

QCoro::Task<void> trash(std::weak_ptr<VaultSession> weak, QString id) {
    std::shared_ptr<VaultSession> session = require(weak);
    co_await session->noteService().apiDeleteNote(id);
}

// The note's metadata changed as the fields say, written through the catalogue's document write.
// The editor's save of the note lands first (waiting or being written), so the change is made
// on top of its text and its next save carries the change.
QCoro::Task<bool> setFields(std::weak_ptr<VaultSession> weak, QString id, AgentApiNoteFields f) {
    std::shared_ptr<VaultSession> session = require(weak);
    NoteService& service = session->noteService();
    std::optional<json::Object> doc;
    for (int turn = 0;; ++turn) {
        co_await service.settlePrimaryJson(id);
        notes::ReadRequest read{id, std::nullopt};
        doc = co_await session->notes().read(std::move(read));
        if (!service.isNoteBusy(id) || turn >= 2) break;
    }
    if (!doc) co_return false;
    NoteMeta meta = noteMetaFromPrimaryDocument(*doc);
    adoptIndexTags(meta, session->store().findRecord(id), session->tagNames());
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
    json::Object body;
    if (const json::Object* existing = json::optObject(*doc, "doc")) body = *existing;
    const NoteEntry entry(QString(), std::move(meta), QString());
    notes::WriteDocumentRequest write{id, buildPrimaryDocument(id, entry, body)};
    co_await session->notes().writeDocument(std::move(write));
    // Task status and priority live in the index record, where the editor's controls keep them.
    if (f.taskStatus || f.taskPriority || f.dueDate) {
        const std::optional<QString> status = f.taskStatus, priority = f.taskPriority;
        const bool due = f.dueDate.has_value();
        const std::optional<qint64> dueMs = due ? agentapi::parseTimeMs(*f.dueDate) : std::nullopt;
        notes::RecordsRequest records;
        records.changes.push_back(notes::RecordChange{id, [status, priority, due, dueMs](IndexRecord& r) {
                                                          if (status) r.setTaskStatus(status);
                                                          if (priority) r.setTaskPriority(priority);
                                                          if (due) r.setDueDateMs(dueMs);
                                                      }});
        co_await session->notes().updateRecords(std::move(records));
    }
    co_return true;
}

QCoro::Task<void> writeDocument(std::weak_ptr<VaultSession> weak, QString id, json::Object document) {
    std::shared_ptr<VaultSession> session = require(weak);
    notes::WriteDocumentRequest write{id, std::move(document)};
    co_await session->notes().writeDocument(std::move(write));
}

// The path inside the vault folder: the client has no business with where the vault lives.
QCoro::Task<QString> saveAttachment(std::weak_ptr<VaultSession> weak, QString id, QByteArray bytes, QString name) {
    std::shared_ptr<VaultSession> session = require(weak);
    const QString vault = session->vaultPath();
    const QString saved = co_await session->store().saveAttachment(std::move(bytes), id, std::move(name));
    const QString relative = QDir(vault).relativeFilePath(saved);
    co_return relative.startsWith(QLatin1String("..")) ? QFileInfo(saved).fileName() : relative;
}

QCoro::Task<void> rebuildIndex(std::weak_ptr<VaultSession> weak) {
    std::shared_ptr<VaultSession> session = require(weak);
    co_await session->derived().rebuildAll();
}

QCoro::Task<void> nothing() { co_return; }

}  // namespace

namespace {

TagServiceV2& requireTags(const std::weak_ptr<VaultSession>& weak) {
    const std::shared_ptr<VaultSession> session = require(weak);
    return session->tags();
}

json::Object tagRef(const TagServiceV2& tags, const QString& id) {
    const std::optional<TagNode> node = tags.getTag(id);
    return json::Object{{"id", json::str(id)}, {"name", json::str(node ? node->name : id)}};
}

json::Object tagList(const TagServiceV2& tags) {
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

QCoro::Task<void> restyleTag(std::weak_ptr<VaultSession> weak, QString id, std::optional<QString> color,
                             std::optional<QString> variant) {
    TagServiceV2& tags = requireTags(weak);
    TagStyle style = tags.getStyle(id);
    if (color) style.colorHex = *color;
    if (variant)
        for (PillVariant v : allPillVariants())
            if (pillVariantName(v) == *variant) style.variant = v;
    co_await tags.setStyle(id, style);
}

QCoro::Task<void> nothingYet() { co_return; }

}  // namespace

AgentApiTagStore agentApiTagStore(std::weak_ptr<VaultSession> weak) {
    AgentApiTagStore t;
    t.ready = [weak] {
        const std::shared_ptr<VaultSession> session = weak.lock();
        return session && session->isOpen();
    };
    t.list = [weak] { return tagList(requireTags(weak)); };
    t.exists = [weak](QString id) {
        const TagServiceV2& tags = requireTags(weak);
        for (const TagNode& n : tags.graph().allNodes())
            if (n.tagId == id) return true;
        return false;
    };
    t.live = [weak](QString id) {
        const std::optional<TagNode> node = requireTags(weak).getTag(id);
        return node && node->isLive();
    };
    t.parents = [weak](QString id) {
        const std::optional<TagNode> node = requireTags(weak).getTag(id);
        return node ? node->parents : QStringList();
    };
    t.children = [weak](QString id) { return requireTags(weak).getChildren(id); };
    t.ensure = [weak](QString name) { return requireTags(weak).ensureTagSync(name); };
    t.addParent = [weak](QString child, QString parent) {
        return requireTags(weak).addParent(std::move(child), std::move(parent));
    };
    t.removeParent = [weak](QString child, QString parent) {
        return requireTags(weak).removeParent(std::move(child), std::move(parent));
    };
    t.rename = [weak](QString id, QString name) { return requireTags(weak).renameTag(std::move(id), std::move(name)); };
    t.setDescription = [weak](QString id, QString description) {
        return requireTags(weak).updateTagDescription(std::move(id), std::move(description));
    };
    t.setSortOrder = [weak](QString id, std::optional<qint64> order) {
        return requireTags(weak).setTagSortOrder(std::move(id), order);
    };
    t.save = [weak] { return requireTags(weak).saveStyles(); };
    t.setStyle = [weak](QString id, json::Object style) {
        TagServiceV2& tags = requireTags(weak);
        return tags.setStyle(std::move(id), TagStyle::fromJson(style));
    };
    t.restyle = [weak](QString id, std::optional<QString> color, std::optional<QString> variant) {
        return restyleTag(weak, std::move(id), std::move(color), std::move(variant));
    };
    t.remove = [weak](QString id) { return requireTags(weak).deleteTag(std::move(id), false); };
    t.beginBatch = [weak] {
        if (const std::shared_ptr<VaultSession> s = weak.lock(); s && s->isOpen()) s->tags().beginBatch();
    };
    t.endBatch = [weak] {
        const std::shared_ptr<VaultSession> s = weak.lock();
        return s && s->isOpen() ? s->tags().endBatch() : nothingYet();
    };
    return t;
}

AgentApiTagWatch agentApiTagWatch(std::weak_ptr<VaultSession> weak) {
    return [weak](std::function<void(const AgentApiTagChange&)> listener) -> std::unique_ptr<QObject> {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return nullptr;
        auto context = std::make_unique<QObject>();
        QObject::connect(&session->tags().events(), &TagEvents::tagsChanged, context.get(),
                         [listener](const TagsChangedEvent& e) {
                             listener(AgentApiTagChange{e.noteId, e.oldHash, e.newHash, e.timestamp});
                         });
        return context;
    };
}

AgentApiReminderStore agentApiReminderStore(std::weak_ptr<VaultSession> weak) {
    // Through the AI side's door to the vault, whose reminder writes re-arm the vault's timer.
    const auto port = std::make_shared<SessionKnowledgeVault>(weak.lock());
    AgentApiReminderStore r;
    r.ready = [port] { return port->remindersReady(); };
    r.list = [port] { return port->reminders(); };
    r.get = [port](QString id) { return port->reminder(id); };
    r.create = ownedCoroutine([port](StandaloneReminder reminder) { return port->createReminder(std::move(reminder)); });
    r.update = ownedCoroutine([port](StandaloneReminder reminder) { return port->updateReminder(std::move(reminder)); });
    r.remove = ownedCoroutine([port](QString id) { return port->removeReminder(std::move(id)); });
    r.changed = nullptr;  // the store's own writes reschedule the vault's notifications
    r.noteTitle = [weak](QString noteId) -> std::optional<QString> {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return std::nullopt;
        const std::optional<IndexRecord> record = session->store().findRecord(noteId);
        if (!record || record->trashed) return std::nullopt;
        return record->title;
    };
    return r;
}

AgentApiNoteStore agentApiNoteStore(std::weak_ptr<VaultSession> weak, std::function<void(QString id)> reload,
                                    std::function<QCoro::Task<void>()> rescan, std::function<void()> handOverTyping) {
    AgentApiNoteStore s;
    s.list = [weak] {
        QList<AgentApiNoteSummary> out;
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return out;
        for (const IndexRecord& r : session->store().records()) {
            if (r.trashed) continue;
            out.append(AgentApiNoteSummary{r.id, r.title, r.kind, r.tags, r.pinned, r.hasNp, r.created, r.updated,
                                           r.dueDateMs(), r.taskStatus(), r.taskPriority()});
        }
        return out;
    };
    s.readDocument = [weak](QString id) { return readDocument(weak, std::move(id)); };
    s.readText = [weak](QString id) { return readText(weak, std::move(id)); };
    s.create = [weak](AgentApiNewNote note) { return create(weak, std::move(note)); };
    s.createMany = [weak](json::Array bodies) { return createMany(weak, std::move(bodies)); };
    s.edit = [weak](AgentApiEdit how, QString markdown, QString id) {
        return edit(weak, how, std::move(markdown), std::move(id));
    };
    s.setMetadata = [weak](QString id, std::optional<QString> title, std::optional<bool> pinned) {
        return setMetadata(weak, std::move(id), std::move(title), pinned);
    };
    s.setTags = [weak](QString id, QStringList names) { return setTags(weak, std::move(id), std::move(names)); };
    s.tagName = [weak](QString tagId) {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return tagId;
        const std::optional<TagNode> node = session->tags().getTag(tagId);
        return node ? node->name : tagId;
    };
    s.findTag = [weak](QString name) -> std::optional<QString> {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return std::nullopt;
        return session->tags().findTagId(name);
    };
    s.isOpen = [weak](QString id) {
        const std::shared_ptr<VaultSession> session = weak.lock();
        const std::optional<NoteId> noteId = NoteId::tryFrom(id);
        return session && session->isOpen() && noteId && session->openNotes().isOpen(*noteId);
    };
    s.flushOpen = [weak, handOverTyping](QString id) { return flushOpen(weak, std::move(id), handOverTyping); };
    s.reload = [reload](QString id) {
        if (reload) reload(id);
    };
    s.trashNeedsPassword = [weak] {
        const std::shared_ptr<VaultSession> session = weak.lock();
        return !session || !session->isOpen() || !session->store().masterKey();
    };
    s.trash = [weak](QString id) { return trash(weak, std::move(id)); };
    s.search = [weak](QString query, int limit) -> std::optional<std::vector<SearchResult>> {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen() || !session->derived().isInitialized()) return std::nullopt;
        return session->derived().searchNotes(query, limit);
    };
    s.backlinks = [weak](QString id) -> std::optional<std::vector<BacklinkIndexEntry>> {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen() || !session->derived().isInitialized()) return std::nullopt;
        return session->derived().getBacklinksTo(id);
    };
    s.refresh = [rescan] { return rescan ? rescan() : nothing(); };
    s.setFields = [weak](QString id, AgentApiNoteFields fields) {
        return setFields(weak, std::move(id), std::move(fields));
    };
    s.writeDocument = [weak](QString id, json::Object doc) { return writeDocument(weak, std::move(id), std::move(doc)); };
    s.saveAttachment = [weak](QString id, QByteArray bytes, QString name) {
        return saveAttachment(weak, std::move(id), std::move(bytes), std::move(name));
    };
    s.attachmentNames = [weak](QString id) {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return QStringList();
        return session->store().listAttachmentNames(id);
    };
    s.rebuildIndex = [weak] { return rebuildIndex(weak); };
    s.titleResolver = [weak]() -> MarkdownToBlocks::WikiResolver {
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return {};
        return titleResolver(*session);
    };
    s.reminders = agentApiReminderStore(weak);
    return s;
}

}  // namespace skerrow
