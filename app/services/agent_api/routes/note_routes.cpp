#include "services/agent_api/routes/note_routes.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "services/agent_api/routes/route_common.h"
#include "services/agent_api/routes/tag_routes.h"
#include "models/note_model.h"
#include "utils/encoding.h"
#include "utils/worker.h"
#include "core/document/doc_conversions.h"
#include "utils/errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <QUrl>
#include <QUrlQuery>

namespace skerrow {

using agentapi::answer;
using agentapi::failure;

namespace {

json::Object notFound() { return failure(QStringLiteral("Not found"), 404); }

json::Object editing(const QString& id) {
    return answer(json::Object{{"error", "note_is_editing"}, {"noteId", json::str(id)}}, 409);
}

using agentapi::serviceFailure;

// Refused past the cap before any name is cleaned or any tag made.
QStringList cleanTagNames(const json::Object& body, std::string_view key) {
    agentapi::requireAtMost(body, key, agentapi::kMaxTagsPerRequest);
    QStringList out;
    const json::Array* list = json::optArray(body, key);
    if (!list) return out;
    for (const QString& name : json::toStringList(*list, key)) {
        const QString clean = InputSanitizer::sanitizeTagName(name);
        if (!clean.isEmpty()) out << clean;
    }
    return out;
}

// The tag's name (soft-deleted ones included), else the id.
QString tagNameOf(const AiVault& vault, const QString& id) {
    const std::optional<knowledge::KnowledgeTag> tag = vault.tagsReady() ? vault.tag(id) : std::nullopt;
    return tag ? tag->name : id;
}

}  // namespace

QCoro::Task<void> AgentApiNoteStore::flushOpen(QString id) const {
    const std::shared_ptr<AiVault> door = vault;
    // Typing still inside the editor's pause is not in the queue yet: without this, an outside
    // write landing then was lost under the editor's next save.
    if (handOverTyping) handOverTyping();
    co_await door->flushOpenNote(std::move(id));
}

QCoro::Task<void> AgentApiNoteStore::refreshList() const {
    const std::function<QCoro::Task<void>()> rescan = refresh;
    if (rescan) co_await rescan();
}

AgentApiNewNote AgentApiNoteRoutes::readNewNote(const json::Object& body) {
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

bool AgentApiNoteRoutes::validId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return pattern.match(id).hasMatch();
}

std::optional<AgentApiNoteSummary> AgentApiNoteRoutes::find(const QString& id) const {
    if (!validId(id)) return std::nullopt;
    for (const AgentApiNoteSummary& note : store_.vault->listedNotes())
        if (note.id == id) return note;
    return std::nullopt;
}

json::Array AgentApiNoteRoutes::tagRefs(const QStringList& ids) const {
    json::Array out;
    for (const QString& id : ids) {
        const QString name = tagNameOf(*store_.vault, id);
        out.emplace_back(json::Object{{"id", json::str(id)}, {"name", json::str(name.isEmpty() ? id : name)}});
    }
    return out;
}

void AgentApiNoteRoutes::audit(const QString& method, const QString& path, int status,
                               std::optional<QString> noteId, std::optional<QString> action,
                               std::optional<qint64> length) {
    agentapi::audit(server_, method, path, status, std::move(noteId), std::move(action), length);
}

void AgentApiNoteRoutes::registerOn(AgentApiServer& server) {
    server_ = &server;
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
    server.setHandler(AgentApiSlot::uploadResource, bind(&AgentApiNoteRoutes::uploadResource));
    server.setHandler(AgentApiSlot::resolveLinks, bind(&AgentApiNoteRoutes::resolveLinks));
}

QCoro::Task<json::Object> AgentApiNoteRoutes::listNotes(std::shared_ptr<HttpResponder>, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    json::Array notes;
    for (const AgentApiNoteSummary& n : store_.vault->listedNotes()) {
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
    audit(QStringLiteral("GET"), QStringLiteral("/notes"), 200, {}, {});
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
        document = co_await store_.vault->readDocument(id);
        // An older note without a primary document keeps its text in a file of its own.
        if (document)
            text = docconv::extractTextFromPrimaryJson(*document);
        else
            text = co_await store_.vault->notePlainText(id);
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
    o["dueDate"] = note->dueDateMs ? json::Value(std::int64_t(*note->dueDateMs)) : metaOrNull("dueDateMs");
    o["taskStatus"] = note->taskStatus ? json::Value(json::str(*note->taskStatus)) : metaOrNull("taskStatus");
    o["taskPriority"] = note->taskPriority ? json::Value(json::str(*note->taskPriority)) : metaOrNull("taskPriority");
    o["isEditing"] = store_.vault->isNoteOpen(id);
    o["createdMs"] = std::int64_t(note->createdMs);
    o["updatedMs"] = std::int64_t(note->updatedMs);
    audit(QStringLiteral("GET"), QStringLiteral("/notes/") + id, 200, id, {});
    co_return o;
}

QCoro::Task<json::Object> AgentApiNoteRoutes::createNote(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    json::Object created;
    try {
        const json::Object body = co_await AgentApiGates::readBody(request);
        AgentApiNewNote note = readNewNote(body);
        created = co_await createNoteFrom(std::move(note));
        co_await store_.refreshList();
    } catch (const std::exception& e) {
        co_return serviceFailure(e);
    }
    audit(QStringLiteral("POST"), QStringLiteral("/notes"), 201, json::stringOr(created, "id", QString()),
          QStringLiteral("create"));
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
        const json::Object body = co_await AgentApiGates::readBody(request);
        const int edits = int(body.contains("content")) + int(body.contains("append")) + int(body.contains("prepend"));
        if (edits > 1) co_return failure(QStringLiteral("content, append, prepend are mutually exclusive"), 400);
        if (body.contains("tags") && (body.contains("addTags") || body.contains("removeTags")))
            co_return failure(QStringLiteral("tags and addTags/removeTags are mutually exclusive"), 400);
        const bool open = store_.vault->isNoteOpen(id);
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
            for (const QString& tagId : note->tagIds) names << tagNameOf(*store_.vault, tagId);
            const qsizetype before = names.size();
            for (const QString& name : cleanTagNames(body, "addTags"))
                if (!names.contains(name)) names << name;
            // A note stored with more (before the cap) may still lose tags, never gain one.
            if (names.size() > before && names.size() > agentapi::kMaxTagsPerNote)
                throw agentapi::tooMany("tags", names.size(), agentapi::kMaxTagsPerNote);
            // Only looked up: removing a name no tag has makes no tag.
            for (const QString& name : cleanTagNames(body, "removeTags"))
                if (store_.vault->liveTagId(name)) names.removeOne(name);
            tagNames = names;
        }
        std::optional<QString> title;
        if (auto t = json::optString(body, "title")) title = InputSanitizer::sanitizeTitle(*t);
        const std::optional<bool> pinned = json::optBool(body, "pinned");
        AgentApiNoteFields fields;
        if (auto kind = json::optString(body, "kind")) {
            // The note model knows these kinds only; another would be lost at the next save.
            if (!noteKindFromName(*kind)) co_return failure(QStringLiteral("Unknown kind: ") + *kind, 400);
            fields.kind = *kind;
        }
        fields.headerPreset = json::optString(body, "headerPreset");
        if (auto sub = json::optString(body, "subtitle")) fields.subtitle = InputSanitizer::sanitizeSubtitle(*sub);
        fields.dropCap = json::optBool(body, "dropCap");
        fields.coverImageId = json::optString(body, "coverImageId");
        fields.dueDate = json::optString(body, "dueDate");
        fields.taskStatus = json::optString(body, "taskStatus");
        fields.taskPriority = json::optString(body, "taskPriority");
        fields.fontFamily = json::optString(body, "fontFamily");
        fields.lineHeight = json::optDouble(body, "lineHeight");
        fields.paperColor = json::optString(body, "paperColor");
        const json::Value* reminder = body.if_contains("reminder");
        if (reminder && !reminder->is_object() && !reminder->is_null())
            throw TypeError(QStringLiteral("reminder must be an object or null"));
        const bool clearReminder = json::isTrue(body, "clearReminder");

        if (edit) {
            // The editor's unsaved typing reaches the disk first, so the edit keeps it.
            if (open) co_await store_.flushOpen(id);
            co_await store_.vault->editNoteContent(id, *edit, markdown);
            updated.emplace_back(*edit == AgentApiEdit::replace  ? "content"
                                 : *edit == AgentApiEdit::append ? "append"
                                                                 : "prepend");
        }
        if (tagNames) {
            co_await setTagsBatched(id, *tagNames);
            updated.emplace_back("tags");
        }
        bool metaWritten = false;
        if (title || pinned) {
            co_await store_.vault->setNoteMetadata(id, title, pinned);
            metaWritten = true;
        }
        bool fieldsWritten = false;
        if (fields.any()) fieldsWritten = co_await store_.vault->setNoteFields(id, fields);
        // The tokens in the order of the members' table.
        if (metaWritten && title) updated.emplace_back("title");
        if (fieldsWritten && fields.kind) updated.emplace_back("kind");
        if (metaWritten && pinned) updated.emplace_back("pinned");
        if (fieldsWritten) {
            if (fields.headerPreset) updated.emplace_back("headerPreset");
            if (fields.subtitle) updated.emplace_back("subtitle");
            if (fields.dropCap) updated.emplace_back("dropCap");
            if (fields.coverImageId) updated.emplace_back("coverImageId");
            if (fields.dueDate) updated.emplace_back("dueDate");
            if (fields.taskStatus) updated.emplace_back("taskStatus");
            if (fields.taskPriority) updated.emplace_back("taskPriority");
            if (fields.fontFamily || fields.lineHeight || fields.paperColor) updated.emplace_back("styleOverride");
        }
        if (reminder) {
            co_await agentApiApplyNoteReminder(store_.reminders, id, title.value_or(note->title), *reminder);
            updated.emplace_back("reminder");
        }
        if (clearReminder) {
            co_await agentApiClearNoteReminders(store_.reminders, id);
            updated.emplace_back("reminder");
        }
        if (open && !updated.empty()) store_.reloadNote(id);
        if (!updated.empty()) co_await store_.refreshList();
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::notFound) co_return failure(errorText(e), 404);
        if (errorCode(e) == ErrorCode::conflict) co_return editing(id);
        co_return serviceFailure(e);
    }
    audit(QStringLiteral("PATCH"), QStringLiteral("/notes/") + id, 200, id, QStringLiteral("update"));
    co_return json::Object{{"ok", true}, {"updatedFields", std::move(updated)}};
}

QCoro::Task<json::Object> AgentApiNoteRoutes::deleteNote(std::shared_ptr<HttpResponder>, AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkDeletePermission()) co_return *refused;
    const QString id = params.value(QStringLiteral("id"));
    if (!find(id)) co_return notFound();
    if (store_.vault->isNoteOpen(id)) co_return editing(id);
    // A remote call never opens a password prompt on the desktop.
    if (store_.vault->trashNeedsPassword()) co_return failure(QStringLiteral("trash_locked"), 409);
    try {
        co_await store_.vault->trashApiNote(id);
        co_await store_.refreshList();
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::conflict) co_return editing(id);
        co_return serviceFailure(e);
    }
    audit(QStringLiteral("DELETE"), QStringLiteral("/notes/") + id, 200, id, QStringLiteral("delete"));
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
        const std::optional<std::vector<SearchResult>> found = store_.vault->keywordSearch(q, 20);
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
    for (const AgentApiNoteSummary& n : store_.vault->listedNotes()) titles.insert(n.id, n.title);
    json::Array items;
    if (const std::optional<std::vector<BacklinkIndexEntry>> links = store_.vault->backlinksTo(id))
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

namespace skerrow {

using agentapi::answer;
using agentapi::failure;

QString AgentApiNoteRoutes::extensionFromMime(const std::optional<QString>& mime) {
    static const QHash<QString, QString> table = {
        {QStringLiteral("image/png"), QStringLiteral("png")},   {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},
        {QStringLiteral("image/gif"), QStringLiteral("gif")},   {QStringLiteral("image/webp"), QStringLiteral("webp")},
        {QStringLiteral("image/svg+xml"), QStringLiteral("svg")}, {QStringLiteral("application/pdf"), QStringLiteral("pdf")},
        {QStringLiteral("text/plain"), QStringLiteral("txt")},  {QStringLiteral("text/markdown"), QStringLiteral("md")},
    };
    if (!mime) return QStringLiteral("bin");
    return table.value(*mime, QStringLiteral("bin"));
}

QString AgentApiNoteRoutes::safeFileName(const QString& name) {
    QString out;
    for (const char32_t c : name.toUcs4()) {
        // Letters and digits of any script (CJK among them), blank, ".", "-", "_": nothing that
        // separates paths, hides in a listing or steers a shell.
        const bool keep = QChar::isLetterOrNumber(c) || c == U' ' || c == U'.' || c == U'-' || c == U'_';
        if (keep) out += QString::fromUcs4(&c, 1);
    }
    qsizetype lead = 0;
    while (lead < out.size() && (out.at(lead) == QLatin1Char('.') || out.at(lead) == QLatin1Char(' '))) ++lead;
    out = out.mid(lead);
    if (out.size() > 128) {
        out.truncate(128);
        if (out.back().isHighSurrogate()) out.chop(1);
    }
    out = out.trimmed();
    if (out.isEmpty()) out = uuidV4();
    return out;
}

namespace {

struct Decoded {
    QByteArray bytes;
    bool ok = false;
};

Decoded decodeBase64(const QByteArray& text) {
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return Decoded{std::move(result.decoded), result.decodingStatus == QByteArray::Base64DecodingStatus::Ok};
}

}  // namespace

QString AgentApiNoteRoutes::freeFileName(const QString& name, const QStringList& taken) {
    const auto isTaken = [&taken](const QString& candidate) {
        return std::any_of(taken.begin(), taken.end(), [&candidate](const QString& t) {
            return t.compare(candidate, Qt::CaseInsensitive) == 0;
        });
    };
    if (!isTaken(name)) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString suffix = QLatin1Char('-') + QString::number(n) + ext;
        QString head = stem.left(std::max<qsizetype>(1, 128 - suffix.size()));
        if (head.back().isHighSurrogate()) head.chop(1);
        const QString candidate = head + suffix;
        if (!isTaken(candidate)) return candidate;
    }
}

QCoro::Task<json::Object> AgentApiNoteRoutes::uploadResource(std::shared_ptr<HttpResponder> request,
                                                             AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    // Replacing a file the note holds is a change: without that permission a new name is chosen.
    const bool mayReplace = !controller_.checkModifyPermission();
    const QString id = params.value(QStringLiteral("id"));
    const std::optional<AgentApiNoteSummary> note = find(id);
    if (!note) co_return failure(QStringLiteral("Note not found"), 404);
    // As reads and changes of it: the note's files are behind its own password too.
    if (note->masked) co_return failure(QStringLiteral("Note is locked"), 403);
    const std::shared_ptr<AgentApiNoteRoutes> self = shared_from_this();
    QString fileName;
    QString savedPath;
    qint64 size = 0;
    try {
        const json::Object body = co_await AgentApiGates::readBody(request, maxUploadBytes);
        const std::optional<QString> data = json::optString(body, "data");
        if (!data || data->isEmpty()) co_return failure(QStringLiteral("data (base64) is required"), 400);
        const std::optional<QString> given = json::optString(body, "filename");
        const std::optional<QString> mime = json::optString(body, "mime");
        // Up to 50 MiB of text: decoded on a worker, the window keeps painting.
        QByteArray text = data->toLatin1();
        auto work = [text] { return decodeBase64(text); };
        Decoded decoded = co_await runInWorker(work);
        if (!decoded.ok) co_return failure(QStringLiteral("Invalid base64 data"), 400);
        if (decoded.bytes.size() > maxResourceBytes)
            co_return failure(QStringLiteral("Resource too large (max 10MB)"), 413);
        size = decoded.bytes.size();
        fileName = given ? safeFileName(*given) : uuidV4() + QLatin1Char('.') + extensionFromMime(mime);
        // Two uploads of one name at once never land on one file.
        QStringList taken = savingNames_.value(id);
        if (!mayReplace) taken += store_.vault->noteAttachmentNames(id);
        fileName = freeFileName(fileName, taken);
        savingNames_[id] << fileName;
        std::exception_ptr failed;
        try {
            savedPath = co_await store_.vault->saveNoteAttachment(id, std::move(decoded.bytes), fileName);
        } catch (...) {
            failed = std::current_exception();
        }
        QStringList& saving = savingNames_[id];
        saving.removeOne(fileName);
        if (saving.isEmpty()) savingNames_.remove(id);
        if (failed) std::rethrow_exception(failed);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    audit(QStringLiteral("POST"), QStringLiteral("/notes/") + id + QStringLiteral("/resources"), 201, id,
          QStringLiteral("upload_resource"), size);
    const QString url = QStringLiteral("att://") + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    co_return answer(json::Object{{"resourceId", json::str(fileName)},
                                  {"url", json::str(url)},
                                  {"sizeBytes", std::int64_t(size)},
                                  {"savedPath", json::str(savedPath)}},
                     201);
}

namespace {

// The wiki spans of one block's content, resolved in place; records appended in span order.
bool resolveSpans(json::Object& block, const std::function<std::optional<QString>(const QString&)>& resolve,
                  json::Array& records, int& resolved, int& unresolved) {
    json::Value* content = block.if_contains("content");
    if (!content || !content->is_object()) return false;
    json::Value* spans = content->as_object().if_contains("spans");
    if (!spans || !spans->is_array()) return false;
    bool changed = false;
    for (json::Value& span : spans->as_array()) {
        if (!span.is_object()) continue;
        json::Object& o = span.as_object();
        const json::Value* kind = o.if_contains("kind");
        if (!kind || !kind->is_string() || kind->get_string() != "wiki") continue;
        json::Value* data = o.if_contains("data");
        if (!data || !data->is_object()) continue;
        json::Object& d = data->as_object();
        const json::Value* target = d.if_contains("target");
        if (!target || !target->is_string()) continue;
        const QString title = json::toQString(target->get_string());
        if (const json::Value* known = d.if_contains("targetNoteId");
            known && known->is_string() && !known->get_string().empty()) {
            records.emplace_back(json::Object{{"target", json::str(title)},
                                              {"targetNoteId", *known},
                                              {"status", "already_resolved"}});
            continue;
        }
        const std::optional<QString> found = resolve ? resolve(title) : std::nullopt;
        if (!found) {
            ++unresolved;
            records.emplace_back(
                json::Object{{"target", json::str(title)}, {"targetNoteId", nullptr}, {"status", "unresolved"}});
            continue;
        }
        d["targetNoteId"] = json::str(*found);
        ++resolved;
        changed = true;
        records.emplace_back(
            json::Object{{"target", json::str(title)}, {"targetNoteId", json::str(*found)}, {"status", "resolved"}});
    }
    return changed;
}

}  // namespace

QCoro::Task<AgentApiLinkResolution> AgentApiNoteRoutes::doResolveLinks(std::optional<QStringList> ids, bool dryRun) {
    AgentApiLinkResolution out;
    QStringList scan;
    for (const AgentApiNoteSummary& n : store_.vault->listedNotes())
        if (!n.masked && (!ids || ids->contains(n.id))) scan << n.id;
    // One title -> id map for the whole run (the store's resolver is built per call).
    const std::function<std::optional<QString>(const QString&)> resolve =
        store_.vault->noteTitleResolver();
    for (const QString& id : scan) {
        std::optional<json::Object> doc = co_await store_.vault->readDocument(id);
        if (!doc) continue;
        json::Array records;
        bool changed = false;
        if (json::Value* body = doc->if_contains("doc"); body && body->is_object()) {
            if (json::Value* blocks = body->as_object().if_contains("blocks")) {
                if (blocks->is_object()) {
                    for (auto& entry : blocks->as_object())
                        if (entry.value().is_object())
                            changed |= resolveSpans(entry.value().as_object(), resolve, records, out.totalResolved,
                                                    out.totalUnresolved);
                } else if (blocks->is_array()) {
                    for (json::Value& b : blocks->as_array())
                        if (b.is_object())
                            changed |= resolveSpans(b.as_object(), resolve, records, out.totalResolved,
                                                    out.totalUnresolved);
                }
            }
        }
        if (changed && !dryRun) co_await store_.vault->writeNoteDocument(id, std::move(*doc));
        if (!records.empty()) out.resolved.emplace_back(json::Object{{"noteId", json::str(id)}, {"links", std::move(records)}});
    }
    co_return out;
}

QCoro::Task<json::Object> AgentApiNoteRoutes::resolveLinks(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    AgentApiLinkResolution result;
    try {
        const json::Object body = co_await AgentApiGates::readBody(request);
        std::optional<QStringList> ids;
        if (const json::Array* list = json::optArray(body, "noteIds")) ids = json::toStringList(*list, "noteIds");
        const bool dryRun = json::optBool(body, "dryRun").value_or(false);
        result = co_await doResolveLinks(ids, dryRun);
        if (!dryRun && !result.resolved.empty()) {
            co_await store_.refreshList();
            co_await store_.vault->rebuildDerivedIndex();
        }
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    audit(QStringLiteral("POST"), QStringLiteral("/links/resolve"), 200, {}, QStringLiteral("resolve_links"));
    co_return json::Object{{"resolved", std::move(result.resolved)},
                           {"totalResolved", result.totalResolved},
                           {"totalUnresolved", result.totalUnresolved}};
}

// Each tag a note's tags make would otherwise save the whole tag graph once: inside the
// batch scope they are saved once, however many there are.
QCoro::Task<json::Object> AgentApiNoteRoutes::createNoteFrom(AgentApiNewNote note) {
    const std::shared_ptr<AgentApiTagBatch> batch = tagBatch_;
    if (batch) batch->enter();
    json::Object created;
    std::exception_ptr failed;
    try {
        created = co_await store_.vault->createApiNote(std::move(note));
    } catch (...) {
        failed = std::current_exception();
    }
    if (batch) co_await batch->leave();
    if (failed) std::rethrow_exception(failed);
    co_return created;
}

QCoro::Task<void> AgentApiNoteRoutes::setTagsBatched(QString id, QStringList names) {
    const std::shared_ptr<AgentApiTagBatch> batch = tagBatch_;
    if (batch) batch->enter();
    std::exception_ptr failed;
    try {
        co_await store_.vault->setNoteTagNames(id, names);
    } catch (...) {
        failed = std::current_exception();
    }
    if (batch) co_await batch->leave();
    if (failed) std::rethrow_exception(failed);
}

QCoro::Task<void> AgentApiNoteRoutes::editContent(QString id, AgentApiEdit edit, QString markdown) {
    const bool open = store_.vault->isNoteOpen(id);
    if (open && edit == AgentApiEdit::replace)
        throw StateError(ErrorCode::conflict, QStringLiteral("note_is_editing"));
    if (open) co_await store_.flushOpen(id);
    co_await store_.vault->editNoteContent(id, edit, markdown);
    if (open) store_.reloadNote(id);
}

QCoro::Task<void> AgentApiNoteRoutes::applyTaskFields(QString id, json::Object body) {
    AgentApiNoteFields fields;
    fields.dueDate = json::optString(body, "dueDate");
    fields.taskStatus = json::optString(body, "taskStatus");
    fields.taskPriority = json::optString(body, "taskPriority");
    if (!fields.any() || !find(id)) co_return;
    // The open note's typing is written first, and its editor reads the result.
    const bool open = store_.vault->isNoteOpen(id);
    co_await store_.vault->setNoteFields(id, fields);
    if (open) store_.reloadNote(id);
}

}  // namespace skerrow
