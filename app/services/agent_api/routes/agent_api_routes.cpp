#include "services/agent_api/routes/agent_api_routes.h"

namespace skerrow {

AgentApiRoutes AgentApiRoutes::make(AgentApiGates& controller, AgentApiNoteStore store, AgentApiTagWatch tagWatch,
                                    std::function<DerivedService*()> derived) {
    AgentApiRoutes r;
    r.reminders = std::make_shared<AgentApiReminderRoutes>(controller, store.reminders);
    r.tags = std::make_shared<AgentApiTagRoutes>(controller, store.vault);
    r.notes = std::make_shared<AgentApiNoteRoutes>(controller, std::move(store));
    r.notes->setTagBatch(r.tags->batch());
    r.events = std::make_shared<AgentApiEventStream>(controller, std::move(derived), std::move(tagWatch));
    r.aiChat = std::make_shared<AgentApiAiChatRoute>(controller);
    r.batch = std::make_shared<AgentApiBatchRoute>(controller, r.notes, r.tags, r.reminders);
    return r;
}

void AgentApiRoutes::registerOn(AgentApiServer& server) const {
    if (notes) notes->registerOn(server);
    if (tags) tags->registerOn(server);
    if (reminders) reminders->registerOn(server);
    if (batch) batch->registerOn(server);
    if (events) events->registerOn(server);
    if (aiChat) aiChat->registerOn(server);
}

void AgentApiRoutes::dispose() const {
    if (events) events->dispose();
}

}  // namespace skerrow
