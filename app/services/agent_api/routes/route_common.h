#pragma once

// Small pieces every Agent API route family shares: answers with their status, the failure
// of a called service, and the time texts clients send.

#include "core/ai/agent_api/agent_api_server.h"
#include "core/vault/agent_api_notes.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace skerrow::agentapi {

inline json::Object answer(json::Object body, int status) {
    body["status"] = status;
    return body;
}

inline json::Object failure(const QString& text, int status) {
    return answer(json::Object{{"error", json::str(text)}}, status);
}

// A failure of a called service with its own text; a file-system or unknown one is left to the
// server, which answers without the text (it may name files of the vault). Call only inside a
// catch block.
[[noreturn]] inline void rethrowHidden() { throw; }
inline json::Object serviceFailure(const std::exception& e) {
    if (const auto* request = dynamic_cast<const AgentApiRequestError*>(&e))
        return failure(request->message(), request->status());
    const ErrorCode code = errorCode(e);
    // The note's own password is asked on the desktop only: the client is refused, as a read is.
    if (code == ErrorCode::notePasswordRequired) return failure(QStringLiteral("Note is locked"), 403);
    if (code == ErrorCode::internal || code == ErrorCode::io) rethrowHidden();
    return failure(errorText(e), 500);
}

// What one request may carry: past these the work (and the stored result every later read
// pays for) is refused before any of it is done.
inline constexpr int kMaxTagsPerNote = 200;
inline constexpr int kMaxTagsPerRequest = 200;
inline constexpr int kMaxParentsPerTag = 16;
inline constexpr int kMaxAlertsBefore = 16;

inline AgentApiRequestError tooMany(std::string_view member, qsizetype count, int max) {
    return AgentApiRequestError(400, QStringLiteral("Too many %1: %2 (max %3)")
                                         .arg(QString::fromUtf8(member.data(), qsizetype(member.size())))
                                         .arg(count)
                                         .arg(max));
}

// The list member of the body, refused (AgentApiRequestError 400 naming the member and the
// limit) when it holds more than max items.
inline void requireAtMost(const json::Object& body, std::string_view member, int max) {
    const json::Value* v = body.if_contains(member);
    if (v && v->is_array() && v->get_array().size() > std::size_t(max))
        throw tooMany(member, qsizetype(v->get_array().size()), max);
}

// One audited call. The server outlives every controller, so this is safe after a request's
// waits, when the controller that started it may be gone.
inline void audit(AgentApiServer* server, const QString& method, const QString& path, int status,
                  std::optional<QString> noteId = {}, std::optional<QString> action = {},
                  std::optional<qint64> contentLength = {}) {
    if (!server) return;
    server->audit().appendFromRoute(
        AuditLogEntry::answeredNow(method, path, status, contentLength, std::move(noteId), std::move(action)));
}

// Local time with milliseconds and no zone designator.
inline QString localIsoMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace skerrow::agentapi
