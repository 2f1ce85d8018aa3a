#include "services/reminders/system_notification_scheduler.h"

#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("SysNotifScheduler");
}

void SystemNotificationScheduler::rebuildSchedule(const QString& reason) {
    if (!pending_.contains(reason)) pending_ << reason;
    const quint64 generation = ++generation_;
    Clock::current().schedule(kDebounceMs, [this, alive = std::weak_ptr<bool>(alive_), generation] {
        if (!alive.expired() && generation == generation_) rebuildNow();
    });
}

void SystemNotificationScheduler::rebuildScheduleNow(const QString& reason) {
    if (!pending_.contains(reason)) pending_ << reason;
    ++generation_;
    rebuildNow();
}

void SystemNotificationScheduler::cancelPending() {
    ++generation_;
    pending_.clear();
}

int SystemNotificationScheduler::cancelForNote(const QString& noteId) {
    const int n = onCancelForNote ? onCancelForNote(noteId) : 0;
    if (n != 0) log::info(kTag, QStringLiteral("Cancelled %1 timers for note %2").arg(n).arg(noteId));
    return n;
}

void SystemNotificationScheduler::cancelAllForVault() {
    if (onCancelAll) onCancelAll();
    log::info(kTag, QStringLiteral("Cancelled all timers for vault switch"));
}

void SystemNotificationScheduler::dispose(const QString& reason) {
    cancelPending();
    if (onCancelAll) onCancelAll();
    lastReasons_ = {reason};
    ++rebuilds_;
    log::info(kTag, QStringLiteral("disposed (%1)").arg(reason));
}

void SystemNotificationScheduler::rebuildNow() {
    lastReasons_ = pending_;
    pending_.clear();
    ++rebuilds_;
    log::info(kTag, QStringLiteral("rebuild (%1)%2").arg(lastReasons_.join(QStringLiteral(", ")),
                                                          enabled_ ? QString() : QStringLiteral(", disabled")));
    // Switched off, the window still hears: its own timers follow; it leaves the system's schedule out.
    if (onRebuild) onRebuild(lastReasons_);
}

}  // namespace skerrow
