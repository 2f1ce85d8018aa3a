#include "core/ai/providers/openai_compatible_provider.h"

#include "ai_provider_fixture.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/stream_line_reader.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

const QString kKey = QStringLiteral("sk-standinkey0123456789");

std::shared_ptr<OpenAiCompatibleProvider> provider(const QString& base, const QString& model = QStringLiteral("chat-m"),
                                                   bool forceVision = false) {
    return OpenAiCompatibleProvider::create({base, kKey, model, 0.7, 2048, forceVision});
}

QByteArray sse(const QString& content) {
    return "data: " + json::writeUtf8(json::parse(QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":%1}}]})")
                                                      .arg(json::write(json::str(content))))) +
           "\n\n";
}

}  // namespace

TEST(OpenAiCompatibleProvider, ChatBodiesKeepTheProtocolsKeyOrder) {
    auto p = provider(QStringLiteral("https://api.example.com/v1"));
    auto vision = provider(QStringLiteral("https://api.example.com/v1"), QStringLiteral("deepseek-chat"), true);
    AiRequest full = prompt(QStringLiteral("Hello"), QStringLiteral("Be brief"));
    full.history = {{QStringLiteral("user"), QStringLiteral("before")}, {QStringLiteral("assistant"), QStringLiteral("reply")}};
    full.temperature = 0.25;
    full.maxOutputTokens = 300;
    full.jsonResponse = true;
    AiRequest images = prompt(QStringLiteral("Look"));
    images.images = {QStringLiteral("data:image/png;base64,AAA")};
    AiRequest imagesGpt = images;
    imagesGpt.model = QStringLiteral("gpt-4o-mini");
    AiRequest imagesDeepseek = images;
    imagesDeepseek.model = QStringLiteral("deepseek-chat");
    const struct {
        const char* what;
        OpenAiCompatibleProvider* provider;
        AiRequest request;
        bool stream;
        const char* body;
    } cases[] = {
        {"bare", p.get(), prompt(QStringLiteral("Hi")), false,
         R"({"model":"chat-m","messages":[{"role":"user","content":"Hi"}],"stream":false})"},
        {"everything", p.get(), full, true,
         R"({"model":"chat-m","messages":[{"role":"system","content":"Be brief"},{"role":"user","content":"before"},)"
         R"({"role":"assistant","content":"reply"},{"role":"user","content":"Hello"}],"stream":true,"temperature":0.25,)"
         R"("max_tokens":300,"response_format":{"type":"json_object"}})"},
        {"images to a vision model", p.get(), imagesGpt, false,
         R"({"model":"gpt-4o-mini","messages":[{"role":"user","content":[{"type":"text","text":"Look"},)"
         R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAA"}}]}],"stream":false})"},
        {"images dropped for another model", p.get(), imagesDeepseek, false,
         R"({"model":"deepseek-chat","messages":[{"role":"user","content":"Look"}],"stream":false})"},
        {"images sent when vision is forced", vision.get(), images, false,
         R"({"model":"deepseek-chat","messages":[{"role":"user","content":[{"type":"text","text":"Look"},)"
         R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAA"}}]}],"stream":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.provider->chatBody(c.request, c.stream), QByteArray(c.body)) << c.what;
}

TEST(OpenAiCompatibleProvider, RefusesAddressesItMustNotSpeakTo) {
    const struct {
        const char* url;
        const char* key;
        bool ok;
    } cases[] = {
        {"https://api.example.com/v1", "k", true},
        {"http://127.0.0.1:9/v1", "k", true},
        {"http://localhost:9/v1", "k", true},
        {"http://192.168.1.4:11434/v1", "", true},
        {"http://192.168.1.4:11434/v1", "k", false},
        {"file:///etc/passwd", "", false},
        {"qrc:/x", "", false},
        {"ftp://host/v1", "", false},
        {"not a url", "", false},
    };
    for (const auto& c : cases) {
        const auto make = [&] {
            return OpenAiCompatibleProvider::create({QString::fromUtf8(c.url), QString::fromUtf8(c.key), QStringLiteral("m")});
        };
        if (c.ok) EXPECT_NO_THROW(make()) << c.url;
        else EXPECT_THROW(make(), AiProviderException) << c.url;
    }
}

TEST(OpenAiCompatibleProvider, CompleteSendsTheKeyAsBearerAndReadsTheAnswer) {
    AiStandIn standin;
    standin.queue(AiStandIn::answer(200, R"({"model":"served-m","choices":[{"message":{"content":"<think>hmm</think>\n Hello back"}}],"usage":{"prompt_tokens":7,"completion_tokens":3}})"));
    auto p = provider(standin.v1() + QStringLiteral("/"));
    const AiResult r = run(p->complete(prompt(QStringLiteral("Hello"), QStringLiteral("Be brief"))));
    EXPECT_EQ(r.content, "Hello back");
    EXPECT_EQ(r.model, "served-m");
    EXPECT_EQ(r.inputTokens, 7);
    EXPECT_EQ(r.outputTokens, 3);
    const QList<AiStandIn::Request> seen = standin.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/chat/completions");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + kKey);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].body, p->chatBody(prompt(QStringLiteral("Hello"), QStringLiteral("Be brief")), false));
}

TEST(OpenAiCompatibleProvider, MissingMembersCountAsEmpty) {
    AiStandIn standin;
    standin.queue(AiStandIn::answer(200, R"({"choices":[]})"));
    standin.queue(AiStandIn::answer(200, R"({"choices":[{"message":{"content":null}}]})"));
    auto p = provider(standin.v1());
    AiRequest named = prompt(QStringLiteral("x"));
    named.model = QStringLiteral("asked-m");
    const AiResult empty = run(p->complete(named));
    EXPECT_EQ(empty.content, "");
    EXPECT_EQ(empty.model, "asked-m");
    EXPECT_EQ(empty.inputTokens, 0);
    EXPECT_EQ(run(p->complete(prompt(QStringLiteral("x")))).model, "");
}

// The failure rows of complete, completeWithTools and embed, against the stand-in.
TEST(OpenAiCompatibleProvider, FailedCallsSayWhatHappened) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    const QByteArray keyInBody = R"({"error":{"message":"Incorrect API key provided: sk-leakedkey123456789 for Authorization: Bearer sk-leakedkey123456789"}})";
    const struct {
        const char* what;
        QJsonObject answer;
        const char* message;
        int status;
    } cases[] = {
        {"401 with a key in the message", AiStandIn::answer(401, keyInBody),
         "Status 401: Incorrect API key provided: <api-key> for Authorization: <redacted> <redacted>", 401},
        {"JSON without a message", AiStandIn::answer(400, R"({"error":{}})"), "Status 400: Unknown error", 400},
        {"502 that is not JSON", AiStandIn::answer(502, "<html>bad gateway</html>"), "Status 502", 502},
        {"a redirect is not followed",
         AiStandIn::answer(302, "", QJsonObject{{"Location", standin.v1() + QStringLiteral("/chat/completions")}}),
         "Status 302", 302},
        {"a long message is cut", AiStandIn::answer(500, R"({"error":{"message":")" + QByteArray(2000, 'x') + R"("}})"),
         nullptr, 500},
    };
    int sent = 0;
    for (const auto& c : cases) {
        for (int call = 0; call < 3; ++call) {
            standin.queue(c.answer);
            AiFailure f;
            if (call == 0) f = failureOf(p->complete(prompt(QStringLiteral("x"))));
            if (call == 1) f = failureOf(p->completeWithTools({}, QStringLiteral("sys"), {}));
            if (call == 2) f = failureOf(p->embed({{QStringLiteral("a")}, QStringLiteral("e")}));
            ++sent;
            if (c.message) EXPECT_EQ(f.message, QString::fromUtf8(c.message)) << c.what << " call " << call;
            else EXPECT_EQ(f.message, QStringLiteral("Status 500: ") + QString(500, 'x')) << c.what << " call " << call;
            EXPECT_EQ(f.status, c.status) << c.what;
            EXPECT_FALSE(f.timeout) << c.what;
        }
    }
    // The redirect was not followed: one request per call and no more.
    EXPECT_EQ(standin.requests().size(), sent);

    standin.queue(AiStandIn::answer(200, "not json"));
    const AiFailure bad = failureOf(p->complete(prompt(QStringLiteral("x"))));
    EXPECT_FALSE(bad.status);
    EXPECT_FALSE(bad.message.isEmpty());

    // Nothing is sent for an embedding request without a model.
    const int before = int(standin.requests().size());
    const AiFailure noModel = failureOf(p->embed({{QStringLiteral("a")}, QString()}));
    EXPECT_EQ(noModel.message, "No embedding model specified");
    EXPECT_EQ(standin.requests().size(), before);
}

TEST(OpenAiCompatibleProvider, ARefusedConnectionNamesTheErrorNotTheUrl) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto p = OpenAiCompatibleProvider::create(
        {QStringLiteral("http://127.0.0.1:%1/v1?token=secret-in-query").arg(port), kKey, QStringLiteral("m")});
    const AiFailure f = failureOf(p->complete(prompt(QStringLiteral("x"))));
    EXPECT_EQ(f.message, "Connection refused");
    EXPECT_FALSE(f.status);
    const Streamed s = collect(startStream(*p, prompt(QStringLiteral("x"))));
    EXPECT_EQ(s.error, "Connection refused");

    // The network layer's own text would name the host; ours names the error alone.
    auto nowhere = OpenAiCompatibleProvider::create({QStringLiteral("https://standin-nowhere.invalid/v1"), kKey, QStringLiteral("m")});
    const AiFailure unknown = failureOf(nowhere->complete(prompt(QStringLiteral("x"))));
    EXPECT_EQ(unknown.message, "Host not found");
}

TEST(OpenAiCompatibleProvider, TimeLimitsRunOnTheClock) {
    ScopedManualClock clock;
    AiStandIn standin;
    auto p = provider(standin.v1());
    const auto complete = [&]() -> QCoro::Task<void> { co_await p->complete(prompt(QStringLiteral("x"))); };
    const auto tools = [&]() -> QCoro::Task<void> { co_await p->completeWithTools({}, QString(), {}); };
    const auto embed = [&]() -> QCoro::Task<void> {
        AiEmbedRequest r;
        r.input = QStringList{QStringLiteral("a")};
        r.model = QStringLiteral("e");
        co_await p->embed(r);
    };
    const struct {
        const char* what;
        std::function<QCoro::Task<void>()> call;
        qint64 limitMs;
        const char* message;
    } cases[] = {
        {"complete", complete, 60000, "Request timed out"},
        {"tools", tools, 60000, "Tool call timed out"},
        {"embed", embed, 60000, "Embedding request timed out"},
    };
    int sent = 0;
    for (const auto& c : cases) {
        standin.queue(QJsonObject{{"silent", true}});
        QCoro::Task<void> task = c.call();
        ++sent;
        ASSERT_TRUE(eventually([&] { return standin.requests().size() == sent; })) << c.what;
        clock->advance(c.limitMs - 1);
        QCoreApplication::processEvents();
        clock->advance(1);
        const AiFailure f = failureOf(std::move(task));
        EXPECT_EQ(f.message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_TRUE(f.timeout) << c.what;
        EXPECT_FALSE(f.status) << c.what;
    }

    // The model list and the connection test give up after 5 s, without failing.
    standin.queue(QJsonObject{{"silent", true}});
    QCoro::Task<bool> test = p->testConnection();
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == sent + 1; }));
    clock->advance(5000);
    EXPECT_FALSE(run(std::move(test)));

    // A stream's head must come within 5 s; reading it afterwards is not limited.
    standin.queue(QJsonObject{{"silent", true}});
    auto silent = startStream(*p, prompt(QStringLiteral("x")));
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == sent + 2; }));
    clock->advance(5000);
    const Streamed s = collect(silent);
    EXPECT_EQ(s.error, "Connection timed out");
    EXPECT_TRUE(s.timeout);

    standin.queue(QJsonObject{{"status", 200},
                              {"headers", QJsonObject{{"Content-Type", "text/event-stream"}}},
                              {"chunks", QJsonArray{QJsonObject{{"text", QString::fromUtf8(sse("slow "))}},
                                                    QJsonObject{{"text", QString::fromUtf8(sse("answer") + "data: [DONE]\n\n")},
                                                                {"delay", 0.3}}}}});
    auto slow = startStream(*p, prompt(QStringLiteral("x")));
    QString seen;
    QObject::connect(slow.get(), &AiTextStream::piece, [&](const QString& piece) { seen += piece; });
    ASSERT_TRUE(eventually([&] { return !seen.isEmpty(); }));
    clock->advance(600000);
    const Streamed done = collect(slow);
    EXPECT_TRUE(done.finished) << done.error.toStdString();
    EXPECT_EQ(slow->text(), "slow answer");
}

TEST(OpenAiCompatibleProvider, StreamsSseSplitAnywhereThroughTheThinkFilter) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    QByteArray body = "event: message\r\n" + sse(QStringLiteral("<think>secret")) + sse(QStringLiteral(" plan</thi")) +
                      sse(QStringLiteral("nk>中文")) + ": keep-alive\n\n" + "data:" + sse(QStringLiteral(" ans")).mid(5) +
                      sse(QStringLiteral("wer <")) + "data: {not json}\n\n" + "data: {\"choices\":[]}\n\n" +
                      "data: [DONE]\n\n" + sse(QStringLiteral("after done"));
    body.replace("\n\n", "\r\n\r\n");
    // Cut every few bytes, so that characters, CRLFs, data prefixes and tags all fall across chunks.
    for (int step : {1, 3, 7, 64}) {
        QList<QByteArray> chunks;
        for (qsizetype i = 0; i < body.size(); i += step) chunks << body.mid(i, step);
        standin.queue(AiStandIn::chunked(200, chunks, QJsonObject{{"Content-Type", "text/event-stream"}}));
        const Streamed s = collect(startStream(*p, prompt(QStringLiteral("x"))));
        EXPECT_TRUE(s.finished) << s.error.toStdString() << " step " << step;
        EXPECT_EQ(s.pieces.join(QString()), QStringLiteral("中文 answer <")) << "step " << step;
        EXPECT_FALSE(s.pieces.join(QString()).contains(QLatin1String("secret")));
    }
    const QList<AiStandIn::Request> seen = standin.requests();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen[0].header("Accept-Encoding"), "identity");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + kKey);
    EXPECT_TRUE(seen[0].json().value("stream").toBool());
}

TEST(OpenAiCompatibleProvider, StreamFailuresReachTheListener) {
    AiStandIn standin;
    auto p = provider(standin.v1());

    standin.queue(AiStandIn::answer(401, R"({"error":{"message":"bad key sk-leakedkey123456789"}})"));
    const Streamed denied = collect(startStream(*p, prompt(QStringLiteral("x"))));
    EXPECT_EQ(denied.error, R"(Status 401: {"error":{"message":"bad key <api-key>"}})");
    EXPECT_EQ(denied.status, 401);

    standin.queue(QJsonObject{{"status", 200},
                              {"headers", QJsonObject{{"Content-Type", "text/event-stream"}}},
                              {"chunks", QJsonArray{QJsonObject{{"text", QString::fromUtf8(sse("cut "))}}}},
                              {"disconnect", true}});
    const Streamed cut = collect(startStream(*p, prompt(QStringLiteral("x"))));
    EXPECT_FALSE(cut.finished);
    EXPECT_EQ(cut.pieces, QStringList{"cut "});
    EXPECT_FALSE(cut.error.isEmpty());

    // A line over 1 MiB fails instead of growing without end.
    standin.queue(AiStandIn::chunked(200, {"data: " + QByteArray(StreamLineReader::kMaxLineBytes + 10, 'a')}));
    const Streamed huge = collect(startStream(*p, prompt(QStringLiteral("x"))));
    EXPECT_FALSE(huge.finished);
    EXPECT_TRUE(huge.error.contains(QLatin1String("longer than"))) << huge.error.toStdString();
}

// A body that ends cleanly with neither "[DONE]" nor a finish reason was cut (a proxy's time
// limit, say): the text shown stays, and the stream fails rather than reading as whole.
TEST(OpenAiCompatibleProvider, AStreamEndingWithoutItsEndIsCut) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    const QByteArray finishReason = R"(data: {"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
                                    "\n\n";
    struct Case {
        const char* what;
        QByteArray tail;
        bool whole;
    } cases[] = {
        {"[DONE]", "data: [DONE]\n\n", true},
        {"a finish reason only", finishReason, true},
        {"neither", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standin.queue(AiStandIn::chunked(200, {sse(QStringLiteral("half an ")) + sse(QStringLiteral("answer")) + c.tail},
                                         QJsonObject{{"Content-Type", "text/event-stream"}}));
        const Streamed s = collect(startStream(*p, prompt(QStringLiteral("x"))));
        EXPECT_EQ(s.pieces.join(QString()), QStringLiteral("half an answer"));
        EXPECT_EQ(s.finished, c.whole) << s.error.toStdString();
        if (!c.whole) {
            EXPECT_TRUE(s.error.contains(QLatin1String("cut off"))) << s.error.toStdString();
        }
    }
}

TEST(OpenAiCompatibleProvider, CancellingAStreamDropsItsReply) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    standin.queue(QJsonObject{{"status", 200},
                              {"chunks", QJsonArray{QJsonObject{{"text", QString::fromUtf8(sse("first"))}},
                                                    QJsonObject{{"text", QString::fromUtf8(sse("second"))}, {"delay", 30}}}}});
    auto s = startStream(*p, prompt(QStringLiteral("x")));
    QStringList pieces;
    QObject::connect(s.get(), &AiTextStream::piece, [&](const QString& piece) { pieces << piece; });
    ASSERT_TRUE(eventually([&] { return !pieces.isEmpty(); }));
    s->cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s->isDone());
    EXPECT_EQ(pieces, QStringList{"first"});
}

TEST(OpenAiCompatibleProvider, DisposingMidCallEndsTheCalls) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    standin.queue(QJsonObject{{"silent", true}});
    standin.queue(QJsonObject{{"silent", true}});
    QCoro::Task<AiResult> call = p->complete(prompt(QStringLiteral("x")));
    auto stream = startStream(*p, prompt(QStringLiteral("y")));
    ASSERT_TRUE(eventually([&] { return standin.requests().size() == 2; }));
    p->dispose();
    EXPECT_TRUE(stream->isDone());
    EXPECT_EQ(stream->error(), AiHttpClient::closedText());
    EXPECT_EQ(failureOf(std::move(call)).message, AiHttpClient::closedText());
    EXPECT_EQ(failureOf(p->complete(prompt(QStringLiteral("later")))).message, AiHttpClient::closedText());
}

TEST(OpenAiCompatibleProvider, ToolTurnsKeepTheAnswerAndStripTheContent) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    standin.queue(AiStandIn::answer(
        200,
        R"({"choices":[{"message":{"role":"assistant","content":"<think>x</think>Done","tool_calls":[{"id":"c1","type":"function","function":{"name":"search_notes","arguments":"{}"}}]}}],"id":"r1"})"));
    json::Array messages;
    messages.push_back(json::parse(QStringLiteral(R"({"role":"user","content":"find"})")));
    json::Array tools;
    tools.push_back(json::parse(QStringLiteral(R"({"type":"function","function":{"name":"search_notes"}})")));
    const json::Object answer = run(p->completeWithTools(messages, QStringLiteral("You act"), tools));
    EXPECT_EQ(json::write(answer),
              R"({"choices":[{"message":{"role":"assistant","content":"Done","tool_calls":[{"id":"c1","type":"function","function":{"name":"search_notes","arguments":"{}"}}]}}],"id":"r1"})");
    const QList<AiStandIn::Request> seen = standin.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].body,
              R"({"model":"chat-m","messages":[{"role":"system","content":"You act"},{"role":"user","content":"find"}],"stream":false,"tools":[{"type":"function","function":{"name":"search_notes"}}]})");
}

TEST(OpenAiCompatibleProvider, EmbeddingsFollowTheirIndex) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    standin.queue(AiStandIn::answer(200, R"({"data":[{"index":1,"embedding":[2,2.5]},{"index":0,"embedding":[1,1.5]}],"model":"e-served"})"));
    const std::optional<AiEmbedResult> r = run(p->embed({{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("e")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->vectors, (std::vector<std::vector<double>>{{1, 1.5}, {2, 2.5}}));
    EXPECT_EQ(r->dims, 2);
    EXPECT_EQ(r->model, "e-served");
    EXPECT_EQ(standin.requests().back().body, R"({"model":"e","input":["a","b"]})");

    standin.queue(AiStandIn::answer(200, R"({"data":[]})"));
    const std::optional<AiEmbedResult> none = run(p->embed({{QStringLiteral("a")}, QStringLiteral("e")}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->vectors.empty());
    EXPECT_EQ(none->dims, 0);
    EXPECT_EQ(none->model, "e");

    // The stand-in's own vectors come back one per text.
    const std::optional<AiEmbedResult> own = run(p->embed({{QStringLiteral("x y"), QStringLiteral("z")}, QStringLiteral("e")}));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->vectors.size(), 2u);
    EXPECT_EQ(own->dims, 64);
}

TEST(OpenAiCompatibleProvider, AnAnswerOver8MiBFails) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    const QByteArray big = R"({"choices":[{"message":{"content":")" + QByteArray(AiHttpClient::kMaxAnswerBytes, 'a') + R"("}}]})";
    standin.queue(AiStandIn::answer(200, big));
    EXPECT_EQ(failureOf(p->complete(prompt(QStringLiteral("x")))).message, "The AI service's answer is longer than 8 MiB");
}

TEST(OpenAiCompatibleProvider, ModelListsAndConnectionTests) {
    AiStandIn standin;
    auto p = provider(standin.v1());
    standin.queue(AiStandIn::answer(200, R"({"data":[{"id":"a","created":1700000000},{"object":"model"},{"id":"b"}]})"));
    const QList<AiModelInfo> models = run(p->listModels());
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].id, "a");
    EXPECT_EQ(models[0].displayName, "a");
    EXPECT_EQ(models[0].modifiedAt, QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_EQ(models[1].id, "b");
    EXPECT_FALSE(models[1].modifiedAt);
    EXPECT_EQ(standin.requests().back().method, "GET");
    EXPECT_EQ(standin.requests().back().path, "/v1/models");
    EXPECT_EQ(standin.requests().back().header("Authorization"), "Bearer " + kKey);

    standin.queue(AiStandIn::answer(401, "{}"));
    EXPECT_TRUE(run(p->listModels()).isEmpty());
    standin.queue(AiStandIn::answer(200, "garbage"));
    EXPECT_TRUE(run(p->listModels()).isEmpty());

    EXPECT_TRUE(run(p->testConnection()));
    standin.queue(AiStandIn::answer(401, "{}"));
    EXPECT_FALSE(run(p->testConnection()));
}

TEST(OpenAiCompatibleProvider, TheServiceReachesTheStandInEndToEnd) {
    AiStandIn standin;
    AiService& ai = AiService::instance();
    AiConfig c;
    c.providerType = AiProviderType::openaiCompatible;
    c.enabled = true;
    c.baseUrl = standin.v1();
    c.apiKey = kKey;
    c.model = QStringLiteral("stand-in");
    c.embeddingModel = QStringLiteral("stand-in-embed");
    ai.init(c);
    EXPECT_TRUE(run(ai.testConnection()));
    const QList<AiModelInfo> models = run(ai.listModels());
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].id, "stand-in");
    EXPECT_TRUE(ai.supportsEmbedding());
    const std::optional<AiEmbedResult> v = run(ai.embed({{QStringLiteral("harbour")}, ai.embeddingModel()}));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->dims, 64);
    const Streamed s = collect(ai.completeStream(prompt(QStringLiteral("x"))));
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.pieces.join(QString()), "These notes plan the work of the coming weeks; most are projects under way.");
    run(ai.init(AiConfig()));
    EXPECT_FALSE(ai.isConfigured());
}
