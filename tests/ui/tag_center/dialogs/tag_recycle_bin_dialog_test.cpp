#include "ui/tag_center/dialogs/tag_recycle_bin_dialog.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "quiet_dialogs.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/dialogs/dialog_service.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class Confirming final : public test::QuietDialogs {
public:
    bool answer = true;
    QStringList asked;
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q.text;
        co_return answer;
    }
};

class TagRecycleBinDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogService::install(&dialogs);
        service.bindLoadedGraph({TagNode::make(s("a"), s("a")), TagNode::make(s("b"), s("b")), TagNode::make(s("c"), s("c")),
                                 TagNode::make(s("live"), s("live"), {s("a")})});
        clock->setNowMs(1'700'000'000'000);
        run(service.deleteTag(s("a")));
        clock->advance(60'000);
        run(service.deleteTag(s("b")));
        clock->advance(60'000);
        run(service.deleteTag(s("c")));
        clock->advance(30'000);
    }
    void TearDown() override { DialogService::install(nullptr); }

    ScopedLocalization loc{s("en")};
    ScopedManualClock clock;
    Confirming dialogs;
    TagServiceV2 service;
};

}  // namespace

TEST_F(TagRecycleBinDialogTest, ListsTheLatestFirstAndRestoresOneOrTheSelection) {
    TagRecycleBinDialog dialog(service);
    EXPECT_EQ(dialog.listedIds(), (QStringList{s("c"), s("b"), s("a")}));
    QStringList times;
    for (QLabel* l : dialog.findChildren<QLabel*>(s("recycleBinTime"))) times << l->text();
    EXPECT_TRUE(times.contains(s("Just now")));
    EXPECT_TRUE(times.contains(s("2 m ago")));
    EXPECT_FALSE(dialog.restoreSelectedButton()->isVisibleTo(&dialog));
    run(dialog.restoreTag(s("b")));
    EXPECT_TRUE(service.getTag(s("b"))->isLive());
    EXPECT_EQ(dialog.shownMessage(), s("Restored tag: b"));
    dialog.setSelected(s("a"), true);
    dialog.setSelected(s("c"), true);
    EXPECT_EQ(dialog.restoreSelectedButton()->text(), s("Restore (2)"));
    run(dialog.restoreSelected());
    EXPECT_TRUE(dialogs.asked.isEmpty());  // restoring asks nothing
    EXPECT_TRUE(dialog.listedIds().isEmpty());
    EXPECT_TRUE(dialog.selection().isEmpty());
    EXPECT_TRUE(dialog.emptyLabel()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.clearButton()->isVisibleTo(&dialog));
    // The restored tag keeps its place under its parent.
    EXPECT_EQ(service.getTag(s("live"))->parents, QStringList{s("a")});
}

TEST_F(TagRecycleBinDialogTest, DeletingForGoodAsksFirstAndClearEmptiesTheBin) {
    TagRecycleBinDialog dialog(service);
    dialogs.answer = false;
    run(dialog.confirmDeletePermanently(s("a")));
    EXPECT_TRUE(service.getTag(s("a")));
    dialogs.answer = true;
    run(dialog.confirmDeletePermanently(s("a")));
    EXPECT_FALSE(service.getTag(s("a")));
    EXPECT_TRUE(service.getTag(s("live"))->parents.isEmpty());
    EXPECT_EQ(dialogs.asked.last(), s("Are you sure you want to permanently delete tag \"a\"? This cannot be undone."));
    dialog.setSelected(s("b"), true);
    run(dialog.deleteSelectedPermanently());
    EXPECT_EQ(dialogs.asked.last(), s("Are you sure you want to permanently delete 1 tag(s)? This cannot be undone."));
    EXPECT_EQ(dialog.listedIds(), QStringList{s("c")});
    run(dialog.confirmEmptyRecycleBin());
    EXPECT_EQ(dialogs.asked.last(),
              s("Are you sure you want to permanently delete 1 tag(s) from the recycle bin? This cannot be undone."));
    EXPECT_TRUE(service.getDeletedTags().isEmpty());
    EXPECT_EQ(dialog.shownMessage(), s("Recycle bin emptied"));
    EXPECT_TRUE(dialog.emptyLabel()->isVisibleTo(&dialog));
}
