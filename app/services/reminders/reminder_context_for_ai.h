#pragma once

// The open vault's reminders as the Markdown tables the AI chat sends when asked to look at
// them: pending rows (note reminders not fired, active standalone ones) and completed or
// dismissed ones, 50 rows in all. Notes kept from AI (their own password) give no rows, nor do
// standalone reminders linked to them, so their titles never reach the AI service.

#include "models/reminder_model.h"

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

struct ReminderContextNote {
    QString id;
    QString title;
    std::optional<qint64> remindAtMs;
    std::optional<qint64> firedMs;
    bool keptFromAi = false;
};

// store: the reminder store's reminders in store order, none while it is not loaded.
QString buildReminderContextForAi(const QList<ReminderContextNote>& notes, const std::optional<QList<StandaloneReminder>>& store,
                                  qint64 nowMs);

}  // namespace skerrow
