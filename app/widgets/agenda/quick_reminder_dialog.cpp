#include "widgets/agenda/quick_reminder_dialog.h"

#include "utils/clock.h"
#include "utils/encoding.h"
#include "widgets/dialogs/dialog_service.h"

namespace skerrow {

QCoro::Task<std::optional<QuickReminderResult>> QuickReminderDialog::show(QWidget* host, std::optional<QDateTime> initialDate,
                                                                          std::optional<QString> linkedNoteId,
                                                                          std::optional<QString> linkedNoteTitle) {
    DialogService::QuickReminderRequest request;
    request.initial = initialDate.value_or(QDateTime());
    const std::optional<DialogService::QuickReminder> answer =
        co_await DialogService::instance().askQuickReminder(host, std::move(request));
    if (!answer) co_return std::nullopt;
    const qint64 now = Clock::current().nowMs();
    StandaloneReminder r;
    r.id = uuidV4();
    r.title = answer->title.trimmed();
    r.startAtMs = answer->at.toMSecsSinceEpoch();
    r.isAllDay = answer->allDay;
    if (linkedNoteId && !linkedNoteId->isEmpty()) {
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
    request.initial = QDateTime::fromMSecsSinceEpoch(reminder.startAtMs);
    request.suggestedTitle = reminder.title;
    const std::optional<DialogService::QuickReminder> answer =
        co_await DialogService::instance().askQuickReminder(host, std::move(request));
    if (!answer) co_return std::nullopt;
    ReminderChanges changes;
    changes.title = answer->title.trimmed();
    changes.startAtMs = answer->at.toMSecsSinceEpoch();
    changes.isAllDay = answer->allDay;
    changes.updatedMs = Clock::current().nowMs();
    co_return QuickReminderResult{reminder.copyWith(changes)};
}

}  // namespace skerrow
