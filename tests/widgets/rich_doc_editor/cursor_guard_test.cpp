// The caret guard of the rich editor: hidden runs pushed aside by distance or by the
// direction of travel, whole wiki links, the virtual header and footer, and a
// suppressed caret.

#include "core/editor/blocks/text_style_attributions.h"
#include "editor_rig.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

// "## Title" with its prefix hidden.
k::NodePtr headingWithPrefix(const QString& id) {
    k::AttributedText t(QStringLiteral("## Title"));
    t.addAttribution(k::Attribution::named(QStringLiteral("header_prefix")), 0, 2);
    return k::ParagraphNode::create(id, t);
}

}  // namespace

TEST(CursorGuard, CaretLeavesHiddenRuns) {
    struct Case {
        std::optional<int> from;  // the caret before, in the same paragraph
        int to;
        int expected;
    };
    // The run is [0, 3): "## ".
    const Case cases[] = {
        {std::nullopt, 1, 0},  // nearer to the run's start
        {std::nullopt, 2, 3},  // nearer to its end
        {5, 2, 0},             // travelling backwards
        {0, 1, 3},             // travelling forwards
        {std::nullopt, 4, 4},  // visible text: untouched
    };
    for (const Case& c : cases) {
        Rig rig("placeholder\n");
        const QString id = rig.node(0)->id();
        rig.put(headingWithPrefix(id));
        if (c.from) rig.select(id, *c.from);
        else rig.editor->composer().clearSelection();
        rig.select(id, c.to);
        ASSERT_TRUE(rig.selection());
        EXPECT_EQ(rig.selection()->extent.offset(), c.expected) << c.to;
        EXPECT_TRUE(rig.selection()->isCollapsed());
    }
    // A tie goes forward: run [0, 2) around offset 1.
    Rig rig("placeholder\n");
    const QString id = rig.node(0)->id();
    k::AttributedText t(QStringLiteral("> quote"));
    t.addAttribution(k::Attribution::named(QStringLiteral("quote_prefix")), 0, 1);
    rig.put(k::ParagraphNode::create(id, t));
    rig.editor->composer().clearSelection();
    rig.select(id, 1);
    EXPECT_EQ(rig.selection()->extent.offset(), 2);
    // Hidden characters at the very end: a caret after them stands nowhere hidden.
    k::AttributedText tail(QStringLiteral("x]]"));
    tail.addAttribution(sharedWikiSyntaxAttribution(), 1, 2);
    rig.put(k::ParagraphNode::create(id, tail));
    rig.select(id, 3);
    EXPECT_EQ(rig.selection()->extent.offset(), 3);
    EXPECT_FALSE(CursorGuard::hiddenRunAt(tail, 3));
    EXPECT_EQ(CursorGuard::hiddenRunAt(tail, 2), std::make_pair(1, 3));
    // The formula marks are hidden whatever their spans.
    EXPECT_TRUE(CursorGuard::isHiddenAt(k::AttributedText(QString(QChar(0x2066)) + "x"), 0));
}

TEST(CursorGuard, CaretInsideAWikiLinkSelectsIt) {
    Rig rig("placeholder\n");
    const QString id = rig.node(0)->id();
    k::AttributedText t(QStringLiteral("see [[Note]] end"));
    const k::Attribution syntax = k::Attribution::wikiSyntax();
    t.addAttribution(syntax, 4, 5);
    t.addAttribution(syntax, 10, 11);
    t.addAttribution(k::Attribution::wikiLink(QStringLiteral("Note")), 4, 11);
    rig.put(k::ParagraphNode::create(id, t));
    rig.editor->composer().clearSelection();
    rig.select(id, 10);  // at the start of the closing brackets, inside the link
    ASSERT_TRUE(rig.selection());
    EXPECT_EQ(rig.selection()->base, k::DocumentPosition::text(id, 4));
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(id, 12));
}

TEST(CursorGuard, HeaderFooterAndSuppressedCaret) {
    int titleFocused = 0;
    const auto withHeader = [&](bool builder) {
        return [&, builder](RichDocEditorConfig& c) {
            c.headerNode = NoteHeaderNode::create({.noteId = "n", .title = "Title"});
            c.footerNode = NoteFooterNode::create({}, "n", {});
            if (builder) c.onFocusTitle = [&] { ++titleFocused; };
        };
    };
    {
        Rig rig("first\n\nlast one\n", withHeader(false));
        rig.editor->composer().setSelection(
            k::DocumentSelection::collapsed(k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::upstream)));
        EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(0)->id(), 0));
        rig.editor->composer().setSelection(
            k::DocumentSelection::collapsed(k::DocumentPosition::block(kNoteFooterNodeId, k::BlockEdge::upstream)));
        EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(1)->id(), 8));
        // Down from the last body line lands back at its end.
        rig.caretAt(1, 2);
        rig.key(Qt::Key_Down);
        rig.key(Qt::Key_Down);
        ASSERT_TRUE(rig.selection());
        EXPECT_EQ(rig.selection()->extent.nodeId, rig.node(1)->id());
    }
    {
        Rig rig("first\n", withHeader(true));
        rig.editor->composer().setSelection(
            k::DocumentSelection::collapsed(k::DocumentPosition::block(kNoteHeaderNodeId, k::BlockEdge::downstream)));
        EXPECT_EQ(titleFocused, 1);
        // While an embedded block holds the keyboard the document keeps no selection.
        rig.editor->setSuppressEditorCaret(true);
        EXPECT_FALSE(rig.selection());
        rig.caretAt(0, 1);
        EXPECT_FALSE(rig.selection());
        rig.editor->anchorSelectionToNode(rig.node(0)->id(), k::TextPosition{2});
        EXPECT_FALSE(rig.selection());
        rig.editor->resumeImeAfterOverlay();
        rig.editor->anchorSelectionToNode(rig.node(0)->id(), k::TextPosition{2});
        ASSERT_TRUE(rig.selection());
        EXPECT_EQ(rig.selection()->extent.offset(), 2);
    }    {
        // A block selected whole shows no caret and stays (a table whose cell is edited);
        // a caret beside it does not.
        Rig rig("first\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nlast\n");
        const QString rule = rig.node(1)->id();
        ASSERT_FALSE(rig.node(1)->hasText());
        rig.editor->setSuppressEditorCaret(true);
        const k::DocumentSelection whole{k::DocumentPosition::block(rule, k::BlockEdge::upstream),
                                         k::DocumentPosition::block(rule, k::BlockEdge::downstream)};
        rig.editor->composer().setSelection(whole);
        ASSERT_TRUE(rig.selection());
        EXPECT_EQ(*rig.selection(), whole);
        rig.editor->composer().setSelection(
            k::DocumentSelection::collapsed(k::DocumentPosition::block(rule, k::BlockEdge::downstream)));
        EXPECT_FALSE(rig.selection());
    }
}
