// The pane's format brush: the source-mode copy and paint over marker pairs, and the rich
// tap that arms, locks on a quick second tap, and disarms.

#include "ui/editor_pane/pane_format_brush.h"

#include "../../widgets/rich_doc_editor/editor_rig.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich::test;

TEST(PaneFormatBrush, CopyFindsThePairInsideOrAroundTheSelection) {
    struct Case {
        const char* text;
        int start, end;
        std::optional<MdPainterMarkers> expected;
    };
    const MdPainterMarkers bold{"**", "**"}, italic{"*", "*"}, strike{"~~", "~~"}, code{"`", "`"}, under{"<u>", "</u>"};
    const Case cases[] = {
        {"a **word** b", 2, 10, bold},  // markers selected too
        {"a **word** b", 4, 8, bold},   // markers around the selection
        {"a *w* b", 2, 5, italic},
        {"~~s~~", 2, 3, strike},
        {"x `c` y", 3, 4, code},
        {"<u>u</u>", 3, 4, under},
        {"_u_", 1, 2, std::nullopt},  // only the forms of the table
        {"plain", 1, 3, std::nullopt},
        {"plain", -1, 3, std::nullopt},
        {"plain", 2, 9, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPaintCopy(QString::fromUtf8(c.text), c.start, c.end), c.expected) << c.text << " " << c.start;
}

TEST(PaneFormatBrush, PaintWrapsUnwrapsAndFillsACaret) {
    const MdPainterMarkers bold{"**", "**"}, italic{"*", "*"};
    EXPECT_EQ(formatPaint("one two", 4, 7, bold), (MdFieldEdit{"one **two**", 4, 11}));
    EXPECT_EQ(formatPaint("ab", 1, 1, bold), (MdFieldEdit{"a****b", 3, 3}));
    EXPECT_EQ(formatPaint("x *a* y", 2, 5, italic), (MdFieldEdit{"x a y", 2, 3}));  // unwrapped, inner selected
    EXPECT_EQ(formatPaint("*", 0, 1, italic), (MdFieldEdit{"***", 0, 3}));          // one asterisk is too short to unwrap
    EXPECT_EQ(formatPaint("ab", 5, 1, bold), (MdFieldEdit{"ab", 5, 1}));            // invalid: unchanged
}

TEST(PaneFormatBrush, SourceTapsCopyThenPaintOnce) {
    PaneFormatBrush brush;
    const QString text = "**bold** and plain";
    auto copy = brush.sourceTap(text, 0, 8);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->edit);
    EXPECT_EQ(copy->message, "Format copied");
    EXPECT_TRUE(brush.active());
    auto paint = brush.sourceTap(text, 13, 18);
    ASSERT_TRUE(paint && paint->edit);
    EXPECT_EQ(paint->edit->text, "**bold** and **plain**");
    EXPECT_EQ(paint->edit->selectionStart, 13);
    EXPECT_EQ(paint->edit->selectionEnd, 22);
    EXPECT_FALSE(brush.active());  // single use
    EXPECT_FALSE(brush.markers());
    // Nothing fits: bold anyway.
    auto fallback = brush.sourceTap("plain", 1, 1);
    EXPECT_EQ(fallback->message, "Default copied bold");
    EXPECT_EQ(brush.markers(), (MdPainterMarkers{"**", "**"}));
    EXPECT_FALSE(brush.sourceTap("plain", -1, 0));
}

TEST(PaneFormatBrush, RichTapsArmLockAndDisarm) {
    Rig rig("some text\n");
    rig.caretAt(0, 2);
    PaneFormatBrush brush;
    // Two taps 300 ms apart: armed and locked.
    EXPECT_TRUE(brush.richTap(rig.controller));
    EXPECT_FALSE(brush.locked());
    rig.clock->advance(300);
    EXPECT_TRUE(brush.richTap(rig.controller));
    EXPECT_TRUE(brush.locked());
    EXPECT_TRUE(rig.controller.isFormatPainterLocked());
    rig.clock->advance(1000);
    EXPECT_FALSE(brush.richTap(rig.controller));
    EXPECT_FALSE(brush.active());
    // Two taps exactly 400 ms apart: armed, then off.
    rig.clock->advance(1000);
    EXPECT_TRUE(brush.richTap(rig.controller));
    rig.clock->advance(400);
    EXPECT_FALSE(brush.richTap(rig.controller));
    EXPECT_FALSE(brush.locked());
    // The editor's disarm clears both flags.
    rig.clock->advance(1000);
    brush.richTap(rig.controller);
    brush.onPainterDisarmed();
    EXPECT_FALSE(brush.active());
    EXPECT_FALSE(brush.locked());
}
