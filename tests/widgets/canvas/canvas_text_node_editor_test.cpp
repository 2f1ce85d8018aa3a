#include "widgets/canvas/canvas_text_node_editor.h"

#include "theme/theme_config.h"

#include <QApplication>
#include <QTest>

#include "gtest_qtry.h"
#include <QImage>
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

// The application's rule for fields (a filled, padded box in the theme's text colour) must not
// take over the card's editor: its text stays in the card's ink, the card showing through.
TEST(CanvasTextNodeEditorTest, KeepsTheCardsInkUnderTheDarkThemesFieldRule) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    QVTheme::getDarkTheme(QVTheme::defaultSeed()).applyTo(*app);
    const QColor ink(0x1A, 0x1A, 0x1A);  // a light card's ink
    {
        CanvasTextNodeEditor editor("n1", "card", CanvasContext(), ink);
        editor.resize(140, 44);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        EXPECT_EQ(editor.palette().color(QPalette::Text), ink);
        EXPECT_EQ(editor.viewport()->geometry().left(), 0);  // no padded box (its top centres the text)
        const QImage shown = editor.viewport()->grab().toImage();
        int inked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qGray(shown.pixel(x, y)) < 60) ++inked;
        EXPECT_GT(inked, 0) << "no text in the card's ink";
    }
    app->setStyleSheet(QString());
    app->setPalette(QPalette());
}
