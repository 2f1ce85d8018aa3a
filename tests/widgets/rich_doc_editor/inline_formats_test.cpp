// Inline formats of the rich editor: named and value toggles over ranges and at the
// caret, removal, clearing, the caret's styles after a move, the published active
// formatting, recent colours and the colour routines.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "qstring_printer.h"
#include "rich_editor_rig.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/inline_formats.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using skerrow::testing::RichEditorRig;
namespace k = skerrow::kit;

namespace {

const k::Attribution kBold = k::Attribution::named(k::attr::bold);
const k::Attribution kItalic = k::Attribution::named(k::attr::italics);

}  // namespace

TEST(InlineFormats, ColourRoutines) {
    struct Case {
        const char* hex;
        QRgb expected;
    };
    const QColor fallback(1, 2, 3);
    const Case cases[] = {{"", fallback.rgba()},
                          {"12345", 0xFFFFFFFF},          // any other length: opaque white
                          {"80FF0000", 0x80FF0000},       // AARRGGBB
                          {"#00FF00", 0xFF00FF00},        // "#" dropped, opaque
                          {"zzzzzz", fallback.rgba()}};  // not hexadecimal
    for (const Case& c : cases) EXPECT_EQ(colorFromHex(QString::fromLatin1(c.hex), fallback).rgba(), c.expected) << c.hex;
    EXPECT_EQ(inkColorFor("#FFFFFF", {}), QColor(Qt::black));
    EXPECT_EQ(inkColorFor("#000000", {}), QColor(Qt::white));
    EXPECT_EQ(inkColorFor("#777777", {}), QColor(Qt::white));  // luminance about 0.18
    EXPECT_EQ(inkColorFor({}, "#123456"), QColor("#123456"));
    EXPECT_EQ(inkColorFor({}, {}), QColor(Qt::black));
}

TEST(InlineFormats, RecentColoursAndHeadingBodies) {
    QStringList recent;
    for (const char* c : {"#1", "#2", "#3", "#4"}) pushRecentColor(recent, c);
    EXPECT_EQ(recent, QStringList({"#4", "#3", "#2"}));
    pushRecentColor(recent, "#2");
    EXPECT_EQ(recent, QStringList({"#2", "#4", "#3"}));
    EXPECT_EQ(headingBodyAttrForLevel(0).id(), "h1_body");
    EXPECT_EQ(headingBodyAttrForLevel(9).id(), "h6_body");
}

TEST(InlineFormats, SplitKeepsSpansOnBothSides) {
    k::AttributedText t("abcdef");
    t.addAttribution(kBold, 1, 4);
    const auto [left, right] = splitAttributedTextKeepingSpans(t, 3);
    EXPECT_EQ(left.text(), "abc");
    EXPECT_EQ(right.text(), "def");
    EXPECT_TRUE(left.coversFully(kBold, 1, 2));
    EXPECT_TRUE(right.coversFully(kBold, 0, 1));
    EXPECT_FALSE(right.hasAttributionAt(2, kBold));
    EXPECT_EQ(splitAttributedTextKeepingSpans(t, 99).first.text(), "abcdef");
}

TEST(InlineFormats, NamedToggleOverARange) {
    // All bold: removed from the whole selection; partly bold: bold everywhere.
    RichEditorRig all("**bold** text\n");
    all.select(0, 0, 0, 4);
    all.controller.bold();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(all.has(0, i, kBold));

    RichEditorRig part("**bo**ld\nnext line\n");
    part.select(0, 0, 1, 4);
    part.controller.bold();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(part.has(0, i, kBold)) << i;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(part.has(1, i, kBold)) << i;
    EXPECT_FALSE(part.has(1, 4, kBold));
    EXPECT_TRUE(part.controller.activeFormatting().bold);
    part.controller.undo();
    EXPECT_FALSE(part.has(0, 3, kBold));
}

TEST(InlineFormats, ColourToggleReplacesOnlyInsideTheSelection) {
    RichEditorRig rig("abcdefgh\n");
    rig.select(0, 0, 0, 8);
    rig.controller.textColor(QStringLiteral("#FF0000"));
    const k::Attribution red = k::Attribution::textColor("#FF0000"), blue = k::Attribution::textColor("#0000FF");
    EXPECT_TRUE(rig.block(0)->text()->coversFully(red, 0, 7));
    rig.select(0, 2, 0, 4);
    rig.controller.textColor(QStringLiteral("#0000FF"));
    EXPECT_TRUE(rig.has(0, 1, red));
    EXPECT_TRUE(rig.has(0, 2, blue) && rig.has(0, 3, blue));
    EXPECT_FALSE(rig.has(0, 2, red));
    EXPECT_TRUE(rig.has(0, 4, red));
    // The same colour again turns it off.
    rig.controller.textColor(QStringLiteral("#0000FF"));
    EXPECT_FALSE(rig.has(0, 2, blue) || rig.has(0, 2, red));
    // A font size of 1 removes sizes.
    rig.select(0, 0, 0, 8);
    rig.controller.fontSize(1.5);
    EXPECT_TRUE(rig.has(0, 7, k::Attribution::fontSize(1.5)));
    rig.controller.fontSize(1.004);
    EXPECT_TRUE(rig.block(0)->text()->spansWhere([](const k::Attribution& a) { return a.kind() == k::AttributionKind::fontSize; }).empty());
}

TEST(InlineFormats, RemovingAColourAtTheCaretTakesTheWholeRun) {
    RichEditorRig rig("one word two\n");
    rig.select(0, 4, 0, 8);
    rig.controller.highlight(QStringLiteral("#FFFF00"));
    rig.caretAt(0, 5);
    rig.controller.highlight(std::nullopt);
    for (int i = 4; i < 8; ++i) EXPECT_FALSE(rig.has(0, i, k::Attribution::highlight("#FFFF00"))) << i;
}

TEST(InlineFormats, CaretTogglesStartFromTheCharacterBefore) {
    RichEditorRig rig("plain\n");
    rig.caretAt(0, 5);
    rig.controller.bold();
    rig.controller.italic();
    const auto& styles = rig.editor->composer().caretStyles();
    EXPECT_TRUE(styles.contains(kItalic));
    EXPECT_FALSE(styles.contains(kBold));
    // The kit's own Ctrl+B and Ctrl+I run the same rule.
    rig.caretAt(0, 5);
    rig.key(Qt::Key_B, Qt::ControlModifier);
    rig.key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(rig.editor->composer().caretStyles().contains(kItalic));
    EXPECT_FALSE(rig.editor->composer().caretStyles().contains(kBold));
    rig.type("x");
    EXPECT_TRUE(rig.has(0, 5, kItalic));
    EXPECT_FALSE(rig.has(0, 5, kBold));
}

TEST(InlineFormats, CaretStylesAfterAMove) {
    RichEditorRig rig("[link](https://a.example) after and **bold**\n");
    const QString text = rig.text(0);
    ASSERT_EQ(text.left(4), "link");
    auto linked = [&] {
        return rig.editor->composer().caretStyles().containsWhere([](const k::Attribution& a) { return a.kind() == k::AttributionKind::link; });
    };
    rig.caretAt(0, 4);  // right after the link: typing does not extend it
    EXPECT_FALSE(linked());
    rig.caretAt(0, 2);  // between two linked characters it does
    EXPECT_TRUE(linked());
    rig.caretAt(0, text.size());
    EXPECT_TRUE(rig.editor->composer().caretStyles().contains(kBold));
    // A colour is never carried to the caret by moving it.
    rig.select(0, 5, 0, 10);
    rig.controller.textColor(QStringLiteral("#FF0000"));
    rig.caretAt(0, 10);
    EXPECT_TRUE(rig.editor->composer().caretStyles().isEmpty());
}

TEST(InlineFormats, ClearingTurnsBlocksIntoPlainParagraphs) {
    RichEditorRig rig("# Title\n\n> quoted\n\n- item\n\n- [ ] task\n\nplain **bold**\n");
    ASSERT_EQ(rig.texts(), QStringList({"Title", "quoted", "item", "task", "plain bold"}));
    const QString taskId = rig.id(3);
    rig.editor->sideTables().setTaskReminder(taskId, TaskReminderData{.dueDateMs = 1000});
    rig.select(0, 0, 4, 10);
    rig.controller.clearInlineFormatting();
    for (int i = 0; i < 5; ++i) {
        const auto n = rig.block(i);
        EXPECT_EQ(n->kind(), k::NodeKind::paragraph) << i;
        EXPECT_FALSE(RichDocEditor::headingLevelOf(*n)) << i;
        EXPECT_NE(n->blockType(), k::blocktype::blockquote) << i;
    }
    EXPECT_FALSE(rig.has(4, 7, kBold));
    EXPECT_EQ(rig.texts(), QStringList({"Title", "quoted", "item", "task", "plain bold"}));
    EXPECT_FALSE(rig.editor->sideTables().taskReminder(taskId));
    EXPECT_EQ(rig.controller.activeFormatting().headingLevel, 0);
}

TEST(InlineFormats, ClearingAtTheCaretOnlyTellsTheUser) {
    RichEditorRig rig("**bold**\n");
    rig.caretAt(0, 4);
    ASSERT_TRUE(rig.editor->composer().caretStyles().contains(kBold));
    rig.controller.clearInlineFormatting();
    EXPECT_TRUE(rig.has(0, 2, kBold));
    EXPECT_FALSE(rig.editor->composer().caretStyles().contains(kBold));
    EXPECT_EQ(EditorToast::current(rig.editor.get()), "Select text to clear formatting");
}

TEST(InlineFormats, ActiveFormattingFollowsTheSelection) {
    RichEditorRig rig("## Head\n\n**bold** *it*\n\n- item\n");
    rig.caretAt(1, 2);
    WysActiveFormatting f = rig.controller.activeFormatting();
    EXPECT_TRUE(f.bold);
    EXPECT_FALSE(f.italic);
    EXPECT_EQ(f.headingLevel, 0);
    rig.caretAt(1, 7);
    EXPECT_TRUE(rig.controller.activeFormatting().italic);
    rig.caretAt(0, 1);
    EXPECT_EQ(rig.controller.activeFormatting().headingLevel, 2);
    rig.caretAt(2, 1);
    EXPECT_FALSE(rig.controller.activeFormatting().headingLevel);
}
