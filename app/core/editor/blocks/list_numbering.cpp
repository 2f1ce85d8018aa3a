#include "core/editor/blocks/list_numbering.h"

#include "core/editor/blocks/block_kinds.h"

#include <algorithm>

namespace skerrow {

namespace {

const kit::ListItemNode* orderedItem(const kit::NodePtr& n) {
    if (!n || n->kind() != kit::NodeKind::listItem) return nullptr;
    const auto* item = static_cast<const kit::ListItemNode*>(n.get());
    return item->listType() == kit::ListType::ordered ? item : nullptr;
}

const kit::ListItemNode* unorderedItem(const kit::NodePtr& n) {
    if (!n || n->kind() != kit::NodeKind::listItem) return nullptr;
    const auto* item = static_cast<const kit::ListItemNode*>(n.get());
    return item->listType() == kit::ListType::unordered ? item : nullptr;
}

QString letters(int n, bool upper) {
    if (n < 1) return QString::number(n);
    const QChar c = QChar(char16_t((upper ? 'A' : 'a') + (n - 1) % 26));
    return QString(c);
}

QString inStyle(int n, NumeralStyle style) {
    switch (style) {
    case NumeralStyle::arabic: return QString::number(n);
    case NumeralStyle::lowerAlpha: return letters(n, false);
    case NumeralStyle::upperAlpha: return letters(n, true);
    case NumeralStyle::lowerRoman: return romanNumeral(n, false);
    case NumeralStyle::upperRoman: return romanNumeral(n, true);
    }
    return QString::number(n);
}

}  // namespace

OrderedListHierarchyStyle orderedListStyleFromSetting(const QString& text) {
    if (text == QLatin1String("academic")) return OrderedListHierarchyStyle::academic;
    if (text == QLatin1String("chinese")) return OrderedListHierarchyStyle::chinese;
    if (text == QLatin1String("numeric")) return OrderedListHierarchyStyle::numeric;
    if (text == QLatin1String("outline")) return OrderedListHierarchyStyle::outline;
    return OrderedListHierarchyStyle::simple;
}

ListBreakBehavior listBreakBehaviorFromSetting(const QString& text) {
    if (text == QLatin1String("blockLevelOnly")) return ListBreakBehavior::blockLevelOnly;
    if (text == QLatin1String("anyNonList")) return ListBreakBehavior::anyNonList;
    return ListBreakBehavior::headingOnly;
}

NumeralStyle numeralStyleOf(const kit::Node& node) {
    const QString s = rich::metaText(node, rich::key::numeralStyle);
    if (s == QLatin1String("lowerAlpha")) return NumeralStyle::lowerAlpha;
    if (s == QLatin1String("upperAlpha")) return NumeralStyle::upperAlpha;
    if (s == QLatin1String("lowerRoman")) return NumeralStyle::lowerRoman;
    if (s == QLatin1String("upperRoman")) return NumeralStyle::upperRoman;
    return NumeralStyle::arabic;
}

bool shouldBreakListInEditor(const kit::Node& node, ListBreakBehavior behavior) {
    if (behavior == ListBreakBehavior::anyNonList) return true;
    // The kit's own rule node, and the note format's headings and rules ("qvHeadingLevel",
    // "qvBlockType" "hr"), end a run as the kit's heading and rule block types do.
    if (node.kind() == kit::NodeKind::horizontalRule) return true;
    if (node.kind() != kit::NodeKind::paragraph) {
        if (behavior != ListBreakBehavior::blockLevelOnly) return false;
        const auto* block = dynamic_cast<const kit::BlockNode*>(&node);
        return block && block->blockName() == QLatin1String("table");
    }
    const QString type = node.blockType();
    if (type == kit::blocktype::horizontalRule || rich::RuleMeta::marks(node) || rich::HeadingMeta::read(node)) return true;
    for (int level = 1; level <= 6; ++level)
        if (type == kit::blocktype::header(level)) return true;
    return behavior == ListBreakBehavior::blockLevelOnly && type == QLatin1String("code_block");
}

namespace {
// A stored start number of any size is shown held within nine digits, so that counting on
// from it never overflows.
constexpr qint64 kShownStartBound = 1'000'000'000;
int shownStart(qint64 start) { return int(std::clamp(start, -kShownStartBound, kShownStartBound)); }
}  // namespace

int computeOrderedOrdinalForDisplay(const QString& nodeId, const kit::Document& doc, const DocumentSideTables& side, int indent,
                                    NumeralStyle style, ListBreakBehavior behavior) {
    const int index = doc.indexOf(nodeId);
    if (index < 0) return 1;
    if (const auto start = side.listStartNumber(nodeId)) return shownStart(*start);
    if (index == 0) return 1;
    int count = 1;
    for (int i = index - 1; i >= 0; --i) {
        const kit::NodePtr n = doc.nodeAt(i);
        if (const auto* item = orderedItem(n)) {
            if (item->indent() > indent) continue;
            if (item->indent() < indent || numeralStyleOf(*item) != style) break;
            if (const auto start = side.listStartNumber(item->id())) return count + shownStart(*start);
            ++count;
            continue;
        }
        if (const auto* bullet = unorderedItem(n)) {
            if (bullet->indent() < indent) break;
            continue;
        }
        if (shouldBreakListInEditor(*n, behavior)) break;
    }
    return count;
}

std::vector<int> computeAncestorOrdinals(int indent, const kit::Document& doc, const DocumentSideTables& side, const QString& nodeId) {
    const int index = doc.indexOf(nodeId);
    if (indent <= 0 || index < 0) return {};
    std::vector<int> out(std::size_t(indent), 0);
    int unset = indent;
    for (int i = index - 1; i >= 0 && unset > 0; --i) {
        const auto* item = orderedItem(doc.nodeAt(i));
        if (!item || item->indent() >= indent || out[std::size_t(item->indent())] != 0) continue;
        out[std::size_t(item->indent())] = computeOrderedOrdinalForDisplay(item->id(), doc, side, item->indent(), numeralStyleOf(*item));
        --unset;
    }
    for (int& v : out)
        if (v == 0) v = 1;
    return out;
}

int computeRelativeUnorderedIndent(int indent, const kit::Document& doc, const QString& nodeId) {
    const int index = doc.indexOf(nodeId);
    if (index < 0) return 0;
    int smallest = indent;
    for (int i = index - 1; i >= 0; --i) {
        const auto* bullet = unorderedItem(doc.nodeAt(i));
        if (!bullet) break;
        smallest = std::min(smallest, bullet->indent());
    }
    return indent - smallest;
}

void recordListItemOverrides(const kit::Document& doc, DocumentSideTables& side, const kit::Node& node,
                             OrderedListHierarchyStyle hierarchy, ListBreakBehavior behavior) {
    if (node.kind() != kit::NodeKind::listItem) {
        side.setListItemOverrides(node.id(), std::nullopt);
        return;
    }
    const auto& item = static_cast<const kit::ListItemNode&>(node);
    QVListItemOverrides o;
    if (item.listType() == kit::ListType::ordered) {
        o.ordinal = computeOrderedOrdinalForDisplay(item.id(), doc, side, item.indent(), numeralStyleOf(item), behavior);
        if (hierarchy == OrderedListHierarchyStyle::outline && item.indent() > 0)
            o.ancestorOrdinals = computeAncestorOrdinals(item.indent(), doc, side, item.id());
    } else {
        o.relativeIndent = computeRelativeUnorderedIndent(item.indent(), doc, item.id());
    }
    side.setListItemOverrides(item.id(), o);
}

QString romanNumeral(int n, bool upper) {
    if (n < 1 || n > 3999) return QString::number(n);
    static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                        {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                        {5, "v"},    {4, "iv"},   {1, "i"}};
    QString out;
    for (const auto& [value, text] : table) {
        while (n >= value) {
            out += QLatin1String(text);
            n -= value;
        }
    }
    return upper ? out.toUpper() : out;
}

QString chineseNumeral(int n) {
    static const QString digits[] = {QString(), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                      QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                      QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九")};
    if (n < 1 || n > 99) return QString::number(n);
    if (n < 10) return digits[n];
    const int tens = n / 10, unit = n % 10;
    return (tens == 1 ? QString() : digits[tens]) + QStringLiteral("十") + digits[unit];
}

QString hierarchicalNumeralWithSuffix(const std::vector<int>& ancestorOrdinals, OrderedListHierarchyStyle hierarchy,
                                      int level, int ordinal, NumeralStyle style) {
    const int d = std::max(0, level);
    const int r = d % 3;
    switch (hierarchy) {
    case OrderedListHierarchyStyle::simple: {
        const QString n = inStyle(ordinal, style);
        if (r == 0) return n + QLatin1Char('.');
        if (r == 1) return n + QLatin1Char(')');
        return QLatin1Char('(') + n + QLatin1Char(')');
    }
    case OrderedListHierarchyStyle::academic:
        if (r == 0) return QString::number(ordinal) + QLatin1Char('.');
        if (r == 1) return letters(ordinal, false) + QLatin1Char(')');
        return romanNumeral(ordinal, false) + QLatin1Char('.');
    case OrderedListHierarchyStyle::chinese:
        if (r == 0) return chineseNumeral(ordinal) + QStringLiteral("、");
        if (r == 1) return QStringLiteral("（") + chineseNumeral(ordinal) + QStringLiteral("）");
        return QString::number(ordinal) + QLatin1Char('.');
    case OrderedListHierarchyStyle::numeric: return QString::number(ordinal) + QLatin1Char('.');
    case OrderedListHierarchyStyle::outline: {
        if (d == 0 || ancestorOrdinals.empty()) return QString::number(ordinal) + QLatin1Char('.');
        QStringList parts;
        for (int i = 0; i < d && i < int(ancestorOrdinals.size()); ++i) parts << QString::number(ancestorOrdinals[std::size_t(i)]);
        parts << QString::number(ordinal);
        return parts.join(QLatin1Char('.')) + QLatin1Char('.');
    }
    }
    return QString::number(ordinal) + QLatin1Char('.');
}

}  // namespace skerrow
