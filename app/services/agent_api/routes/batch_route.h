#pragma once

// POST /api/v1/batch: up to 200 note creations, note changes, tag ensures and reminder
// creations in one request, each answered on its own: a batch made only of creations through
// the bulk creation (files written in parallel, the index saved once a group), any other one
// operation after operation. Tag saves are
// deferred to one at the end of the request, the window's list is read again and the derived
// index rebuilt once.

#include "core/ai/agent_api/agent_api_server.h"
#include "utils/json.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;
class AgentApiNoteRoutes;
class AgentApiReminderRoutes;
class AgentApiTagRoutes;

class AgentApiBatchRoute : public std::enable_shared_from_this<AgentApiBatchRoute> {
public:
    static constexpr int maxOperations = 200;
    // Past this (on the clock facility) no further operation or group of creations starts and
    // the batch answers with what it did, before the server's 60-second cut answers nothing.
    static constexpr qint64 defaultTimeBudgetMs = 40'000;
    // Creations of a batch made only of them go to the bulk creation in groups of this size.
    static constexpr int createGroup = 25;
    void setTimeBudgetMs(qint64 ms) { timeBudgetMs_ = ms; }

    AgentApiBatchRoute(AgentApiGates& controller, std::shared_ptr<AgentApiNoteRoutes> notes,
                       std::shared_ptr<AgentApiTagRoutes> tags, std::shared_ptr<AgentApiReminderRoutes> reminders)
        : controller_(controller), notes_(std::move(notes)), tags_(std::move(tags)), reminders_(std::move(reminders)) {}

    void registerOn(AgentApiServer& server);

    QCoro::Task<json::Object> handleBatch(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    // The same for a body already read (the MCP batch tool): operations, resolveWikiLinks,
    // stopOnError. The permissions are read from the controller first.
    QCoro::Task<json::Object> runBatch(json::Object body);

    // The permission answers of one request, read before its first wait.
    struct Permissions {
        std::optional<json::Object> create, modify;
    };

private:
    QCoro::Task<json::Object> run(json::Object body, Permissions permissions);
    QCoro::Task<json::Object> execute(QString method, QString path, json::Object body, Permissions permissions);

    AgentApiGates& controller_;  // used only before a request's first wait
    std::shared_ptr<AgentApiNoteRoutes> notes_;
    std::shared_ptr<AgentApiTagRoutes> tags_;
    std::shared_ptr<AgentApiReminderRoutes> reminders_;
    AgentApiServer* server_ = nullptr;
    qint64 timeBudgetMs_ = defaultTimeBudgetMs;
};

}  // namespace skerrow
