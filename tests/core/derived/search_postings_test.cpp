#include "core/derived/derived_index.h"
#include "core/derived/derived_index_load.h"
#include "core/derived/search_folding.h"
#include "core/derived/search_index_builder.h"
#include "core/derived/search_postings.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <random>

using namespace skerrow;

namespace {

// Random texts of few letters (one to four bytes of UTF-8 each), so runs repeat and queries hit.
QString randomText(std::mt19937& rng, int length) {
    static const QString alphabet = QStringLiteral("ab c\n\u00e9\u4e2d\u6587\U0001F600");
    QString out;
    for (int i = 0; i < length; ++i) {
        const int at = int(rng() % alphabet.size());
        // The last letter is a surrogate pair: both units or neither.
        if (alphabet.at(at).isSurrogate()) out += alphabet.mid(at & ~1, 2);
        else out += alphabet.at(at);
    }
    return out;
}

// The notes found for a query are every note whose text holds it, and for a query of up to
// three bytes only those.
TEST(SearchPostings, FindsEveryNoteHoldingTheQuery) {
    std::mt19937 rng(3);
    std::vector<QByteArray> texts;
    for (int i = 0; i < 300; ++i) texts.push_back(randomText(rng, int(rng() % 40)).toUtf8());
    // Runs in more than half the notes (kept as the notes without them).
    for (int i = 0; i < 400; ++i) texts.push_back(("common " + randomText(rng, int(rng() % 20))).toUtf8());
    texts.push_back(QByteArray("a\0b", 3));
    const auto postings = SearchPostings::build(quint32(texts.size()), [&](quint32 i) { return texts[i]; });
    ASSERT_EQ(postings->count(), texts.size());
    std::vector<QByteArray> queries = {"a", "c", "ab", "b ", "\n", "abc", "a\0", QByteArray("\0", 1), "zz",
                                       "common", "mmo", "co", "n ", "common a", "on"};
    for (int i = 0; i < 300; ++i) {
        const QByteArray q = randomText(rng, 1 + int(rng() % 3)).toUtf8();
        queries.push_back(q.first(std::min<qsizetype>(q.size(), 1 + qsizetype(rng() % 7))));
    }
    for (const QByteArray& q : queries) {
        const SearchPostings::Found found = postings->find(q);
        EXPECT_EQ(found.exact, q.size() <= 3 && !q.contains('\0')) << q.toStdString();
        for (quint32 i = 0; i < texts.size(); ++i) {
            const bool holds = texts[i].contains(q);
            if (holds) {
                ASSERT_TRUE(found.holds(i)) << "note " << i << " query " << q.toHex().toStdString();
            }
            if (found.exact) {
                ASSERT_EQ(found.holds(i), holds) << "note " << i << " query " << q.toHex().toStdString();
            }
        }
    }
    // Nothing to index: nothing found, without fault.
    const auto none = SearchPostings::build(0, [](quint32) { return QByteArray(); });
    EXPECT_FALSE(none->find("abc").holds(0));
}

// The ranking a plain scan of the folded titles and texts gives: 31, 30, 11, 10, 1, ties in map order.
QStringList scanned(const SearchMap& map, const QString& query) {
    const QString q = foldForSearch(query);
    std::vector<std::pair<int, QString>> hits;
    for (const auto& [id, e] : map) {
        const bool title = foldForSearch(e.title()).contains(q);
        const bool text = foldForSearch(e.plainText()).contains(q);
        const int score = (title ? 10 : 0) + (text ? 1 : 0) + (foldForSearch(e.title()) == q ? 20 : 0);
        if (title || text) hits.emplace_back(score, id + QLatin1Char(':') + QString::number(score));
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (const auto& h : hits) out << h.second;
    return out;
}

QStringList listed(const std::vector<SearchResult>& hits) {
    QStringList out;
    for (const SearchResult& r : hits) out << r.noteId + QLatin1Char(':') + QString::number(r.score);
    return out;
}

const QString kFiller = QStringLiteral(
    "Meadow copper harbor ledger quiet summit lantern window orchard thread signal pocket paper. ");

// Notes in English, Chinese and both, with text long enough for the index to be packed against
// a dictionary and indexed; the block text "owner" / "ship" is one word cut by a block's end.
SearchMap fixture() {
    struct Note {
        const char* id;
        QString title;
        QString text;
    };
    const Note notes[] = {
        {"en", QStringLiteral("Ownership"), QStringLiteral("Ownership of the data stays with the user. ") + kFiller},
        {"split", QStringLiteral("Blocks"), kFiller + QStringLiteral("who is the owner\nship of blocks") + kFiller},
        {"zh", QStringLiteral("人工智能笔记"), QStringLiteral("人工智能的研究与应用。") + kFiller + QStringLiteral("机器学习")},
        {"mixed", QStringLiteral("AI 人工"), kFiller + QStringLiteral("the AI (人工智能) model, Ärger in İstanbul")},
        {"late", QStringLiteral("Late"), kFiller.repeated(40) + QStringLiteral("ownership at the very end")},
        {"title-only", QStringLiteral("the ownership"), QStringLiteral("nothing here but ") + kFiller},
        {"equal", QStringLiteral("THE"), kFiller},
        {"empty", QStringLiteral("Empty"), QString()},
        {"short", QStringLiteral("x"), QStringLiteral("a")},
    };
    SearchMap map;
    for (int copy = 0; copy < 3; ++copy)
        for (const Note& n : notes)
            map.insert(QString::fromLatin1(n.id) + QString::number(copy),
                       SearchIndexEntry(1, n.title, n.text + QString::number(copy)));
    return map;
}

const QStringList kQueries = {
    QStringLiteral("ownership"), QStringLiteral("OWNER"), QStringLiteral("the"), QStringLiteral("人工智能"),
    QStringLiteral("人"), QStringLiteral("智能的"), QStringLiteral("ai (人工"), QStringLiteral("a"),
    QStringLiteral("e"), QStringLiteral("ownership of"), QStringLiteral("owner\nship"), QStringLiteral("ärger"),
    QStringLiteral("istanbul"), QStringLiteral("at the very end1"), QStringLiteral("2"), QStringLiteral("zzz"),
    QStringLiteral("机器学习0"), QStringLiteral("x"), QStringLiteral("\u00e4"),
};

// Answered from the index, a search gives the hits of a plain scan in its ranking, and the same
// results (snippets included) as a search of the same texts that are not indexed.
TEST(SearchPostings, TheIndexedSearchGivesThePlainScansHits) {
    SearchMap indexed = fixture();
    SearchIndexBuilder::packTogether(indexed);
    ASSERT_TRUE(SearchIndexBuilder::dictionaryOf(indexed));
    ASSERT_TRUE(SearchIndexBuilder::dictionaryOf(indexed)->postings());
    const SearchMap plain = fixture();
    // Loaded from its stored form, the index is indexed too.
    const DerivedIndex loaded = derivedIndexFromJson(DerivedIndex({}, {}, {}, fixture()).toJson(), {});
    ASSERT_TRUE(SearchIndexBuilder::dictionaryOf(loaded.search)->postings());
    for (const QString& q : kQueries) {
        SCOPED_TRACE(q.toStdString());
        const std::vector<SearchResult> hits = SearchIndexBuilder().search(indexed, q, 1000);
        EXPECT_EQ(listed(hits), scanned(plain, q));
        EXPECT_EQ(hits, SearchIndexBuilder().search(plain, q, 1000));
        EXPECT_EQ(SearchIndexBuilder().search(loaded.search, q, 1000), hits);
        for (int limit : {1, 4}) {
            const std::vector<SearchResult> first = SearchIndexBuilder().search(indexed, q, limit);
            EXPECT_EQ(first, std::vector<SearchResult>(hits.begin(), hits.begin() + std::min<qsizetype>(limit, hits.size())));
        }
    }
    const std::vector<SearchResult> late = SearchIndexBuilder().search(indexed, QStringLiteral("at the very end1"), 5);
    ASSERT_EQ(late.size(), 1u);
    const QString text = kFiller.repeated(40) + QStringLiteral("ownership at the very end1");
    EXPECT_EQ(late[0].snippet.value_or(QString()), (QStringLiteral("...") + text.right(16 + 50)).simplified());
}

// Notes changed, added or removed after the index was built are found as the scan finds them:
// a changed note's old text in the postings finds nothing.
TEST(SearchPostings, NotesChangedSinceTheIndexWasBuiltAreFoundByTheirNewText) {
    SearchMap map = fixture();
    SearchIndexBuilder::packTogether(map);
    SearchIndexEntry changed(2, QStringLiteral("Ownership"), QStringLiteral("now about gardens and 花园"));
    SearchIndexBuilder::packLike(map, changed);
    map.insert(QStringLiteral("en0"), std::move(changed));
    SearchIndexEntry added(2, QStringLiteral("New"), QStringLiteral("ownership, newly written ") + kFiller);
    SearchIndexBuilder::packLike(map, added);
    map.insert(QStringLiteral("new"), std::move(added));
    map.remove(QStringLiteral("zh1"));
    map.remove(QStringLiteral("late0"));
    const SearchMap copy = map;  // as a save copies it
    for (const QString& q : kQueries + QStringList{QStringLiteral("花园"), QStringLiteral("gardens")}) {
        SCOPED_TRACE(q.toStdString());
        EXPECT_EQ(listed(SearchIndexBuilder().search(map, q, 1000)), scanned(map, q));
        EXPECT_EQ(SearchIndexBuilder().search(copy, q, 1000), SearchIndexBuilder().search(map, q, 1000));
    }
}

}  // namespace
