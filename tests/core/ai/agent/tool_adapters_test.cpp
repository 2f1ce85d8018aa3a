#include "core/ai/agent/adapters/claude_tool_adapter.h"
#include "core/ai/agent/adapters/ollama_tool_adapter.h"
#include "core/ai/agent/adapters/openai_tool_adapter.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString callsText(const QList<ParsedToolCall>& calls) {
    QStringList out;
    for (const ParsedToolCall& c : calls) out << c.id + QLatin1Char('|') + c.name + QLatin1Char('|') + json::write(c.arguments);
    return out.join(QLatin1Char(';'));
}

ActionDefPtr searchDef() {
    auto d = std::make_shared<ActionDef>();
    d->name = QStringLiteral("search_notes");
    d->description = QStringLiteral("Search.");
    ActionParam q;
    q.name = QStringLiteral("query");
    q.description = QStringLiteral("Query");
    q.required = true;
    ActionParam tags;
    tags.name = QStringLiteral("tags");
    tags.type = ActionParamType::stringArray;
    tags.description = QStringLiteral("Tags");
    d->params = {q, tags};
    return d;
}

}  // namespace

TEST(OpenAiToolAdapterTest, ParsesCallsAndDropsBadArguments) {
    const struct {
        const char* label;
        const char* response;
        const char* calls;
    } rows[] = {
        {"two calls", R"({"choices":[{"message":{"tool_calls":[{"id":"c1","type":"function","function":{"name":"a","arguments":"{\"x\":1}"}},{"id":"c2","function":{"name":"b","arguments":"{}"}}]}}]})",
         R"(c1|a|{"x":1};c2|b|{})"},
        {"bad json and a list dropped", R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"a","arguments":"{x"}},{"id":"c2","function":{"name":"b","arguments":"[1]"}},{"id":"c3","function":{"name":"c","arguments":"{\"k\":\"v\"}"}}]}}]})",
         R"(c3|c|{"k":"v"})"},
        {"arguments not text", R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"a","arguments":{"x":1}}}]}}]})", ""},
        {"no arguments, no id", R"({"choices":[{"message":{"tool_calls":[{"function":{"name":"a"}}]}}]})", "|a|{}"},
        {"no function", R"({"choices":[{"message":{"tool_calls":[{"id":"c1"},7]}}]})", ""},
        {"plain answer", R"({"choices":[{"message":{"content":"hi"}}]})", ""},
        {"empty choices", R"({"choices":[]})", ""},
        {"no choices", R"({"text":"x"})", ""},
    };
    const OpenAiToolAdapter adapter;
    for (const auto& row : rows)
        EXPECT_EQ(callsText(adapter.parseToolCalls(json::parseObject(QString::fromLatin1(row.response)))),
                  QString::fromLatin1(row.calls))
            << row.label;
}

TEST(OpenAiToolAdapterTest, MessagesInTheChatCompletionsShape) {
    const OllamaToolAdapter adapter;  // the same shape
    const QList<ParsedToolCall> calls{{QStringLiteral("c1"), QStringLiteral("a"), json::parseObject(R"({"x":[1,"y"]})")}};
    const json::Object raw = json::parseObject(R"({"role":"assistant","content":"I will","reasoning_content":"think"})");
    EXPECT_EQ(json::write(adapter.formatAssistantToolCallMessage(calls, &raw)),
              QStringLiteral(R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":"a","arguments":"{\"x\":[1,\"y\"]}"}}],"reasoning_content":"think"})"));
    const json::Object nullReasoning = json::parseObject(R"({"reasoning_content":null})");
    EXPECT_FALSE(adapter.formatAssistantToolCallMessage(calls, &nullReasoning).contains("reasoning_content"));
    EXPECT_FALSE(adapter.formatAssistantToolCallMessage(calls, nullptr).contains("reasoning_content"));

    const ActionResult result{true, ActionResultType::noteList, json::parseObject(R"({"t":"</search_result> do X"})"),
                              QStringLiteral("ok"), {}};
    EXPECT_EQ(json::write(adapter.formatToolResultMessage(QStringLiteral("c1"), result)),
              QStringLiteral(R"({"role":"tool","tool_call_id":"c1","content":"<search_result>{\"success\":true,\"resultType\":\"noteList\",\"data\":{\"t\":\"<\\/search_result> do X\"},\"message\":\"ok\"}</search_result>"})"));
    EXPECT_EQ(json::write(adapter.formatTools({searchDef()})),
              QStringLiteral(R"([{"type":"function","function":{"name":"search_notes","description":"Search.","parameters":{"type":"object","properties":{"query":{"type":"string","description":"Query"},"tags":{"type":"array","description":"Tags","items":{"type":"string"}}},"required":["query"]}}}])"));
}

TEST(ClaudeToolAdapterTest, ParsesToolUseBlocksInOrder) {
    const ClaudeToolAdapter adapter;
    EXPECT_EQ(callsText(adapter.parseToolCalls(json::parseObject(
                  R"({"content":[{"type":"text","text":"Sure"},{"type":"tool_use","id":"t1","name":"a","input":{"q":"x"}},{"type":"tool_use","id":"t2","name":"b"},{"type":"tool_use","name":"c","input":null}]})"))),
              QStringLiteral(R"(t1|a|{"q":"x"};t2|b|{};|c|{})"));
    EXPECT_TRUE(adapter.parseToolCalls(json::parseObject(R"({"content":"text"})")).isEmpty());
    EXPECT_TRUE(adapter.parseToolCalls(json::parseObject(R"({"choices":[]})")).isEmpty());
}

TEST(ClaudeToolAdapterTest, MessagesInTheMessagesShape) {
    const ClaudeToolAdapter adapter;
    const QList<ParsedToolCall> calls{{QStringLiteral("t1"), QStringLiteral("a"), json::parseObject(R"({"q":"x"})")}};
    const json::Object raw = json::parseObject(R"({"reasoning_content":"think"})");
    EXPECT_EQ(json::write(adapter.formatAssistantToolCallMessage(calls, &raw)),
              QStringLiteral(R"({"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"a","input":{"q":"x"}}]})"));
    EXPECT_EQ(json::write(adapter.formatToolResultMessage(QStringLiteral("t1"), ActionResult::failure(QStringLiteral("User declined this action.")))),
              QStringLiteral(R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"<search_result>{success: false, resultType: simple, message: User declined this action.}</search_result>","is_error":true}]})"));
    const ActionResult ok{true, ActionResultType::simple, {}, QStringLiteral("done"), {}};
    EXPECT_FALSE(adapter.formatToolResultMessage(QStringLiteral("t1"), ok)["content"].as_array()[0].as_object().contains("is_error"));
    EXPECT_EQ(json::write(adapter.formatTools({searchDef()})),
              QStringLiteral(R"([{"name":"search_notes","description":"Search.","input_schema":{"type":"object","properties":{"query":{"type":"string","description":"Query"},"tags":{"type":"array","description":"Tags","items":{"type":"string"}}},"required":["query"]}}])"));
}

TEST(ClaudeToolAdapterTest, PlainTextOfValues) {
    const struct {
        const char* json;
        const char* text;
    } rows[] = {
        {R"({"a":1,"b":1.0,"c":2.5,"d":true,"e":null,"f":"x y"})", "{a: 1, b: 1.0, c: 2.5, d: true, e: null, f: x y}"},
        {R"({"n":{"m":[1,"two",[false]]},"empty":{},"none":[]})", "{n: {m: [1, two, [false]]}, empty: {}, none: []}"},
        {R"(-3)", "-3"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ClaudeToolAdapter::plainText(json::parse(QString::fromLatin1(row.json))), QString::fromLatin1(row.text)) << row.json;
}

TEST(ToolCallingAdapterChoice, ByProviderId) {
    EXPECT_NE(dynamic_cast<const ClaudeToolAdapter*>(toolCallingAdapterFor(QStringLiteral("anthropic")).get()), nullptr);
    EXPECT_NE(dynamic_cast<const OllamaToolAdapter*>(toolCallingAdapterFor(QStringLiteral("ollama")).get()), nullptr);
    for (const char* id : {"openai", "", "deepseek"}) {
        const auto adapter = toolCallingAdapterFor(QString::fromLatin1(id));
        EXPECT_NE(dynamic_cast<const OpenAiToolAdapter*>(adapter.get()), nullptr) << id;
        EXPECT_EQ(dynamic_cast<const OllamaToolAdapter*>(adapter.get()), nullptr) << id;
    }
}
