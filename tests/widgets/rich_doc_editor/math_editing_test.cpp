// Formulas in the rich editor: inline inserts and their normalisation, math blocks, the
// dialog opened by the formula panel, the menu and a double click, and the conversions
// between inline and block, over a scripted math dialog.

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "editor_rig.h"
#include "qstring_printer.h"
#include "widgets/rich_doc_editor/math_editing.h"

#include <deque>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

const QString kZw(QChar(0x200B));
const QString kObj(QChar(0xFFFC));

// Answers the math dialog from a queue (empty: cancelled) and records what it was shown.
struct ScriptedMathDialog {
    struct Shown {
        QString latex;
        bool isBlock;
    };
    std::deque<std::optional<MathEditResult>> answers;
    std::vector<Shown> shown;

    void install(RichDocEditorConfig& c) {
        c.onShowMathEditDialog = [this](QString latex, bool isBlock, QColor, QColor,
                                        QColor) -> QCoro::Task<std::optional<MathEditResult>> {
            shown.push_back({latex, isBlock});
            std::optional<MathEditResult> a;
            if (!answers.empty()) {
                a = answers.front();
                answers.pop_front();
            }
            co_return a;
        };
    }
};

struct MathRig : Rig {
    explicit MathRig(const QString& md, ScriptedMathDialog& dialog)
        : Rig(md, [&dialog](RichDocEditorConfig& c) { dialog.install(c); }) {}
    MathEditing& math() { return editor->math(); }
    // The formula sources of a node's placeholders, in order.
    QStringList formulas(int block) {
        QStringList out;
        for (const auto& [o, p] : node(block)->text()->placeholders()) out << p.payload;
        return out;
    }
};

}  // namespace

TEST(MathEditing, InlineSourcesAreNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"$$x^2$$", "x^2"}, {"$x^2$", "x^2"},   {"\\(x^2\\)", "x^2"}, {"  x^2  ", "x^2"}, {"$$", ""},
        {"", " "},          {"   ", " "},       {"a\r\nb", "a b"},    {"$", "$"},         {"\\(\\)", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MathEditing::normalizeInlineSource(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(MathEditing::lineForm("a\r\nb\nc"), "a b c");
}

TEST(MathEditing, InlineInsertsReplaceTheSelectionAndKeepTheRest) {
    ScriptedMathDialog dialog;
    MathRig rig("abcdef\n", dialog);
    k::AttributedText t = *rig.node(0)->text();
    t.addAttribution(k::Attribution::named("bold"), 4, 5);  // "ef" bold
    rig.put(RichDocEditor::cloneTextNodeWithText(rig.node(0), t));
    // "cd" selected: the formula takes its place; the bold stays on "ef".
    const QString id = rig.node(0)->id();
    rig.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(id, 2), k::DocumentPosition::text(id, 4)});
    rig.math().insertMathInlineAtCaret("$x^2$");
    EXPECT_EQ(rig.node(0)->text()->text(), "ab" + kObj + "ef");
    EXPECT_EQ(rig.formulas(0), QStringList({"x^2"}));
    EXPECT_TRUE(rig.node(0)->text()->coversFully(k::Attribution::named("bold"), 3, 4));
    EXPECT_FALSE(rig.node(0)->text()->hasAttributionAt(2, k::Attribution::named("bold")));
    EXPECT_EQ(rig.reasons.back(), "insertMathInline");
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(id, 3));
    // The draft stores it as a formula span.
    EXPECT_TRUE(rig.drafts.back().contains("math_inline_new")) << rig.drafts.back().toStdString();
    // A selection across two blocks inserts nothing.
    MathRig two("one\n\ntwo\n", dialog);
    two.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text(two.node(0)->id(), 1),
                                                             k::DocumentPosition::text(two.node(1)->id(), 1)});
    two.math().insertMathInlineAtCaret("y");
    EXPECT_EQ(two.texts(), QStringList({"one", "two"}));
}

TEST(MathEditing, ThePanelInsertsAndOpensTheFormula) {
    ScriptedMathDialog dialog;
    MathRig rig("text\n\nnext\n", dialog);
    // A block: after the caret's block, an empty paragraph below it with the caret; the
    // dialog opens on the block and its answer replaces the source.
    rig.caretAt(0, 2);
    dialog.answers.push_back(MathEditResult{true, "\\frac{a}{b}"});
    ASSERT_TRUE(rig.controller.insertMathBlock("a+b"));
    ASSERT_EQ(rig.texts(), QStringList({"text", "a+b", kZw, "next"}));
    EXPECT_TRUE(MathBlockMeta::marks(*rig.node(1)));
    rig.editor->flushAfterFrame();
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(2)->id(), 0));
    EXPECT_EQ(rig.reasons.back(), "insertMathBlock");
    EXPECT_TRUE(dialog.shown.empty());  // 100 ms later
    rig.settle(MathEditing::kOpenPauseMs);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].latex, "a+b");
    EXPECT_TRUE(dialog.shown[0].isBlock);
    EXPECT_EQ(rig.node(1)->text()->text(), "\\frac{a}{b}");
    EXPECT_EQ(rig.reasons.back(), "editMathBlock");
    rig.editor->flushAfterFrame();
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(2)->id(), 0));

    // Inline: the formula at the caret, then its dialog; the answer goes in on one line.
    rig.caretAt(0, 4);
    dialog.answers.push_back(MathEditResult{false, "p\nq"});
    ASSERT_TRUE(rig.controller.insertMathInline("z"));
    EXPECT_EQ(rig.formulas(0), QStringList({"z"}));
    rig.settle(MathEditing::kOpenPauseMs);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[1].latex, "z");
    EXPECT_FALSE(dialog.shown[1].isBlock);
    EXPECT_EQ(rig.formulas(0), QStringList({"p q"}));
    EXPECT_EQ(rig.reasons.back(), "editMathInlinePH");
    // Cancelling changes nothing.
    rig.caretAt(3, 0);
    ASSERT_TRUE(rig.controller.insertMathInline("w"));
    rig.settle(MathEditing::kOpenPauseMs);
    EXPECT_EQ(rig.formulas(3), QStringList({"w"}));
}

TEST(MathEditing, InlineToBlockAndBack) {
    ScriptedMathDialog dialog;
    MathRig rig("see \n\nbelow\n", dialog);
    rig.caretAt(0, 4);
    rig.math().insertMathInlineAtCaret("e^x");
    k::AttributedText t = *rig.node(0)->text();
    t.replace(t.length(), t.length(), k::AttributedText(" end"));
    t.addAttribution(k::Attribution::named("italics"), 5, 8);
    rig.put(RichDocEditor::cloneTextNodeWithText(rig.node(0), t));
    // Leaving the formula's dialog in block mode: the formula leaves its line (nothing
    // else of it does) and a math block with an empty paragraph follows that line.
    dialog.answers.push_back(MathEditResult{true, "e^x"});
    rig.editor->flushAfterFrame();
    (void)rig.math().onInlineMathPlaceholderTap(MathEditing::placeholderFor("e^x"));
    EXPECT_EQ(rig.texts(), QStringList({"see  end", "e^x", kZw, "below"}));
    EXPECT_TRUE(rig.node(0)->text()->coversFully(k::Attribution::named("italics"), 4, 7));
    EXPECT_TRUE(MathBlockMeta::marks(*rig.node(1)));
    rig.editor->flushAfterFrame();
    EXPECT_EQ(rig.selection()->extent, k::DocumentPosition::text(rig.node(2)->id(), 0));
    EXPECT_EQ(rig.reasons.back(), "convertToMathBlock");  // after the caret is placed

    // Back inline: the block goes, the formula lands at the end of the text block above.
    dialog.answers.push_back(MathEditResult{false, "e^y"});
    (void)rig.math().onBlockMathTap("e^x", rig.node(1)->id());
    EXPECT_EQ(rig.texts(), QStringList({"see  end" + kObj, kZw, "below"}));
    EXPECT_EQ(rig.formulas(0), QStringList({"e^y"}));

    // With no text block beside it the formula gets a new paragraph instead of being lost.
    MathRig alone("$$\nq\n$$\n", dialog);
    ASSERT_TRUE(MathBlockMeta::marks(*alone.node(0))) << alone.texts().join("|").toStdString();
    // Make the block the only body node.
    while (alone.editor->bodyNodes().size() > 1)
        alone.editor->kitEditor().execute(k::DeleteNodeRequest{alone.node(1)->id()});
    ASSERT_EQ(alone.editor->bodyNodes().size(), 1u);
    alone.math().convertBlockMathToInline("q", alone.node(0)->id());
    ASSERT_EQ(alone.editor->bodyNodes().size(), 1u);
    EXPECT_EQ(alone.formulas(0), QStringList({"q"}));

    // The node below takes it when the one above is not a text block.
    MathRig below("$$\nr\n$$\n\nafter\n", dialog);
    ASSERT_TRUE(MathBlockMeta::marks(*below.node(0)));
    below.math().convertBlockMathToInline("r", below.node(0)->id());
    ASSERT_FALSE(MathBlockMeta::marks(*below.node(0)));
    EXPECT_TRUE(below.node(0)->text()->text().startsWith(kObj)) << below.texts().join("|").toStdString();
}

TEST(MathEditing, BlockAndPlaceholderRewrites) {
    ScriptedMathDialog dialog;
    MathRig rig("a\n", dialog);
    rig.caretAt(0, 1);
    rig.math().insertMathBlockNodeAtCaret("");
    EXPECT_EQ(rig.node(1)->text()->text(), kZw);  // an empty source is the placeholder
    rig.math().replaceBlockMathContent("m", rig.node(1)->id());
    EXPECT_EQ(rig.node(1)->text()->text(), "m");
    rig.math().replaceBlockMathContent("", rig.node(1)->id());
    EXPECT_EQ(rig.node(1)->text()->text(), kZw);
    EXPECT_EQ(rig.node(1)->metadata(), MathBlockMeta{}.metadata());

    // Two formulas: rewriting or removing one leaves the other and the text.
    rig.caretAt(0, 1);
    rig.math().insertMathInlineAtCaret("one");
    rig.math().insertMathInlineAtCaret("two");
    ASSERT_EQ(rig.formulas(0), QStringList({"one", "two"}));
    const QString id = rig.node(0)->id();
    rig.math().replaceInlineMathPlaceholderContent(1, "uno", id);
    EXPECT_EQ(rig.formulas(0), QStringList({"uno", "two"}));
    rig.math().replaceInlineMathPlaceholderContent(1, "", id);
    EXPECT_EQ(rig.node(0)->text()->text(), "a" + kObj);
    EXPECT_EQ(rig.formulas(0), QStringList({"two"}));
    // An offset without a formula does nothing.
    const QStringList before = rig.texts();
    rig.math().replaceInlineMathPlaceholderContent(0, "x", id);
    rig.math().replaceInlineMathContent(0, "x", id);
    EXPECT_EQ(rig.texts(), before);
}

TEST(MathEditing, OlderFormulaFormsAreRewritten) {
    ScriptedMathDialog dialog;
    MathRig rig("x\n", dialog);
    const QString id = rig.node(0)->id();
    // A marked U+FFFC.
    k::AttributedText marked("a" + kObj + "b");
    marked.addAttribution(k::Attribution::mathInline("old"), 1, 1);
    rig.put(k::ParagraphNode::create(id, marked));
    rig.math().replaceInlineMathContent(1, "new", id);
    EXPECT_EQ(rig.node(0)->text()->attributionsAt(1).size(), 1u);
    EXPECT_TRUE(rig.node(0)->text()->hasAttributionAt(1, k::Attribution::mathInline("new")));
    EXPECT_EQ(rig.reasons.back(), "editMathInline");
    // A sentinel pair: the source between the sentinels, the marks over the new run.
    const QChar s(0x2066);
    k::AttributedText pair("p" + QString(s) + "ab" + QString(s) + "q");
    rig.put(k::ParagraphNode::create(id, pair));
    rig.math().replaceInlineMathContent(2, "xyz", id);
    const k::AttributedText& t = *rig.node(0)->text();
    EXPECT_EQ(t.text(), "p" + QString(s) + "xyz" + QString(s) + "q");
    EXPECT_TRUE(t.coversFully(k::Attribution::named("math_inline"), 1, 5));
    EXPECT_TRUE(t.hasAttributionAt(1, k::Attribution::named("inline_code_marker")));
    EXPECT_TRUE(t.hasAttributionAt(5, k::Attribution::named("inline_code_marker")));
    EXPECT_FALSE(t.hasAttributionAt(3, k::Attribution::named("inline_code_marker")));
}

TEST(MathEditing, ADoubleClickOpensAFormula) {
    ScriptedMathDialog dialog;
    MathRig rig("ab\n\nother\n", dialog);
    rig.caretAt(0, 1);
    rig.math().insertMathInlineAtCaret("k");
    const QString id = rig.node(0)->id();
    rig.settle(1000);
    rig.select(id, 0);
    EXPECT_FALSE(rig.math().clickArmed());
    // One click beside the formula arms; a second change in the node within 400 ms opens it.
    rig.select(id, 2);
    EXPECT_TRUE(rig.math().clickArmed());
    EXPECT_TRUE(dialog.shown.empty());
    rig.clock->advance(100);
    rig.select(id, 1);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].latex, "k");
    // Right after the dialog closed, a double click does nothing.
    rig.clock->advance(100);
    rig.select(id, 2);
    rig.clock->advance(100);
    rig.select(id, 1);
    EXPECT_EQ(dialog.shown.size(), 1u);
    // Nor right after a key press.
    rig.clock->advance(1000);
    rig.key(Qt::Key_Shift);
    rig.select(id, 2);
    rig.select(id, 1);
    EXPECT_EQ(dialog.shown.size(), 1u);
    // Later, a slow second click only arms again.
    rig.clock->advance(1000);
    rig.select(id, 2);
    rig.clock->advance(500);
    rig.select(id, 1);
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_TRUE(rig.math().clickArmed());
}

TEST(MathEditing, TheMenuEntryAsksFirst) {
    ScriptedMathDialog dialog;
    MathRig rig("m\n", dialog);
    rig.caretAt(0, 1);
    dialog.answers.push_back(MathEditResult{false, "a\nb"});
    (void)rig.math().openFormulaEditorFromMenu();
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_TRUE(dialog.shown[0].latex.isEmpty());
    EXPECT_EQ(rig.formulas(0), QStringList({"a b"}));
    dialog.answers.push_back(MathEditResult{true, "B"});
    rig.caretAt(0, 0);
    (void)rig.math().openFormulaEditorFromMenu();
    EXPECT_EQ(rig.texts().mid(1), QStringList({"B", kZw}));
    // An empty answer or a cancel inserts nothing.
    dialog.answers.push_back(MathEditResult{false, ""});
    const QStringList before = rig.texts();
    (void)rig.math().openFormulaEditorFromMenu();
    (void)rig.math().openFormulaEditorFromMenu();
    EXPECT_EQ(rig.texts(), before);
}
