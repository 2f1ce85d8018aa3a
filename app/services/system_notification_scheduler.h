#pragma once

// The operating system's notification schedule for the open vault's reminders. Callers ask for
// a rebuild whenever reminders change; requests within 200 ms of each other make one rebuild,
// which hands every reason asked for to the platform's hook. This platform has no scheduled
// system notifications yet: without a hook a rebuild only logs its reasons. The hooks of a cancel
// withdraw what the open vault's window armed and showed: its timers, its schedule's items and
// its notifications on screen.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace skerrow {

class SKERROW_APP_API SystemNotificationScheduler {
public:
    static constexpr qint64 kDebounceMs = 200;

    static SystemNotificationScheduler& instance();

    // A rebuild 200 ms after the last request (reasons such as "properties_reminder").
    void rebuildSchedule(const QString& reason);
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
    // dropped and its notifications on screen closed. The caller asks for a rebuild after it;
    // the number of timers and items dropped.
    int cancelForNote(const QString& noteId);
    // Everything withdrawn before another vault opens; a rebuild already asked for still runs.
    void cancelAllForVault();
    // The vault closes or locks: the pending rebuild dropped, then everything withdrawn (the
    // closing of notifications not awaited). A later request schedules anew.
    void dispose();

    // The platform's part: given the reasons of a rebuild, while enabled.
    std::function<void(const QStringList& reasons)> onRebuild;
    // The platform's part of a cancel: answers how many timers and items of the note it dropped.
    std::function<int(const QString& noteId)> onCancelForNote;
    std::function<void()> onCancelAll;

private:
    SystemNotificationScheduler() = default;
    void rebuildNow();

    // Each request schedules its own wake-up; only the latest one's rebuilds. No wake-up is
    // ever cancelled, so none outlives a clock it was scheduled on (tests swap clocks).
    quint64 generation_ = 0;
    QStringList pending_;
    QStringList lastReasons_;
    int rebuilds_ = 0;
    bool enabled_ = true;
};

}  // namespace skerrow
