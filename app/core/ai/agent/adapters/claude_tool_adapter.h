#pragma once

#include "core/ai/agent/tool_calling_adapter.h"

namespace skerrow {

// Anthropic messages: "input_schema" tools, "tool_use" blocks, each result a user message with
// one "tool_result" block in plain text ("is_error" only on failure).
class ClaudeToolAdapter : public ToolCallingAdapter {
public:
    json::Array formatTools(const QList<ActionDefPtr>& actions) const override;
    QList<ParsedToolCall> parseToolCalls(const json::Object& response) const override;
    json::Object formatAssistantToolCallMessage(const QList<ParsedToolCall>& calls,
                                                const json::Object* rawMessage) const override;
    json::Object formatToolResultMessage(const QString& callId, const ActionResult& result) const override;

    // {key: value, ...} with keys and texts unquoted, lists in brackets, reals with a decimal.
    static QString plainText(const json::Value& value);
};

}  // namespace skerrow
