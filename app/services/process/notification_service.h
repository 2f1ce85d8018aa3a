#pragma once

// The program's notifications: the reminders of tasks inside notes (timers on the clock
// facility) and notes pinned to the system's notification bar. Pinning needs a notification
// plugin that this platform does not have: pinToStatusBar answers false and pins nothing, so
// callers tell the user instead of showing a pin that is not there.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SKERROW_APP_API NotificationService {
public:
    static NotificationService& instance();

    // Whether the note is pinned to the notification bar.
    bool isPinned(const QString& noteId) const { return pinned_.contains(noteId); }
    // False when nothing was pinned (always, on this platform).
    QCoro::Task<bool> pinToStatusBar(QString noteId);
    // Forgets the pin and removes its notification; nothing without the plugin.
    QCoro::Task<void> unpinFromStatusBar(QString noteId);
    static bool statusBarPinSupported() { return false; }

    // A task's reminder, minutesBefore ahead of its due time, under its key; an earlier one of
    // the key is cancelled. Nothing while disabled; a time already past is only logged.
    void scheduleTaskReminder(const QDateTime& due, const QString& key, const QString& text, int minutesBefore);
    void cancelTaskReminder(const QString& key) { tasks_.remove(key); }
    int scheduledCount() const { return int(tasks_.size()); }
    struct TaskReminder {
        qint64 atMs = 0;  // since the epoch
        QString text;
    };
    // The key's armed reminder; none when none is armed.
    std::optional<TaskReminder> taskReminder(const QString& key) const;
    void setEnabled(bool enabled);
    bool enabled() const { return enabled_; }
    // Every timer dropped (vault closed; tests).
    void clear() { tasks_.clear(); }

    // Called with the key and the text when a task reminder comes due.
    std::function<void(const QString& key, const QString& text)> onTaskReminder;

private:
    NotificationService() = default;
    struct Armed {
        TaskReminder reminder;
        std::unique_ptr<Timer> timer;
    };
    QHash<QString, std::shared_ptr<Armed>> tasks_;
    QSet<QString> pinned_;
    bool enabled_ = true;
};

}  // namespace skerrow
