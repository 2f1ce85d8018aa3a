#include "core/ai/pipeline/ai_job_scheduler.h"

#include "core/ai/ai_service.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("ai");
}  // namespace

struct AiJobScheduler::State {
    std::deque<std::shared_ptr<AiJob>> queue;
    std::vector<std::shared_ptr<AiJob>> running;  // in start order
    struct Pause {
        std::shared_ptr<AiJob> job;
        Clock* clock;
        Clock::TimerId timer;
    };
    std::map<QString, Pause> pausing;
    quint64 counter = 0;
    bool closed = false;
    bool processing = false;
    bool again = false;

    bool removeRunning(const AiJob* job) {
        const auto it = std::find_if(running.begin(), running.end(), [job](const auto& j) { return j.get() == job; });
        if (it == running.end()) return false;
        running.erase(it);
        return true;
    }
};

namespace {

using State = AiJobScheduler::State;

void processQueue(const std::shared_ptr<State>& st);

void callSafely(const QString& jobId, const char* what, const std::function<void()>& call) {
    try {
        if (call) call();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("[AiJobScheduler] %1 of job %2").arg(QLatin1String(what), jobId), e);
    }
}

void endPause(const std::weak_ptr<State>& weak, const QString& jobId) {
    const std::shared_ptr<State> st = weak.lock();
    if (!st) return;
    const auto it = st->pausing.find(jobId);
    if (it == st->pausing.end()) return;
    std::shared_ptr<AiJob> job = std::move(it->second.job);
    st->pausing.erase(it);
    if (job->isCancelled() || st->closed) return;
    st->queue.push_front(std::move(job));
    processQueue(st);
}

QCoro::Task<void> runJob(std::shared_ptr<State> st, std::shared_ptr<AiJob> job) {
    job->status = AiJobStatus::running;
    st->running.push_back(job);
    std::optional<AiProviderException> failure;
    try {
        QCoro::Task<void> work = job->execute()(job);
        co_await std::move(work);
    } catch (const AiProviderException& e) {
        failure = e;
    } catch (const std::exception& e) {
        // Not an AI service's failure: no status, time-out or network text, so tried once only.
        failure = AiProviderException(errorText(e));
    }
    const bool wasRunning = st->removeRunning(job.get());
    if (job->isCancelled() || st->closed) {
        // A cancelled job's end, normal or failed, reaches no one.
        if (wasRunning) processQueue(st);
        co_return;
    }
    if (!failure) {
        job->status = AiJobStatus::completed;
        callSafely(job->id, "onComplete", job->onComplete());
    } else if (job->retryCount >= job->maxRetries || !job->mayRetry(*failure)) {
        job->status = AiJobStatus::failed;
        log::info(
            kTag,
            QStringLiteral("[AiJobScheduler] Job %1 failed: %2").arg(job->id, sanitizeAiError(failure->message())));
        const AiProviderException error = *failure;
        callSafely(job->id, "onError", [&job, &error] {
            if (job->onError()) job->onError()(error);
        });
    } else {
        ++job->retryCount;
        job->status = AiJobStatus::pending;
        log::info(kTag, QStringLiteral("[AiJobScheduler] Retrying job %1 (attempt %2/%3)")
                            .arg(job->id)
                            .arg(job->retryCount)
                            .arg(job->maxRetries));
        Clock& clock = Clock::current();
        const std::weak_ptr<State> weak = st;
        const QString id = job->id;
        const Clock::TimerId timer =
            clock.schedule(job->retryCount * AiJobScheduler::kRetryPauseMs, [weak, id] { endPause(weak, id); });
        st->pausing[id] = State::Pause{job, &clock, timer};
    }
    processQueue(st);
}

void processQueue(const std::shared_ptr<State>& st) {
    // A job that ends within its start calls back here: the outer pass goes on instead.
    if (st->processing) {
        st->again = true;
        return;
    }
    st->processing = true;
    do {
        st->again = false;
        while (!st->closed && int(st->running.size()) < AiJobScheduler::kMaxConcurrent && !st->queue.empty()) {
            std::shared_ptr<AiJob> job = std::move(st->queue.front());
            st->queue.pop_front();
            if (job->isCancelled()) continue;
            runJob(st, std::move(job));
        }
    } while (st->again);
    st->processing = false;
}

}  // namespace

AiJobScheduler& AiJobScheduler::instance() {
    static AiJobScheduler* scheduler = [] {
        auto* s = new AiJobScheduler();  // lives to the end of the process; emptied at quit
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [s] { s->shutdown(); });
        return s;
    }();
    return *scheduler;
}

AiJobScheduler::AiJobScheduler() : state_(std::make_shared<State>()) {}

AiJobScheduler::~AiJobScheduler() { shutdown(); }

QString AiJobScheduler::nextJobId() {
    return QStringLiteral("aj_%1_%2").arg(Clock::current().nowMs()).arg(state_->counter++);
}

std::shared_ptr<AiJob> AiJobScheduler::enqueue(std::shared_ptr<AiJob> job) {
    if (state_->closed) {
        job->cancel();
        return job;
    }
    job->status = AiJobStatus::pending;
    state_->queue.push_back(job);
    processQueue(state_);
    return job;
}

void AiJobScheduler::cancel(const QString& jobId) {
    const std::shared_ptr<State> st = state_;
    const auto running =
        std::find_if(st->running.begin(), st->running.end(), [&jobId](const auto& j) { return j->id == jobId; });
    if (running != st->running.end()) {
        const std::shared_ptr<AiJob> job = *running;
        st->running.erase(running);
        job->cancel();
        processQueue(st);
        return;
    }
    if (const auto paused = st->pausing.find(jobId); paused != st->pausing.end()) {
        State::Pause pause = std::move(paused->second);
        st->pausing.erase(paused);
        pause.clock->cancel(pause.timer);
        pause.job->cancel();
        return;
    }
    const auto waiting =
        std::find_if(st->queue.begin(), st->queue.end(), [&jobId](const auto& j) { return j->id == jobId; });
    if (waiting != st->queue.end()) {
        const std::shared_ptr<AiJob> job = *waiting;
        st->queue.erase(waiting);
        job->cancel();
    }
}

void AiJobScheduler::shutdown() {
    if (state_->closed) return;
    state_->closed = true;
    cancelAll();
}

void AiJobScheduler::cancelAll() {
    const std::shared_ptr<State> st = state_;
    std::vector<std::shared_ptr<AiJob>> jobs = std::exchange(st->running, {});
    for (std::shared_ptr<AiJob>& j : st->queue) jobs.push_back(std::move(j));
    st->queue.clear();
    for (auto& [id, pause] : std::exchange(st->pausing, {})) {
        pause.clock->cancel(pause.timer);
        jobs.push_back(std::move(pause.job));
    }
    for (const std::shared_ptr<AiJob>& j : jobs) j->cancel();
}

int AiJobScheduler::runningCount() const { return int(state_->running.size()); }
int AiJobScheduler::waitingCount() const { return int(state_->queue.size()); }
int AiJobScheduler::pausingCount() const { return int(state_->pausing.size()); }

}  // namespace skerrow
