#include "core/ai/agent/adapters/openai_tool_adapter.h"

#include "core/ai/agent/adapters/claude_tool_adapter.h"
#include "core/ai/agent/adapters/ollama_tool_adapter.h"
#include "core/ai/agent/system_prompt.h"

namespace skerrow {

namespace {

const json::Array* arrayAt(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

QString textOf(const json::Object& o, std::string_view key) {
    const json::Value* v = o.if_contains(key);
    return v && v->is_string() ? json::toQString(v->get_string()) : QString();
}

}  // namespace

std::shared_ptr<const ToolCallingAdapter> toolCallingAdapterFor(const QString& providerId) {
    if (providerId == QLatin1String("anthropic")) return std::make_shared<ClaudeToolAdapter>();
    if (providerId == QLatin1String("ollama")) return std::make_shared<OllamaToolAdapter>();
    return std::make_shared<OpenAiToolAdapter>();
}

json::Array OpenAiToolAdapter::formatTools(const QList<ActionDefPtr>& actions) const {
    json::Array out;
    for (const ActionDefPtr& a : actions) out.push_back(a->toJsonSchema());
    return out;
}

QList<ParsedToolCall> OpenAiToolAdapter::parseToolCalls(const json::Object& response) const {
    QList<ParsedToolCall> out;
    const json::Array* choices = arrayAt(response, "choices");
    if (!choices || choices->empty() || !choices->front().is_object()) return out;
    const json::Value* message = choices->front().get_object().if_contains("message");
    if (!message || !message->is_object()) return out;
    const json::Value* calls = message->get_object().if_contains("tool_calls");
    if (!calls || !calls->is_array()) return out;
    for (const json::Value& c : calls->get_array()) {
        if (!c.is_object()) continue;
        const json::Value* function = c.get_object().if_contains("function");
        if (!function || !function->is_object()) continue;
        const json::Value* arguments = function->get_object().if_contains("arguments");
        json::Object args;
        if (arguments) {
            if (!arguments->is_string()) continue;
            try {
                json::Value decoded = json::parse(json::toQString(arguments->get_string()));
                if (!decoded.is_object()) continue;
                args = std::move(decoded.get_object());
            } catch (const std::exception&) {
                continue;
            }
        }
        out.append({textOf(c.get_object(), "id"), textOf(function->get_object(), "name"), std::move(args)});
    }
    return out;
}

json::Object OpenAiToolAdapter::formatAssistantToolCallMessage(const QList<ParsedToolCall>& calls,
                                                               const json::Object* rawMessage) const {
    json::Array entries;
    for (const ParsedToolCall& c : calls) {
        json::Object function;
        function["name"] = json::str(c.name);
        function["arguments"] = json::str(json::write(c.arguments));
        json::Object entry;
        entry["id"] = json::str(c.id);
        entry["type"] = "function";
        entry["function"] = std::move(function);
        entries.push_back(std::move(entry));
    }
    json::Object out;
    out["role"] = "assistant";
    out["content"] = nullptr;
    out["tool_calls"] = std::move(entries);
    // Thinking models refuse a conversation whose tool-call turn lost its reasoning.
    if (rawMessage)
        if (const json::Value* reasoning = rawMessage->if_contains("reasoning_content");
            reasoning && !reasoning->is_null())
            out["reasoning_content"] = *reasoning;
    return out;
}

json::Object OpenAiToolAdapter::formatToolResultMessage(const QString& callId, const ActionResult& result) const {
    json::Object out;
    out["role"] = "tool";
    out["tool_call_id"] = json::str(callId);
    out["content"] = json::str(wrapSearchResult(json::write(result.toJson())));
    return out;
}

}  // namespace skerrow
