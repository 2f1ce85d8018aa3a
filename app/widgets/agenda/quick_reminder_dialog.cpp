#include "widgets/agenda/quick_reminder_dialog.h"

#include "utils/clock.h"
#include "utils/encoding.h"
#include "widgets/dialogs/dialog_service.h"

namespace skerrow {

QCoro::Task<std::optional<QuickReminderResult>> QuickReminderDialog::show(QWidget* host, std::optional<QDateTime> initialDate,
                                                                          std::optional<QString> linkedNoteId,
                                                                          std::optional<QString> linkedNoteTitle,
                                                                          QString suggestedTitle) {
    DialogService::QuickReminderRequest request;
    request.initial = initialDate.value_or(QDateTime());
    request.suggestedTitle = std::move(suggestedTitle);
    const bool linked = linkedNoteId && !linkedNoteId->isEmpty();
    if (linked) {
        request.linkedNoteId = linkedNoteId;
        request.linkedNoteTitle = linkedNoteTitle;
    }
    const std::optional<DialogService::QuickReminder> answer =
        co_await DialogService::instance().askQuickReminder(host, std::move(request));
    if (!answer) co_return std::nullopt;
    const qint64 now = Clock::current().nowMs();
    StandaloneReminder r;
    r.id = uuidV4();
    r.title = answer->title.trimmed();
    r.description = answer->description;
    r.startAtMs = answer->at.toMSecsSinceEpoch();
    r.isAllDay = answer->allDay;
    r.alertsBefore = answer->alertsBefore;
    r.recurringPattern = answer->recurringPattern;
    r.recurringDays = answer->recurringDays;
    r.recurringEndMs = answer->recurringEndMs;
    r.color = answer->color;
    if (linked) {
        r.linkedNoteId = linkedNoteId;
        r.linkedNoteTitleSnapshot = linkedNoteTitle;
        r.source = ReminderSource::linkedNote;
    }
    r.createdAtMs = now;
    r.updatedAtMs = now;
    co_return QuickReminderResult{std::move(r)};
}

QCoro::Task<std::optional<QuickReminderResult>> QuickReminderDialog::edit(QWidget* host, StandaloneReminder reminder) {
    DialogService::QuickReminderRequest request;
    request.editing = true;
    request.initial = QDateTime::fromMSecsSinceEpoch(reminder.startAtMs);
    request.suggestedTitle = reminder.title;
    request.description = reminder.description.value_or(QString());
    request.allDay = reminder.isAllDay;
    request.alertsBefore = reminder.alertsBefore;
    request.color = reminder.color;
    request.recurringPattern = reminder.recurringPattern;
    request.recurringDays = reminder.recurringDays;
    request.recurringEndMs = reminder.recurringEndMs;
    request.linkedNoteId = reminder.linkedNoteId;
    request.linkedNoteTitle = reminder.linkedNoteTitleSnapshot;
    const std::optional<DialogService::QuickReminder> answer =
        co_await DialogService::instance().askQuickReminder(host, std::move(request));
    if (!answer) co_return std::nullopt;
    // Only what the dialog edits changes; an absent value clears the old one.
    StandaloneReminder r = reminder;
    r.title = answer->title.trimmed();
    r.description = answer->description;
    r.startAtMs = answer->at.toMSecsSinceEpoch();
    r.isAllDay = answer->allDay;
    r.alertsBefore = answer->alertsBefore;
    r.recurringPattern = answer->recurringPattern;
    r.recurringDays = answer->recurringDays;
    r.recurringEndMs = answer->recurringEndMs;
    r.color = answer->color;
    r.updatedAtMs = Clock::current().nowMs();
    co_return QuickReminderResult{std::move(r)};
}

}  // namespace skerrow
