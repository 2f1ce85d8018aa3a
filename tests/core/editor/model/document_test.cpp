#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/editor/model/composer.h"
#include "core/editor/model/document.h"
#include "utils/errors.h"

using namespace skerrow;
using namespace skerrow::kit;

namespace {

NodePtr para(const QString& id, const QString& text = {}) { return ParagraphNode::create(id, AttributedText(text)); }

}  // namespace

TEST(NodesTest, IdsAreUuidV4AndEditsMakeNewNodesOfTheSameId) {
    const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QString id = newNodeId();
    EXPECT_TRUE(v4.match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(id, newNodeId());

    auto task = TaskNode::create("t", false, AttributedText("buy milk"), 2);
    EXPECT_EQ(task->blockType(), "task");
    auto done = task->withCompleted(true);
    EXPECT_FALSE(task->isCompleted());
    EXPECT_TRUE(done->isCompleted());
    EXPECT_EQ(done->id(), "t");
    EXPECT_EQ(done->indent(), 2);
    EXPECT_FALSE(done->contentEquals(*task));
    auto again = task->withCompleted(false);
    EXPECT_TRUE(again->contentEquals(*task));

    NodePtr list = ListItemNode::create("l", ListType::ordered, AttributedText("x"));
    NodePtr retexted = withText(list, AttributedText("y"));
    EXPECT_EQ(retexted->kind(), NodeKind::listItem);
    EXPECT_EQ(static_cast<const ListItemNode&>(*retexted).listType(), ListType::ordered);
    EXPECT_EQ(retexted->text()->text(), "y");
    EXPECT_EQ(list->text()->text(), "x");
    EXPECT_EQ(withIndent(list, -3)->indent(), 0);

    auto img = ImageNode::create("i", "att://r1", "alt", {{"width", 300}});
    EXPECT_EQ(img->blockType(), "image");
    EXPECT_FALSE(img->hasText());
    EXPECT_EQ(img->withMetadataValue("align", "center")->metadataValue("width").toInt(), 300);
}

TEST(DocumentTest, MutationsKeepTheIdIndexAndRefuseBadArguments) {
    Document d({para("a"), para("b"), para("c")});
    d.insertNode(1, para("x"));
    EXPECT_EQ(d.indexOf("b"), 2);
    d.moveNode("a", 3);
    EXPECT_EQ(d.indexOf("a"), 3);
    EXPECT_EQ(d.nodeAt(0)->id(), "x");
    d.deleteNode("x");
    EXPECT_EQ(d.indexOf("b"), 0);
    EXPECT_EQ(d.indexOf("x"), -1);

    EXPECT_THROW(d.insertNode(0, para("b")), ArgumentError);
    EXPECT_THROW(d.insertNode(9, para("q")), ArgumentError);
    EXPECT_THROW(d.insertNode(0, nullptr), ArgumentError);
    EXPECT_THROW(d.replaceNode(para("nope")), ArgumentError);
    EXPECT_THROW(d.deleteNode("nope"), ArgumentError);
    EXPECT_THROW(d.moveNode("a", -1), ArgumentError);
    EXPECT_THROW(Document({para("a"), para("a")}), ArgumentError);
    EXPECT_EQ(d.nodeCount(), 3);
}

TEST(DocumentTest, BatchedChangesReachListenersOnce) {
    Document d({para("a")});
    std::vector<DocumentChangeLog> heard;
    d.addListener([&](const DocumentChangeLog& log) { heard.push_back(log); });
    {
        DocumentBatch outer(d);
        d.insertNode(1, para("b"));
        {
            DocumentBatch inner(d);
            d.replaceNode(para("a", "new"));
        }
        EXPECT_TRUE(heard.empty());
        d.deleteNode("b");
    }
    ASSERT_EQ(heard.size(), 1u);
    const std::vector<NodeChange> expected{{NodeChange::Type::inserted, "b"},
                                           {NodeChange::Type::replaced, "a"},
                                           {NodeChange::Type::deleted, "b"}};
    EXPECT_EQ(heard[0].changes, expected);
    d.replaceNode(para("a", "again"));
    EXPECT_EQ(heard.size(), 2u);
}

TEST(DocumentTest, PositionsOrderAndClamp) {
    Document d({para("a", "hello"), HorizontalRuleNode::create("r"), para("c", "x")});
    const auto a3 = DocumentPosition::text("a", 3);
    const auto rUp = DocumentPosition::block("r", BlockEdge::upstream);
    const auto rDown = DocumentPosition::block("r", BlockEdge::downstream);
    EXPECT_LT(d.compare(a3, rUp), 0);
    EXPECT_LT(d.compare(rUp, rDown), 0);
    EXPECT_GT(d.compare(DocumentPosition::text("c", 0), rDown), 0);
    const auto range = d.ordered({rDown, a3});
    EXPECT_EQ(range.start, a3);
    EXPECT_EQ(d.clamp(DocumentPosition::text("a", 99))->offset(), 5);
    EXPECT_EQ(d.clamp(DocumentPosition::text("r", 4))->position, NodePosition(BlockPosition{BlockEdge::downstream}));
    EXPECT_EQ(d.clamp(DocumentPosition::block("c", BlockEdge::downstream))->offset(), 1);
    EXPECT_FALSE(d.clamp(DocumentPosition::text("gone", 0)));
}

TEST(ComposerTest, HeldNotificationsAnswerThePendingValueAndFireOnceOnRelease) {
    Composer c;
    int calls = 0;
    SelectionChange last;
    c.addListener([&](const SelectionChange& ch) {
        ++calls;
        last = ch;
    });
    const auto s1 = DocumentSelection::collapsed(DocumentPosition::text("a", 1));
    const auto s2 = DocumentSelection::collapsed(DocumentPosition::text("a", 2));
    c.holdNotifications();
    c.setSelection(s1);
    c.setSelection(s2, SelectionChangeType::insertContent, SelectionChangeReason::contentChange);
    EXPECT_EQ(c.selection(), s2);
    EXPECT_EQ(calls, 0);
    c.releaseNotifications();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.selection, s2);
    EXPECT_EQ(last.reason, SelectionChangeReason::contentChange);

    c.setSelection(s2);  // same value: nobody is told
    EXPECT_EQ(calls, 1);
    {
        ComposerHold hold(c);
        c.setSelection(s1);
        c.setSelection(s2);  // back where the listeners last heard
    }
    EXPECT_EQ(calls, 1);
}

TEST(ComposerTest, CaretStylesAreAnOrderedSet) {
    Composer c;
    c.addCaretStyle(Attribution::named("bold"));
    c.addCaretStyle(Attribution::named("italics"));
    c.addCaretStyle(Attribution::named("bold"));
    EXPECT_EQ(c.caretStyles().size(), 2);
    EXPECT_TRUE(c.hasCaretStyle(Attribution::named("italics")));
    c.removeCaretStyle(Attribution::named("bold"));
    EXPECT_EQ(c.caretStyles().items().front(), Attribution::named("italics"));
    c.setCaretStyles({Attribution::textColor("#f00")});
    EXPECT_TRUE(c.hasCaretStyle(Attribution::textColor("#f00")));
    c.clearCaretStyles();
    EXPECT_TRUE(c.caretStyles().isEmpty());
}
