#include "services/reminders/reminder_scheduler.h"

#include "utils/log.h"

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("ReminderScheduler");
}

void ReminderScheduler::upsertReminder(const QString& noteId, qint64 atMs, const QString& source,
                                       const QString& title) {
    cancelReminder(noteId);
    const qint64 now = Clock::current().nowMs();
    if (atMs <= now) {
        log::info(kTag, QStringLiteral("Reminder time already passed: ") + noteId);
        return;
    }
    auto armed = std::make_shared<Armed>();
    armed->reminder = Reminder{atMs, source, title};
    armed->timer = std::make_unique<Timer>();
    std::weak_ptr<Armed> weak = armed;
    armed->timer->start(atMs - now, [this, noteId, weak] {
        std::shared_ptr<Armed> a = weak.lock();
        if (!a) return;
        const Reminder r = a->reminder;
        timers_.remove(noteId);
        if (onFired) onFired(noteId, r);
    });
    timers_.insert(noteId, std::move(armed));
}

void ReminderScheduler::cancelReminder(const QString& noteId) { timers_.remove(noteId); }

std::optional<ReminderScheduler::Reminder> ReminderScheduler::scheduled(const QString& noteId) const {
    auto it = timers_.constFind(noteId);
    if (it == timers_.constEnd()) return std::nullopt;
    return (*it)->reminder;
}

}  // namespace skerrow
