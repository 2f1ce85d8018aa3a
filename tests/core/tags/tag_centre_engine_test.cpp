#include "core/tags/tag_centre_engine.h"

#include "core/tags/tag_graph.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

}  // namespace

TEST(TagCentreEngine, StatisticsCountLiveTagsAndOrphans) {
    TagGraph graph;
    graph.addTag(TagNode::make(s("red"), s("red")));
    graph.addTag(TagNode::make(s("green"), s("green")));
    graph.addTag(TagNode::make(s("blue"), s("blue"), {s("green")}));
    EXPECT_EQ(computeTagCentreStats(graph), (TagCentreStats{3, 1}));  // red alone
    // A binned child no longer keeps its parent from being an orphan; binned tags do not count.
    graph.softDeleteTag(s("blue"), 1);
    EXPECT_EQ(computeTagCentreStats(graph), (TagCentreStats{2, 2}));
    EXPECT_EQ(computeTagCentreStats(TagGraph()), (TagCentreStats{0, 0}));
}

TEST(TagCentreEngine, KeyTableInOrder) {
    const auto none = Qt::NoModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool repeat, searchEmpty, selected;
        TagCentreKey expected;
    };
    const Case cases[] = {
        {Qt::Key_F, Qt::ControlModifier, false, true, false, TagCentreKey::focusSearch},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, false, false, true, TagCentreKey::focusSearch},
        {Qt::Key_F, Qt::MetaModifier, false, true, true, TagCentreKey::none},  // only Control counts
        {Qt::Key_F, none, false, true, true, TagCentreKey::none},
        {Qt::Key_Escape, none, false, false, true, TagCentreKey::clearSearch},  // only the search
        {Qt::Key_Escape, none, false, true, true, TagCentreKey::clearSelection},
        {Qt::Key_Escape, none, false, true, false, TagCentreKey::none},
        {Qt::Key_Return, none, false, true, true, TagCentreKey::editStyle},
        {Qt::Key_Enter, Qt::KeypadModifier, false, false, true, TagCentreKey::editStyle},
        {Qt::Key_Delete, Qt::ShiftModifier, false, true, true, TagCentreKey::deleteTag},
        {Qt::Key_F2, none, false, true, true, TagCentreKey::renameTag},
        {Qt::Key_F2, none, false, true, false, TagCentreKey::none},
        {Qt::Key_Delete, none, false, true, false, TagCentreKey::none},
        {Qt::Key_Delete, none, true, true, true, TagCentreKey::none},  // a repeat
        {Qt::Key_A, none, false, true, true, TagCentreKey::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tagCentreKeyAction(c.key, c.mods, c.repeat, c.searchEmpty, c.selected), c.expected);
    }
}

TEST(TagCentreEngine, MarginsNarrowLayoutAndDragClamp) {
    EXPECT_EQ(tagCentreDialogMargins({799, 600}), QMargins(16, 24, 16, 24));
    EXPECT_EQ(tagCentreDialogMargins({800, 600}), QMargins(16, 24, 16, 24));
    EXPECT_EQ(tagCentreDialogMargins({801, 600}), QMargins(64, 30, 64, 30));
    EXPECT_EQ(tagCentreDialogMargins({1400, 900}), QMargins(112, 45, 112, 45));
    EXPECT_TRUE(isNarrowTagCentre(599));
    EXPECT_FALSE(isNarrowTagCentre(600));

    const QSize window(1000, 500);
    EXPECT_EQ(clampTagCentreOffset({0, 0}, {30, -20}, window), QPoint(30, -20));
    EXPECT_EQ(clampTagCentreOffset({390, 0}, {5000, 0}, window), QPoint(400, 0));
    EXPECT_EQ(clampTagCentreOffset({0, -150}, {0, -5000}, window), QPoint(0, -200));
    // A smaller window pulls an offset back inside at the next movement.
    EXPECT_EQ(clampTagCentreOffset({400, 0}, {1, 0}, QSize(500, 500)), QPoint(200, 0));
}
