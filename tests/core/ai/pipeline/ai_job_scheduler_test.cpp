#include "core/ai/pipeline/ai_job_scheduler.h"

#include "core/ai/providers/ai_http_client.h"
#include "platform/net/net_client.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/log.h"

#include <gtest/gtest.h>
#include <QMap>

using namespace skerrow;

namespace {

// How a scripted attempt ends: 0 succeeds, else an HTTP status, or one of these.
constexpr int kTimeout = -1;
constexpr int kNetwork = -2;
constexpr int kNotAi = -3;

// Jobs named by one letter whose attempts the steps end by hand; what the scheduler does is
// written to events ("a1" an attempt starts, "a:done", "a:error 503", "a:aborted").
struct Rig {
    ScopedManualClock clock;
    QStringList events;
    QMap<QString, Completion<int>> attempts;
    QMap<QString, std::shared_ptr<AiJob>> jobs;
    AiJobScheduler scheduler;  // last: its jobs are cancelled while the rest still stands

    // Attempts still waiting end here, after the quit, so that no coroutine is left suspended.
    ~Rig() {
        scheduler.shutdown();
        for (Completion<int>& attempt : attempts) attempt.complete(0);
    }

    static QCoro::Task<void> attempt(Rig* rig, QString name, std::shared_ptr<AiJob> job) {
        Completion<int> end;
        rig->attempts[name] = end;
        rig->events << name + QString::number(job->retryCount + 1);
        job->setAbort([rig, name] { rig->events << name + QStringLiteral(":aborted"); });
        const int code = co_await end;
        if (code == kTimeout) throw AiProviderException(QStringLiteral("timed out"), std::nullopt, true);
        if (code == kNetwork) throw AiProviderException(AiHttpClient::errorText(NetReply::ConnectionRefusedError));
        if (code == kNotAi) throw std::runtime_error("not an AI error");
        if (code != 0) throw AiProviderException(QStringLiteral("status"), code);
    }

    void enqueue(const QString& name) {
        auto job = std::make_shared<AiJob>(
            scheduler.nextJobId(), QStringLiteral("test"),
            [this, name](std::shared_ptr<AiJob> j) { return attempt(this, name, std::move(j)); },
            [this, name] { events << name + QStringLiteral(":done"); },
            [this, name](const AiProviderException& e) {
                events << name + QStringLiteral(":error ") +
                              (e.isTimeout()    ? QStringLiteral("timeout")
                               : e.statusCode() ? QString::number(*e.statusCode())
                                                : e.message());
            });
        jobs[name] = job;
        scheduler.enqueue(job);
    }

    // "+a" enqueue, "ok a", "fail a 503" (or timeout, net, other), "out a" (the job handed
    // output on), "cancel a", "clock 500", "quit", "drop" (cancel all, stay open), "state" (waiting and pausing
    // counts).
    void step(const QString& line) {
        const QStringList w = line.split(QLatin1Char(' '));
        if (w[0].startsWith(QLatin1Char('+'))) return enqueue(w[0].mid(1));
        if (w[0] == QLatin1String("ok")) return attempts[w[1]].complete(0);
        if (w[0] == QLatin1String("fail")) {
            const QString how = w[2];
            const int code = how == QLatin1String("timeout") ? kTimeout
                             : how == QLatin1String("net")   ? kNetwork
                             : how == QLatin1String("other") ? kNotAi
                                                             : how.toInt();
            return attempts[w[1]].complete(code);
        }
        if (w[0] == QLatin1String("out")) return jobs[w[1]]->markDelivered();
        if (w[0] == QLatin1String("cancel")) return scheduler.cancel(jobs[w[1]]->id);
        if (w[0] == QLatin1String("clock")) return clock->advance(w[1].toLongLong());
        if (w[0] == QLatin1String("quit")) return scheduler.shutdown();
        if (w[0] == QLatin1String("drop")) return scheduler.cancelAll();
        if (w[0] == QLatin1String("state"))
            return void(events << QStringLiteral("w%1p%2").arg(scheduler.waitingCount()).arg(scheduler.pausingCount()));
        ADD_FAILURE() << "unknown step " << line.toStdString();
    }
};

struct Case {
    const char* what;
    QStringList steps;
    QString events;
};

}  // namespace

TEST(AiJobScheduler, RunsTwoAtATimeRetriesBriefFailuresAndCancelsAnywhere) {
    const Case cases[] = {
        {"two at a time in arrival order", {"+a", "+b", "+c", "ok b", "ok a", "ok c"}, "a1 b1 b:done c1 a:done c:done"},
        {"a retry waits 500 then 1000 ms and goes before the jobs that came meanwhile",
         {"+a", "+b", "fail a 503", "+c", "+d", "clock 499", "state", "clock 1", "state", "ok b", "fail a 503",
          "clock 999", "ok c", "state", "clock 1", "fail a 503"},
         "a1 b1 c1 w1p1 w2p0 b:done a2 d1 c:done w0p1 a3 a:error 503"},
        {"fails once, then succeeds", {"+a", "fail a 500", "clock 500", "ok a"}, "a1 a2 a:done"},
        {"429, time-out and network errors are retried",
         {"+a", "fail a 429", "clock 500", "fail a timeout", "clock 1000", "fail a net"},
         "a1 a2 a3 a:error Connection refused"},
        {"a 400 is not retried", {"+a", "fail a 400", "clock 5000"}, "a1 a:error 400"},
        {"an error of another kind is not retried", {"+a", "fail a other", "clock 5000"}, "a1 a:error not an AI error"},
        {"no retry once output was handed on", {"+a", "out a", "fail a 503", "clock 5000"}, "a1 a:error 503"},
        {"cancel while waiting: it never starts",
         {"+a", "+b", "+c", "cancel c", "ok a", "ok b"},
         "a1 b1 a:done b:done"},
        {"cancel while running frees the slot at once; its late end calls nothing",
         {"+a", "+b", "+c", "cancel a", "ok a", "ok c"},
         "a1 b1 a:aborted c1 c:done"},
        {"a cancelled job's failure is not retried", {"+a", "cancel a", "fail a 503", "clock 5000"}, "a1 a:aborted"},
        {"cancel during the retry pause drops the job",
         {"+a", "fail a 503", "cancel a", "state", "clock 5000", "+b"},
         "a1 a:aborted w0p0 b1"},
        {"quit cancels running, waiting and pausing jobs; no callback after",
         {"+a", "+b", "+c", "fail a 503", "quit", "ok b", "fail c 400", "clock 5000", "+d"},
         "a1 b1 c1 b:aborted c:aborted a:aborted"},
        {"cancelling all leaves the queue open for later jobs",
         {"+a", "+b", "+c", "fail a 503", "drop", "ok b", "clock 5000", "+d", "ok d"},
         "a1 b1 c1 b:aborted c:aborted a:aborted d1 d:done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        for (const QString& s : c.steps) rig.step(s);
        EXPECT_EQ(rig.events.join(QLatin1Char(' ')), c.events);
        EXPECT_EQ(rig.clock->pendingTimers(), 0);
    }
}

TEST(AiJobScheduler, ThreeFailuresLogTwoRetriesAndOneFailure) {
    Rig rig;
    log::Capture capture;
    for (const char* s : {"+a", "fail a 502", "clock 500", "fail a 502", "clock 1000", "fail a 502"}) rig.step(s);
    const QString id = rig.jobs[QStringLiteral("a")]->id;
    EXPECT_EQ(capture.lines().filter(QStringLiteral("[AiJobScheduler] Retrying job ") + id).size(), 2);
    EXPECT_TRUE(capture.contains(QStringLiteral("Retrying job %1 (attempt 1/2)").arg(id)));
    EXPECT_TRUE(capture.contains(QStringLiteral("Retrying job %1 (attempt 2/2)").arg(id)));
    EXPECT_EQ(capture.lines().filter(QStringLiteral("[AiJobScheduler] Job %1 failed: status").arg(id)).size(), 1);
    EXPECT_EQ(rig.jobs[QStringLiteral("a")]->status, AiJobStatus::failed);
    EXPECT_EQ(rig.events.filter(QStringLiteral("a:error")).size(), 1);
}

TEST(AiJobScheduler, JobIdsDifferInTheSameMillisecond) {
    ScopedManualClock clock;
    AiJobScheduler scheduler;
    const QString a = scheduler.nextJobId();
    const QString b = scheduler.nextJobId();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("aj_%1_").arg(clock->nowMs()))) << a.toStdString();
}

TEST(AiJobScheduler, TransientErrorsAreTimeOutsNetwork5xxAnd429) {
    const struct {
        AiProviderException error;
        bool transient;
    } cases[] = {
        {AiProviderException(QStringLiteral("x"), std::nullopt, true), true},
        {AiProviderException(QStringLiteral("x"), 500), true},
        {AiProviderException(QStringLiteral("x"), 599), true},
        {AiProviderException(QStringLiteral("x"), 429), true},
        {AiProviderException(AiHttpClient::errorText(NetReply::RemoteHostClosedError)), true},
        {AiProviderException(AiHttpClient::errorText(NetReply::TimeoutError)), true},
        {AiProviderException(QStringLiteral("x"), 400), false},
        {AiProviderException(QStringLiteral("x"), 401), false},
        {AiProviderException(QStringLiteral("x"), 404), false},
        {AiProviderException(QStringLiteral("AI provider is not configured")), false},
        {AiProviderException(AiHttpClient::closedText()), false},
        {AiProviderException(QStringLiteral("The AI service's answer is not JSON")), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isTransientAiError(c.error), c.transient) << c.error.message().toStdString();
}
