#pragma once

// Display rules of ordered lists and tasks: the per-process side tables of task
// reminders and custom list start numbers (keyed by node id), the ordinal an
// ordered item shows (where a numbering run ends, start numbers), the ancestor
// ordinals of the outline style, the relative depth of bullets, and the numeral
// text itself.

#include "core/editor/model/document.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

struct TaskReminderData {
    std::optional<qint64> dueDateMs;
    std::optional<qint64> reminderMinutesBefore;
    bool operator==(const TaskReminderData&) const = default;
};

// A reminder with neither a due time nor minutes before removes the entry.
void qvSetTaskReminder(const QString& nodeId, const std::optional<TaskReminderData>& reminder);
std::optional<TaskReminderData> qvGetTaskReminder(const QString& nodeId);
void qvClearAllTaskReminders();

void qvSetListStartNumber(const QString& nodeId, std::optional<qint64> start);
std::optional<qint64> qvGetListStartNumber(const QString& nodeId);

enum class OrderedListHierarchyStyle { simple, academic, chinese, numeric, outline };
enum class ListBreakBehavior { headingOnly, blockLevelOnly, anyNonList };
enum class NumeralStyle { arabic, lowerAlpha, upperAlpha, lowerRoman, upperRoman };

// From the settings' texts; anything unknown gives simple / headingOnly.
OrderedListHierarchyStyle orderedListStyleFromSetting(const QString& text);
ListBreakBehavior listBreakBehaviorFromSetting(const QString& text);

// The numeral style of an ordered item: the node's "numeralStyle" metadata
// ("lowerAlpha", "upperAlpha", "lowerRoman", "upperRoman"), arabic otherwise.
NumeralStyle numeralStyleOf(const kit::Node& node);

// Whether a node that is not a list item ends a numbering run.
bool shouldBreakListInEditor(const kit::Node& node, ListBreakBehavior behavior);
int computeOrderedOrdinalForDisplay(const QString& nodeId, const kit::Document& doc, int indent, NumeralStyle style,
                                    ListBreakBehavior behavior = ListBreakBehavior::headingOnly);
std::vector<int> computeAncestorOrdinals(int indent, const kit::Document& doc, const QString& nodeId);
int computeRelativeUnorderedIndent(int indent, const kit::Document& doc, const QString& nodeId);

// What a list item shows, recorded when its view model is made and read by its component.
struct QVListItemOverrides {
    std::optional<int> ordinal;               // ordered items
    std::optional<int> relativeIndent;        // unordered items
    std::vector<int> ancestorOrdinals;        // ordered items of the outline style, one per shallower level
    bool operator==(const QVListItemOverrides&) const = default;
};
// Records the display values of node (replacing its entry), or removes the entry when it is no list item.
void recordListItemOverrides(const kit::Document& doc, const kit::Node& node, OrderedListHierarchyStyle hierarchy,
                                             ListBreakBehavior behavior);
std::optional<QVListItemOverrides> listItemOverrides(const QString& nodeId);

// The numeral an ordered item shows ("1.", "a)", "(1)", "一、", "（一）", "1.2.3.").
QString hierarchicalNumeralWithSuffix(const std::vector<int>& ancestorOrdinals, OrderedListHierarchyStyle hierarchy,
                                      int level, int ordinal, NumeralStyle style);
QString chineseNumeral(int n);
QString romanNumeral(int n, bool upper);  // digits below 1 and above 3999

}  // namespace skerrow
