// The LaTeX card in a shown editor: shown after the next frame for a caret in a formula,
// its zoom steps and bounds, pinning through caret moves and focus loss, and closing.

#include "widgets/rich_doc_editor/latex_preview.h"

#include "core/math/math_render_service.h"
#include "editor_rig.h"
#include "utils/wait_for.h"
#include "qstring_printer.h"

#include <QLineEdit>
#include <QToolButton>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

TEST(LatexPreview, ACaretInAFormulaShowsTheCardAfterTheNextFrame) {
    Rig r("x\n\nplain text");
    // Written as text (the Markdown reader would make it a drawn formula).
    r.put(kit::ParagraphNode::create(r.node(0)->id(), kit::AttributedText(QStringLiteral("Energy $E=mc^2$ here"))));
    LatexPreview& p = r.editor->latexPreview();
    r.caretAt(0, 9);
    EXPECT_TRUE(p.showScheduled());
    EXPECT_FALSE(p.isShown());
    r.editor->flushAfterFrame();
    ASSERT_TRUE(p.isShown());
    EXPECT_EQ(p.source(), "E=mc^2");
    EXPECT_FALSE(p.display());
    const QRectF g = p.cardGeometry();
    EXPECT_GE(g.width(), 200);
    EXPECT_LE(g.width(), 520);
    EXPECT_GE(g.left(), 12);
    // Plain text closes an unpinned card.
    r.caretAt(1, 3);
    r.editor->flushAfterFrame();
    EXPECT_FALSE(p.isShown());
}

TEST(LatexPreview, ZoomStepsAndBounds) {
    Rig r("$$\\frac{a}{b}$$");
    LatexPreview& p = r.editor->latexPreview();
    r.caretAt(0, 4);
    r.editor->flushAfterFrame();
    ASSERT_TRUE(p.isShown());
    EXPECT_TRUE(p.display());
    for (int i = 0; i < 3; ++i) {
        QWheelEvent down(QPointF(10, 10), p.card()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p.card(), &down);
    }
    EXPECT_NEAR(p.scale(), 0.729, 1e-9);
    QWheelEvent plain(QPointF(10, 10), p.card()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(p.card(), &plain);
    EXPECT_NEAR(p.scale(), 0.729, 1e-9);  // without Ctrl the card leaves the wheel alone
    for (int i = 0; i < 5; ++i) p.wheelZoom(true);
    EXPECT_DOUBLE_EQ(p.scale(), LatexPreview::kMinScale);
    for (int i = 0; i < 40; ++i) p.wheelZoom(false);
    EXPECT_DOUBLE_EQ(p.scale(), LatexPreview::kMaxScale);
    p.pinch(1.003);  // too small a change
    EXPECT_DOUBLE_EQ(p.scale(), LatexPreview::kMaxScale);
    p.pinch(0.5);
    EXPECT_DOUBLE_EQ(p.scale(), 2.0);
    p.close();
    r.editor->flushAfterFrame();
    EXPECT_FALSE(p.isShown());
    EXPECT_DOUBLE_EQ(p.scale(), 1.0);
}

TEST(LatexPreview, APinnedCardStaysUntilUnpinnedAndClosed) {
    Rig r("x\n\nplain text");
    r.put(kit::ParagraphNode::create(r.node(0)->id(), kit::AttributedText(QStringLiteral("Inline $x^2$ formula"))));
    LatexPreview& p = r.editor->latexPreview();
    r.caretAt(0, 9);
    r.editor->flushAfterFrame();
    ASSERT_TRUE(p.isShown());
    const QPointF unpinnedAt = p.cardGeometry().topLeft();
    p.card()->pinButton()->click();
    ASSERT_TRUE(p.isPinned());
    EXPECT_EQ(p.pinnedOffset(), unpinnedAt);
    p.dragBy(QPointF(30, 20));
    EXPECT_EQ(p.cardGeometry().topLeft(), unpinnedAt + QPointF(30, 20));
    r.caretAt(1, 2);
    r.editor->flushAfterFrame();
    EXPECT_TRUE(p.isShown());
    QLineEdit elsewhere(r.editor.get());
    elsewhere.show();
    elsewhere.setFocus();
    QApplication::processEvents();
    p.onFocusLeft();
    EXPECT_TRUE(p.isShown());
    p.card()->pinButton()->click();
    EXPECT_FALSE(p.isPinned());
    p.card()->closeButton()->click();
    r.editor->flushAfterFrame();
    EXPECT_FALSE(p.isShown());
    EXPECT_EQ(p.pinnedOffset(), QPointF(-1, -1));
}

// The card draws the formula typeset: once the service answers, the card lays out again at the
// typeset size; a formula that does not parse shows the parser's message.
TEST(LatexPreview, TheCardShowsTheTypesetFormula) {
    Rig r("$$\\frac{a}{b} + \\sqrt{2}$$");
    LatexPreview& p = r.editor->latexPreview();
    r.caretAt(0, 4);
    r.editor->flushAfterFrame();
    ASSERT_TRUE(p.isShown());
    const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(p.source(), true));
    ASSERT_TRUE(t->ok());
    QApplication::processEvents();
    const QSizeF typeset = t->size(LatexPreview::kBodySize * p.scale());
    QWidget* formula = p.card()->findChild<QWidget*>(QStringLiteral("latex_preview_formula"));
    ASSERT_TRUE(formula);
    EXPECT_EQ(formula->size(), QSize(qCeil(typeset.width()), qCeil(typeset.height())));
    EXPECT_NEAR(p.cardGeometry().width(), std::clamp(typeset.width() + 34, 200.0, 520.0), 1.0);
}
