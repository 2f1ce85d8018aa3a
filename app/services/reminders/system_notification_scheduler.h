#pragma once

// The operating system's notification schedule of one vault, held by its reminder services.
// They ask for a rebuild whenever the vault's reminder data changes; requests within 200 ms of
// each other make one rebuild, which hands every reason asked for to the platform's hook. This
// platform has no scheduled system notifications yet: without a hook a rebuild only logs its
// reasons. The hooks of a cancel withdraw what the vault's window armed and showed: its timers,
// its schedule's items and its notifications on screen.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace skerrow {

class SKERROW_APP_API SystemNotificationScheduler {
public:
    static constexpr qint64 kDebounceMs = 200;

    SystemNotificationScheduler() = default;
    SystemNotificationScheduler(const SystemNotificationScheduler&) = delete;
    SystemNotificationScheduler& operator=(const SystemNotificationScheduler&) = delete;

    // A rebuild 200 ms after the last request (reasons such as "task_due_date").
    void rebuildSchedule(const QString& reason);
    // The pending reasons and this one rebuilt at once (the vault's open: its schedule is
    // wanted before the first write).
    void rebuildScheduleNow(const QString& reason);
    void updateEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    bool rebuildPending() const { return !pending_.isEmpty(); }
    QStringList pendingReasons() const { return pending_; }
    // Rebuilds done since the start, and the reasons of the last one in the order asked.
    int rebuildCount() const { return rebuilds_; }
    QStringList lastReasons() const { return lastReasons_; }
    // Drops a pending rebuild (vault closed; tests).
    void cancelPending();

    // A note trashed, deleted or with its reminders cleared: its timers and schedule items
    // dropped and its notifications on screen closed; the number of timers and items dropped.
    int cancelForNote(const QString& noteId);
    // Everything withdrawn before another vault opens; a rebuild already asked for still runs.
    void cancelAllForVault();
    // The vault closes or locks: the pending rebuild dropped, then everything withdrawn (the
    // closing of notifications not awaited), which counts as a rebuild to an empty schedule
    // under the reason given. A later request schedules anew.
    void dispose(const QString& reason = QStringLiteral("locked"));

    // The window's part: given the reasons of every rebuild. It re-arms the window's own timers
    // (those of a lock are armed again at the unlock) and, while enabled, plans the system's schedule.
    std::function<void(const QStringList& reasons)> onRebuild;
    // The platform's part of a cancel: answers how many timers and items of the note it dropped.
    std::function<int(const QString& noteId)> onCancelForNote;
    std::function<void()> onCancelAll;

private:
    void rebuildNow();

    // Each request schedules its own wake-up; only the latest one's rebuilds. No wake-up is
    // ever cancelled, so none outlives a clock it was scheduled on (tests swap clocks); one
    // that outlives the scheduler finds it gone.
    quint64 generation_ = 0;
    QStringList pending_;
    QStringList lastReasons_;
    int rebuilds_ = 0;
    bool enabled_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
