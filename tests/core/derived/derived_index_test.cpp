#include "core/derived/derived_index.h"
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
    tags["t1"] = {TagIndexEntry{"A", 5, "t1", true, std::nullopt}, TagIndexEntry{"A", 5, "t1", false, 0.5}};
    tags["t2"] = {TagIndexEntry{"C", 6, "t2", true, std::nullopt}, TagIndexEntry{"A", 5, "t2", true, std::nullopt}};
    SearchMap search;
    search.insert("A", SearchIndexEntry("A", 5, "Alpha", "text", {"H1"}));
    search.insert("C", SearchIndexEntry("C", 6, "Gamma", ""));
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

TEST(DerivedIndex, ReadingTakesDefaultsAndRefusesWrongTypes) {
    const DerivedIndex bare = DerivedIndex::fromJson(json::parseObject(QStringLiteral(
        R"({"backlinks":null,"search":{"n":{"headings":[1,"x"],"updated_at":null}},"tags":{"t":[{}]}})")));
    EXPECT_EQ(bare.version, 1);
    EXPECT_EQ(bare.builtAt, 0);
    EXPECT_EQ(bare.search.find("n")->headings(), (QStringList{"1", "x"}));
    EXPECT_EQ(bare.tags.find("t")->at(0), (TagIndexEntry{"", 0, "", true, std::nullopt}));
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
