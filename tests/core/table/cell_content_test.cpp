// What a table cell shows, decided alone: check boxes and their taps, marker runs, inline
// formula placeholders and the text the cell editor edits for them, and the tooltip rule.

#include "core/table/cell_content.h"

#include "core/editor/blocks/block_writer.h"
#include "core/table/formula_entry.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::table;
using Kind = InlineRun::Kind;

namespace {

// "a " + formula x^2 + " b" + a non-formula placeholder + "!".
kit::AttributedText textWithPlaceholders() {
    kit::AttributedText t(QStringLiteral("a  b!"));
    t.insertPlaceholder(2, {rich::kMathPlaceholderKind, QStringLiteral(" x^2\u200B ")});
    t.insertPlaceholder(5, {QStringLiteral("indent"), {}});
    return t;
}

}  // namespace

TEST(CellContent, CheckBoxesAreReadAndTappedAsWritten) {
    struct Case {
        QString shown;
        CheckMark mark;
        QString label;
        QString tapped;
    };
    const Case cases[] = {
        {"[x] done", CheckMark::ticked, "done", "[ ] done"},
        {"[X] Done", CheckMark::ticked, "Done", "[ ] Done"},
        {"[ ]", CheckMark::unticked, "", "[x] "},
        {"[ ] buy milk", CheckMark::unticked, "buy milk", "[x] buy milk"},
        {"[x]", CheckMark::ticked, "", "[ ] "},
    };
    for (const Case& c : cases) {
        const CheckBoxCell cell = checkBoxOf(c.shown);
        EXPECT_EQ(cell.mark, c.mark) << c.shown.toStdString();
        EXPECT_EQ(cell.label, c.label) << c.shown.toStdString();
        EXPECT_EQ(toggledCheckBox(cell), c.tapped) << c.shown.toStdString();
    }
    for (const QString& plain : {QStringLiteral("[x]done"), QStringLiteral("[y] no"), QStringLiteral(" [ ]"), QString()})
        EXPECT_EQ(checkBoxOf(plain).mark, CheckMark::none) << plain.toStdString();
}

TEST(CellContent, MarkersBecomeRunsAndLoneMarkersStayText) {
    EXPECT_EQ(markerRuns("a `code` and **bold** *x*"),
              (std::vector<InlineRun>{{Kind::plain, "a "}, {Kind::code, "code"}, {Kind::plain, " and "}, {Kind::bold, "bold"},
                                      {Kind::plain, " *x*"}}));
    // The part between the first two dollars is the formula.
    EXPECT_EQ(markerRuns("price $5 and $6"),
              (std::vector<InlineRun>{{Kind::plain, "price "}, {Kind::math, "5 and "}, {Kind::plain, "6"}}));
    EXPECT_EQ(markerRuns("see https://x.org/a(b) __y__"),
              (std::vector<InlineRun>{{Kind::plain, "see "}, {Kind::link, "https://x.org/a"}, {Kind::plain, "(b) "}, {Kind::bold, "y"}}));
    EXPECT_TRUE(hasInlineMarkers("a_b"));
    EXPECT_FALSE(hasInlineMarkers("plain 12.5"));
}

TEST(CellContent, InlineFormulaPlaceholdersAreEditedAsDollarSourceWithoutObjectCharacters) {
    const kit::AttributedText t = textWithPlaceholders();
    ASSERT_EQ(t.text().count(kit::kPlaceholderChar), 2);
    EXPECT_EQ(cellEditText(t), "a $x^2$ b!");
    EXPECT_FALSE(cellEditText(t).contains(kit::kPlaceholderChar));
    EXPECT_EQ(placeholderRuns(t), (std::vector<InlineRun>{{Kind::plain, "a "}, {Kind::math, "x^2"}, {Kind::plain, " b!"}}));
    EXPECT_TRUE(placeholderRuns(kit::AttributedText(QStringLiteral("x"))).empty());
    EXPECT_EQ(cellEditText(kit::AttributedText(QStringLiteral("=A1"))), "=A1");
}

TEST(CellContent, TooltipsForLineBreaksLongTextsAndFormulas) {
    EXPECT_TRUE(cellWantsTooltip(QString(101, u'a'), false));
    EXPECT_FALSE(cellWantsTooltip(QString(100, u'a'), false));
    EXPECT_TRUE(cellWantsTooltip("a\nb", false));
    EXPECT_TRUE(cellWantsTooltip("6", true));
}

TEST(CellContent, TheBackgroundLaysItsMarksInOrder) {
    const QColor ink(20, 20, 20);
    auto at = [&](double a) {
        QColor c = ink;
        c.setAlphaF(float(a));
        return c;
    };
    const QColor red(255, 0, 0);
    struct Case {
        const char* what;
        CellMarks marks;
        QColor expected;
    };
    CellMarks header{.header = true};
    CellMarks zebra{.zebra = true};
    CellMarks coloredHeader{.header = true, .cellColor = red};
    CellMarks hoverSelected{.hover = true, .selected = true};
    CellMarks editedActive{.editing = true, .hover = true, .selected = true, .active = true};
    CellMarks refActive{.referenceColor = 7, .active = true};
    const Case cases[] = {
        {"header", header, at(0.06)},
        {"zebra", zebra, at(0.035)},
        {"a cell colour replaces the header's", coloredHeader, red},
        {"hover then selection", hoverSelected, blendOver(at(0.055), at(0.08))},
        {"an edited cell drops hover, selection and the active mark", editedActive, QColor(0, 0, 0, 0)},
        {"the reference tint under the active mark", refActive, blendOver(referenceTint(1), at(0.06))},
    };
    for (const Case& c : cases) EXPECT_EQ(cellBackground(ink, c.marks).rgba(), c.expected.rgba()) << c.what;
}
