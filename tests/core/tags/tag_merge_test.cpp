#include "core/tags/tag_merge.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }
}  // namespace

TEST(TagMergeTest, DuplicateKeysIgnoreCaseSpacesAndSeparators) {
    struct Case {
        const char* id;
        const char* key;
    };
    for (const Case& c : {Case{"Machine Learning", "machinelearning"}, Case{"machine_learning", "machinelearning"},
                          Case{"machine-learning", "machinelearning"}, Case{"Node.js", "nodejs"}, Case{"NodeJS", "nodejs"},
                          Case{"ai ", "ai"}, Case{"中·文", "中文"}, Case{"   ", ""}, Case{"a\tb", "ab"}})
        EXPECT_EQ(tagDuplicateKey(s(c.id)), s(c.key)) << c.id;
    const QList<QStringList> groups =
        findDuplicateTagGroups({s("Machine Learning"), s("Physics"), s("NodeJS"), s("machine_learning"), s("Node.js"), s("x")});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0], (QStringList{s("Machine Learning"), s("machine_learning")}));
    EXPECT_EQ(groups[1], (QStringList{s("NodeJS"), s("Node.js")}));
    EXPECT_TRUE(findDuplicateTagGroups({s("a"), s("b")}).isEmpty());
}

TEST(TagMergeTest, PlansEachNotesTagsAsTheTableSays) {
    struct Case {
        QStringList tags;
        QStringList sources;
        const char* target;
        std::optional<QStringList> after;  // none: the note does not change
    };
    const QList<Case> cases = {
        {{s("a"), s("b"), s("c")}, {s("a"), s("c")}, "x", QStringList{s("b"), s("x")}},
        {{s("x"), s("a")}, {s("a")}, "x", QStringList{s("x")}},
        {{s("a"), s("z")}, {s("a"), s("b")}, "a", QStringList{s("z"), s("a")}},  // the target among the sources moves last
        {{s("A"), s("z")}, {s("a")}, "x", std::nullopt},                          // case-sensitive
        {{s("a"), s("a")}, {s("a")}, "x", QStringList{s("a"), s("x")}},           // only the first occurrence goes
        {{}, {s("a")}, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        const TagMergePlan plan = planTagMerge({{s("n"), c.tags}}, c.sources, s(c.target), true);
        if (!c.after) {
            EXPECT_TRUE(plan.changes.isEmpty()) << c.tags.join(',').toStdString();
            continue;
        }
        ASSERT_EQ(plan.changes.size(), 1) << c.tags.join(',').toStdString();
        EXPECT_EQ(plan.changes[0].noteId, s("n"));
        EXPECT_EQ(plan.changes[0].tags, *c.after) << c.tags.join(',').toStdString();
    }
    // The target is never binned; kept sources are not binned at all.
    EXPECT_EQ(planTagMerge({}, {s("a"), s("b")}, s("a"), true).deletions, QStringList{s("b")});
    EXPECT_TRUE(planTagMerge({}, {s("a"), s("b")}, s("x"), false).deletions.isEmpty());
    EXPECT_TRUE(planTagMerge({{s("n"), {s("a")}}}, {s("a")}, QString(), true).changes.isEmpty());
}
