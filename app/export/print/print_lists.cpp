#include "export/print/print_lists.h"

#include <algorithm>
#include <array>

namespace skerrow::print {

namespace {

const kit::ListItemNode* listItem(const kit::NodePtr& n) {
    return n && n->kind() == kit::NodeKind::listItem ? static_cast<const kit::ListItemNode*>(n.get()) : nullptr;
}

int heldStart(qint64 start) { return int(std::clamp<qint64>(start, -1'000'000'000, 1'000'000'000)); }

}  // namespace

QHash<int, int> orderedListNumbers(const std::vector<kit::NodePtr>& nodes, const StartNumberLookup& startNumber) {
    QHash<int, int> out;
    for (int i = 0; i < int(nodes.size()); ++i) {
        const kit::ListItemNode* item = listItem(nodes[std::size_t(i)]);
        if (!item || item->listType() != kit::ListType::ordered) continue;
        if (startNumber) {
            if (const std::optional<qint64> start = startNumber(item->id())) {
                out.insert(i, heldStart(*start));
                continue;
            }
        }
        const int d = item->indent();
        int number = 1;
        for (int j = i - 1; j >= 0; --j) {
            const kit::ListItemNode* prev = listItem(nodes[std::size_t(j)]);
            if (!prev || prev->indent() > d) continue;
            if (prev->indent() == d && prev->listType() == kit::ListType::ordered) number = out.value(j) + 1;
            break;  // a shallower item, or an unordered one at this indent, starts again
        }
        out.insert(i, number);
    }
    return out;
}

QString intToChinese(int n) {
    static const std::array<QChar, 10> digits = {u'零', u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八', u'九'};
    if (n < 1 || n > 99) return QString::number(n);
    if (n < 10) return digits[std::size_t(n)];
    QString out;
    if (n / 10 > 1) out += digits[std::size_t(n / 10)];
    out += u'十';
    if (n % 10) out += digits[std::size_t(n % 10)];
    return out;
}

QString intToAlpha(int n) {
    if (n < 1) return QString::number(n);
    return QString(QChar(char16_t(u'A' + (n - 1) % 26)));
}

QString intToRoman(int n) {
    if (n < 1 || n > 3999) return {};
    static const std::array<std::pair<int, const char*>, 13> parts = {{{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                                        {100, "C"}, {90, "XC"}, {50, "L"}, {40, "XL"},
                                                                        {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}}};
    QString out;
    for (const auto& [value, text] : parts)
        while (n >= value) {
            out += QLatin1String(text);
            n -= value;
        }
    return out;
}

QString orderedListNumeral(int n, int indent, const QString& style) {
    const int depth = std::max(0, indent) % 3;
    const QString digits = QString::number(n);
    if (style == QLatin1String("numeric") || style == QLatin1String("outline")) return digits + u'.';
    if (style == QLatin1String("chinese")) {
        if (depth == 0) return intToChinese(n) + u'、';
        if (depth == 1) return u'（' + intToChinese(n) + u'）';
        return digits + u'.';
    }
    if (style == QLatin1String("academic")) {
        if (depth == 0) return digits + u'.';
        if (depth == 1) return intToAlpha(n).toLower() + u')';
        const QString roman = intToRoman(n);
        return (roman.isEmpty() ? digits : roman.toLower()) + u'.';
    }
    if (depth == 0) return digits + u'.';
    if (depth == 1) return digits + u')';
    return u'(' + digits + u')';
}

BulletShape bulletShapeFor(int indent) {
    switch (std::max(0, indent) % 5) {
        case 1: return BulletShape::hollowCircle;
        case 2: return BulletShape::filledSquare;
        case 3: return BulletShape::filledTriangle;
        case 4: return BulletShape::outlinedTriangle;
        default: return BulletShape::filledCircle;
    }
}

double bulletSide(double baseSize, double lineHeight) { return std::clamp(baseSize * lineHeight * 0.21, 4.0, 12.0); }

}  // namespace skerrow::print
