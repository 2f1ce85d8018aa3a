#include "main/agent_api_note_store.h"

#include "core/derived/derived_service.h"
#include "core/tags/tag_service_v2.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"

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

QCoro::Task<void> flushOpen(std::weak_ptr<VaultSession> weak, QString id) {
    std::shared_ptr<VaultSession> session = require(weak);
    const NoteId noteId(id);
    co_await session->notes().flush(noteId);
    co_await session->notes().settle(noteId);
}

QCoro::Task<void> trash(std::weak_ptr<VaultSession> weak, QString id) {
    std::shared_ptr<VaultSession> session = require(weak);
    co_await session->noteService().apiDeleteNote(id);
}

QCoro::Task<void> nothing() { co_return; }

}  // namespace

AgentApiNoteStore agentApiNoteStore(std::weak_ptr<VaultSession> weak, std::function<void(QString id)> reload,
                                    std::function<QCoro::Task<void>()> rescan) {
    AgentApiNoteStore s;
    s.list = [weak] {
        QList<AgentApiNoteSummary> out;
        const std::shared_ptr<VaultSession> session = weak.lock();
        if (!session || !session->isOpen()) return out;
        for (const IndexRecord& r : session->store().records()) {
            if (r.trashed) continue;
            out.append(AgentApiNoteSummary{r.id, r.title, r.kind, r.tags, r.pinned, r.hasNp, r.created, r.updated});
        }
        return out;
    };
    s.readDocument = [weak](QString id) { return readDocument(weak, std::move(id)); };
    s.readText = [weak](QString id) { return readText(weak, std::move(id)); };
    s.create = [weak](AgentApiNewNote note) { return create(weak, std::move(note)); };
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
    s.flushOpen = [weak](QString id) { return flushOpen(weak, std::move(id)); };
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
    return s;
}

}  // namespace skerrow
