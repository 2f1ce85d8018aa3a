#pragma once

// Every REST route family of the open vault, made together and registered over the slots the
// controller filled: notes (with search, backlinks, uploads and link resolution), tags,
// reminders and the batch route. Each family's handlers are plain functions (request in,
// answer out), so other doors (the MCP tools) call the same ones.

#include "services/agent_api/routes/ai_chat_route.h"
#include "services/agent_api/routes/batch_route.h"
#include "services/agent_api/routes/event_stream.h"
#include "services/agent_api/routes/note_routes.h"
#include "services/agent_api/routes/reminder_routes.h"
#include "services/agent_api/routes/tag_routes.h"

#include <functional>
#include <memory>

namespace skerrow {

class AgentApiGates;
class DerivedService;

struct AgentApiRoutes {
    std::shared_ptr<AgentApiNoteRoutes> notes;
    std::shared_ptr<AgentApiTagRoutes> tags;
    std::shared_ptr<AgentApiReminderRoutes> reminders;
    std::shared_ptr<AgentApiBatchRoute> batch;
    std::shared_ptr<AgentApiEventStream> events;
    std::shared_ptr<AgentApiAiChatRoute> aiChat;

    // The reminders and the tags come from the note store's door; derived: the open vault's
    // index, null while none is open.
    static AgentApiRoutes make(AgentApiGates& controller, AgentApiNoteStore store, AgentApiTagWatch tagWatch = {},
                               std::function<DerivedService*()> derived = {});
    void registerOn(AgentApiServer& server) const;
    // Ends the open event streams (the vault closes).
    void dispose() const;
};

}  // namespace skerrow
