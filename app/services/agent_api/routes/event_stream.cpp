#include "services/agent_api/routes/event_stream.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "services/agent_api/routes/route_common.h"
#include "core/derived/derived_service.h"

#include <QUrlQuery>

namespace skerrow {

namespace {

const HttpHeaders kJson{{"Content-Type", "application/json; charset=utf-8"}};

QString nowText() { return Clock::current().now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

QString derivedName(DerivedIndexEventType type) {
    switch (type) {
        case DerivedIndexEventType::noteUpdated: return QStringLiteral("note_updated");
        case DerivedIndexEventType::noteRemoved: return QStringLiteral("note_removed");
        case DerivedIndexEventType::rebuildStarted: return QStringLiteral("rebuild_started");
        case DerivedIndexEventType::rebuildCompleted: return QStringLiteral("rebuild_completed");
        case DerivedIndexEventType::rebuildFailed: return QStringLiteral("rebuild_failed");
    }
    return QStringLiteral("cleared");
}

}  // namespace

AgentApiEventStream::~AgentApiEventStream() { dispose(); }

QByteArray AgentApiEventStream::eventText(const QString& name, const json::Object& data) {
    return "event: " + name.toUtf8() + "\ndata: " + json::writeUtf8(data) + "\n\n";
}

void AgentApiEventStream::registerOn(AgentApiServer& server) {
    server_ = &server;
    const std::shared_ptr<AgentApiEventStream> self = shared_from_this();
    server.setStreamHandler(AgentApiSlot::events, [self](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
        return self->handleEvents(std::move(r), std::move(p));
    });
}

AgentApiEventStream::Stream* AgentApiEventStream::find(quint64 id) {
    for (Stream& s : streams_)
        if (s.id == id) return &s;
    return nullptr;
}

void AgentApiEventStream::send(Stream& stream, const QString& name, const json::Object& data) {
    if (stream.filter && !stream.filter->contains(name)) return;
    stream.responder->write(eventText(name, data));
}

QCoro::Task<void> AgentApiEventStream::handleEvents(std::shared_ptr<HttpResponder> responder, AgentApiParams) {
    std::optional<json::Object> refused = controller_.checkSecurityGates();
    if (!refused) refused = controller_.checkReadPermission();
    if (refused) {
        const int status = int(refused->at("status").as_int64());
        responder->respond(status, kJson, json::writeUtf8(*refused));
        co_return;
    }
    if (int(streams_.size()) >= maxStreams) {
        responder->respond(503, kJson, json::writeUtf8(json::Object{{"error", "Too many event streams"}}));
        co_return;
    }
    Stream stream;
    stream.id = nextId_++;
    stream.responder = responder;
    QByteArray query = responder->request().query;
    query.replace('+', "%20");
    const QUrlQuery q(QString::fromLatin1(query));
    if (q.hasQueryItem(QStringLiteral("filter"))) {
        QSet<QString> names;
        for (const QString& piece : q.queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded).split(QLatin1Char(',')))
            names.insert(piece.trimmed());
        stream.filter = names;
    }
    responder->begin(200, {{"Content-Type", "text/event-stream"},
                           {"Cache-Control", "no-cache"}});
    json::Value filters = nullptr;
    if (stream.filter) {
        QStringList list(stream.filter->begin(), stream.filter->end());
        list.sort();
        filters = json::strArray(list);
    }
    send(stream, QStringLiteral("connected"), json::Object{{"ts", json::str(nowText())}, {"filters", filters}});

    stream.context = std::make_unique<QObject>();
    const quint64 id = stream.id;
    const std::weak_ptr<AgentApiEventStream> weak = weak_from_this();
    if (DerivedService* derived = derived_ ? derived_() : nullptr) {
        QObject::connect(&derived->updates(), &DerivedIndexEvents::updates, stream.context.get(),
                         [weak, id](const DerivedIndexEvent& e) {
                             const auto self = weak.lock();
                             Stream* s = self ? self->find(id) : nullptr;
                             if (!s) return;
                             json::Object data{{"ts", json::str(nowText())}};
                             if (!e.noteId.isEmpty()) data["noteId"] = json::str(e.noteId);
                             if (e.type == DerivedIndexEventType::rebuildCompleted) data["count"] = e.count;
                             if (!e.error.isEmpty()) data["error"] = json::str(e.error);
                             self->send(*s, derivedName(e.type), data);
                         });
    }
    if (tags_)
        stream.tagContext = tags_([weak, id](const AgentApiTagChange& e) {
            const auto self = weak.lock();
            Stream* s = self ? self->find(id) : nullptr;
            if (!s) return;
            const QString ts =
                QDateTime::fromMSecsSinceEpoch(e.timestampMs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            self->send(*s, QStringLiteral("tags_changed"),
                       json::Object{{"ts", json::str(ts)},
                                    {"noteId", json::str(e.noteId)},
                                    {"oldHash", json::str(e.oldHash)},
                                    {"newHash", json::str(e.newHash)}});
        });
    stream.clock = &Clock::current();
    streams_.push_back(std::move(stream));
    armHeartbeat(id);
    // The stream lives until the client goes or the vault closes; the handler does not wait.
    responder->setOnPeerGone([weak, id] {
        if (const auto self = weak.lock()) self->close(id, false);
    });
    co_return;
}

void AgentApiEventStream::armHeartbeat(quint64 id) {
    Stream* s = find(id);
    if (!s) return;
    const std::weak_ptr<AgentApiEventStream> weak = weak_from_this();
    s->heartbeat = s->clock->schedule(heartbeatMs, [weak, id] {
        const auto self = weak.lock();
        Stream* stream = self ? self->find(id) : nullptr;
        if (!stream) return;
        stream->heartbeat = 0;
        // The heartbeat ignores the filter; it is one piece, so it never splits an event.
        stream->responder->write(": heartbeat\n\n");
        self->armHeartbeat(id);
    });
}

void AgentApiEventStream::close(quint64 id, bool endResponse) {
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if (it->id != id) continue;
        Stream s = std::move(*it);
        streams_.erase(it);
        if (s.heartbeat && s.clock) s.clock->cancel(s.heartbeat);
        s.context.reset();
        s.tagContext.reset();
        if (endResponse) s.responder->end();
        agentapi::audit(server_, QStringLiteral("GET"), QStringLiteral("/events"), 200, {},
                        QStringLiteral("sse_stream"));
        return;
    }
}

void AgentApiEventStream::dispose() {
    while (!streams_.empty()) close(streams_.front().id, true);
}

}  // namespace skerrow
