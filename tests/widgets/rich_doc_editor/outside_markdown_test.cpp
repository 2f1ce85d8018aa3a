// Markdown from outside in a shown rich editor: replacing the body, inserting at the caret
// (in place of an empty paragraph or after the caret's block) and appending, each in one
// document change and one undo step, with the draft emitted at once, the host told the new
// Markdown, and that Markdown handed back as configuration causing no reload.

#include "core/editor/blocks/note_header_footer.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "widgets/rich_doc_editor/outside_markdown.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

const QString kZws(QChar(0x200B));

struct OutsideRig : Rig {
    explicit OutsideRig(const QString& md, bool virtualNodes = true)
        : Rig(md, [this, virtualNodes](RichDocEditorConfig& c) {
              c.onExternalContentApplied = [this](const QString& m) { applied.push_back(m); };
              if (virtualNodes) {
                  c.headerNode = NoteHeaderNode::create({.noteId = "n", .title = "Note"});
                  c.footerNode = NoteFooterNode::create({}, "n", {});
              }
          }) {
        settle();
        listener = editor->document().addListener([this](const k::DocumentChangeLog&) { ++changes; });
        reasons.clear();
    }
    ~OutsideRig() {
        if (editor && listener) editor->document().removeListener(listener);
    }
    std::vector<QString> applied;
    int changes = 0;
    int listener = 0;
};

TEST(OutsideMarkdown, ReplaceAllIsOneChangeAndOneUndoStepAndItsEchoDoesNotReload) {
    OutsideRig rig("old one\n\nold two\n");
    ASSERT_TRUE(rig.controller.replaceAllMarkdown("# Plan\n\n- first\n- second\n"));
    EXPECT_EQ(rig.texts(), QStringList({"Plan", "first", "second"}));
    EXPECT_EQ(rig.changes, 1);
    EXPECT_EQ(rig.editor->document().nodeAt(0)->id(), kNoteHeaderNodeId);
    EXPECT_EQ(rig.editor->document().nodes().back()->id(), kNoteFooterNodeId);
    ASSERT_EQ(rig.applied.size(), 1u);
    EXPECT_EQ(rig.applied[0], "# Plan\n\n- first\n- second\n");
    ASSERT_FALSE(rig.reasons.empty());
    EXPECT_EQ(rig.reasons.back(), "template_full");
    EXPECT_TRUE(rig.drafts.back().contains("second"));

    // The host hands the same Markdown back: the nodes on screen stay the very same.
    const k::NodePtr plan = rig.node(0);
    RichDocEditorConfig next = rig.editor->configuration();
    next.initialMarkdown = "# Plan\n\n- first\n- second\n";
    rig.editor->setConfiguration(next);
    rig.settle();
    EXPECT_EQ(rig.node(0), plan);

    rig.controller.undo();
    EXPECT_EQ(rig.texts(), QStringList({"old one", "old two"}));
}

struct InsertCase {
    const char* name;
    const char* markdown;
    int caretBlock;  // -1: no selection
    QStringList after;
    QString caretIn;  // the text of the block the caret ends in ("" for none expected)
};

TEST(OutsideMarkdown, InsertAtTheCaretReplacesAnEmptyParagraphOrGoesAfterTheBlock) {
    const InsertCase cases[] = {
        {"after a paragraph with text", "**new**", 0, {"alpha", "new", kZws, "beta"}, "new"},
        {"in the middle: no trailing paragraph", "new", 0, {"alpha", "new", kZws, "beta"}, "new"},
        {"in place of an empty paragraph", "new", 1, {"alpha", "new", "beta"}, "new"},
        {"after the last block: a trailing paragraph", "one\n\ntwo", 2, {"alpha", kZws, "beta", "one", "two", kZws},
         "two"},
        {"no selection: appended", "tail", -1, {"alpha", kZws, "beta", "tail", kZws}, ""},
    };
    for (const InsertCase& c : cases) {
        OutsideRig rig("alpha\n\n\u200B\n\nbeta\n");
        ASSERT_EQ(rig.texts(), QStringList({"alpha", kZws, "beta"})) << c.name;
        if (c.caretBlock >= 0)
            rig.caretAt(c.caretBlock, 0);
        else
            rig.editor->composer().clearSelection();
        const int headerBefore = rig.editor->document().indexOf(kNoteHeaderNodeId);
        insertMarkdownAtCursorFromOutside(*rig.editor, c.markdown);
        EXPECT_EQ(rig.texts(), c.after) << c.name;
        EXPECT_EQ(rig.changes, 1) << c.name;
        EXPECT_EQ(rig.editor->document().indexOf(kNoteHeaderNodeId), headerBefore) << c.name;
        EXPECT_EQ(rig.editor->document().nodes().back()->id(), kNoteFooterNodeId) << c.name;
        ASSERT_EQ(rig.applied.size(), 1u) << c.name;
        EXPECT_EQ(rig.applied[0], rig.editor->exportMarkdownNow(false)) << c.name;
        if (!c.caretIn.isEmpty()) {
            const auto sel = rig.selection();
            ASSERT_TRUE(sel) << c.name;
            const k::NodePtr n = rig.editor->document().nodeById(sel->extent.nodeId);
            EXPECT_EQ(n->text()->text(), c.caretIn) << c.name;
            EXPECT_EQ(sel->extent.offset(), n->text()->length()) << c.name;
        }
        rig.settle();
        rig.controller.undo();
        EXPECT_EQ(rig.texts(), QStringList({"alpha", kZws, "beta"})) << c.name;
    }
}

TEST(OutsideMarkdown, AppendEndsWithATrailingParagraphAndKeepsTheCaret) {
    OutsideRig rig("alpha\n\nbeta\n", false);
    rig.caretAt(0, 3);
    const auto before = rig.selection();
    ASSERT_TRUE(rig.controller.appendMarkdown("> quoted\n"));
    EXPECT_EQ(rig.texts(), QStringList({"alpha", "beta", "quoted", kZws}));
    EXPECT_EQ(rig.selection(), before);
    EXPECT_EQ(rig.changes, 1);
    EXPECT_EQ(rig.reasons.back(), "template_snippet_append");
    // A blank text adds nothing but still leaves its undo step.
    appendMarkdownAtEnd(*rig.editor, "   \n");
    EXPECT_EQ(rig.texts(), QStringList({"alpha", "beta", "quoted", kZws}));
}

}  // namespace
