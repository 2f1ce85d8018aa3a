#include "services/reminders/task_item_reminders.h"

#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kind_support.h"

#include <limits>

namespace skerrow {

QList<TaskItemReminder> taskItemRemindersOf(const json::Object& primaryDocument) {
    QList<TaskItemReminder> out;
    const json::Object* body = json::optObject(primaryDocument, "doc");
    if (!body) return out;
    // The envelope the editor reads a stored document in.
    json::Object draft;
    draft["format"] = doc::kDraftFormat;
    draft["schema_version"] = doc::kDraftSchemaVersion;
    draft["payload_kind"] = doc::kDraftPayloadKind;
    draft["updated_at"] = 0;
    draft["doc"] = *body;
    doc::NodeIdSource ids;
    const std::optional<std::vector<json::Object>> blocks = rich::readDraftBlocks(draft, ids);
    if (!blocks) return out;
    for (const json::Object& block : *blocks) {
        if (doc::blockType(block) != doc::block::todoItem) continue;
        const json::Object* attrs = json::optObject(block, "attrs");
        if (!attrs) continue;
        const std::optional<std::int64_t> due = rich::kinds::intAttr(*attrs, "dueDateMs");
        const std::optional<std::int64_t> lead = rich::kinds::intAttr(*attrs, "reminderMinutesBefore");
        // The editor arms only a lead above 0; a lead no int holds is no reminder.
        if (!due || !lead || *lead <= 0 || *lead > std::numeric_limits<int>::max()) continue;
        TaskItemReminder r;
        r.taskId = doc::blockId(block);
        if (const json::Object* content = json::optObject(block, "content")) r.text = doc::textMember(*content, "text");
        r.dueMs = *due;
        r.minutesBefore = int(*lead);
        r.done = json::isTrue(*attrs, "checked");
        out.push_back(std::move(r));
    }
    return out;
}

QList<TaskItemReminder> taskItemRemindersToArm(const QList<TaskItemReminder>& reminders, qint64 nowMs) {
    QList<TaskItemReminder> out;
    for (const TaskItemReminder& r : reminders)
        if (!r.done && r.alertAtMs() > nowMs) out.push_back(r);
    return out;
}

std::optional<TaskItemReminder> taskItemReminderOf(const QList<TaskItemReminder>& reminders, const QString& taskId) {
    for (const TaskItemReminder& r : reminders)
        if (r.taskId == taskId) return r;
    return std::nullopt;
}

}  // namespace skerrow
