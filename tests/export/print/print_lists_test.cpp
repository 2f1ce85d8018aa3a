// Ordered numbers counted over a note and the numeral texts of the numbering styles.

#include "export/print/print_lists.h"

#include <gtest/gtest.h>

namespace skerrow::print {
namespace {

kit::NodePtr ordered(const QString& id, int indent) {
    return kit::ListItemNode::create(id, kit::ListType::ordered, kit::AttributedText(id), indent);
}
kit::NodePtr bullet(const QString& id, int indent) {
    return kit::ListItemNode::create(id, kit::ListType::unordered, kit::AttributedText(id), indent);
}
kit::NodePtr para(const QString& id) { return kit::ParagraphNode::create(id, kit::AttributedText(id)); }

TEST(PrintListsTest, NumeralsByStyleAndDepth) {
    struct Case {
        int n;
        int indent;
        const char* style;
        QString expected;
    };
    const Case cases[] = {
        {1, 0, "simple", "1."},        {1, 1, "simple", "1)"},         {1, 2, "simple", "(1)"},
        {2, 3, "simple", "2."},        {2, 4, "simple", "2)"},         {3, -2, "simple", "3."},
        {10, 0, "chinese", "十、"},     {11, 1, "chinese", "（十一）"},   {100, 0, "chinese", "100、"},
        {21, 0, "chinese", "二十一、"}, {5, 2, "chinese", "5."},         {4, 0, "Chinese", "4."},
        {27, 1, "academic", "a)"},     {26, 1, "academic", "z)"},      {4, 2, "academic", "iv."},
        {4000, 2, "academic", "4000."}, {1994, 2, "academic", "mcmxciv."}, {7, 1, "numeric", "7."},
        {7, 2, "outline", "7."},       {3, 1, "", "3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orderedListNumeral(c.n, c.indent, QString::fromUtf8(c.style)), c.expected)
            << c.n << " at " << c.indent << " in " << c.style;
    EXPECT_EQ(intToChinese(0), QStringLiteral("0"));
    EXPECT_EQ(intToChinese(99), QStringLiteral("九十九"));
    EXPECT_EQ(intToAlpha(0), QStringLiteral("0"));
    EXPECT_EQ(intToRoman(3999), QStringLiteral("MMMCMXCIX"));
    EXPECT_EQ(intToRoman(0), QString());
}

TEST(PrintListsTest, OrderedNumbersLookBackPerIndent) {
    struct Case {
        const char* name;
        std::vector<kit::NodePtr> nodes;
        std::vector<std::pair<int, int>> expected;  // position, number
    };
    const Case cases[] = {
        {"a paragraph between items does not break the count", {ordered("a", 0), para("p"), ordered("b", 0)}, {{0, 1}, {2, 2}}},
        {"indents 0 1 1 0", {ordered("a", 0), ordered("b", 1), ordered("c", 1), ordered("d", 0)}, {{0, 1}, {1, 1}, {2, 2}, {3, 2}}},
        {"an unordered item at the level starts again", {ordered("a", 0), bullet("x", 0), ordered("b", 0)}, {{0, 1}, {2, 1}}},
        {"after a shallower bullet", {bullet("x", 0), ordered("a", 1), ordered("b", 1)}, {{1, 1}, {2, 2}}},
        {"a deeper bullet is passed over", {ordered("a", 1), bullet("x", 2), ordered("b", 1)}, {{0, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QHash<int, int> numbers = orderedListNumbers(c.nodes);
        EXPECT_EQ(numbers.size(), int(c.expected.size()));
        for (const auto& [at, number] : c.expected) EXPECT_EQ(numbers.value(at, -1), number) << "at " << at;
    }
}

TEST(PrintListsTest, KeptStartNumberIsCountedOn) {
    const std::vector<kit::NodePtr> nodes = {ordered("a", 0), ordered("b", 0), para("p"), ordered("c", 0)};
    const QHash<int, int> numbers =
        orderedListNumbers(nodes, [](const QString& id) -> std::optional<qint64> {
            return id == QLatin1String("a") ? std::optional<qint64>(5) : std::nullopt;
        });
    EXPECT_EQ(numbers.value(0), 5);
    EXPECT_EQ(numbers.value(1), 6);
    EXPECT_EQ(numbers.value(3), 7);
}

TEST(PrintListsTest, BulletsCycleAndClamp) {
    EXPECT_EQ(bulletShapeFor(0), BulletShape::filledCircle);
    EXPECT_EQ(bulletShapeFor(1), BulletShape::hollowCircle);
    EXPECT_EQ(bulletShapeFor(4), BulletShape::outlinedTriangle);
    EXPECT_EQ(bulletShapeFor(5), BulletShape::filledCircle);
    EXPECT_EQ(bulletShapeFor(7), BulletShape::filledSquare);
    EXPECT_NEAR(bulletSide(16, 1.6), 5.376, 1e-9);
    EXPECT_EQ(bulletSide(40, 1.6), 12);
    EXPECT_EQ(bulletSide(8, 1.2), 4);
}

}  // namespace
}  // namespace skerrow::print
