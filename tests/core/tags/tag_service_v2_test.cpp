#include "core/tags/tag_service_v2.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

TagNode tag(const QString& id, const QString& name, std::optional<qint64> deletedAt = std::nullopt) {
    TagNode n;
    n.tagId = id;
    n.name = name;
    n.parents = {QStringLiteral("parent")};
    n.deletedAt = deletedAt;
    return n;
}

class TagServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service().resetForTesting();
        service().setGraphSaver([this] { ++saves; });
    }
    void TearDown() override { service().resetForTesting(); }
    static TagServiceV2& service() { return TagServiceV2::instance(); }
    int saves = 0;
};

}  // namespace

TEST_F(TagServiceTest, EnsureTagSyncMatchesExactNamesResolveIgnoresCase) {
    ScopedManualClock clock(5000);
    service().bindLoadedGraph({tag(QStringLiteral("w1"), QStringLiteral("work"))});
    EXPECT_TRUE(service().isLoaded());

    EXPECT_EQ(service().ensureTagSync(QStringLiteral("work")), QStringLiteral("w1"));
    EXPECT_EQ(service().resolveOrCreateTagId(QStringLiteral("WORK")), QStringLiteral("w1"));
    EXPECT_EQ(saves, 0);

    EXPECT_EQ(service().ensureTagSync(QStringLiteral("Work")), QStringLiteral("Work"));
    EXPECT_EQ(saves, 1);
    const auto created = service().getTag(QStringLiteral("Work"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, QStringLiteral("Work"));
    EXPECT_EQ(created->createdAt, 5000);
    EXPECT_EQ(service().allTags().size(), 2);
}

TEST_F(TagServiceTest, DeletedTagsAreFoundByIdButNotByNameAndAreReplacedOnCreation) {
    service().bindLoadedGraph({tag(QStringLiteral("old"), QStringLiteral("old"), 99)});
    ASSERT_TRUE(service().getTag(QStringLiteral("old")));
    EXPECT_FALSE(service().getTag(QStringLiteral("missing")));

    EXPECT_EQ(service().ensureTagSync(QStringLiteral("old")), QStringLiteral("old"));
    const auto revived = service().getTag(QStringLiteral("old"));
    ASSERT_TRUE(revived);
    EXPECT_TRUE(revived->isLive());
    EXPECT_TRUE(revived->parents.isEmpty());
    EXPECT_EQ(saves, 1);
}

TEST_F(TagServiceTest, RenamedTagIsNotOverwrittenByANameEqualToItsId) {
    // Tag "draft" was renamed to "Drafts"; a note still naming "draft" must not wipe it.
    service().bindLoadedGraph({tag(QStringLiteral("draft"), QStringLiteral("Drafts"))});
    EXPECT_EQ(service().ensureTagSync(QStringLiteral("draft")), QStringLiteral("draft"));
    const auto kept = service().getTag(QStringLiteral("draft"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, QStringLiteral("Drafts"));
    EXPECT_EQ(kept->parents, QStringList{QStringLiteral("parent")});
    EXPECT_EQ(saves, 0);
}

TEST_F(TagServiceTest, BatchCollectsSavesIntoOne) {
    service().bindLoadedGraph({});
    service().beginBatch();
    service().ensureTagSync(QStringLiteral("a"));
    service().resolveOrCreateTagId(QStringLiteral("b"));
    service().beginBatch();  // a flag, not a depth
    service().ensureTagSync(QStringLiteral("c"));
    EXPECT_EQ(saves, 0);
    service().endBatch();
    EXPECT_EQ(saves, 1);
    service().endBatch();
    EXPECT_EQ(saves, 1);

    service().beginBatch();
    service().endBatch();  // nothing owed
    EXPECT_EQ(saves, 1);
}

TEST_F(TagServiceTest, WithoutSaverCreationStillWorksAndLogs) {
    service().setGraphSaver(nullptr);
    log::Capture capture;
    EXPECT_EQ(service().ensureTagSync(QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[TagServiceV2] _save: no persister set!")));
    EXPECT_FALSE(service().isLoaded());
}

TEST_F(TagServiceTest, FailingSaverDoesNotReachTheCaller) {
    service().setGraphSaver([] { throw std::runtime_error("disk full"); });
    log::Capture capture;
    EXPECT_EQ(service().resolveOrCreateTagId(QStringLiteral("y")), QStringLiteral("y"));
    EXPECT_TRUE(service().getTag(QStringLiteral("y")));
    EXPECT_TRUE(capture.contains(QStringLiteral("disk full")));
}
