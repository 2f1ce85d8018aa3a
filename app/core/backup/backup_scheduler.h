#pragma once

// The daily backup of the open vault: one backup with pruning at a set local time each day,
// a failed one tried again (by default up to 3 times, after 8 s, then each wait twice the one
// before), every failed attempt told; and one backup when asked, without retries. Runs on the
// clock facility, so tests move time by hand. A run that is due while another runs is left out.
// Its construction clears the scratch killed backups and restores left (on a worker).

#include "core/backup/backup_service.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class BackupScheduler {
public:
    struct Options {
        bool retryOnFail = true;
        int maxRetries = 3;
        qint64 firstRetryDelayMs = 8000;
    };
    using OnSuccess = std::function<void(QString message)>;  // "Backup complete: <file path>"
    using OnFailure = std::function<void(QString error)>;    // after each failed attempt

    BackupScheduler(BackupService service, OnSuccess onSuccess, OnFailure onFailure, Options options);
    BackupScheduler(BackupService service, OnSuccess onSuccess, OnFailure onFailure)
        : BackupScheduler(std::move(service), std::move(onSuccess), std::move(onFailure), Options{}) {}
    ~BackupScheduler();
    BackupScheduler(const BackupScheduler&) = delete;
    BackupScheduler& operator=(const BackupScheduler&) = delete;

    // A backup every day at hour:minute local time (clamped to 0..23 and 0..59), the first at
    // the next such time; replaces an earlier daily start.
    void startDailyAt(int hour, int minute);
    // One backup with pruning now, without retries; never raises. Nothing when a run is going
    // on or after dispose.
    QCoro::Task<void> runOnce();
    // Cancels the timers; callbacks are not called any more, a backup running on ends unheard.
    void dispose();

    // The time of the next daily backup (ms since the epoch), while started.
    std::optional<qint64> nextDailyMs() const;
    bool running() const;
    const BackupService& service() const;

    // The next local hour:minute strictly after nowMs.
    static qint64 nextOccurrenceMs(qint64 nowMs, int hour, int minute);

    struct State;  // shared with the runs in flight

private:
    std::shared_ptr<State> state_;
};

}  // namespace skerrow
