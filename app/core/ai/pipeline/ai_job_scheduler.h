#pragma once

// The one queue of the editor's AI requests (writing, follow-ups, ghost text, extraction,
// templates), on the UI thread: two jobs at a time in arrival order, a brief failure tried
// again after 500 then 1000 ms on the clock facility (in front of the jobs that came
// meanwhile), cancellation by id whether the job waits, runs or pauses. At quit every job is
// cancelled and no callback runs after that.

#include "core/ai/pipeline/ai_job.h"

#include <QString>
#include <deque>
#include <memory>
#include <vector>

namespace skerrow {

class AiJobScheduler {
public:
    static constexpr int kMaxConcurrent = 2;
    static constexpr qint64 kRetryPauseMs = 500;  // times the retry's number

    // The process's queue, cancelled when the application quits.
    static AiJobScheduler& instance();

    AiJobScheduler();
    ~AiJobScheduler();
    AiJobScheduler(const AiJobScheduler&) = delete;
    AiJobScheduler& operator=(const AiJobScheduler&) = delete;

    // "aj_<ms>_<n>", unique within the run.
    QString nextJobId();
    // Queues the job at the back and starts it when a slot is free (within this call). After
    // shutdown the job is cancelled at once.
    std::shared_ptr<AiJob> enqueue(std::shared_ptr<AiJob> job);
    // A waiting job leaves the queue; a running one is aborted and frees its slot at once; one
    // in its retry pause is dropped. Unknown or finished ids do nothing.
    void cancel(const QString& jobId);
    // Cancels every job, running, waiting or pausing (a test's end, a provider that goes).
    void cancelAll();
    // cancelAll, and later jobs are refused (the application quits).
    void shutdown();

    int runningCount() const;
    int waitingCount() const;
    int pausingCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace skerrow
