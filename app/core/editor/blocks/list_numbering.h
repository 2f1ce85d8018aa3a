#pragma once

// Display rules of ordered lists: the ordinal an ordered item shows (where a numbering
// run ends, the start numbers of the document's side tables), the ancestor ordinals of
// the outline style, the relative depth of bullets, and the numeral text itself.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/document.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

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
int computeOrderedOrdinalForDisplay(const QString& nodeId, const kit::Document& doc, const DocumentSideTables& side, int indent,
                                    NumeralStyle style, ListBreakBehavior behavior = ListBreakBehavior::headingOnly);
std::vector<int> computeAncestorOrdinals(int indent, const kit::Document& doc, const DocumentSideTables& side, const QString& nodeId);
int computeRelativeUnorderedIndent(int indent, const kit::Document& doc, const QString& nodeId);

// Records the display values of node in the side tables (replacing its entry), or removes
// the entry when it is no list item.
void recordListItemOverrides(const kit::Document& doc, DocumentSideTables& side, const kit::Node& node,
                             OrderedListHierarchyStyle hierarchy, ListBreakBehavior behavior);

// The numeral an ordered item shows ("1.", "a)", "(1)", "一、", "（一）", "1.2.3.").
QString hierarchicalNumeralWithSuffix(const std::vector<int>& ancestorOrdinals, OrderedListHierarchyStyle hierarchy,
                                      int level, int ordinal, NumeralStyle style);
QString chineseNumeral(int n);
QString romanNumeral(int n, bool upper);  // digits below 1 and above 3999

}  // namespace skerrow
