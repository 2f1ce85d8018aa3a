#pragma once

// The open vault's note reminder timers: one per note, on the clock facility, held by the
// vault's ReminderServices (two vaults never share them). A reminder whose time has passed is
// logged and not armed. What a fired reminder shows is the window's (onFired); the vault's
// standalone reminders live in ReminderStore.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {

class SKERROW_APP_API ReminderScheduler {
public:
    struct Reminder {
        qint64 atMs = 0;
        QString source;  // "note"
        QString title;
    };

    // Cancels the note's timer and, when atMs lies ahead, arms one for it.
    void upsertReminder(const QString& noteId, qint64 atMs, const QString& source, const QString& title);
    void cancelReminder(const QString& noteId);
    std::optional<Reminder> scheduled(const QString& noteId) const;
    int count() const { return int(timers_.size()); }
    // Every timer dropped (vault locked or closed).
    void clear() { timers_.clear(); }

    // Called with the note id and the reminder when its time comes.
    std::function<void(const QString& noteId, const Reminder& reminder)> onFired;

private:
    struct Armed {
        Reminder reminder;
        std::unique_ptr<Timer> timer;
    };
    QHash<QString, std::shared_ptr<Armed>> timers_;
};

}  // namespace skerrow
