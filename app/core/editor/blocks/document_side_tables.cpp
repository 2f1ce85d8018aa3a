#include "core/editor/blocks/document_side_tables.h"

namespace skerrow {

void DocumentSideTables::setTaskReminder(const QString& nodeId, const std::optional<TaskReminderData>& reminder) {
    if (!reminder || (!reminder->dueDateMs && !reminder->reminderMinutesBefore))
        reminders_.remove(nodeId);
    else
        reminders_.insert(nodeId, *reminder);
}

std::optional<TaskReminderData> DocumentSideTables::taskReminder(const QString& nodeId) const {
    const auto it = reminders_.constFind(nodeId);
    if (it == reminders_.constEnd()) return std::nullopt;
    return *it;
}

void DocumentSideTables::setListStartNumber(const QString& nodeId, std::optional<qint64> start) {
    if (start)
        startNumbers_.insert(nodeId, *start);
    else
        startNumbers_.remove(nodeId);
}

std::optional<qint64> DocumentSideTables::listStartNumber(const QString& nodeId) const {
    const auto it = startNumbers_.constFind(nodeId);
    if (it == startNumbers_.constEnd()) return std::nullopt;
    return *it;
}

void DocumentSideTables::setListItemOverrides(const QString& nodeId, const std::optional<QVListItemOverrides>& overrides) {
    if (overrides)
        overrides_.insert(nodeId, *overrides);
    else
        overrides_.remove(nodeId);
}

std::optional<QVListItemOverrides> DocumentSideTables::listItemOverrides(const QString& nodeId) const {
    const auto it = overrides_.constFind(nodeId);
    if (it == overrides_.constEnd()) return std::nullopt;
    return *it;
}

void DocumentSideTables::clear() {
    reminders_.clear();
    startNumbers_.clear();
    overrides_.clear();
    registries_ = {};
}

}  // namespace skerrow
