#include "core/ai/providers/ollama_provider.h"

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

}  // namespace

TEST(OllamaProvider, ChatBodiesKeepTheProtocolsKeyOrder) {
    auto p = OllamaProvider::create(QStringLiteral("http://192.168.1.9:11434"), QStringLiteral("llama"));
    auto unnamed = OllamaProvider::create(QStringLiteral("http://localhost:11434"), QString());
    AiRequest warm = prompt(QStringLiteral("Hi"), QStringLiteral("Sys"));
    warm.temperature = 0.3;
    AiRequest all = prompt(QStringLiteral("Look"));
    all.jsonResponse = true;
    all.maxOutputTokens = 50;
    all.images = {QStringLiteral("data:image/png;base64,QUJD"), QStringLiteral("RAW")};
    all.history = {{QStringLiteral("assistant"), QStringLiteral("before")}};
    const struct {
        const char* what;
        OllamaProvider* provider;
        AiRequest request;
        bool stream;
        const char* body;
    } cases[] = {
        {"temperature only", p.get(), warm, false,
         R"({"model":"llama","messages":[{"role":"system","content":"Sys"},{"role":"user","content":"Hi"}],"stream":false,)"
         R"("options":{"temperature":0.3}})"},
        {"images after the comma, json format, tokens", p.get(), all, true,
         R"({"model":"llama","messages":[{"role":"assistant","content":"before"},{"role":"user","content":"Look",)"
         R"("images":["QUJD","RAW"]}],"stream":true,"format":"json","options":{"num_predict":50}})"},
        {"an empty model is sent empty", unnamed.get(), prompt(QStringLiteral("x")), false,
         R"({"model":"","messages":[{"role":"user","content":"x"}],"stream":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.provider->chatBody(c.request, c.stream), QByteArray(c.body)) << c.what;
}

TEST(OllamaProvider, ToolMessagesAndAnswersTranslate) {
    const json::Array in = json::parse(QStringLiteral(
                                           R"([{"role":"assistant","content":null,"tool_calls":[)"
                                           R"({"id":"a","function":{"name":"search","arguments":"{\"q\":\"x\"}"}},)"
                                           R"({"function":{"name":"open","arguments":"not json"}},"junk",)"
                                           R"({"function":{"name":"tag","arguments":{"t":1}}}]},)"
                                           R"({"role":"tool","tool_call_id":"a","content":"found"},{"content":"no role"}])"))
                               .get_array();
    EXPECT_EQ(json::write(OllamaProvider::convertMessages(in)),
              QStringLiteral(R"([{"role":"assistant","content":"","tool_calls":[{"function":{"name":"search","arguments":{"q":"x"}}},)"
                             R"({"function":{"name":"open","arguments":{}}},{"function":{"name":"","arguments":{}}},)"
                             R"({"function":{"name":"tag","arguments":{"t":1}}}]},{"role":"tool","content":"found"},)"
                             R"({"role":"user","content":"no role"}])"));
    // Two calls of one function in one turn keep apart ids.
    const json::Object answer = json::parseObject(QStringLiteral(
        R"({"message":{"content":"<think>a</think>ok","tool_calls":[{"function":{"name":"search","arguments":{"q":"a"}}},)"
        R"({"function":{"name":"search","arguments":"{\"q\":\"b\"}"}},{"function":{"name":"open"}}]}})"));
    EXPECT_EQ(json::write(OllamaProvider::toChatCompletions(answer, 1700)),
              QStringLiteral(R"({"choices":[{"message":{"content":"ok","tool_calls":[)"
                             R"({"id":"call_1700_0_search","type":"function","function":{"name":"search","arguments":"{\"q\":\"a\"}"}},)"
                             R"({"id":"call_1700_1_search","type":"function","function":{"name":"search","arguments":"{\"q\":\"b\"}"}},)"
                             R"({"id":"call_1700_2_open","type":"function","function":{"name":"open","arguments":"{}"}}]}}]})"));
    EXPECT_EQ(json::write(OllamaProvider::toChatCompletions(json::Object(), 1)), R"({"choices":[{"message":{"content":""}}]})");
}

TEST(OllamaProvider, TalksToTheStandInWithoutAKey) {
    AiStandIn standin;
    auto p = OllamaProvider::create(standin.url(), QStringLiteral("stand-in"));
    const AiResult r = run(p->complete(prompt(QStringLiteral("x"))));
    EXPECT_FALSE(r.content.isEmpty());
    EXPECT_EQ(r.model, "stand-in");
    EXPECT_EQ(r.duration, std::chrono::microseconds(1500));
    auto out = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return out->isDone(); }));
    EXPECT_TRUE(out->error().isEmpty()) << out->error().toStdString();
    EXPECT_EQ(out->text(), r.content);
    const std::optional<AiEmbedResult> v = run(p->embed({{QStringLiteral("a b"), QStringLiteral("c")}, QStringLiteral("e")}));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->vectors.size(), 2u);
    EXPECT_EQ(v->dims, 64);
    const QList<AiModelInfo> models = run(p->listModels());
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].size, 1234);
    EXPECT_EQ(models[0].modifiedAt, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(models[1].modifiedAt, QDateTime(QDate(2026, 12, 2), QTime(10, 0, 0, 500), Qt::UTC));
    EXPECT_TRUE(run(p->testConnection()));
    const QList<AiStandIn::Request> seen = standin.requests();
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[0].path, "/api/chat");
    EXPECT_EQ(seen[2].path, "/api/embed");
    EXPECT_EQ(seen[3].path, "/api/tags");
    for (const AiStandIn::Request& r : seen) {
        EXPECT_EQ(r.header("Authorization"), "") << r.path.toStdString();
        EXPECT_EQ(r.header("x-api-key"), "") << r.path.toStdString();
    }
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[3].header("Content-Type"), "");
}

TEST(OllamaProvider, StreamsLinesUntilTheBodyEnds) {
    AiStandIn standin;
    auto p = OllamaProvider::create(standin.url(), QStringLiteral("m"));
    const QByteArray body = QByteArray(R"({"message":{"content":"<thi"}})") + "\r\n" + R"({"message":{"content":"nk>x</think>Hé"}})" +
                            "\n\n  \n" + "garbage\n" + R"({"message":{"content":"llo"},"done":true})" + "\r" +
                            R"({"message":{"content":" still read"}})";
    for (int step : {1, 2, 4096}) {
        QList<QByteArray> chunks;
        for (qsizetype i = 0; i < body.size(); i += step) chunks << body.mid(i, step);
        standin.queue(AiStandIn::chunked(200, chunks, QJsonObject{{"Content-Type", "application/x-ndjson"}}));
        auto out = startStream(*p, prompt(QStringLiteral("x")));
        ASSERT_TRUE(eventually([&] { return out->isDone(); }));
        EXPECT_TRUE(out->error().isEmpty()) << out->error().toStdString();
        EXPECT_EQ(out->text(), QStringLiteral("Héllo still read")) << "step " << step;
    }
}

TEST(OllamaProvider, FailuresSayWhatHappened) {
    AiStandIn standin;
    auto p = OllamaProvider::create(standin.url(), QStringLiteral("m"));
    standin.queue(AiStandIn::answer(404, R"({"error":"model not found"})"));
    AiFailure e = failureOf(p->complete(prompt(QStringLiteral("x"))));
    EXPECT_EQ(e.message, "Ollama returned 404");
    EXPECT_EQ(e.status, 404);

    standin.queue(AiStandIn::answer(500, QByteArray(500, 'e')));
    e = failureOf(p->completeWithTools({}, QString(), {}));
    EXPECT_EQ(e.message, QStringLiteral("Ollama returned 500: ") + QString(200, 'e'));
    EXPECT_EQ(e.status, 500);

    standin.queue(AiStandIn::answer(503, "{}"));
    e = failureOf(p->embed({{QStringLiteral("a")}, QStringLiteral("e")}));
    EXPECT_EQ(e.message, "Ollama embed returned 503");
    const int before = int(standin.requests().size());
    EXPECT_EQ(failureOf(p->embed({{QStringLiteral("a")}, QString()})).message, "No embedding model specified");
    EXPECT_EQ(standin.requests().size(), before);

    standin.queue(AiStandIn::answer(500, "body not read"));
    auto out = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return out->isDone(); }));
    EXPECT_EQ(out->error(), "Ollama returned 500");
    EXPECT_EQ(out->errorStatus(), 500);

    standin.queue(AiStandIn::answer(500, "{}"));
    EXPECT_TRUE(run(p->listModels()).isEmpty());
    standin.queue(AiStandIn::answer(500, "{}"));
    EXPECT_FALSE(run(p->testConnection()));

    // The checked list tells a refusal from a server with no models, in one request each.
    const int asked = int(standin.requests().size());
    standin.queue(AiStandIn::answer(500, "{}"));
    EXPECT_FALSE(run(p->checkedModels()));
    standin.queue(AiStandIn::answer(200, R"({"models": []})"));
    const std::optional<QList<AiModelInfo>> none = run(p->checkedModels());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    const std::optional<QList<AiModelInfo>> two = run(p->checkedModels());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2);
    EXPECT_EQ(int(standin.requests().size()), asked + 3);
}

TEST(OllamaProvider, TimeLimitsRunOnTheClock) {
    ScopedManualClock clock;
    AiStandIn standin;
    auto p = OllamaProvider::create(standin.url(), QStringLiteral("m"));
    const auto silentCall = [&](auto task, qint64 limitMs, const char* message) {
        standin.queue(QJsonObject{{"silent", true}});
        const int before = int(standin.requests().size());
        auto running = task();
        ASSERT_TRUE(eventually([&] { return standin.requests().size() == before + 1; }));
        clock->advance(limitMs - 1);
        QCoreApplication::processEvents();
        clock->advance(1);
        const AiFailure e = failureOf(std::move(running));
        EXPECT_EQ(e.message, QString::fromUtf8(message));
        EXPECT_TRUE(e.timeout);
    };
    silentCall([&] { return p->complete(prompt(QStringLiteral("x"))); }, 90000, "Ollama request timed out");
    silentCall([&] { return p->completeWithTools({}, QString(), {}); }, 90000, "Ollama tool call timed out");
    silentCall([&] { return p->embed({{QStringLiteral("a")}, QStringLiteral("e")}); }, 90000, "Ollama embed request timed out");

    standin.queue(QJsonObject{{"silent", true}});
    const int before = int(standin.requests().size());
    auto out = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == before + 1; }));
    clock->advance(5000);
    ASSERT_TRUE(eventually([&] { return out->isDone(); }));
    EXPECT_EQ(out->error(), "Ollama connection timed out");
    EXPECT_TRUE(out->errorIsTimeout());
}
