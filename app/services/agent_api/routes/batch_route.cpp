#include "services/agent_api/routes/batch_route.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "services/agent_api/routes/note_routes.h"
#include "services/agent_api/routes/reminder_routes.h"
#include "services/agent_api/routes/route_common.h"
#include "services/agent_api/routes/tag_routes.h"
#include "utils/clock.h"

#include <algorithm>

namespace skerrow {

using agentapi::answer;
using agentapi::failure;

namespace {

int statusOf(const json::Object& o) {
    const json::Value* s = o.if_contains("status");
    if (!s) return 200;
    return int(json::integerValue(*s).value_or(200));
}

json::Object withoutStatus(json::Object o) {
    o.erase("status");
    return o;
}

}  // namespace

void AgentApiBatchRoute::registerOn(AgentApiServer& server) {
    server_ = &server;
    const std::shared_ptr<AgentApiBatchRoute> self = shared_from_this();
    server.setHandler(AgentApiSlot::batch,
                      controller_.gated([self](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
                          return self->handleBatch(std::move(r), std::move(p));
                      }));
}

QCoro::Task<json::Object> AgentApiBatchRoute::handleBatch(std::shared_ptr<HttpResponder> request, AgentApiParams) {
    Permissions permissions{controller_.checkCreatePermission(), controller_.checkModifyPermission()};
    const std::shared_ptr<AgentApiBatchRoute> self = shared_from_this();
    json::Object body;
    try {
        body = co_await AgentApiGates::readBody(request, AgentApiServer::maxBatchSize);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    json::Object result = co_await self->run(std::move(body), std::move(permissions));
    co_return result;
}

QCoro::Task<json::Object> AgentApiBatchRoute::runBatch(json::Object body) {
    Permissions permissions{controller_.checkCreatePermission(), controller_.checkModifyPermission()};
    json::Object result = co_await run(std::move(body), std::move(permissions));
    co_return result;
}

QCoro::Task<json::Object> AgentApiBatchRoute::run(json::Object body, Permissions permissions) {
    const std::shared_ptr<AgentApiBatchRoute> self = shared_from_this();
    struct Op {
        QString label, method, path;
        json::Object body;
    };
    std::vector<Op> ops;
    bool resolve = false;
    bool stopOnError = false;
    try {
        if (const json::Array* list = json::optArray(body, "operations")) {
            if (list->size() > std::size_t(maxOperations))
                co_return answer(json::Object{{"error", "Batch operation limit exceeded"},
                                              {"maxOperations", maxOperations},
                                              {"requested", std::int64_t(list->size())}},
                                 400);
            for (const json::Value& item : *list) {
                const json::Object& o = json::asObject(item, "operations");
                Op op;
                op.label = json::optString(o, "id").value_or(QString());
                op.method = json::optString(o, "method").value_or(QString()).toUpper();
                op.path = json::optString(o, "path").value_or(QString());
                if (const json::Object* b = json::optObject(o, "body")) op.body = *b;
                ops.push_back(std::move(op));
            }
        }
        resolve = json::optBool(body, "resolveWikiLinks").value_or(false);
        stopOnError = json::optBool(body, "stopOnError").value_or(false);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    const bool pure = !ops.empty() && std::all_of(ops.begin(), ops.end(), [](const Op& op) {
        return op.method == QLatin1String("POST") && op.path == QLatin1String("/notes");
    });
    if (pure) {
        if (permissions.create) co_return json::Object(*permissions.create);
        stopOnError = false;  // every creation is tried
    }

    json::Array results;
    QStringList created;
    bool stopping = false;
    bool outOfTime = false;
    bool cutShort = false;  // operations left undone for the time
    const qint64 started = Clock::current().nowMs();
    const auto timeIsUp = [&] { return Clock::current().nowMs() - started >= timeBudgetMs_; };
    std::exception_ptr failed;
    const std::shared_ptr<AgentApiTagBatch> tagBatch = tags_->batch();
    const AgentApiNoteStore& store = notes_->store();
    tagBatch->enter();
    try {
        std::size_t next = 0;
        if (pure) {
            // The bulk creation, a group at a time: each group's files are written in parallel
            // and the index saved once, and the window's other work runs between the groups.
            while (next < ops.size() && !outOfTime) {
                const std::size_t end = std::min(ops.size(), next + std::size_t(createGroup));
                json::Array bodies;
                std::vector<std::size_t> sent;
                std::vector<std::optional<json::Object>> refused(end - next);
                for (std::size_t i = next; i < end; ++i) {
                    try {
                        AgentApiNoteRoutes::readNewNote(ops[i].body);  // the create route's checks
                        bodies.emplace_back(ops[i].body);
                        sent.push_back(i);
                    } catch (const AgentApiRequestError& e) {
                        refused[i - next] = failure(e.message(), e.status());
                    } catch (const std::exception& e) {
                        refused[i - next] = failure(errorText(e), 500);
                    }
                }
                json::Object made;
                if (!bodies.empty()) {
                    markdown::WikiResolver resolver = store.vault->noteTitleResolver();
                    made = co_await store.vault->createApiNotes(std::move(bodies), std::move(resolver), true);
                }
                const json::Array* answers = json::optArray(made, "results");
                std::size_t k = 0;
                for (std::size_t i = next; i < end; ++i) {
                    json::Object answered;
                    if (refused[i - next]) {
                        answered = *refused[i - next];
                    } else {
                        if (answers && k < answers->size() && (*answers)[k].is_object()) answered = (*answers)[k].get_object();
                        ++k;
                    }
                    const int status = statusOf(answered);
                    if (status <= 399)
                        if (auto id = json::optString(answered, "id")) created << *id;
                    results.emplace_back(json::Object{{"id", json::str(ops[i].label)},
                                                      {"status", status},
                                                      {"body", withoutStatus(std::move(answered))}});
                }
                next = end;
                outOfTime = timeIsUp();
            }
        }
        for (; next < ops.size(); ++next) {
            Op& op = ops[next];
            if (stopping || outOfTime) {
                cutShort = cutShort || outOfTime;
                json::Object why = outOfTime ? json::Object{{"error", "Batch time limit reached"}} : json::Object();
                results.emplace_back(
                    json::Object{{"id", json::str(op.label)}, {"status", "skipped"}, {"body", std::move(why)}});
                continue;
            }
            json::Object answered;
            bool threw = false;
            try {
                answered = co_await execute(op.method, op.path, std::move(op.body), permissions);
            } catch (const AgentApiRequestError& e) {
                answered = failure(e.message(), e.status());
            } catch (const std::exception& e) {
                threw = true;
                answered = failure(errorText(e), errorCode(e) == ErrorCode::notePasswordRequired ? 403 : 500);
            }
            const int status = statusOf(answered);
            if (!threw && status <= 399 && op.method == QLatin1String("POST") && op.path == QLatin1String("/notes"))
                if (auto id = json::optString(answered, "id")) created << *id;
            results.emplace_back(json::Object{
                {"id", json::str(op.label)}, {"status", status}, {"body", withoutStatus(std::move(answered))}});
            if (stopOnError && (threw || status > 399)) stopping = true;
            outOfTime = timeIsUp();
        }
    } catch (...) {
        failed = std::current_exception();
    }
    try {
        co_await tagBatch->leave();
    } catch (const std::exception& e) {
        if (!failed) failed = std::current_exception();
    }
    if (failed) {
        try {
            std::rethrow_exception(failed);
        } catch (const std::exception& e) {
            co_return agentapi::serviceFailure(e);
        }
    }

    json::Object out;
    try {
        if (resolve) {
            AgentApiLinkResolution links;
            const std::optional<QStringList> ids = created;
            if (!created.isEmpty()) links = co_await notes_->doResolveLinks(ids, false);
            out["wikiLinks"] =
                json::Object{{"totalResolved", links.totalResolved}, {"totalUnresolved", links.totalUnresolved}};
        }
        co_await store.refreshList();
        co_await store.vault->rebuildDerivedIndex();
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    const QString action = QStringLiteral("%1(%2)").arg(pure ? QStringLiteral("batch_pure_create")
                                                             : QStringLiteral("batch_mixed"))
                               .arg(ops.size());
    agentapi::audit(server_, QStringLiteral("POST"), QStringLiteral("/batch"), 200, {}, action);
    out["results"] = std::move(results);
    // "results" first, as clients read it.
    json::Object ordered{{"results", out.at("results")}};
    if (const json::Value* links = out.if_contains("wikiLinks")) ordered["wikiLinks"] = *links;
    // Told apart from a batch that ran whole: the skipped operations can be sent again.
    if (cutShort) ordered["timedOut"] = true;
    co_return ordered;
}

QCoro::Task<json::Object> AgentApiBatchRoute::execute(QString method, QString path, json::Object body,
                                                      Permissions permissions) {
    const QString notePrefix = QStringLiteral("/notes/");
    if (method == QLatin1String("POST") && path == QLatin1String("/notes")) {
        if (permissions.create) co_return json::Object(*permissions.create);
        AgentApiNewNote note = AgentApiNoteRoutes::readNewNote(body);
        json::Object created = co_await notes_->createNoteFrom(std::move(note));
        co_return answer(std::move(created), 201);
    }
    if (method == QLatin1String("PATCH") && path.startsWith(notePrefix)) {
        if (permissions.modify) co_return json::Object(*permissions.modify);
        const QString id = path.mid(notePrefix.size());
        if (!notes_->listed(id)) co_return failure(QStringLiteral("Not found"), 404);
        // As the PATCH route: a note under its own password is opened on the desktop only.
        if (notes_->locked(id)) co_return failure(QStringLiteral("Note is locked"), 403);
        // The first of content, append, prepend wins.
        std::optional<AgentApiEdit> edit;
        QString markdown;
        if (body.contains("content")) {
            edit = AgentApiEdit::replace;
            markdown = json::optString(body, "content").value_or(QString());
        } else if (auto a = json::optString(body, "append"); a && !a->isEmpty()) {
            edit = AgentApiEdit::append;
            markdown = *a;
        } else if (auto p = json::optString(body, "prepend"); p && !p->isEmpty()) {
            edit = AgentApiEdit::prepend;
            markdown = *p;
        }
        if (edit) {
            try {
                co_await notes_->editContent(id, *edit, markdown);
            } catch (const std::exception& e) {
                if (errorCode(e) != ErrorCode::conflict) throw;
                co_return answer(json::Object{{"error", "note_is_editing"}, {"noteId", json::str(id)}}, 409);
            }
        }
        co_await notes_->applyTaskFields(id, body);
        co_return json::Object{{"ok", true}};
    }
    if (method == QLatin1String("POST") && path == QLatin1String("/tags/ensure")) {
        if (permissions.create) co_return json::Object(*permissions.create);
        json::Array specs;
        if (const json::Array* list = json::optArray(body, "tags")) specs = *list;
        json::Object ensured = co_await tags_->ensureFromSpecs(std::move(specs));
        co_return ensured;
    }
    if (method == QLatin1String("POST") && path == QLatin1String("/reminders")) {
        if (permissions.create) co_return json::Object(*permissions.create);
        json::Object made = co_await reminders_->createFromBody(std::move(body));
        co_return made;
    }
    co_return failure(QStringLiteral("Unsupported batch operation: ") + method + QLatin1Char(' ') + path, 400);
}

}  // namespace skerrow
