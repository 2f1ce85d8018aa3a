// Wiki-link suggestions: the trigger, the list's placement, its keys, choosing a title
// (bracketed until the caret leaves or the note is saved) or a heading (linked at once), and
// formatting that the typed query carried.

#include "formatting_rig.h"
#include "qstring_printer.h"

#include <QListWidget>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::testing;

namespace {

QStringList titlesFor(const QString& q) {
    static const QStringList titles = {"Alpha", "Beta", "Alphabet soup"};
    if (q.contains('#')) {
        const QString title = q.left(q.indexOf('#')).trimmed();
        if (title.compare("Alpha", Qt::CaseInsensitive) != 0) return {};
        QStringList out;
        for (const QString& h : {QStringLiteral("Intro"), QStringLiteral("Details")})
            if (h.toLower().contains(q.mid(q.indexOf('#') + 1).trimmed().toLower())) out << "Alpha#" + h;
        return out;
    }
    QStringList out;
    for (const QString& t : titles)
        if (t.contains(q, Qt::CaseInsensitive)) out << t;
    return out;
}

void withTitles(RichDocEditorConfig& c) { c.onQueryWikiLinks = titlesFor; }

}  // namespace

TEST(WikiLinkTrigger, FindsAnOpenPairBeforeTheCaret) {
    struct Case {
        const char* text;
        int caret;  // -1: the end
        std::optional<std::pair<int, QString>> expected;
    };
    const QString far = QString(60, 'x');
    const Case cases[] = {
        {"see [[", -1, std::make_pair(4, QString())},
        {"see [[Alp", -1, std::make_pair(4, QStringLiteral("Alp"))},
        {"see [[Al[p", -1, std::nullopt},   // a bracket after the pair
        {"see [[Al]p", -1, std::nullopt},
        {"see [[Alp", 5, std::nullopt},     // between the two brackets
        {"[[", 2, std::make_pair(0, QString())},
    };
    for (const Case& c : cases) {
        const k::AttributedText t(QString::fromUtf8(c.text));
        EXPECT_EQ(wikiTriggerAt(t, c.caret < 0 ? t.length() : c.caret), c.expected) << c.text;
    }
    // More than 50 characters before the caret: no trigger.
    const k::AttributedText longer("[[" + far);
    EXPECT_FALSE(wikiTriggerAt(longer, longer.length()));
    // Right after existing wiki-link text: no trigger.
    k::AttributedText linked("[[Alpha");
    linked.addAttribution(k::Attribution::wikiLink("Alpha"), 2, 6);
    EXPECT_FALSE(wikiTriggerAt(linked, 7));
}

TEST(WikiLinkPlacement, BelowUnlessShortOfRoom) {
    // Three rows: 168 high. Room below: list below the caret, 8 px down.
    SuggestionPlacement p = placeSuggestions(3, 100, 200, 220, QSize(900, 700));
    EXPECT_FALSE(p.above);
    EXPECT_EQ(p.top, 228);
    EXPECT_EQ(p.height, 168);
    // Near the bottom: above.
    p = placeSuggestions(3, 100, 600, 620, QSize(900, 700));
    EXPECT_TRUE(p.above);
    EXPECT_EQ(p.top, 600 - 170 - 8);
    // Short of room above as well: below after all. Ten rows are capped at 260.
    p = placeSuggestions(10, 100, 100, 120, QSize(900, 300));
    EXPECT_FALSE(p.above);
    EXPECT_EQ(p.height, 260);
    // Left edge clamped into 10..(width - 380); a narrow overlay starts at 10.
    EXPECT_EQ(placeSuggestions(1, 800, 10, 20, QSize(900, 700)).left, 520);
    EXPECT_EQ(placeSuggestions(1, 2, 10, 20, QSize(900, 700)).left, 10);
    EXPECT_EQ(placeSuggestions(1, 200, 10, 20, QSize(300, 700)).left, 10);
}

TEST(WikiLinkSuggestions, ShowsTitlesAndChoosesOneBracketedUntilTheCaretLeaves) {
    FormattingRig rig("See here\n", withTitles);
    WikiLinkSuggestions& wiki = rig.tools().wikiLinks();
    rig.caretAt(0, 4);
    rig.type("[[");
    ASSERT_TRUE(wiki.isShown());
    EXPECT_EQ(wiki.suggestions(), QStringList({"Alpha", "Beta", "Alphabet soup"}));
    EXPECT_FALSE(wiki.listWidget()->accessibleName().isEmpty());
    rig.type("alp");
    EXPECT_EQ(wiki.suggestions(), QStringList({"Alpha", "Alphabet soup"}));
    // Down wraps; Up wraps back.
    rig.key(Qt::Key_Down);
    EXPECT_EQ(wiki.index(), 1);
    rig.key(Qt::Key_Down);
    EXPECT_EQ(wiki.index(), 0);
    rig.key(Qt::Key_Up);
    EXPECT_EQ(wiki.index(), 1);
    rig.key(Qt::Key_Up);
    rig.key(Qt::Key_Return);
    EXPECT_FALSE(wiki.isShown());
    EXPECT_EQ(rig.text(0).text(), "See [[Alpha]]here");
    EXPECT_EQ(rig.editor->composer().selection()->extent.offset(), 11);  // before "]]"
    EXPECT_TRUE(wiki.hasPending());
    // Leaving: the bracketed title becomes a linked title without brackets.
    rig.caretAt(0, 17);
    EXPECT_EQ(rig.text(0).text(), "See Alphahere");
    EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::wikiLink),
              (std::vector<std::tuple<int, int, QString>>{{4, 8, "Alpha"}}));
    EXPECT_EQ(rig.editor->composer().selection()->extent.offset(), 9);
    // A query that matches nothing shows no list; Escape closes an open one.
    rig.caretAt(0, 13);
    rig.type(" [[zzz");
    EXPECT_FALSE(wiki.isShown());
    rig.key(Qt::Key_Backspace);
    rig.key(Qt::Key_Backspace);
    rig.key(Qt::Key_Backspace);
    ASSERT_TRUE(wiki.isShown());
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(wiki.isShown());
}

TEST(WikiLinkSuggestions, HeadingsAfterAChosenTitleAndEditedBracketsStay) {
    FormattingRig rig("x\n", withTitles);
    WikiLinkSuggestions& wiki = rig.tools().wikiLinks();
    rig.caretAt(0, 1);
    rig.type(" [[Alp");
    rig.key(Qt::Key_Return);
    ASSERT_EQ(rig.text(0).text(), "x [[Alpha]]");
    // "#" before the closing brackets offers the note's headings; choosing one consumes them.
    rig.type("#");
    ASSERT_TRUE(wiki.isShown());
    EXPECT_EQ(wiki.suggestions(), QStringList({"Alpha#Intro", "Alpha#Details"}));
    rig.key(Qt::Key_Down);
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.text(0).text(), "x Alpha#Details");
    EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::wikiLink),
              (std::vector<std::tuple<int, int, QString>>{{2, 14, "Alpha#Details"}}));
    // An edited bracketed title stays as typed.
    rig.type(" [[Bet");
    rig.key(Qt::Key_Return);
    ASSERT_EQ(rig.text(0).text(), "x Alpha#Details [[Beta]]");
    rig.type("s");
    rig.caretAt(0, 0);
    EXPECT_EQ(rig.text(0).text(), "x Alpha#Details [[Betas]]");
    EXPECT_FALSE(wiki.hasPending());
}

TEST(WikiLinkSuggestions, FormattingOverTheTypedQueryIsClippedNotSpread) {
    FormattingRig rig("ab [[Alp cd\n", withTitles);
    // Bold from "ab" through the query to "cd"; italic only after it.
    {
        k::AttributedText t = rig.text(0);
        t.addAttribution(k::Attribution::named("bold"), 0, 10);
        t.addAttribution(k::Attribution::named("italics"), 9, 10);
        rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(rig.node(0), t)});
    }
    rig.caretAt(0, 8);
    ASSERT_TRUE(rig.tools().wikiLinks().isShown());
    // "Alpha#Intro" links at once over "[[Alp".
    rig.tools().wikiLinks().insert("Alpha#Intro", 3);
    const k::AttributedText& t = rig.text(0);
    ASSERT_EQ(t.text(), "ab Alpha#Intro cd");
    // The span that overlapped the replaced range is dropped; the one after it moved.
    EXPECT_FALSE(t.carries([](const k::Attribution& a) { return a.isNamed("bold"); }, 3, 13));
    EXPECT_TRUE(t.coversFully(k::Attribution::named("italics"), 15, 16));
    EXPECT_EQ(FormattingRig::spansOf(t, k::AttributionKind::wikiLink),
              (std::vector<std::tuple<int, int, QString>>{{3, 13, "Alpha#Intro"}}));
}

// A title picked and left in its brackets when the note is saved or left (the caret never
// moved past them): what is stored is the link, not the bracketed text.
TEST(WikiLinkSuggestions, APickedTitleStillInItsBracketsIsStoredAsItsLink) {
    FormattingRig rig("See\n", withTitles);
    rig.caretAt(0, 3);
    rig.type(" [[Alp");
    ASSERT_TRUE(rig.tools().wikiLinks().isShown());
    rig.key(Qt::Key_Return);
    ASSERT_EQ(rig.text(0).text(), "See [[Alpha]]");
    ASSERT_TRUE(rig.tools().wikiLinks().hasPending());
    // An autosave's flush leaves the pending link open; the save that ends edits ends it.
    rig.controller.flushDraftNow(QStringLiteral("autosave"), false);
    EXPECT_TRUE(rig.tools().wikiLinks().hasPending());
    EXPECT_EQ(rig.text(0).text(), "See [[Alpha]]");
    rig.controller.flushDraftNow(QStringLiteral("dispose_flush"));
    EXPECT_FALSE(rig.tools().wikiLinks().hasPending());
    EXPECT_EQ(rig.text(0).text(), "See Alpha");
    EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::wikiLink),
              (std::vector<std::tuple<int, int, QString>>{{4, 8, "Alpha"}}));
    const json::Value stored = json::parse(rig.editor->lastDraftJson());
    const json::Object& blocks = stored.at("doc").at("blocks").get_object();
    ASSERT_EQ(blocks.size(), 1u);
    const json::Object& content = blocks.begin()->value().at("content").get_object();
    EXPECT_EQ(json::toQString(content.at("text").get_string()), "See Alpha");
    const json::Array& spans = content.at("spans").get_array();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(json::toQString(spans[0].at("kind").get_string()), "wiki");
    EXPECT_EQ(json::toQString(spans[0].at("data").at("target").get_string()), "Alpha");
}
