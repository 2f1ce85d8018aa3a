// Links of an open document after a note's rename, and suggested texts made links.

#include "widgets/rich_doc_editor/wiki_link_rewrite.h"
#include "editor_rig.h"
#include "markdown/unlinked_mentions.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

k::Attribution wiki(const QString& target) { return k::Attribution::wikiLink(target); }
k::Attribution bold() { return k::Attribution::named("bold"); }

// Text with spans given as (attribution, first, last).
k::AttributedText text(const QString& s, std::vector<std::tuple<k::Attribution, int, int>> spans) {
    k::AttributedText t(s);
    for (const auto& [a, first, last] : spans) t.addAttribution(a, first, last);
    return t;
}

}  // namespace

TEST(WikiLinkRewrite, TitlesAndSpansFollowTheRename) {
    struct Case {
        const char* name;
        k::AttributedText before;
        const char* oldTitle;
        const char* newTitle;
        k::AttributedText after;
    };
    const Case cases[] = {
        {"the link shows the title; bold over exactly the old word",
         text("see plan now", {{wiki("Plan"), 4, 7}, {bold(), 4, 7}}), "Plan", "Project plan",
         text("see Project plan now", {{wiki("Project plan"), 4, 15}, {bold(), 4, 15}})},
        {"a shorter title moves the rest left; spans after keep their characters",
         text("Plan: rest", {{wiki("Plan"), 0, 3}, {bold(), 6, 9}}), "Plan", "P",
         text("P: rest", {{wiki("P"), 0, 0}, {bold(), 3, 6}})},
        {"an alias keeps its text and takes the section along", text("see the plan", {{wiki("Plan#Goals"), 0, 11}}),
         "Plan", "Project plan", text("see the plan", {{wiki("Project plan#Goals"), 0, 11}})},
        {"two links in one paragraph, formatting between and after",
         text("plan and PLAN end", {{wiki("plan"), 0, 3}, {bold(), 5, 7}, {wiki("Plan"), 9, 12}, {bold(), 14, 16}}),
         "Plan", "Road map",
         text("Road map and Road map end",
              {{wiki("Road map"), 0, 7}, {bold(), 9, 11}, {wiki("Road map"), 13, 20}, {bold(), 22, 24}})},
        {"a bold run across the link and beyond", text("xx plan yy", {{bold(), 0, 9}, {wiki("Plan"), 3, 6}}), "Plan",
         "Goals", text("xx Goals yy", {{bold(), 0, 10}, {wiki("Goals"), 3, 7}})},
    };
    for (const Case& c : cases) {
        const auto got = rewriteWikiLinkTargets(c.before, c.oldTitle, c.newTitle);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->text(), c.after.text()) << c.name;
        EXPECT_EQ(got->spans(), c.after.spans()) << c.name;
    }
    // Another note whose title starts the same is left alone.
    EXPECT_FALSE(rewriteWikiLinkTargets(text("Planning", {{wiki("Planning"), 0, 7}}), "Plan", "X"));
    EXPECT_FALSE(rewriteWikiLinkTargets(text("plan", {}), "Plan", "X"));  // text, no link
    // A formula after the link keeps its source.
    k::AttributedText withFormula = text("plan ", {{wiki("Plan"), 0, 3}});
    withFormula.insertPlaceholder(5, k::Placeholder{QStringLiteral("math"), QStringLiteral("x^2")});
    const auto moved = rewriteWikiLinkTargets(withFormula, "Plan", "P");
    ASSERT_TRUE(moved);
    ASSERT_EQ(moved->placeholders().size(), 1u);
    EXPECT_EQ(moved->placeholders().begin()->first, 2);
    EXPECT_EQ(moved->placeholders().begin()->second.payload, "x^2");
}

TEST(WikiLinkRewrite, TheOpenEditorRewritesAndAlwaysEmits) {
    Rig rig("a\n\n- item\n");
    rig.put(k::ParagraphNode::create(rig.node(0)->id(), text("go to plan", {{wiki("Plan"), 6, 9}})));
    rig.put(k::ListItemNode::create(rig.node(1)->id(), k::ListType::unordered, text("plan", {{wiki("plan"), 0, 3}})));
    const std::size_t drafts = rig.drafts.size();
    EXPECT_TRUE(rig.controller.updateWikiLinkTargets("Plan", "Project"));
    EXPECT_EQ(rig.texts(), QStringList({"go to Project", "Project"}));
    EXPECT_EQ(rig.node(1)->kind(), k::NodeKind::listItem);
    EXPECT_TRUE(rig.node(1)->text()->coversFully(wiki("Project"), 0, 6));
    ASSERT_EQ(rig.drafts.size(), drafts + 1);
    EXPECT_EQ(rig.reasons.back(), "updateWikiLinkTargets");
    EXPECT_TRUE(rig.drafts.back().contains("Project"));
    // Nothing matches: still one draft; the same title: nothing at all.
    EXPECT_FALSE(rig.controller.updateWikiLinkTargets("Nowhere", "Else"));
    EXPECT_EQ(rig.drafts.size(), drafts + 2);
    EXPECT_FALSE(rig.controller.updateWikiLinkTargets("Same", "Same"));
    EXPECT_EQ(rig.drafts.size(), drafts + 2);
}

TEST(WikiLinkRewrite, SuggestedLinksCountOnlyFreeOccurrences) {
    Rig rig("x\n\ny\n");
    rig.put(k::ParagraphNode::create(rig.node(0)->id(), text("Alpha alpha", {{wiki("Alpha"), 0, 4}})));
    rig.put(k::ParagraphNode::create(rig.node(1)->id(), k::AttributedText("ALPHA and alpha")));
    // The linked first word neither counts nor changes: occurrence 1 is the second block's "ALPHA".
    ASSERT_TRUE(rig.controller.addWikiLinkToText("alpha", 1, "Alpha"));
    EXPECT_TRUE(rig.node(1)->text()->coversFully(wiki("Alpha"), 0, 4));
    EXPECT_FALSE(rig.node(1)->text()->hasAttributionAt(10, wiki("Alpha")));
    EXPECT_EQ(rig.reasons.back(), "addWikiLinkToText");
    // Now that one is linked too, occurrence 1 is the last word.
    ASSERT_TRUE(rig.controller.addWikiLinkToText("alpha", 1, "Alpha"));
    EXPECT_TRUE(rig.node(1)->text()->coversFully(wiki("Alpha"), 10, 14));
    EXPECT_FALSE(rig.node(0)->text()->hasAttributionAt(6, wiki("Alpha")));
    EXPECT_EQ(rig.texts(), QStringList({"Alpha alpha", "ALPHA and alpha"}));
    EXPECT_FALSE(rig.controller.addWikiLinkToText("alpha", 5, "Alpha"));
    EXPECT_FALSE(rig.controller.addWikiLinkToText("", 0, "Alpha"));
    WysController detached;
    EXPECT_FALSE(detached.addWikiLinkToText("alpha", 0, "Alpha"));
}

// "alphabet and alpha": the mention is the word, found and linked by the same word rule; a
// range the text no longer holds is refused and nothing changes.
TEST(WikiLinkRewrite, AMentionIsLinkedAtItsOwnRangeNeverInsideAWord) {
    Rig rig("x\n\ny\n");
    rig.put(k::ParagraphNode::create(rig.node(0)->id(), text("see [Beta]", {{wiki("Beta"), 5, 8}})));
    rig.put(k::ParagraphNode::create(rig.node(1)->id(), k::AttributedText("alphabet and alpha")));
    const MentionText mt = mentionTextOf(*rig.editor);
    EXPECT_EQ(mt.text, "see [Beta]\nalphabet and alpha");
    EXPECT_EQ(mt.links, (std::vector<std::pair<qsizetype, qsizetype>>{{5, 9}}));
    markdown::MentionQuery q;
    q.text = mt.text;
    q.taken = mt.links;
    q.notes = {{"a", "Alpha"}, {"b", "Beta"}};
    const std::vector<markdown::Mention> found = markdown::findUnlinkedMentions(q);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].start, 24);
    ASSERT_TRUE(linkTextRange(*rig.editor, found[0].start, found[0].end, found[0].matchedText, "Alpha"));
    EXPECT_TRUE(rig.node(1)->text()->coversFully(wiki("Alpha"), 13, 17));
    EXPECT_FALSE(rig.node(1)->text()->hasAttributionAt(0, wiki("Alpha")));
    EXPECT_EQ(rig.reasons.back(), "linkTextRange");
    // Linked now, so refused a second time; a range reading other text or crossing blocks too.
    EXPECT_FALSE(linkTextRange(*rig.editor, 24, 29, "alpha", "Alpha"));
    EXPECT_FALSE(linkTextRange(*rig.editor, 11, 16, "beta", "Alpha"));
    EXPECT_FALSE(linkTextRange(*rig.editor, 8, 13, "]\nalp", "Alpha"));
    EXPECT_FALSE(linkTextRange(*rig.editor, 40, 45, "alpha", "Alpha"));
    EXPECT_EQ(rig.texts(), QStringList({"see [Beta]", "alphabet and alpha"}));
}
