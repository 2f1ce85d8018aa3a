#include "ui/sidebar/explorer_body.h"
#include "core/tags/tag_names.h"
#include "ui/sidebar/note_card_grid.h"
#include "ui/sidebar/note_row_text.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::sidebar;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;
using explorer::Entry;
using explorer::EntryList;

namespace {

QDateTime local(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

Entry entry(const QString& title, QString body = {}, bool masked = false, QStringList tags = {}) {
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + title + QStringLiteral(".md.enc"),
                                       NoteMeta(title, false, NoteKind::note, 1, std::move(tags)),
                                       masked ? explorer::kMaskedBody : std::move(body), 1, masked);
}

}  // namespace

TEST(NoteRowTextTest, ShownTitle) {
    ScopedLocalization en(QStringLiteral("en"));
    EXPECT_EQ(shownTitle(QStringLiteral("  Plan  ")), QStringLiteral("Plan"));
    EXPECT_EQ(shownTitle(QStringLiteral(" \t ")), QStringLiteral("(Untitled)"));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(shownTitle(QString()), QStringLiteral("(无标题)"));
}

TEST(NoteRowTextTest, AbsoluteTimeByDay) {
    const QDateTime now = local(2026, 12, 18, 15, 0);
    EXPECT_EQ(absoluteTime(local(2026, 12, 18, 7, 5), now), QStringLiteral("07:05"));
    EXPECT_EQ(absoluteTime(local(2026, 12, 17, 23, 59), now), QStringLiteral("12/17"));
    EXPECT_EQ(absoluteTime(local(2026, 3, 7), now), QStringLiteral("3/7"));
    EXPECT_EQ(absoluteTime(local(2009, 1, 1), now), QStringLiteral("9/1/1"));
    EXPECT_EQ(absoluteTime(local(2024, 3, 7), now), QStringLiteral("24/3/7"));
}

TEST(NoteRowTextTest, FirstSnippetCutsSixtyAroundTheMatch) {
    QString body(500, QLatin1Char('x'));
    body.replace(10, 3, QStringLiteral("abc"));
    const auto s = firstSnippet(body, QStringLiteral("abc"));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, body.left(73) + QChar(0x2026));
    body.replace(200, 3, QStringLiteral("ABD"));
    const auto mid = firstSnippet(body, QStringLiteral("abd"));
    ASSERT_TRUE(mid);
    EXPECT_EQ(*mid, QChar(0x2026) + body.mid(140, 123) + QChar(0x2026));
    EXPECT_FALSE(firstSnippet(body, QString()));
    EXPECT_FALSE(firstSnippet(body, QStringLiteral("zzz")));
}

TEST(NoteRowTextTest, MarkdownReductionKeepsATaskMarkAfterItsBullet) {
    const QString body = QStringLiteral("# Title\n- [x] done **bold** and [a link](http://x.y/z)\n> quoted `code` ~~old~~\n12. item");
    EXPECT_EQ(reduceMarkdown(body), QStringLiteral("Title [x] done bold and a link quoted code old item"));
    EXPECT_EQ(reduceMarkdown(QStringLiteral("![pic](a.png) __under__")), QStringLiteral("!pic under"));
}

TEST(NoteRowTextTest, HighlightRangesUseTheRawSearchText) {
    using R = std::vector<std::pair<int, int>>;
    EXPECT_EQ(highlightRanges(QStringLiteral("abxAb"), QStringLiteral("AB")), (R{{0, 2}, {3, 2}}));
    EXPECT_EQ(highlightRanges(QStringLiteral("aaaa"), QStringLiteral("aa")), (R{{0, 2}, {2, 2}}));
    EXPECT_EQ(highlightRanges(QStringLiteral("ab ab"), QStringLiteral("ab ")), (R{{0, 3}}));  // a trailing space counts
    EXPECT_TRUE(highlightRanges(QStringLiteral("abc"), QStringLiteral("  ")).empty());
}

TEST(NoteRowTextTest, ShownTagsSkipDateLabelsAndTheHiddenTag) {
    const ShownTags t = shownTags({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Today"), QStringLiteral("c"),
                                   QStringLiteral("d")});
    EXPECT_EQ(t.shown, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(t.hidden, 1);
    EXPECT_EQ(shownTags({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a")).shown, QStringList{QStringLiteral("b")});
}

TEST(NoteRowTextTest, ScoreText) {
    EXPECT_EQ(scoreText(0.876), QStringLiteral("88%"));
    EXPECT_EQ(scoreText(0.125), QStringLiteral("13%"));
    EXPECT_EQ(scoreText(1.0), QStringLiteral("100%"));
}

// A masked note's snippet never comes from its placeholder body.
TEST(NoteRowTextTest, SnippetSources) {
    explorer::SearchHits hits;
    SearchResult hit;
    hit.noteId = QStringLiteral("m");
    hit.snippet = QStringLiteral("from the index hit");
    hits.insert(QStringLiteral("m"), hit);
    SnippetSources sources;
    sources.hits = &hits;
    sources.plainText = [](const QString& id) -> std::optional<QString> {
        if (id == QLatin1String("m")) return QStringLiteral("  indexed \n\n plain   text ");
        return std::nullopt;
    };
    const Entry masked = entry(QStringLiteral("m"), {}, true);
    EXPECT_EQ(noteRowSnippet(*masked, true, QStringLiteral("encrypted"), sources), QStringLiteral("from the index hit"));
    EXPECT_EQ(noteRowSnippet(*masked, false, {}, sources), QStringLiteral("indexed plain text"));
    const Entry loaded = entry(QStringLiteral("l"), QStringLiteral("# Head\nsome **body** text with a needle in it"));
    EXPECT_EQ(noteRowSnippet(*loaded, true, QStringLiteral("needle"), sources),
              QStringLiteral("# Head\nsome **body** text with a needle in it"));
    EXPECT_EQ(noteRowSnippet(*loaded, false, {}, sources), QStringLiteral("Head some body text with a needle in it"));
    loaded->meta.hasNp = true;
    EXPECT_EQ(noteRowSnippet(*loaded, false, {}, sources), std::nullopt);
    const Entry noHit = entry(QStringLiteral("n"), {}, true);
    EXPECT_EQ(noteRowSnippet(*noHit, true, QStringLiteral("x"), sources), std::nullopt);
    EXPECT_EQ(noteRowSnippet(*noHit, false, {}, sources), std::nullopt);
}

TEST(NoteRowTextTest, CardDate) {
    ScopedLocalization en(QStringLiteral("en"));
    const QDateTime now = local(2026, 12, 18, 15, 0);
    EXPECT_EQ(cardDate(now.addSecs(-23 * 3600), now), now.addSecs(-23 * 3600).toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(cardDate(now.addSecs(-25 * 3600), now), QStringLiteral("1 day ago"));
    EXPECT_EQ(cardDate(now.addDays(-7), now), QStringLiteral("2026-12-11"));
    EXPECT_EQ(cardDate(now.addDays(3), now), now.addDays(3).toString(QStringLiteral("HH:mm")));
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(cardDate(now.addDays(-2), now), QStringLiteral("2天前"));
}

namespace {

json::Object doc(const QList<std::pair<QString, QString>>& blocks) {
    json::Array root;
    json::Object map;
    int i = 0;
    for (const auto& [type, text] : blocks) {
        const std::string id = QStringLiteral("b%1").arg(i++).toStdString();
        root.push_back(json::Value(id));
        json::Object content;
        content["text"] = text.toStdString();
        json::Object block;
        block["type"] = type.toStdString();
        block["content"] = content;
        map[id] = block;
    }
    json::Object d;
    d["root"] = root;
    d["blocks"] = map;
    json::Object out;
    out["doc"] = d;
    return out;
}

}  // namespace

TEST(NoteRowTextTest, PreviewTextTakesParagraphLikeBlocksOnly) {
    const QString p = QStringLiteral("paragraph");
    EXPECT_EQ(extractPreview(doc({{QStringLiteral("heading"), QStringLiteral("Head")}, {p, QStringLiteral(" one ")}, {p, QStringLiteral("two")}})),
              QStringLiteral("one  two"));
    QList<std::pair<QString, QString>> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({p, QStringLiteral("w%1").arg(i)});
    EXPECT_EQ(extractPreview(doc(ten)), QStringLiteral("w0  w1  w2  w3  w4  w5  w6  w7"));
    EXPECT_EQ(extractPreview(doc({{p, QString(220, QLatin1Char('a'))}})), QString(220, QLatin1Char('a')));
    EXPECT_EQ(extractPreview(doc({{p, QString(221, QLatin1Char('a'))}})), QString(220, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_EQ(extractPreview(json::Object()), QString());
    json::Object bad;
    bad["doc"] = "not a map";
    EXPECT_THROW(extractPreview(bad), TypeError);
}

// The preview shows a block's words as the search index has them: an inline formula as its
// LaTeX, the characters the editor hides dropped (a block of only those shows nothing).
TEST(NoteRowTextTest, PreviewTextIsTheBlocksWords) {
    const QString p = QStringLiteral("paragraph");
    json::Object primary = doc({{p, QStringLiteral("x = \uFFFC!")}, {p, QStringLiteral("\u200B")}, {QStringLiteral("todo_item"), QStringLiteral("do\u200Bit")}});
    json::Object& first = primary["doc"].as_object()["blocks"].as_object()["b0"].as_object()["content"].as_object();
    first["spans"] = json::parseObject(QStringLiteral(R"({"s":[{"kind":"math_inline_new","start":4,"end":4,"data":{"latex":"a^2"}}]})")).at("s");
    EXPECT_EQ(extractPreview(primary), QStringLiteral("x = a^2!  doit"));
}

TEST(NoteRowTextTest, CardHexColours) {
    const QRgb opaque = 0xFF1E88E5;
    for (const char* text : {"#1E88E5", "1e88e5", "FF1E88E5", " #ff1e88e5 "})
        EXPECT_EQ(parseCardHex(QString::fromLatin1(text)).rgba(), opaque) << text;
    EXPECT_EQ(parseCardHex(QStringLiteral("#GGGGGG")).rgba(), 0xFFEFF3E8u);
    EXPECT_EQ(parseCardHex(QString()).rgba(), 0xFFEFF3E8u);
}

TEST(NoteRowTextTest, VisualAxesFromSettingsThenTheNotesStyle) {
    AppSettings settings;
    settings.editorPaperColorHex = QStringLiteral("#101010");
    settings.editorFontColorHex = QStringLiteral("nonsense");
    settings.editorFontFamily = QStringLiteral("Serif");
    VisualAxes a = visualAxes(std::nullopt, &settings);
    EXPECT_EQ(a.paper.rgba(), 0xFF101010u);
    EXPECT_EQ(a.ink.rgba(), 0xFF2A3420u);  // an ink that does not parse keeps the default ink, not the paper
    EXPECT_EQ(a.fontFamily, QStringLiteral("Serif"));
    json::Object style;
    style["paper_color"] = "#202020";
    style["font_family"] = "系统默认";
    json::Object meta;
    meta["style_override"] = style;
    json::Object primary;
    primary["meta"] = meta;
    a = visualAxes(primary, &settings);
    EXPECT_EQ(a.paper.rgba(), 0xFF202020u);
    EXPECT_EQ(a.fontFamily, QStringLiteral("Serif"));
    a = visualAxes(std::nullopt, nullptr);
    EXPECT_EQ(a.paper.rgba(), 0xFFEFF3E8u);
    EXPECT_EQ(a.ink.rgba(), 0xFF2A3420u);
}

TEST(NoteRowTextTest, GridGeometry) {
    struct Case {
        int width, columns, gridWidth, left;
    };
    for (const Case c : {Case{279, 1, 279, 0}, Case{280, 2, 280, 0}, Case{1000, 2, 716, 142}, Case{300, 2, 300, 0}}) {
        const GridGeometry g = gridGeometry(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_EQ(g.width, c.gridWidth) << c.width;
        EXPECT_EQ(g.left, c.left) << c.width;
        EXPECT_LE(g.cardWidth, 340);
        EXPECT_NEAR(double(g.cardWidth) / g.cardHeight, 0.72, 0.01);
    }
}

TEST(NoteRowTextTest, TopTagsForTopics) {
    EntryList notes;
    QStringList nine;
    for (const char* t : {"b", "a", "Z", "c", "d", "e", "f", "g", "h"}) nine << QString::fromLatin1(t);
    notes.push_back(entry(QStringLiteral("n1"), {}, true, nine));
    EXPECT_EQ(topTagsForTopics(notes, kNames),
              (QStringList{"Z", "a", "b", "c", "d", "e", "f", "g"}));
    notes.push_back(entry(QStringLiteral("n2"), {}, true, {QStringLiteral(" h"), QStringLiteral("h")}));
    EXPECT_EQ(topTagsForTopics(notes, kNames).first(), QStringLiteral("h"));  // " h" and "h" are one name, three times
    EXPECT_TRUE(topTagsForTopics({}, kNames).isEmpty());
}

TEST(ExplorerBodyTest, BodyChoiceTable) {
    using explorer::ListMode;
    using explorer::NavDimension;
    using explorer::TagSubView;
    struct Case {
        bool vault;
        ListMode mode;
        NavDimension dim;
        TagSubView sub;
        Body body;
    };
    const Case cases[] = {
        {false, ListMode::titles, NavDimension::all, TagSubView::hierarchy, Body::vaultGate},
        {true, ListMode::calendar, NavDimension::tags, TagSubView::usage, Body::calendar},
        {true, ListMode::dateTree, NavDimension::time, TagSubView::hierarchy, Body::dateTree},
        {true, ListMode::agenda, NavDimension::all, TagSubView::hierarchy, Body::agenda},
        {true, ListMode::titles, NavDimension::tags, TagSubView::usage, Body::tagUsage},
        {true, ListMode::flat, NavDimension::tags, TagSubView::facet, Body::tagFacet},
        {true, ListMode::cardGrid, NavDimension::tags, TagSubView::hierarchy, Body::tagTree},
        {true, ListMode::tagTree, NavDimension::all, TagSubView::hierarchy, Body::tagTree},
        {true, ListMode::topicBoard, NavDimension::topics, TagSubView::hierarchy, Body::topicBoard},
        {true, ListMode::topicBoard, NavDimension::all, TagSubView::hierarchy, Body::flat},
        {true, ListMode::topicTimeline, NavDimension::topics, TagSubView::hierarchy, Body::topicTimeline},
        {true, ListMode::titles, NavDimension::topics, TagSubView::hierarchy, Body::titles},
        {true, ListMode::cardGrid, NavDimension::all, TagSubView::hierarchy, Body::cardGrid},
        {true, ListMode::flat, NavDimension::time, TagSubView::hierarchy, Body::flat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseBody(c.vault, c.mode, c.dim, c.sub), c.body) << explorer::enumText(c.mode).toStdString();
    // Bodies not built yet show the flat list.
    EXPECT_EQ(shownBody(Body::dateTree), Body::dateTree);
    EXPECT_EQ(shownBody(Body::calendar), Body::calendar);
    EXPECT_EQ(shownBody(Body::tagFacet), Body::tagFacet);
    EXPECT_EQ(shownBody(Body::tagUsage), Body::tagUsage);
    EXPECT_EQ(shownBody(Body::agenda), Body::agenda);  // reminders, not a list of notes
    EXPECT_EQ(shownBody(Body::tagTree), Body::tagTree);
    EXPECT_EQ(shownBody(Body::cardGrid), Body::cardGrid);
    EXPECT_EQ(shownBody(Body::topicBoard), Body::topicBoard);
    EXPECT_EQ(shownBody(Body::topicTimeline), Body::topicTimeline);
}

namespace {

Entry dated(const QString& title, const QDateTime& created, bool pinned = false) {
    NoteMetaOptions o;
    o.updatedMs = created.toMSecsSinceEpoch();
    auto e = std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + title + QStringLiteral(".md.enc"),
                                         NoteMeta(title, pinned, NoteKind::note, created.toMSecsSinceEpoch(), {}, o),
                                         explorer::kMaskedBody, created.toMSecsSinceEpoch(), true);
    return e;
}

QStringList describe(const std::vector<ListItem>& items) {
    QStringList out;
    for (const ListItem& i : items) {
        switch (i.kind) {
        case ItemKind::titleRow:
        case ItemKind::noteRow:
            out << (i.inPinnedCard ? QStringLiteral("pin:") : QString()) + i.note->meta.title;
            break;
        case ItemKind::dayHeader:
            out << QStringLiteral("day %1 (%2)%3").arg(i.key.get()).arg(i.count).arg(i.expanded ? QStringLiteral(" open") : QString());
            break;
        case ItemKind::sectionHeader:
            out << QStringLiteral("section %1 (%2)").arg(i.key.get()).arg(i.count);
            break;
        case ItemKind::pinnedHeader:
            out << QStringLiteral("card %1%2").arg(i.count).arg(i.key.get() == QLatin1String("collapsed") ? QStringLiteral(" folded") : QString());
            break;
        case ItemKind::pinnedFooter:
            out << (i.expanded ? QStringLiteral("fold up") : QStringLiteral("expand more (%1)").arg(i.count - 1));
            break;
        case ItemKind::pinnedEnd:
            out << QStringLiteral("card end");
            break;
        case ItemKind::emptyState:
            out << QStringLiteral("no pinned notes");
            break;
        }
    }
    return out;
}

}  // namespace

TEST(ExplorerBodyTest, FlatListGroupsUnpinnedNotesByDayUnderThePinnedCard) {
    const Entry p1 = dated(QStringLiteral("P1"), local(2026, 1, 5), true);
    const Entry p2 = dated(QStringLiteral("P2"), local(2026, 1, 4), true);
    const Entry p3 = dated(QStringLiteral("P3"), local(2026, 1, 3), true);
    const Entry a = dated(QStringLiteral("A"), local(2026, 1, 2, 9));
    const Entry b = dated(QStringLiteral("B"), local(2026, 1, 2, 8));
    const Entry c = dated(QStringLiteral("C"), local(2025, 12, 31));
    std::map<QString, bool> expanded{{QStringLiteral("2026-01-02"), true}};
    BodyInput in;
    in.body = Body::flat;
    in.shown = {p1, a, c, b, p2, p3};
    in.pinned = {p1, p2, p3};
    in.dayExpanded = &expanded;
    EXPECT_EQ(describe(buildItems(in)), (QStringList{"card 3", "pin:P1", "expand more (2)", "day 2026-01-02 (2) open", "A",
                                                      "B", "day 2025-12-31 (1)"}));
    EXPECT_EQ(expanded.count(QStringLiteral("2025-12-31")), 1u);  // new days are added folded
    in.pinnedCard.expanded = true;
    EXPECT_EQ(describe(buildItems(in)).mid(0, 5), (QStringList{"card 3", "pin:P1", "pin:P2", "pin:P3", "fold up"}));
    in.pinnedCard = {.collapsed = true, .expanded = false};
    EXPECT_EQ(describe(buildItems(in)).mid(0, 2), (QStringList{"card 3 folded", "card end"}));
    in.pinned = {p1};
    in.pinnedCard = {};
    EXPECT_EQ(describe(buildItems(in)).mid(0, 3), (QStringList{"card 1", "pin:P1", "card end"}));
    in.pinnedOnly = true;
    in.pinned.clear();
    EXPECT_EQ(describe(buildItems(in)), QStringList{"no pinned notes"});
}

TEST(ExplorerBodyTest, SearchSectionsSplitKeywordAndSemanticHits) {
    const Entry a = dated(QStringLiteral("A"), local(2026, 1, 2));
    const Entry b = dated(QStringLiteral("B"), local(2026, 1, 2));
    const Entry c = dated(QStringLiteral("C"), local(2026, 1, 2));
    BodyInput in;
    in.body = Body::titles;
    in.shown = {a, b, c};
    in.query = QStringLiteral("q");
    in.semanticSections = true;
    in.keywordHitIds = {QStringLiteral("A"), QStringLiteral("C")};
    EXPECT_EQ(describe(buildItems(in)), (QStringList{"section keyword (2)", "A", "C", "section semantic (1)", "B"}));
    in.keywordHitIds = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_EQ(describe(buildItems(in)).first(), QStringLiteral("section keyword (3)"));
    EXPECT_EQ(describe(buildItems(in)).size(), 4);
    in.semanticSections = false;
    EXPECT_EQ(describe(buildItems(in)), (QStringList{"A", "B", "C"}));
}
