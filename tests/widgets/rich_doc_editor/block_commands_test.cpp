// Block commands of the rich editor: kind toggles and headings, superscript, the task
// skeleton, moves with their edge toasts, the Enter snapshot, and the controller's
// handling of a missing editor. Keys are real key events; commands go through the
// controller as the pane's toolbar sends them.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/block_toggles.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/slash_menu.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

const QString kZws(QChar(0x200B));

struct Rig {
    explicit Rig(const QString& markdown, bool headerAndFooter = false) {
        RichDocEditorConfig c;
        c.initialMarkdown = markdown;
        c.controller = &controller;
        c.onDraftPayloadChanged = [this](const doc::DraftResult& r) { drafts.push_back(r.text); };
        if (headerAndFooter) {
            c.headerNode = NoteHeaderNode::create({.noteId = "n", .title = "Note"});
            c.footerNode = NoteFooterNode::create({}, "n", {});
        }
        editor = std::make_unique<RichDocEditor>(c);
        editor->resize(700, 500);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        editor->view().setFocus();
        QApplication::processEvents();
        editor->flushAfterFrame();
    }
    std::vector<k::NodePtr> body() { return editor->bodyNodes(); }
    k::NodePtr block(int i) { return body()[std::size_t(i)]; }
    // One line per block: kind letter (p, o, u, t, x done task, q quote, c code, hN heading),
    // indent when above 0, then the text.
    QStringList shape() {
        QStringList out;
        for (const auto& n : body()) {
            QString kind;
            switch (n->kind()) {
            case k::NodeKind::listItem:
                kind = static_cast<const k::ListItemNode*>(n.get())->listType() == k::ListType::ordered ? "o" : "u";
                break;
            case k::NodeKind::task: kind = static_cast<const k::TaskNode*>(n.get())->isCompleted() ? "x" : "t"; break;
            case k::NodeKind::paragraph:
                if (qvBlockTypeOf(*n) == "code_block") kind = "c";
                else if (n->blockType() == k::blocktype::blockquote) kind = "q";
                else if (const auto l = RichDocEditor::headingLevelOf(*n)) kind = QStringLiteral("h%1").arg(*l);
                else kind = "p";
                break;
            default: kind = "<block>";
            }
            if (n->indent() > 0) kind += QString::number(n->indent());
            out << kind + ":" + (n->hasText() ? n->text()->text() : QString());
        }
        return out;
    }
    void select(int fromBlock, int fromOffset, int toBlock, int toOffset) {
        editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(block(fromBlock)->id(), fromOffset),
                                                             k::DocumentPosition::text(block(toBlock)->id(), toOffset)});
    }
    void caretAt(int b, int offset) { select(b, offset, b, offset); }
    void key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&editor->view(), key, m); }
    void settle(qint64 ms = 1000) {
        clock->advance(ms);
        editor->flushAfterFrame();
    }

    ScopedManualClock clock;
    WysController controller;
    std::vector<QString> drafts;
    std::unique_ptr<RichDocEditor> editor;
};

}  // namespace

// A selection that merely reaches the start of the next block converts only the first
// block, except for the quote toggle, which takes both.
TEST(BlockToggles, ReachingTheNextBlockStartLeavesItOutExceptForQuotes) {
    struct Case {
        const char* name;
        std::function<void(WysController&)> run;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"code", [](WysController& c) { c.fenceCode(); }, {"c:one", "p:two"}},
        {"task", [](WysController& c) { c.task(); }, {"t:one", "p:two"}},
        {"ordered", [](WysController& c) { c.ordered(); }, {"o:one", "p:two"}},
        {"bullet", [](WysController& c) { c.bullet(); }, {"u:one", "p:two"}},
        {"heading", [](WysController& c) { c.heading(2); }, {"h2:one", "p:two"}},
        {"quote", [](WysController& c) { c.quote(); }, {"q:one", "q:two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig("one\n\ntwo\n");
        rig.select(0, 1, 1, 0);
        c.run(rig.controller);
        EXPECT_EQ(rig.shape(), c.expected);
    }
}

TEST(BlockToggles, CodeBlockJoinsLinesAndSplitsThemBackWithFreshIds) {
    Rig rig("a\n\nb\n\nc\n");
    ASSERT_EQ(rig.body().size(), 3u);
    const QString firstId = rig.block(0)->id();
    rig.editor->setParagraphText(rig.block(1)->id(), kZws, false);
    rig.select(0, 0, 2, 1);
    const std::size_t draftsBefore = rig.drafts.size();
    rig.controller.fenceCode();
    ASSERT_EQ(rig.body().size(), 2u);  // the code block and a paragraph to leave it for
    EXPECT_EQ(rig.block(0)->id(), firstId);
    EXPECT_EQ(rig.block(0)->text()->text(), "a\n\nc");
    EXPECT_EQ(rig.shape(), QStringList({"c:a\n\nc", "p:"}));
    EXPECT_GT(rig.drafts.size(), draftsBefore);  // emitted at once
    EXPECT_TRUE(rig.drafts.back().contains("code_block"));

    rig.caretAt(0, 1);
    rig.controller.fenceCode();
    ASSERT_EQ(rig.shape(), QStringList({"p:a", "p:" + kZws, "p:c", "p:"}));
    EXPECT_EQ(rig.block(0)->id(), firstId);
    EXPECT_NE(rig.block(1)->id(), firstId);
    EXPECT_NE(rig.block(2)->id(), rig.block(1)->id());
    EXPECT_EQ(rig.block(1)->id().size(), 36);  // a UUID
    EXPECT_TRUE(qvBlockTypeOf(*rig.block(0)).isEmpty());
}

TEST(BlockToggles, CodeBlockOverAnImageChangesNothing) {
    Rig rig("before\n\n![pic](att://p.png)\n\nafter\n");
    const QStringList before = rig.shape();
    ASSERT_EQ(before.size(), 4);  // the image and its caption between
    rig.select(0, 0, 3, 2);
    rig.controller.fenceCode();
    EXPECT_EQ(rig.shape(), before);
}

TEST(BlockToggles, TaskToggleFlipsOneTaskAndTurnsSeveralIntoParagraphs) {
    Rig rig("- [ ] one\n- [ ] two\n");
    ASSERT_EQ(rig.shape(), QStringList({"t:one", "t:two"}));
    rig.caretAt(0, 2);
    rig.controller.task();
    EXPECT_EQ(rig.shape(), QStringList({"x:one", "t:two"}));
    rig.select(0, 0, 1, 2);
    rig.controller.task();
    EXPECT_EQ(rig.shape(), QStringList({"p:one", "p:two"}));
}

TEST(BlockToggles, MixedBlocksBecomeNumberedKeepingIndentsAndGoBackToParagraphs) {
    Rig rig("para\n\n- bullet\n\n- [ ] task\n");
    ASSERT_EQ(rig.body().size(), 3u);
    // Indents as the list and task had them.
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withIndent(rig.block(1), 1)});
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withIndent(rig.block(2), 2)});
    rig.select(0, 0, 2, 3);
    rig.controller.ordered();
    EXPECT_EQ(rig.shape(), QStringList({"o:para", "o1:bullet", "o2:task"}));
    rig.select(0, 0, 2, 3);
    rig.controller.ordered();
    EXPECT_EQ(rig.shape(), QStringList({"p:para", "p:bullet", "p:task"}));
}

TEST(BlockToggles, QuotesWithAListItemAllEndQuotedAndQuotedOnesGoBack) {
    Rig rig("> q1\n\n> q2\n\n- item\n");
    ASSERT_EQ(rig.shape(), QStringList({"q:q1", "q:q2", "u:item"}));
    rig.select(0, 0, 2, 2);
    rig.controller.quote();
    EXPECT_EQ(rig.shape(), QStringList({"q:q1", "q:q2", "q:item"}));
    rig.select(0, 0, 2, 2);
    rig.controller.quote();
    EXPECT_EQ(rig.shape(), QStringList({"p:q1", "p:q2", "p:item"}));
}

TEST(BlockToggles, HeadingOnAListItemAndBackToNormalText) {
    Rig rig("1. item\n");
    rig.caretAt(0, 1);
    rig.controller.heading(3);
    const k::NodePtr h = rig.block(0);
    EXPECT_EQ(h->kind(), k::NodeKind::paragraph);
    EXPECT_EQ(h->metadataValue(key::qvHeadingLevel).toInt(), 3);
    EXPECT_TRUE(h->text()->coversFully(k::Attribution::named(noteattr::headingBody(3)), 0, 3));
    rig.controller.heading(0);
    const k::NodePtr p = rig.block(0);
    EXPECT_FALSE(p->metadata().contains(key::qvHeadingLevel));
    EXPECT_FALSE(p->text()->hasAttributionAt(0, k::Attribution::named(noteattr::headingBody(3))));
    EXPECT_EQ(rig.shape(), QStringList{"p:item"});
    // Levels are clamped.
    rig.controller.heading(9);
    EXPECT_EQ(rig.shape(), QStringList{"h6:item"});
    rig.controller.heading(-1);
    EXPECT_EQ(rig.shape(), QStringList{"p:item"});
}

TEST(BlockToggles, SuperscriptOverRangesRemovesOrReplacesSubscript) {
    Rig rig("abcdef\n");
    const k::Attribution sup = k::Attribution::named(k::attr::superscript);
    const k::Attribution sub = k::Attribution::named(k::attr::subscript);
    rig.select(0, 0, 0, 3);
    rig.controller.superscript();
    EXPECT_TRUE(rig.block(0)->text()->coversFully(sup, 0, 2));
    rig.controller.superscript();  // wholly superscript: removed
    EXPECT_FALSE(rig.block(0)->text()->hasAttributionAt(1, sup));

    rig.select(0, 2, 0, 4);
    rig.controller.subscript();
    rig.select(0, 0, 0, 6);
    rig.controller.superscript();  // partly subscript: subscript goes, superscript everywhere
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(rig.block(0)->text()->hasAttributionAt(i, sup)) << i;
        EXPECT_FALSE(rig.block(0)->text()->hasAttributionAt(i, sub)) << i;
    }
    EXPECT_EQ(rig.editor->history().undoStack().back().tag, "formatting");
}

TEST(BlockToggles, SuperscriptAtACaretAfterSubscriptSetsOnlyCaretStyles) {
    Rig rig("ab\n");
    rig.select(0, 1, 0, 2);
    rig.controller.subscript();
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{[&] {
        k::AttributedText t = *rig.block(0)->text();
        t.addAttribution(k::Attribution::textColor("#ff0000"), 0, 1);
        return k::withText(rig.block(0), t);
    }()});
    rig.caretAt(0, 2);
    rig.controller.superscript();
    const k::AttributionSet& styles = rig.editor->composer().caretStyles();
    EXPECT_TRUE(styles.contains(k::Attribution::named(k::attr::superscript)));
    EXPECT_FALSE(styles.contains(k::Attribution::named(k::attr::subscript)));
    EXPECT_FALSE(styles.contains(k::Attribution::textColor("#ff0000")));
    QTest::keyClicks(&rig.editor->view(), "x");
    EXPECT_TRUE(rig.block(0)->text()->hasAttributionAt(2, k::Attribution::named(k::attr::superscript)));
}

TEST(BlockToggles, TodoSkeletonReplacesAnEmptyNoteAndLeavesTaskNotesAlone) {
    Rig empty("");
    empty.controller.appendTodoSkeleton();
    EXPECT_EQ(empty.shape(), QStringList({"t:", "t:", "t:", "p:" + kZws}));
    EXPECT_EQ(empty.editor->composer().selection()->extent.nodeId, empty.block(0)->id());
    EXPECT_TRUE(empty.block(0)->id().startsWith("n_"));

    Rig withTask("- [ ] already\n");
    withTask.controller.appendTodoSkeleton();
    EXPECT_EQ(withTask.shape(), QStringList{"t:already"});
}

TEST(BlockToggles, ToggleIsOneUndoStep) {
    Rig rig("one\n\ntwo\n");
    rig.settle();
    rig.select(0, 0, 1, 3);
    rig.controller.bullet();
    rig.settle();
    ASSERT_EQ(rig.shape(), QStringList({"u:one", "u:two"}));
    rig.controller.undo();
    EXPECT_EQ(rig.shape(), QStringList({"p:one", "p:two"}));
    rig.settle();
    rig.controller.redo();
    EXPECT_EQ(rig.shape(), QStringList({"u:one", "u:two"}));
}

TEST(BlockToggles, ToolbarCommandRestoresTheRememberedSelection) {
    Rig rig("one\n\ntwo\n");
    rig.select(1, 0, 1, 2);
    rig.controller.bullet();  // remembers the selection
    rig.editor->composer().clearSelection();
    rig.controller.bullet();  // a toolbar took it away: the remembered one is used
    EXPECT_EQ(rig.shape(), QStringList({"p:one", "p:two"}));
}

TEST(WysController, CommandsWithoutAnEditorAreDroppedAndQueriesEmpty) {
    WysController controller;
    EXPECT_FALSE(controller.heading(2));
    EXPECT_FALSE(controller.moveBlockUp());
    EXPECT_FALSE(controller.flushDraftNow());
    EXPECT_FALSE(controller.forceEmitDraft());
    EXPECT_EQ(controller.exportMarkdownNow(true), "");
    EXPECT_EQ(controller.getCurrentDraftJson(), std::nullopt);
    EXPECT_EQ(controller.getDocumentNodes(), std::nullopt);
    EXPECT_FALSE(controller.hasSelection());
    {
        Rig rig("text\n");
        rig.editor->setConfiguration([&] {
            RichDocEditorConfig c = rig.editor->configuration();
            c.controller = &controller;
            return c;
        }());
        EXPECT_TRUE(controller.isAttached());
        EXPECT_TRUE(controller.heading(1));
    }
    // The editor is gone: the controller touches nothing of it.
    EXPECT_FALSE(controller.isAttached());
    EXPECT_FALSE(controller.heading(2));
    EXPECT_FALSE(controller.undo());
}

TEST(WysController, MarkdownExportReusesTheCacheUntilTheDocumentChanges) {
    Rig rig("one\n");
    rig.settle();
    const QString first = rig.controller.exportMarkdownNow(false);
    EXPECT_TRUE(first.contains("one"));
    EXPECT_EQ(rig.controller.exportMarkdownNow(true), first);
    rig.caretAt(0, 3);
    QTest::keyClicks(&rig.editor->view(), "!");
    EXPECT_TRUE(rig.controller.exportMarkdownNow(true).contains("one!"));
}

// ---- moves -------------------------------------------------------------------------------

TEST(BlockMoves, EdgesShowToastsAndChangeNothing) {
    Rig rig("one\n\ntwo\n\nthree\n", true);
    ASSERT_EQ(rig.shape(), QStringList({"p:one", "p:two", "p:three"}));
    rig.caretAt(0, 1);
    rig.key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rig.shape(), QStringList({"p:one", "p:two", "p:three"}));
    EXPECT_EQ(EditorToast::current(rig.editor.get()), "Already at the top");
    rig.key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(rig.shape(), QStringList({"p:two", "p:one", "p:three"}));
    rig.caretAt(2, 0);
    rig.controller.moveBlockDown();
    EXPECT_EQ(rig.shape(), QStringList({"p:two", "p:one", "p:three"}));
    EXPECT_EQ(EditorToast::current(rig.editor.get()), "Already at the bottom");
    rig.settle(EditorToast::kShowMs + 10);
    EXPECT_EQ(EditorToast::current(rig.editor.get()), "");
    // The virtual header and footer never moved.
    EXPECT_EQ(rig.editor->document().nodeAt(0)->id(), kNoteHeaderNodeId);
    EXPECT_EQ(rig.editor->document().nodes().back()->id(), kNoteFooterNodeId);
}

TEST(BlockMoves, ARunMovesTogetherKeepsTheCaretAndUndoes) {
    Rig rig("a\n\nb\n\nc\n\nd\n\ne\n");
    rig.settle();
    rig.select(1, 0, 3, 1);
    rig.key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rig.shape(), QStringList({"p:b", "p:c", "p:d", "p:a", "p:e"}));
    const auto sel = rig.editor->composer().selection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->extent, k::DocumentPosition::text(rig.block(2)->id(), 1));
    EXPECT_FALSE(rig.drafts.empty());
    EXPECT_TRUE(rig.drafts.back().indexOf("\"b\"") < rig.drafts.back().indexOf("\"a\""));
    rig.settle();
    rig.controller.undo();
    EXPECT_EQ(rig.shape(), QStringList({"p:a", "p:b", "p:c", "p:d", "p:e"}));
}

TEST(BlockMoves, OtherModifiersAndNoSelectionAreNotMoves) {
    Rig rig("a\n\nb\n");
    rig.caretAt(1, 0);
    rig.key(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    rig.key(Qt::Key_Up, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(rig.shape(), QStringList({"p:a", "p:b"}));
    rig.editor->composer().clearSelection();
    rig.editor->composer().clearSelection();
    rig.key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(rig.shape(), QStringList({"p:a", "p:b"}));
    EXPECT_EQ(EditorToast::current(rig.editor.get()), "");
}

// ---- Enter -------------------------------------------------------------------------------

TEST(EnterSnapshot, EnterAtATaskEndAddsATaskAndUndoGoesBackBeforeIt) {
    Rig rig("- [ ] buy milk\n");
    rig.settle();
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withIndent(rig.block(0), 1)});
    rig.settle();
    rig.caretAt(0, 8);
    rig.key(Qt::Key_Return);
    ASSERT_EQ(rig.shape(), QStringList({"t1:buy milk", "t1:"}));
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text(rig.block(1)->id(), 0));
    EXPECT_EQ(rig.editor->history().undoStack().back().tag, "enter");
    rig.settle();
    rig.controller.undo();
    EXPECT_EQ(rig.shape(), QStringList({"t1:buy milk"}));
}

TEST(EnterSnapshot, CtrlEnterTakesNoSnapshotAndPlainEnterElsewhereDoes) {
    Rig rig("para\n\n- [ ] task\n");
    rig.settle();
    const int before = rig.editor->history().undoCount();
    rig.caretAt(1, 4);
    rig.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(rig.editor->history().undoCount(), before);
    rig.caretAt(0, 2);
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.editor->history().undoCount(), before + 1);
    EXPECT_EQ(rig.shape().mid(0, 2), QStringList({"p:pa", "p:ra"}));
}

// ---- the key chain ------------------------------------------------------------------------

// One key each, checked against what the chain's order makes of it: the "enter" snapshot
// comes before the Enter rules of headings and code blocks, the completion toggle sees
// Ctrl+Enter untouched, and the open slash menu lets a space through.
TEST(KeyChain, EachKeyMeetsTheActionsInOrder) {
    struct Case {
        const char* name;
        QString markdown;
        int block, offset;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* lastSnapshot;  // the top of the undo stack afterwards ("" for no new one)
        QStringList shape;
    };
    const Case cases[] = {
        {"Enter at a heading's end: snapshot, then split", "## Head\n", 0, 4, Qt::Key_Return, {}, "enter",
         {"h2:Head", "p:"}},
        {"Enter in a code block: snapshot, then a line break in the one block", "```\ncode\n```\n", 0, 2,
         Qt::Key_Return, {}, "enter", {"c:co\nde"}},
        {"Ctrl+Enter in a task: no snapshot, completion flipped", "- [ ] task\n", 0, 2, Qt::Key_Return,
         Qt::ControlModifier, "", {"x:task"}},
        {"Alt+Down: a block move, one snapshot", "a\n\nb\n", 0, 0, Qt::Key_Down, Qt::AltModifier, "blockMove",
         {"p:b", "p:a"}},
    };
    for (const Case& c : cases) {
        Rig rig(c.markdown);
        rig.settle();
        auto shapeNow = [&] {
            QStringList shape = rig.shape();
            if (shape.size() > 1 && shape.back() == "p:") shape.removeLast();  // a trailing caret paragraph
            return shape;
        };
        const QStringList start = shapeNow();
        const int before = rig.editor->history().undoCount();
        rig.caretAt(c.block, c.offset);
        rig.key(c.key, c.mods);
        QStringList shape = rig.shape();
        if (shape.size() > c.shape.size() && shape.back() == "p:") shape.removeLast();
        EXPECT_EQ(shape, c.shape) << c.name;
        if (QByteArray(c.lastSnapshot).isEmpty()) EXPECT_EQ(rig.editor->history().undoCount(), before) << c.name;
        else EXPECT_EQ(rig.editor->history().undoStack().back().tag, c.lastSnapshot) << c.name;
        // Undo goes back to the note before the key.
        rig.settle();
        rig.controller.undo();
        EXPECT_EQ(shapeNow(), start) << c.name;
    }
}

TEST(KeyChain, WithTheSlashMenuOpenASpaceClosesItAndIsTyped) {
    Rig rig("x\n");
    rig.settle();
    rig.caretAt(0, 1);
    rig.key(Qt::Key_Return);
    QTest::keyClicks(&rig.editor->view(), "/co");
    rig.settle();
    ASSERT_TRUE(rig.editor->slashMenu().isShown());
    rig.key(Qt::Key_Space);
    EXPECT_FALSE(rig.editor->slashMenu().isShown());
    EXPECT_EQ(rig.block(1)->text()->text(), "/co ");
}

// ---- the controller's geometry and focus ---------------------------------------------------

TEST(WysController, FindsBlocksByHeightAndHandsTheCaretBack) {
    Rig rig("one\n\ntwo\n\nthree\n");
    rig.settle();
    WysController& c = rig.controller;
    const QString one = rig.block(0)->id(), two = rig.block(1)->id(), three = rig.block(2)->id();
    const std::optional<QRectF> first = c.getBlockRect(one), second = c.getBlockRect(two);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->top(), second->top());
    EXPECT_FALSE(c.getBlockRect(QStringLiteral("no such block")));
    const double offset = c.scrollOffset();
    EXPECT_EQ(c.findBlockIdAtViewportY(second->center().y() - offset), two);
    // Between blocks, the one above; below the last, the last; above the first, the first.
    EXPECT_EQ(c.findBlockIdAtViewportY(second->bottom() + 0.5 - offset), two);
    EXPECT_EQ(c.findBlockIdAtViewportY(1e6), rig.body().back()->id());
    EXPECT_EQ(c.findBlockIdAtViewportY(-1e6), one);

    // An embedded block takes the editing: no selection; the focus request gives the caret back.
    rig.caretAt(2, 3);
    c.suppressCaret(true);
    EXPECT_TRUE(rig.editor->editorCaretSuppressed());
    EXPECT_FALSE(rig.editor->composer().selection().has_value());
    c.requestFocus();
    EXPECT_FALSE(rig.editor->editorCaretSuppressed());
    ASSERT_TRUE(rig.editor->composer().selection().has_value());
    EXPECT_EQ(rig.editor->composer().selection()->extent, k::DocumentPosition::text(one, 0));
    Q_UNUSED(three);

    WysController detached;
    EXPECT_EQ(detached.scrollOffset(), 0);
    EXPECT_FALSE(detached.getBlockRect(one));
    EXPECT_FALSE(detached.findBlockIdAtViewportY(10));
}
