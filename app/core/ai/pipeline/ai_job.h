#pragma once

// One unit of AI work for the job scheduler: an id, a label for logs, the work as a coroutine
// and the two callbacks the scheduler calls once at the end. The scheduler knows nothing of
// streams or prompts; the work tells it whether a failure may be tried again.

#include "core/ai/providers/ai_config.h"

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

enum class AiJobStatus { pending, running, completed, failed, cancelled };

// Whether a failure is brief enough to try again: a time-out, a network error, a 5xx or 429.
bool isTransientAiError(const AiProviderException& error);

class AiJob {
public:
    using Execute = std::function<QCoro::Task<void>(std::shared_ptr<AiJob>)>;
    using OnComplete = std::function<void()>;
    using OnError = std::function<void(const AiProviderException&)>;

    static constexpr int kDefaultMaxRetries = 2;

    AiJob(QString id, QString type, Execute execute, OnComplete onComplete, OnError onError);
    AiJob(const AiJob&) = delete;
    AiJob& operator=(const AiJob&) = delete;

    const QString id;
    const QString type;
    int maxRetries = kDefaultMaxRetries;
    int retryCount = 0;
    AiJobStatus status = AiJobStatus::pending;

    bool isCancelled() const { return cancelled_; }
    // Marks the job cancelled (a finished one keeps its status) and runs the abort hook once.
    void cancel();

    // Set by the work while it holds something to stop at once on cancel (the provider's reply).
    void setAbort(std::function<void()> abort);
    // The work handed output on: a failure after it is never tried again (it would repeat text).
    void markDelivered() { delivered_ = true; }
    bool hasDelivered() const { return delivered_; }
    // Whether the scheduler may try again after this failure.
    bool mayRetry(const AiProviderException& error) const { return !delivered_ && isTransientAiError(error); }

    // The scheduler's side.
    const Execute& execute() const { return execute_; }
    const OnComplete& onComplete() const { return onComplete_; }
    const OnError& onError() const { return onError_; }

private:
    Execute execute_;
    OnComplete onComplete_;
    OnError onError_;
    std::function<void()> abort_;
    bool cancelled_ = false;
    bool delivered_ = false;
};

}  // namespace skerrow
