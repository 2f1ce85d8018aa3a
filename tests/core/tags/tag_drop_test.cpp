#include "core/tags/tag_drop.h"

#include "config/s.h"
#include "core/tags/tag_recycle_bin.h"
#include "core/tags/tag_service_v2.h"
#include "tag_service_test_access.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

// work > proj > ui; ui also under home; misc under inbox then work; a and b on a manual loop.
QList<TagNode> hierarchy() {
    return {TagNode::make(s("work"), s("work")),
            TagNode::make(s("proj"), s("proj"), {s("work")}),
            TagNode::make(s("ui"), s("ui"), {s("proj"), s("home")}),
            TagNode::make(s("home"), s("home")),
            TagNode::make(s("inbox"), s("inbox")),
            TagNode::make(s("misc"), s("misc"), {s("inbox"), s("work")}),
            TagNode::make(s("a"), s("a"), {s("b")}),
            TagNode::make(s("b"), s("b"), {s("a")})};
}

class TagDropTest : public test::TagServiceFixture {
protected:
    void SetUp() override {
        TagServiceFixture::SetUp();
        service().bindLoadedGraph(hierarchy());  // the loop as a damaged or synced file may hold it
    }
    QStringList parents(const char* id) { return service().getTag(s(id))->parents; }
    ScopedLocalization en{s("en")};
};

}  // namespace

TEST_F(TagDropTest, PlansEachDropAsTheTableSays) {
    struct Case {
        const char* dragged;
        std::optional<QString> target;
        bool append;
        TagDropKind kind;
        QStringList parents;
        const char* message;
    };
    const QList<Case> cases = {
        {"ui", s("home"), false, TagDropKind::added, {s("home")}, "Added \"ui\" to \"home\""},
        {"ui", s("work"), true, TagDropKind::added, {s("work"), s("proj"), s("home")}, "Added \"ui\" to \"work\""},
        {"ui", s("home"), true, TagDropKind::alreadyMember, {s("proj"), s("home")}, "\"home\" is already a membership"},
        {"work", s("ui"), false, TagDropKind::cycle, {}, "Cannot add: would create a cycle"},
        {"work", s("work"), false, TagDropKind::cycle, {}, "Cannot add: would create a cycle"},
        {"ui", std::nullopt, false, TagDropKind::madeRoot, {}, "Set \"ui\" as root tag"},
        {"home", std::nullopt, false, TagDropKind::madeRoot, {}, "Set \"home\" as root tag"},
        {"ui", s("gone"), false, TagDropKind::targetMissing, {s("proj"), s("home")}, "Parent tag not found: gone"},
        {"gone", s("home"), false, TagDropKind::draggedMissing, {}, ""},
    };
    for (const Case& c : cases) {
        const TagDropPlan plan = planTagDrop(service().graph(), s(c.dragged), c.target, c.append);
        EXPECT_EQ(plan.kind, c.kind) << c.dragged;
        if (plan.changes() || c.kind == TagDropKind::alreadyMember || c.kind == TagDropKind::targetMissing) {
            EXPECT_EQ(plan.parents, c.parents) << c.dragged;
        }
        EXPECT_EQ(tagDropMessage(plan), s(c.message)) << c.dragged;
    }
}

TEST_F(TagDropTest, AMoveLeavesTheTargetAsTheOnlyParentAndAnAppendPutsItFirst) {
    TagDropOutcome out = run(applyTagDrop(service(), s("ui"), s("home"), false));
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(parents("ui"), QStringList{s("home")});
    out = run(applyTagDrop(service(), s("ui"), s("work"), true));
    EXPECT_EQ(parents("ui"), (QStringList{s("work"), s("home")}));
    out = run(applyTagDrop(service(), s("ui"), std::nullopt, false));
    EXPECT_TRUE(out.stored);
    EXPECT_TRUE(parents("ui").isEmpty());
    // A root dropped on the root area still stores and reports.
    out = run(applyTagDrop(service(), s("ui"), std::nullopt, false));
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(out.plan.kind, TagDropKind::madeRoot);
}

// Fault: a move removed every parent before adding the target; when the target had been
// deleted for good meanwhile the tag ended a root while the bar said "Added ...".
TEST_F(TagDropTest, ARefusedMoveKeepsTheParents) {
    run(service().deleteTag(s("home")));
    run(service().permanentlyDeleteTag(s("home")));
    const QStringList before = parents("misc");
    const TagDropOutcome out = run(applyTagDrop(service(), s("misc"), s("home"), false));
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.plan.kind, TagDropKind::targetMissing);
    EXPECT_EQ(parents("misc"), before);
    // Binned, the target is refused too; a cycle onto a descendant changes nothing.
    run(service().deleteTag(s("inbox")));
    EXPECT_EQ(run(applyTagDrop(service(), s("ui"), s("inbox"), false)).plan.kind, TagDropKind::targetMissing);
    EXPECT_EQ(run(applyTagDrop(service(), s("work"), s("ui"), false)).plan.kind, TagDropKind::cycle);
    EXPECT_EQ(parents("ui"), QStringList{s("proj")});  // home went for good
}

TEST_F(TagDropTest, AncestryFollowsManualParentsThroughLoopsAndDecidesWhichRowsAccept) {
    EXPECT_TRUE(tagIsAncestor(service().graph(), s("work"), s("ui")));
    EXPECT_FALSE(tagIsAncestor(service().graph(), s("ui"), s("work")));
    EXPECT_TRUE(tagIsAncestor(service().graph(), s("a"), s("b")));
    EXPECT_TRUE(tagIsAncestor(service().graph(), s("b"), s("a")));
    EXPECT_FALSE(tagIsAncestor(service().graph(), s("home"), s("a")));  // the loop ends
    struct Row {
        const char* dragged;
        const char* row;
        bool append;
        bool accepted;
    };
    for (const Row& r : {Row{"ui", "ui", false, false}, Row{"work", "ui", false, true}, Row{"work", "ui", true, false},
                         Row{"work", "home", true, true}}) {
        EXPECT_EQ(tagRowAcceptsDrag(service().graph(), s(r.dragged), s(r.row), r.append), r.accepted)
            << r.dragged << " on " << r.row << " " << r.append;
    }
}

TEST(TagRecycleBinTest, DeletionTimesReadAsTheTableSays) {
    ScopedLocalization en{s("en")};
    const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    const qint64 now = QDateTime(QDate(2026, 3, 20), QTime(12, 0), zone).toMSecsSinceEpoch();
    const qint64 m = 60'000, h = 60 * m, d = 24 * h;
    struct Case {
        qint64 ago;
        const char* text;
    };
    for (const Case& c : {Case{30'000, "Just now"}, Case{-5 * m, "Just now"}, Case{59 * m, "59 m ago"},
                          Case{60 * m, "1 h ago"}, Case{23 * h + 59 * m, "23 h ago"}, Case{24 * h, "1 day ago"},
                          Case{6 * d + 23 * h, "6 days ago"}, Case{15 * d, "2026-03-05"}})
        EXPECT_EQ(formatDeletedTime(now - c.ago, now, zone), s(c.text)) << c.ago;
    // The date is the zone's: 20:00 UTC on the 4th is the 5th in Shanghai.
    const qint64 late = QDateTime(QDate(2026, 3, 4), QTime(20, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    EXPECT_EQ(formatDeletedTime(late, now, zone), s("2026-03-05"));
    ScopedLocalization zh{s("zh")};
    EXPECT_EQ(formatDeletedTime(now - 3 * d, now, zone), s("3天前"));
    EXPECT_EQ(formatDeletedTime(now - 5 * m, now, zone), s("5 分钟前"));
}

TEST(TagRecycleBinTest, TheLatestDeletionComesFirstAndATagWithoutTimeLast) {
    TagNode a = TagNode::make(s("a"), s("a")), b = a, c = a;
    b.tagId = b.name = s("b");
    c.tagId = c.name = s("c");
    a.deletedAt = 1000;
    b.deletedAt = 61'000;
    QStringList ids;
    for (const TagNode& n : sortedBinTags({c, a, b})) ids << n.tagId;
    EXPECT_EQ(ids, (QStringList{s("b"), s("a"), s("c")}));
}
