#include "services/system_notification_scheduler.h"

#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("SystemNotificationScheduler");
}

SystemNotificationScheduler& SystemNotificationScheduler::instance() {
    static SystemNotificationScheduler scheduler;
    return scheduler;
}

void SystemNotificationScheduler::rebuildSchedule(const QString& reason) {
    if (!pending_.contains(reason)) pending_ << reason;
    debounce_.start(kDebounceMs, [this] { rebuildNow(); });
}

void SystemNotificationScheduler::cancelPending() {
    debounce_.stop();
    pending_.clear();
}

void SystemNotificationScheduler::rebuildNow() {
    lastReasons_ = pending_;
    pending_.clear();
    ++rebuilds_;
    log::info(kTag, QStringLiteral("rebuild (%1)%2").arg(lastReasons_.join(QStringLiteral(", ")),
                                                          enabled_ ? QString() : QStringLiteral(", disabled")));
    if (enabled_ && onRebuild) onRebuild(lastReasons_);
}

}  // namespace skerrow
