#include "core/ai/agent_api/routes/note_routes.h"

#include "core/ai/agent_api/agent_api_controller.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "core/document/doc_conversions.h"
#include "utils/errors.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace skerrow {

namespace {

json::Object answer(json::Object body, int status) {
    body["status"] = status;
    return body;
}

json::Object failure(const QString& text, int status) {
    return answer(json::Object{{"error", json::str(text)}}, status);
}

json::Object notFound() { return failure(QStringLiteral("Not found"), 404); }

json::Object editing(const QString& id) {
    return answer(json::Object{{"error", "note_is_editing"}, {"noteId", json::str(id)}}, 409);
}

// A failure of a called service with its own text; a file-system or unknown one is left to the
// server, which answers without the text (it may name files of the vault).
json::Object serviceFailure(const std::exception& e) {
    const ErrorCode code = errorCode(e);
    if (code == ErrorCode::internal || code == ErrorCode::io) throw;
    return failure(errorText(e), 500);
}

QStringList cleanTagNames(const json::Object& body, std::string_view key) {
    QStringList out;
    const json::Array* list = json::optArray(body, key);
    if (!list) return out;
    for (const QString& name : json::toStringList(*list, key)) {
        const QString clean = InputSanitizer::sanitizeTagName(name);
        if (!clean.isEmpty()) out << clean;
    }
    return out;
}

AgentApiNewNote readNewNote(const json::Object& body) {
    AgentApiNewNote n;
    n.title = json::optString(body, "title");
    n.content = json::optString(body, "content");
    n.tagNames = cleanTagNames(body, "tags");
    if (auto kind = json::optString(body, "kind")) n.kind = *kind;
    n.pinned = json::optBool(body, "pinned").value_or(false);
    n.headerPreset = json::optString(body, "headerPreset");
    n.subtitle = json::optString(body, "subtitle");
    n.dropCap = json::optBool(body, "dropCap");
    n.coverImageId = json::optString(body, "coverImageId");
    n.dueDate = json::optString(body, "dueDate");
    n.taskStatus = json::optString(body, "taskStatus");
    n.taskPriority = json::optString(body, "taskPriority");
    n.paperStyle = json::optString(body, "paperStyle");
    return n;
}

}  // namespace

bool AgentApiNoteRoutes::validId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

std::optional<AgentApiNoteSummary> AgentApiNoteRoutes::find(const QString& id) const {
    if (!validId(id)) return std::nullopt;
    for (const AgentApiNoteSummary& note : store_.list())
        if (note.id == id) return note;
    return std::nullopt;
}

json::Array AgentApiNoteRoutes::tagRefs(const QStringList& ids) const {
    json::Array out;
    for (const QString& id : ids) {
        const QString name = store_.tagName(id);
        out.emplace_back(json::Object{{"id", json::str(id)}, {"name", json::str(name.isEmpty() ? id : name)}});
    }
    return out;
}

void AgentApiNoteRoutes::registerOn(AgentApiServer& server) {
    const std::shared_ptr<AgentApiNoteRoutes> self = shared_from_this();
    auto bind = [this, self](auto member) {
        return controller_.gated([self, member](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
            return ((*self).*member)(std::move(r), std::move(p));
        });
    };
    server.setHandler(AgentApiSlot::listNotes, bind(&AgentApiNoteRoutes::listNotes));
    server.setHandler(AgentApiSlot::getNote, bind(&AgentApiNoteRoutes::getNote));
    server.setHandler(AgentApiSlot::createNote, bind(&AgentApiNoteRoutes::createNote));
    server.setHandler(AgentApiSlot::updateNote, bind(&AgentApiNoteRoutes::updateNote));
    server.setHandler(AgentApiSlot::deleteNote, bind(&AgentApiNoteRoutes::deleteNote));
    server.setHandler(AgentApiSlot::search, bind(&AgentApiNoteRoutes::search));
    server.setHandler(AgentApiSlot::getBacklinks, bind(&AgentApiNoteRoutes::getBacklinks));
    server.setHandler(AgentApiSlot::semanticSearch, bind(&AgentApiNoteRoutes::semanticSearch));
}

QCoro::Task<json::Object> AgentApiNoteRoutes::listNotes(std::shared_ptr<HttpResponder>, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    json::Array notes;
    for (const AgentApiNoteSummary& n : store_.list()) {
        json::Object o;
        o["id"] = json::str(n.id);
        o["title"] = json::str(n.title);
        o["tags"] = tagRefs(n.tagIds);
        o["kind"] = json::str(n.kind);
        o["pinned"] = n.pinned;
        o["createdMs"] = std::int64_t(n.createdMs);
        o["updatedMs"] = std::int64_t(n.updatedMs);
        notes.emplace_back(std::move(o));
    }
    const auto count = std::int64_t(notes.size());
    co_return json::Object{{"notes", std::move(notes)}, {"count", count}};
}

QCoro::Task<json::Object> AgentApiNoteRoutes::getNote(std::shared_ptr<HttpResponder>, AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    const std::optional<AgentApiNoteSummary> note = find(id);
    if (!note) co_return notFound();
    if (note->masked) co_return failure(QStringLiteral("Note is locked"), 403);
    std::optional<json::Object> document;
    QString text;
    try {
        document = co_await store_.readDocument(id);
        // An older note without a primary document keeps its text in a file of its own.
        if (document)
            text = docconv::extractTextFromPrimaryJson(*document);
        else
            text = co_await store_.readText(id);
    } catch (const std::exception& e) {
        co_return serviceFailure(e);
    }
    json::Array blocks;
    json::Object meta;
    if (document) {
        if (const json::Object* m = json::optObject(*document, "meta")) meta = *m;
        if (const json::Object* body = json::optObject(*document, "doc")) {
            const json::Array* root = json::optArray(*body, "root");
            const json::Object* all = json::optObject(*body, "blocks");
            if (root && all)
                for (const json::Value& blockId : *root) {
                    if (!blockId.is_string()) continue;
                    if (const json::Value* b = all->if_contains(blockId.get_string()); b && b->is_object())
                        blocks.push_back(*b);
                }
        }
    }
    auto metaOrNull = [&meta](std::string_view key) -> json::Value {
        const json::Value* v = meta.if_contains(key);
        return v ? *v : json::Value(nullptr);
    };
    json::Object o;
    o["id"] = json::str(id);
    o["title"] = json::str(note->title);
    o["tags"] = tagRefs(note->tagIds);
    o["kind"] = json::str(note->kind);
    o["markdown"] = json::str(text);
    o["blocks"] = std::move(blocks);
    o["pinned"] = note->pinned;
    o["headerPreset"] = metaOrNull("header_preset_id");
    o["subtitle"] = metaOrNull("subtitle");
    o["dropCap"] = json::isTrue(meta, "drop_cap_enabled");
    o["dueDate"] = metaOrNull("dueDateMs");
    o["taskStatus"] = metaOrNull("taskStatus");
    o["taskPriority"] = metaOrNull("taskPriority");
    o["isEditing"] = store_.isOpen(id);
    o["createdMs"] = std::int64_t(note->createdMs);
    o["updatedMs"] = std::int64_t(note->updatedMs);
    co_return o;
}

QCoro::Task<json::Object> AgentApiNoteRoutes::createNote(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    json::Object created;
    try {
        const json::Object body = co_await AgentApiController::readBody(request);
        AgentApiNewNote note = readNewNote(body);
        created = co_await store_.create(std::move(note));
        co_await store_.refresh();
    } catch (const std::exception& e) {
        co_return serviceFailure(e);
    }
    co_return answer(std::move(created), 201);
}

QCoro::Task<json::Object> AgentApiNoteRoutes::updateNote(std::shared_ptr<HttpResponder> request,
                                                         AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    const std::optional<AgentApiNoteSummary> note = find(id);
    if (!note) co_return notFound();
    json::Array updated;
    try {
        const json::Object body = co_await AgentApiController::readBody(request);
        const int edits = int(body.contains("content")) + int(body.contains("append")) + int(body.contains("prepend"));
        if (edits > 1) co_return failure(QStringLiteral("content, append, prepend are mutually exclusive"), 400);
        if (body.contains("tags") && (body.contains("addTags") || body.contains("removeTags")))
            co_return failure(QStringLiteral("tags and addTags/removeTags are mutually exclusive"), 400);
        const bool open = store_.isOpen(id);
        if (body.contains("content") && open) co_return editing(id);
        if (note->masked) co_return failure(QStringLiteral("Note is locked"), 403);

        // Every member is read before anything is written: a wrong type changes nothing.
        std::optional<AgentApiEdit> edit;
        QString markdown;
        if (body.contains("content")) {
            edit = AgentApiEdit::replace;
            markdown = json::optString(body, "content").value_or(QString());
        } else if (auto text = json::optString(body, "append"); text && !text->isEmpty()) {
            edit = AgentApiEdit::append;
            markdown = *text;
        } else if (auto text = json::optString(body, "prepend"); text && !text->isEmpty()) {
            edit = AgentApiEdit::prepend;
            markdown = *text;
        }
        std::optional<QStringList> tagNames;
        if (body.contains("tags")) {
            tagNames = cleanTagNames(body, "tags");
        } else if (body.contains("addTags") || body.contains("removeTags")) {
            QStringList names;
            for (const QString& tagId : note->tagIds) names << store_.tagName(tagId);
            for (const QString& name : cleanTagNames(body, "addTags"))
                if (!names.contains(name)) names << name;
            // Only looked up: removing a name no tag has makes no tag.
            for (const QString& name : cleanTagNames(body, "removeTags"))
                if (store_.findTag(name)) names.removeOne(name);
            tagNames = names;
        }
        std::optional<QString> title;
        if (auto t = json::optString(body, "title")) title = InputSanitizer::sanitizeTitle(*t);
        const std::optional<bool> pinned = json::optBool(body, "pinned");

        if (edit) {
            // The editor's unsaved typing reaches the disk first, so the edit keeps it.
            if (open) co_await store_.flushOpen(id);
            co_await store_.edit(*edit, markdown, id);
            updated.emplace_back(*edit == AgentApiEdit::replace  ? "content"
                                 : *edit == AgentApiEdit::append ? "append"
                                                                 : "prepend");
        }
        if (tagNames) {
            co_await store_.setTags(id, *tagNames);
            updated.emplace_back("tags");
        }
        if (title || pinned) {
            co_await store_.setMetadata(id, title, pinned);
            if (title) updated.emplace_back("title");
            if (pinned) updated.emplace_back("pinned");
        }
        if (open && !updated.empty()) store_.reload(id);
        if (!updated.empty()) co_await store_.refresh();
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::notFound) co_return failure(errorText(e), 404);
        if (errorCode(e) == ErrorCode::conflict) co_return editing(id);
        co_return serviceFailure(e);
    }
    co_return json::Object{{"ok", true}, {"updatedFields", std::move(updated)}};
}

QCoro::Task<json::Object> AgentApiNoteRoutes::deleteNote(std::shared_ptr<HttpResponder>, AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkDeletePermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    if (!find(id)) co_return notFound();
    if (store_.isOpen(id)) co_return editing(id);
    // A remote call never opens a password prompt on the desktop.
    if (store_.trashNeedsPassword()) co_return failure(QStringLiteral("trash_locked"), 409);
    try {
        co_await store_.trash(id);
        co_await store_.refresh();
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::conflict) co_return editing(id);
        co_return serviceFailure(e);
    }
    co_return json::Object{{"ok", true}, {"trashed", true}};
}

QCoro::Task<json::Object> AgentApiNoteRoutes::search(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    // Form encoding writes a blank as "+".
    QByteArray query = request->request().query;
    query.replace('+', "%20");
    const QString q = QUrlQuery(QString::fromLatin1(query)).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    json::Array results;
    if (!q.isEmpty()) {
        const std::optional<std::vector<SearchResult>> found = store_.search(q, 20);
        if (found)
            for (const SearchResult& r : *found)
                results.emplace_back(json::Object{{"id", json::str(r.noteId)},
                                                  {"title", json::str(r.title)},
                                                  {"snippet", json::str(r.snippet.value_or(QString()))},
                                                  {"score", r.score}});
    }
    const auto count = std::int64_t(results.size());
    co_return json::Object{{"results", std::move(results)}, {"count", count}, {"query", json::str(q)}};
}

QCoro::Task<json::Object> AgentApiNoteRoutes::getBacklinks(std::shared_ptr<HttpResponder>, AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    if (!validId(id)) co_return notFound();
    QHash<QString, QString> titles;
    for (const AgentApiNoteSummary& n : store_.list()) titles.insert(n.id, n.title);
    json::Array items;
    if (const std::optional<std::vector<BacklinkIndexEntry>> links = store_.backlinks(id))
        for (const BacklinkIndexEntry& link : *links)
            items.emplace_back(json::Object{{"noteId", json::str(link.noteId)},
                                            {"noteTitle", json::str(titles.value(link.noteId))},
                                            {"context", json::str(link.context.value_or(QString()))},
                                            {"blockId", json::str(link.targetBlockId.value_or(QString()))}});
    const auto count = std::int64_t(items.size());
    co_return json::Object{{"backlinks", std::move(items)}, {"count", count}};
}

QCoro::Task<json::Object> AgentApiNoteRoutes::semanticSearch(std::shared_ptr<HttpResponder>, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    co_return failure(QStringLiteral("Semantic search requires RagService"), 503);
}

}  // namespace skerrow
