#pragma once

// The one way the AI services run a streamed request on the job scheduler: the caller gets at
// once a handle (job id, stream); the job builds its request once, streams the answer's pieces
// to the handle, and ends it with finished or with one failure. A brief failure before any
// piece is tried again on the same open stream; a failure after pieces is reported once (the
// pieces stay), never repeated. A cancel (through the scheduler or the handle's stream) stops
// the provider's reply at once, and the handle's stream says nothing more.

#include "core/ai/providers/ai_provider.h"
#include "core/ai/pipeline/ai_job_scheduler.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct AiJobHandle {
    QString jobId;
    std::shared_ptr<AiTextStream> stream;
};

struct AiStreamedJobSpec {
    // The job's label for logs ("rewrite", "template_meeting_notes", ...).
    QString type;
    // Builds the request inside the job, once for all attempts (retrieval may wait); may raise.
    std::function<QCoro::Task<AiRequest>(std::shared_ptr<AiJob>)> prepare;
    // Sends the request; AiService's completeStream when empty. May raise.
    std::function<std::shared_ptr<AiTextStream>(AiRequest)> send;

    // A spec whose request is ready now.
    static AiStreamedJobSpec of(QString type, AiRequest request);
};

// Enqueues the job on the scheduler and returns its handle. Listeners that connect right after
// the call miss nothing: the job waits one event-loop turn before its first step.
AiJobHandle startStreamedJob(AiJobScheduler& scheduler, AiStreamedJobSpec spec);

// A service's streamed jobs in flight, by id: each held from its start until its stream ends or
// is cancelled. The owner (the service) is the context of the connections that forget a job.
class AiServiceJobs {
public:
    explicit AiServiceJobs(QObject* owner) : owner_(owner) {}

    // Starts the job on the shared scheduler, sent through AiService's completeStream; `sent`
    // hears the job's id after each attempt is sent (a retry too).
    AiJobHandle start(AiStreamedJobSpec spec, std::function<void(const QString& jobId)> sent);
    // A waiting job leaves the queue, a running one frees its slot and stops its provider; its
    // stream says nothing more. Unknown ids are ignored.
    void cancel(const QString& jobId);
    // The jobs whose stream has neither ended nor been cancelled.
    int running() const;

private:
    QObject* owner_;
    QHash<QString, std::weak_ptr<AiTextStream>> jobs_;
};

}  // namespace skerrow
