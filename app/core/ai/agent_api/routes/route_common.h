#pragma once

// Small pieces every Agent API route family shares: answers with their status, the failure
// of a called service, and the time texts clients send.

#include "core/ai/agent_api/agent_api_server.h"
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
    const ErrorCode code = errorCode(e);
    if (code == ErrorCode::internal || code == ErrorCode::io) rethrowHidden();
    return failure(errorText(e), 500);
}

// An ISO 8601 date, or date and time ("T" or a blank between), optional seconds, fraction and
// zone; without a zone local time. A date alone is its local midnight.
inline std::optional<qint64> parseTimeMs(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid()) return std::nullopt;
        dt = date.startOfDay();
    }
    return dt.toMSecsSinceEpoch();
}

// One audited call. The server outlives every controller, so this is safe after a request's
// waits, when the controller that started it may be gone.
inline void audit(AgentApiServer* server, const QString& method, const QString& path, int status,
                  std::optional<QString> noteId = {}, std::optional<QString> action = {},
                  std::optional<qint64> contentLength = {}) {
    if (!server) return;
    AuditLogEntry entry;
    entry.ts = Clock::current().now();
    entry.method = method;
    entry.path = path;
    entry.status = status;
    entry.contentLength = contentLength;
    entry.noteId = std::move(noteId);
    entry.action = std::move(action);
    server->audit().appendFromRoute(std::move(entry));
}

// Local time with milliseconds and no zone designator.
inline QString localIsoMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace skerrow::agentapi
