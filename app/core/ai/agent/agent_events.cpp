#include "core/ai/agent/agent_events.h"

namespace skerrow {

namespace {

json::Object callJson(const ParsedToolCall& c) {
    json::Object out;
    out["id"] = json::str(c.id);
    out["name"] = json::str(c.name);
    out["arguments"] = c.arguments;
    return out;
}

}  // namespace

QString agentEventKindName(AgentEventKind kind) {
    switch (kind) {
        case AgentEventKind::thinking:
            return QStringLiteral("thinking");
        case AgentEventKind::planPreview:
            return QStringLiteral("plan_preview");
        case AgentEventKind::toolCall:
            return QStringLiteral("tool_call");
        case AgentEventKind::approval:
            return QStringLiteral("approval");
        case AgentEventKind::toolSkipped:
            return QStringLiteral("tool_skipped");
        case AgentEventKind::toolError:
            return QStringLiteral("tool_error");
        case AgentEventKind::toolResult:
            return QStringLiteral("tool_result");
        case AgentEventKind::text:
            return QStringLiteral("text");
    }
    return QStringLiteral("text");
}

json::Object AgentEvent::toJson() const {
    json::Object out;
    out["event"] = json::str(agentEventKindName(kind));
    if (kind == AgentEventKind::planPreview) {
        json::Array list;
        for (const ParsedToolCall& c : calls) list.push_back(callJson(c));
        out["calls"] = std::move(list);
    }
    if (call) out["call"] = callJson(*call);
    if (kind == AgentEventKind::approval) {
        out["safety"] = json::str(actionSafetyName(safety));
        out["preview"] = preview ? json::Value(json::str(preview->description)) : json::Value(nullptr);
    }
    if (result) out["result"] = result->toJson();
    if (kind == AgentEventKind::text) out["text"] = json::str(text);
    return out;
}

}  // namespace skerrow
