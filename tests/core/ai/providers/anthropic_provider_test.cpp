#include "core/ai/providers/anthropic_provider.h"

#include "ai_provider_fixture.h"
#include "core/ai/ai_service.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const QString kKey = QStringLiteral("sk-ant-standin-0123456789");

std::shared_ptr<AnthropicProvider> provider(const QString& base, const QString& model = QStringLiteral("claude-m"),
                                            const QString& key = kKey) {
    return AnthropicProvider::create(base, key, model);
}

QByteArray event(const char* name, const QByteArray& data) { return QByteArray("event: ") + name + "\ndata: " + data + "\n\n"; }
QByteArray delta(const QString& text) {
    return event("content_block_delta",
                 R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":)" + json::writeUtf8(json::str(text)) + "}}");
}

}  // namespace

TEST(AnthropicProvider, BodiesKeepTheProtocolsKeyOrder) {
    auto p = provider(QStringLiteral("https://api.example.com"));
    AiRequest json = prompt(QStringLiteral("List"), QStringLiteral("Be brief"));
    json.jsonResponse = true;
    json.temperature = 0.5;
    json.maxOutputTokens = 100;
    json.images = {QStringLiteral("data:image/png;base64,AAA")};
    AiRequest history = prompt(QStringLiteral("Now"));
    history.history = {{QStringLiteral("user"), QStringLiteral("a")}, {QStringLiteral("assistant"), QStringLiteral("b")}};
    history.model = QStringLiteral("other-m");
    const struct {
        const char* what;
        AiRequest request;
        bool stream;
        const char* body;
    } cases[] = {
        {"bare: 2048 tokens, no system", prompt(QStringLiteral("Hi")), false,
         R"({"model":"claude-m","messages":[{"role":"user","content":"Hi"}],"stream":false,"max_tokens":2048})"},
        {"json prefill, system as a field, images never sent", json, true,
         R"({"model":"claude-m","messages":[{"role":"user","content":"List"},{"role":"assistant","content":"["}],)"
         R"("stream":true,"system":"Be brief","max_tokens":100,"temperature":0.5})"},
        {"history and the request's model", history, false,
         R"({"model":"other-m","messages":[{"role":"user","content":"a"},{"role":"assistant","content":"b"},)"
         R"({"role":"user","content":"Now"}],"stream":false,"max_tokens":2048})"},
    };
    for (const auto& c : cases) EXPECT_EQ(p->body(c.request, c.stream), QByteArray(c.body)) << c.what;
}

TEST(AnthropicProvider, ToolMessagesBecomeThisProtocolsShape) {
    const json::Array in = json::parse(QStringLiteral(
                                           R"([{"role":"system","content":"s"},{"role":"user","content":"find"},)"
                                           R"({"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"search","input":{}}]},)"
                                           R"({"role":"tool","tool_call_id":"t1","content":"r1"},{"role":"tool","content":"r2"},)"
                                           R"({"content":"no role"}])"))
                               .get_array();
    EXPECT_EQ(json::write(AnthropicProvider::convertMessages(in)),
              QStringLiteral(R"([{"role":"user","content":"find"},)"
                             R"({"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"search","input":{}}]},)"
                             R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"r1"}]},)"
                             R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"","content":"r2"}]},)"
                             R"({"content":"no role"}])"));
}

TEST(AnthropicProvider, TalksToTheStandInWithItsHeaders) {
    AiStandIn standin;
    auto p = provider(standin.url());
    const AiResult r = run(p->complete(prompt(QStringLiteral("x"), QStringLiteral("sys"))));
    EXPECT_FALSE(r.content.isEmpty());
    EXPECT_EQ(r.model, "claude-m");
    const QList<AiStandIn::Request> seen = standin.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].path, "/v1/messages");
    EXPECT_EQ(seen[0].header("x-api-key"), kKey);
    EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(seen[0].header("Authorization"), "");

    // Without a key the stand-in refuses, as the service does.
    auto keyless = provider(standin.url(), QStringLiteral("m"), QString());
    const AiFailure denied = failureOf(keyless->complete(prompt(QStringLiteral("x"))));
    EXPECT_EQ(denied.message, "Status 401: x-api-key header is required");
    EXPECT_EQ(denied.status, 401);

    auto out = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return out->isDone(); }));
    EXPECT_TRUE(out->error().isEmpty()) << out->error().toStdString();
    EXPECT_EQ(out->text(), r.content);
}

TEST(AnthropicProvider, CompleteReadsTheFirstTextBlock) {
    AiStandIn standin;
    auto p = provider(standin.url());
    standin.queue(AiStandIn::answer(200, R"({"content":[{"type":"text","text":"{\"a\":1}]"}],"usage":{"input_tokens":4,"output_tokens":2}})"));
    AiRequest json = prompt(QStringLiteral("x"));
    json.jsonResponse = true;
    const AiResult r = run(p->complete(json));
    EXPECT_EQ(r.content, R"([{"a":1}])");
    EXPECT_EQ(r.inputTokens, 4);
    EXPECT_EQ(r.outputTokens, 2);
    standin.queue(AiStandIn::answer(200, R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"late"}]})"));
    EXPECT_EQ(run(p->complete(prompt(QStringLiteral("x")))).content, "");
    standin.queue(AiStandIn::answer(200, R"({})"));
    EXPECT_EQ(run(p->complete(prompt(QStringLiteral("x")))).content, "");
}

TEST(AnthropicProvider, StreamsOnlyDeltasUntilMessageStop) {
    AiStandIn standin;
    auto p = provider(standin.url());
    QByteArray body = event("message_start", R"({"type":"message_start","message":{}})") +
                      event("content_block_start", R"({"type":"content_block_start","index":0})") +
                      event("ping", R"({"type":"ping"})") + delta(QStringLiteral("<think>hidden</think>Hel")) +
                      "data:" + delta(QStringLiteral("lo 中文")).mid(QByteArray("event: content_block_delta\ndata:").size()) +
                      event("message_stop", R"({"type":"message_stop"})") + delta(QStringLiteral(" after stop"));
    for (int step : {1, 5, 4096}) {
        QList<QByteArray> chunks;
        for (qsizetype i = 0; i < body.size(); i += step) chunks << body.mid(i, step);
        standin.queue(AiStandIn::chunked(200, chunks, QJsonObject{{"Content-Type", "text/event-stream"}}));
        auto out = startStream(*p, prompt(QStringLiteral("x")));
        ASSERT_TRUE(eventually([&] { return out->isDone(); }));
        EXPECT_TRUE(out->error().isEmpty()) << out->error().toStdString();
        EXPECT_EQ(out->text(), QStringLiteral("Hello 中文")) << "step " << step;
    }
}

// The service's "error" event ends the answer as failed, so a cut answer never looks whole.
TEST(AnthropicProvider, AnErrorEventFailsTheStream) {
    AiStandIn standin;
    auto p = provider(standin.url());
    standin.queue(AiStandIn::chunked(
        200, {delta(QStringLiteral("Partial")),
              event("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded for sk-ant-leak-0123456789"}})")}));
    auto out = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return out->isDone(); }));
    EXPECT_EQ(out->text(), "Partial");
    EXPECT_EQ(out->error(), "Overloaded for <api-key>");

    standin.queue(AiStandIn::answer(529, R"({"error":{"message":"busy"}})"));
    auto busy = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return busy->isDone(); }));
    EXPECT_EQ(busy->error(), R"(Status 529: {"error":{"message":"busy"}})");
    EXPECT_EQ(busy->errorStatus(), 529);
}

// A body that ends cleanly with neither "message_stop" nor a stop reason was cut: the text shown
// stays, and the stream fails rather than reading as whole.
TEST(AnthropicProvider, AStreamEndingWithoutItsEndIsCut) {
    AiStandIn standin;
    auto p = provider(standin.url());
    const QByteArray stopReason =
        event("message_delta", R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":3}})");
    struct Case {
        const char* what;
        QByteArray tail;
        bool whole;
    } cases[] = {
        {"message_stop", stopReason + event("message_stop", R"({"type":"message_stop"})"), true},
        {"a stop reason only", stopReason, true},
        {"neither", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin.queue(AiStandIn::chunked(200, {delta(QStringLiteral("half an answer")) + c.tail}));
        auto out = startStream(*p, prompt(QStringLiteral("x")));
        ASSERT_TRUE(eventually([&] { return out->isDone(); }));
        EXPECT_EQ(out->text(), "half an answer");
        EXPECT_EQ(out->error().isEmpty(), c.whole) << out->error().toStdString();
        if (!c.whole) {
            EXPECT_TRUE(out->error().contains(QLatin1String("cut off"))) << out->error().toStdString();
        }
    }
}

TEST(AnthropicProvider, ToolTurnsSendTheConvertedMessagesAndStripText) {
    AiStandIn standin;
    auto p = provider(standin.url(), QString());
    standin.queue(AiStandIn::answer(
        200, R"({"content":[{"type":"text","text":"<think>x</think>Sure"},{"type":"tool_use","id":"t9","name":"search","input":{"q":"a"}}],"stop_reason":"tool_use"})"));
    json::Array messages = json::parse(QStringLiteral(R"([{"role":"user","content":"find"}])")).get_array();
    json::Array tools = json::parse(QStringLiteral(R"([{"name":"search","input_schema":{"type":"object"}}])")).get_array();
    const json::Object answer = run(p->completeWithTools(messages, QStringLiteral("You act"), tools));
    EXPECT_EQ(json::write(answer),
              R"({"content":[{"type":"text","text":"Sure"},{"type":"tool_use","id":"t9","name":"search","input":{"q":"a"}}],"stop_reason":"tool_use"})");
    EXPECT_EQ(standin.requests().back().body,
              R"({"model":"claude-sonnet-4-20250514","max_tokens":4096,"messages":[{"role":"user","content":"find"}],"system":"You act","tools":[{"name":"search","input_schema":{"type":"object"}}]})");
}

TEST(AnthropicProvider, ConnectionTestsCountA400AsReachedAndModelsAreFixed) {
    AiStandIn standin;
    auto p = provider(standin.url());
    const struct {
        int status;
        bool ok;
    } cases[] = {{200, true}, {400, true}, {401, false}, {500, false}};
    for (const auto& c : cases) {
        standin.queue(AiStandIn::answer(c.status, "{}"));
        EXPECT_EQ(run(p->testConnection()), c.ok) << c.status;
    }
    EXPECT_EQ(standin.requests().back().body,
              R"({"model":"claude-haiku-4-5-20251001","max_tokens":1,"messages":[{"role":"user","content":"hi"}]})");
    const int before = int(standin.requests().size());
    const QList<AiModelInfo> models = run(p->listModels());
    ASSERT_EQ(models.size(), 5);
    EXPECT_EQ(models[0].id, "claude-sonnet-4-20250514");
    EXPECT_EQ(models[2].displayName, "Claude Haiku 4.5");
    EXPECT_FALSE(p->supportsEmbedding());
    EXPECT_FALSE(run(p->embed({{QStringLiteral("a")}, QStringLiteral("e")})));
    EXPECT_EQ(standin.requests().size(), before);
}

TEST(AnthropicProvider, TimeLimitsRunOnTheClock) {
    ScopedManualClock clock;
    AiStandIn standin;
    auto p = provider(standin.url());
    standin.queue(QJsonObject{{"silent", true}});
    QCoro::Task<AiResult> call = p->complete(prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == 1; }));
    clock->advance(60000);
    AiFailure e = failureOf(std::move(call));
    EXPECT_EQ(e.message, "Request timed out");
    EXPECT_TRUE(e.timeout);

    standin.queue(QJsonObject{{"silent", true}});
    QCoro::Task<json::Object> tools = p->completeWithTools({}, QString(), {});
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == 2; }));
    clock->advance(60000);
    e = failureOf(std::move(tools));
    EXPECT_EQ(e.message, "Claude tool call timed out");
    EXPECT_TRUE(e.timeout);

    standin.queue(QJsonObject{{"silent", true}});
    auto out = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == 3; }));
    clock->advance(5000);
    ASSERT_TRUE(eventually([&] { return out->isDone(); }));
    EXPECT_EQ(out->error(), "Connection timed out");
    EXPECT_TRUE(out->errorIsTimeout());
}

TEST(AnthropicProvider, TheServiceBuildsItForTheAnthropicKind) {
    AiStandIn standin;
    AiService& ai = AiService::instance();
    AiConfig c;
    c.providerType = AiProviderType::anthropic;
    c.enabled = true;
    c.baseUrl = standin.url();
    c.apiKey = kKey;
    c.model = QStringLiteral("claude-m");
    ai.init(c);
    EXPECT_EQ(ai.providerId(), "anthropic");
    EXPECT_FALSE(ai.supportsEmbedding());
    EXPECT_FALSE(run(ai.embed({{QStringLiteral("a")}, QStringLiteral("e")})));
    EXPECT_TRUE(run(ai.testConnection()));
    EXPECT_EQ(run(ai.listModels()).size(), 5);
    run(ai.init(AiConfig()));
}

// A member of another type than the protocol's was a TypeError out of the reply's signal, which
// ended the program: such an event shows nothing and the lines after it still count.
TEST(AnthropicProvider, EventsWithMembersOfAnotherTypeShowNothingAndTheStreamGoesOn) {
    const struct {
        const char* name;
        const char* data;
    } cases[] = {
        {"content_block_delta", R"({"type":"content_block_delta","index":0,"delta":"text"})"},
        {"content_block_delta", R"({"type":"content_block_delta","index":0,"delta":[{"text":"x"}]})"},
        {"message_delta", R"({"type":"message_delta","delta":7})"},
    };
    const QByteArray stop = event("message_stop", R"({"type":"message_stop"})");
    for (const auto& c : cases) {
        AnthropicStreamDecoder d;
        QString shown;
        EXPECT_NO_THROW(shown = d.feed(event(c.name, c.data) + delta(QStringLiteral("after")) + stop)) << c.data;
        EXPECT_NO_THROW(shown += d.finish()) << c.data;
        EXPECT_EQ(shown, QStringLiteral("after")) << c.data;
        EXPECT_FALSE(d.failure().has_value()) << c.data;
    }
    AnthropicStreamDecoder d;
    EXPECT_NO_THROW(d.feed(event("error", R"({"type":"error","error":"overloaded"})")));
    ASSERT_TRUE(d.failure().has_value());
    EXPECT_TRUE(d.isDone());
}
