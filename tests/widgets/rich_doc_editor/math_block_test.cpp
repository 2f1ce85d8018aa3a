// Math blocks in a real editor: the surface's caret stops and rectangles, presses on the test
// clock (a double press opens the formula), F2 as the keyboard's double press, the selection
// frame, and the per-editor set of math block ids with two editors on one note.

#include "core/editor/blocks/block_kinds.h"
#include "config/s.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "widgets/blocks/math_block.h"
#include "widgets/rich_doc_editor/latex_preview.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "gtest_qtry.h"

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;

namespace {

std::vector<json::Object> mathNote() {
    return {block("p", "paragraph", "before"), block("m", "math_block", "x^2"), block("e", "math_block", QString(QChar(0x200B))),
            block("q", "paragraph", "after")};
}

// Records every time the math dialog was asked for, and answers cancel.
struct Rig : BlocksRig {
    explicit Rig(std::function<void(RichDocEditorConfig&)> tweak = {})
        : BlocksRig(mathNote(), [this, tweak](RichDocEditorConfig& c) {
              c.onShowMathEditDialog = [this](QString latex, bool isBlock, QColor, QColor,
                                              QColor) -> QCoro::Task<std::optional<MathEditResult>> {
                  shown.push_back(latex + (isBlock ? "|block" : "|inline"));
                  co_return std::nullopt;
              };
              if (tweak) tweak(c);
          }) {}
    MathBlockComponent* math(const QString& id) { return component<MathBlockComponent>(id); }
    std::optional<k::DocumentPosition> caret() {
        const auto s = editor->composer().selection();
        if (!s || !s->isCollapsed()) return std::nullopt;
        return s->extent;
    }
    void press(const QString& id, double x, Qt::MouseButton button = Qt::LeftButton) {
        MathBlockComponent* m = math(id);
        ASSERT_TRUE(m);
        click(id, QPointF(x, m->size().height() / 2), button);
    }
    std::vector<QString> shown;
};

}  // namespace

TEST(MathBlock, TheBuilderDrawsMarkedParagraphsOnly) {
    Rig rig;
    ASSERT_TRUE(rig.math("m"));
    ASSERT_TRUE(rig.math("e"));
    EXPECT_EQ(describeBlock(*rig.editor->document().nodeById("m"), rig.math("m")).builder, "math");
    EXPECT_EQ(rig.math("m")->latex(), "x^2");
    // A paragraph carrying only the plain-text marking is not drawn as a math block.
    k::NodePtr plainMarked = k::ParagraphNode::create("m", k::AttributedText("y"), {{QStringLiteral("qvBlockType"), "math_block"}});
    rig.editor->kitEditor().execute(k::ReplaceNodeRequest{plainMarked}, k::HistoryMode::skip);
    EXPECT_FALSE(rig.math("m"));
    EXPECT_FALSE(mathBlockStateOf(*rig.editor).nodeIds.count("m"));
    EXPECT_TRUE(mathBlockStateOf(*rig.editor).nodeIds.count("e"));
}

TEST(MathBlock, CaretStopsAndRectangles) {
    Rig rig;
    MathBlockComponent* m = rig.math("m");
    ASSERT_TRUE(m);
    const QSizeF size = m->size();
    ASSERT_GT(size.width(), 100);
    ASSERT_GT(size.height(), 10);
    auto offsetAt = [m](double x) { return std::get<k::TextPosition>(m->positionAt(QPointF(x, 1))).offset; };
    EXPECT_EQ(offsetAt(size.width() / 2 - 0.5), 0);
    EXPECT_EQ(offsetAt(size.width() / 2), 3);  // exactly half: after the block
    EXPECT_EQ(offsetAt(size.width() - 1), 3);
    struct Case {
        k::NodePosition position;
        double x;
    };
    const Case cases[] = {
        {k::TextPosition{0}, 0},
        {k::TextPosition{3}, size.width()},
        {k::TextPosition{99}, size.width()},  // beyond the text: its end
        {k::TextPosition{-4}, 0},
        {k::BlockPosition{k::BlockEdge::downstream}, 0},  // not a text position: offset 0
    };
    for (const Case& c : cases) {
        const QRectF r = m->caretRect(c.position);
        EXPECT_DOUBLE_EQ(r.x(), c.x);
        EXPECT_DOUBLE_EQ(r.width(), 1);
        EXPECT_DOUBLE_EQ(r.height(), size.height());
    }
    // The selection's rectangle is the whole block, even for a collapsed selection.
    const std::vector<QRectF> whole{QRectF(QPointF(0, 0), size)};
    EXPECT_EQ(m->selectionRects(k::TextPosition{0}, k::TextPosition{0}), whole);
    EXPECT_EQ(m->selectionRects(k::TextPosition{0}, k::TextPosition{3}), whole);
    EXPECT_EQ(std::get<k::TextPosition>(m->endPosition()).offset, 3);
    // An empty formula has the length 1: stops 0 and 1.
    EXPECT_EQ(std::get<k::TextPosition>(rig.math("e")->endPosition()).offset, 1);
    EXPECT_TRUE(rig.math("e")->formulaRect().isEmpty());  // the prompt shows
    EXPECT_FALSE(m->formulaRect().isEmpty());
    // Arrow keys step over the block.
    EXPECT_EQ(m->moveRight(k::TextPosition{0}, k::MoveUnit::character), k::NodePosition(k::TextPosition{3}));
    EXPECT_EQ(m->moveLeft(k::TextPosition{3}, k::MoveUnit::character), k::NodePosition(k::TextPosition{0}));
    EXPECT_FALSE(m->moveRight(k::TextPosition{3}, k::MoveUnit::character));
}

TEST(MathBlock, PressesOnTheClock) {
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, Qt::MouseButton>> presses;  // wait before each press, button
        int opened;
    };
    const Case cases[] = {
        {"399 ms apart open it", {{0, Qt::LeftButton}, {399, Qt::LeftButton}}, 1},
        {"400 ms apart only move the caret", {{0, Qt::LeftButton}, {400, Qt::LeftButton}}, 0},
        {"a third press right after does not open it again", {{0, Qt::LeftButton}, {100, Qt::LeftButton}, {100, Qt::LeftButton}}, 1},
        {"four quick presses open it twice", {{0, Qt::LeftButton}, {50, Qt::LeftButton}, {50, Qt::LeftButton}, {50, Qt::LeftButton}}, 2},
        {"a secondary press does not count", {{0, Qt::LeftButton}, {100, Qt::RightButton}, {600, Qt::LeftButton}}, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        for (const auto& [wait, button] : c.presses) {
            rig.clock->advance(wait);
            rig.press("m", 5, button);
        }
        EXPECT_EQ(int(rig.shown.size()), c.opened) << c.name;
        if (c.opened) {
            EXPECT_EQ(rig.shown.front(), "x^2|block") << c.name;
        }
    }
    // A single press puts the caret on the nearer side; a secondary press does not move it.
    Rig rig;
    MathBlockComponent* m = rig.math("m");
    ASSERT_TRUE(m);
    rig.press("m", m->size().width() - 5);
    EXPECT_EQ(rig.caret(), k::DocumentPosition::text("m", 3));
    rig.clock->advance(1000);
    rig.press("m", 5, Qt::RightButton);
    EXPECT_EQ(rig.caret(), k::DocumentPosition::text("m", 3));
    rig.clock->advance(1000);
    rig.press("m", 5);
    EXPECT_EQ(rig.caret(), k::DocumentPosition::text("m", 0));
    EXPECT_TRUE(rig.shown.empty());
}

// F2 is the keyboard's double press: at a math block, and beside an inline formula.
TEST(MathBlock, F2OpensTheFormulaAtTheCaret) {
    Rig rig;
    rig.editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text("m", 3)));
    QTest::keyClick(&rig.editor->view(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown.back(), "x^2|block");
    // In ordinary text it does nothing.
    rig.editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text("p", 2)));
    QTest::keyClick(&rig.editor->view(), Qt::Key_F2);
    EXPECT_EQ(rig.shown.size(), 1u);
    // Beside an inline formula it opens that one.
    rig.editor->math().insertMathInlineAtCaret(QStringLiteral("a+b"));
    rig.clock->advance(1000);
    rig.editor->flushAfterFrame();
    QTest::keyClick(&rig.editor->view(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_EQ(rig.shown.size(), 2u);
    EXPECT_EQ(rig.shown.back(), "a+b|inline");
}

TEST(MathBlock, SelectionFrameAndColours) {
    Rig rig;
    rig.editor->composer().setSelection(k::DocumentSelection::collapsed(k::DocumentPosition::text("p", 1)));
    EXPECT_FALSE(rig.math("m")->selected());
    rig.editor->composer().setSelection(k::DocumentSelection{k::DocumentPosition::text("p", 1), k::DocumentPosition::text("m", 0)});
    EXPECT_TRUE(rig.math("m")->selected());
    EXPECT_FALSE(rig.math("e")->selected());
    EXPECT_DOUBLE_EQ(rig.math("m")->frameAlpha(), 0.24);  // white paper
    Rig dark([](RichDocEditorConfig& c) { c.paperColorHex = QStringLiteral("#202020"); });
    EXPECT_DOUBLE_EQ(dark.math("m")->frameAlpha(), 0.4);

    const QColor fallback(1, 2, 3);
    struct Case {
        const char* hex;
        QColor expected;
    };
    const Case cases[] = {
        {"", fallback},
        {"#112233", QColor(0x11, 0x22, 0x33)},
        {"80112233", QColor(0x11, 0x22, 0x33, 0x80)},
        {"##112233", QColor(0x11, 0x22, 0x33)},
        {"#abc", QColor(0x00, 0x0a, 0xbc, 0x00)},  // three digits are not expanded
        {"zzzzzz", fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(mathHexColor(QString::fromLatin1(c.hex), fallback), c.expected) << c.hex;
}

TEST(MathBlock, ThePromptInBothLanguages) {
    for (const auto& [lang, text] : {std::pair{"en", "Click to edit formula"}, std::pair{"zh", "点击编辑公式"}}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        EXPECT_EQ(MathBlockComponent::promptText(), QString::fromUtf8(text));
    }
}

// Each editor keeps its own set: a change in one window leaves the other's math block drawn as
// a formula, and ids of deleted blocks leave the set.
TEST(MathBlock, TwoEditorsOnOneNoteKeepTheirOwnIds) {
    Rig first;
    RichDocEditorConfig c;
    c.initialDraftMap = std::make_shared<const json::Object>(draftOf(mathNote()));
    RichDocEditor second(c);
    second.resize(760, 900);
    second.show();
    QApplication::processEvents();
    second.flushAfterFrame();
    auto componentIn = [](RichDocEditor& e, const QString& id) {
        k::DocumentLayout& l = e.view().documentLayout();
        l.ensureLaidOut(0, l.totalHeight() + 1);
        return l.componentOf(id);
    };
    ASSERT_TRUE(dynamic_cast<MathBlockComponent*>(componentIn(second, "m")));
    ASSERT_TRUE(first.math("m"));

    // The first window turns its math block back into a paragraph.
    first.editor->kitEditor().execute(k::ReplaceNodeRequest{k::ParagraphNode::create("m", k::AttributedText("x^2"))});
    EXPECT_FALSE(first.math("m"));
    EXPECT_FALSE(mathBlockStateOf(*first.editor).nodeIds.count("m"));
    EXPECT_TRUE(mathBlockStateOf(second).nodeIds.count("m"));
    // The second window, drawn again, still shows its formula.
    second.view().refreshBlock("m");
    second.resize(700, 900);
    QApplication::processEvents();
    EXPECT_TRUE(dynamic_cast<MathBlockComponent*>(componentIn(second, "m")));

    // A deleted block's id goes once the editor meets a new math block.
    second.kitEditor().execute(k::DeleteNodeRequest{"e"});
    EXPECT_TRUE(mathBlockStateOf(second).nodeIds.count("e"));
    second.kitEditor().execute(
        k::InsertNodeAfterRequest{"q", k::ParagraphNode::create("n", k::AttributedText("z"), MathBlockMeta{}.metadata())});
    ASSERT_TRUE(dynamic_cast<MathBlockComponent*>(componentIn(second, "n")));
    EXPECT_FALSE(mathBlockStateOf(second).nodeIds.count("e"));
    EXPECT_TRUE(mathBlockStateOf(second).nodeIds.count("m"));
}

// Run as root with the web engine's sandbox on, the engine is never started: a formula block
// shows its whole source and the reason, wrapped to the column, not a cut red line.
TEST(MathBlock, AFormulaWhoseEngineCannotStartShowsItsSourceAndTheReasonWrapped) {
    if (::geteuid() != 0) GTEST_SKIP() << "the engine refuses to start only as root";
    const QByteArray sandboxOff = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", value); }
    } restore{sandboxOff};
    const QString latex = QStringLiteral("\\sum_{k=1}^{n} \\frac{k^2 + 2k + 1}{(k+1)(k+2)} + \\int_0^1 \\sqrt{1 + x^4}\\,dx "
                                         "+ \\prod_{j=1}^{m} \\left(1 + \\frac{1}{j^2}\\right) = \\alpha\\beta\\gamma");
    BlocksRig rig({block("p", "paragraph", "before"), block("m", "math_block", latex)});
    QTRY_VERIFY(rig.editor->latexPreview().renderer().unavailable(latex, true).has_value());
    const QString reason = *rig.editor->latexPreview().renderer().unavailable(latex, true);
    EXPECT_TRUE(reason.contains("cannot start")) << reason.toStdString();
    auto* m = rig.component<MathBlockComponent>("m");
    ASSERT_TRUE(m);
    // Laid out again once the answer came: several lines, all inside the block's width.
    const double line = QFontMetricsF(QFont()).height();
    QTRY_VERIFY((m = rig.component<MathBlockComponent>("m")) && m->formulaRect().height() > 3 * line);
    EXPECT_GE(m->formulaRect().left(), 0);
    EXPECT_LE(m->formulaRect().right(), m->size().width());
    EXPECT_GE(m->size().height(), m->formulaRect().bottom());
}
