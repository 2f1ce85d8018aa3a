#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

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

TEST(DocumentTest, RunsOfInsertsDeletesAndMovesKeepTheIdIndexRight) {
    // Random edits against a plain list of ids: after every one, each node answers its own
    // index and a deleted one none. Inserts pile up at one place too, so that the order
    // labels run out of room there and neighbours get relabelled.
    std::vector<NodePtr> start;
    for (int i = 0; i < 300; ++i) start.push_back(para(QString("s%1").arg(i)));
    Document d(start);
    std::vector<QString> expected;
    for (const auto& n : start) expected.push_back(n->id());
    std::vector<QString> gone;
    int next = 0;
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 600; ++round) {
        const int n = int(expected.size());
        switch (round % 6) {
        case 0:
        case 1: {  // a run inserted in one step, half of them at the very same place
            const int at = round % 12 == 0 ? 5 : pick(n + 1);
            std::vector<NodePtr> run;
            for (int k = 1 + pick(40); k > 0; --k) run.push_back(para(QString("n%1").arg(next++)));
            d.insertNodes(at, run);
            for (std::size_t k = 0; k < run.size(); ++k) expected.insert(expected.begin() + at + int(k), run[k]->id());
            break;
        }
        case 2: {  // a range deleted in one step
            if (n < 20) break;
            const int from = pick(n - 10), to = from + 1 + pick(std::min(60, n - from - 1));
            d.deleteNodes(from, to);
            gone.insert(gone.end(), expected.begin() + from, expected.begin() + to);
            expected.erase(expected.begin() + from, expected.begin() + to);
            break;
        }
        case 3: {
            const int at = 5;
            d.insertNode(at, para(QString("n%1").arg(next)));
            expected.insert(expected.begin() + at, QString("n%1").arg(next++));
            break;
        }
        case 4: {
            const int from = pick(n), to = pick(n);
            d.moveNode(expected[std::size_t(from)], to);
            const QString id = expected[std::size_t(from)];
            expected.erase(expected.begin() + from);
            expected.insert(expected.begin() + to, id);
            break;
        }
        case 5: {
            const QString id = expected[std::size_t(pick(n))];
            d.deleteNode(id);
            std::erase(expected, id);
            gone.push_back(id);
            break;
        }
        }
        ASSERT_EQ(d.nodeCount(), int(expected.size())) << round;
        for (int i = 0; i < int(expected.size()); ++i) {
            ASSERT_EQ(d.nodeAt(i)->id(), expected[std::size_t(i)]) << round;
            ASSERT_EQ(d.indexOf(expected[std::size_t(i)]), i) << round;
        }
        for (const auto& id : gone) ASSERT_EQ(d.indexOf(id), -1) << round;
    }
    // A batch refuses duplicates, within itself or with the document, and changes nothing.
    const int before = d.nodeCount();
    EXPECT_THROW(d.insertNodes(0, {para("fresh"), para("fresh")}), ArgumentError);
    EXPECT_THROW(d.insertNodes(0, {para("fresh2"), para(expected.front())}), ArgumentError);
    EXPECT_THROW(d.deleteNodes(2, before + 1), ArgumentError);
    EXPECT_EQ(d.nodeCount(), before);
    EXPECT_EQ(d.indexOf("fresh"), -1);
}

TEST(DocumentTest, AJournalRevertsAndReplaysExactlyAndRefusesADocumentThatMovedOn) {
    Document d({para("a", "1"), para("b", "2"), para("c", "3"), para("d", "4")});
    const std::vector<NodePtr> before = d.nodes();
    d.openJournal();
    d.insertNodes(1, {para("x"), para("y")});
    d.replaceNode(para("c", "three"));
    d.deleteNodes(0, 1);
    d.moveNode("d", 0);
    const EditJournal journal = d.takeJournal();
    const std::vector<NodePtr> after = d.nodes();
    int heard = 0;
    d.addListener([&](const DocumentChangeLog&) { ++heard; });
    d.revert(journal);
    EXPECT_EQ(d.nodes(), before);  // the very same nodes, not copies
    d.replay(journal);
    EXPECT_EQ(d.nodes(), after);
    EXPECT_EQ(heard, 2);  // each once
    // Changed behind the journal's back: refused, and the document stays as it was.
    d.replaceNode(para("c", "changed"));
    const std::vector<NodePtr> now = d.nodes();
    EXPECT_THROW(d.revert(journal), ArgumentError);
    EXPECT_EQ(d.nodes(), now);
    for (int i = 0; i < d.nodeCount(); ++i) EXPECT_EQ(d.indexOf(now[std::size_t(i)]->id()), i);
}
