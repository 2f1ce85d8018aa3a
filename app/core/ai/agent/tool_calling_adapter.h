#pragma once

// Hides the AI services' shapes of tools, tool calls and tool results from the agent loop.

#include "core/actions/action_registry.h"
#include "core/actions/action_result.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <memory>

namespace skerrow {

struct ParsedToolCall {
    QString id;
    QString name;
    json::Object arguments;
};

class ToolCallingAdapter {
public:
    virtual ~ToolCallingAdapter() = default;
    virtual json::Array formatTools(const QList<ActionDefPtr>& actions) const = 0;
    virtual QList<ParsedToolCall> parseToolCalls(const json::Object& response) const = 0;
    // rawMessage: the response's first choice's "message", when it has one.
    virtual json::Object formatAssistantToolCallMessage(const QList<ParsedToolCall>& calls,
                                                        const json::Object* rawMessage) const = 0;
    // The result goes inside <search_result> tags, a closing wrapper tag inside it broken.
    virtual json::Object formatToolResultMessage(const QString& callId, const ActionResult& result) const = 0;
};

// "anthropic" and "ollama" have their own; every other provider id speaks the OpenAI shape.
std::shared_ptr<const ToolCallingAdapter> toolCallingAdapterFor(const QString& providerId);

}  // namespace skerrow
