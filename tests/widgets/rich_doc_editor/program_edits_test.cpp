// Program edits of the rich editor: a paragraph's new text and the block conversions
// it asks for, text and plain pastes at the caret by the caret block's kind, and the
// block inserts and embedded-block callbacks.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "editor_rig.h"
#include "qstring_printer.h"

#include <QScrollBar>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

const QString kZw(QChar(0x200B));
const QString kRule(7, QChar(0x2015));

bool carries(const k::Node& n, const QString& attribution) {
    return n.hasText() && !n.text()->isEmpty() &&
           n.text()->carries([&](const k::Attribution& a) { return a.isNamed(attribution); });
}

using Options = RichDocEditor::ParagraphTextOptions;

}  // namespace

TEST(ParagraphText, RuleAndMathLinesBecomeBlocks) {
    struct Case {
        const char* markdown;
        int block;
        const char* text;
        QStringList expected;  // body texts afterwards
        int caretBlock;        // where the caret goes, offset 0
    };
    const Case cases[] = {
        {"a\n", 0, "---", {kRule, kZw}, 1},             // the last node: a caret paragraph is made
        {"a\n\nnext\n", 0, "  ***  ", {kRule, "next"}, 1},
        {"a\n\nnext\n", 0, "_ _ _", {"_ _ _", "next"}, -1},  // spaced out: text
        {"a\n\nb\n", 0, "$$ x^2 $$", {"x^2", "b"}, 1},  // a paragraph follows: the caret goes there
        {"a\n", 0, "$$ x^2 $$", {"x^2", kZw}, 1},
        {"a\n\nb\n", 0, "$$$$", {"$$$$", "b"}, -1},           // nothing between the markers: text
    };
    for (const Case& c : cases) {
        Rig rig(c.markdown);
        const QString id = rig.node(c.block)->id();
        rig.editor->setParagraphText(id, QString::fromUtf8(c.text), Options{});
        EXPECT_EQ(rig.texts(), c.expected) << c.text;
        EXPECT_EQ(rig.node(c.block)->id(), id) << c.text;
        if (c.caretBlock >= 0) {
            ASSERT_TRUE(rig.selection()) << c.text;
            EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(c.caretBlock)->id(), 0)) << c.text;
        }
    }
    // A rule keeps being one whatever text it is given; a math block's metadata is its own.
    Rig rig("a\n\n$$ y $$\n");
    const QString id = rig.node(0)->id();
    rig.editor->setParagraphText(id, "---", Options{});
    EXPECT_TRUE(RuleMeta::marks(*rig.node(0)));
    EXPECT_TRUE(carries(*rig.node(0), noteattr::hrLine));
    rig.editor->setParagraphText(id, "anything", Options{});
    EXPECT_EQ(rig.node(0)->text()->text(), kRule);
    const QString exported = rig.editor->exportMarkdown();
    EXPECT_TRUE(exported.startsWith("***\n")) << exported.toStdString();  // the writer's rule line
    // Two math blocks in a row get a caret paragraph between them.
    Rig twice("a\n\n$$\nz\n$$\n");
    ASSERT_TRUE(MathBlockMeta::marks(*twice.node(1))) << twice.texts().join("|").toStdString();
    twice.editor->setParagraphText(twice.node(0)->id(), "$$ w $$", Options{});
    EXPECT_EQ(twice.texts(), QStringList({"w", kZw, "z"}));
    EXPECT_TRUE(MathBlockMeta::marks(*twice.node(0)));
    EXPECT_EQ(twice.reasons.back(), "pasteBlockMath");
}

TEST(ParagraphText, PrefixesMakeQuotesAndHeadings) {
    struct Case {
        const char* text;
        const char* after;
        const char* blockType;  // "" paragraph
        int level;              // 0 none
        int explicitCaret;
        int caretAfter;
    };
    const Case cases[] = {
        {"> hello", "hello", "blockquote", 0, 7, 5},
        {"> ", "\u200b", "blockquote", 0, 2, 0},
        {"### word", "word", "", 3, 8, 4},
        {"\uff03\uff03 two", "two", "", 2, 6, 3},
        {"####### seven", "####### seven", "", 0, 3, 3},
    };
    for (const Case& c : cases) {
        Rig rig("start\n");
        const QString id = rig.node(0)->id();
        Options o;
        o.explicitSelectionAfterEdit = k::DocumentSelection::collapsed(k::DocumentPosition::text(id, c.explicitCaret));
        rig.editor->setParagraphText(id, QString::fromUtf8(c.text), o);
        const k::NodePtr n = rig.node(0);
        EXPECT_EQ(n->text()->text(), QString::fromUtf8(c.after)) << c.text;
        EXPECT_EQ(n->blockType() == k::blocktype::blockquote, QString::fromUtf8(c.blockType) == "blockquote") << c.text;
        EXPECT_EQ(RichDocEditor::headingLevelOf(*n).value_or(0), c.level) << c.text;
        if (c.level) {
            EXPECT_TRUE(carries(*n, noteattr::headingBody(c.level))) << c.text;
        }
        ASSERT_TRUE(rig.selection());
        EXPECT_EQ(rig.selection()->extent.offset(), c.caretAfter) << c.text;
    }
    // A quote keeps a leading "> " as text; without prefix conversion nothing converts.
    Rig rig("> quoted\n\nplain\n");
    rig.editor->setParagraphText(rig.node(0)->id(), "> again", Options{});
    EXPECT_EQ(rig.node(0)->text()->text(), "> again");
    Options off;
    off.allowMdPrefixAutoConvert = false;
    rig.editor->setParagraphText(rig.node(1)->id(), "> plain", off);
    EXPECT_EQ(rig.node(1)->text()->text(), "> plain");
    EXPECT_NE(rig.node(1)->blockType(), k::blocktype::blockquote);
}

TEST(ParagraphText, FencesKeepTheirTextAndSelectionRules) {
    Rig rig("x\n\ny\n");
    const QString id = rig.node(0)->id();
    k::AttributedText code(QStringLiteral("let a"));
    code.addAttribution(k::Attribution::named(noteattr::codeBlock), 0, 4);
    rig.put(k::ParagraphNode::create(id, code));
    rig.editor->setParagraphText(id, "# not a heading", Options{});
    EXPECT_EQ(rig.node(0)->text()->text(), "# not a heading");
    EXPECT_FALSE(RichDocEditor::headingLevelOf(*rig.node(0)));
    EXPECT_TRUE(rig.node(0)->text()->coversFully(k::Attribution::named(noteattr::codeBlock), 0, 14));
    rig.editor->setParagraphText(id, "```", Options{});
    EXPECT_TRUE(carries(*rig.node(0), noteattr::codeFenceMarker));
    EXPECT_TRUE(carries(*rig.node(0), noteattr::codeBlock));
    // Without an explicit selection the caret is clamped into the shorter text after the frame;
    // suppressed, it stays where it was.
    const QString other = rig.node(1)->id();
    rig.select(other, 1);
    Options keep;
    keep.suppressCaretRestoreOnce = true;
    rig.editor->setParagraphText(other, "", keep);
    EXPECT_EQ(rig.selection()->extent.offset(), 1);
    rig.editor->setParagraphText(other, "longer", Options{});
    rig.select(other, 6);
    rig.editor->setParagraphText(other, "ab", Options{});
    rig.editor->flushAfterFrame();
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(other, 2));
}

TEST(CaretInsertion, SymbolsAndSingleLinesKeepTheRunsAroundThem) {
    // Inside a bold word the inserted text is bold; just after it, plain.
    Rig rig("**bold** tail\n");
    const QString id = rig.node(0)->id();
    rig.select(id, 2);
    rig.editor->insertCharacter("XY");
    EXPECT_EQ(rig.node(0)->text()->text(), "boXYld tail");
    rig.select(id, 6);
    rig.editor->insertPlainTextAtCaret("!");
    EXPECT_EQ(rig.editor->exportMarkdown(), "**boXYld**! tail\n");
    EXPECT_EQ(rig.selection()->extent.offset(), 7);
    // "> " through the symbol insertion makes a quote; through a plain paste it stays text.
    Rig quote("other\n");
    quote.put(k::withText(quote.node(0), k::AttributedText()));
    quote.caretAt(0, 0);
    quote.editor->insertCharacter("> ");
    EXPECT_EQ(quote.node(0)->blockType(), k::blocktype::blockquote);
    Rig pasted("other\n\nmore\n");
    pasted.put(k::withText(pasted.node(0), k::AttributedText()));
    pasted.caretAt(0, 0);
    pasted.editor->insertPlainTextAtCaret("> not a quote");
    EXPECT_EQ(pasted.node(0)->text()->text(), "> not a quote");
    EXPECT_NE(pasted.node(0)->blockType(), k::blocktype::blockquote);
    // The flags last for one insertion only.
    pasted.caretAt(1, 0);
    pasted.editor->insertCharacter("# ");
    EXPECT_EQ(RichDocEditor::headingLevelOf(*pasted.node(1)), 1);
}

TEST(CaretInsertion, ListItemsAndTasksKeepTheirKind) {
    Rig rig("1. one\n   1. nested *it*\n\n- [x] done\n");
    ASSERT_EQ(rig.node(1)->kind(), k::NodeKind::listItem);
    const int indent = rig.node(1)->indent();
    ASSERT_GT(indent, 0);
    const QString nested = rig.node(1)->id();
    rig.select(nested, 6);
    const std::size_t drafts = rig.reasons.size();
    rig.editor->insertCharacter("X");
    const auto item = std::static_pointer_cast<const k::ListItemNode>(rig.node(1));
    EXPECT_EQ(item->text()->text(), "nestedX it");
    EXPECT_EQ(item->listType(), k::ListType::ordered);
    EXPECT_EQ(item->indent(), indent);
    EXPECT_EQ(rig.reasons.size(), drafts + 1);  // emitted at once
    EXPECT_EQ(rig.reasons.back(), "insertCharTextNode");
    EXPECT_TRUE(rig.editor->exportMarkdown().contains("nestedX *it*"));
    // Three lines in an ordered item: the first in it, two new items of its type and indent.
    rig.select(nested, 0);
    rig.editor->insertPlainTextAtCaret("a\nb\nc");
    ASSERT_EQ(rig.texts().mid(1, 3), QStringList({"a", "b", "cnestedX it"}));
    for (int i = 2; i <= 3; ++i) {
        ASSERT_EQ(rig.node(i)->kind(), k::NodeKind::listItem);
        EXPECT_EQ(std::static_pointer_cast<const k::ListItemNode>(rig.node(i))->listType(), k::ListType::ordered);
        EXPECT_EQ(rig.node(i)->indent(), indent);
    }
    // In a completed task: new tasks, not complete.
    const int task = 4;
    ASSERT_EQ(rig.node(task)->kind(), k::NodeKind::task);
    rig.select(rig.node(task)->id(), 4);
    rig.editor->insertPlainTextAtCaret("\nnew\n");
    ASSERT_EQ(rig.texts().mid(task), QStringList({"done", "new", ""}));
    for (int i = task + 1; i <= task + 2; ++i) {
        ASSERT_EQ(rig.node(i)->kind(), k::NodeKind::task);
        EXPECT_FALSE(std::static_pointer_cast<const k::TaskNode>(rig.node(i))->isCompleted());
    }
}

TEST(CaretInsertion, MultiLinePastesByBlockKind) {
    // In a code block the lines stay in it.
    Rig code("```\nlet a\n```\n");
    ASSERT_TRUE(RichDocEditor::isCodeBlockNode(*code.node(0))) << code.texts().join("|").toStdString();
    code.caretAt(0, 5);
    code.editor->insertPlainTextAtCaret("\nlet b\nlet c");
    EXPECT_EQ(code.node(0)->text()->text(), "let a\nlet b\nlet c");
    EXPECT_EQ(code.texts(), QStringList({"let a\nlet b\nlet c", ""}));  // and the paragraph after the block
    // Empty lines become empty paragraphs; the text after the caret follows the last line.
    Rig para("headTAIL\n");
    para.caretAt(0, 4);
    para.editor->insertPlainTextAtCaret("one\n\nthree");
    EXPECT_EQ(para.texts(), QStringList({"headone", "", "threeTAIL"}));
    // A range over two paragraphs goes first.
    Rig range("abc\n\ndef\n");
    range.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(range.node(0)->id(), 1),
                                                               k::DocumentPosition::text(range.node(1)->id(), 2)});
    range.editor->insertPlainTextAtCaret("X\nY");
    EXPECT_EQ(range.texts(), QStringList({"aX", "Yf"}));
    // Undo takes the paste back in one step.
    range.settle(600);
    EXPECT_TRUE(range.controller.undo());
    EXPECT_EQ(range.texts(), QStringList({"abc", "def"}));
}

TEST(BlockInserts, ImagesWithCaptions) {
    struct Case {
        const char* markdown;
        int caretBlock;
        QStringList kinds;  // "img", "cap", "zw" or the text
    };
    const Case cases[] = {
        {"empty\n\nafter\n", 0, {"img", "cap", "zw", "after"}},  // an empty paragraph becomes the image
        {"one\n\ntwo\n", 0, {"one", "img", "cap", "two"}},  // in the middle: no trailing paragraph
        {"one\n", 0, {"one", "img", "cap", "zw"}},          // at the end: a trailing paragraph
    };
    for (const Case& c : cases) {
        Rig rig(c.markdown);
        if (QString::fromUtf8(c.markdown).startsWith("empty")) rig.put(k::withText(rig.node(0), k::AttributedText(kZw)));
        rig.caretAt(c.caretBlock, 0);
        rig.editor->insertImage("att://abc");
        QStringList kinds;
        for (const k::NodePtr& n : rig.editor->bodyNodes()) {
            if (n->kind() == k::NodeKind::image) kinds << "img";
            else if (ImageCaptionMeta::marks(*n)) kinds << "cap";
            else if (n->text()->text() == kZw) kinds << "zw";
            else kinds << n->text()->text();
        }
        EXPECT_EQ(kinds, c.kinds) << c.markdown;
        rig.editor->flushAfterFrame();
        const int cap = int(kinds.indexOf("cap"));
        const k::NodePtr image = rig.node(cap - 1);
        EXPECT_EQ(ImageCaptionMeta::read(*rig.node(cap)).forNodeId, image->id());
        EXPECT_EQ(image->metadataValue(key::width).toDouble(), 400.0);
        EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(cap)->id(), 0));
        EXPECT_EQ(rig.reasons.back(), "insertImage");
        EXPECT_TRUE(rig.drafts.back().contains("att://abc"));
    }
}

TEST(BlockInserts, AnImageReplacesOnlyAPlainEmptyParagraph) {
    // Blocks of their own kind whose text is the empty placeholder (a caption, an embedded
    // board) are kept: the image goes after them.
    for (const QString& kind : {QString(doc::block::imageCaption), QStringLiteral("canvas"), QStringLiteral("ink_canvas")}) {
        Rig rig("x\n\nafter\n");
        rig.put(k::ParagraphNode::create(rig.node(0)->id(), k::AttributedText(kZw), {{key::qvBlockType, kind}}));
        rig.caretAt(0, 0);
        rig.editor->insertImage("att://abc");
        ASSERT_GE(rig.editor->bodyNodes().size(), 4u) << kind.toStdString();
        EXPECT_EQ(qvBlockTypeOf(*rig.node(0)), kind);
        EXPECT_EQ(rig.node(1)->kind(), k::NodeKind::image) << kind.toStdString();
    }
}

TEST(BlockInserts, AttachmentCardsAndIds) {
    Rig rig("one\n\ntwo\n");
    rig.caretAt(0, 1);
    rig.editor->insertAssetBlockAtCaret("", "text/plain", "res1", std::nullopt);
    ASSERT_EQ(rig.texts(), QStringList({"one", kZw, kZw, "two"}));
    const AssetBlockMeta card = AssetBlockMeta::read(*rig.node(1));
    EXPECT_TRUE(AssetBlockMeta::marks(*rig.node(1)));
    EXPECT_EQ(card.resourceId, "res1");
    EXPECT_FALSE(rig.node(1)->metadata().contains(key::sizeBytes));
    rig.editor->flushAfterFrame();
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(2)->id(), 0));
    EXPECT_EQ(rig.reasons.back(), "insertAssetBlock");
    rig.caretAt(3, 0);
    rig.editor->insertAssetBlockAtCaret("report.pdf", "application/pdf", "res2", 1234);
    EXPECT_EQ(rig.node(4)->text()->text(), "report.pdf");
    EXPECT_EQ(AssetBlockMeta::read(*rig.node(4)).sizeBytes, 1234);
    // Ids: unique against the document and each other, even within one clock tick.
    QSet<QString> seen;
    for (const k::NodePtr& n : rig.editor->bodyNodes()) seen.insert(n->id());
    for (int i = 0; i < 50; ++i) {
        const QString id = rig.editor->uniqueNodeId();
        EXPECT_TRUE(id.startsWith("n_"));
        EXPECT_FALSE(seen.contains(id));
        seen.insert(id);
    }
}

TEST(BlockInserts, EmbeddedBlockCallbacks) {
    Rig rig("only\n");
    const QString id = rig.node(0)->id();
    // The canvas and ink canvas write their state back into the node, undoably.
    rig.put(k::ParagraphNode::create(id, k::AttributedText(kZw), InkCanvasMeta{}.metadata()));
    ASSERT_TRUE(RichDocEditor::isEmbeddedBlockNode(rig.node(0).get()));
    rig.settle(600);
    json::Object attrs;
    attrs["width"] = 640;
    rig.editor->onInkCanvasAttrsChanged(id, attrs);
    EXPECT_EQ(InkCanvasMeta::read(*rig.node(0)).attrs, attrs);
    rig.editor->flushAfterFrame();
    EXPECT_EQ(rig.reasons.back(), "inkCanvasAttrsChanged");
    EXPECT_TRUE(rig.drafts.back().contains("640"));
    rig.settle(600);
    EXPECT_TRUE(rig.controller.undo());
    EXPECT_TRUE(InkCanvasMeta::read(*rig.node(0)).attrs.empty());
    rig.settle(600);
    // A callback for a node that is gone does nothing.
    rig.editor->onCanvasDataChanged("gone", {});
    rig.editor->onInkCanvasDeleteBlock("gone");
    // Deleting the only block leaves a caret paragraph with the caret at its end.
    rig.editor->onInkCanvasDeleteBlock(id);
    rig.editor->flushAfterFrame();
    ASSERT_EQ(rig.texts(), QStringList({kZw}));
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(0)->id(), 1));
    EXPECT_EQ(rig.reasons.back(), "deleteInkCanvas");
    EXPECT_FALSE(RichDocEditor::isEmbeddedBlockNode(nullptr));
    EXPECT_FALSE(RichDocEditor::isEmbeddedBlockNode(rig.node(0).get()));
}

// The drawing's blob name and stroke count are no undo step of their own: undoing after the first
// stroke takes back the page's last edit, not the drawing's pointer to its strokes.
TEST(BlockInserts, InkBlobAndCountAreNoUndoStep) {
    Rig rig("only\n");
    const QString id = rig.node(0)->id();
    rig.put(k::ParagraphNode::create(id, k::AttributedText(kZw), InkCanvasMeta{}.metadata()));
    rig.settle(600);
    json::Object sized;
    sized["width"] = 640;
    rig.editor->onInkCanvasAttrsChanged(id, sized);
    rig.settle(600);
    json::Object drawn = sized;
    drawn["stroke_blob_id"] = "res_ink_1";
    drawn["stroke_count"] = 1;
    rig.editor->onInkCanvasAttrsChanged(id, drawn);
    rig.settle(600);
    EXPECT_EQ(InkCanvasMeta::read(*rig.node(0)).attrs, drawn);
    ASSERT_TRUE(rig.controller.undo());
    EXPECT_TRUE(InkCanvasMeta::read(*rig.node(0)).attrs.empty()) << "one undo takes back the width, the last page edit";
}

// The first stroke in an untouched note is no page edit: nothing to undo, and the undo key restores
// nothing that shows.
TEST(BlockInserts, FirstInkStrokeOffersNoEditorUndo) {
    Rig rig("only\n");
    const QString id = rig.node(0)->id();
    json::Object sized;
    sized["width"] = 640;
    rig.put(k::ParagraphNode::create(id, k::AttributedText(kZw), InkCanvasMeta{sized}.metadata()));
    rig.settle(600);
    rig.editor->history().clear();
    rig.editor->pushHistorySnapshot(QStringLiteral("base"), true);
    ASSERT_FALSE(rig.editor->undoState().canUndo);
    json::Object drawn = sized;
    drawn["stroke_blob_id"] = "res_ink_1";
    drawn["stroke_count"] = 1;
    rig.editor->onInkCanvasAttrsChanged(id, drawn);
    rig.settle(600);
    EXPECT_FALSE(rig.editor->undoState().canUndo);
    EXPECT_FALSE(rig.controller.undo());
    EXPECT_EQ(InkCanvasMeta::read(*rig.node(0)).attrs, drawn);
    // A real change of the drawing's frame is still one step.
    json::Object wider = drawn;
    wider["width"] = 800;
    rig.editor->onInkCanvasAttrsChanged(id, wider);
    rig.settle(600);
    EXPECT_TRUE(rig.editor->undoState().canUndo);
}

TEST(BlockInserts, RuleNodes) {
    const std::pair<const char*, bool> cases[] = {{"---", true},   {"***", true},  {"  ___  ", true}, {"--", false},
                                                  {"-*-", false},  {"- - -", false}, {"\u200b", false}};
    for (const auto& [text, rule] : cases)
        EXPECT_EQ(RichDocEditor::isHrNode(*k::ParagraphNode::create("p", k::AttributedText(QString::fromUtf8(text)))), rule)
            << text;
    EXPECT_TRUE(RichDocEditor::isHrNode(*k::ParagraphNode::create("p", k::AttributedText("x"), RuleMeta{}.metadata())));
}

TEST(BlockInserts, TableMutationsKeepDraftsAndScroll) {
    QString md;
    for (int i = 0; i < 120; ++i) md += QStringLiteral("line %1\n\n").arg(i);
    Rig rig(md);
    rig.view().scrollToY(900, k::ScrollMode::jump);
    const int before = rig.view().verticalScrollBar()->value();
    ASSERT_GT(before, 500);
    const std::size_t drafts = rig.reasons.size();
    const QString id = rig.node(3)->id();
    // A cell's text: no draft at once.
    rig.editor->applyTableMutation([&] { rig.put(k::withText(rig.node(3), k::AttributedText("cell"))); },
                                   QStringLiteral("tableCell"));
    EXPECT_EQ(rig.reasons.size(), drafts);
    rig.editor->flushAfterFrame();
    // A structural edit: a draft with its tag at once, the scroll position kept.
    rig.editor->applyTableMutation([&] { rig.put(k::withText(rig.node(3), k::AttributedText("row"))); },
                                   QStringLiteral("tableRow+"));
    EXPECT_EQ(rig.reasons.back(), "tableRow+");
    rig.editor->flushAfterFrame();
    rig.editor->flushAfterFrame();
    EXPECT_LE(std::abs(rig.view().verticalScrollBar()->value() - before), 2);
    EXPECT_EQ(rig.editor->document().nodeById(id)->text()->text(), "row");
    EXPECT_TRUE(rig.editor->history().undoCount() > 1);
}
