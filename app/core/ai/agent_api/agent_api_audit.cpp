#include "core/ai/agent_api/agent_api_audit.h"

#include "utils/clock.h"

#include <algorithm>

namespace skerrow {

AuditLogEntry AuditLogEntry::answeredNow(QString method, QString path, int status, std::optional<qint64> contentLength,
                                         std::optional<QString> noteId, std::optional<QString> action) {
    AuditLogEntry entry;
    entry.ts = Clock::current().now();
    entry.method = std::move(method);
    entry.path = std::move(path);
    entry.status = status;
    entry.contentLength = contentLength;
    entry.noteId = std::move(noteId);
    entry.action = std::move(action);
    return entry;
}

json::Object AuditLogEntry::toJson() const {
    json::Object o;
    o["ts"] = json::str(ts.toString(Qt::ISODateWithMs));
    o["method"] = json::str(method);
    o["path"] = json::str(path);
    o["status"] = status;
    if (contentLength) o["contentLength"] = *contentLength;
    if (noteId) o["noteId"] = json::str(*noteId);
    if (action) o["action"] = json::str(*action);
    return o;
}

void AgentApiAudit::append(AuditLogEntry entry) {
    while (int(entries_.size()) >= kCapacity) entries_.pop_front();
    entries_.push_back(std::move(entry));
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) listener();
}

void AgentApiAudit::appendFromRoute(AuditLogEntry entry) {
    for (OpenRequest& open : open_) {
        if (open.audited || open.method != entry.method || open.path != entry.path) continue;
        open.audited = true;
        break;
    }
    append(std::move(entry));
}

int AgentApiAudit::openRequest(QString method, QString path) {
    open_.push_back(OpenRequest{nextTicket_, std::move(method), std::move(path), false});
    return nextTicket_++;
}

bool AgentApiAudit::closeRequest(int ticket) {
    const auto found = std::find_if(open_.begin(), open_.end(), [ticket](const OpenRequest& o) { return o.ticket == ticket; });
    if (found == open_.end()) return false;
    const bool audited = found->audited;
    open_.erase(found);
    return audited;
}

QList<AuditLogEntry> AgentApiAudit::entries() const { return QList<AuditLogEntry>(entries_.begin(), entries_.end()); }

int AgentApiAudit::addListener(std::function<void()> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void AgentApiAudit::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace skerrow
