#include "services/agent_api/mcp/mcp_tools.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "services/agent_api/mcp/canvas_injection.h"
#include "services/agent_api/mcp/mcp_canvas_generation.h"
#include "services/agent_api/routes/batch_route.h"
#include "services/agent_api/routes/route_common.h"
#include "core/ai/ai_service.h"
#include "models/canvas_data.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <chrono>

namespace skerrow {

namespace {

json::Object refusal(const QString& text, int status) {
    return json::Object{{"error", json::str(text)}, {"status", status}};
}

json::Object editing(const QString& id) {
    return json::Object{{"error", "note_is_editing"}, {"noteId", json::str(id)}, {"status", 409}};
}

qint64 nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QStringList cleanTagNames(const json::Object& arguments) {
    agentapi::requireAtMost(arguments, "tags", agentapi::kMaxTagsPerNote);
    QStringList out;
    if (const json::Array* list = json::optArray(arguments, "tags"))
        for (const QString& name : json::toStringList(*list, "tags")) {
            const QString clean = InputSanitizer::sanitizeTagName(name);
            if (!clean.isEmpty() && !out.contains(clean)) out << clean;
        }
    return out;
}

// A text member where presence counts: null is the empty text.
std::optional<QString> presentText(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    if (!v) return std::nullopt;
    if (v->is_null()) return QString();
    if (!v->is_string()) throw TypeError(QStringLiteral("%1 must be a string").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    return json::toQString(v->get_string());
}

}  // namespace

McpTools::McpTools(AgentApiGates& controller, AgentApiServer& server, McpDoor door)
    : controller_(controller),
      server_(server),
      door_(std::move(door)),
      routes_(std::make_shared<AgentApiNoteRoutes>(controller, door_.notes)) {
    if (!door_.tagBatch) door_.tagBatch = std::make_shared<AgentApiTagBatch>(door_.notes.vault);
    routes_->setTagBatch(door_.tagBatch);
    if (!door_.notes.vault) return;
    // The tag routes nest in the shared scope, so their batch never ends the tools' one.
    tagRoutes_ = std::make_shared<AgentApiTagRoutes>(controller, door_.notes.vault, door_.tagBatch);
}

namespace {

QCoro::Task<void> rebuildQuietly(std::shared_ptr<AiVault> vault) {
    try {
        co_await vault->rebuildDerivedIndex();
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("AgentAPI"), QStringLiteral("rebuild the derived index"), e);
    }
}

// Note ids by meaning; none when the vault cannot embed.
QCoro::Task<std::optional<QStringList>> idsByMeaning(std::shared_ptr<AiVault> vault, QString query, int limit,
                                                     double minScore) {
    std::optional<std::vector<AiMeaningHit>> hits = co_await vault->searchByMeaning(std::move(query), limit, minScore);
    if (!hits) co_return std::nullopt;
    QStringList ids;
    for (const AiMeaningHit& hit : *hits) ids << hit.first;
    co_return ids;
}

}  // namespace

void McpTools::rebuildDerived() {
    if (door_.notes.vault && door_.notes.vault->tagsReady()) rebuildQuietly(door_.notes.vault);
}

QCoro::Task<json::Object> McpTools::createBatch(json::Array specs, MarkdownToBlocks::WikiResolver resolver) {
    const std::shared_ptr<AiVault> vault = door_.notes.vault;
    const std::shared_ptr<AgentApiTagBatch> batch = door_.tagBatch;
    batch->enter();
    std::exception_ptr failure;
    json::Object result;
    try {
        result = co_await vault->createApiNotes(std::move(specs), std::move(resolver), false);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await batch->leave();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

void McpTools::audit(const QString& path, const QString& action, std::optional<QString> noteId) {
    AuditLogEntry entry;
    entry.ts = Clock::current().now();
    entry.method = QStringLiteral("POST");
    entry.path = path;
    entry.status = 200;
    entry.noteId = std::move(noteId);
    entry.action = action;
    server_.audit().append(std::move(entry));
}

std::optional<QString> McpTools::resolveWikiLinkTitle(const QString& title) const {
    const QString key = title.trimmed().toLower();
    for (const AgentApiNoteSummary& n : door_.notes.vault->listedNotes())
        if (n.title.trimmed().toLower() == key) return n.id;
    return std::nullopt;
}

MarkdownToBlocks::WikiResolver McpTools::titleResolver() const {
    // One map per call, the first note of a title winning; a copy, safe on a worker.
    QHash<QString, QString> ids;
    for (const AgentApiNoteSummary& n : door_.notes.vault->listedNotes()) {
        const QString key = n.title.trimmed().toLower();
        if (!ids.contains(key)) ids.insert(key, n.id);
    }
    return [ids](const QString& title) -> std::optional<QString> {
        const auto it = ids.constFind(title.trimmed().toLower());
        if (it == ids.constEnd()) return std::nullopt;
        return *it;
    };
}

QCoro::Task<json::Object> McpTools::execute(QString name, json::Object arguments,
                                            std::shared_ptr<HttpResponder> request) {
    const auto self = shared_from_this();
    json::Object out;
    try {
        out = co_await dispatch(std::move(name), std::move(arguments), std::move(request));
    } catch (const AgentApiRequestError& e) {
        // The client's to mend, as over REST: an ordinary result with its status.
        out = refusal(e.message(), e.status());
    }
    co_return out;
}

QCoro::Task<json::Object> McpTools::dispatch(QString name, json::Object arguments,
                                             std::shared_ptr<HttpResponder> request) {
    const auto self = shared_from_this();
    auto idParams = [&arguments] {
        AgentApiParams p;
        p.insert(QStringLiteral("id"), json::optString(arguments, "id").value_or(QString()));
        return p;
    };
    json::Object out;
    if (name == QLatin1String("list_notes")) out = co_await routes_->listNotes(request, {});
    else if (name == QLatin1String("get_note")) out = co_await routes_->getNote(request, idParams());
    else if (name == QLatin1String("create_note")) out = co_await createNote(std::move(arguments));
    else if (name == QLatin1String("update_note")) out = co_await updateNote(std::move(arguments));
    else if (name == QLatin1String("delete_note")) out = co_await routes_->deleteNote(request, idParams());
    else if (name == QLatin1String("search_notes")) out = co_await searchNotes(std::move(arguments));
    else if (name == QLatin1String("list_tags")) {
        if (!tagRoutes_) {
            if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
            co_return json::Object{{"tags", json::Array()}, {"roots", json::Array()}, {"count", 0}};
        }
        out = co_await tagRoutes_->getTags(request, {});
    } else if (name == QLatin1String("ensure_tags")) out = co_await ensureTags(std::move(arguments));
    else if (name == QLatin1String("resolve_wikilinks")) out = co_await resolveWikilinks(std::move(arguments));
    else if (name == QLatin1String("get_backlinks")) out = co_await routes_->getBacklinks(request, idParams());
    else if (name == QLatin1String("ai_chat")) out = co_await aiChat(std::move(arguments));
    else if (name == QLatin1String("create_notes_batch")) out = co_await createNotesBatch(std::move(arguments));
    else if (name == QLatin1String("generate_canvas")) out = co_await generateCanvas(std::move(arguments));
    else if (name == QLatin1String("inject_canvas")) out = co_await injectCanvas(std::move(arguments));
    else out = json::Object{{"error", json::str(QStringLiteral("Unknown tool: ") + name)}};
    co_return out;
}

QCoro::Task<json::Object> McpTools::createNote(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    const auto self = shared_from_this();
    AgentApiNewNote note;
    note.title = json::optString(arguments, "title");
    note.content = json::optString(arguments, "content");
    note.tagNames = cleanTagNames(arguments);
    note.kind = json::optString(arguments, "kind").value_or(QStringLiteral("journal"));
    json::Object created = co_await routes_->createNoteFrom(std::move(note));
    co_await door_.notes.refreshList();
    audit(QStringLiteral("/mcp"), QStringLiteral("mcp_create_note"));
    created.erase("status");
    co_return created;
}

QCoro::Task<json::Object> McpTools::updateNote(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    const auto self = shared_from_this();
    const QString id = json::optString(arguments, "id").value_or(QString());
    std::optional<AgentApiNoteSummary> note;
    if (AgentApiNoteRoutes::validId(id))
        for (const AgentApiNoteSummary& n : door_.notes.vault->listedNotes())
            if (n.id == id) note = n;
    if (!note) co_return refusal(QStringLiteral("Note not found: ") + id, 404);
    if (note->masked) co_return refusal(QStringLiteral("Note is locked"), 403);

    // Every member is read before anything is written: a wrong type changes nothing.
    std::optional<AgentApiEdit> edit;
    QString markdown;
    if (auto t = presentText(arguments, "content")) {
        edit = AgentApiEdit::replace;
        markdown = *t;
    } else if (auto t = presentText(arguments, "append")) {
        edit = AgentApiEdit::append;
        markdown = *t;
    } else if (auto t = presentText(arguments, "prepend")) {
        edit = AgentApiEdit::prepend;
        markdown = *t;
    }
    std::optional<QStringList> tags;
    if (arguments.contains("tags") && !arguments.at("tags").is_null()) tags = cleanTagNames(arguments);
    std::optional<QString> title;
    if (auto t = json::optString(arguments, "title")) title = InputSanitizer::sanitizeTitle(*t);
    const bool open = door_.notes.vault->isNoteOpen(id);
    // A full replace would throw away what the user is typing.
    if (edit == AgentApiEdit::replace && open) co_return editing(id);
    bool changed = false;
    try {
        if (open) co_await door_.notes.flushOpen(id);
        if (edit) {
            co_await door_.notes.vault->editNoteContent(id, *edit, markdown);
            changed = true;
        }
        if (tags) {
            co_await routes_->setTagsBatched(id, *tags);
            changed = true;
        }
        if (title) {
            co_await door_.notes.vault->setNoteMetadata(id, title, std::nullopt);
            changed = true;
        }
    } catch (const std::exception& e) {
        if (errorCode(e) == ErrorCode::notFound) co_return refusal(QStringLiteral("Note not found: ") + id, 404);
        if (errorCode(e) == ErrorCode::conflict) co_return editing(id);
        throw;
    }
    if (open && changed) door_.notes.reloadNote(id);
    if (changed) co_await door_.notes.refreshList();
    co_return json::Object{{"ok", true}};
}

QCoro::Task<json::Object> McpTools::searchNotes(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    const QString q = json::optString(arguments, "q").value_or(QString());
    if (q.isEmpty()) co_return refusal(QStringLiteral("q is required"), 400);
    json::Array results;
    if (const std::optional<std::vector<SearchResult>> found = door_.notes.vault->keywordSearch(q, 50))
            for (const SearchResult& r : *found)
                results.emplace_back(json::Object{{"noteId", json::str(r.noteId)},
                                                  {"title", json::str(r.title)},
                                                  {"snippet", r.snippet ? json::Value(json::str(*r.snippet)) : json::Value(nullptr)},
                                                  {"score", r.score}});
    const auto count = std::int64_t(results.size());
    co_return json::Object{{"results", std::move(results)}, {"count", count}};
}

QCoro::Task<json::Object> McpTools::ensureTags(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    const auto self = shared_from_this();
    json::Array specs;
    if (const json::Array* list = json::optArray(arguments, "tags")) specs = *list;
    if (!tagRoutes_) co_return refusal(QStringLiteral("Not implemented"), 501);
    const std::shared_ptr<AgentApiTagBatch> batch = door_.tagBatch;
    if (batch) batch->enter();
    std::exception_ptr failed;
    json::Object out;
    try {
        out = co_await tagRoutes_->ensureFromSpecs(std::move(specs));
    } catch (...) {
        failed = std::current_exception();
    }
    if (batch) co_await batch->leave();
    if (failed) std::rethrow_exception(failed);
    if (!out.contains("error")) audit(QStringLiteral("/tags/ensure"), QStringLiteral("ensure_tags"));
    co_return out;
}

QCoro::Task<McpTools::LinkPass> McpTools::resolveLinks(std::optional<QStringList> noteIds, bool dryRun) {
    const auto self = shared_from_this();
    const MarkdownToBlocks::WikiResolver resolve = titleResolver();
    LinkPass pass;
    QList<AgentApiNoteSummary> notes = door_.notes.vault->listedNotes();
    for (const AgentApiNoteSummary& note : notes) {
        if (noteIds && !noteIds->contains(note.id)) continue;
        if (note.masked) continue;
        // An open note's pending save reaches the disk before it is read, so the write keeps it.
        if (!dryRun && door_.notes.vault->isNoteOpen(note.id)) co_await door_.notes.flushOpen(note.id);
        std::optional<json::Object> document = co_await door_.notes.vault->readDocument(note.id);
        if (!document) continue;
        json::Value* doc = document->if_contains("doc");
        if (!doc || !doc->is_object()) continue;
        json::Value* blocks = doc->get_object().if_contains("blocks");
        if (!blocks || !blocks->is_object()) continue;
        bool changed = false;
        json::Array links;
        for (auto& [blockId, block] : blocks->get_object()) {
            if (!block.is_object()) continue;
            json::Value* content = block.get_object().if_contains("content");
            if (!content || !content->is_object()) continue;
            json::Value* spans = content->get_object().if_contains("spans");
            if (!spans || !spans->is_array()) continue;
            for (json::Value& span : spans->get_array()) {
                if (!span.is_object()) continue;
                json::Object& s = span.get_object();
                json::Object* holder = nullptr;
                if (const json::Value* kind = s.if_contains("kind"); kind && kind->is_string() && kind->get_string() == "wiki") {
                    if (json::Value* data = s.if_contains("data"); data && data->is_object()) holder = &data->get_object();
                } else if (const json::Value* type = s.if_contains("type");
                           type && type->is_string() && type->get_string() == "wikilink") {
                    holder = &s;
                }
                if (!holder) continue;
                const QString target = json::optString(*holder, "target").value_or(QString());
                if (target.isEmpty()) continue;
                const QString known = json::optString(*holder, "targetNoteId").value_or(QString());
                json::Object link{{"target", json::str(target)}};
                if (!known.isEmpty()) {
                    ++pass.totalResolved;
                    link["targetNoteId"] = json::str(known);
                    link["status"] = "already_resolved";
                } else if (const std::optional<QString> id = resolve(target)) {
                    (*holder)["targetNoteId"] = json::str(*id);
                    changed = true;
                    ++pass.totalResolved;
                    link["targetNoteId"] = json::str(*id);
                    link["status"] = "resolved";
                } else {
                    ++pass.totalUnresolved;
                    link["targetNoteId"] = nullptr;
                    link["status"] = "unresolved";
                }
                links.emplace_back(std::move(link));
            }
        }
        if (!links.empty()) pass.resolved.emplace_back(json::Object{{"noteId", json::str(note.id)}, {"links", std::move(links)}});
        if (changed && !dryRun) co_await writeKeepingEdits(note.id, std::move(*document));
    }
    co_return pass;
}

QCoro::Task<json::Object> McpTools::resolveWikilinks(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    const auto self = shared_from_this();
    std::optional<QStringList> ids;
    if (const json::Array* list = json::optArray(arguments, "noteIds")) ids = json::toStringList(*list, "noteIds");
    const bool dryRun = json::optBool(arguments, "dryRun").value_or(false);
    LinkPass pass = co_await resolveLinks(ids, dryRun);
    if (!dryRun && pass.totalResolved > 0) {
        co_await door_.notes.refreshList();
        rebuildDerived();
    }
    co_return json::Object{{"resolved", std::move(pass.resolved)},
                           {"totalResolved", pass.totalResolved},
                           {"totalUnresolved", pass.totalUnresolved}};
}

QCoro::Task<json::Object> McpTools::aiChat(json::Object arguments) {
    // It spends the user's AI quota on the vault's behalf: read permission at least.
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    AiService& ai = AiService::instance();
    if (!ai.isConfigured()) co_return refusal(QStringLiteral("AI provider is not configured"), 503);
    AiRequest request;
    request.systemPrompt = json::optString(arguments, "systemPrompt").value_or(QString());
    request.userPrompt = json::optString(arguments, "userPrompt").value_or(QString());
    request.kind = QStringLiteral("mcp_ai_chat");
    if (const json::Array* history = json::optArray(arguments, "history"))
        for (const json::Value& m : *history) {
            const json::Object& message = json::asObject(m, "history");
            request.history.push_back(AiMessage{json::optString(message, "role").value_or(QStringLiteral("user")),
                                                json::optString(message, "content").value_or(QString())});
        }
    try {
        const AiResult result = co_await ai.complete(std::move(request));
        co_return json::Object{{"content", json::str(result.content)},
                               {"model", json::str(result.model)},
                               {"usage", json::Object{{"inputTokens", std::int64_t(result.inputTokens)},
                                                      {"outputTokens", std::int64_t(result.outputTokens)}}}};
    } catch (const AiProviderException& e) {
        co_return refusal(AiService::sanitizeError(e.message()), e.statusCode().value_or(500));
    }
}

QCoro::Task<json::Object> McpTools::createNotesBatch(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    const auto self = shared_from_this();
    json::Array specs;
    if (const json::Array* list = json::optArray(arguments, "notes")) {
        // The REST batch's cap holds on this door too.
        const int max = AgentApiBatchRoute::maxOperations;
        if (list->size() > std::size_t(max))
            co_return json::Object{{"error", "Batch operation limit exceeded"},
                                   {"maxOperations", max},
                                   {"requested", std::int64_t(list->size())},
                                   {"status", 400}};
        for (const json::Value& v : *list) {
            const json::Object& spec = json::asObject(v, "notes");
            agentapi::requireAtMost(spec, "tags", agentapi::kMaxTagsPerNote);
            specs.push_back(spec);
        }
    }
    if (specs.empty()) co_return refusal(QStringLiteral("notes array is required and must not be empty"), 400);
    json::Object result = co_await createBatch(std::move(specs), titleResolver());
    co_await door_.notes.refreshList();
    if (json::isTrue(arguments, "resolveWikiLinks")) {
        const LinkPass pass = co_await resolveLinks(std::nullopt, false);
        if (pass.totalResolved > 0) rebuildDerived();
    }
    audit(QStringLiteral("/mcp"), QStringLiteral("mcp_create_notes_batch"));
    co_return result;
}

QCoro::Task<void> McpTools::writeKeepingEdits(QString id, json::Object document) {
    const bool open = door_.notes.vault->isNoteOpen(id);
    co_await door_.notes.vault->writeNoteDocument(id, std::move(document));
    if (open) door_.notes.reloadNote(id);
}

namespace {

// A listed, unlocked note's document, read after its pending save; nothing for any other id.
QCoro::Task<std::optional<json::Object>> readListedDocument(AgentApiNoteStore notes, QString id) {
    if (!AgentApiNoteRoutes::validId(id)) co_return std::nullopt;
    bool listed = false;
    for (const AgentApiNoteSummary& n : notes.vault->listedNotes()) listed = listed || (n.id == id && !n.masked);
    if (!listed) co_return std::nullopt;
    if (notes.vault->isNoteOpen(id)) co_await notes.flushOpen(id);
    std::optional<json::Object> doc = co_await notes.vault->readDocument(id);
    co_return doc;
}

}  // namespace

QCoro::Task<void> McpTools::writeBoardDocument(std::weak_ptr<McpTools> weak, QString id, json::Object document) {
    const std::shared_ptr<McpTools> tools = weak.lock();
    if (!tools) throw StateError(QStringLiteral("Vault not unlocked"));
    co_await tools->writeKeepingEdits(std::move(id), std::move(document));
    co_await tools->door_.notes.refreshList();
}

QCoro::Task<json::Object> McpTools::generateCanvas(json::Object arguments) {
    const std::optional<QString> target = json::optString(arguments, "noteId");
    if (target && !target->isEmpty()) {
        if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    } else if (std::optional<json::Object> refused = controller_.checkReadPermission()) {
        co_return *refused;
    }
    const auto self = shared_from_this();
    McpCanvasDeps deps;
    deps.aiConfigured = [] { return AiService::instance().isConfigured(); };
    deps.complete = [](AiRequest r) { return AiService::instance().complete(std::move(r)); };
    const AgentApiNoteStore notes = door_.notes;
    deps.search = [notes](QString q, int limit) {
        QStringList ids;
        if (const std::optional<std::vector<SearchResult>> found = notes.vault->keywordSearch(q, limit))
                for (const SearchResult& r : *found) ids << r.noteId;
        return ids;
    };
    const std::shared_ptr<AiVault> vault = notes.vault;
    deps.semanticSearch = [vault](QString query, int limit, double minScore) {
        return idsByMeaning(vault, std::move(query), limit, minScore);
    };
    deps.title = [notes](QString id) -> std::optional<QString> {
        for (const AgentApiNoteSummary& n : notes.vault->listedNotes())
            if (n.id == id) return n.title;
        return std::nullopt;
    };
    deps.plainText = [vault](QString id) { return vault->searchEntryText(id); };
    deps.readDocument = [notes](QString id) { return readListedDocument(notes, std::move(id)); };
    const std::weak_ptr<McpTools> weak = weak_from_this();
    deps.writeDocument = [weak](QString id, json::Object document) {
        return writeBoardDocument(weak, std::move(id), std::move(document));
    };
    deps.nowUs = [] { return nowUs(); };
    json::Object result = co_await generateMcpCanvas(std::move(arguments), std::move(deps));
    co_return result;
}

QCoro::Task<json::Object> McpTools::injectCanvas(json::Object arguments) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    const auto self = shared_from_this();
    const json::Value* rawId = arguments.if_contains("noteId");
    const QString noteId = rawId && rawId->is_string() ? json::toQString(rawId->get_string()).trimmed() : QString();
    if (!isValidInjectCanvasNoteId(noteId)) co_return refusal(QStringLiteral("Invalid noteId format"), 400);
    const json::Value* data = arguments.if_contains("canvasData");
    if (!data || !data->is_object()) co_return refusal(QStringLiteral("canvasData must be an object"), 400);
    json::Object canvas = data->get_object();
    const json::Value* nodes = canvas.if_contains("nodes");
    const json::Value* edges = canvas.if_contains("edges");
    if (!nodes || !nodes->is_array()) co_return refusal(QStringLiteral("canvasData.nodes must be an array"), 400);
    if (!edges || !edges->is_array()) co_return refusal(QStringLiteral("canvasData.edges must be an array"), 400);
    const auto nodeCount = std::int64_t(nodes->get_array().size());
    const auto edgeCount = std::int64_t(edges->get_array().size());
    if (nodeCount > 200) co_return refusal(QStringLiteral("Too many nodes: %1 (max 200)").arg(nodeCount), 400);
    if (edgeCount > 500) co_return refusal(QStringLiteral("Too many edges: %1 (max 500)").arg(edgeCount), 400);
    const json::Value* rawMode = arguments.if_contains("appendMode");
    const QString mode = rawMode && rawMode->is_string() ? json::toQString(rawMode->get_string()) : QStringLiteral("append");
    if (mode != QLatin1String("append") && mode != QLatin1String("replace_canvases"))
        co_return refusal(QStringLiteral("Invalid appendMode"), 400);
    try {
        sanitizeInjectedCanvasInPlace(canvas, door_.notes.vault->noteAttachmentNames(noteId));
    } catch (const std::exception& e) {
        co_return refusal(QStringLiteral("canvasData failed security validation: ") + injectErrorTypeName(e), 400);
    }
    try {
        (void)CanvasData::fromJson(canvas);
    } catch (const std::exception& e) {
        co_return refusal(QStringLiteral("canvasData failed schema validation: ") + injectErrorTypeName(e), 400);
    }
    std::optional<AgentApiNoteSummary> note;
    for (const AgentApiNoteSummary& n : door_.notes.vault->listedNotes())
        if (n.id == noteId) note = n;
    if (!note || note->masked) co_return refusal(QStringLiteral("Note not found"), 404);
    // The pending save first, so the board is added to what the user typed.
    const bool open = door_.notes.vault->isNoteOpen(noteId);
    if (open) co_await door_.notes.flushOpen(noteId);
    std::optional<json::Object> primary = co_await door_.notes.vault->readDocument(noteId);
    if (!primary) co_return refusal(QStringLiteral("Note not found"), 404);
    const CanvasInjection info =
        injectCanvasIntoPrimaryJson(mode, canvas, *primary, nowUs(), Clock::current().nowMs());
    try {
        co_await door_.notes.vault->writeNoteDocument(noteId, std::move(*primary));
    } catch (const std::exception&) {
        co_return refusal(QStringLiteral("Failed to write Primary JSON"), 500);
    }
    if (open) door_.notes.reloadNote(noteId);
    co_await door_.notes.refreshList();
    audit(QStringLiteral("/mcp/inject_canvas"), QStringLiteral("inject_canvas"), noteId);
    co_return json::Object{{"noteId", json::str(noteId)},
                           {"blockId", json::str(info.blockId)},
                           {"nodeCount", nodeCount},
                           {"edgeCount", edgeCount},
                           {"replacedCount", info.replacedCount}};
}

}  // namespace skerrow
