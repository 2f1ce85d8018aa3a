#include "core/sync/block_merge.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

constexpr qint64 kNow = 1'800'000'000'000;

json::Object obj(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

// A primary document with these blocks (JSON object text), root and times.
json::Object note(const char* blocks, const char* root, qint64 updatedAt, const char* extra = "") {
    return obj(QStringLiteral(
                   R"({"id":"n1","updated_at":%1,"doc":{"payload_kind":"blocks_v2_primary","root":%2,"blocks":%3}%4})")
                   .arg(updatedAt)
                   .arg(QString::fromUtf8(root), QString::fromUtf8(blocks), QString::fromUtf8(extra))
                   .toUtf8()
                   .constData());
}

QString text(const json::Value& v) { return json::write(v); }

const json::Object& mergedDoc(const BlockMergeResult& r) { return r.mergedDoc->at("doc").as_object(); }

}  // namespace

// Every row of the per-block rule at once, one block id per row.
TEST(BlockMerge, DecidesEachBlockByWhichSideChangedIt) {
    const json::Object base = note(
        R"({"same":{"t":"s"},"onlyL":{"t":"b"},"onlyR":{"t":"b"},"both":{"t":"b"},"alike":{"t":"b"},
            "delRkeepL":{"t":"b"},"delRchgL":{"t":"b"},"delLkeepR":{"t":"b"},"delLchgR":{"t":"b"},"gone":{"t":"b"}})",
        "[]", 1);
    const json::Object local = note(
        R"({"same":{"t":"s"},"onlyL":{"t":"L"},"onlyR":{"t":"b"},"both":{"t":"L"},"alike":{"t":"X"},
            "delRkeepL":{"t":"b"},"delRchgL":{"t":"L"},"newL":{"t":"n"},"noBaseDiff":{"t":"L"}})",
        "[]", 10);
    const json::Object remote = note(
        R"({"same":{"t":"s"},"onlyL":{"t":"b"},"onlyR":{"t":"R"},"both":{"t":"R"},"alike":{"t":"X"},
            "delLkeepR":{"t":"b"},"delLchgR":{"t":"R"},"newR":{"t":"m"},"noBaseDiff":{"t":"R"}})",
        "[]", 20);
    const BlockMergeResult r = blockLevelMerge(&base, local, remote, kNow);
    ASSERT_TRUE(r.mergedDoc) << blockMergeFailureName(r.failure);
    EXPECT_EQ(text(mergedDoc(r).at("blocks")),
              R"({"same":{"t":"s"},"onlyL":{"t":"L"},"onlyR":{"t":"R"},"both":{"t":"R"},"alike":{"t":"X"},)"
              R"("delRchgL":{"t":"L"},"newL":{"t":"n"},"noBaseDiff":{"t":"R"},"delLchgR":{"t":"R"},"newR":{"t":"m"}})");
    EXPECT_EQ(r.autoResolved, 4);      // onlyL, onlyR, delRchgL, delLchgR
    EXPECT_EQ(r.identicalChanges, 1);  // alike
    EXPECT_EQ(r.lwwResolved, 2);       // both, noBaseDiff
}

TEST(BlockMerge, DifferingBlocksGoToTheNewerDocumentAndEqualTimesToRemote) {
    const struct {
        const char* name;
        qint64 localTs;
        const char* localExtra;
        qint64 remoteTs;
        const char* winner;
    } cases[] = {
        {"local newer", 30, "", 20, "L"},
        {"remote newer", 10, "", 20, "R"},
        {"equal times", 20, "", 20, "R"},
        {"meta time counts", 10, R"(,"meta":{"updated_at":25.9})", 20, "L"},
    };
    for (const auto& c : cases) {
        const json::Object local = note(R"({"a":{"t":"L"}})", R"(["a"])", c.localTs, c.localExtra);
        const json::Object remote = note(R"({"a":{"t":"R"}})", R"(["a"])", c.remoteTs);
        const BlockMergeResult r = blockLevelMerge(nullptr, local, remote, kNow);
        ASSERT_TRUE(r.mergedDoc) << c.name;
        EXPECT_EQ(json::toQString(mergedDoc(r).at("blocks").at("a").at("t").as_string()), c.winner) << c.name;
        EXPECT_EQ(r.lwwResolved, 1) << c.name;
    }
}

TEST(BlockMerge, CanonicalTextSortsTopLevelKeysDropsIdAndKeepsNestedOrder) {
    EXPECT_EQ(canonicalBlockJson(obj(R"({"z":1,"id":"x","a":{"q":1,"b":2},"m":[2,1]})")),
              R"({"a":{"q":1,"b":2},"m":[2,1],"z":1})");
    // Code-unit order: a character above U+FFFF (surrogates) sorts before U+FFFD.
    EXPECT_EQ(canonicalBlockJson(obj("{\"\xEF\xBF\xBD\":1,\"\xF0\x9F\x98\x80\":2}")),
              "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBF\xBD\":1}");
    // A block that differs only in key order or its own id is unchanged; nested order counts.
    const json::Object base = note(R"({"a":{"id":"a","t":"x","k":1},"b":{"s":{"x":1,"y":2}}})", R"(["a","b"])", 1);
    const json::Object local = note(R"({"a":{"k":1,"t":"x","id":"other"},"b":{"s":{"y":2,"x":1}}})", R"(["a","b"])", 2);
    const BlockMergeResult r = blockLevelMerge(&base, local, base, kNow);
    ASSERT_TRUE(r.mergedDoc);
    EXPECT_EQ(r.autoResolved, 1);  // only "b" counts as changed here
    EXPECT_EQ(text(mergedDoc(r).at("blocks").at("b")), R"({"s":{"y":2,"x":1}})");
}

TEST(BlockMerge, RootOrderPlacesExtrasAfterTheirNearestEarlierNeighbour) {
    const struct {
        const char* name;
        const char* newerRoot;
        const char* olderRoot;
        const char* expected;
    } cases[] = {
        {"extra after its neighbour", R"(["a","b","c"])", R"(["a","x","b","c"])", R"(["a","x","b","c"])"},
        {"chain of extras", R"(["a","b"])", R"(["a","x","y","b"])", R"(["a","x","y","b"])"},
        {"two extras with one anchor", R"(["a","b"])", R"(["a","x","gone","y","b"])", R"(["a","x","y","b"])"},
        {"earlier ids gone: last", R"(["a","b"])", R"(["gone","x","a"])", R"(["a","b","x"])"},
        {"first in older list: last", R"(["a","b"])", R"(["x","a","b"])", R"(["a","b","x"])"},
        {"skips ids that are not merged", R"(["a","b"])", R"(["a","gone","x","b"])", R"(["a","x","b"])"},
        {"newer root filtered", R"(["a","gone","b"])", R"(["a","b"])", R"(["a","b"])"},
        {"child blocks stay out", R"(["a"])", R"(["a"])", R"(["a"])"},
    };
    const char* blocks = R"({"a":{},"b":{},"c":{},"x":{},"y":{},"child":{}})";
    for (const auto& c : cases) {
        const json::Object newer = note(blocks, c.newerRoot, 20);
        const json::Object older = note(blocks, c.olderRoot, 10);
        const BlockMergeResult r = blockLevelMerge(nullptr, older, newer, kNow);
        ASSERT_TRUE(r.mergedDoc) << c.name;
        EXPECT_EQ(text(mergedDoc(r).at("root")), c.expected) << c.name;
    }
}

TEST(BlockMerge, TopLevelIsTheNewerDocumentWithTheMergedDocTagsAndNow) {
    const json::Object local = note(R"({"a":{"t":1}})", R"(["a"])", 10, R"(,"title":"old","tags":["x","y"])");
    const json::Object remote =
        note(R"({"a":{"t":1}})", R"(["a"])", 20, R"(,"title":"new","meta":{"updated_at":5,"k":1},"tags":["y","z"])");
    const BlockMergeResult r = blockLevelMerge(nullptr, local, remote, kNow);
    ASSERT_TRUE(r.mergedDoc);
    EXPECT_EQ(
        text(*r.mergedDoc),
        QStringLiteral(R"({"id":"n1","updated_at":%1,"doc":{"payload_kind":"blocks_v2_primary","root":["a"],)"
                       R"("blocks":{"a":{"t":1}}},"title":"new","meta":{"updated_at":5,"k":1},"tags":["y","z","x"]})")
            .arg(kNow));


    // An older side without tags leaves the newer side's tags as they were.
    const json::Object untagged = note(R"({"a":{"t":1}})", R"(["a"])", 10);
    const BlockMergeResult kept = blockLevelMerge(nullptr, untagged, remote, kNow);
    ASSERT_TRUE(kept.mergedDoc);
    EXPECT_EQ(text(kept.mergedDoc->at("tags")), R"(["y","z"])");
}

// The store keeps a note's tags as an object of assignments: they merge by tag id, three ways.
TEST(BlockMerge, TagAssignmentsMergeByTagId) {
    const auto tags = [](const char* ids) {
        QString list;
        for (const QString& id : QString::fromLatin1(ids).split(u',', Qt::SkipEmptyParts))
            list += QStringLiteral(R"({"tag_id":"%1","source":"%2"},)").arg(id.left(2), id.mid(2));
        list.chop(list.endsWith(u',') ? 1 : 0);
        return QStringLiteral(R"(,"tags":{"assignments":[%1],"policy":{"p":1}})").arg(list);
    };
    const struct {
        const char* name;
        const char* base;  // nullptr: no base
        const char* older;
        const char* newer;
        const char* expected;  // tag ids with the side whose assignment was taken
    } cases[] = {
        {"no base: both sides' tags", nullptr, "t1o", "t2n", "t2n,t1o"},
        {"a tag on both sides takes the newer's", nullptr, "t1o,t2o", "t2n", "t2n,t1o"},
        {"added on the older side stays", "t1b", "t1o,t2o", "t1n", "t1n,t2o"},
        {"added on the newer side stays", "t1b", "t1o", "t1n,t3n", "t1n,t3n"},
        {"removed on the older side goes", "t1b,t2b", "t1o", "t1n,t2n", "t1n"},
        {"removed on the newer side goes", "t1b,t2b", "t1o,t2o", "t2n", "t2n"},
        {"removed on both sides goes", "t1b,t2b", "t1o", "t1n", "t1n"},
        {"added on both sides once", "", "t4o", "t4n", "t4n"},
    };
    for (const auto& c : cases) {
        const char* blocks = R"({"a":{}})";
        const json::Object older = note(blocks, R"(["a"])", 10, tags(c.older).toUtf8().constData());
        const json::Object newer = note(blocks, R"(["a"])", 20, tags(c.newer).toUtf8().constData());
        const std::optional<json::Object> base =
            c.base ? std::optional(note(blocks, R"(["a"])", 5, tags(c.base).toUtf8().constData())) : std::nullopt;
        for (bool localNewer : {true, false}) {
            const BlockMergeResult r = localNewer ? blockLevelMerge(base ? &*base : nullptr, newer, older, kNow)
                                                  : blockLevelMerge(base ? &*base : nullptr, older, newer, kNow);
            ASSERT_TRUE(r.mergedDoc) << c.name << ": " << r.detail.toStdString();
            const QString expected = tags(c.expected).mid(QStringLiteral(R"(,"tags":)").size());
            EXPECT_EQ(text(r.mergedDoc->at("tags")), expected) << c.name;
        }
    }
    // A malformed assignment is a type error, not a merge that drops it.
    const json::Object bad = note(R"({"a":{}})", R"(["a"])", 10, R"(,"tags":{"assignments":[{"id":"t1"}]})");
    const json::Object good = note(R"({"a":{}})", R"(["a"])", 20, tags("t1n").toUtf8().constData());
    EXPECT_EQ(blockLevelMerge(nullptr, bad, good, kNow).failure, BlockMergeFailure::typeError);
}

TEST(BlockMerge, BadInputIsAResultWithAReason) {
    const json::Object good = note(R"({"a":{}})", R"(["a"])", 1);
    const struct {
        const char* name;
        const char* local;
        BlockMergeFailure failure;
    } cases[] = {
        {"no doc", R"({"updated_at":1})", BlockMergeFailure::noDocument},
        {"null doc", R"({"doc":null})", BlockMergeFailure::noDocument},
        {"doc not an object", R"({"doc":[1]})", BlockMergeFailure::typeError},
        {"time not a number", R"({"doc":{},"updated_at":"soon"})", BlockMergeFailure::typeError},
        {"meta not an object", R"({"doc":{},"meta":3})", BlockMergeFailure::typeError},
        {"tags not a list", R"({"doc":{},"tags":"x"})", BlockMergeFailure::typeError},
    };
    for (const auto& c : cases) {
        for (bool localSide : {true, false}) {
            const json::Object bad = obj(c.local);
            const BlockMergeResult r =
                localSide ? blockLevelMerge(nullptr, bad, good, kNow) : blockLevelMerge(nullptr, good, bad, kNow);
            EXPECT_FALSE(r.mergedDoc) << c.name;
            EXPECT_EQ(r.failure, c.failure) << c.name;
            EXPECT_EQ(r.autoResolved + r.identicalChanges + r.lwwResolved, 0) << c.name;
        }
    }
}

TEST(BlockMerge, UnusableBaseAndBlocksMergeAsAbsent) {
    // A base without a usable doc is no base: a block on one side is new, not deleted.
    const json::Object base = obj(R"({"doc":"broken"})");
    const json::Object local = note(R"({"a":{"t":1},"junk":5})", R"(["a",7])", 1);
    const json::Object remote = obj(R"({"updated_at":2,"doc":{"blocks":[1,2],"root":"a"}})");
    const BlockMergeResult r = blockLevelMerge(&base, local, remote, kNow);
    ASSERT_TRUE(r.mergedDoc) << r.detail.toStdString();
    EXPECT_EQ(text(mergedDoc(r)), R"({"payload_kind":"blocks_v2_primary","root":["a"],"blocks":{"a":{"t":1}}})");
}
