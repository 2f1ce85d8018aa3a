#pragma once

// The quick reminder dialog's entry points: create a standalone reminder (optionally linked to a
// note) or edit one. The dialog only answers; the caller stores the reminder it hands back. It
// goes through the dialog service, so tests answer it.

#include "models/reminder_model.h"
#include "utils/app_api.h"

#include <QDateTime>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow {

struct QuickReminderResult {
    StandaloneReminder reminder;  // not stored yet
};

class SKERROW_APP_API QuickReminderDialog {
public:
    // A new record: a UUID, status active, source linkedNote when a note is given. The title
    // field starts with suggestedTitle when one is given, else with the note's title.
    static QCoro::Task<std::optional<QuickReminderResult>> show(QWidget* host, std::optional<QDateTime> initialDate = std::nullopt,
                                                                std::optional<QString> linkedNoteId = std::nullopt,
                                                                std::optional<QString> linkedNoteTitle = std::nullopt,
                                                                QString suggestedTitle = QString());
    // A changed copy with the same id (title, start, all-day; updated now).
    static QCoro::Task<std::optional<QuickReminderResult>> edit(QWidget* host, StandaloneReminder reminder);
};

}  // namespace skerrow
