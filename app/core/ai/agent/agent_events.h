#pragma once

// What one agent turn reports, in order, to the chat (and to the agent tool as JSON lines).

#include "core/actions/action_def.h"
#include "core/ai/agent/tool_calling_adapter.h"

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

enum class AgentEventKind { thinking, planPreview, toolCall, approval, toolSkipped, toolError, toolResult, text };

QString agentEventKindName(AgentEventKind kind);

struct AgentEvent {
    AgentEventKind kind = AgentEventKind::thinking;
    QList<ParsedToolCall> calls;         // planPreview
    std::optional<ParsedToolCall> call;  // toolCall, approval, toolSkipped, toolError, toolResult
    std::optional<ActionPreview> preview;
    ActionSafety safety = ActionSafety::safe;  // approval
    std::optional<ActionResult> result;        // toolError, toolResult
    QString text;                              // text

    // {"event", then the fields the kind carries}.
    json::Object toJson() const;
};

}  // namespace skerrow
