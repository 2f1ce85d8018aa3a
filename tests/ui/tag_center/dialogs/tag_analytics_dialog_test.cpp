#include "ui/tag_center/dialogs/tag_analytics_dialog.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "quiet_dialogs.h"
#include "test_support.h"
#include "widgets/dialogs/dialog_service.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class Yes final : public test::QuietDialogs {
public:
    bool answer = true;
    QCoro::Task<bool> confirm(QWidget*, Question) override { co_return answer; }
};

}  // namespace

// Fault: deleting an orphan forced the delete, taking the tag off notes even when some of the
// changes failed. It is no longer forced, and a refusal is told.
TEST(TagAnalyticsDialogTest, AnOrphanIsDeletedUnforcedAndARefusalIsTold) {
    ScopedLocalization en{s("en")};
    Yes yes;
    DialogService::install(&yes);
    TagServiceV2 service;
    service.bindLoadedGraph({TagNode::make(s("used"), s("used")), TagNode::make(s("lonely"), s("lonely")),
                             TagNode::make(s("stuck"), s("stuck"))});
    service.onRemoveTagFromNotes = [](QString id) -> QCoro::Task<TagRemovalResult> {
        co_return TagRemovalResult{0, id == QStringLiteral("stuck") ? 1 : 0};
    };
    TagAnalyticsDialog dialog(service, {{s("n"), {s("used")}}});
    EXPECT_EQ(dialog.summary().orphanCount, 2);
    yes.answer = false;
    run(dialog.deleteOrphanTag(s("lonely"), s("lonely")));
    EXPECT_TRUE(service.getTag(s("lonely"))->isLive());
    yes.answer = true;
    run(dialog.deleteOrphanTag(s("lonely"), s("lonely")));
    EXPECT_FALSE(service.getTag(s("lonely"))->isLive());
    EXPECT_EQ(dialog.message(), s("Tags deleted: lonely"));
    EXPECT_EQ(dialog.summary().orphanCount, 1);
    run(dialog.deleteOrphanTag(s("stuck"), s("stuck")));
    EXPECT_TRUE(service.getTag(s("stuck"))->isLive());
    EXPECT_EQ(dialog.message(), s("Delete failed: Related notes are encrypted, unlock first"));
    DialogService::install(nullptr);
}
