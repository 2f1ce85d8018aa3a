#pragma once

// POST /api/v1/ai/chat: one prompt to the configured AI service, answered as a stream of
// server-sent "token" events ended by "done" (or "error"), or with "stream": false as one JSON
// answer. Provider errors reach the client only through the AI service's sanitizer.

#include "core/ai/agent_api/agent_api_server.h"
#include "utils/json.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;

class AgentApiAiChatRoute : public std::enable_shared_from_this<AgentApiAiChatRoute> {
public:
    explicit AgentApiAiChatRoute(AgentApiGates& controller) : controller_(controller) {}

    void registerOn(AgentApiServer& server);
    QCoro::Task<void> handleAiChat(std::shared_ptr<HttpResponder> responder, AgentApiParams params);

private:
    AgentApiGates& controller_;  // used only before the first wait
    AgentApiServer* server_ = nullptr;
};

}  // namespace skerrow
