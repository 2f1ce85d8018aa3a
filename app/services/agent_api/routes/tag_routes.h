#pragma once

// The tag routes of the Agent API: read the tag forest, find or create many tags with their
// parents and styles, change one tag and delete one, only through the AI side's door to the
// vault's tag service.

#include "core/ai/agent_api/agent_api_server.h"
#include "core/vault/ai_vault.h"
#include "utils/json.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;

// The tag service's batch mode is one flag: a second begin drops the save the first one
// deferred, and any end ends it. Requests nest through this depth instead; the outermost
// scope begins and ends the service's batch, so saves deferred anywhere inside land once.
class AgentApiTagBatch {
public:
    explicit AgentApiTagBatch(std::shared_ptr<AiVault> vault) : vault_(std::move(vault)) {}
    void enter();
    // The outermost leave ends the service's batch (its one save), awaited.
    QCoro::Task<void> leave();
    int depth() const { return depth_; }

private:
    std::shared_ptr<AiVault> vault_;
    bool began_ = false;  // the outermost scope began the service's batch
    int depth_ = 0;
};

class AgentApiTagRoutes : public std::enable_shared_from_this<AgentApiTagRoutes> {
public:
    // batch: a scope shared with another door, so that its requests and these nest in one depth.
    AgentApiTagRoutes(AgentApiGates& controller, std::shared_ptr<AiVault> vault,
                      std::shared_ptr<AgentApiTagBatch> batch = {})
        : controller_(controller),
          tags_(vault),
          batch_(batch ? std::move(batch) : std::make_shared<AgentApiTagBatch>(vault)) {}

    void registerOn(AgentApiServer& server);

    QCoro::Task<json::Object> getTags(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> ensureTags(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> updateTag(std::shared_ptr<HttpResponder> request, AgentApiParams params);
    QCoro::Task<json::Object> deleteTag(std::shared_ptr<HttpResponder> request, AgentApiParams params);

    // Finds or creates each specified tag with its parents, description, order and style,
    // inside one batch scope; audited. No permission check (callers run it). TypeError for a
    // list item that is not an object.
    QCoro::Task<json::Object> ensureFromSpecs(json::Array specs);

    std::shared_ptr<AgentApiTagBatch> batch() const { return batch_; }
    // The colour of a colour name of the ensure operation ("blue" -> "#3B82F6"), none for others.
    static std::optional<QString> namedColor(const QString& name);

private:
    void requireReady() const;

    AgentApiGates& controller_;  // used only before a request's first wait
    std::shared_ptr<AiVault> tags_;  // the AI side's door: the vault's tag service behind it
    std::shared_ptr<AgentApiTagBatch> batch_;
    AgentApiServer* server_ = nullptr;
};

}  // namespace skerrow
