#include "core/ai/loopback_ai_provider.h"

#include "ai_stub_server.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::AiStubServer;

namespace {

struct Heard {
    QStringList pieces;
    bool finished = false;
    QString failure;
    bool ended() const { return finished || !failure.isEmpty(); }
};

std::shared_ptr<Heard> watch(const std::shared_ptr<AiTextStream>& s) {
    auto h = std::make_shared<Heard>();
    QObject::connect(s.get(), &AiTextStream::piece, [h](const QString& p) { h->pieces << p; });
    QObject::connect(s.get(), &AiTextStream::finished, [h] { h->finished = true; });
    QObject::connect(s.get(), &AiTextStream::failed, [h](const QString& m) { h->failure = m; });
    return h;
}

AiRequest sample() {
    AiRequest r;
    r.kind = QStringLiteral("rewrite");
    r.systemPrompt = QStringLiteral("sys");
    r.userPrompt = QStringLiteral("Make this better");
    r.temperature = 0.4;
    r.maxOutputTokens = 60;
    return r;
}

}  // namespace

TEST(LoopbackAiProvider, StreamsThePiecesInOrderAndSendsTheRequestAsJson) {
    AiStubServer server;
    server.setScript({{"Hel", "lo, ", "world"}});
    auto provider = LoopbackAiProvider::create(QUrl(server.url()));
    auto out = std::make_shared<AiTextStream>();
    auto heard = watch(out);
    provider->stream(sample(), out);
    ASSERT_TRUE(test::settle([&] { return heard->ended(); }, 5000));
    EXPECT_TRUE(heard->finished) << heard->failure.toStdString();
    EXPECT_EQ(heard->pieces, (QStringList{"Hel", "lo, ", "world"}));
    EXPECT_EQ(out->text(), "Hello, world");
    ASSERT_EQ(server.count(), 1);
    const QJsonObject body = server.received[0].body;
    EXPECT_EQ(body.value("kind").toString(), "rewrite");
    EXPECT_EQ(body.value("system").toString(), "sys");
    EXPECT_EQ(body.value("prompt").toString(), "Make this better");
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.4);
    EXPECT_EQ(body.value("max_tokens").toInt(), 60);
}

TEST(LoopbackAiProvider, FailuresOfTheServerFailTheStream) {
    struct Case {
        const char* what;
        AiStubServer::Script script;
        const char* failure;  // a part of the message
    };
    const Case cases[] = {
        {"error line", {{"par"}, true, "model overloaded"}, "model overloaded"},
        {"status", {{}, true, {}, 500}, "HTTP 500"},
        {"body ends early", {{"partial"}, false}, "ended its answer early"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AiStubServer server;
        server.setScript(c.script);
        auto provider = LoopbackAiProvider::create(QUrl(server.url()));
        auto out = std::make_shared<AiTextStream>();
        auto heard = watch(out);
        provider->stream(sample(), out);
        ASSERT_TRUE(test::settle([&] { return heard->ended(); }, 5000));
        EXPECT_FALSE(heard->finished);
        EXPECT_TRUE(heard->failure.contains(QString::fromUtf8(c.failure))) << heard->failure.toStdString();
    }
}

TEST(LoopbackAiProvider, OnlyLoopbackHttpAddressesAreTaken) {
    for (const char* ok : {"http://127.0.0.1:9/x", "http://localhost:9/", "http://[::1]:9/a", "http://127.5.0.1/"})
        EXPECT_NO_THROW(LoopbackAiProvider::create(QUrl(QString::fromLatin1(ok)))) << ok;
    for (const char* bad : {"http://10.0.0.1:9/", "https://127.0.0.1/", "http://example.com/", "file:///tmp/x", "not a url",
                            "http://127.0.0.1.example.com/"})
        EXPECT_THROW(LoopbackAiProvider::create(QUrl(QString::fromLatin1(bad))), AiProviderException) << bad;
}

TEST(LoopbackAiProvider, ACancelledStreamSaysNothingMoreAndDropsTheConnection) {
    AiStubServer server;
    server.setScript({{}, true, {}, 200, true});
    auto provider = LoopbackAiProvider::create(QUrl(server.url()));
    auto out = std::make_shared<AiTextStream>();
    auto heard = watch(out);
    provider->stream(sample(), out);
    ASSERT_TRUE(server.waitForRequests(1));
    server.send(0, QStringLiteral("first"));
    ASSERT_TRUE(test::settle([&] { return !heard->pieces.isEmpty(); }, 5000));
    out->cancel();
    EXPECT_TRUE(server.droppedByClient(0));
    server.send(0, QStringLiteral("late"));
    server.finish(0);
    test::drain(50);
    EXPECT_EQ(heard->pieces, QStringList{"first"});
    EXPECT_FALSE(heard->ended());
}

TEST(LoopbackAiProvider, CompleteGathersTheWholeAnswerOrRaises) {
    AiStubServer server;
    server.setScript({{"a", "b"}});
    auto provider = LoopbackAiProvider::create(QUrl(server.url()));
    AiResult result;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await provider->complete(sample());
        done = true;
    };
    run();
    ASSERT_TRUE(test::settle([&] { return done; }, 5000));
    EXPECT_EQ(result.content, "ab");

    server.setScript({{}, true, "nope"});
    QString failure;
    auto fails = [&]() -> QCoro::Task<void> {
        try {
            co_await provider->complete(sample());
        } catch (const AiProviderException& e) {
            failure = e.message();
        }
    };
    fails();
    ASSERT_TRUE(test::settle([&] { return !failure.isEmpty(); }, 5000));
    EXPECT_EQ(failure, "nope");
}
