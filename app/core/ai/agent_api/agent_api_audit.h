#pragma once

// The Agent API's record of recent calls: the last 1000, oldest first. It belongs to the
// server, which lives as long as the process, so settings changes and restarts keep it.

#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow {

struct AuditLogEntry {
    QDateTime ts;    // local time
    QString method;
    QString path;    // without "/api/v1"
    int status = 0;
    std::optional<qint64> contentLength;
    std::optional<QString> noteId;
    std::optional<QString> action;

    // The entry of a call answered now: the one form the controller and the routes append.
    static AuditLogEntry answeredNow(QString method, QString path, int status, std::optional<qint64> contentLength = {},
                                     std::optional<QString> noteId = {}, std::optional<QString> action = {});
    json::Object toJson() const;
};

class AgentApiAudit {
public:
    static constexpr int kCapacity = 1000;

    void append(AuditLogEntry entry);
    // A route's own entry, with its note and action: the request the server is handling with
    // that method and path is marked, and the server writes no plain entry of its own for it.
    void appendFromRoute(AuditLogEntry entry);
    // A request the server is handling; closing it says whether a route wrote its entry.
    int openRequest(QString method, QString path);
    bool closeRequest(int ticket);
    QList<AuditLogEntry> entries() const;  // oldest first
    int size() const { return int(entries_.size()); }
    // Called after each append (the settings window's activity list follows it).
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    struct OpenRequest {
        int ticket = 0;
        QString method, path;
        bool audited = false;
    };
    std::deque<AuditLogEntry> entries_;
    std::vector<OpenRequest> open_;  // oldest first
    int nextTicket_ = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextListener_ = 1;
};

}  // namespace skerrow
