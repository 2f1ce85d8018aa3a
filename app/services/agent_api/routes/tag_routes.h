#pragma once

// The tag routes of the Agent API: read the tag forest, find or create many tags with their
// parents and styles, change one tag and delete one, only through the vault's tag service.

#include "core/ai/agent_api/agent_api_server.h"
#include "utils/json.h"

#include <functional>
#include <memory>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;

// What the routes need of the open vault's tag service; the owner fills every member (null
// functions while no vault is open are not expected: ready() says whether one is).
struct AgentApiTagStore {
    std::function<bool()> ready;
    // {"tags": [...], "roots": [...], "count"} of the live tags in the graph's order.
    std::function<json::Object()> list;
    // A tag of that id, soft-deleted ones included.
    std::function<bool(QString id)> exists;
    std::function<bool(QString id)> live;
    std::function<QStringList(QString id)> parents;
    std::function<QStringList(QString id)> children;
    // The id of the live tag with exactly that name, made (id = name) when there is none.
    std::function<QString(QString name)> ensure;
    // Raise with the graph's text (a cycle, a missing tag).
    std::function<QCoro::Task<void>(QString child, QString parent)> addParent;
    std::function<QCoro::Task<void>(QString child, QString parent)> removeParent;
    std::function<QCoro::Task<void>(QString id, QString name)> rename;
    std::function<QCoro::Task<void>(QString id, QString description)> setDescription;
    std::function<QCoro::Task<void>(QString id, std::optional<qint64> order)> setSortOrder;
    std::function<QCoro::Task<void>()> save;
    // A whole style in its JSON form (TypeError for a malformed one).
    std::function<QCoro::Task<void>(QString id, json::Object style)> setStyle;
    // The current style with the colour and the variant (a name of none keeps it) given.
    std::function<QCoro::Task<void>(QString id, std::optional<QString> color, std::optional<QString> variant)> restyle;
    // False when some notes could not be updated.
    std::function<QCoro::Task<bool>(QString id)> remove;
    std::function<void()> beginBatch;
    std::function<QCoro::Task<void>()> endBatch;
};

// The tag service's batch mode is one flag: a second begin drops the save the first one
// deferred, and any end ends it. Requests nest through this depth instead; the outermost
// scope begins and ends the service's batch, so saves deferred anywhere inside land once.
class AgentApiTagBatch {
public:
    explicit AgentApiTagBatch(AgentApiTagStore tags) : tags_(std::move(tags)) {}
    // From a getter of the open vault's tag service (null while none), for doors that hold one.
    template <class Getter>
        requires std::is_pointer_v<std::invoke_result_t<Getter>>
    explicit AgentApiTagBatch(Getter service) {
        tags_.ready = [service] { return service() != nullptr; };
        tags_.beginBatch = [service] {
            if (auto* s = service()) s->beginBatch();
        };
        tags_.endBatch = [service] {
            auto* s = service();
            return s ? s->endBatch() : finished();
        };
    }
    void enter();
    // The outermost leave ends the service's batch (its one save), awaited.
    QCoro::Task<void> leave();
    int depth() const { return depth_; }

private:
    static QCoro::Task<void> finished();

    AgentApiTagStore tags_;
    bool began_ = false;  // the outermost scope began the service's batch
    int depth_ = 0;
};

class AgentApiTagRoutes : public std::enable_shared_from_this<AgentApiTagRoutes> {
public:
    AgentApiTagRoutes(AgentApiGates& controller, AgentApiTagStore tags)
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
    void requireReady() const;

    AgentApiGates& controller_;  // used only before a request's first wait
    AgentApiTagStore tags_;
    std::shared_ptr<AgentApiTagBatch> batch_;
    AgentApiServer* server_ = nullptr;
};

}  // namespace skerrow
