#include "core/sync/tag_graph_merge.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

json::Object obj(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

}  // namespace

// Every row of the per-tag rule, one tag id per row.
TEST(TagGraphMerge, DecidesEachTagAndCountsHow) {
    const json::Object base = obj(R"({"tags":{
        "delR":{"n":"b"},"delRedited":{"n":"b"},"delL":{"n":"b"},"same":{"n":"s"},
        "onlyR":{"n":"b"},"onlyL":{"n":"b"},"bothNewerR":{"n":"b"},"bothTie":{"n":"b"}}})");
    const json::Object local = obj(R"({"tags":{
        "delR":{"n":"b"},"delRedited":{"n":"L"},"newL":{"n":"l"},"same":{"n":"s"},
        "onlyR":{"n":"b"},"onlyL":{"n":"L"},"bothNewerR":{"n":"L","last_used_at":5},
        "bothTie":{"n":"L","created_at":7},"noBase":{"n":"L","deleted_at":9}}})");
    const json::Object remote = obj(R"({"tags":{
        "delL":{"n":"R"},"newR":{"n":"r"},"same":{"n":"s"},
        "onlyR":{"n":"R"},"onlyL":{"n":"b"},"bothNewerR":{"n":"R","created_at":6},
        "bothTie":{"n":"R","last_used_at":7.8},"noBase":{"n":"R","last_used_at":3}}})");
    const TagGraphMergeResult r = tagGraphMerge(&base, local, remote);
    ASSERT_TRUE(r.ok()) << r.typeError.toStdString();
    EXPECT_EQ(r.mergedJson,
              R"({"version":3,"tags":{"newL":{"n":"l"},"same":{"n":"s"},"onlyR":{"n":"R"},"onlyL":{"n":"L"},)"
              R"("bothNewerR":{"n":"R","created_at":6},"bothTie":{"n":"L","created_at":7},)"
              R"("noBase":{"n":"L","deleted_at":9},"newR":{"n":"r"}},"inference_version":1})");
    EXPECT_EQ(r.autoResolved, 5);  // delR, delRedited, delL, onlyR, onlyL
    EXPECT_EQ(r.lwwResolved, 3);   // bothNewerR, bothTie (equal times keep local), noBase
    EXPECT_EQ(r.added, 2);         // newL, newR
}

TEST(TagGraphMerge, WithoutBaseNothingIsDeleted) {
    const json::Object local = obj(R"({"tags":{"a":{"n":1},"c":{"n":1,"last_used_at":1}}})");
    const json::Object remote = obj(R"({"tags":{"b":{"n":2},"c":{"n":2,"last_used_at":2}}})");
    const TagGraphMergeResult r = tagGraphMerge(nullptr, local, remote);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.mergedJson,
              R"({"version":3,"tags":{"a":{"n":1},"c":{"n":2,"last_used_at":2},"b":{"n":2}},"inference_version":1})");
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.lwwResolved, 1);
    EXPECT_EQ(r.autoResolved, 0);
}

TEST(TagGraphMerge, EdgeListsUniteAndSuppressedEdgesKeepTheLargerCount) {
    const json::Object local =
        obj(R"({"tags":{},"blocked_edges":["a>b","c>d",4],"suppressed_edges":{"x":3,"y":5,"z":1.9},
                "allowed_super_parents":["p"],"other":1})");
    const json::Object remote = obj(R"({"tags":{},"blocked_edges":["e>f","a>b"],"suppressed_edges":{"x":5,"y":3,"w":2},
                                        "allowed_super_parents":["q","p"]})");
    const TagGraphMergeResult r = tagGraphMerge(nullptr, local, remote);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.mergedJson, R"({"version":3,"tags":{},"blocked_edges":["a>b","c>d","e>f"],)"
                            R"("suppressed_edges":{"x":5,"y":5,"z":1,"w":2},"allowed_super_parents":["p","q"],)"
                            R"("inference_version":1})");

    // Empty lists and maps are left out, as the tag graph writes them.
    const json::Object empty =
        obj(R"({"tags":{},"blocked_edges":[],"suppressed_edges":{},"allowed_super_parents":[]})");
    EXPECT_EQ(tagGraphMerge(&empty, empty, empty).mergedJson, R"({"version":3,"tags":{},"inference_version":1})");
}

TEST(TagGraphMerge, WrongTypesAreAResultNamingTheField) {
    const json::Object good = obj(R"({"tags":{"a":{"n":1}}})");
    const struct {
        const char* file;
        const char* field;
    } cases[] = {
        {R"({"tags":[]})", "tags"},
        {R"({"suppressed_edges":[]})", "suppressed_edges"},
        {R"({"suppressed_edges":{"x":"3"}})", "suppressed_edges value"},
        {R"({"blocked_edges":"a"})", "blocked_edges"},
        {R"({"allowed_super_parents":{}})", "allowed_super_parents"},
        {R"({"tags":{"a":{"n":2,"created_at":"today"}}})", "created_at"},
    };
    for (const auto& c : cases) {
        const json::Object bad = obj(c.file);
        for (const TagGraphMergeResult& r : {tagGraphMerge(nullptr, bad, good), tagGraphMerge(nullptr, good, bad)}) {
            EXPECT_FALSE(r.ok()) << c.file;
            EXPECT_EQ(r.typeError, c.field) << c.file;
            EXPECT_TRUE(r.mergedJson.isEmpty()) << c.file;
        }
    }
    // A tag value that is not an object counts as an empty tag.
    const json::Object odd = obj(R"({"tags":{"a":5}})");
    EXPECT_EQ(tagGraphMerge(nullptr, odd, odd).mergedJson, R"({"version":3,"tags":{"a":{}},"inference_version":1})");
}

TEST(TagStylesMerge, TakesTheSideThatChangedAndRemoteOtherwise) {
    const json::Object base = obj(R"({"onlyR":{"c":1},"onlyL":{"c":1},"both":{"c":1},"delL":{"c":1}})");
    const json::Object local = obj(R"({"onlyR":{"c":1},"onlyL":{"c":2},"both":{"c":2},"same":{"c":7},"newL":{"c":3}})");
    const json::Object remote =
        obj(R"({"onlyR":{"c":9},"onlyL":{"c":1},"both":{"c":9},"same":{"c":7},"delL":{"c":1},"newR":{"c":4}})");
    EXPECT_EQ(
        tagStylesMerge(&base, local, remote),
        R"({"onlyR":{"c":9},"onlyL":{"c":2},"both":{"c":9},"same":{"c":7},"newL":{"c":3},"delL":{"c":1},"newR":{"c":4}})");
    // Without a base every difference goes to the remote side.
    EXPECT_EQ(
        tagStylesMerge(nullptr, local, remote),
        R"({"onlyR":{"c":9},"onlyL":{"c":1},"both":{"c":9},"same":{"c":7},"newL":{"c":3},"delL":{"c":1},"newR":{"c":4}})");
}
