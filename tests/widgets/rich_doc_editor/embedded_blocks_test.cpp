// Embedded block inserts (whiteboard, handwriting, diagram, fold, rule, table) through the
// pane's controller, and the operations through which diagram blocks edit their node.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

const QString kZw(QChar(0x200B));

QString kindOf(const k::NodePtr& n) {
    if (dynamic_cast<const QVTableNode*>(n.get())) return QStringLiteral("table");
    if (dynamic_cast<const QVCollapsibleBlockNode*>(n.get())) return QStringLiteral("fold");
    const QString qv = qvBlockTypeOf(*n);
    if (!qv.isEmpty()) return qv;
    return n->hasText() ? n->text()->text() : QStringLiteral("?");
}

QStringList kinds(Rig& rig) {
    QStringList out;
    for (const auto& n : rig.editor->bodyNodes()) out << kindOf(n);
    return out;
}

std::optional<k::DocumentPosition> caret(Rig& rig) {
    const auto s = rig.selection();
    return s ? std::optional(s->extent) : std::nullopt;
}

// The stored block types of the last draft.
QStringList draftTypes(Rig& rig) {
    QStringList out;
    const json::Value draft = json::parse(rig.drafts.back());
    for (const auto& b : draft.as_object().at("doc").as_object().at("blocks").as_object())
        out << json::getString(b.value().as_object(), "type");
    return out;
}

}  // namespace

TEST(EmbeddedInserts, BoardsInkAndDiagramsGoAfterTheCaretBlockWithACaretParagraph) {
    struct Case {
        bool (WysController::*insert)();
        const char* kind;
        const char* tag;
    };
    const Case cases[] = {
        {&WysController::insertCanvasBlock, "canvas", "insertCanvasBlock"},
        {&WysController::insertInkCanvasBlock, "ink_canvas", "insertInkCanvasBlock"},
        {&WysController::insertDiagramBlock, "diagram", "insertDiagramBlock"},
    };
    for (const Case& c : cases) {
        Rig rig("first line\n\nsecond\n");
        rig.caretAt(0, 3);  // the middle of the paragraph: the block goes after all of it
        ASSERT_TRUE((rig.controller.*c.insert)()) << c.kind;
        EXPECT_EQ(kinds(rig), QStringList({"first line", c.kind, kZw, "second"})) << c.kind;
        EXPECT_EQ(rig.editor->history().state().canUndo, true) << c.kind;
        rig.editor->flushAfterFrame();
        EXPECT_EQ(caret(rig), k::DocumentPosition::text(rig.node(2)->id(), 0)) << c.kind;
        ASSERT_FALSE(rig.reasons.empty());
        EXPECT_EQ(rig.reasons.back(), c.tag);
        EXPECT_TRUE(draftTypes(rig).contains(c.kind)) << c.kind << " " << rig.drafts.back().toStdString();
        // One undo takes the block out again.
        rig.settle(600);
        EXPECT_TRUE(rig.controller.undo()) << c.kind;
        EXPECT_EQ(kinds(rig), QStringList({"first line", "second"})) << c.kind;
    }
    // The diagram's default source and metadata; the board an empty version 2 board; the ink
    // canvas the editor's paper and line settings.
    Rig rig("a\n", [](RichDocEditorConfig& c) {
        c.paperStyle = "grid";
        c.lineStyle = "dashed";
        c.lineColor = "#112233";
    });
    rig.caretAt(0, 1);
    rig.controller.insertDiagramBlock();
    const k::NodePtr d = rig.node(1);
    EXPECT_EQ(d->text()->text(), "graph TD\n    A[Start] --> B[End]");
    EXPECT_EQ(metaText(*d, key::diagramLanguage), "mermaid");
    EXPECT_TRUE(DiagramMeta::marks(*d));
    rig.caretAt(0, 1);
    rig.controller.insertCanvasBlock();
    const json::Object board = CanvasMeta::read(*rig.node(1)).data.value();
    EXPECT_EQ(board.at("version").as_int64(), 2);
    EXPECT_TRUE(board.at("nodes").as_array().empty());
    rig.caretAt(0, 1);
    rig.controller.insertInkCanvasBlock();
    const json::Object ink = InkCanvasMeta::read(*rig.node(1)).attrs;
    EXPECT_EQ(json::stringOr(ink, "paper_style", ""), "grid");
    EXPECT_EQ(json::stringOr(ink, "line_style", ""), "dashed");
    EXPECT_EQ(json::stringOr(ink, "line_color", ""), "#112233");
    EXPECT_EQ(ink.at("line_height").to_number<double>(), 28);
    // A paper style the canvas does not know falls back to dots.
    EXPECT_EQ(EmbeddedBlocks::newInkCanvasAttrs("parchment", "solid", {}, false).value(key::qvBlockType).toString(),
              "ink_canvas");
    const json::Object fallback =
        *objectFromVariant(EmbeddedBlocks::newInkCanvasAttrs("parchment", "solid", {}, true).value(key::inkCanvasAttrs));
    EXPECT_EQ(json::stringOr(fallback, "paper_style", ""), "dotgrid");
    EXPECT_EQ(fallback.at("width").to_number<double>(), 1500);  // portrait
    EXPECT_EQ(fallback.at("height").to_number<double>(), 2000);
}

TEST(EmbeddedInserts, WithoutACaretTheBoardGoesAfterTheLastBlock) {
    Rig rig("one\n\ntwo\n");
    rig.editor->composer().clearSelection();
    rig.editor->embeddedBlocks().insertCanvasBlock();
    EXPECT_EQ(kinds(rig), QStringList({"one", "two", "canvas", kZw}));
    rig.editor->flushAfterFrame();
    EXPECT_EQ(caret(rig), k::DocumentPosition::text(rig.node(3)->id(), 0));
}

TEST(EmbeddedInserts, FoldsAndRules) {
    // A fold opens expanded and empty after the caret's block; the caret stays.
    Rig rig("alpha\n\nomega\n");
    rig.caretAt(0, 2);
    const std::size_t drafts = rig.drafts.size();
    ASSERT_TRUE(rig.controller.insertFoldMarker());
    EXPECT_EQ(kinds(rig), QStringList({"alpha", "fold", "omega"}));
    const auto* fold = dynamic_cast<const QVCollapsibleBlockNode*>(rig.node(1).get());
    ASSERT_TRUE(fold);
    EXPECT_TRUE(fold->isExpanded());
    EXPECT_TRUE(fold->titleText().isEmpty() && fold->contentText().isEmpty());
    EXPECT_EQ(caret(rig), k::DocumentPosition::text(rig.node(0)->id(), 2));
    EXPECT_EQ(rig.drafts.size(), drafts);  // the draft timer takes it
    rig.settle(3000);
    EXPECT_GT(rig.drafts.size(), drafts);

    // A rule after the last block gets an empty paragraph below; the caret does not move.
    Rig last("only\n");
    last.caretAt(0, 4);
    ASSERT_TRUE(last.controller.insertHrBlock());
    EXPECT_EQ(kinds(last), QStringList({"only", "hr", kZw}));
    EXPECT_TRUE(last.node(1)->text()->coversFully(k::Attribution::named(noteattr::hrLine), 0, 6));
    EXPECT_EQ(last.node(1)->text()->text(), QString(7, QChar(0x2015)));
    EXPECT_EQ(caret(last), k::DocumentPosition::text(last.node(0)->id(), 4));
    EXPECT_EQ(last.reasons.back(), "insertHr");
    EXPECT_TRUE(last.editor->exportMarkdown().contains("***")) << last.editor->exportMarkdown().toStdString();
    // The older entry point writes the same stored rule (the kit's rule node has no stored form).
    Rig older("x\n\ny\n");
    older.caretAt(0, 1);
    older.controller.insertHorizontalRule();
    EXPECT_EQ(kinds(older), QStringList({"x", "hr", "y"}));
    EXPECT_TRUE(draftTypes(older).contains("hr")) << older.drafts.back().toStdString();
    // So does a rule typed as "---" and Enter.
    Rig typed("one\n");
    typed.caretAt(0, 3);
    typed.key(Qt::Key_Return);
    typed.type("---");
    typed.key(Qt::Key_Return);
    typed.type("two");
    typed.settle(3000);
    EXPECT_TRUE(draftTypes(typed).contains("hr")) << typed.drafts.back().toStdString();
}

TEST(EmbeddedInserts, TablesTakeOnlyAPlainEmptyParagraph) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> prepare;  // puts the caret block at index 1
        QStringList after;
        int caretIndex;  // the body index the caret goes to
    };
    const auto emptyAs = [](QVariantMap meta) {
        return [meta](Rig& rig) {
            rig.put(k::ParagraphNode::create(rig.node(1)->id(), k::AttributedText(kZw), meta));
            rig.caretAt(1, 0);
        };
    };
    const Case cases[] = {
        {"plain empty", emptyAs({}), {"a", "table", kZw, "z"}, 2},
        {"text", [](Rig& rig) { rig.caretAt(1, 2); }, {"a", "mid", "table", "z"}, 3},
        {"board", emptyAs(CanvasMeta{json::Object()}.metadata()), {"a", "canvas", "table", "z"}, 3},
        {"ink", emptyAs(InkCanvasMeta{json::Object()}.metadata()), {"a", "ink_canvas", "table", "z"}, 3},
        {"caption", emptyAs(ImageCaptionMeta{"img"}.metadata()), {"a", "image_caption", "table", "z"}, 3},
    };
    for (const Case& c : cases) {
        Rig rig("a\n\nmid\n\nz\n");
        c.prepare(rig);
        ASSERT_TRUE(rig.controller.insertTable(0, 0)) << c.name;
        EXPECT_EQ(kinds(rig), c.after) << c.name;
        const auto* table = dynamic_cast<const QVTableNode*>(rig.node(c.after.indexOf("table")).get());
        ASSERT_TRUE(table) << c.name;
        EXPECT_EQ(table->rowCount(), 1) << c.name;  // 0 x 0 asks for one cell
        EXPECT_EQ(table->colCount(), 1) << c.name;
        EXPECT_EQ(rig.reasons.back(), "insert_table") << c.name;
        EXPECT_TRUE(draftTypes(rig).contains("table")) << c.name;
        rig.editor->flushAfterFrame();
        EXPECT_EQ(caret(rig), k::DocumentPosition::text(rig.node(c.caretIndex)->id(), 0)) << c.name;
    }
    // Below the last block: a caret paragraph follows it; columns first, then rows.
    Rig rig("end\n");
    rig.caretAt(0, 3);
    rig.controller.insertTable(4, 2);
    EXPECT_EQ(kinds(rig), QStringList({"end", "table", kZw}));
    const auto* table = dynamic_cast<const QVTableNode*>(rig.node(1).get());
    EXPECT_EQ(table->colCount(), 4);
    EXPECT_EQ(table->rowCount(), 2);
    rig.editor->flushAfterFrame();
    EXPECT_EQ(caret(rig), k::DocumentPosition::text(rig.node(2)->id(), 0));
}

TEST(DiagramCallbacks, SourceWidthMetadataAndDuplicate) {
    Rig rig("a\n");
    rig.caretAt(0, 1);
    rig.controller.insertDiagramBlock();
    rig.editor->flushAfterFrame();
    rig.settle(600);
    const QString id = rig.node(1)->id();
    EmbeddedBlocks& e = rig.editor->embeddedBlocks();

    // The same source again: no snapshot, no change.
    const int undoDepth = rig.editor->history().undoCount();
    e.onDiagramCodeChanged(id, rig.node(1)->text()->text());
    EXPECT_EQ(rig.editor->history().undoCount(), undoDepth);
    e.onDiagramCodeChanged(id, "graph LR\n  X --> Y");
    EXPECT_EQ(rig.node(1)->text()->text(), "graph LR\n  X --> Y");
    EXPECT_EQ(rig.node(1)->id(), id);
    EXPECT_TRUE(DiagramMeta::marks(*rig.node(1)));
    e.onDiagramCodeChanged(id, "");
    EXPECT_EQ(rig.node(1)->text()->text(), kZw);
    e.onDiagramCodeChanged(id, "graph TD\n  P");

    e.onDiagramWidthChanged(id, 320.0);
    EXPECT_EQ(metaNumber(*rig.node(1), key::diagramWidth), 320.0);
    e.onDiagramMetadataChanged(id, "diagramAlign", QStringLiteral("right"));
    EXPECT_EQ(metaText(*rig.node(1), key::diagramAlign), "right");
    e.onDiagramMetadataChanged(id, "diagramAlign", QVariant());
    EXPECT_TRUE(metaText(*rig.node(1), key::diagramAlign).isEmpty());

    // A copy: same source, width and options, another id; one undo removes it.
    rig.settle(600);
    e.onDiagramDuplicate(id);
    ASSERT_EQ(kinds(rig), QStringList({"a", "diagram", "diagram", kZw}));
    EXPECT_NE(rig.node(2)->id(), id);
    EXPECT_EQ(rig.node(2)->text()->text(), "graph TD\n  P");
    EXPECT_EQ(metaNumber(*rig.node(2), key::diagramWidth), 320.0);
    EXPECT_EQ(rig.reasons.back(), "duplicateDiagramBlock");
    rig.settle(600);
    EXPECT_TRUE(rig.controller.undo());
    EXPECT_EQ(kinds(rig), QStringList({"a", "diagram", kZw}));
    EXPECT_EQ(rig.node(1)->text()->text(), "graph TD\n  P");

    // The id of a table, or of a node that is gone, changes nothing.
    rig.caretAt(0, 1);
    rig.controller.insertTable(2, 2);
    const QString tableId = rig.node(1)->id();
    const QStringList before = kinds(rig);
    for (const QString& other : {QStringLiteral("gone"), tableId}) {
        e.onDiagramCodeChanged(other, "x");
        e.onDiagramWidthChanged(other, 10.0);
        e.onDiagramDuplicate(other);
        e.onDiagramThemeChanged(other, "dark");
    }
    EXPECT_EQ(kinds(rig), before);
}

TEST(DiagramCallbacks, ThemesKeepOrDropTheCustomValues) {
    Rig rig("a\n");
    rig.caretAt(0, 1);
    rig.controller.insertDiagramBlock();
    const QString id = rig.node(1)->id();
    EmbeddedBlocks& e = rig.editor->embeddedBlocks();
    auto options = [&] { return objectFromVariant(rig.node(1)->metadataValue(key::diagramOptions)).value_or(json::Object()); };
    e.onDiagramMetadataChanged(id, key::diagramOptions, QVariant::fromValue(json::Value(json::Object{{"keep", 1}})));
    e.onDiagramThemeChanged(id, "custom", QStringLiteral("#ff0000"), QVariantMap{{"layoutFontSize", 14}, {"layoutPadding", 8}});
    EXPECT_EQ(json::stringOr(options(), "theme", ""), "custom");
    EXPECT_EQ(json::stringOr(options(), "accentColor", ""), "#ff0000");
    EXPECT_EQ(options().at("layoutFontSize").to_number<double>(), 14);
    // Custom again with only an accent: the layout stays.
    e.onDiagramThemeChanged(id, "custom", QStringLiteral("#00ff00"));
    EXPECT_EQ(json::stringOr(options(), "accentColor", ""), "#00ff00");
    EXPECT_EQ(options().at("layoutPadding").to_number<double>(), 8);
    // Custom without an accent keeps the stored one.
    e.onDiagramThemeChanged(id, "custom");
    EXPECT_EQ(json::stringOr(options(), "accentColor", ""), "#00ff00");
    // A named theme drops the accent and all four layout values, nothing else.
    e.onDiagramThemeChanged(id, "forest");
    const json::Object o = options();
    EXPECT_EQ(json::stringOr(o, "theme", ""), "forest");
    EXPECT_FALSE(o.contains("accentColor"));
    EXPECT_FALSE(o.contains("layoutFontSize"));
    EXPECT_FALSE(o.contains("layoutPadding"));
    EXPECT_TRUE(o.contains("keep"));
}

TEST(DiagramCallbacks, FocusReturnMenusAndScrollPin) {
    Rig rig("a\n");
    EmbeddedBlocks& e = rig.editor->embeddedBlocks();
    rig.editor->setSuppressEditorCaret(true);
    EXPECT_TRUE(rig.editor->editorCaretSuppressed());
    e.handleEmbeddedFocusReturn();
    EXPECT_FALSE(rig.editor->editorCaretSuppressed());

    int opened = 0;
    e.registerEmbeddedBlockMenu("d1", [&](QPointF) { ++opened; });
    e.registerEmbeddedBlockMenu("d1", [&](QPointF) { opened += 10; });  // replaces the first
    ASSERT_TRUE(e.menuOpener("d1"));
    (*e.menuOpener("d1"))(QPointF(1, 2));
    EXPECT_EQ(opened, 10);
    e.registerEmbeddedBlockMenu("d1", {});
    EXPECT_FALSE(e.menuOpener("d1"));
    EXPECT_EQ(e.registeredMenus(), 0);

    const int g = e.scrollPinGeneration();
    e.pinFromEmbeddedPointerDown();
    EXPECT_EQ(e.scrollPinGeneration(), g);
    e.cancelEmbeddedScrollPin();
    EXPECT_EQ(e.scrollPinGeneration(), g + 1);
}

