#include "core/ai/agent_api/agent_api_audit.h"

namespace skerrow {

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

QList<AuditLogEntry> AgentApiAudit::entries() const { return QList<AuditLogEntry>(entries_.begin(), entries_.end()); }

int AgentApiAudit::addListener(std::function<void()> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void AgentApiAudit::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace skerrow
