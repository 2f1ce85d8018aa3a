// Spans added while typing: the three sticky rules, typed link syntax becoming links (in the
// stored draft, the link index's reading of it and a trip through the Markdown source), typed
// "$x$" and "$$x$$" becoming an inline formula and a math block (and "$$" with Enter), the
// wiki-link repair (what it shrinks and what it carries over) and the repair's timing on a
// manual clock.

#include "core/editor/blocks/block_kind.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "formatting_rig.h"
#include "markdown/source_blocks.h"
#include "models/document/document_body.h"
#include "qstring_printer.h"
#include "services/session/knowledge_service.h"
#include "widgets/blocks/math_inline.h"

#include <QInputMethodEvent>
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

using Triples = std::vector<std::tuple<int, int, QString>>;

// The stored blocks of a draft in document order.
std::vector<json::Object> draftBlocks(const doc::DraftResult& draft) {
    std::vector<json::Object> out;
    for (const json::Object* b : doc::inRootOrderOrListed(draft.payload().at("doc").get_object())) out.push_back(*b);
    return out;
}

// The "wiki" spans of a stored block as (start, end, target).
Triples storedWikiSpans(const json::Object& block) {
    Triples out;
    const json::Object& content = block.at("content").get_object();
    const auto spans = content.find("spans");
    if (spans == content.end()) return out;
    for (const json::Value& v : spans->value().get_array()) {
        const json::Object& s = v.get_object();
        if (json::toQString(s.at("kind").get_string()) != "wiki") continue;
        out.emplace_back(int(s.at("start").to_number<int>()), int(s.at("end").to_number<int>()),
                         json::toQString(s.at("data").at("target").get_string()));
    }
    return out;
}

void commitText(FormattingRig& rig, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(&rig.view(), &commit);
}

QString storedText(const json::Object& block) {
    return json::toQString(block.at("content").at("text").get_string());
}

}  // namespace

TEST(AutomaticSpansRules, TypedLinkSyntaxBecomesTheLink) {
    const k::Attribution bold = k::Attribution::named("bold");
    const k::Attribution code = k::Attribution::named("inline_code");
    struct Case {
        const char* name;
        k::AttributedText text;
        int caret;
        std::optional<QString> text_after;  // nothing: the text stays as it is
        int caret_after = 0;
        Triples wiki = {};
        Triples web = {};
    };
    const Case cases[] = {
        {"wiki link just closed", withSpans("See [[Physics]]", {}), 15, "See Physics", 11, {{4, 10, "Physics"}}},
        {"Chinese title, caret before it", withSpans("[[物理]] 笔记", {}), 0, "物理 笔记", 0, {{0, 1, "物理"}}},
        {"a label after a bar", withSpans("[[Target | the target]] x", {}), 25, " the target x", 13,
         {{0, 10, "Target"}}},
        {"two links, caret between", withSpans("[[A]] and [[B]] end", {}), 9, "A and B end", 5, {{0, 0, "A"}, {6, 6, "B"}}},
        {"a web link", withSpans("go [site](https://a.example) now", {}), 32, "go site now", 11, {},
         {{3, 6, "https://a.example"}}},
        {"formatting around it kept", withSpans("**[[Alpha]]** x", {{bold, 0, 12}}), 15, "**Alpha** x", 11,
         {{2, 6, "Alpha"}}},
        {"caret inside: still typed", withSpans("See [[Physics]]", {}), 13, std::nullopt},
        {"not closed yet", withSpans("See [[Physics]", {}), 14, std::nullopt},
        {"an embed", withSpans("![[Plan]] and ![pic](x.png)", {}), 27, std::nullopt},
        {"in inline code", withSpans("`[[Plan]]`", {{code, 1, 8}}), 10, std::nullopt},
        {"over a link already", withSpans("[[Plan]]", {{k::Attribution::wikiLink("Plan"), 2, 5}}), 8, std::nullopt},
        {"an empty target", withSpans("[[ | x]] and [[ ]]", {}), 18, std::nullopt},
        {"across a line break", withSpans("[[Pl\nan]]", {}), 9, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto out = autospans::typedLinks(c.text, c.caret);
        if (!c.text_after) {
            EXPECT_FALSE(out) << c.name;
            continue;
        }
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->text.text(), *c.text_after) << c.name;
        EXPECT_EQ(out->caret, c.caret_after) << c.name;
        EXPECT_EQ(FormattingRig::spansOf(out->text, k::AttributionKind::wikiLink), c.wiki) << c.name;
        EXPECT_EQ(FormattingRig::spansOf(out->text, k::AttributionKind::link), c.web) << c.name;
    }
    // The bold run shrank with the text but still covers it all.
    const auto bolded = autospans::typedLinks(withSpans("**[[Alpha]]** x", {{bold, 0, 12}}), 15);
    ASSERT_TRUE(bolded);
    EXPECT_TRUE(bolded->text.coversFully(bold, 0, 8));
    EXPECT_FALSE(bolded->text.hasAttributionAt(9, bold));
}

// What a user meets: "[[Physics]]" typed in a paragraph and in a list item is stored as a wiki
// span that the link index reads as an edge; text typed after it is no part of the link.
TEST(AutomaticSpans, TypedWikiLinkIsStoredAsALinkTheIndexReads) {
    FormattingRig rig("See\n\n- item\n");
    rig.caretAt(0, 3);
    rig.type(" [[Physics]]");
    rig.settle();
    rig.type(" today");
    rig.settle(100);
    EXPECT_EQ(rig.text(0).text(), "See Physics today");
    EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::wikiLink), (Triples{{4, 10, "Physics"}}));
    ASSERT_EQ(rig.node(1)->kind(), k::NodeKind::listItem);
    rig.caretAt(1, 4);
    rig.type(" [[");
    commitText(rig, QStringLiteral("物理"));  // a Chinese title comes from the input method
    rig.type("|physics]]");
    rig.settle();
    EXPECT_EQ(rig.text(1).text(), "item physics");
    EXPECT_EQ(FormattingRig::spansOf(rig.text(1), k::AttributionKind::wikiLink), (Triples{{5, 11, "物理"}}));

    const auto draft = rig.editor->currentDraft();
    ASSERT_TRUE(draft);
    const std::vector<json::Object> blocks = draftBlocks(*draft);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(storedText(blocks[0]), "See Physics today");
    EXPECT_EQ(storedWikiSpans(blocks[0]), (Triples{{4, 10, "Physics"}}));
    EXPECT_EQ(storedWikiSpans(blocks[1]), (Triples{{5, 11, "物理"}}));
    EXPECT_EQ(KnowledgeService::extractOutgoingLinksFromPrimaryJson(draft->payload()), (QSet<QString>{"physics", "物理"}));
}

// Rich text to the Markdown source and back, as the source mode reads an unchanged block as
// the block it was: the link comes back a link.
TEST(AutomaticSpans, TypedWikiLinkSurvivesTheSourceModeTrip) {
    FormattingRig rig("Notes\n");
    rig.caretAt(0, 5);
    rig.type(" on [[Physics]]");
    rig.settle();
    const auto draft = rig.editor->currentDraft();
    ASSERT_TRUE(draft);
    std::vector<json::Object> blocks = draftBlocks(*draft);
    const QString markdown = blocks::writeMarkdown(blocks);
    EXPECT_EQ(markdown.trimmed(), "Notes on [[Physics]]");
    doc::NodeIdSource ids;
    const markdown::SourceBase base = markdown::sourceBaseOf(blocks, blocks::writeMarkdown);
    const std::vector<json::Object> back = markdown::blocksFromSource(markdown, base, ids);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(storedText(back[0]), "Notes on Physics");
    EXPECT_EQ(storedWikiSpans(back[0]), (Triples{{9, 15, "Physics"}}));
}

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

namespace {

// A text with each formula placeholder shown as "{latex}".
QString shownWithFormulas(const k::AttributedText& t) {
    QString out;
    for (int i = 0; i < t.length(); ++i) {
        const auto p = t.placeholders().find(i);
        if (t.text().at(i) == k::kPlaceholderChar && p != t.placeholders().end()) {
            const auto math = InlineMathPlaceholder::from(p->second);
            out += QStringLiteral("{") + (math ? math->latex : QStringLiteral("?")) + QStringLiteral("}");
        } else {
            out += t.text().at(i);
        }
    }
    return out;
}

// One key per frame, as a person types: each rule sees every text on the way.
void typeKeyByKey(FormattingRig& rig, const QString& keys) {
    for (const QChar c : keys) {
        rig.type(QString(c));
        rig.settle();
    }
}

bool isMathBlock(const k::NodePtr& n) { return n && MathBlockMeta::marks(*n); }

}  // namespace

TEST(AutomaticSpansRules, TypedFormulas) {
    const k::Attribution code = k::Attribution::named("inline_code");
    struct Case {
        const char* name;
        k::AttributedText text;
        int caret;
        std::optional<QString> inlineAfter;  // nothing: no inline formula
        int caretAfter = 0;
        // The display formula's parts as "before|latex|after"; nothing: none.
        std::optional<QString> display = std::nullopt;
    };
    const Case cases[] = {
        {"inline just closed", withSpans("a $x^2$ b", {}), 7, "a {x^2} b", 3},
        {"two, caret after both", withSpans("$a$ and $b$", {}), 11, "{a} and {b}", 7},
        {"prices", withSpans("costs $5 and $10", {}), 16, std::nullopt},
        {"a price range", withSpans("$5-$10", {}), 6, std::nullopt},
        {"a space inside the opening", withSpans("$ x$", {}), 4, std::nullopt},
        {"an escaped dollar", withSpans("\\$x$", {}), 4, std::nullopt},
        {"caret inside", withSpans("$x^2$", {}), 3, std::nullopt},
        {"in inline code", withSpans("`$x$`", {{code, 1, 3}}), 5, std::nullopt},
        {"over a link", withSpans("$x$", {{kLink, 0, 2}}), 3, std::nullopt},
        {"display half closed", withSpans("$$x^2$", {}), 6, std::nullopt},
        {"display whole", withSpans("$$x^2$$", {}), 7, std::nullopt, 0, "|x^2|"},
        {"display amid text", withSpans("see $$ a+b $$ then", {}), 18, std::nullopt, 0, "see|a+b|then"},
        {"display, caret inside", withSpans("$$x$$", {}), 3, std::nullopt},
        {"display empty", withSpans("$$ $$", {}), 5, std::nullopt},
        {"display escaped", withSpans("\\$$x$$", {}), 6, std::nullopt},
        {"display in code", withSpans("`$$x$$`", {{code, 1, 5}}), 7, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto in = autospans::typedInlineMath(c.text, c.caret);
        EXPECT_EQ(in.has_value(), c.inlineAfter.has_value()) << c.name;
        if (in && c.inlineAfter) {
            EXPECT_EQ(shownWithFormulas(in->text), *c.inlineAfter) << c.name;
            EXPECT_EQ(in->caret, c.caretAfter) << c.name;
        }
        const auto display = autospans::typedDisplayMath(c.text, c.caret);
        EXPECT_EQ(display.has_value(), c.display.has_value()) << c.name;
        if (display && c.display) {
            EXPECT_EQ(display->before.text() + "|" + display->latex + "|" + display->after.text(), *c.display) << c.name;
        }
    }
}

// "$$x^2$$" typed key by key in a paragraph is a math block holding x^2, stored as one, with the
// caret in the line after it; undo gives the typed text back. Typed amid text, the text
// before and after stays on either side.
TEST(AutomaticSpans, TypedDisplayFormulaBecomesAMathBlock) {
    FormattingRig rig("Intro\n");
    rig.caretAt(0, 5);
    rig.key(Qt::Key_Return);
    rig.settle();
    typeKeyByKey(rig, "$$x^2$$");
    ASSERT_EQ(rig.editor->bodyNodes().size(), 3u);
    EXPECT_EQ(rig.text(0).text(), "Intro");
    ASSERT_TRUE(isMathBlock(rig.node(1)));
    EXPECT_EQ(rig.text(1).text(), "x^2");
    EXPECT_FALSE(isMathBlock(rig.node(2)));
    EXPECT_EQ(rig.editor->composer().selection()->extent.nodeId, rig.id(2));
    const auto draft = rig.editor->currentDraft();
    ASSERT_TRUE(draft);
    const std::vector<json::Object> blocks = draftBlocks(*draft);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(doc::blockType(blocks[1]), "math_block");
    EXPECT_EQ(storedText(blocks[1]), "x^2");
    // Typing on goes into the line after the block.
    rig.type("after");
    rig.settle();
    EXPECT_EQ(QString(rig.text(2).text()).remove(QChar(0x200B)), "after");

    FormattingRig amid("see  then\n");
    amid.caretAt(0, 4);
    typeKeyByKey(amid, "$$a+b$$");
    ASSERT_EQ(amid.editor->bodyNodes().size(), 3u);
    EXPECT_EQ(amid.text(0).text(), "see");
    ASSERT_TRUE(isMathBlock(amid.node(1)));
    EXPECT_EQ(amid.text(1).text(), "a+b");
    EXPECT_EQ(amid.text(2).text(), "then");
    EXPECT_EQ(amid.editor->composer().selection()->extent, k::DocumentPosition::text(amid.id(2), 0));
    amid.key(Qt::Key_Z, Qt::ControlModifier);
    amid.settle();
    ASSERT_EQ(amid.editor->bodyNodes().size(), 1u);
    EXPECT_EQ(amid.text(0).text(), "see $$a+b$$ then");
}

// "$a^2$" typed in a list item is an inline formula stored as one; dollar amounts, a list
// item's "$$x$$" and formulas typed in inline code stay text.
TEST(AutomaticSpans, TypedInlineFormulaIsStoredAsAFormula) {
    FormattingRig rig("- item\n\nPrices\n\n- total\n");
    rig.caretAt(0, 4);
    typeKeyByKey(rig, " $a^2$ done");
    EXPECT_EQ(shownWithFormulas(rig.text(0)), "item {a^2} done");
    const auto draft = rig.editor->currentDraft();
    ASSERT_TRUE(draft);
    const std::vector<json::Object> blocks = draftBlocks(*draft);
    ASSERT_FALSE(blocks.empty());
    const QString stored = json::write(blocks[0]);
    EXPECT_TRUE(stored.contains("\"math_inline_new\"") && stored.contains("\"a^2\"")) << stored.toStdString();

    rig.caretAt(1, 6);
    typeKeyByKey(rig, ": $5 and $10");
    EXPECT_EQ(rig.text(1).text(), "Prices: $5 and $10");
    rig.caretAt(2, 5);
    typeKeyByKey(rig, " $$x$$");
    EXPECT_EQ(rig.text(2).text(), "total $$x$$");
    EXPECT_EQ(rig.node(2)->kind(), k::NodeKind::listItem);
}

// "$$" and Enter: an empty math block whose formula dialog opens at once; what the dialog
// answers is the block's formula, and the caret waits in the line after it.
TEST(AutomaticSpans, DollarsAndEnterMakeAMathBlock) {
    std::vector<QString> asked;
    FormattingRig rig("Intro\n", [&](RichDocEditorConfig& c) {
        c.onShowMathEditDialog = [&](QString latex, bool isBlock, QColor, QColor,
                                     QColor) -> QCoro::Task<std::optional<MathEditResult>> {
            asked.push_back(latex + (isBlock ? "|block" : "|inline"));
            co_return MathEditResult{true, QStringLiteral("y^3")};
        };
    });
    rig.caretAt(0, 5);
    rig.key(Qt::Key_Return);
    rig.settle();
    rig.type("$$");
    rig.key(Qt::Key_Return);
    rig.settle();
    EXPECT_EQ(asked, (std::vector<QString>{"|block"}));
    ASSERT_EQ(rig.editor->bodyNodes().size(), 3u);
    ASSERT_TRUE(isMathBlock(rig.node(1)));
    EXPECT_EQ(rig.text(1).text(), "y^3");
    EXPECT_EQ(rig.editor->composer().selection()->extent.nodeId, rig.id(2));
}
