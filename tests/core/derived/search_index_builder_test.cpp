#include "core/derived/search_folding.h"
#include "core/derived/search_index_builder.h"
#include "derived_test_docs.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <random>

using namespace skerrow;
using namespace skerrow::test;

namespace {

SearchIndexEntry entryOf(const json::Object& doc, const QString& id = QStringLiteral("n")) {
    return SearchIndexBuilder().buildForNote(NoteSearchData{id, 1, json::getString(doc.at("meta").as_object(), "title"),
                                                            indexdoc::blocks(doc)});
}

SearchMap mapOf(std::initializer_list<std::pair<QString, DocSpec>> notes) {
    SearchMap map;
    for (const auto& [id, spec] : notes) map.insert(id, entryOf(indexDoc(spec), id));
    return map;
}

json::Object withAttrs(json::Object b, json::Object attrs) {
    b["attrs"] = std::move(attrs);
    return b;
}

json::Object table(std::initializer_list<QStringList> rows) {
    json::Array out;
    for (const QStringList& row : rows) {
        json::Array cells;
        for (const QString& t : row) {
            json::Object c;
            c["text"] = json::str(t);
            cells.emplace_back(std::move(c));
        }
        json::Object r;
        r["cells"] = std::move(cells);
        out.emplace_back(std::move(r));
    }
    json::Object t;
    t["rows"] = std::move(out);
    return t;
}

}  // namespace

TEST(SearchFolding, KeepsTheLengthWhereFullLowerCasingWouldNot) {
    const QString text = QStringLiteral("İSTANBUL ΣΟΦΙΑ Straße ẞ \U00010400x ǅ");
    ASSERT_NE(text.toLower().size(), text.size());  // the case this folding exists for
    const QString folded = foldForSearch(text);
    EXPECT_EQ(folded.size(), text.size());
    EXPECT_EQ(folded, QStringLiteral("istanbul σοφια straße ß \U00010428x ǆ"));
    const QString plain = QStringLiteral("already lower case");
    EXPECT_TRUE(foldForSearch(plain).isSharedWith(plain));  // no copy when nothing changes
}

TEST(SearchFolding, FindsWhatAPlainScanFinds) {
    std::mt19937 rng(7);
    const QString alphabet = QStringLiteral("abcab \U00010428字");
    for (int round = 0; round < 2000; ++round) {
        QString hay, needle;
        const int hayLen = int(rng() % 40), needleLen = 1 + int(rng() % 4);
        for (int i = 0; i < hayLen; ++i) hay += alphabet.at(int(rng() % alphabet.size()));
        for (int i = 0; i < needleLen; ++i) needle += alphabet.at(int(rng() % alphabet.size()));
        ASSERT_EQ(findFolded(hay, needle), hay.indexOf(needle)) << hay.toStdString() << " / " << needle.toStdString();
    }
    EXPECT_EQ(findFolded(u"abc", u""), 0);
    EXPECT_EQ(findFolded(u"ab", u"abc"), -1);
}

// A title is matched as its folded copy would be, whether it keeps one (folding changes more
// than A to Z), is read ignoring ASCII case, or folds to itself.
TEST(SearchFolding, ATitleMatchesAsItsFoldedCopyWould) {
    std::mt19937 rng(11);
    const QString alphabet = QStringLiteral("aAbBzZ@[ \u00c4\u00e4\u0130\U00010400\U00010428");
    for (int round = 0; round < 3000; ++round) {
        QString title, query;
        const int titleLen = int(rng() % 12), queryLen = int(rng() % 4);
        for (int i = 0; i < titleLen; ++i) title += alphabet.at(int(rng() % alphabet.size()));
        // Half the queries are cut from the folded title, so that matches are common.
        const QString folded = foldForSearch(title);
        if (round % 2 && !folded.isEmpty()) {
            const int from = int(rng() % folded.size());
            query = folded.mid(from, 1 + int(rng() % (folded.size() - from)));
        } else {
            for (int i = 0; i < queryLen; ++i) query += alphabet.at(int(rng() % alphabet.size()));
            query = foldForSearch(query);
        }
        const SearchIndexEntry e(1, title, QString());
        ASSERT_EQ(e.titleHolds(query), findFolded(folded, query) >= 0)
            << title.toStdString() << " / " << query.toStdString();
        ASSERT_EQ(e.titleIs(query), folded == query) << title.toStdString() << " / " << query.toStdString();
        ASSERT_EQ(e.foldedTitle(), folded);
    }
}

TEST(SearchIndexBuilder, PlainTextOfEachKindOfBlock) {
    json::Object code = withAttrs(block("c", "code", QString()), json::Object{{"code", "int x = 1;"}});
    json::Object codeWithText = withAttrs(block("c2", "code", "shown"), json::Object{{"code", "hidden"}});
    json::Object math = withAttrs(block("m", "math_block", QString()), json::Object{{"latex", "e=mc^2"}});
    json::Object tbl = withAttrs(block("t", "table", QString()), table({{"a", "b"}, {"", "c"}}));
    json::Object list = block("l", "bullet", "parent");
    json::Array children;
    children.emplace_back(block("h", "header2", "Inner heading"));
    children.emplace_back(block("h2", "heading", "Second"));
    children.emplace_back(42);  // not a block: skipped
    list["children"] = std::move(children);

    DocSpec spec;
    spec.paragraphs = {QStringLiteral("  first   line ")};
    spec.extraBlocks = {block("i", "image", "caption"), block("hr", "hr"), code, codeWithText, math, tbl,
                        block("after", "paragraph", "next"), block("top", "header1", "Top"), list};
    const SearchIndexEntry e = entryOf(indexDoc(spec));
    EXPECT_EQ(e.plainText(), QStringLiteral("first   line \nint x = 1;\nshown\ne=mc^2\na b c next\nTop\nparent\n"
                                            "Inner heading\nSecond"));
    EXPECT_EQ(e.headings(), (QStringList{"Top", "Inner heading", "Second"}));

    DocSpec imageOnly;
    imageOnly.extraBlocks = {block("i", "image", "x"), block("hr", "hr")};
    EXPECT_EQ(entryOf(indexDoc(imageOnly)).plainText(), QString());
    EXPECT_FALSE(entryOf(indexDoc(imageOnly)).toJson(QStringLiteral("n")).contains("headings"));
}

// The index holds what a reader sees: a formula inside a line as its source, no hidden marks,
// in the note's root order.
TEST(SearchIndexBuilder, TextIsTheWordsOfEachBlockInRootOrder) {
    json::Object doc = json::parseObject(QStringLiteral(R"j({"meta":{"title":"T"},"doc":{"root":["h","p"],"blocks":{
        "p":{"id":"p","type":"paragraph","content":{"text":"area \ufffc m\u200b","spans":[
            {"kind":"math_inline_new","start":5,"end":5,"data":{"latex":"\\pi r^2"}}]}},
        "h":{"id":"h","type":"heading","attrs":{"level":1},"content":{"text":"Cir\u200bcle"}},
        "orphan":{"id":"orphan","type":"paragraph","content":{"text":"not in the note"}}}}})j"));
    const SearchIndexEntry e = entryOf(doc);
    EXPECT_EQ(e.plainText(), QStringLiteral("Circle\narea \\pi r^2 m"));
    EXPECT_EQ(e.headings(), QStringList{QStringLiteral("Circle")});
    SearchMap map;
    map.insert(QStringLiteral("n"), e);
    EXPECT_EQ(SearchIndexBuilder().search(map, QStringLiteral("pi r^2"), 5).size(), 1u);
}

TEST(SearchIndexBuilder, CanvasBlocksContributeCardAndEdgeTexts) {
    json::Object canvas = block("cv", "canvas", QString());
    canvas["content"].as_object()["canvas_data"] = json::parse(
        QStringLiteral(R"({"nodes":[{"id":"a","type":"text","text":"card text","label":"lbl"},
                        {"id":"b","type":"note_ref","target_note_id":"n2","target_title":"Other note"}],
                        "edges":[{"id":"e","from":"a","to":"b","label":"leads to"}]})"));
    DocSpec spec;
    spec.extraBlocks = {canvas};
    EXPECT_EQ(entryOf(indexDoc(spec)).plainText(), QStringLiteral("card text\nlbl\nOther note\nleads to"));
}

TEST(SearchIndexBuilder, AValueOfTheWrongTypeFailsTheNote) {
    for (const char* bad : {R"({"id":"b","type":"p","text":5})", R"({"id":"b","type":"p","children":{}})",
                            R"({"id":"b","type":"canvas","content":{"canvas_data":"x"}})",
                            R"({"id":"b","type":"table","attrs":{"rows":[{"cells":[{"text":1}]}]}})"}) {
        DocSpec spec;
        spec.extraBlocks = {json::parse(QString::fromUtf8(bad)).as_object()};
        EXPECT_THROW(entryOf(indexDoc(spec)), TypeError) << bad;
    }
}

TEST(SearchIndexBuilder, ScoresTitleEqualityTitleAndTextHits) {
    const SearchMap map = mapOf({
        {"text-only", {.title = "Groceries", .paragraphs = {"buy a Garden hose"}}},
        {"title-and-text", {.title = "My garden plan", .paragraphs = {"the garden needs water"}}},
        {"equal", {.title = "GARDEN"}},
        {"equal-both", {.title = "Garden", .paragraphs = {"garden"}}},
        {"title-only", {.title = "Garden shed", .paragraphs = {"tools"}}},
        {"none", {.title = "Other", .paragraphs = {"nothing here"}}},
    });
    const std::vector<SearchResult> hits = SearchIndexBuilder().search(map, QStringLiteral("garden"), 50);
    QStringList order;
    QList<int> scores;
    for (const SearchResult& r : hits) {
        order << r.noteId;
        scores << r.score;
    }
    EXPECT_EQ(order, (QStringList{"equal-both", "equal", "title-and-text", "title-only", "text-only"}));
    EXPECT_EQ(scores, (QList<int>{31, 30, 11, 10, 1}));
    EXPECT_FALSE(hits[1].snippet);  // title only: no snippet
    EXPECT_FALSE(hits[3].snippet);
    ASSERT_TRUE(hits[4].snippet);
    EXPECT_EQ(*hits[4].snippet, QStringLiteral("buy a Garden hose"));
    EXPECT_TRUE(hits[4].contentMatch && !hits[4].titleMatch);
    EXPECT_EQ(json::write(hits[4].toJson()),
              QStringLiteral(R"({"note_id":"text-only","title":"Groceries","snippet":"buy a Garden hose","score":1,)"
                             R"("title_match":false,"content_match":true})"));

    const std::vector<SearchResult> two = SearchIndexBuilder().search(map, QStringLiteral("garden"), 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].score, 31);
    EXPECT_EQ(two[1].score, 30);
    EXPECT_TRUE(SearchIndexBuilder().search(map, QString(), 50).empty());
    EXPECT_TRUE(SearchIndexBuilder().search(map, QStringLiteral(" garden"), 50).size() == 2);  // not trimmed
}

TEST(SearchIndexBuilder, SnippetWindows) {
    const QString filler = QString(200, QLatin1Char('x'));
    struct Case {
        QString text;
        QString query;
        QString snippet;
    } cases[] = {
        // match 10 units in: no leading mark, trailing mark
        {QStringLiteral("0123456789needle") + filler, QStringLiteral("needle"),
         QStringLiteral("0123456789needle") + QString(50, QLatin1Char('x')) + QStringLiteral("...")},
        // short text: whole, white space collapsed
        {QStringLiteral("a  short\n\ttext with needle in it"), QStringLiteral("NEEDLE"),
         QStringLiteral("a short text with needle in it")},
        // deep match: both marks
        {filler + QStringLiteral("needle") + filler, QStringLiteral("needle"),
         QStringLiteral("...") + QString(50, QLatin1Char('x')) + QStringLiteral("needle") + QString(50, QLatin1Char('x')) +
             QStringLiteral("...")},
        // letters whose full lower case is longer do not shift the window
        {QString(60, QChar(0x130)) + QStringLiteral("Target") + QString(60, QChar(0x130)), QStringLiteral("target"),
         QStringLiteral("...") + QString(50, QChar(0x130)) + QStringLiteral("Target") + QString(50, QChar(0x130)) +
             QStringLiteral("...")},
        {QStringLiteral("Visit İstanbul soon"), QStringLiteral("istanbul"), QStringLiteral("Visit İstanbul soon")},
        // text stored as UTF-8: characters of two, three and four bytes before the match
        {QString(30, QChar(0xE9)) + QString(30, QChar(0x4E2D)) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10) +
             QStringLiteral("Ärger") + filler,
         QStringLiteral("ärger"),
         QStringLiteral("...") + QString(30, QChar(0x4E2D)) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(10) +
             QStringLiteral("Ärger") + QString(50, QLatin1Char('x')) + QStringLiteral("...")},
        {QStringLiteral("中文笔记里的关键词在这里"), QStringLiteral("关键词"), QStringLiteral("中文笔记里的关键词在这里")},
        // text whose folding changes only A to Z, searched without a folded copy: capitals in the
        // text and in the query, beside Chinese, and a match in the last bytes of a long text
        {QStringLiteral("会议 Notes about 关键Word 在这里"), QStringLiteral("关键WORD"),
         QStringLiteral("会议 Notes about 关键Word 在这里")},
        {filler + QStringLiteral("The End Word"), QStringLiteral("end word"),
         QStringLiteral("...") + QString(46, QLatin1Char('x')) + QStringLiteral("The End Word")},
        {QStringLiteral("Xx ") + filler + QStringLiteral(" @Mention[1] "), QStringLiteral("@mention[1]"),
         QStringLiteral("...") + QString(49, QLatin1Char('x')) + QStringLiteral(" @Mention[1]")},
    };
    for (const Case& c : cases) {
        SearchMap map;
        map.insert(QStringLiteral("n"), SearchIndexEntry(1, QStringLiteral("t"), c.text));
        const std::vector<SearchResult> hits = SearchIndexBuilder().search(map, c.query, 5);
        ASSERT_EQ(hits.size(), 1u) << c.query.toStdString();
        EXPECT_EQ(hits[0].snippet.value_or(QString()), c.snippet);
    }
    // An empty text matches nothing; its title still does.
    SearchMap empty;
    empty.insert(QStringLiteral("e"), SearchIndexEntry(1, QStringLiteral("Empty Note"), QString()));
    const std::vector<SearchResult> hits = SearchIndexBuilder().search(empty, QStringLiteral("empty"), 5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_FALSE(hits[0].contentMatch);
    EXPECT_FALSE(hits[0].snippet);
    EXPECT_TRUE(SearchIndexBuilder().search(empty, QStringLiteral("x"), 5).empty());
}

// The search of text that folding changes only in A to Z finds what folding the text and
// looking for the bytes finds, at the same place.
TEST(SearchFolding, IgnoringAsciiCaseFindsWhatTheFoldedCopyFinds) {
    std::mt19937 rng(11);
    const QString alphabet = QStringLiteral("aAbB[{@`zZ 字é");
    for (int round = 0; round < 3000; ++round) {
        QString hay, needle;
        const int hayLen = int(rng() % 70), needleLen = 1 + int(rng() % 4);
        for (int i = 0; i < hayLen; ++i) hay += alphabet.at(int(rng() % alphabet.size()));
        for (int i = 0; i < needleLen; ++i) needle += alphabet.at(int(rng() % alphabet.size()));
        const QByteArray q = foldForSearch(needle).toUtf8();
        ASSERT_EQ(findIgnoringAsciiCase(hay.toUtf8(), q), foldForSearch(hay).toUtf8().indexOf(q))
            << hay.toStdString() << " / " << needle.toStdString();
    }
    EXPECT_EQ(findIgnoringAsciiCase("abc", ""), 0);
    EXPECT_EQ(findIgnoringAsciiCase("ab", "abc"), -1);
}

// Texts are held deflated past a few dozen bytes, with the headings in the same block: each
// reads back as given on either side of that size, also texts that deflate to no less.
TEST(SearchIndexBuilder, TextsHeldPackedReadBackAsGiven) {
    std::mt19937 rng(5);
    QString noise;  // printable bytes that do not deflate smaller
    for (int i = 0; i < 60; ++i) noise += QChar(u'!' + char16_t(rng() % 90));
    const QString words = QStringLiteral("garden ledger harbor quiet copper meadow ").repeated(12);
    const QStringList texts = {QString(), QStringLiteral("abc"), QString(47, QLatin1Char('a')),
                               QString(48, QLatin1Char('a')), noise, words,
                               words + QStringLiteral("see [[Other note]] 中文笔记 İstanbul Ärger")};
    const QStringList headings = {QStringLiteral("Plan"), QStringLiteral("garden ledger"), QStringLiteral("第一章")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        const SearchIndexEntry e(1, QStringLiteral("Plan"), text, headings);
        EXPECT_EQ(e.plainText(), text);
        EXPECT_EQ(e.plainTextUtf8(), text.toUtf8());
        EXPECT_EQ(e.headings(), headings);
        EXPECT_EQ(e.textHoldsLinkOpen(), text.contains(QLatin1String("[[")));
        const SearchIndexEntry back = SearchIndexEntry::fromJson(e.toJson(QStringLiteral("n")));
        EXPECT_EQ(back, e);
        EXPECT_EQ(back.plainText(), text);
        EXPECT_FALSE(e == SearchIndexEntry(1, QStringLiteral("Plan"), text + QLatin1Char('.'), headings));
    }
}

// Texts not indexed are scanned, on several threads when there are many: the hits of a map of
// many notes come in the map's order, each with its own snippet, as a plain scan finds them.
TEST(SearchIndexBuilder, HitsOfAManySliceMapComeInTheMapsOrder) {
    SearchMap map;
    QStringList expected;
    for (int i = 0; i < 2600; ++i) {
        const QString id = QStringLiteral("n%1").arg((i * 7919) % 2600);  // not in the ids' own order
        const QString text = QStringLiteral("meadow copper harbor ").repeated(6) + QStringLiteral("mark%1 end").arg(i % 13);
        map.insert(id, SearchIndexEntry(1, QStringLiteral("Note %1").arg(i), text));
        if (i % 13 == 5) expected << id;
    }
    const std::vector<SearchResult> hits = SearchIndexBuilder().search(map, QStringLiteral("MARK5 "), 5000);
    QStringList order;
    for (const SearchResult& r : hits) {
        order << r.noteId;
        EXPECT_EQ(r.snippet.value_or(QString()), QStringLiteral("... harbor meadow copper harbor meadow copper harbor mark5 end"));
    }
    EXPECT_EQ(order, expected);
}
