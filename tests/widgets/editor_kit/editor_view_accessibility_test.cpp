// What a screen reader sees of the editor: the text, the caret, selections, where
// characters are, and the edits as they happen.

#include <QAccessible>
#include <gtest/gtest.h>

#include "editor_kit_fixture.h"

using namespace skerrow;
using namespace skerrow::kit;
using namespace skerrow::kit::test;


TEST(EditorAccessibilityTest, TextCaretAndSelectionsAreReadAndSet) {
    ViewFixture f("P:one / T:two / R / I / P:end");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&f.view);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_TRUE(a->state().editable);
    EXPECT_TRUE(a->state().multiLine);
    QAccessibleTextInterface* t = a->textInterface();
    ASSERT_NE(t, nullptr);
    // Blocks on lines of their own: a rule is an empty line, an image its alt text.
    const QString whole = "one\ntwo\n\nalt\nend";
    EXPECT_EQ(t->characterCount(), whole.size());
    EXPECT_EQ(t->text(0, t->characterCount()), whole);
    EXPECT_EQ(a->text(QAccessible::Value), whole);
    EXPECT_EQ(t->text(4, 7), "two");

    f.place("1:2");
    EXPECT_EQ(t->cursorPosition(), 6);
    f.place("2:up");
    EXPECT_EQ(t->cursorPosition(), 8);
    t->setCursorPosition(1);
    EXPECT_EQ(f.selection(), "0:1");
    t->setSelection(0, 4, 7);
    EXPECT_EQ(f.selection(), "1:0..1:3");
    EXPECT_EQ(t->selectionCount(), 1);
    int start = -1, end = -1;
    t->selection(0, &start, &end);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 7);
    t->removeSelection(0);
    EXPECT_EQ(t->selectionCount(), 0);
    EXPECT_EQ(f.selection(), "1:3");
    // Out-of-range offsets are clamped, never a crash.
    t->setSelection(0, -50, 5000);
    EXPECT_EQ(f.selection(), "0:0..4:3");
    EXPECT_EQ(t->text(-3, 2), "on");

    // Formatting runs, as readers announce them.
    AttributedText bold("one");
    bold.addAttribution(Attribution::named("bold"), 1, 2);
    f.editor.execute(ReplaceNodeRequest{ParagraphNode::create("n0", bold)});
    int runStart = -1, runEnd = -1;
    EXPECT_EQ(t->attributes(2, &runStart, &runEnd), "font-weight:bold;");
    EXPECT_EQ(runStart, 1);
    EXPECT_EQ(runEnd, 3);
    EXPECT_EQ(t->attributes(0, &runStart, &runEnd), "");
    EXPECT_EQ(runEnd, 1);

    // Words and lines through the interface's boundary helpers.
    int s = 0, e = 0;
    EXPECT_EQ(t->textAtOffset(5, QAccessible::WordBoundary, &s, &e), "two");

    // Characters have rectangles on screen, and a point finds its character again.
    for (int offset : {0, 2, 5, 14}) {
        const QRect r = t->characterRect(offset);
        ASSERT_TRUE(r.isValid()) << offset;
        EXPECT_EQ(t->offsetAtPoint(r.center()), offset) << offset;
    }
}

TEST(EditorAccessibilityTest, EditsAreToldAsTheSmallestChangeAndTheCaretFollows) {
    // (Offscreen no reader listens, so the events are not seen here; what they would say is.)
    struct Case {
        const char* before;
        const char* after;
        int position;
        const char* removed;
        const char* inserted;
    };
    const Case cases[] = {
        {"ab\ncd", "aXb\ncd", 1, "", "X"},
        {"aXb\ncd", "ab\ncd", 1, "X", ""},
        {"ab\ncd", "ab\nZ", 3, "cd", "Z"},
        {"aaa", "aaaa", 3, "", "a"},  // a repeated letter: told once, at the end
        {"ab\ncd", "abcd", 2, "\n", ""},  // two blocks merged
        {"same", "same", 4, "", ""},
        {"", "x", 0, "", "x"},
    };
    for (const auto& c : cases) {
        const AccessibleTextChange change = accessibleTextChange(c.before, c.after);
        EXPECT_EQ(change.position, c.position) << c.before << " -> " << c.after;
        EXPECT_EQ(change.removed, QString(c.removed)) << c.before << " -> " << c.after;
        EXPECT_EQ(change.inserted, QString(c.inserted)) << c.before << " -> " << c.after;
    }

    ViewFixture f("P:ab / P:cd");
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(&f.view)->textInterface();
    ASSERT_EQ(t->text(0, 5), "ab\ncd");  // read once: the text is kept until the next edit
    f.place("0:1");
    QTest::keyClicks(&f.view, "X");
    EXPECT_EQ(t->text(0, t->characterCount()), "aXb\ncd");
    EXPECT_EQ(t->cursorPosition(), 2);
    QTest::keyClick(&f.view, Qt::Key_Delete);
    QTest::keyClick(&f.view, Qt::Key_Delete);
    EXPECT_EQ(t->text(0, t->characterCount()), "aXcd");
    QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(t->cursorPosition(), 4);
}
