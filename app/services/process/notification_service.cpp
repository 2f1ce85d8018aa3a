#include "services/process/notification_service.h"

#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("NotificationService");
}

NotificationService& NotificationService::instance() {
    // Never destroyed: its timers would be stopped at exit on a clock already gone.
    static auto* service = new NotificationService;
    return *service;
}

QCoro::Task<bool> NotificationService::pinToStatusBar(QString noteId) {
    log::info(kTag, QStringLiteral("pinning to the status bar is not supported here: ") + noteId);
    co_return false;
}

QCoro::Task<void> NotificationService::unpinFromStatusBar(QString noteId) {
    // Only a pin the plugin made has a notification to remove.
    if (!statusBarPinSupported() || !pinned_.remove(noteId)) co_return;
    log::info(kTag, QStringLiteral("Unpinned from status bar: ") + noteId);
}

void NotificationService::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) tasks_.clear();
}

void NotificationService::scheduleTaskReminder(const QDateTime& due, const QString& key, const QString& text,
                                               int minutesBefore) {
    if (!enabled_ || !due.isValid()) return;
    tasks_.remove(key);
    const qint64 at = due.toMSecsSinceEpoch() - qint64(minutesBefore) * 60'000;
    const qint64 now = Clock::current().nowMs();
    if (at <= now) {
        log::info(kTag, QStringLiteral("Reminder time already passed for ") + key);
        return;
    }
    auto armed = std::make_shared<Armed>();
    armed->reminder = TaskReminder{at, text};
    armed->timer = std::make_unique<Timer>();
    const std::weak_ptr<Armed> weak = armed;
    armed->timer->start(at - now, [this, key, weak] {
        const std::shared_ptr<Armed> a = weak.lock();
        if (!a) return;
        const QString shown = a->reminder.text;
        tasks_.remove(key);
        log::info(kTag, QStringLiteral("task reminder due: ") + key);
        if (onTaskReminder) onTaskReminder(key, shown);
    });
    tasks_.insert(key, std::move(armed));
}

std::optional<NotificationService::TaskReminder> NotificationService::taskReminder(const QString& key) const {
    const auto it = tasks_.constFind(key);
    if (it == tasks_.constEnd()) return std::nullopt;
    return (*it)->reminder;
}

}  // namespace skerrow
