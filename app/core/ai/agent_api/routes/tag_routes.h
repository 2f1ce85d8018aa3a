#pragma once

// The tag routes of the Agent API: read the tag forest, find or create many tags with their
// parents and styles, change one tag and delete one, only through the vault's tag service.

#include "core/ai/agent_api/agent_api_server.h"
#include "utils/json.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiController;
class TagServiceV2;

// The tag service's batch mode is one flag: a second begin drops the save the first one
// deferred, and any end ends it. Requests nest through this depth instead; the outermost
// scope begins and ends the service's batch, so saves deferred anywhere inside land once.
class AgentApiTagBatch {
public:
    explicit AgentApiTagBatch(std::function<TagServiceV2*()> tags) : tags_(std::move(tags)) {}
    void enter();
    // The outermost leave ends the service's batch (its one save), awaited.
    QCoro::Task<void> leave();
    int depth() const { return depth_; }

private:
    std::function<TagServiceV2*()> tags_;
    TagServiceV2* service_ = nullptr;  // the one the outermost scope began
    int depth_ = 0;
};

class AgentApiTagRoutes : public std::enable_shared_from_this<AgentApiTagRoutes> {
public:
    // tags: the open vault's tag service, null while none is loaded.
    AgentApiTagRoutes(AgentApiController& controller, std::function<TagServiceV2*()> tags)
        : controller_(controller), tags_(tags), batch_(std::make_shared<AgentApiTagBatch>(tags)) {}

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
    TagServiceV2& requireTags() const;

    AgentApiController& controller_;  // used only before a request's first wait
    std::function<TagServiceV2*()> tags_;
    std::shared_ptr<AgentApiTagBatch> batch_;
    AgentApiServer* server_ = nullptr;
};

}  // namespace skerrow
