#pragma once

// The reminders of task items inside a note, as its stored document keeps them (a task block's
// due time and lead): read at vault open so that each one still to come is armed whether or not
// its note is opened in this session.

#include "utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

struct TaskItemReminder {
    QString taskId;
    QString text;
    qint64 dueMs = 0;
    int minutesBefore = 0;
    bool done = false;
    qint64 alertAtMs() const { return dueMs - qint64(minutesBefore) * 60'000; }
    friend bool operator==(const TaskItemReminder&, const TaskItemReminder&) = default;
};

// Every task item of a stored primary note document with a due time and a lead above 0, in
// document order (raw Markdown read as the editor reads it). None for a document the editor
// would not read. Any thread.
QList<TaskItemReminder> taskItemRemindersOf(const json::Object& primaryDocument);

// Those to arm at nowMs: not done, their alert still to come.
QList<TaskItemReminder> taskItemRemindersToArm(const QList<TaskItemReminder>& reminders, qint64 nowMs);

// The task item of that id among them, if it is there.
std::optional<TaskItemReminder> taskItemReminderOf(const QList<TaskItemReminder>& reminders, const QString& taskId);

}  // namespace skerrow
