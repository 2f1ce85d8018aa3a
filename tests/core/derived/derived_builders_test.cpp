#include "core/derived/backlinks_builder.h"
#include "core/derived/resource_index_builder.h"
#include "core/derived/tag_index_builder.h"
#include "derived_test_docs.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

json::Object obj(const char* text) { return json::parse(QString::fromUtf8(text)).as_object(); }

}  // namespace

TEST(TagIndexBuilder, AssignmentsWinOverTheOlderTagList) {
    const json::Object withAssignment = obj(
        R"({"assignments":[{"tag_id":"X","kind":"dynamic","confirmed":false,"confidence":1},{"tag_id":""},7],
            "tag_ids":["Y"]})");
    std::vector<FiledTagEntry> e = TagIndexBuilder().buildForNote(NoteTagData{"n", 5, &withAssignment});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], (FiledTagEntry{"X", TagIndexEntry{"n", 5, false, 1.0}}));

    const json::Object legacy = obj(R"({"assignments":[],"tag_ids":["Y", 3, ""]})");
    e = TagIndexBuilder().buildForNote(NoteTagData{"n", 5, &legacy});
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], (FiledTagEntry{"Y", TagIndexEntry{"n", 5, true, std::nullopt}}));

    for (const char* bad : {R"({"assignments":{}})", R"({"assignments":[{"tag_id":1}]})",
                            R"({"assignments":[{"tag_id":"a","confirmed":"yes"}]})", R"({"tag_ids":"a"})"}) {
        const json::Object tags = obj(bad);
        EXPECT_THROW(TagIndexBuilder().buildForNote(NoteTagData{"n", 5, &tags}), TypeError) << bad;
    }
}

TEST(TagIndexBuilder, UpdateAndRemoveKeepOrderAndDropEmptyKeys) {
    TagMap map;
    const json::Object ab = obj(R"({"tag_ids":["a","b"]})");
    const json::Object b = obj(R"({"tag_ids":["b"]})");
    const json::Object c = obj(R"({"tag_ids":["c"]})");
    TagIndexBuilder builder;
    builder.updateNoteInIndex(map, NoteTagData{"n1", 1, &ab});
    builder.updateNoteInIndex(map, NoteTagData{"n2", 1, &b});
    builder.updateNoteInIndex(map, NoteTagData{"n1", 2, &c});  // n1 moves from a,b to c
    EXPECT_EQ(map.keys(), (std::vector<QString>{"b", "c"}));
    EXPECT_EQ(map.find("b")->size(), 1u);
    builder.removeNoteFromIndex(map, "n2");
    EXPECT_EQ(map.keys(), (std::vector<QString>{"c"}));
}

TEST(ResourceIndexBuilder, UsesFirstThenDeclarations) {
    json::Object image = block("b1", "image");
    image["attrs"] = obj(R"({"resource_id":"r1"})");
    json::Object again = block("b2", "image");
    again["attrs"] = obj(R"({"resource_id":"r1"})");
    json::Object file = block("b3", "file");
    file["attrs"] = obj(R"({"resource_id":"r2"})");
    json::Object noId = block("b4", "image");
    DocSpec spec;
    spec.extraBlocks = {image, again, file, noId};
    const json::Object doc = indexDoc(spec);
    const json::Object declared = obj(R"({"images":{"r1":{},"r3":{}},"files":{"r4":null}})");
    const std::vector<ResourceIndexEntry> e =
        ResourceIndexBuilder().buildForNote(NoteResourceData{"n", 9, &declared, indexdoc::blocks(doc)});
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], (ResourceIndexEntry{"n", 9, "r1", "image", QStringLiteral("b1")}));
    EXPECT_EQ(e[1], (ResourceIndexEntry{"n", 9, "r2", "file", QStringLiteral("b3")}));
    EXPECT_EQ(e[2], (ResourceIndexEntry{"n", 9, "r3", "image", std::nullopt}));
    EXPECT_EQ(e[3], (ResourceIndexEntry{"n", 9, "r4", "file", std::nullopt}));
}

TEST(BacklinksBuilder, DeclaredReferences) {
    const json::Object refs = obj(R"({"declared":{
        "r1":{"target":{"note_id":"B","block_id":"blk"},"mode":"reference","context":"see B"},
        "r2":{"target":{"note_id":"B"}},
        "r3":{"target":{}},
        "r4":null,
        "self":{"target":{"note_id":"A"}}}})");
    const std::vector<BacklinkIndexEntry> e = BacklinksBuilder().buildForNote(NoteRefData{"A", 3, &refs});
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0], (BacklinkIndexEntry{"A", 3, "B", QStringLiteral("blk"), "r1", QStringLiteral("see B")}));
    EXPECT_EQ(e[1], (BacklinkIndexEntry{"A", 3, "B", std::nullopt, "r2", std::nullopt}));
    EXPECT_EQ(e[2].targetNoteId, QStringLiteral("A"));  // a note may link to itself

    for (const char* bad : {R"({"declared":[]})", R"({"declared":{"r":"x"}})", R"({"declared":{"r":{"target":"B"}}})",
                            R"({"declared":{"r":{"target":{"note_id":"B"},"mode":1}}})"}) {
        const json::Object r = obj(bad);
        EXPECT_THROW(BacklinksBuilder().buildForNote(NoteRefData{"A", 3, &r}), TypeError) << bad;
    }
}
