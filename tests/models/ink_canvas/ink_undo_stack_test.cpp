#include "models/ink_canvas/ink_undo_stack.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

InkEntity stroke(qint64 id) { return StrokeEntity{id, 0, 0xFF111111u, InkTool::pen, 2.5, InkPointList{{double(id), 0}}, false}; }
InkEntityDiff adding(qint64 id) { return InkEntityDiff{{stroke(id)}, {}}; }

TEST(InkUndoStack, EmptyDiffChangesNothingAndKeepsRedo) {
    InkUndoStack stack;
    stack.push(adding(1));
    ASSERT_TRUE(stack.popForUndo());
    stack.push(InkEntityDiff{});
    EXPECT_TRUE(stack.canRedo());
    EXPECT_FALSE(stack.canUndo());
}

TEST(InkUndoStack, KeepsTheNewestHundred) {
    InkUndoStack stack;
    for (int i = 1; i <= 101; ++i) stack.push(adding(i));
    EXPECT_EQ(stack.undoCount(), 100);
    std::optional<InkEntityDiff> last;
    while (auto d = stack.popForUndo()) last = d;
    EXPECT_EQ(*last, adding(2));  // the first diff can no longer be undone
}

TEST(InkUndoStack, UndoRedoOrder) {
    InkUndoStack stack;
    stack.push(adding(1));
    stack.push(adding(2));
    EXPECT_EQ(stack.popForUndo(), adding(2));
    stack.push(adding(4));
    EXPECT_FALSE(stack.canRedo());
    EXPECT_FALSE(stack.popForRedo().has_value());

    InkUndoStack single;
    single.push(adding(1));
    EXPECT_EQ(single.popForUndo(), adding(1));
    EXPECT_FALSE(single.popForUndo().has_value());
    EXPECT_EQ(single.popForRedo(), adding(1));
    EXPECT_FALSE(single.popForRedo().has_value());
    EXPECT_TRUE(single.canUndo());
}

TEST(InkEntityDiff, EqualityIsOrderSensitive) {
    const InkEntityDiff a{{stroke(1), stroke(2)}, {stroke(3)}};
    const InkEntityDiff same{{stroke(1), stroke(2)}, {stroke(3)}};
    const InkEntityDiff swapped{{stroke(2), stroke(1)}, {stroke(3)}};
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.hash(), same.hash());
    EXPECT_NE(a, swapped);
    EXPECT_NE(a, (InkEntityDiff{{stroke(1), stroke(2)}, {}}));
    EXPECT_TRUE(InkEntityDiff{}.isEmpty());
    EXPECT_FALSE(a.isEmpty());
}

}  // namespace
}  // namespace skerrow
