#include <gtest/gtest.h>

#include "core/editor/model/editor.h"
#include "editor_model_fixture.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace skerrow;
using namespace skerrow::kit;

namespace {

const Attribution kBold = Attribution::named(attr::bold);

NodePtr para(const QString& id, const QString& text = {}) { return ParagraphNode::create(id, AttributedText(text)); }

struct Fixture {
    Document doc;
    Composer composer;
    Editor editor{doc, composer};
    int docNotifications = 0;
    int selectionNotifications = 0;

    explicit Fixture(std::vector<NodePtr> nodes) : doc(std::move(nodes)) {
        doc.addListener([this](const DocumentChangeLog&) { ++docNotifications; });
        composer.addListener([this](const SelectionChange&) { ++selectionNotifications; });
    }
    QString text(const QString& id) const { return doc.nodeById(id)->text()->text(); }
    std::vector<QString> ids() const {
        std::vector<QString> out;
        for (const auto& n : doc.nodes()) out.push_back(n->id());
        return out;
    }
    DocumentPosition caret() const { return composer.selection()->extent; }
};

DocumentSelection range(const DocumentPosition& a, const DocumentPosition& b) { return {a, b}; }

}  // namespace

TEST(EditorTest, RequestListRunsAsOneChangeWithOneNotificationEach) {
    Fixture f({para("a", "one")});
    f.editor.execute({InsertNodeAfterRequest{"a", para("b", "two")},
                      InsertTextRequest{DocumentPosition::text("b", 3), "!", AttributionSet{}},
                      ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::text("a", 1))}});
    EXPECT_EQ(f.docNotifications, 1);
    EXPECT_EQ(f.selectionNotifications, 1);
    EXPECT_EQ(f.text("b"), "two!");
    EXPECT_EQ(f.caret(), DocumentPosition::text("a", 1));
    EXPECT_TRUE(f.editor.undo());
    EXPECT_EQ(f.doc.nodeCount(), 1);
    EXPECT_TRUE(f.editor.redo());
    EXPECT_EQ(f.text("b"), "two!");
}

TEST(EditorTest, AFailingRequestPutsEverythingBack) {
    Fixture f({para("a", "one")});
    f.composer.setSelection(DocumentSelection::collapsed(DocumentPosition::text("a", 0)));
    const int selBefore = f.selectionNotifications;
    EXPECT_THROW(f.editor.execute({InsertTextRequest{DocumentPosition::text("a", 0), "x"},
                                   DeleteNodeRequest{"missing"}}),
                 ArgumentError);
    EXPECT_EQ(f.text("a"), "one");
    EXPECT_EQ(f.caret(), DocumentPosition::text("a", 0));
    EXPECT_EQ(f.selectionNotifications, selBefore);
    EXPECT_FALSE(f.editor.history().canUndo());
}

TEST(EditorTest, ProgramHandlersComeFirstAndCustomRequestsNeedOne) {
    struct Shout : CustomEditRequest {
        QString nodeId;
        QString name() const override { return "shout"; }
    };
    Fixture f({para("a", "quiet")});
    auto shout = std::make_shared<Shout>();
    shout->nodeId = "a";
    EXPECT_THROW(f.editor.execute(std::shared_ptr<const CustomEditRequest>(shout)), ArgumentError);

    std::vector<QString> seen;
    f.editor.addRequestHandler([&](const EditRequest& r, const EditContext&) -> std::optional<EditCommand> {
        if (const auto* c = std::get_if<std::shared_ptr<const CustomEditRequest>>(&r)) {
            if (auto s = std::dynamic_pointer_cast<const Shout>(*c)) {
                return [s](EditContext& ctx) {
                    auto n = ctx.document.nodeById(s->nodeId);
                    ctx.document.replaceNode(withText(n, AttributedText(n->text()->text().toUpper())));
                };
            }
        }
        if (std::holds_alternative<DeleteNodeRequest>(r)) {
            seen.push_back("delete refused");
            return [](EditContext&) {};
        }
        return std::nullopt;
    });
    f.editor.execute(std::shared_ptr<const CustomEditRequest>(shout));
    EXPECT_EQ(f.text("a"), "QUIET");
    f.editor.execute(DeleteNodeRequest{"a"});
    EXPECT_EQ(f.doc.nodeCount(), 1);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(EditorTest, InsertTextTakesTheCaretStylesOnly) {
    Fixture f({para("a", "ab")});
    AttributedText bolded("ab");
    bolded.addAttribution(kBold, 0, 1);
    f.editor.execute(ReplaceNodeRequest{ParagraphNode::create("a", bolded)});
    // Caret styles without bold: typing inside the bold run is plain.
    f.editor.execute(InsertTextRequest{DocumentPosition::text("a", 1), "x", AttributionSet{}});
    const AttributedText& t = *f.doc.nodeById("a")->text();
    EXPECT_EQ(t.text(), "axb");
    EXPECT_FALSE(t.attributionsAt(1).contains(kBold));
    EXPECT_TRUE(t.attributionsAt(2).contains(kBold));
    // The composer's caret styles when none are given.
    f.composer.addCaretStyle(kBold);
    f.editor.execute(InsertTextRequest{DocumentPosition::text("a", 3), "y"});
    EXPECT_TRUE(f.doc.nodeById("a")->text()->attributionsAt(3).contains(kBold));
    EXPECT_EQ(f.caret(), DocumentPosition::text("a", 4));
}

TEST(EditorTest, DeleteAcrossBlocksMergesKeepingTheFirstKindAndBothFormats) {
    AttributedText second("second");
    second.addAttribution(kBold, 0, 5);
    Fixture f({ListItemNode::create("l", ListType::ordered, AttributedText("first"), 1), para("m", "middle"),
               ParagraphNode::create("p", second)});
    f.editor.execute(DeleteContentRequest{range(DocumentPosition::text("p", 3), DocumentPosition::text("l", 2))});
    ASSERT_EQ(f.ids(), (std::vector<QString>{"l"}));
    const auto& node = *f.doc.nodeById("l");
    EXPECT_EQ(node.kind(), NodeKind::listItem);
    EXPECT_EQ(node.indent(), 1);
    EXPECT_EQ(node.text()->text(), "fiond");
    EXPECT_FALSE(node.text()->attributionsAt(1).contains(kBold));
    EXPECT_TRUE(node.text()->coversFully(kBold, 2, 4));
    EXPECT_EQ(f.caret(), DocumentPosition::text("l", 2));
}

TEST(EditorTest, DeleteTable) {
    struct Case {
        const char* name;
        DocumentPosition from, to;
        std::vector<QString> ids;
        DocumentPosition caret;
    };
    const auto up = BlockEdge::upstream;
    const auto down = BlockEdge::downstream;
    const Case cases[] = {
        {"whole rule removed, caret to end of block before", DocumentPosition::block("r", up),
         DocumentPosition::block("r", down), {"a", "c"}, DocumentPosition::text("a", 3)},
        {"collapsed on a rule does nothing", DocumentPosition::block("r", down), DocumentPosition::block("r", down),
         {"a", "r", "c"}, DocumentPosition::block("r", down)},
        {"text into rule keeps rule when ending upstream", DocumentPosition::text("a", 1),
         DocumentPosition::block("r", up), {"a", "r", "c"}, DocumentPosition::text("a", 1)},
        {"text through rule into text merges", DocumentPosition::text("a", 1), DocumentPosition::text("c", 1),
         {"a"}, DocumentPosition::text("a", 1)},
        {"from rule's start into text removes the rule", DocumentPosition::block("r", up),
         DocumentPosition::text("c", 1), {"a", "c"}, DocumentPosition::text("c", 0)},
    };
    for (const auto& c : cases) {
        Fixture f({para("a", "aaa"), HorizontalRuleNode::create("r"), para("c", "ccc")});
        f.editor.execute(DeleteContentRequest{range(c.from, c.to)});
        EXPECT_EQ(f.ids(), c.ids) << c.name;
        EXPECT_EQ(f.caret(), c.caret) << c.name;
    }
}

TEST(EditorTest, DeletingTheOnlyBlockLeavesAnEmptyParagraph) {
    Fixture f({ImageNode::create("i", "file:///x.png")});
    f.editor.execute(DeleteContentRequest{
        range(DocumentPosition::block("i", BlockEdge::upstream), DocumentPosition::block("i", BlockEdge::downstream))});
    ASSERT_EQ(f.doc.nodeCount(), 1);
    EXPECT_EQ(f.doc.nodeAt(0)->kind(), NodeKind::paragraph);
    EXPECT_EQ(f.caret().nodeId, f.doc.nodeAt(0)->id());
}

TEST(EditorTest, SplitKeepsKindsAndEndsHeadings) {
    struct Case {
        const char* name;
        NodePtr node;
        int at;
        NodeKind newKind;
        QString newBlockType;
    };
    QVariantMap h1{{meta::blockType, QVariant::fromValue(Attribution::named("header1"))}};
    const Case cases[] = {
        {"paragraph", para("n", "abcd"), 2, NodeKind::paragraph, "paragraph"},
        {"heading at its end gives body text", ParagraphNode::create("n", AttributedText("Title"), h1), 5,
         NodeKind::paragraph, "paragraph"},
        {"heading in the middle stays a heading", ParagraphNode::create("n", AttributedText("Title"), h1), 2,
         NodeKind::paragraph, "header1"},
        {"list item", ListItemNode::create("n", ListType::ordered, AttributedText("ab"), 2), 1, NodeKind::listItem,
         "listItem"},
        {"completed task gives an open task", TaskNode::create("n", true, AttributedText("ab"), 1), 2, NodeKind::task,
         "task"},
    };
    for (const auto& c : cases) {
        Fixture f({c.node});
        const QString full = c.node->text()->text();
        f.editor.execute(SplitBlockRequest{DocumentPosition::text("n", c.at), "new"});
        ASSERT_EQ(f.ids(), (std::vector<QString>{"n", "new"})) << c.name;
        const auto& n = *f.doc.nodeById("new");
        EXPECT_EQ(n.kind(), c.newKind) << c.name;
        EXPECT_EQ(n.blockType(), c.newBlockType) << c.name;
        EXPECT_EQ(n.indent(), c.node->indent()) << c.name;
        EXPECT_EQ(f.text("n") + f.text("new"), full) << c.name;
        if (n.kind() == NodeKind::task) {
            EXPECT_FALSE(static_cast<const TaskNode&>(n).isCompleted());
        }
        EXPECT_EQ(f.caret(), DocumentPosition::text("new", 0)) << c.name;
    }
}

TEST(EditorTest, BlockRequests) {
    Fixture f({TaskNode::create("t", false, AttributedText("x")), para("p", "y")});
    f.editor.execute({IndentRequest{"t"}, IndentRequest{"t"}, OutdentRequest{"p"}});
    EXPECT_EQ(f.doc.nodeById("t")->indent(), 2);
    EXPECT_EQ(f.doc.nodeById("p")->indent(), 0);
    f.editor.execute(SetTaskCompletionRequest{"t", true});
    EXPECT_TRUE(std::static_pointer_cast<const TaskNode>(f.doc.nodeById("t"))->isCompleted());
    f.editor.execute(ChangeAlignmentRequest{"p", "center"});
    EXPECT_EQ(f.doc.nodeById("p")->metadataValue("textAlign").toString(), "center");
    f.editor.execute(ConvertTextNodeRequest{"t", ConvertTextNodeRequest::Target::paragraph});
    EXPECT_EQ(f.doc.nodeById("t")->kind(), NodeKind::paragraph);
    EXPECT_EQ(f.doc.nodeById("t")->indent(), 2);
    EXPECT_EQ(f.text("t"), "x");
    f.editor.execute(SetBlockTypeRequest{"t", "header2"});
    EXPECT_EQ(f.doc.nodeById("t")->blockType(), "header2");
    EXPECT_THROW(f.editor.execute(SetTaskCompletionRequest{"p", true}), ArgumentError);
    f.editor.execute(MoveNodeRequest{"p", 0});
    EXPECT_EQ(f.ids(), (std::vector<QString>{"p", "t"}));
}

TEST(EditorTest, ToggleAttributionAcrossBlocks) {
    Fixture f({para("a", "abc"), HorizontalRuleNode::create("r"), para("b", "def")});
    const auto sel = range(DocumentPosition::text("a", 1), DocumentPosition::text("b", 2));
    f.editor.execute(ToggleAttributionRequest{sel, kBold});
    EXPECT_TRUE(f.doc.nodeById("a")->text()->coversFully(kBold, 1, 2));
    EXPECT_TRUE(f.doc.nodeById("b")->text()->coversFully(kBold, 0, 1));
    EXPECT_FALSE(f.doc.nodeById("b")->text()->attributionsAt(2).contains(kBold));
    f.editor.execute(ToggleAttributionRequest{sel, kBold});
    EXPECT_TRUE(f.doc.nodeById("a")->text()->spans().empty());
    EXPECT_TRUE(f.doc.nodeById("b")->text()->spans().empty());

    f.editor.execute(ToggleAttributionRequest{DocumentSelection::collapsed(DocumentPosition::text("a", 1)), kBold});
    EXPECT_TRUE(f.composer.hasCaretStyle(kBold));
}

TEST(EditorTest, TypingJoinsOneUndoStepUntilAPause) {
    ScopedManualClock clock;
    Fixture f({para("a", "")});
    for (int i = 0; i < 5; ++i) {
        f.editor.execute(InsertTextRequest{DocumentPosition::text("a", i), "x"}, HistoryMode::typing);
        clock->advance(100);
    }
    clock->advance(EditHistory::joinWindowMs + 1);
    f.editor.execute(InsertTextRequest{DocumentPosition::text("a", 5), "y"}, HistoryMode::typing);
    EXPECT_TRUE(f.editor.undo());
    EXPECT_EQ(f.text("a"), "xxxxx");
    EXPECT_TRUE(f.editor.undo());
    EXPECT_EQ(f.text("a"), "");
    EXPECT_FALSE(f.editor.undo());
}

TEST(EditorTest, SelectionInADeletedNodeIsCleared) {
    Fixture f({para("a", "x"), para("b", "y")});
    f.composer.setSelection(DocumentSelection::collapsed(DocumentPosition::text("b", 1)));
    f.editor.execute(DeleteNodeRequest{"b"});
    EXPECT_FALSE(f.composer.selection());
}

TEST(EditorTest, UndoStepsShareUntouchedNodesAndRestoreExactly) {
    ScopedManualClock clock;
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 200; ++i) nodes.push_back(para(QString("p%1").arg(i), QString("text %1").arg(i)));
    Fixture f(nodes);
    // Every state the document passes through, as the very nodes it holds.
    std::vector<std::vector<NodePtr>> states{f.doc.nodes()};
    std::vector<std::optional<DocumentSelection>> selections{f.composer.selection()};
    auto edit = [&](const std::vector<EditRequest>& requests) {
        f.editor.execute(requests);
        clock->advance(EditHistory::joinWindowMs + 1);
        states.push_back(f.doc.nodes());
        selections.push_back(f.composer.selection());
    };
    edit({InsertTextRequest{DocumentPosition::text("p3", 2), "typed"}});
    edit({SplitBlockRequest{DocumentPosition::text("p10", 3), "split"}});
    edit({DeleteContentRequest{range(DocumentPosition::text("p20", 2), DocumentPosition::text("p150", 1))}});
    edit({MoveNodeRequest{"p5", 0}});
    edit({InsertFragmentRequest{DocumentPosition::text("p4", 1), {para("f1", "one"), para("f2", "two"), para("f3", "three")}}});
    // The history holds the nodes its steps touched, not copies of the document: a block no
    // edit touched is held by the document, the list it came from and the states kept here.
    EXPECT_EQ(nodes[180].use_count(), 2 + long(states.size()));
    EXPECT_EQ(f.editor.history().undoCount(), 5);
    edit({DeleteContentRequest{range(DocumentPosition::text("p0", 0), DocumentPosition::text("p199", 9))}});
    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(f.editor.undo());
        EXPECT_EQ(f.doc.nodes(), states[i - 1]) << i;  // the same nodes, not equal copies
        EXPECT_EQ(f.composer.selection(), selections[i - 1]) << i;
    }
    EXPECT_FALSE(f.editor.undo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(f.editor.redo());
        EXPECT_EQ(f.doc.nodes(), states[i]) << i;
    }
    for (std::size_t i = 0; i < f.doc.nodes().size(); ++i) EXPECT_EQ(f.doc.indexOf(f.doc.nodes()[i]->id()), int(i));
}

TEST(EditorTest, AHistoryThatNoLongerFitsTheDocumentIsDroppedNotApplied) {
    Fixture f({para("a", "x"), para("b", "y")});
    f.editor.execute(InsertTextRequest{DocumentPosition::text("a", 1), "z"});
    f.doc.replaceNode(para("a", "changed behind its back"));
    EXPECT_FALSE(f.editor.undo());
    EXPECT_EQ(f.text("a"), "changed behind its back");
    EXPECT_FALSE(f.editor.history().canUndo());
}

TEST(EditorTest, TypingOverASelectedImageOrRuleReplacesItInPlace) {
    struct Case {
        const char* doc;
        const char* from;
        const char* to;
        const char* summary;
        const char* caret;
    };
    const Case cases[] = {
        {"P:a / I / P:b", "1:up", "1:down", "P:a / P:xy / P:b", "1:2"},
        {"P:a / R / P:b", "1:down", "1:up", "P:a / P:xy / P:b", "1:2"},
        {"R / I", "0:up", "1:down", "P:xy", "0:2"},          // the whole document: nothing else to take it
        {"P:a / R / I / P:b", "1:up", "2:down", "P:a / P:xy / P:b", "1:2"},
        {"P:ab / R", "0:1", "1:down", "P:axy", "0:3"},      // a text block at one end takes the text, as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        test::ModelFixture f(c.doc);
        f.select(c.from, c.to);
        f.editor.execute(ReplaceSelectionRequest{*f.composer.selection(), AttributedText("xy")});
        EXPECT_EQ(f.summary(), c.summary);
        EXPECT_EQ(f.selection(), c.caret);
        f.editor.undo();
        EXPECT_EQ(f.summary(), c.doc);
    }
}

TEST(EditorTest, ANewEditClearsRedo) {
    // Undo, then type: redo has nothing left to bring back, and what was typed stays.
    Fixture f({para("a", "one")});
    f.editor.execute(InsertTextRequest{DocumentPosition::text("a", 3), " two"});
    EXPECT_TRUE(f.editor.undo());
    EXPECT_EQ(f.text("a"), "one");
    EXPECT_TRUE(f.editor.history().canRedo());
    f.editor.execute(InsertTextRequest{DocumentPosition::text("a", 3), "!"}, HistoryMode::typing);
    EXPECT_FALSE(f.editor.history().canRedo());
    EXPECT_FALSE(f.editor.redo());
    EXPECT_EQ(f.text("a"), "one!");
    EXPECT_TRUE(f.editor.undo());
    EXPECT_EQ(f.text("a"), "one");
}
