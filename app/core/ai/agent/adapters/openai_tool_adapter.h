#pragma once

#include "core/ai/agent/tool_calling_adapter.h"

namespace skerrow {

// OpenAI-compatible chat completions: function tools, "tool_calls" with JSON-text arguments,
// "tool" messages answering by "tool_call_id".
class OpenAiToolAdapter : public ToolCallingAdapter {
public:
    json::Array formatTools(const QList<ActionDefPtr>& actions) const override;
    QList<ParsedToolCall> parseToolCalls(const json::Object& response) const override;
    json::Object formatAssistantToolCallMessage(const QList<ParsedToolCall>& calls,
                                                const json::Object* rawMessage) const override;
    json::Object formatToolResultMessage(const QString& callId, const ActionResult& result) const override;
};

}  // namespace skerrow
