#include "models/ink_canvas/ink_stroke_clipboard.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

class InkStrokeClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { InkStrokeClipboard::clear(); }
    void TearDown() override { InkStrokeClipboard::clear(); }
};

InkStroke stroke(qint64 id) { return InkStroke{id, 0, InkTool::pen, 0xFF111111u, 2.5, InkPointList{{1, 1}}, false}; }

TEST_F(InkStrokeClipboardTest, HoldsStrokesAndEntitiesTogether) {
    EXPECT_FALSE(InkStrokeClipboard::hasContent());
    InkStrokeClipboard::setMixed({stroke(1), stroke(2)}, {});
    EXPECT_EQ(InkStrokeClipboard::strokes().size(), 2);
    EXPECT_TRUE(InkStrokeClipboard::entities().isEmpty());
    EXPECT_TRUE(InkStrokeClipboard::hasContent());

    InkStrokeClipboard::setMixed({}, {ShapeFillEntity{3, 0, 1, {{0, 0}}}});
    EXPECT_TRUE(InkStrokeClipboard::strokes().isEmpty());
    EXPECT_EQ(InkStrokeClipboard::entities().size(), 1);
    EXPECT_TRUE(InkStrokeClipboard::hasContent());

    InkStrokeClipboard::setMixed({}, {});
    EXPECT_FALSE(InkStrokeClipboard::hasContent());
}

TEST_F(InkStrokeClipboardTest, HeldListsAreCopies) {
    QList<InkStroke> mine{stroke(1)};
    InkStrokeClipboard::setMixed(mine, {});
    mine.append(stroke(2));
    QList<InkStroke> taken = InkStrokeClipboard::strokes();
    taken.clear();
    EXPECT_EQ(InkStrokeClipboard::strokes(), QList<InkStroke>{stroke(1)});
}

}  // namespace
}  // namespace skerrow
