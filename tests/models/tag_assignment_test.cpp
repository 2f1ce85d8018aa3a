#include "models/tag_assignment.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
json::Object obj(const char* text) { return json::parseObject(QString::fromUtf8(text)); }
}  // namespace

TEST(TagAssignment, WritesMembersInOrderAndOptionalOnesOnlyWhenSet) {
    TagAssignment a;
    a.tagId = QStringLiteral("work");
    a.kind = TagKind::dynamic;
    a.source = TagSource::import_;
    a.visibility = TagVisibility::private_;
    a.createdAt = 1700000000123;
    EXPECT_EQ(json::write(a.toJson()),
              QStringLiteral(R"({"tag_id":"work","kind":"dynamic","source":"import","visibility":"private",)"
                             R"("confirmed":true,"created_at":1700000000123})"));

    a.confidence = 1.0;
    a.evidence = QStringLiteral("keyword");
    a.confirmed = false;
    EXPECT_EQ(json::write(a.toJson()),
              QStringLiteral(R"({"tag_id":"work","kind":"dynamic","source":"import","visibility":"private",)"
                             R"("confidence":1.0,"confirmed":false,"created_at":1700000000123,"evidence":"keyword"})"));
}

TEST(TagAssignment, ReadsDefaultsAndFallsBackToFirstValueForUnknownNames) {
    const TagAssignment empty = TagAssignment::fromJson(obj("{}"));
    EXPECT_EQ(empty.tagId, QString());
    EXPECT_EQ(empty.kind, TagKind::static_);
    EXPECT_EQ(empty.source, TagSource::user);
    EXPECT_EQ(empty.visibility, TagVisibility::public_);
    EXPECT_FALSE(empty.confidence);
    EXPECT_TRUE(empty.confirmed);
    EXPECT_EQ(empty.createdAt, 0);
    EXPECT_FALSE(empty.evidence);

    const TagAssignment odd = TagAssignment::fromJson(
        obj(R"({"tag_id":"t","kind":"Dynamic","source":"robot","visibility":"secret","confidence":1})"));
    EXPECT_EQ(odd.kind, TagKind::static_);
    EXPECT_EQ(odd.source, TagSource::user);
    EXPECT_EQ(odd.visibility, TagVisibility::public_);
    ASSERT_TRUE(odd.confidence);
    EXPECT_DOUBLE_EQ(*odd.confidence, 1.0);

    const TagAssignment full = TagAssignment::fromJson(
        obj(R"({"tag_id":"t","kind":"dynamic","source":"rule","visibility":"private","confidence":0.25,)"
            R"("confirmed":false,"created_at":42,"evidence":"e"})"));
    EXPECT_EQ(json::write(full.toJson()),
              QStringLiteral(R"({"tag_id":"t","kind":"dynamic","source":"rule","visibility":"private",)"
                             R"("confidence":0.25,"confirmed":false,"created_at":42,"evidence":"e"})"));
}

TEST(TagAssignment, WrongJsonTypeFailsTheRead) {
    for (const char* text : {R"({"tag_id":5})", R"({"kind":true})", R"({"confidence":"high"})",
                             R"({"confirmed":"yes"})", R"({"created_at":"0"})", R"({"evidence":1})"}) {
        EXPECT_THROW(TagAssignment::fromJson(obj(text)), TypeError) << text;
    }
}

TEST(TagAssignment, UserStaticIsConfirmedPublicAndStampedNow) {
    ScopedManualClock clock(1'234'567);
    const TagAssignment a = TagAssignment::userStatic(QStringLiteral("idea"));
    EXPECT_EQ(json::write(a.toJson()),
              QStringLiteral(R"({"tag_id":"idea","kind":"static","source":"user","visibility":"public",)"
                             R"("confirmed":true,"created_at":1234567})"));
}

TEST(TagAssignment, EqualityLooksAtIdKindAndConfirmedOnly) {
    TagAssignment a = TagAssignment::userStatic(QStringLiteral("x"));
    TagAssignment b = a;
    b.source = TagSource::ai;
    b.createdAt = 1;
    b.confidence = 0.5;
    EXPECT_EQ(a, b);
    b.confirmed = false;
    EXPECT_NE(a, b);
}
