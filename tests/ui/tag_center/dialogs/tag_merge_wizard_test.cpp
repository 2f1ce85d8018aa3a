#include "ui/tag_center/dialogs/tag_merge_wizard.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "settle.h"
#include "test_support.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QPushButton>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagMergeWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.bindLoadedGraph({TagNode::make(s("Machine Learning"), s("Machine Learning")),
                                 TagNode::make(s("machine_learning"), s("machine_learning")),
                                 TagNode::make(s("Physics"), s("Physics")), TagNode::make(s("ml"), s("ml"))});
        writer = [this](QList<NoteTagChange> changes) -> QCoro::Task<void> {
            if (failWrites) throw StateError(s("Vault not unlocked: modifications prohibited"));
            written = changes;
            co_return;
        };
    }
    QList<TaggedNote> notes{{s("n1"), {s("Machine Learning"), s("Physics")}},
                            {s("n2"), {s("machine_learning")}},
                            {s("n3"), {s("Physics")}}};
    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
    TagNoteWriter writer;
    QList<NoteTagChange> written;
    bool failWrites = false;
};

}  // namespace

TEST_F(TagMergeWizardTest, DuplicatesBecomeTheSourcesAndTheStepsNeedTheirChoices) {
    TagMergeWizard w(service, notes, writer, {s("Physics")});
    EXPECT_TRUE(w.canProceed());  // preselected
    EXPECT_EQ(w.affectedCount(), 2);
    w.detectDuplicates();
    EXPECT_EQ(w.sources(), (QStringList{s("Machine Learning"), s("machine_learning")}));
    ASSERT_EQ(w.duplicateGroups().size(), 1);
    w.next();
    EXPECT_EQ(w.step(), 1);
    EXPECT_FALSE(w.nextButton()->isEnabled());
    w.chooseTarget(s("machine_learning"));
    EXPECT_TRUE(w.canProceed());
    w.back();
    // Choosing the target as a source again clears it.
    w.toggleSource(s("machine_learning"), false);
    w.toggleSource(s("machine_learning"), true);
    EXPECT_FALSE(w.target());
    // No duplicates: the message, the selection kept.
    service.bindLoadedGraph({TagNode::make(s("a"), s("a")), TagNode::make(s("b"), s("b"))});
    const QStringList before = w.sources();
    w.detectDuplicates();
    EXPECT_EQ(w.sources(), before);
    EXPECT_EQ(w.infoText(), s("No duplicate tags found"));
    EXPECT_TRUE(w.duplicateGroups().isEmpty());
}

TEST_F(TagMergeWizardTest, TheMergeWritesTheNotesInOneBatchThenBinsTheSources) {
    TagMergeWizard w(service, notes, writer, {s("Machine Learning"), s("machine_learning")});
    w.next();
    w.chooseTarget(s("ml"));
    w.next();
    run(w.executeMerge());
    ASSERT_TRUE(w.result());
    EXPECT_EQ(w.result()->notesUpdated, 2);
    EXPECT_EQ(w.result()->targetTagId, s("ml"));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].tags, (QStringList{s("Physics"), s("ml")}));
    EXPECT_EQ(written[1].tags, QStringList{s("ml")});
    EXPECT_FALSE(service.getTag(s("Machine Learning"))->isLive());
    EXPECT_FALSE(service.getTag(s("machine_learning"))->isLive());
    EXPECT_TRUE(service.getTag(s("ml"))->isLive());
}

// Fault: a merge that failed half way left notes rewritten and tags deleted. Now a failed
// write changes nothing, says so and keeps the dialog at its last step.
TEST_F(TagMergeWizardTest, AFailedWriteChangesNothingAndSaysWhy) {
    failWrites = true;
    TagMergeWizard w(service, notes, writer, {s("Physics")});
    w.next();
    w.chooseTarget(s("ml"));
    w.next();
    run(w.executeMerge());
    EXPECT_FALSE(w.result());
    EXPECT_EQ(w.step(), 2);
    EXPECT_EQ(w.errorText(), s("Merge failed: Vault not unlocked: modifications prohibited"));
    EXPECT_TRUE(service.getTag(s("Physics"))->isLive());
    EXPECT_TRUE(w.nextButton()->isEnabled());  // may be tried again
    // Keeping the sources: nothing binned after a good write.
    failWrites = false;
    w.setDeleteSources(false);
    run(w.executeMerge());
    ASSERT_TRUE(w.result());
    EXPECT_TRUE(service.getTag(s("Physics"))->isLive());
}
