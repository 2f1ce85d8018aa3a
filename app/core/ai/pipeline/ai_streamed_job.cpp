#include "core/ai/pipeline/ai_streamed_job.h"

#include "core/ai/ai_service.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <QObject>

namespace skerrow {

namespace {

struct Shared {
    std::function<QCoro::Task<AiRequest>(std::shared_ptr<AiJob>)> prepare;
    std::function<std::shared_ptr<AiTextStream>(AiRequest)> send;
    std::optional<AiRequest> request;
    std::shared_ptr<AiTextStream> out;
    std::weak_ptr<AiTextStream> provider;
};

QCoro::Task<AiRequest> readyRequest(AiRequest request) { co_return request; }

QCoro::Task<void> streamOnce(std::shared_ptr<Shared> sh, std::shared_ptr<AiJob> job) {
    co_await yieldToEventLoop();
    if (job->isCancelled()) co_return;
    if (!sh->request) {
        QCoro::Task<AiRequest> preparing = sh->prepare(job);
        AiRequest built = co_await std::move(preparing);
        sh->request = std::move(built);
        if (job->isCancelled()) co_return;
    }
    const std::shared_ptr<AiTextStream> provider =
        sh->send ? sh->send(*sh->request) : AiService::instance().completeStream(*sh->request);
    sh->provider = provider;
    if (job->isCancelled()) {
        provider->cancel();
        co_return;
    }
    const std::shared_ptr<AiTextStream> out = sh->out;
    const auto forward = [job, out](const QString& piece) {
        if (job->isCancelled() || piece.isEmpty()) return;
        job->markDelivered();
        out->push(piece);
    };
    // A provider that answered within the call has its text already.
    if (!provider->text().isEmpty()) forward(provider->text());
    if (!provider->isDone() && !provider->isCancelled()) {
        Completion<void> ended;
        QObject context;
        QObject::connect(provider.get(), &AiTextStream::piece, &context, forward);
        // Queued: the provider is left before anything here can let go of it.
        QObject::connect(
            provider.get(), &AiTextStream::ended, &context, [ended]() mutable { ended.complete(); },
            Qt::QueuedConnection);
        QObject::connect(
            provider.get(), &AiTextStream::cancelRequested, &context, [ended]() mutable { ended.complete(); },
            Qt::QueuedConnection);
        co_await ended;
    }
    if (job->isCancelled()) co_return;
    if (!provider->error().isEmpty())
        throw AiProviderException(provider->error(), provider->errorStatus(), provider->errorIsTimeout());
}

}  // namespace

AiStreamedJobSpec AiStreamedJobSpec::of(QString type, AiRequest request) {
    AiStreamedJobSpec spec;
    spec.type = std::move(type);
    spec.prepare = [request = std::move(request)](std::shared_ptr<AiJob>) { return readyRequest(request); };
    return spec;
}

AiJobHandle startStreamedJob(AiJobScheduler& scheduler, AiStreamedJobSpec spec) {
    auto sh = std::make_shared<Shared>();
    sh->prepare = std::move(spec.prepare);
    sh->send = std::move(spec.send);
    sh->out = std::make_shared<AiTextStream>();
    const std::shared_ptr<AiTextStream> out = sh->out;
    auto job = std::make_shared<AiJob>(
        scheduler.nextJobId(), spec.type, [sh](std::shared_ptr<AiJob> j) { return streamOnce(sh, std::move(j)); },
        [out] { out->finish(); }, [out](const AiProviderException& e) { out->fail(e); });
    // Cancelling the job silences the handle and stops the provider; cancelling the handle's
    // stream cancels the job.
    const std::weak_ptr<Shared> weakShared = sh;
    job->setAbort([weakShared] {
        const std::shared_ptr<Shared> s = weakShared.lock();
        if (!s) return;
        s->out->cancel();
        if (const std::shared_ptr<AiTextStream> p = s->provider.lock()) p->cancel();
    });
    const std::weak_ptr<AiJob> weakJob = job;
    QObject::connect(out.get(), &AiTextStream::cancelRequested, out.get(), [weakJob] {
        if (const std::shared_ptr<AiJob> j = weakJob.lock()) j->cancel();
    });
    const QString id = job->id;
    scheduler.enqueue(std::move(job));
    return {id, out};
}

AiJobHandle AiServiceJobs::start(AiStreamedJobSpec spec, std::function<void(const QString& jobId)> sent) {
    auto id = std::make_shared<QString>();
    spec.send = [id, sent = std::move(sent)](AiRequest request) {
        std::shared_ptr<AiTextStream> stream = AiService::instance().completeStream(std::move(request));
        if (sent) sent(*id);
        return stream;
    };
    AiJobHandle job = startStreamedJob(AiJobScheduler::instance(), std::move(spec));
    *id = job.jobId;
    jobs_.insert(job.jobId, job.stream);
    const QString jobId = job.jobId;
    const auto forget = [this, jobId] { jobs_.remove(jobId); };
    QObject::connect(job.stream.get(), &AiTextStream::ended, owner_, forget);
    QObject::connect(job.stream.get(), &AiTextStream::cancelRequested, owner_, forget);
    return job;
}

void AiServiceJobs::cancel(const QString& jobId) {
    const auto it = jobs_.find(jobId);
    if (it == jobs_.end()) return;
    const std::shared_ptr<AiTextStream> stream = it->lock();
    jobs_.erase(it);
    AiJobScheduler::instance().cancel(jobId);
    if (stream) stream->cancel();
}

int AiServiceJobs::running() const {
    int n = 0;
    for (const std::weak_ptr<AiTextStream>& s : jobs_)
        if (const auto live = s.lock(); live && !live->isDone() && !live->isCancelled()) ++n;
    return n;
}

}  // namespace skerrow
