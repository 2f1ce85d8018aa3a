#include "widgets/canvas/canvas_text_node_editor.h"

#include <QApplication>
#include <QTest>

#include "gtest_qtry.h"
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace skerrow;

TEST(CanvasTextNodeEditorTest, EveryKeystrokeReachesTheBoard) {
    QStringList reports;
    CanvasContext context;
    context.fontFamily = QStringLiteral("DejaVu Sans");
    context.onTextChanged = [&](const QString& id, const QString& text) {
        EXPECT_EQ(id, "n1");
        reports.push_back(text);
    };
    CanvasTextNodeEditor editor("n1", "ab", context, Qt::black);
    editor.resize(140, 44);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    editor.setEditing(true);
    QTRY_VERIFY(editor.hasFocus());
    QTest::keyClicks(&editor, "cd");
    EXPECT_EQ(reports, QStringList({"abc", "abcd"}));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClick(&editor, Qt::Key_E);
    EXPECT_EQ(reports.last(), "abcd\ne");
    EXPECT_EQ(editor.document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(CanvasTextNodeEditorTest, ChangesMadeElsewhereReachAnOpenEditor) {
    int reports = 0;
    CanvasContext context;
    context.onTextChanged = [&](const QString&, const QString&) { ++reports; };
    CanvasTextNodeEditor editor("n1", "before", context, Qt::black);
    editor.updateFromNode("after undo");
    EXPECT_EQ(editor.toPlainText(), "after undo");
    EXPECT_EQ(reports, 0);  // not reported back to the board
    editor.updateFromNode("after undo");
    EXPECT_EQ(editor.toPlainText(), "after undo");
}
