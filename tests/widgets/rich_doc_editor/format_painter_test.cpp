// The format painter: the state table of its toggle, what it copies at the caret, and how
// it applies inline and block formats to the next selection.

#include "core/editor/blocks/block_kinds.h"
#include "formatting_rig.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::testing;

TEST(FormatPainterManager, StateTable) {
    int disarmed = 0, changed = 0;
    FormatPainterManager m([&] { ++disarmed; }, [&] { ++changed; });
    m.disarm();  // off: no callback
    EXPECT_EQ(disarmed + changed, 0);
    k::AttributionSet copied{k::Attribution::named("bold"), k::Attribution::link("https://x"),
                             k::Attribution::textColor("#F44336"), k::Attribution::named("h2_body")};
    EXPECT_TRUE(m.arm(BlockFormat{"paragraph", 2, std::nullopt, 0}, copied));
    EXPECT_TRUE(m.armed());
    EXPECT_FALSE(m.locked());
    // Links and heading bodies are never copied.
    EXPECT_EQ(m.copiedAttributions(), (k::AttributionSet{k::Attribution::named("bold"), k::Attribution::textColor("#F44336")}));
    EXPECT_EQ(changed, 1);
    m.onApplied();  // single mode: off after one application
    EXPECT_FALSE(m.armed());
    EXPECT_EQ(disarmed, 1);
    EXPECT_EQ(changed, 2);
    m.armLocked(std::nullopt, {});
    m.onApplied();  // locked: stays
    EXPECT_TRUE(m.armed());
    m.disarm();
    EXPECT_EQ(disarmed, 2);
    EXPECT_TRUE(m.toString().startsWith("FormatPainterManager(armed: false"));
}

TEST(FormatPainter, ToggleCopiesAtTheCaretAndDoubleTapLocks) {
    FormattingRig rig("## Head **bold** text\n\n- item one\n\nplain words here\n");
    FormatPainter& painter = rig.tools().painter();
    // Caret inside the bold text of a level-2 heading.
    const int b = int(rig.text(0).text().indexOf("bold"));
    rig.caretAt(0, b + 2);
    EXPECT_TRUE(painter.toggle(false));
    EXPECT_EQ(painter.manager().blockFormat(), (BlockFormat{"paragraph", 2, std::nullopt, 0}));
    EXPECT_TRUE(painter.manager().copiedAttributions().contains(k::Attribution::named("bold")));
    EXPECT_TRUE(painter.toggle(true));  // the second tap within 400 ms: locked, same copy
    EXPECT_TRUE(painter.manager().locked());
    EXPECT_TRUE(painter.manager().copiedAttributions().contains(k::Attribution::named("bold")));
    EXPECT_FALSE(painter.toggle(false));  // locked: any tap disarms
    EXPECT_FALSE(painter.manager().armed());
    // Caret at a paragraph's end copies its last character's formats; a list item's kind.
    rig.caretAt(1, 8);
    painter.toggle(false);
    EXPECT_EQ(painter.manager().blockFormat(), (BlockFormat{"listItem", std::nullopt, QString("unordered"), 0}));
    painter.toggle(false);
    // A selection made left to right copies its last selected character; right to left its first.
    const k::AttributedText& t0 = rig.text(0);
    const auto direction = FormatPainter::formatAt(
        rig.editor->document(), k::DocumentSelection{k::DocumentPosition::text(rig.id(0), 0),
                                                     k::DocumentPosition::text(rig.id(0), b + 4)});
    EXPECT_TRUE(direction.attributions.contains(k::Attribution::named("bold")));
    const auto backwards = FormatPainter::formatAt(
        rig.editor->document(), k::DocumentSelection{k::DocumentPosition::text(rig.id(0), t0.length()),
                                                     k::DocumentPosition::text(rig.id(0), b + 4)});
    EXPECT_FALSE(backwards.attributions.contains(k::Attribution::named("bold")));
}

TEST(FormatPainter, AppliesInlineAndBlockFormats) {
    FormattingRig rig("## Head **bold** text\n\n- item with [a link](https://x.example) here\n\nplain words here\n\nmore words\n");
    FormatPainter& painter = rig.tools().painter();
    const int b = int(rig.text(0).text().indexOf("bold"));
    rig.caretAt(0, b + 1);
    painter.toggle(false);
    // A pointer-up that leaves the arming selection applies nothing.
    painter.applyOnPointerUp();
    EXPECT_TRUE(painter.manager().armed());
    // One node: the list item becomes a level-2 heading paragraph; the link in it stays.
    rig.select(1, 0, 4);
    painter.applyOnPointerUp();
    EXPECT_FALSE(painter.manager().armed());  // single mode
    EXPECT_EQ(rig.node(1)->kind(), k::NodeKind::paragraph);
    EXPECT_EQ(RichDocEditor::headingLevelOf(*rig.node(1)), 2);
    EXPECT_TRUE(rig.text(1).coversFully(k::Attribution::named("bold"), 0, 3));
    EXPECT_FALSE(rig.text(1).hasAttributionAt(4, k::Attribution::named("bold")));
    EXPECT_FALSE(FormattingRig::spansOf(rig.text(1), k::AttributionKind::link).empty());
    // Two nodes: inline formats only; the block kinds stay.
    rig.caretAt(3, 2);  // plain text: copies nothing
    painter.toggle(true);
    {
        k::AttributedText t = rig.text(2);
        t.addAttribution(k::Attribution::highlight("#FFEB3B"), 0, 4);
        rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(rig.node(2), t)});
    }
    rig.select(2, 0, 3, 4);
    painter.applyOnPointerUp();
    EXPECT_TRUE(painter.manager().armed());  // locked
    EXPECT_TRUE(FormattingRig::spansOf(rig.text(2), k::AttributionKind::highlight).empty());
    EXPECT_EQ(RichDocEditor::headingLevelOf(*rig.node(2)), std::nullopt);
    // The precise cursor while armed; Escape disarms when no toolbar shows.
    EXPECT_EQ(rig.view().cursorDelegate(k::DocumentPosition::text(rig.id(0), 0), std::nullopt), Qt::CrossCursor);
    rig.caretAt(0, 1);
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(painter.manager().armed());
    EXPECT_EQ(rig.view().cursorDelegate(k::DocumentPosition::text(rig.id(0), 0), std::nullopt), std::nullopt);
}
