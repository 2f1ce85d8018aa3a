#include "main/floating_reminders.h"

#include "main/agenda_actions.h"
#include "main/reminder_step.h"
#include "utils/clock.h"

#include <utility>

namespace skerrow {

namespace {

// The agenda row of a fired reminder: already due, never all day.
explorer::CalReminderItem rowOf(const InAppReminderInfo& info) {
    explorer::CalReminderItem row;
    row.reminderId = info.reminderId.value_or(QString());
    row.noteId = info.noteId.value_or(QString());
    row.title = info.title;
    row.timeMs = info.remindAtMs;
    row.isFired = true;
    row.isStandalone = info.isStandalone;
    return row;
}

}  // namespace

FloatingReminders::FloatingReminders(Host host) : host_(std::move(host)) {}

ReminderFloatingPanel* FloatingReminders::panel() {
    if (!std::exchange(built_, true))
        panel_ = new ReminderFloatingPanel(
            host_.window, [this](const InAppReminderInfo& info, const QString& action) { act(info, action); },
            [this](const InAppReminderInfo& info, SnoozeDuration d) { snooze(info, d); });
    return panel_;
}

void FloatingReminders::show(const QList<InAppReminderInfo>& reminders) {
    if (reminders.isEmpty() && !built_) return;  // nothing shown, nothing to take away
    if (ReminderFloatingPanel* p = panel()) p->setReminders(reminders);
}

FloatingReminders::~FloatingReminders() { delete panel_; }  // its cards call back into this owner

void FloatingReminders::act(const InAppReminderInfo& info, const QString& action) {
    if (action != QLatin1String("view") && action != QLatin1String("complete") && action != QLatin1String("close")) return;
    const QString id = info.id;
    AgendaActions* agenda = host_.agenda ? host_.agenda() : nullptr;
    const bool standalone = info.isStandalone && info.reminderId && !info.reminderId->isEmpty();
    const bool hasNote = info.noteId && !info.noteId->isEmpty();
    if (action == QLatin1String("view")) {
        if (hasNote) {
            if (host_.openListedNote) host_.openListedNote(*info.noteId);
        } else if (standalone && agenda) {
            QCoro::Task<void> editing = agenda->editStandalone(*info.reminderId);
            Q_UNUSED(editing);  // runs on: the dialog
        }
    } else if (action == QLatin1String("complete") && agenda && info.reminderType != QLatin1String("task")) {
        // A task's alert clears nothing: the note's own reminder is another one.
        if (standalone || hasNote) {
            QCoro::Task<void> dismissing = agenda->dismiss(rowOf(info));
            Q_UNUSED(dismissing);  // runs on: the store's write, then the rescan
        }
    }
    // The card goes now; the removal may free the card that called.
    if (host_.step) host_.step->removeInAppReminder(id);
}

void FloatingReminders::snooze(const InAppReminderInfo& info, SnoozeDuration duration) {
    AgendaActions* agenda = host_.agenda ? host_.agenda() : nullptr;
    const bool standalone = info.isStandalone && info.reminderId && !info.reminderId->isEmpty();
    const bool hasNote = info.noteId && !info.noteId->isEmpty();
    if (agenda && (standalone || hasNote) && info.reminderType != QLatin1String("task")) {
        QCoro::Task<bool> snoozing = agenda->snoozeTo(rowOf(info), snoozeTarget(duration, Clock::current().nowMs()));
        Q_UNUSED(snoozing);  // runs on: the store's write
    }
    if (host_.step) host_.step->removeInAppReminder(info.id);
}

}  // namespace skerrow
