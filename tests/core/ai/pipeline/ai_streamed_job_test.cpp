#include "core/ai/pipeline/ai_streamed_job.h"

#include "ai_standin.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace skerrow;
using test::AiStandIn;

namespace {

// Spins the event loop until done holds; the bound only catches a hang.
bool eventually(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QByteArray sse(const QString& content) {
    return "data: " +
           json::writeUtf8(json::parse(QStringLiteral(R"({"choices":[{"index":0,"delta":{"content":%1}}]})")
                                           .arg(json::write(json::str(content))))) +
           "\n\n";
}

QJsonObject answerOf(const QStringList& pieces, bool cut = false) {
    QList<QByteArray> chunks;
    for (const QString& p : pieces) chunks << sse(p);
    if (!cut) chunks << "data: [DONE]\n\n";
    QJsonObject a = AiStandIn::chunked(200, chunks, {{"Content-Type", "text/event-stream"}});
    if (cut) a["disconnect"] = true;
    return a;
}

// What a handle's stream said, in order.
struct Heard {
    QStringList pieces;
    int finished = 0;
    QStringList failures;
    std::optional<int> status;
};

void listen(const std::shared_ptr<AiTextStream>& s, Heard& h) {
    QObject::connect(s.get(), &AiTextStream::piece, [&h](const QString& p) { h.pieces << p; });
    QObject::connect(s.get(), &AiTextStream::finished, [&h] { ++h.finished; });
    AiTextStream* stream = s.get();  // not the shared pointer: the stream would hold itself
    QObject::connect(stream, &AiTextStream::failed, [&h, stream](const QString& m) {
        h.failures << m;
        h.status = stream->errorStatus();
    });
}

class StreamedJob : public ::testing::Test {
protected:
    void SetUp() override {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create(
            {standin.v1(), QStringLiteral("sk-standinkey0123456789"), QStringLiteral("stand-in"), 0.7, 2048, false}));
    }
    void TearDown() override { AiService::instance().setChatProvider(nullptr); }

    int chatRequests() {
        int n = 0;
        for (const AiStandIn::Request& r : standin.requests()) n += r.path.endsWith(QLatin1String("/chat/completions"));
        return n;
    }
    AiRequest request() {
        AiRequest r;
        r.systemPrompt = QStringLiteral("system");
        r.userPrompt = QStringLiteral("Rewrite this");
        return r;
    }

    AiStandIn standin;
    ScopedManualClock clock;
    AiJobScheduler scheduler;
};

}  // namespace

TEST_F(StreamedJob, A503BeforeAnyPieceIsRetriedOnTheSameStreamAndGivesOneAnswer) {
    standin.queue(AiStandIn::answer(503, R"({"error":{"message":"busy"}})"));
    standin.queue(answerOf({QStringLiteral("The morning"), QStringLiteral(" was calm.")}));
    const AiJobHandle h = startStreamedJob(scheduler, AiStreamedJobSpec::of(QStringLiteral("rewrite"), request()));
    Heard heard;
    listen(h.stream, heard);
    ASSERT_TRUE(eventually([&] { return scheduler.pausingCount() == 1; }));
    EXPECT_TRUE(heard.failures.isEmpty());
    EXPECT_FALSE(h.stream->isDone());
    clock->advance(500);
    ASSERT_TRUE(eventually([&] { return h.stream->isDone(); }));
    EXPECT_EQ(heard.pieces.join(QString()), QStringLiteral("The morning was calm."));
    EXPECT_EQ(heard.finished, 1);
    EXPECT_TRUE(heard.failures.isEmpty());
    EXPECT_EQ(chatRequests(), 2);
    EXPECT_EQ(scheduler.runningCount(), 0);
}

TEST_F(StreamedJob, FailuresThatMayNotBeRepeatedGiveOneErrorAndNoSecondRequest) {
    const struct {
        const char* what;
        QJsonObject answer;
        QString text;  // kept from before the failure
        std::optional<int> status;
    } cases[] = {
        {"cut after two pieces", answerOf({QStringLiteral("One"), QStringLiteral(" two")}, true),
         QStringLiteral("One two"), std::nullopt},
        {"400", AiStandIn::answer(400, R"({"error":{"message":"bad request"}})"), QString(), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = chatRequests();
        standin.queue(c.answer);
        const AiJobHandle h = startStreamedJob(scheduler, AiStreamedJobSpec::of(QStringLiteral("rewrite"), request()));
        Heard heard;
        listen(h.stream, heard);
        ASSERT_TRUE(eventually([&] { return h.stream->isDone(); }));
        clock->advance(5000);
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.pieces.join(QString()), c.text);
        EXPECT_EQ(heard.failures.size(), 1);
        EXPECT_EQ(heard.finished, 0);
        EXPECT_EQ(heard.status, c.status);
        EXPECT_EQ(chatRequests() - before, 1);
        EXPECT_EQ(scheduler.pausingCount() + scheduler.runningCount(), 0);
    }
}

TEST_F(StreamedJob, CancelStopsTheProvidersReplyAtOnceAndTheHandleSaysNothingMore) {
    const struct {
        const char* what;
        bool throughHandle;
    } cases[] = {{"through the scheduler", false}, {"through the handle's stream", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject slow = answerOf({QStringLiteral("First"), QStringLiteral(" second")});
        QJsonArray chunks = slow["chunks"].toArray();
        QJsonObject second = chunks[1].toObject();
        second["delay"] = 0.3;  // the rest comes long after the cancel
        chunks[1] = second;
        slow["chunks"] = chunks;
        standin.queue(slow);
        std::shared_ptr<AiTextStream> provider;
        AiStreamedJobSpec spec = AiStreamedJobSpec::of(QStringLiteral("rewrite"), request());
        spec.send = [&provider](AiRequest r) { return provider = AiService::instance().completeStream(std::move(r)); };
        const AiJobHandle h = startStreamedJob(scheduler, std::move(spec));
        Heard heard;
        listen(h.stream, heard);
        ASSERT_TRUE(eventually([&] { return !heard.pieces.isEmpty(); }));
        if (c.throughHandle)
            h.stream->cancel();
        else
            scheduler.cancel(h.jobId);
        EXPECT_TRUE(provider->isCancelled());
        ASSERT_TRUE(eventually([&] { return scheduler.runningCount() == 0; }));
        // Long enough for the rest of the answer to have come, had the reply not been stopped.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        clock->advance(5000);
        EXPECT_EQ(heard.pieces, QStringList{QStringLiteral("First")});
        EXPECT_EQ(heard.finished, 0);
        EXPECT_TRUE(heard.failures.isEmpty());
        EXPECT_FALSE(h.stream->isDone());
    }
}

TEST_F(StreamedJob, QuitCancelsJobsAndNoHandleHearsAnythingAfter) {
    standin.queue(answerOf({QStringLiteral("Never")}));
    Heard first, second, third;
    const AiJobHandle a = startStreamedJob(scheduler, AiStreamedJobSpec::of(QStringLiteral("a"), request()));
    const AiJobHandle b = startStreamedJob(scheduler, AiStreamedJobSpec::of(QStringLiteral("b"), request()));
    const AiJobHandle c = startStreamedJob(scheduler, AiStreamedJobSpec::of(QStringLiteral("c"), request()));
    listen(a.stream, first);
    listen(b.stream, second);
    listen(c.stream, third);
    EXPECT_EQ(scheduler.waitingCount(), 1);
    scheduler.shutdown();
    const AiJobHandle late = startStreamedJob(scheduler, AiStreamedJobSpec::of(QStringLiteral("d"), request()));
    Heard fourth;
    listen(late.stream, fourth);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (const Heard* h : {&first, &second, &third, &fourth}) {
        EXPECT_TRUE(h->pieces.isEmpty());
        EXPECT_EQ(h->finished, 0);
        EXPECT_TRUE(h->failures.isEmpty());
    }
    EXPECT_EQ(chatRequests(), 0);
}
