#pragma once

// What the floating reminder panel's cards do: View opens the note (a standalone reminder
// without one opens its edit dialog), Snooze and Done go through the agenda's operations
// (a repeating standalone reminder has only the occurrence that fired snoozed or dismissed),
// × only removes the card. Every action that ends a card drops it from the session's list.

#include "utils/app_api.h"
#include "widgets/reminders/reminder_floating_panel.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace skerrow {

class AgendaActions;
class ReminderStep;

class SKERROW_APP_API FloatingReminders {
public:
    struct Host {
        QWidget* window = nullptr;
        ReminderStep* step = nullptr;
        std::function<AgendaActions*()> agenda;  // none until the list is built
        // Opens the note when it is among the listed notes; false when it is not.
        std::function<bool(const QString& noteId)> openListedNote;
    };
    explicit FloatingReminders(Host host);
    ~FloatingReminders();

    // Built when first asked for (the first reminders shown): not before the window's first paint.
    ReminderFloatingPanel* panel();
    void show(const QList<InAppReminderInfo>& reminders);

    void act(const InAppReminderInfo& info, const QString& action);
    void snooze(const InAppReminderInfo& info, SnoozeDuration duration);

private:
    Host host_;
    QPointer<ReminderFloatingPanel> panel_;
    bool built_ = false;  // once: a panel its window took down is not built again
};

}  // namespace skerrow
