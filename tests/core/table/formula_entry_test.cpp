// Formula entry worked out alone: the letters at the caret that pick functions, the list they
// pick, choosing one, the references a formula names with their colours, where a clicked
// cell's reference may go in and what a reference drag writes.

#include "core/table/formula_entry.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::table;

namespace {

std::vector<QString> names(const std::vector<FunctionDef>& defs) {
    std::vector<QString> out;
    for (const FunctionDef& d : defs) out.push_back(d.name);
    return out;
}

std::vector<CellAddress> cells(std::initializer_list<std::pair<int, int>> list) {
    std::vector<CellAddress> out;
    for (auto [r, c] : list) out.push_back({r, c});
    return out;
}

}  // namespace

TEST(FormulaEntry, ThePrefixIsTheLettersAfterAnOperatorOrTheStart) {
    struct Case {
        QString text;
        int caret;
        std::optional<QString> prefix;
    };
    const Case cases[] = {
        {"=su", 3, QStringLiteral("SU")},
        {"=A1+ma", 6, QStringLiteral("MA")},
        {"=ABS(S)", 6, QStringLiteral("S")},
        {"=1,r", 4, QStringLiteral("R")},
        {"sum", 3, QStringLiteral("SUM")},  // the walk ran past the start
        {"=A1 B", 5, std::nullopt},         // after a space
        {"=A1B", 4, std::nullopt},          // after a digit
        {"=A1:B", 5, std::nullopt},         // after ":"
        {"=SUM(", 5, std::nullopt},         // no letters
        {"=su", 0, std::nullopt},
        {"=su", 4, std::nullopt},  // beyond the text
    };
    for (const Case& c : cases) EXPECT_EQ(functionPrefix(c.text, c.caret), c.prefix) << c.text.toStdString() << " @" << c.caret;
}

TEST(FormulaEntry, FunctionsMatchTheirNamesStartInCatalogueOrder) {
    EXPECT_EQ(functionCatalogue().size(), 27u);
    EXPECT_EQ(names(matchingFunctions("SU")), (std::vector<QString>{"SUM", "SUMROW", "SUMCOL"}));
    EXPECT_EQ(names(matchingFunctions("COUNT")), (std::vector<QString>{"COUNT", "COUNTA", "COUNTROW", "COUNTCOL"}));
    EXPECT_TRUE(matchingFunctions("XYZ").empty());
    EXPECT_TRUE(matchingFunctions("").empty());
}

TEST(FormulaEntry, ChoosingAFunctionReplacesTheLettersAndPutsTheCaretInsideTheBrackets) {
    const FunctionDef& sum = functionCatalogue().front();
    struct Case {
        QString text;
        int caret;
        QString out;
        int outCaret;
    };
    const Case cases[] = {
        {"=su", 3, "=SUM()", 5},
        {"=ABS(S)", 6, "=ABS(SUM()", 9},  // a closing bracket follows: only "(" added
        {"=A1+", 4, "=A1+SUM()", 8},      // no letters: inserted at the caret
        {"=su", 99, "=SUM()", 5},         // an invalid caret counts as the end
    };
    for (const Case& c : cases) {
        const TextEdit e = insertFunction(c.text, c.caret, sum);
        EXPECT_EQ(e.text, c.out) << c.text.toStdString();
        EXPECT_EQ(e.caret, c.outCaret) << c.text.toStdString();
    }
}

TEST(FormulaEntry, ReferencesAreParsedWithColoursAndRangesClippedToTheTable) {
    const auto refs = parseFormulaReferences("=A1+B2:C3", 5, 5);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].cells, cells({{0, 0}}));
    EXPECT_EQ(refs[0].colorIndex, 0);
    EXPECT_EQ(refs[1].cells, cells({{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    EXPECT_EQ(refs[1].colorIndex, 1);
    EXPECT_EQ(refs[1].start, 4);
    EXPECT_EQ(refs[1].length, 5);

    EXPECT_TRUE(parseFormulaReferences("=a1", 5, 5).empty());   // capitals only
    EXPECT_TRUE(parseFormulaReferences("A1+B1", 5, 5).empty());  // not a formula

    // A range reaching outside keeps its cells inside; one outside entirely takes no colour,
    // a single cell outside still does.
    const auto clipped = parseFormulaReferences("=B2:Z9+Y9:Z10+Z50", 3, 3);
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].cells, cells({{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
    EXPECT_EQ(clipped[1].cells, cells({{49, 25}}));
    EXPECT_EQ(clipped[1].colorIndex, 1);

    // The seventh reference takes the first colour again.
    const auto seven = parseFormulaReferences("=A1+A2+A3+A4+A5+A6+A7", 10, 2);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[6].colorIndex, 0);
    EXPECT_EQ(referenceTint(6), referenceTint(0));
    EXPECT_EQ(referenceColor(1), QColor(0xEA, 0x43, 0x35));
    EXPECT_FLOAT_EQ(referenceTint(1).alphaF(), 0.2f);
}

TEST(FormulaEntry, SameReferencesComparesCellsNotColours) {
    auto a = parseFormulaReferences("=A1+B1", 3, 3);
    auto b = parseFormulaReferences("=A1*B1", 3, 3);
    EXPECT_TRUE(sameReferences(a, b));
    b[1].colorIndex = 4;
    EXPECT_TRUE(sameReferences(a, b));
    EXPECT_FALSE(sameReferences(a, parseFormulaReferences("=A1+B2", 3, 3)));
    EXPECT_FALSE(sameReferences(a, parseFormulaReferences("=A1", 3, 3)));
    EXPECT_EQ(referenceIndexAt(a, 0, 1), 1);
    EXPECT_EQ(referenceIndexAt(a, 2, 2), -1);
}

TEST(FormulaEntry, AReferenceGoesInOnlyWhereAnOperandMayBegin) {
    struct Case {
        QString text;
        int caret;
        bool insert;
    };
    const Case cases[] = {
        {"=", 1, true},     {"=SUM(", 5, true}, {"=A1+", 4, true}, {"=A1:", 4, true}, {"=MAX(A1,", 8, true},
        {"=A1 ", 4, false},  // a space
        {"=A1", 3, false},  {"=SUM(", 0, false}, {"SUM(", 4, false},  // not a formula
    };
    for (const Case& c : cases) EXPECT_EQ(shouldInsertCellRef(c.text, c.caret), c.insert) << c.text.toStdString() << " @" << c.caret;
}

TEST(FormulaEntry, ADragRewritesTheReferenceItInsertedAnchorFirst) {
    EXPECT_EQ(cellReferenceText(0, 0), "A1");
    EXPECT_EQ(cellReferenceText(2, 27), "AB3");
    EXPECT_EQ(rangeReferenceText({2, 1}, {4, 3}), "B3:D5");
    EXPECT_EQ(rangeReferenceText({2, 2}, {0, 0}), "C3:A1");
    EXPECT_EQ(rangeReferenceText({2, 1}, {2, 1}), "B3");

    // "=SUM(" and a click on B3 wrote "B3" at 5, the caret after it; the drag goes on to D5
    // and back again.
    TextEdit e = replaceReference("=SUM(B3)", 5, 7, "B3:D5");
    EXPECT_EQ(e.text, "=SUM(B3:D5)");
    EXPECT_EQ(e.caret, 10);
    e = replaceReference(e.text, 5, e.caret, "B3");
    EXPECT_EQ(e.text, "=SUM(B3)");
    EXPECT_EQ(e.caret, 7);
    // A caret beyond the text keeps nothing after the reference.
    EXPECT_EQ(replaceReference("=SUM(", 5, 99, "A1").text, "=SUM(A1");
}
