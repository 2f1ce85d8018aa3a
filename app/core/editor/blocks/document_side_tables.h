#pragma once

// What the blocks of one note's document keep beside their nodes, keyed by node id: the
// task reminders and list start numbers the stored blocks carry, and the registries the
// block builders fill while making view models for their components. One instance per
// document, owned by the editor that shows it (or by whoever reads a draft into nodes):
// opening another note never touches it.

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <vector>

namespace skerrow {

struct TaskReminderData {
    std::optional<qint64> dueDateMs;
    std::optional<qint64> reminderMinutesBefore;
    bool operator==(const TaskReminderData&) const = default;
};

// What a list item shows, recorded when its view model is made and read by its component.
struct QVListItemOverrides {
    std::optional<int> ordinal;         // ordered items
    std::optional<int> relativeIndent;  // unordered items
    std::vector<int> ancestorOrdinals;  // ordered items of the outline style, one per shallower level
    bool operator==(const QVListItemOverrides&) const = default;
};

class DocumentSideTables {
public:
    // A reminder with neither a due time nor minutes before removes the entry.
    void setTaskReminder(const QString& nodeId, const std::optional<TaskReminderData>& reminder);
    std::optional<TaskReminderData> taskReminder(const QString& nodeId) const;
    void clearTaskReminders() { reminders_.clear(); }

    void setListStartNumber(const QString& nodeId, std::optional<qint64> start);
    std::optional<qint64> listStartNumber(const QString& nodeId) const;

    void setListItemOverrides(const QString& nodeId, const std::optional<QVListItemOverrides>& overrides);
    std::optional<QVListItemOverrides> listItemOverrides(const QString& nodeId) const;

    // Filled by the block builders' view-model steps and read by their components.
    struct Registries {
        QHash<QString, QVariantMap> referenceMeta;  // reference blocks: metadata at the last view model
        QSet<QString> assetNodeIds;
        QHash<QString, QVariantMap> assetMeta;  // asset blocks: metadata at the last view model
        QSet<QString> captionNodeIds;
        QSet<QString> codeBlockNodeIds;
        QHash<QString, QString> codeBlockLanguages;  // absent: the block names no language
    };
    Registries& registries() { return registries_; }
    const Registries& registries() const { return registries_; }

    // Everything forgotten: the document is replaced by another note's.
    void clear();

    // Table cells claimed and not stored, over one read of blocks into nodes (each read starts
    // it at 0): many tables within the cell limit must not claim together what one may not.
    std::int64_t unstoredTableCells = 0;

private:
    QHash<QString, TaskReminderData> reminders_;
    QHash<QString, qint64> startNumbers_;
    QHash<QString, QVListItemOverrides> overrides_;
    Registries registries_;
};

}  // namespace skerrow
