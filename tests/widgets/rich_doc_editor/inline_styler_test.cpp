// The editor's inline styler: plain text takes the page's ink, links keep their colour,
// and wiki links to notes the vault lacks are drawn at 65 %.

#include "widgets/rich_doc_editor/inline_styler.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

TEST(InlineStyler, InkAndFaintUnknownWikiLinks) {
    const QColor ink(0x10, 0x20, 0x30);
    const auto titles = lowerCaseTitles(QSet<QString>{"Alpha", "Beta note"});
    const k::InlineTextStyler styler = noteInlineStyler(k::defaultInlineStyle, ink, titles);
    const k::TextStyle base;  // the kit's base has a colour of its own
    const QColor linkColour = k::defaultInlineStyle(k::AttributionSet{k::Attribution::wikiLink("x")}, base).color;
    struct Case {
        const char* target;
        bool faint;
    };
    const Case cases[] = {{"Alpha", false}, {"alpha", false}, {"BETA NOTE", false}, {"Alpha#Intro", false},
                          {"Gamma", true},  {"#Alpha", true},  {"Gamma#Alpha", true}};
    for (const Case& c : cases) {
        const k::TextStyle s = styler(k::AttributionSet{k::Attribution::wikiLink(QString::fromUtf8(c.target))}, base);
        EXPECT_EQ(s.color.rgb(), linkColour.rgb()) << c.target;
        EXPECT_NEAR(s.color.alphaF(), c.faint ? linkColour.alphaF() * 0.65 : linkColour.alphaF(), 0.01) << c.target;
    }
    // Plain and bold text take the ink; a text colour of its own stays, also on an unknown link.
    EXPECT_EQ(styler(k::AttributionSet{}, base).color, ink);
    EXPECT_EQ(styler(k::AttributionSet{k::Attribution::named("bold")}, base).color, ink);
    const k::TextStyle own = styler(k::AttributionSet{k::Attribution::wikiLink("Gamma"), k::Attribution::textColor("#ff0000")}, base);
    EXPECT_EQ(own.color, QColor(0xff, 0, 0));
    // Inline code sits on a tint of the ink (light paper or dark alike).
    const k::TextStyle code = styler(k::AttributionSet{k::Attribution::named(k::attr::inlineCode)}, base);
    EXPECT_EQ(code.background.rgb(), ink.rgb());
    EXPECT_NEAR(code.background.alphaF(), 0.12, 0.01);
    // A link colour that reads on the page replaces the kit's, unless the text has a colour of its own.
    const k::InlineTextStyler adapted = noteInlineStyler(k::defaultInlineStyle, ink, titles, QColor(0x80, 0xb0, 0xff));
    EXPECT_EQ(adapted(k::AttributionSet{k::Attribution::link("https://x.org")}, base).color, QColor(0x80, 0xb0, 0xff));
    EXPECT_NEAR(adapted(k::AttributionSet{k::Attribution::wikiLink("Gamma")}, base).color.alphaF(), 0.65, 0.01);
    // Without a title list every link counts as known.
    const k::InlineTextStyler open = noteInlineStyler(k::defaultInlineStyle, ink, nullptr);
    EXPECT_EQ(open(k::AttributionSet{k::Attribution::wikiLink("Gamma")}, base).color, linkColour);
}

TEST(TitleDigests, HoldsEachTextOnceAndTellsOnlyThose) {
    rich::TitleDigests set;
    for (const char* t : {"alpha", "beta note", "alpha", "", "\u00e9t\u00e9", "\u5317\u4eac"}) set.insert(QString::fromUtf8(t));
    set.seal();
    EXPECT_EQ(set.size(), 5u);
    for (const char* t : {"alpha", "beta note", "", "\u00e9t\u00e9", "\u5317\u4eac"}) EXPECT_TRUE(set.contains(QString::fromUtf8(t))) << t;
    // Case, spacing, a prefix, a longer text and a text of the same letters in another order
    // are other texts.
    for (const char* t : {"Alpha", " alpha", "alph", "alphaa", "note beta", "beta", "\u4eac\u5317"})
        EXPECT_FALSE(set.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(rich::TitleDigests().contains("alpha"));
}
