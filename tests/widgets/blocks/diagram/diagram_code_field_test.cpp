// The diagram code field: the whole-text colours laid onto its lines (a quote typed on one line
// recolours the next), plain text while an input method composes, the key edits by real key
// presses, Ctrl+Tab leaving the field, Ctrl+Enter asking for a render, and the font-size keys.

#include "widgets/blocks/diagram/diagram_code_field.h"

#include "config/s.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

namespace skerrow::rich {
namespace {

using diagram::MermaidToken;

struct Span {
    int start, length;
    QColor color;
    bool operator==(const Span&) const = default;
};

std::vector<Span> formatsOf(const DiagramCodeField& field, int blockNumber) {
    std::vector<Span> out;
    const QTextBlock block = field.document()->findBlockByNumber(blockNumber);
    // Only colours: a composition adds formats of its own (an underline) that are not ours.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.hasProperty(QTextFormat::ForegroundBrush)) out.push_back({r.start, r.length, r.format.foreground().color()});
    return out;
}

QColor colorOf(MermaidToken t, bool dark = false) { return diagram::mermaidTokenColor(t, dark); }

class DiagramCodeFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        field = new DiagramCodeField(&window);
        after = new QPushButton(QStringLiteral("after"), &window);
        column->addWidget(field);
        column->addWidget(after);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QApplication::processEvents();
    }
    void setCaret(int pos, int anchor = -1) {
        QTextCursor c = field->textCursor();
        c.setPosition(anchor < 0 ? pos : anchor);
        c.setPosition(pos, QTextCursor::KeepAnchor);
        field->setTextCursor(c);
    }
    ScopedLocalization language{QStringLiteral("en")};
    QWidget window;
    DiagramCodeField* field = nullptr;
    QPushButton* after = nullptr;
};

TEST_F(DiagramCodeFieldTest, LinesTakeTheWholeTextsColours) {
    field->setPlainText(QStringLiteral("graph TD\nA --> B"));
    QApplication::processEvents();
    EXPECT_EQ(formatsOf(*field, 0), (std::vector<Span>{{0, 5, colorOf(MermaidToken::keyword)}}));
    EXPECT_EQ(formatsOf(*field, 1), (std::vector<Span>{{2, 3, colorOf(MermaidToken::arrow)}}));
    field->setDark(true);
    QApplication::processEvents();
    EXPECT_EQ(formatsOf(*field, 0), (std::vector<Span>{{0, 5, colorOf(MermaidToken::keyword, true)}}));
}

TEST_F(DiagramCodeFieldTest, AQuoteTypedOnOneLineRecoloursTheNext) {
    QSignalSpy edits(field, &DiagramCodeField::codeEdited);
    field->setPlainText(QStringLiteral("A \"x\nsubgraph y"));
    QApplication::processEvents();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(formatsOf(*field, 1), (std::vector<Span>{{0, 8, colorOf(MermaidToken::keyword)}}));
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("\""));
    QApplication::processEvents();
    // The string now runs from the first line into the second, over the keyword.
    EXPECT_EQ(formatsOf(*field, 0), (std::vector<Span>{{2, 2, colorOf(MermaidToken::string)}}));
    EXPECT_EQ(formatsOf(*field, 1), (std::vector<Span>{{0, 11, colorOf(MermaidToken::string)}}));
    EXPECT_EQ(edits.count(), 2) << "laying the colours anew is no edit";
}

TEST_F(DiagramCodeFieldTest, PlainWhileAnInputMethodComposes) {
    field->setPlainText(QStringLiteral("graph TD"));
    field->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    ASSERT_FALSE(formatsOf(*field, 0).empty());
    QInputMethodEvent compose(QStringLiteral("zhong"), {});
    QApplication::sendEvent(field, &compose);
    QApplication::processEvents();
    EXPECT_TRUE(field->isComposing());
    EXPECT_TRUE(formatsOf(*field, 0).empty()) << "no colours under a composition";
    EXPECT_EQ(field->toPlainText(), QStringLiteral("graph TD")) << "the composition is not in the text";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(" 中"));
    QApplication::sendEvent(field, &commit);
    QApplication::processEvents();
    EXPECT_FALSE(field->isComposing());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("graph TD 中"));
    EXPECT_EQ(formatsOf(*field, 0), (std::vector<Span>{{0, 5, colorOf(MermaidToken::keyword)}}));
}

TEST_F(DiagramCodeFieldTest, KeyEditsByKeyPresses) {
    struct Case {
        const char* text;
        int caret, anchor;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* expected;
        int caretAfter;
    };
    const Case cases[] = {
        {"ab", 1, -1, Qt::Key_Tab, Qt::NoModifier, "a  b", 3},
        {"a\nb\nc", 5, 0, Qt::Key_Tab, Qt::NoModifier, "  a\n  b\n  c", 11},
        {"    x", 5, -1, Qt::Key_Backtab, Qt::ShiftModifier, "  x", 3},
        {" x", 1, -1, Qt::Key_Backtab, Qt::ShiftModifier, " x", 1},
        {"    A --> B", 11, -1, Qt::Key_Return, Qt::NoModifier, "    A --> B\n    ", 16},
    };
    for (const Case& c : cases) {
        field->setPlainText(QString::fromLatin1(c.text));
        setCaret(c.caret, c.anchor);
        QTest::keyClick(field, c.key, c.mods);
        EXPECT_EQ(field->toPlainText(), QString::fromLatin1(c.expected)) << c.text;
        EXPECT_EQ(field->textCursor().position(), c.caretAfter) << c.text;
        EXPECT_TRUE(field->hasFocus()) << "Tab and Shift+Tab stay in the field: " << c.text;
    }
    // One edit is one undo step.
    field->setPlainText(QStringLiteral("ab"));
    setCaret(1);
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("ab"));
}

TEST_F(DiagramCodeFieldTest, CtrlTabLeavesAndCtrlEnterAsksForARender) {
    QSignalSpy render(field, &DiagramCodeField::renderRequested);
    field->setPlainText(QStringLiteral("graph TD"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(render.count(), 1);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("graph TD"));
    QTest::keyClick(field, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("graph TD"));
    EXPECT_TRUE(after->hasFocus());
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(DiagramCodeFieldTest, FontSizeKeysOnlyWhereEnabled) {
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(field->codeFontSize(), 13);
    field->setFontSizeKeysEnabled(true);
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(field->codeFontSize(), 14);
    QTest::keyClick(field, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(field->codeFontSize(), 12);
    field->setCodeFontSize(60);
    QTest::keyClick(field, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(field->codeFontSize(), 60);
    QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(field->codeFontSize(), 13);
    EXPECT_EQ(field->font().pixelSize(), 13);
}

TEST(DiagramCodeFieldGutter, WidthByDigits) {
    const std::pair<int, int> table[] = {{1, 40}, {9, 40}, {99, 42}, {999, 51}, {100000, 72}};
    for (const auto& [lines, width] : table) EXPECT_EQ(DiagramCodeField::gutterWidthFor(lines), width) << lines;
    ScopedLocalization language{QStringLiteral("en")};
    DiagramCodeField field;
    EXPECT_EQ(field.gutterWidth(), 0);
    field.setLineNumbersVisible(true);
    EXPECT_EQ(field.gutterWidth(), 40);
}

}  // namespace
}  // namespace skerrow::rich
