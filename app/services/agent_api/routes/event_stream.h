#pragma once

// GET /api/v1/events: a server-sent-events stream of the derived index's note and rebuild
// events and of note tag changes, with a heartbeat every 30 s on the clock. At most 8 streams
// at once; dispose (the vault closing) ends every stream and its heartbeat.

#include "core/ai/agent_api/agent_api_server.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiGates;
class DerivedService;

// A change of one note's tag list, as the tag service announces it.
struct AgentApiTagChange {
    QString noteId, oldHash, newHash;
    qint64 timestampMs = 0;
};
// Calls the listener for every tag change until the returned object goes; null without a vault.
using AgentApiTagWatch = std::function<std::unique_ptr<QObject>(std::function<void(const AgentApiTagChange&)>)>;

class AgentApiEventStream : public std::enable_shared_from_this<AgentApiEventStream> {
public:
    static constexpr int maxStreams = 8;
    static constexpr qint64 heartbeatMs = 30'000;

    AgentApiEventStream(AgentApiGates& controller, std::function<DerivedService*()> derived,
                        AgentApiTagWatch tags)
        : controller_(controller), derived_(std::move(derived)), tags_(std::move(tags)) {}
    ~AgentApiEventStream();
    AgentApiEventStream(const AgentApiEventStream&) = delete;
    AgentApiEventStream& operator=(const AgentApiEventStream&) = delete;

    void registerOn(AgentApiServer& server);
    QCoro::Task<void> handleEvents(std::shared_ptr<HttpResponder> responder, AgentApiParams params);
    // Ends every open stream, its subscriptions and its heartbeat.
    void dispose();
    int openStreams() const { return int(streams_.size()); }

    // One event as written: "event: <name>\ndata: <compact JSON>\n\n", one piece.
    static QByteArray eventText(const QString& name, const json::Object& data);

private:
    struct Stream {
        quint64 id = 0;
        std::shared_ptr<HttpResponder> responder;
        std::optional<QSet<QString>> filter;
        std::unique_ptr<QObject> context;      // owns the index subscription
        std::unique_ptr<QObject> tagContext;   // owns the tag subscription
        Clock* clock = nullptr;
        Clock::TimerId heartbeat = 0;
    };
    void send(Stream& stream, const QString& name, const json::Object& data);
    void armHeartbeat(quint64 id);
    void close(quint64 id, bool endResponse);
    Stream* find(quint64 id);

    AgentApiGates& controller_;  // used only while the handler starts a stream
    std::function<DerivedService*()> derived_;
    AgentApiTagWatch tags_;
    std::vector<Stream> streams_;
    quint64 nextId_ = 1;
    AgentApiServer* server_ = nullptr;
};

}  // namespace skerrow
