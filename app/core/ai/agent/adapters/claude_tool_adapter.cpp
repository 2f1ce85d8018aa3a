#include "core/ai/agent/adapters/claude_tool_adapter.h"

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

json::Array ClaudeToolAdapter::formatTools(const QList<ActionDefPtr>& actions) const {
    json::Array out;
    for (const ActionDefPtr& a : actions) {
        json::Object tool;
        tool["name"] = json::str(a->name);
        tool["description"] = json::str(a->description);
        tool["input_schema"] = a->parametersSchema();
        out.push_back(std::move(tool));
    }
    return out;
}

QList<ParsedToolCall> ClaudeToolAdapter::parseToolCalls(const json::Object& response) const {
    QList<ParsedToolCall> out;
    const json::Array* content = arrayAt(response, "content");
    if (!content) return out;
    for (const json::Value& block : *content) {
        if (!block.is_object() || textOf(block.get_object(), "type") != QLatin1String("tool_use")) continue;
        const json::Object& b = block.get_object();
        json::Object args;
        if (const json::Value* input = b.if_contains("input"); input && input->is_object()) args = input->get_object();
        out.append({textOf(b, "id"), textOf(b, "name"), std::move(args)});
    }
    return out;
}

json::Object ClaudeToolAdapter::formatAssistantToolCallMessage(const QList<ParsedToolCall>& calls,
                                                               const json::Object*) const {
    json::Array blocks;
    for (const ParsedToolCall& c : calls) {
        json::Object block;
        block["type"] = "tool_use";
        block["id"] = json::str(c.id);
        block["name"] = json::str(c.name);
        block["input"] = c.arguments;
        blocks.push_back(std::move(block));
    }
    json::Object out;
    out["role"] = "assistant";
    out["content"] = std::move(blocks);
    return out;
}

json::Object ClaudeToolAdapter::formatToolResultMessage(const QString& callId, const ActionResult& result) const {
    json::Object block;
    block["type"] = "tool_result";
    block["tool_use_id"] = json::str(callId);
    block["content"] = json::str(wrapSearchResult(plainText(result.toJson())));
    if (!result.success) block["is_error"] = true;
    json::Object out;
    out["role"] = "user";
    out["content"] = json::Array{std::move(block)};
    return out;
}

QString ClaudeToolAdapter::plainText(const json::Value& value) {
    switch (value.kind()) {
        case boost::json::kind::null:
            return QStringLiteral("null");
        case boost::json::kind::bool_:
            return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
        case boost::json::kind::int64:
            return QString::number(value.get_int64());
        case boost::json::kind::uint64:
            return QString::number(value.get_uint64());
        case boost::json::kind::double_:
            return json::write(value);
        case boost::json::kind::string:
            return json::toQString(value.get_string());
        case boost::json::kind::array: {
            QStringList items;
            for (const json::Value& v : value.get_array()) items << plainText(v);
            return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case boost::json::kind::object: {
            QStringList entries;
            for (const auto& e : value.get_object())
                entries << json::toQString(e.key()) + QStringLiteral(": ") + plainText(e.value());
            return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
    }
    return QString();
}

}  // namespace skerrow
