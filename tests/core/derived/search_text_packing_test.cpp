#include "core/derived/derived_index_load.h"
#include "core/derived/search_index_builder.h"
#include "core/derived/search_text_packing.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <random>

using namespace skerrow;

namespace {

const char* const kWords[] = {"garden", "ledger", "harbor", "quiet",  "copper", "meadow", "signal", "window",
                              "thread", "orchard", "lantern", "river", "paper", "engine", "winter", "summit"};

QString wordsOf(std::mt19937& rng, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString::fromLatin1(kWords[rng() % std::size(kWords)]);
    return out.join(QLatin1Char(' '));
}

// Notes of every shape the search meets: vault-like prose, text that folds only in A to Z,
// text whose folding is copied (Turkish dotted I, Greek, CJK), headings equal to the title and
// not, short texts held as they are, and an empty one.
SearchMap fixture() {
    std::mt19937 rng(7);
    SearchMap map;
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("n%1").arg((i * 37) % 300);
        const QString title = QStringLiteral("Note %1 %2").arg(i).arg(wordsOf(rng, 2));
        QString text = wordsOf(rng, 20 + int(rng() % 200));
        QStringList headings = {title, wordsOf(rng, 3)};
        switch (i % 6) {
            case 1: text = text.toUpper() + QStringLiteral(" Marker%1").arg(i % 5); break;
            case 2: text += QStringLiteral(" İSTANBUL ΣΟΦΙΑ 第%1章 笔记").arg(i % 7); break;
            case 3: text = QStringLiteral("tiny %1").arg(i); break;
            case 4: headings << QStringLiteral("第一章 Ärger"); break;
            case 5: if (i % 30 == 5) text.clear(); break;
            default: break;
        }
        map.insert(id, SearchIndexEntry(i, title, text, headings));
    }
    return map;
}

// What a search shows: ids, scores, flags and snippets in order.
QStringList shown(const std::vector<SearchResult>& results) {
    QStringList out;
    for (const SearchResult& r : results)
        out << QStringLiteral("%1|%2|%3%4|%5")
                   .arg(r.noteId)
                   .arg(r.score)
                   .arg(int(r.titleMatch))
                   .arg(int(r.contentMatch))
                   .arg(r.snippet.value_or(QStringLiteral("-")));
    return out;
}

const QStringList kQueries = {QStringLiteral("garden"), QStringLiteral("LEDGER harbor"), QStringLiteral("marker3"),
                              QStringLiteral("istanbul"), QStringLiteral("σοφια"), QStringLiteral("第3章"),
                              QStringLiteral("笔记"), QStringLiteral("tiny 33"), QStringLiteral("note 42"),
                              QStringLiteral("ärger"), QStringLiteral("no such words"), QStringLiteral("r")};

}  // namespace

// Packing a map against a dictionary of its own texts changes what it holds, not what a search
// finds: every query of the table gives the same hits, scores and snippets, and every entry
// reads back its text and headings.
TEST(SearchTextPacking, APackedTogetherMapFindsWhatEachPackedAloneFinds) {
    const SearchMap alone = fixture();
    SearchMap together = alone;
    SearchIndexBuilder::packTogether(together);
    const std::shared_ptr<const SearchTextDictionary> dictionary = SearchIndexBuilder::dictionaryOf(together);
    ASSERT_TRUE(dictionary);
    EXPECT_FALSE(SearchIndexBuilder::dictionaryOf(alone));
    EXPECT_LE(dictionary->bytes().size(), SearchTextDictionary::kMaxBytes);
    for (const QString& q : kQueries) {
        SCOPED_TRACE(q.toStdString());
        const QStringList expected = shown(SearchIndexBuilder().search(alone, q, 1000));
        EXPECT_EQ(shown(SearchIndexBuilder().search(together, q, 1000)), expected);
    }
    EXPECT_FALSE(shown(SearchIndexBuilder().search(alone, QStringLiteral("istanbul"), 1000)).isEmpty());
    for (const auto& [id, entry] : together) {
        const SearchIndexEntry& before = *alone.find(id);
        EXPECT_EQ(entry.dictionary(), dictionary);
        EXPECT_EQ(entry.plainText(), before.plainText());
        EXPECT_EQ(entry.headings(), before.headings());
        EXPECT_EQ(entry.toJson(id), before.toJson(id));
        EXPECT_EQ(entry, before);
    }
}

// A stored index loads packed against a dictionary of its texts, and is written back as it was
// stored; a note updated afterwards is packed against the same dictionary and found as before.
TEST(SearchTextPacking, ALoadedIndexIsWrittenAsStoredAndTakesUpdatesOnItsDictionary) {
    const DerivedIndex stored({}, {}, {}, fixture(), 5, DerivedIndex::kVersion);
    const json::Object json = stored.toJson();
    DerivedIndex loaded = derivedIndexFromJson(json, {});
    ASSERT_TRUE(SearchIndexBuilder::dictionaryOf(loaded.search));
    EXPECT_EQ(loaded.toJson(), json);
    for (const QString& q : kQueries)
        EXPECT_EQ(shown(SearchIndexBuilder().search(loaded.search, q, 1000)),
                  shown(SearchIndexBuilder().search(stored.search, q, 1000)))
            << q.toStdString();

    const SearchIndexEntry added(9, QStringLiteral("Added"),
                                 QStringLiteral("an added note about the harbor lantern İzmir ").repeated(3));
    SearchMap alone;
    alone.insert(QStringLiteral("new"), added);
    SearchIndexEntry joining = added;
    SearchIndexBuilder::packLike(loaded.search, joining);
    EXPECT_EQ(joining.dictionary(), SearchIndexBuilder::dictionaryOf(loaded.search));
    loaded.search.insert(QStringLiteral("new"), joining);
    const QStringList hits = shown(SearchIndexBuilder().search(loaded.search, QStringLiteral("İZMIR"), 5));
    EXPECT_EQ(hits, shown(SearchIndexBuilder().search(alone, QStringLiteral("İZMIR"), 5)));
    EXPECT_EQ(hits.size(), 1);
}

// The packed form on its own: texts of every length read back whole or cut at a limit, against
// a dictionary or none; bytes that are no such stream, or read with another dictionary, give no
// text rather than a wrong one or a crash.
TEST(SearchTextPacking, PackedBytesReadBackOnlyWithTheirDictionary) {
    std::mt19937 rng(3);
    std::vector<QByteArray> samples;
    for (int i = 0; i < 80; ++i) samples.push_back(wordsOf(rng, 60).toUtf8());
    const std::vector<QByteArrayView> views(samples.begin(), samples.end());
    const auto dictionary = SearchTextDictionary::sample(views);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(dictionary->bytes().size(), SearchTextDictionary::kMaxBytes);
    const QByteArray other = QByteArrayLiteral("quite other words entirely, zebra yak ").repeated(40);
    const auto otherDictionary = SearchTextDictionary::sample(std::vector<QByteArrayView>(20, QByteArrayView(other)));
    ASSERT_TRUE(otherDictionary);

    const QByteArray prose = wordsOf(rng, 400).toUtf8();
    const QByteArray cjk = QStringLiteral("中文笔记的第一章，关于花园和港口。").repeated(30).toUtf8();
    for (const auto& dict : {std::shared_ptr<const SearchTextDictionary>(), dictionary}) {
        SearchTextPacker packer(dict);
        for (const QByteArray& bytes : {prose, cjk, prose.first(60)}) {
            const QByteArray packed = packer.pack(bytes);
            ASSERT_FALSE(packed.isEmpty());
            EXPECT_EQ(searchpack::unpack(packed, dict.get()), bytes);
            EXPECT_EQ(searchpack::unpack(packed, dict.get(), 17), bytes.first(17));
            EXPECT_EQ(searchpack::unpack(packed, dict.get(), bytes.size() + 100), bytes);
            EXPECT_TRUE(searchpack::unpack(packed.first(packed.size() / 2), dict.get()).isEmpty());
        }
        // Bytes that do not get smaller are not packed.
        QByteArray noise;
        for (int i = 0; i < 64; ++i) noise.append(char(rng()));
        EXPECT_TRUE(packer.pack(noise).isEmpty());
    }
    SearchTextPacker packer(dictionary);
    const QByteArray packed = packer.pack(prose);
    EXPECT_TRUE(searchpack::unpack(packed, nullptr).isEmpty());
    EXPECT_NE(searchpack::unpack(packed, otherDictionary.get()), prose);
    EXPECT_TRUE(searchpack::unpack(QByteArrayLiteral("\xff\xff\xff\xff\xff\xff"), nullptr).isEmpty());
    EXPECT_TRUE(searchpack::unpack(QByteArray(), dictionary.get()).isEmpty());
    // Too little text makes no dictionary.
    EXPECT_FALSE(SearchTextDictionary::sample({QByteArrayView("a short note"), QByteArrayView("another")}));
    EXPECT_FALSE(SearchTextDictionary::sample({}));
}

// A loaded index keeps its packed texts in its dictionary's blocks, one large text in a block of
// its own among the small ones: an entry copied out reads back its text and headings after the
// stored form, the index and every other entry are gone, and a note changed later packs alone,
// adding nothing to the blocks.
TEST(SearchTextPacking, ALoadedIndexsTextsLiveInItsDictionaryAsLongAsAnEntryHoldsIt) {
    std::mt19937 rng(11);
    SearchMap stored = fixture();
    // Letters at random deflate to more than an eighth of a block.
    QString large;
    for (int i = 0; i < 400'000; ++i) large += QChar(u'a' + char16_t(rng() % 26));
    const QString largeId = QStringLiteral("large");
    stored.insert(largeId, SearchIndexEntry(1, QStringLiteral("Large"), large, {QStringLiteral("Part")}));
    const QString lastId = QStringLiteral("n299");
    const SearchIndexEntry lastStored = *stored.find(lastId);

    std::optional<SearchIndexEntry> large_copy, last_copy;
    std::shared_ptr<const SearchTextDictionary> dictionary;
    {
        std::optional<json::Object> json = DerivedIndex({}, {}, {}, stored, 5, DerivedIndex::kVersion).toJson();
        DerivedIndex loaded = derivedIndexFromJson(*json, {});
        json.reset();
        dictionary = SearchIndexBuilder::dictionaryOf(loaded.search);
        ASSERT_TRUE(dictionary);
        qsizetype held = 0;
        for (const auto& [id, entry] : loaded.search) held += entry.dictionary() == dictionary ? entry.heldBytes() : 0;
        EXPECT_GT(dictionary->keptBytes(), held / 2);
        EXPECT_LE(dictionary->keptBytes(), held);
        EXPECT_GE(dictionary->blockBytes(), dictionary->keptBytes());

        const qsizetype keptBefore = dictionary->keptBytes();
        SearchIndexEntry changed(99, QStringLiteral("Changed"), wordsOf(rng, 300));
        SearchIndexBuilder::packLike(loaded.search, changed);
        ASSERT_EQ(changed.dictionary(), dictionary);
        loaded.search.insert(QStringLiteral("n3"), changed);
        EXPECT_EQ(dictionary->keptBytes(), keptBefore);

        large_copy = *loaded.search.find(largeId);
        last_copy = *loaded.search.find(lastId);
    }
    dictionary.reset();
    EXPECT_EQ(large_copy->plainText(), large);
    EXPECT_EQ(large_copy->headings(), QStringList{QStringLiteral("Part")});
    EXPECT_EQ(last_copy->plainText(), lastStored.plainText());
    EXPECT_EQ(last_copy->headings(), lastStored.headings());
    EXPECT_EQ(*last_copy, lastStored);
}
