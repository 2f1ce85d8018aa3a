#include "widgets/rich_doc_editor/task_reminder.h"

#include "utils/log.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QPointer>

namespace skerrow::rich {

QCoro::Task<bool> handleSetTaskReminder(RichDocEditor& editor, QString nodeId) {
    const auto ask = editor.configuration().onShowTaskDueDialog;
    if (!ask || nodeId.isEmpty()) co_return false;
    const std::optional<TaskReminderData> current = editor.sideTables().taskReminder(nodeId);
    std::optional<qint64> due;
    std::optional<int> lead;
    if (current) {
        due = current->dueDateMs;
        if (current->reminderMinutesBefore) lead = int(*current->reminderMinutesBefore);
    }
    QPointer<RichDocEditor> guard(&editor);
    std::optional<TaskDueAnswer> answer;
    try {
        auto asked = ask(due, lead);
        answer = co_await std::move(asked);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("TaskReminder"), QStringLiteral("due-date dialog failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!answer || !guard) co_return false;
    RichDocEditor& ed = *guard;
    if (answer->cleared) {
        ed.sideTables().setTaskReminder(nodeId, std::nullopt);
    } else {
        TaskReminderData data;
        data.dueDateMs = answer->dueMs;
        if (answer->minutesBefore) data.reminderMinutesBefore = *answer->minutesBefore;
        ed.sideTables().setTaskReminder(nodeId, data);
        if (answer->minutesBefore && *answer->minutesBefore > 0)
            if (const auto schedule = ed.configuration().onTaskReminderSchedule) {
                // A task that went meanwhile is still scheduled under its id, with no text.
                QString text;
                if (ed.isMounted())
                    if (const kit::NodePtr n = ed.document().nodeById(nodeId);
                        n && (n->kind() == kit::NodeKind::task || n->kind() == kit::NodeKind::paragraph) && n->text())
                        text = n->text()->text();
                schedule(nodeId, text, answer->dueMs, answer->minutesBefore);
            }
    }
    if (!ed.isMounted()) co_return true;
    ed.view().refreshBlock(nodeId);
    ed.emitDraftNowFromDoc(QStringLiteral("taskReminderChanged"));
    co_return true;
}

}  // namespace skerrow::rich
