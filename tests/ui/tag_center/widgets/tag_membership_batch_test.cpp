#include "ui/tag_center/widgets/tag_membership_dialog.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QPushButton>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagMembershipBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QList<TagNode> nodes;
        for (const char* t : {"Work", "Tasks", "Home", "Life", "Misc", "Garden"}) nodes << TagNode::make(s(t), s(t));
        service.bindLoadedGraph(nodes);
        run(service.addParent(s("Tasks"), s("Work")));
        run(service.addParent(s("Garden"), s("Home")));
        run(service.addParent(s("Misc"), s("Life")));
    }
    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
};

}  // namespace

// Batch mode starts with nothing chosen, leaves out every target and what lies below each, makes
// no cycle check at ticking and confirms with OK.
TEST_F(TagMembershipBatchTest, BatchModeListsAroundEveryTargetAndStartsEmpty) {
    TagMembershipDialog d(service, QStringList{s("Work"), s("Home")});
    EXPECT_TRUE(d.batch());
    EXPECT_EQ(d.windowTitle(), s("Edit Memberships"));
    EXPECT_EQ(d.applyButton()->text(), s("OK"));
    EXPECT_TRUE(d.selection().isEmpty());
    EXPECT_EQ(d.listedIds(), (QStringList{s("Life"), s("Misc")}));
    EXPECT_TRUE(d.setTicked(s("Misc"), true));
    EXPECT_TRUE(d.setTicked(s("Life"), true));
    EXPECT_EQ(d.selection(), (QStringList{s("Misc"), s("Life")}));
}

// Applying: parents not chosen go, chosen ones are added in order (the last chosen in front), a
// refusal (a loop through a manual link) is skipped and counted; a missing target is passed over.
TEST_F(TagMembershipBatchTest, ApplyingReplacesEachTargetsParentsAndSkipsRefusals) {
    const int refused = run(applyMemberships(service, {s("Tasks"), s("Life"), s("Gone")}, {s("Home"), s("Misc")}));
    EXPECT_EQ(service.getTag(s("Tasks"))->parents, (QStringList{s("Misc"), s("Home")}));
    // Misc lies under Life: Life takes Home only.
    EXPECT_EQ(service.getTag(s("Life"))->parents, QStringList{s("Home")});
    EXPECT_EQ(refused, 1);
    run(applyMemberships(service, {s("Tasks"), s("Life")}, {}));
    EXPECT_TRUE(service.getTag(s("Tasks"))->parents.isEmpty());
    EXPECT_TRUE(service.getTag(s("Life"))->parents.isEmpty());
}
