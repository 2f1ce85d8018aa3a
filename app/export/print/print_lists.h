#pragma once

// Printed list items: the numbers of ordered items counted over a whole note (so a list that
// runs over a page break counts on, and a list kept with a start number prints from it) and the
// numeral texts of the numbering styles.

#include "core/editor/model/nodes.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow::print {

// The start number a list keeps for an item (the document's side tables), or none.
using StartNumberLookup = std::function<std::optional<qint64>(const QString& nodeId)>;

// The number of every ordered item of nodes, by its position: a look-back per indent. An item
// continues the count of the last ordered item at its indent; a shallower list item, an unordered
// item at its indent, or the start of the list starts again at 1; deeper items and other blocks
// are passed over. An item with a start number takes it.
QHash<int, int> orderedListNumbers(const std::vector<kit::NodePtr>& nodes, const StartNumberLookup& startNumber = {});

// The numeral of number n at an indent in a style ("simple", "chinese", "academic", "numeric",
// "outline"; anything else is "simple"); the pattern repeats every three levels.
QString orderedListNumeral(int n, int indent, const QString& style);
QString intToChinese(int n);  // 1..99; other numbers in digits
QString intToAlpha(int n);    // A..Z cycling; below 1 in digits
QString intToRoman(int n);    // upper case, 1..3999; empty outside

enum class BulletShape { filledCircle, hollowCircle, filledSquare, filledTriangle, outlinedTriangle };
BulletShape bulletShapeFor(int indent);
// The bullet's side: size x line height x 0.21, held within 4..12.
double bulletSide(double baseSize, double lineHeight);

}  // namespace skerrow::print
