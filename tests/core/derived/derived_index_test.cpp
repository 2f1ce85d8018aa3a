#include "core/derived/derived_index.h"
#include "core/derived/derived_index_load.h"
#include "qstring_printer.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

DerivedIndex sample() {
    BacklinkMap links;
    links["B"] = {BacklinkIndexEntry{"A", 5, "B", std::nullopt, "r1", QStringLiteral("ctx")},
                  BacklinkIndexEntry{"A", 5, "B", QStringLiteral("blk"), "r2", std::nullopt}};
    links["A"] = {BacklinkIndexEntry{"C", 6, "A", std::nullopt, "canvas_n1", std::nullopt}};
    ResourceMap resources;
    resources["r"] = {ResourceIndexEntry{"A", 5, "r", "image", QStringLiteral("b1")}};
    TagMap tags;
    tags["t1"] = {TagIndexEntry{"A", 5, true, std::nullopt}, TagIndexEntry{"A", 5, false, 0.5}};
    tags["t2"] = {TagIndexEntry{"C", 6, true, std::nullopt}, TagIndexEntry{"A", 5, true, std::nullopt}};
    SearchMap search;
    search.insert("A", SearchIndexEntry(5, "Alpha", "text", {"H1"}));
    search.insert("C", SearchIndexEntry(6, "Gamma", ""));
    return DerivedIndex(std::move(links), std::move(resources), std::move(tags), std::move(search), 1234);
}

}  // namespace

TEST(DerivedIndex, JsonFormKeepsKeyOrderAndLeavesOutAbsentValues) {
    const QString text = json::write(sample().toJson());
    EXPECT_EQ(text,
              QStringLiteral(
                  R"({"version":1,"built_at":1234,"backlinks":{"B":[{"note_id":"A","updated_at":5,"target_note_id":"B",)"
                  R"("ref_id":"r1","context":"ctx"},{"note_id":"A","updated_at":5,"target_note_id":"B","target_block_id":"blk",)"
                  R"("ref_id":"r2"}],"A":[{"note_id":"C","updated_at":6,"target_note_id":"A","ref_id":"canvas_n1"}]},)"
                  R"("resources":{"r":[{"note_id":"A","updated_at":5,"resource_id":"r","resource_type":"image","block_id":"b1"}]},)"
                  R"("tags":{"t1":[{"note_id":"A","updated_at":5,"tag_id":"t1","is_static":true},{"note_id":"A",)"
                  R"("updated_at":5,"tag_id":"t1","is_static":false,"confidence":0.5}],"t2":[{"note_id":"C","updated_at":6,)"
                  R"("tag_id":"t2","is_static":true},{"note_id":"A","updated_at":5,"tag_id":"t2","is_static":true}]},)"
                  R"("search":{"A":{"note_id":"A","updated_at":5,"title":"Alpha","plain_text":"text","headings":["H1"]},)"
                  R"("C":{"note_id":"C","updated_at":6,"title":"Gamma","plain_text":""}}})"));
    const DerivedIndex back = DerivedIndex::fromJson(json::parseObject(text));
    EXPECT_EQ(json::write(back.toJson()), text);
    EXPECT_EQ(back.search.find("A")->foldedTitle(), QStringLiteral("alpha"));
    EXPECT_EQ(json::write(back.stats()),
              QStringLiteral(R"({"backlink_targets":2,"backlink_entries":3,"resource_ids":1,"resource_entries":1,)"
                             R"("tag_ids":2,"tag_entries":4,"search_entries":2})"));
}

// A read index holds each id once: the same string wherever it is named, equal ids only.
TEST(DerivedIndex, ReadingSharesEachIdAmongTheEntriesThatNameIt) {
    const QString text = json::write(sample().toJson());
    const DerivedIndex back = DerivedIndex::fromJson(json::parseObject(text));
    EXPECT_EQ(json::write(back.toJson()), text);
    const auto same = [](const QString& a, const QString& b) { return a == b && a.constData() == b.constData(); };
    const QString& keyA = back.search.begin()->first;
    ASSERT_EQ(keyA, QStringLiteral("A"));
    const std::vector<TagIndexEntry>& t1 = *back.tags.find("t1");
    const std::vector<TagIndexEntry>& t2 = *back.tags.find("t2");
    EXPECT_TRUE(same(t1[0].noteId, keyA));
    EXPECT_TRUE(same(t1[1].noteId, keyA));
    EXPECT_TRUE(same(t2[1].noteId, keyA));
    EXPECT_EQ(t2[0].noteId, QStringLiteral("C"));
    EXPECT_TRUE(same(back.backlinks.find("B")->front().noteId, keyA));
    EXPECT_TRUE(same(back.resources.find("r")->front().noteId, keyA));
    EXPECT_EQ(back.backlinks.find("A")->front().noteId, QStringLiteral("C"));
}

// A heading that repeats the title is read as the title's string; others stay as written.
TEST(DerivedIndex, AHeadingEqualToTheTitleIsItsString) {
    const SearchIndexEntry e = SearchIndexEntry::fromJson(json::parseObject(QStringLiteral(
        R"({"note_id":"n","updated_at":1,"title":"Plan","plain_text":"x","headings":["Plan","plan",7]})")));
    ASSERT_EQ(e.headings(), (QStringList{QStringLiteral("Plan"), QStringLiteral("plan"), QStringLiteral("7")}));
    EXPECT_EQ(e.headings()[0].constData(), e.title().constData());
    EXPECT_NE(e.headings()[1].constData(), e.title().constData());
}

// Headings are held packed in one block; they read back as given, in order, through the
// index's JSON form too.
TEST(DerivedIndex, HeadingsReadBackAsGiven) {
    const QString longHeading = QString(QStringLiteral("长")).repeated(60) + QStringLiteral("end");  // 183 bytes
    const std::vector<QStringList> cases = {
        {},
        {QStringLiteral("Plan")},
        {QStringLiteral("Plan"), QStringLiteral("plan"), QStringLiteral("Plan")},
        {QStringLiteral("第一章 概述"), QStringLiteral("Café crème"), QStringLiteral("📌 Pins")},
        {QString(), QStringLiteral("Steps"), QString()},
        {longHeading, QStringLiteral("x")},
    };
    for (const QStringList& headings : cases) {
        SCOPED_TRACE(headings.join(QLatin1Char('|')).toStdString());
        const SearchIndexEntry e(1, QStringLiteral("Plan"), QStringLiteral("text"), headings);
        EXPECT_EQ(e.headings(), headings);
        const SearchIndexEntry back = SearchIndexEntry::fromJson(e.toJson(QStringLiteral("n")));
        EXPECT_EQ(back.headings(), headings);
        EXPECT_EQ(back, e);
        EXPECT_EQ(e.toJson(QStringLiteral("n")).contains("headings"), !headings.isEmpty());
    }
    const SearchIndexEntry a(1, QStringLiteral("T"), QString(), {QStringLiteral("A"), QStringLiteral("B")});
    const SearchIndexEntry b(1, QStringLiteral("T"), QString(), {QStringLiteral("AB")});
    EXPECT_FALSE(a == b);
}

// Read with the note index's texts, the entries hold those strings (ids, titles, and headings
// equal to them); texts it was not given are read as before.
TEST(DerivedIndex, ReadingWithTheVaultsTextsHoldsThoseStrings) {
    const QString text = QStringLiteral(
        R"({"search":{"A":{"note_id":"A","updated_at":5,"title":"Alpha","plain_text":"x","headings":["Steps","Alpha"]},)"
        R"("C":{"note_id":"C","updated_at":6,"title":"Gamma","plain_text":"","headings":["Steps"]}},)"
        R"("tags":{"t":[{"note_id":"A","updated_at":5,"tag_id":"t","is_static":true}]}})");
    // On the heap, as the note index's texts are.
    const QString idA = QString::fromUtf8("A"), titleA = QString::fromUtf8("Alpha");
    const DerivedIndex back = derivedIndexFromJson(json::parseObject(text), {idA, titleA, QStringLiteral("Other")});
    const auto same = [](const QString& a, const QString& b) { return a == b && a.constData() == b.constData(); };
    const SearchIndexEntry& a = *back.search.find("A");
    const SearchIndexEntry& c = *back.search.find("C");
    EXPECT_TRUE(same(back.search.begin()->first, idA));
    EXPECT_TRUE(same(a.title(), titleA));
    EXPECT_TRUE(same(a.headings()[1], titleA));
    EXPECT_TRUE(same(back.tags.find("t")->front().noteId, idA));
    EXPECT_EQ(a.headings()[0], c.headings()[0]);
    EXPECT_EQ(c.title(), QStringLiteral("Gamma"));
    // The same index as read without them.
    EXPECT_EQ(json::write(back.toJson()), json::write(DerivedIndex::fromJson(json::parseObject(text)).toJson()));
    // Counted as it reads: every note of the index, out of the notes it holds.
    std::atomic<int> reached{-1}, total{-1};
    const DerivedIndex counted = derivedIndexFromJson(json::parseObject(text), {}, &reached, &total);
    EXPECT_EQ(total.load(), 2);
    EXPECT_EQ(reached.load(), 2);
    EXPECT_EQ(counted.search.size(), 2);
}

TEST(DerivedIndex, ReadingTakesDefaultsAndRefusesWrongTypes) {
    const DerivedIndex bare = DerivedIndex::fromJson(json::parseObject(QStringLiteral(
        R"({"backlinks":null,"search":{"n":{"headings":[1,"x"],"updated_at":null}},"tags":{"t":[{}]}})")));
    EXPECT_EQ(bare.version, 1);
    EXPECT_EQ(bare.builtAt, 0);
    EXPECT_EQ(bare.search.find("n")->headings(), (QStringList{"1", "x"}));
    EXPECT_EQ(bare.tags.find("t")->at(0), (TagIndexEntry{"", 0, true, std::nullopt}));
    EXPECT_EQ(DerivedIndex::fromJson(json::parseObject(QStringLiteral(R"({"version":7})"))).version, 7);

    for (const char* bad : {R"({"backlinks":{"B":"x"}})", R"({"backlinks":[]})", R"({"resources":{"r":[5]}})",
                            R"({"search":{"n":[]}})", R"({"search":{"n":{"title":3}}})",
                            R"({"tags":{"t":[{"is_static":"yes"}]}})", R"({"tags":{"t":[{"confidence":"high"}]}})",
                            R"({"backlinks":{"B":[{"updated_at":1.5}]}})", R"({"built_at":"now"})"})
        EXPECT_THROW(DerivedIndex::fromJson(json::parseObject(QString::fromUtf8(bad))), TypeError) << bad;
}

TEST(DerivedIndex, LinkQueries) {
    DerivedIndex index = sample();
    EXPECT_EQ(index.getInDegree("B"), 2);  // two references from one note count twice
    EXPECT_EQ(index.getOutDegree("A"), 2);
    EXPECT_EQ(index.getOutDegree("C"), 1);
    EXPECT_TRUE(index.getBacklinksTo("nobody").empty());
    EXPECT_TRUE(index.getOutgoingLinksFrom("B").empty());
    EXPECT_EQ(index.getTagsForNote("A"), (QStringList{"t1", "t2"}));
    EXPECT_EQ(index.getTagsForNote("C"), (QStringList{"t2"}));
    EXPECT_TRUE(index.hasOutgoingCache());

    index.backlinks["D"].push_back(BacklinkIndexEntry{"A", 7, "D", std::nullopt, "r3", std::nullopt});
    index.dropOutgoingCache();
    ASSERT_EQ(index.getOutgoingLinksFrom("A").size(), 3u);
    EXPECT_EQ(index.getOutgoingLinksFrom("A")[2].targetNoteId, QStringLiteral("D"));
}
