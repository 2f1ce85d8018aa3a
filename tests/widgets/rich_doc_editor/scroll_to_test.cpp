// Bringing a place of the note into view: blocks by id, anchor, part of an id or heading
// text; tasks by text; headings by number; the scroll lands 60 px above the target,
// bounded by the document; and the node range a selection covers.

#include "editor_rig.h"
#include "qstring_printer.h"

#include <QScrollBar>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

// A note of filler paragraphs with a few nodes of known ids put in at known places.
struct Note {
    Rig rig{[] {
        QString md;
        for (int i = 0; i < 60; ++i) md += QStringLiteral("filler %1\n\n").arg(i);
        return md;
    }()};
    Note() {
        const auto put = [&](int at, k::NodePtr n) { rig.editor->kitEditor().execute(k::InsertNodeRequest{at, std::move(n)}); };
        put(10, k::ParagraphNode::create("exact", k::AttributedText("exact node")));
        put(20, k::ParagraphNode::create("other", k::AttributedText("mentions ^exact and ^anchor1")));
        put(30, k::ListItemNode::create("item", k::ListType::unordered, k::AttributedText("an item ^anchor2")));
        put(40, k::ParagraphNode::create("prefix-123-suffix", k::AttributedText("by part of its id")));
        auto heading = k::AttributedText("Second Heading");
        heading.addAttribution(k::Attribution::named("h2_body"), 0, heading.length() - 1);
        put(45, k::ParagraphNode::create("h2", heading));
        auto first = k::AttributedText("First Heading");
        first.addAttribution(k::Attribution::named("h1_body"), 0, first.length() - 1);
        put(5, k::ParagraphNode::create("h1", first));
        put(50, k::TaskNode::create("task", false, k::AttributedText("\u200bbuy milk and bread at the corner shop")));
    }
    // Runs the step after the frame and the 300 ms scroll; the caret's node.
    QString land() {
        rig.editor->flushAfterFrame();
        rig.settle(400);
        return rig.selection() ? rig.selection()->extent.nodeId : QString();
    }
};

}  // namespace

TEST(ScrollTo, FindsBlocksTasksAndHeadings) {
    struct Case {
        const char* how;
        const char* arg;
        const char* node;  // "" nothing found
    };
    const Case cases[] = {
        {"block", "exact", "exact"},               // the id wins over an anchor in another text
        {"block", "anchor1", "other"},             // "^id" in a paragraph
        {"block", "anchor2", "item"},              // ... and in a list item
        {"block", "prefix", "prefix-123-suffix"},  // the start of an id
        {"block", "suffix", "prefix-123-suffix"},  // its end
        {"block", "second heading", "h2"},         // a heading's text, any case
        {"block", "", ""},
        {"block", "nowhere", ""},
        {"task", "buy milk and bread at the market", "task"},  // the first 20 characters match
        {"task", "  exact node ", "exact"},
        {"task", "", ""},
        {"heading", "0", "h1"},
        {"heading", "-3", "h1"},
        {"heading", "1", "h2"},
        {"heading", "2", ""},
    };
    for (const Case& c : cases) {
        Note note;
        note.rig.caretAt(0, 0);
        const QString arg = QString::fromUtf8(c.arg);
        const QString how = QString::fromUtf8(c.how);
        bool found = false;
        if (how == "block") found = note.rig.controller.scrollToBlockById(arg);
        else if (how == "task") found = note.rig.controller.scrollToTaskByText(arg);
        else found = note.rig.controller.scrollToHeader(arg.toInt());
        const QString expected = QString::fromUtf8(c.node);
        EXPECT_EQ(found, !expected.isEmpty()) << c.how << " " << c.arg;
        const QString at = note.land();
        EXPECT_EQ(at, expected.isEmpty() ? note.rig.node(0)->id() : expected) << c.how << " " << c.arg;
        if (!expected.isEmpty()) {
            EXPECT_EQ(note.rig.selection()->extent.offset(), 0);
        }
    }
}

TEST(ScrollTo, LandsSixtyPixelsAboveWithinTheDocument) {
    Note note;
    auto& view = note.rig.view();
    ASSERT_TRUE(note.rig.editor->scrollToBlockById("exact"));
    note.rig.editor->flushAfterFrame();
    note.rig.settle(150);
    const int midway = view.verticalScrollBar()->value();
    note.rig.settle(300);
    const QRectF rect = view.documentLayout().caretRect(k::DocumentPosition::text("exact", 0));
    EXPECT_NEAR(view.verticalScrollBar()->value(), rect.top() - 60, 1.5);
    EXPECT_LT(midway, view.verticalScrollBar()->value());  // it glides there
    // The first block: offset 0; the last one: no further than the document goes.
    note.rig.editor->scrollToBlockById(note.rig.node(0)->id());
    note.land();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    note.rig.editor->scrollToBlockById(note.rig.editor->bodyNodes().back()->id());
    note.land();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST(ScrollTo, NodeRangeOfASelection) {
    Rig rig("a\n\nbb\n\nccc\n\ndddd\n\neeeee\n\nffffff\n");
    const auto pos = [&](int block, int offset) { return k::DocumentPosition::text(rig.node(block)->id(), offset); };
    EXPECT_EQ(rig.editor->selectionNodeRange({pos(3, 1), pos(5, 0)}), std::make_pair(3, 4));
    EXPECT_EQ(rig.editor->selectionNodeRange({pos(5, 0), pos(3, 1)}), std::make_pair(3, 4));
    EXPECT_EQ(rig.editor->selectionNodeRange({pos(5, 1), pos(3, 1)}), std::make_pair(3, 5));
    EXPECT_EQ(rig.editor->selectionNodeRange(k::DocumentSelection::collapsed(pos(4, 2))), std::make_pair(4, 4));
    EXPECT_EQ(rig.editor->selectionNodeRange({k::DocumentPosition::text("gone", 0), pos(1, 0)}), std::make_pair(-1, -1));
}
