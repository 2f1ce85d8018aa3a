#pragma once

// A task's due date and reminder lead: asked through the host's due-date dialog, kept in the
// document's task reminder table under the task's id, handed to the host's scheduler when a
// lead is set, and written into the draft at once.

#include "utils/app_api.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace skerrow::rich {

class RichDocEditor;

// Dismissed: nothing changes. Cleared: the task's entry goes. Otherwise the due date and lead
// are stored, and a lead above 0 reaches onTaskReminderSchedule with the task's text. False
// when nothing changed (no dialog, dismissed, or the editor left its document meanwhile).
SKERROW_APP_API QCoro::Task<bool> handleSetTaskReminder(RichDocEditor& editor, QString nodeId);

}  // namespace skerrow::rich
