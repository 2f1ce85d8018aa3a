// Which formula the caret or a selection in a paragraph stands in, as a table.

#include "core/editor/latex_finder.h"

#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/nodes.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
namespace k = skerrow::kit;

namespace {

k::NodePtr para(const QString& id, const QString& text, bool latexLine = false) {
    k::AttributedText t(text);
    if (latexLine && !text.isEmpty()) t.addAttribution(k::Attribution::named(noteattr::latexBlock), 0, int(text.size()) - 1);
    return k::ParagraphNode::create(id, t);
}

std::optional<LatexAtSelection> at(const k::Document& d, const QString& id, int base, int extent) {
    return findLatexAtSelection(d, {k::DocumentPosition::text(id, base), k::DocumentPosition::text(id, extent)});
}

}  // namespace

TEST(LatexFinder, FormulasInAParagraph) {
    // "ab $$x^2$$ cd $y$ ef": "$$" at 3 and 8, "$" at 14 and 16.
    k::Document d({para("p", QStringLiteral("ab $$x^2$$ cd $y$ ef"))});
    struct Case {
        int base, extent;
        std::optional<LatexAtSelection> found;
    };
    const std::optional<LatexAtSelection> none;
    const LatexAtSelection display{"x^2", true}, inl{"y", false};
    const Case cases[] = {
        {3, 3, none},      // before the opening "$$"
        {4, 4, none},      // between its two "$"
        {5, 5, display},   // right after the opening "$$"
        {8, 8, display},   // before the closing "$$"
        {9, 9, none},      // between the closing "$"s
        {14, 14, inl},     // right before the opening "$"
        {17, 17, inl},     // right after the closing "$"
        {18, 18, none},
        {0, 6, display},   // plain text into the formula
        {12, 15, inl},
        {10, 12, none},    // plain text only
        {6, 15, display},  // touching both: the display one wins
    };
    for (const Case& c : cases) EXPECT_EQ(at(d, "p", c.base, c.extent), c.found) << c.base << ".." << c.extent;
}

TEST(LatexFinder, MathBlockLinesGiveTheWholeBlock) {
    k::Document d({para("a", "before"), para("o", "$$", true), para("l1", "a + b", true), para("l2", "= c", true),
                   para("c", "$$", true), para("z", "after")});
    EXPECT_EQ(at(d, "l1", 1, 1), (LatexAtSelection{"a + b\n= c", true}));
    EXPECT_EQ(at(d, "l2", 0, 0), (LatexAtSelection{"a + b\n= c", true}));
    EXPECT_EQ(at(d, "o", 1, 1), std::nullopt);  // a delimiter line
    EXPECT_EQ(at(d, "c", 0, 2), std::nullopt);
    EXPECT_EQ(at(d, "z", 2, 2), std::nullopt);
}

TEST(LatexFinder, FormulasDrawnInPlaceAndOtherSelectionsGiveNothing) {
    k::AttributedText drawn(QStringLiteral("x $a$ y"));
    drawn.addAttribution(k::Attribution::named(noteattr::mathInline), 2, 4);
    k::AttributedText placeholder(QStringLiteral("x \uFFFC $b$"));
    placeholder.addAttribution(k::Attribution::mathInline(QStringLiteral("c")), 2, 2);
    k::Document d({k::ParagraphNode::create("m", drawn), k::ParagraphNode::create("f", placeholder), para("p", "$q$"),
                   para("r", "$r$")});
    EXPECT_EQ(at(d, "m", 3, 3), std::nullopt);
    EXPECT_EQ(at(d, "f", 2, 2), std::nullopt);
    EXPECT_EQ(at(d, "f", 5, 5), (LatexAtSelection{"b", false}));
    // Across two paragraphs.
    EXPECT_EQ(findLatexAtSelection(d, {k::DocumentPosition::text("p", 1), k::DocumentPosition::text("r", 1)}), std::nullopt);
    // Not a text position.
    EXPECT_EQ(findLatexAtSelection(d, k::DocumentSelection::collapsed(k::DocumentPosition::block("p", k::BlockEdge::upstream))),
              std::nullopt);
}
