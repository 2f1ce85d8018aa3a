// The dialog service's answers of the reminder dialogs: each shows its panel in an overlay and
// hands back what the panel chose (none for every other way out).

#include "widgets/dialogs/dialog_service.h"
#include "widgets/reminders/due_date_picker_panel.h"
#include "widgets/reminders/note_reminder_dialog.h"
#include "widgets/reminders/quick_reminder_panel.h"

namespace skerrow {

QCoro::Task<std::optional<NoteReminderResult>> DialogService::askNoteReminder(QWidget* host, NoteReminderRequest request) {
    auto result = std::make_shared<std::optional<NoteReminderResult>>();
    auto* panel = new NoteReminderPanel(std::move(request), [result](std::optional<NoteReminderResult> chosen) {
        *result = std::move(chosen);
    });
    co_await showPanel(host, panel, true);
    co_return *result;
}

QCoro::Task<std::optional<DialogService::QuickReminder>> DialogService::askQuickReminder(QWidget* host, QuickReminderRequest request) {
    auto result = std::make_shared<std::optional<QuickReminder>>();
    auto* panel = new QuickReminderPanel(std::move(request), [result](std::optional<QuickReminder> answer) {
        *result = std::move(answer);
    });
    co_await showPanel(host, panel, true);
    co_return *result;
}

QCoro::Task<std::optional<DialogService::DueDateAnswer>> DialogService::askDueDate(QWidget* host, DueDateRequest request) {
    auto result = std::make_shared<std::optional<DueDateAnswer>>();
    auto* panel = new DueDatePickerPanel(std::move(request), [result](std::optional<DueDateAnswer> answer) { *result = std::move(answer); });
    co_await showPanel(host, panel, true);
    co_return *result;
}

}  // namespace skerrow
