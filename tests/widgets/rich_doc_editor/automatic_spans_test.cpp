// Spans added while typing: the three sticky rules, the wiki-link repair (what it shrinks
// and what it carries over) and the repair's timing on a manual clock.

#include "core/editor/blocks/text_style_attributions.h"
#include "formatting_rig.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::testing;

namespace {

k::AttributedText withSpans(const QString& text, std::initializer_list<k::Span> spans) {
    k::AttributedText t(text);
    for (const k::Span& s : spans) t.addAttribution(s.attribution, s.start, s.end);
    return t;
}

const k::Attribution kLink = k::Attribution::link("https://a.example");
const k::Attribution kMath = k::Attribution::named("math_inline");

}  // namespace

TEST(AutomaticSpansRules, StickyWebLink) {
    // "abXcd" with the link on a, b, c, d and X just typed (caret after X at 3).
    struct Case {
        const char* name;
        k::AttributedText text;
        int caret;
        bool applies;
    };
    const Case cases[] = {
        {"typed inside a link", withSpans("abXcd", {{kLink, 0, 1}, {kLink, 3, 4}}), 3, true},
        {"typed at the link's end", withSpans("abcdX", {{kLink, 0, 3}}), 5, false},
        {"different links around", withSpans("abXcd", {{kLink, 0, 1}, {k::Attribution::link("https://b"), 3, 4}}), 3, false},
        {"already linked", withSpans("abXcd", {{kLink, 0, 4}}), 3, false},
        {"too short", withSpans("aX", {{kLink, 0, 0}}), 2, false},
    };
    for (const Case& c : cases) {
        const auto out = autospans::stickyWebLink(c.text, c.caret);
        EXPECT_EQ(out.has_value(), c.applies) << c.name;
        if (out) {
            EXPECT_TRUE(out->coversFully(kLink, 0, 4)) << c.name;
        }
    }
}

TEST(AutomaticSpansRules, StickyInlineMathAndHeadingBody) {
    // A letter right after or before an older formula joins it; a space does not.
    EXPECT_TRUE(autospans::stickyInlineMath(withSpans("x2y", {{kMath, 0, 1}}), 3)->coversFully(kMath, 0, 2));
    EXPECT_TRUE(autospans::stickyInlineMath(withSpans("yx2", {{kMath, 1, 2}}), 1)->coversFully(kMath, 0, 2));
    EXPECT_FALSE(autospans::stickyInlineMath(withSpans("x2 ", {{kMath, 0, 1}}), 3));
    EXPECT_FALSE(autospans::stickyInlineMath(withSpans("ab", {}), 2));
    // A heading whose body attribution was lost on part of its text gets it back over all of it.
    const k::Attribution h2 = k::Attribution::named("h2_body");
    const auto fixed = autospans::stickyHeadingBody(withSpans("Title!", {{h2, 0, 4}}), 2);
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(fixed->coversFully(h2, 0, 5));
    EXPECT_FALSE(autospans::stickyHeadingBody(withSpans("Title", {{h2, 0, 4}}), 2));
    EXPECT_FALSE(autospans::stickyHeadingBody(k::AttributedText(), 2));
}

TEST(AutomaticSpansRules, RepairShrinksGrownLinksAndCarriesEverythingElse) {
    const k::Attribution alpha = k::Attribution::wikiLink("Alpha");
    const k::Attribution dialog = k::Attribution::wikiLink("Beta#Intro");  // a dialog link: text differs
    const k::Attribution bold = k::Attribution::named("bold");
    // "Alphax and see here": Alpha grew by "x"; "see" links to Beta#Intro; bold over "and".
    const k::AttributedText text =
        withSpans("Alphax and see here", {{alpha, 0, 5}, {bold, 7, 9}, {dialog, 11, 13}, {kLink, 15, 18}});
    const auto out = autospans::repairedWikiLinks(text);
    ASSERT_TRUE(out);
    EXPECT_EQ(FormattingRig::spansOf(*out, k::AttributionKind::wikiLink),
              (std::vector<std::tuple<int, int, QString>>{{0, 4, "Alpha"}, {11, 13, "Beta#Intro"}}));
    EXPECT_TRUE(out->coversFully(bold, 7, 9));
    EXPECT_TRUE(out->coversFully(kLink, 15, 18));
    EXPECT_EQ(out->text(), text.text());
    // Nothing grew: no repair.
    EXPECT_FALSE(autospans::repairedWikiLinks(withSpans("Alpha and see", {{alpha, 0, 4}, {dialog, 10, 12}})));
}

TEST(AutomaticSpans, TypingInsideALinkExtendsItAndTheRepairRunsLater) {
    FormattingRig rig("Read [docs](https://a.example) now and [[Alpha]] too.\n");
    const k::AttributedText& t0 = rig.text(0);
    const int docsStart = int(t0.text().indexOf("docs"));
    ASSERT_GE(docsStart, 0);
    // A character typed between two characters of the web link joins it.
    rig.caretAt(0, docsStart + 2);
    rig.type("X");
    rig.settle();
    EXPECT_EQ(rig.text(0).text().mid(docsStart, 5), "doXcs");
    EXPECT_TRUE(rig.text(0).coversFully(k::Attribution::link("https://a.example"), docsStart, docsStart + 4));
    // Typing right after a wiki link: the link grows with the text; 50 ms later it shrinks back.
    const int alphaEnd = int(rig.text(0).text().indexOf("Alpha")) + 5;
    rig.caretAt(0, alphaEnd);
    AutomaticSpans& spans = rig.tools().automaticSpans();
    // The link grown past its title ("Alphazz"), as typing at its end with the link in the caret styles leaves it.
    {
        k::AttributedText grown = rig.text(0);
        grown.splice(alphaEnd, alphaEnd, "zz");
        grown.addAttribution(k::Attribution::wikiLink("Alpha"), alphaEnd - 5, alphaEnd + 1);
        rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(rig.node(0), grown)});
    }
    rig.settle();
    EXPECT_TRUE(spans.repairScheduled());
    rig.clock->advance(49);
    EXPECT_TRUE(spans.repairScheduled());
    EXPECT_EQ(spans.repairsApplied(), 0);
    // A change during the delay asks for no second repair; the one waiting works on the text
    // present after the delay.
    rig.editor->kitEditor().execute(k::InsertTextRequest{k::DocumentPosition::text(rig.id(0), 0), "q"});
    rig.settle();
    EXPECT_TRUE(spans.repairScheduled());
    rig.clock->advance(1);
    rig.settle();
    EXPECT_FALSE(spans.repairScheduled());
    EXPECT_EQ(spans.repairsApplied(), 1);
    EXPECT_TRUE(rig.text(0).text().startsWith("qRead"));
    const auto wiki = FormattingRig::spansOf(rig.text(0), k::AttributionKind::wikiLink);
    ASSERT_EQ(wiki.size(), 1u);
    EXPECT_EQ(std::get<1>(wiki[0]) - std::get<0>(wiki[0]) + 1, 5);
    EXPECT_EQ(rig.text(0).text().mid(std::get<0>(wiki[0]), 5), "Alpha");
}

TEST(AutomaticSpans, HeadingBodyCoversTheTextAfterTyping) {
    FormattingRig rig("## Head\n");
    ASSERT_EQ(RichDocEditor::headingLevelOf(*rig.node(0)), 2);
    rig.caretAt(0, 4);
    rig.type("er");
    rig.settle();
    EXPECT_EQ(rig.text(0).text(), "Header");
    EXPECT_TRUE(rig.text(0).coversFully(k::Attribution::named("h2_body"), 0, 5));
    EXPECT_EQ(rig.editor->composer().selection()->extent.offset(), 6);
}
