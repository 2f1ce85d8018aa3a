#include <QBuffer>
#include <QClipboard>
#include <QScrollBar>
#include <QStyleHints>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <gtest/gtest.h>

#include "editor_kit_fixture.h"
#include "utils/clock.h"
#include "utils/errors.h"

using namespace skerrow;
using namespace skerrow::kit;
using namespace skerrow::kit::test;

namespace {

struct KeyCase {
    const char* doc;
    const char* selection;  // "i:o" caret, or "i:o..j:p" range
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* expectedDoc;
    const char* expectedSelection;
};

void applySelection(ViewFixture& f, const QString& s) {
    if (s.contains(QStringLiteral(".."))) {
        const auto parts = s.split(QStringLiteral(".."));
        f.select(parts[0], parts[1]);
    } else {
        f.place(s);
    }
}

}  // namespace

TEST(EditorViewKeysTest, DefaultActionsOnEveryNodeKind) {
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const KeyCase cases[] = {
        // Backspace
        {"P:abc", "0:2", Qt::Key_Backspace, none, "P:ac", "0:1"},
        {"P:ab / P:cd", "1:0", Qt::Key_Backspace, none, "P:abcd", "0:2"},
        {"P:ab / L:cd", "1:0", Qt::Key_Backspace, none, "P:ab / P:cd", "1:0"},
        {"L2:x", "0:0", Qt::Key_Backspace, none, "L1:x", "0:0"},
        {"O:x", "0:0", Qt::Key_Backspace, none, "P:x", "0:0"},
        {"T1:x", "0:0", Qt::Key_Backspace, none, "T:x", "0:0"},
        {"X:x", "0:0", Qt::Key_Backspace, none, "P:x", "0:0"},
        {"P1:x", "0:0", Qt::Key_Backspace, none, "P:x", "0:0"},
        {"H2:x", "0:0", Qt::Key_Backspace, none, "P:x", "0:0"},
        {"Q:x", "0:0", Qt::Key_Backspace, none, "P:x", "0:0"},
        {"P:a / R / P:b", "2:0", Qt::Key_Backspace, none, "P:a / R / P:b", "1:up..1:down"},
        {"P:a / R / P:b", "1:up..1:down", Qt::Key_Backspace, none, "P:a / P:b", "0:1"},
        {"P:a / I / P:b", "1:down", Qt::Key_Backspace, none, "P:a / P:b", "0:1"},
        {"P:a / I", "1:up", Qt::Key_Backspace, none, "P:a / I", "0:1"},
        {"P:abc / P:def", "0:1..1:2", Qt::Key_Backspace, none, "P:af", "0:1"},
        {"P:hello world", "0:11", Qt::Key_Backspace, ctrl, "P:hello ", "0:6"},
        {"P:hello world", "0:8", Qt::Key_Backspace, ctrlShift, "P:rld", "0:0"},
        {"P:hello world", "0:0", Qt::Key_Backspace, ctrlShift, "P:hello world", "0:0"},
        {"P:x", "0:0", Qt::Key_Backspace, none, "P:x", "0:0"},
        // Delete
        {"P:abc", "0:1", Qt::Key_Delete, none, "P:ac", "0:1"},
        {"P:ab / T:cd", "0:2", Qt::Key_Delete, none, "P:abcd", "0:2"},
        {"P:a / R", "0:1", Qt::Key_Delete, none, "P:a / R", "1:up..1:down"},
        {"R / P:a", "0:up", Qt::Key_Delete, none, "P:a", "0:0"},
        {"P:hello world", "0:0", Qt::Key_Delete, ctrl, "P:world", "0:0"},
        {"P:hello world", "0:3", Qt::Key_Delete, ctrlShift, "P:hel", "0:3"},
        {"P:a / R", "0:1", Qt::Key_Delete, ctrlShift, "P:a / R", "1:up..1:down"},
        // Enter
        {"P:abcd", "0:2", Qt::Key_Return, none, "P:ab / P:cd", "1:0"},
        {"O1:ab", "0:2", Qt::Key_Return, none, "O1:ab / O1:", "1:0"},
        {"X:ab", "0:1", Qt::Key_Enter, none, "X:a / T:b", "1:0"},
        {"L1:", "0:0", Qt::Key_Return, none, "L:", "0:0"},
        {"T:", "0:0", Qt::Key_Return, none, "P:", "0:0"},
        {"H1:Title", "0:5", Qt::Key_Return, none, "H1:Title / P:", "1:0"},
        {"R", "0:down", Qt::Key_Return, none, "R / P:", "1:0"},
        {"I", "0:up", Qt::Key_Return, none, "P: / I", "1:up"},
        {"P:abcd", "0:1..0:3", Qt::Key_Return, none, "P:a / P:d", "1:0"},
        // Shift+Enter
        {"P:ab", "0:1", Qt::Key_Return, shift, "P:a\nb", "0:2"},
        {"T:ab", "0:2", Qt::Key_Return, shift, "T:ab\n", "0:3"},
        // Tab / Shift+Tab
        {"P:x", "0:0", Qt::Key_Tab, none, "P1:x", "0:0"},
        {"L:x", "0:1", Qt::Key_Tab, none, "L1:x", "0:1"},
        {"T2:x", "0:1", Qt::Key_Backtab, shift, "T1:x", "0:1"},
        {"O:a / O:b", "0:0..1:1", Qt::Key_Tab, none, "O1:a / O1:b", "0:0..1:1"},
        // Caret moves
        {"P:ab / P:cd", "0:2", Qt::Key_Right, none, "P:ab / P:cd", "1:0"},
        {"P:ab / P:cd", "1:0", Qt::Key_Left, none, "P:ab / P:cd", "0:2"},
        {"P:ab / R / P:cd", "0:2", Qt::Key_Right, none, "P:ab / R / P:cd", "1:up"},
        {"P:ab / R / P:cd", "1:up", Qt::Key_Right, none, "P:ab / R / P:cd", "1:down"},
        {"P:abc", "0:1", Qt::Key_Right, shift, "P:abc", "0:1..0:2"},
        {"P:abc", "0:0..0:2", Qt::Key_Left, none, "P:abc", "0:0"},
        {"P:abc", "0:0..0:2", Qt::Key_Right, none, "P:abc", "0:2"},
        {"P:one two", "0:0", Qt::Key_Right, ctrl, "P:one two", "0:4"},
        {"P:abc", "0:1", Qt::Key_End, none, "P:abc", "0:3"},
        {"P:abc", "0:2", Qt::Key_Home, shift, "P:abc", "0:2..0:0"},
        {"P:a / P:b / P:c", "1:1", Qt::Key_End, ctrl, "P:a / P:b / P:c", "2:1"},
        {"P:a / P:b / P:c", "1:1", Qt::Key_Home, ctrl | shift, "P:a / P:b / P:c", "1:1..0:0"},
        {"P:abc / P:def", "0:1", Qt::Key_Down, none, "P:abc / P:def", "1:1"},
        {"P:abc / P:def", "1:2", Qt::Key_Up, none, "P:abc / P:def", "0:2"},
        {"P:abc / P:def", "1:2", Qt::Key_Down, none, "P:abc / P:def", "1:3"},
        {"P:a / P:b / P:c", "0:0", Qt::Key_PageDown, none, "P:a / P:b / P:c", "2:1"},
        // Select all, inline styles, undo
        {"P:a / R / T:b", "0:0", Qt::Key_A, ctrl, "P:a / R / T:b", "0:0..2:1"},
        {"P:abc", "0:1", Qt::Key_Escape, none, "P:abc", "0:1"},
    };
    for (const auto& c : cases) {
        ViewFixture f(c.doc);
        applySelection(f, c.selection);
        QTest::keyClick(&f.view, c.key, c.modifiers);
        EXPECT_EQ(f.summary(), QString(c.expectedDoc)) << c.doc << " " << c.selection << " key " << c.key;
        EXPECT_EQ(f.selection(), QString(c.expectedSelection)) << c.doc << " " << c.selection << " key " << c.key;
    }
}

TEST(EditorViewKeysTest, TypingUsesCaretStylesAndUndoRestores) {
    ViewFixture f("P:ab");
    f.place("0:1");
    QTest::keyClick(&f.view, Qt::Key_B, Qt::ControlModifier);  // bold for the next text
    QTest::keyClicks(&f.view, "XY");
    EXPECT_EQ(f.summary(), "P:aXYb");
    const AttributedText& t = *f.doc.nodeAt(0)->text();
    EXPECT_TRUE(t.coversFully(Attribution::named("bold"), 1, 2));
    EXPECT_FALSE(t.attributionsAt(3).contains(Attribution::named("bold")));
    // Bold carries on after a bold character; Ctrl+B on a range removes it again.
    f.select("0:1", "0:3");
    QTest::keyClick(&f.view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(f.doc.nodeAt(0)->text()->spans().empty());
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(f.doc.nodeAt(0)->text()->coversFully(Attribution::named("bold"), 1, 2));
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.summary(), "P:ab");
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.summary(), "P:aXYb");
    // Control characters are not text.
    f.place("0:0");
    QTest::keyClick(&f.view, Qt::Key_Escape);
    QTest::keyClick(&f.view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(f.summary(), "P:aXYb");
}

TEST(EditorViewKeysTest, ShortcutPassFilterLetsWindowShortcutsThrough) {
    ViewFixture f("P:ab");
    f.place("0:1");
    auto& actions = f.view.keyboardActions().actions;
    actions.insert(actions.begin(), shortcutPassFilter({QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(Qt::Key_F5)}));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier, "b");
    QApplication::sendEvent(&f.view, &press);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_FALSE(f.composer.hasCaretStyle(Attribution::named("bold")));
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(&f.view, &typed);
    EXPECT_TRUE(typed.isAccepted());
    EXPECT_EQ(f.summary(), "P:acb");
}

TEST(EditorViewMouseTest, ClickDoubleTripleDragAndShiftClick) {
    ViewFixture f("P:hello brave world / P:second line");
    QWidget* vp = f.view.viewport();
    const QPoint inBrave = f.pointOf("0:8");
    QTest::mouseClick(vp, Qt::LeftButton, {}, inBrave);
    EXPECT_EQ(f.selection(), "0:8");

    QTest::mouseDClick(vp, Qt::LeftButton, {}, inBrave);
    EXPECT_EQ(f.selection(), "0:6..0:11");
    // A third press right after the double click selects the block.
    QTest::mousePress(vp, Qt::LeftButton, {}, inBrave);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, inBrave);
    EXPECT_EQ(f.selection(), "0:0..0:17");

    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(vp, Qt::LeftButton, {}, f.pointOf("0:2"));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, f.pointOf("1:3"));
    EXPECT_EQ(f.selection(), "0:2..1:3");

    // Drag from the second block back into the first.
    QTest::mousePress(vp, Qt::LeftButton, {}, f.pointOf("1:4"));
    QMouseEvent move(QEvent::MouseMove, f.pointOf("0:1"), vp->mapToGlobal(f.pointOf("0:1")), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, f.pointOf("0:1"));
    EXPECT_EQ(f.selection(), "1:4..0:1");

    // Below the last block: its end.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(100, 390));
    EXPECT_EQ(f.selection(), "1:11");
}

TEST(EditorViewMouseTest, TaskBoxTogglesCompletion) {
    ViewFixture f("T:buy milk");
    const QRectF block = f.view.documentLayout().blockRect(0);
    auto* task = dynamic_cast<TaskComponent*>(f.view.documentLayout().component(0));
    ASSERT_NE(task, nullptr);
    const QPointF box = task->boxRect().center() + block.topLeft();
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.view.documentToViewport(box).toPoint());
    EXPECT_EQ(f.summary(), "X:buy milk");
}

TEST(EditorViewImeTest, PreeditIsDisplayOnlyAndCommitReplacesTheSelection) {
    ViewFixture f("P:ab");
    f.place("0:1");
    QList<QInputMethodEvent::Attribute> attrs{{QInputMethodEvent::Cursor, 1, 1}};
    QInputMethodEvent preedit(QStringLiteral("ni"), attrs);
    QApplication::sendEvent(&f.view, &preedit);
    EXPECT_EQ(f.summary(), "P:ab");
    ASSERT_TRUE(f.view.composing());
    EXPECT_EQ(f.view.composing()->text, "ni");
    const auto* text = f.view.documentLayout().component(0)->textLayout();
    EXPECT_EQ(text->displayText(), "anib");
    // The input method is told where the composing caret is: after "an".
    const QRectF imRect = f.view.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // Model offset 1 shows after the composing text; the composing caret sits inside it.
    const double before = f.view.documentLayout().caretRect(DocumentPosition::text("n0", 0)).left();
    const double after = f.view.documentLayout().caretRect(DocumentPosition::text("n0", 1)).left();
    EXPECT_GT(imRect.left(), before + 10);
    EXPECT_LT(imRect.left(), after - 2);
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImSurroundingText).toString(), "ab");
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&f.view, &commit);
    EXPECT_EQ(f.summary(), "P:a你b");
    EXPECT_FALSE(f.view.composing());
    EXPECT_EQ(f.selection(), "0:2");

    f.select("0:0", "0:2");
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("好"));
    QApplication::sendEvent(&f.view, &replace);
    EXPECT_EQ(f.summary(), "P:好b");
    EXPECT_EQ(f.selection(), "0:1");
    const QRectF caret = f.view.caretRectInViewport();
    const QRectF im = f.view.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_NEAR(im.left(), caret.left(), 1.0);
}

TEST(EditorViewClipboardTest, CopyPasteRoundTripAndHostileInput) {
    ViewFixture f("P:one / T:two / R / P:three");
    f.select("0:1", "3:2");
    QTest::keyClick(&f.view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "ne\n- [ ] two\n---\nth");
    EXPECT_TRUE(mime->html().contains("<hr>"));

    QTest::keyClick(&f.view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.summary(), "P:oree");
    f.place("0:1");
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier);
    // The kit's own format on the clipboard brings the blocks back as they were.
    EXPECT_EQ(f.summary(), "P:one / T:two / R / P:three");
    EXPECT_EQ(f.selection(), "3:2");
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);  // one paste, one undo step
    EXPECT_EQ(f.summary(), "P:oree");

    // Without it (text from another program), lines become blocks of the caret block's kind.
    QGuiApplication::clipboard()->setText("ne\ntwo\n---\nth");
    f.place("0:1");
    QTest::keyClick(&f.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.summary(), "P:one / P:two / P:--- / P:three");
    EXPECT_EQ(f.selection(), "3:2");

    // HTML only, with scripts and broken markup: its text, nothing else.
    auto* hostile = new QMimeData;
    hostile->setHtml("<script>alert(1)</script><p>safe <b>text</b><img src=\"file:///etc/passwd\"><table><tr><td>x");
    QGuiApplication::clipboard()->setMimeData(hostile);
    ViewFixture g("P:");
    g.place("0:0");
    QTest::keyClick(&g.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(g.summary().contains("<"));
    EXPECT_TRUE(g.summary().contains("safe text"));

    // A large paste: many lines become many blocks, quickly and intact.
    QString big;
    for (int i = 0; i < 2000; ++i) big += QString("line %1\n").arg(i);
    QGuiApplication::clipboard()->setText(big);
    ViewFixture h("L:");
    h.place("0:0");
    QTest::keyClick(&h.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(h.doc.nodeCount(), 2001);  // the text ends with a line feed: an empty last item
    EXPECT_EQ(h.doc.nodeAt(1999)->text()->text(), "line 1999");
    EXPECT_EQ(h.doc.nodeAt(1999)->kind(), NodeKind::listItem);
}

TEST(EditorViewClipboardTest, CopiedListsKeepTheirRunsNestingAndMarkers) {
    struct Case {
        const char* doc;
        const char* plain;
        const char* html;
    };
    const Case cases[] = {
        // Nested mixed lists: one list per run, deeper items inside the item before them,
        // numbering carried on across a nested list as the editor shows it.
        {"P:intro / O:one / O1:one-a / L1:bullet / O:two / T:task / X:done / P:end",
         "intro\n1. one\n  1. one-a\n  - bullet\n2. two\n- [ ] task\n- [x] done\nend",
         "<p>intro</p><ol><li>one<ol><li>one-a</li></ol><ul><li>bullet</li></ul></li><li>two</li></ol>"
         "<ul><li><input type=\"checkbox\"> task</li><li><input type=\"checkbox\" checked> done</li></ul><p>end</p>"},
        // A run that starts deep keeps its depth; a task ends the numbering, as on screen.
        {"L2:deep / L:top / T1:sub / O:again",
         "    - deep\n- top\n  - [ ] sub\n1. again",
         "<ul><li style=\"list-style-type:none\"><ul><li style=\"list-style-type:none\"><ul><li>deep</li></ul></li>"
         "</ul></li><li>top<ul><li><input type=\"checkbox\"> sub</li></ul></li></ul><ol><li>again</li></ol>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        ViewFixture f(c.doc);
        const int last = f.doc.nodeCount() - 1;
        f.select("0:0", QString("%1:%2").arg(last).arg(f.doc.nodeAt(last)->text()->length()));
        const ClipboardContent copied = selectionToClipboard(f.doc, *f.composer.selection());
        EXPECT_EQ(copied.plainText, c.plain);
        EXPECT_EQ(copied.html, QString("<meta charset=\"utf-8\">") + c.html);
    }
    // Part of one item is its text alone.
    ViewFixture g("O:first / O:second");
    g.select("1:1", "1:4");
    EXPECT_EQ(selectionToClipboard(g.doc, *g.composer.selection()).plainText, "eco");
}

TEST(EditorViewClipboardTest, ReaderKeepsImagesAndLocalFilesOnly) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    QMimeData mime;
    mime.setData("image/png", png);
    mime.setData("image/gif", QByteArray("GIF89a garbage"));
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral(SKERROW_TEST_BIN_DIR) + "/CTestTestfile.cmake"),
                  QUrl("https://example.com/x"), QUrl::fromLocalFile("/nonexistent/file")});
    const ClipboardContent c = ClipboardReader::read(&mime);
    EXPECT_EQ(c.image.size(), QSize(4, 3));
    EXPECT_EQ(c.imageFormat, "png");
    ASSERT_EQ(c.files.size(), 1);
    EXPECT_TRUE(c.files[0].isLocalFile());

    QMimeData bad;
    bad.setData("image/png", QByteArray(100, 'x'));
    EXPECT_TRUE(ClipboardReader::read(&bad).image.isNull());
    EXPECT_TRUE(ClipboardReader::read(nullptr).isEmpty());
}

TEST(EditorViewCaretTest, CaretBreathesAndIsTransparentWhileSuppressed) {
    ScopedManualClock clock;
    int repaints = 0;
    CaretLayer caret([&] { ++repaints; });
    EXPECT_EQ(caret.opacity(), 0.0);
    caret.setSuppressed(false);
    EXPECT_NEAR(caret.opacity(), 1.0, 1e-9);
    clock->advance(CaretLayer::periodMs / 2);
    EXPECT_NEAR(caret.opacity(), 0.0, 0.05);
    clock->advance(CaretLayer::periodMs / 2);
    EXPECT_NEAR(caret.opacity(), 1.0, 0.05);
    EXPECT_GT(repaints, 10);
    caret.setSuppressed(true);
    EXPECT_EQ(caret.opacity(), 0.0);
    const int before = repaints;
    clock->advance(1000);
    EXPECT_EQ(repaints, before);
}

TEST(EditorViewTest, InvalidSelectionsFromCallersAreRefusedWithoutDamage) {
    ViewFixture f("P:abc");
    EXPECT_THROW(f.editor.execute(ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::text("gone", 1))}),
                 AppError);
    f.editor.execute(ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::text("n0", 999))});
    EXPECT_EQ(f.selection(), "0:3");
    f.view.viewport()->repaint();
    QTest::keyClick(&f.view, Qt::Key_Backspace);
    EXPECT_EQ(f.summary(), "P:ab");
}

TEST(EditorViewTest, KeyHandlerSeesKeysFirstAndHeldKeysAreTracked) {
    ViewFixture f("P:ab");
    f.place("0:1");
    std::vector<int> seen;
    f.view.keyHandler = [&](QKeyEvent& e) {
        seen.push_back(e.key());
        return e.key() == Qt::Key_X;  // takes X, leaves the rest to the chain
    };
    QTest::keyClicks(&f.view, "xy");
    EXPECT_EQ(seen, (std::vector<int>{Qt::Key_X, Qt::Key_Y}));
    EXPECT_EQ(f.summary(), "P:ayb");

    QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 105, 0, 0);
    QApplication::sendEvent(&f.view, &ctrlDown);
    EXPECT_TRUE(f.view.keysHeld().contains(DocumentEditorView::keyRightControl));
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier, 105, 0, 0);
    QApplication::sendEvent(&f.view, &ctrlUp);
    EXPECT_FALSE(f.view.keysHeld().contains(DocumentEditorView::keyRightControl));
}

TEST(EditorViewTest, CtrlClickActivatesLinksAndTheCursorDelegateDecidesTheCursor) {
    ViewFixture f("P:see the docs here");
    AttributedText t("see the docs here");
    t.addAttribution(Attribution::link("https://example.com/docs"), 8, 11);
    f.editor.execute(ReplaceNodeRequest{ParagraphNode::create("n0", t)});
    QWidget* vp = f.view.viewport();
    const QRectF a = f.view.documentLayout().caretRect(DocumentPosition::text("n0", 9));
    const QPoint onLink = f.view.documentToViewport(QPointF(a.left() + 2, a.center().y())).toPoint();
    // Over a link the hand shows in interaction mode only (see editor_view_input_test).
    QTest::mouseMove(vp, onLink);
    EXPECT_EQ(vp->cursor().shape(), Qt::IBeamCursor);
    f.view.cursorDelegate = [](const DocumentPosition&, const std::optional<Attribution>&) {
        return std::optional<Qt::CursorShape>(Qt::CrossCursor);
    };
    QTest::mouseMove(vp, f.pointOf("0:3"));
    EXPECT_EQ(vp->cursor().shape(), Qt::CrossCursor);

    std::vector<QString> opened;
    QObject::connect(&f.view, &DocumentEditorView::linkActivated,
                     [&](const Attribution& link) { opened.push_back(link.payload()); });
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, onLink);
    EXPECT_EQ(opened, (std::vector<QString>{"https://example.com/docs"}));
}

TEST(EditorViewTest, ContentLayersPaintOverTheBlocks) {
    ViewFixture f("P:one / P:two");
    int calls = 0;
    QRectF seen;
    const int id = f.view.documentLayout().addContentLayer([&](QPainter& p, DocumentLayout& layout, const QRectF&) {
        ++calls;
        seen = layout.blockRect(1);
        p.fillRect(seen, Qt::green);
    });
    const QImage shot = f.view.viewport()->grab().toImage();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(shot.pixelColor(f.view.documentToViewport(seen.center()).toPoint()), QColor(Qt::green));
    f.view.documentLayout().removeContentLayer(id);
    const int before = calls;
    f.view.viewport()->grab();
    EXPECT_EQ(calls, before);
}

TEST(EditorViewTest, SelectionsSetStraightOnTheComposerCannotBreakTheKeys) {
    // A program may put any value into the composer; every key must cope.
    const Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Left, Qt::Key_Right,
                            Qt::Key_Up,        Qt::Key_Down,   Qt::Key_Home,   Qt::Key_End,  Qt::Key_Tab,
                            Qt::Key_A,         Qt::Key_PageDown};
    const DocumentSelection odd[] = {
        DocumentSelection::collapsed(DocumentPosition::text("n1", 5)),                       // text position on a rule
        DocumentSelection::collapsed(DocumentPosition::block("n0", BlockEdge::downstream)),  // edge of a paragraph
        DocumentSelection{DocumentPosition::text("gone", 1), DocumentPosition::text("n0", 1)},
        DocumentSelection::collapsed(DocumentPosition::text("n2", -7)),
    };
    for (const auto& sel : odd) {
        for (Qt::Key key : keys) {
            ViewFixture f("P:ab / R / P:cd");
            f.composer.setSelection(sel);
            f.view.viewport()->repaint();
            QTest::keyClick(&f.view, key);
            f.view.viewport()->repaint();
            EXPECT_GE(f.doc.nodeCount(), 1);
        }
    }
}

TEST(EditorViewMouseTest, DraggingBelowTheViewScrollsAndExtends) {
    ScopedManualClock clock;
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QString("P:line %1").arg(i);
    ViewFixture f(lines.join(" / "), {500, 300});
    QWidget* vp = f.view.viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, f.pointOf("0:2"));
    const QPoint below(100, vp->height() + 40);
    QMouseEvent move(QEvent::MouseMove, below, vp->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    const int start = f.view.verticalScrollBar()->value();
    clock->advance(300);
    EXPECT_GT(f.view.verticalScrollBar()->value(), start + 100);
    const auto sel = f.composer.selection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(f.doc.indexOf(sel->base.nodeId), 0);
    EXPECT_GT(f.doc.indexOf(sel->extent.nodeId), 12);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
    const int stopped = f.view.verticalScrollBar()->value();
    clock->advance(300);
    EXPECT_EQ(f.view.verticalScrollBar()->value(), stopped);

    // A drag whose anchor block is deleted meanwhile ends quietly.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 20));
    const QString anchorNode = f.composer.selection()->base.nodeId;
    f.editor.execute(DeleteNodeRequest{anchorNode});
    QApplication::sendEvent(vp, &move);
    clock->advance(100);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
}

TEST(EditorViewTest, AKeystrokeWaitingForItsFrameRepaintsOnlyWhatChanged) {
    // Many blocks below the edited first one; one of them is watched for repaints.
    QStringList blocks;
    for (int i = 0; i < 30; ++i) blocks << QStringLiteral("P:line %1").arg(i);
    ViewFixture f(blocks.join(QStringLiteral(" / ")), {600, 700});
    QApplication::processEvents();
    const QRectF far = f.view.documentLayout().blockRect(20);
    ASSERT_LT(far.bottom(), 700);  // on screen
    int farPaints = 0;
    bool painted = false;
    struct Watch : QObject {
        std::function<void(const QRegion&)> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) seen(static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    } watch;
    watch.seen = [&](const QRegion& r) {
        if (r.contains(f.view.documentToViewport(far.center()).toPoint())) ++farPaints;
    };
    f.view.viewport()->installEventFilter(&watch);
    f.place(QStringLiteral("0:4"));
    QApplication::processEvents();
    farPaints = 0;
    QTest::keyClick(&f.view, Qt::Key_X);
    // A host step after the next frame, as the rich editor queues on every change.
    f.view.afterLayout([&] { painted = true; });
    for (int i = 0; i < 50 && !painted; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(painted);
    EXPECT_EQ(f.summary().section(QLatin1Char('/'), 0, 0).trimmed(), QStringLiteral("P:linex 0"));
    EXPECT_EQ(farPaints, 0);  // the page far from the edit is left alone
    f.view.viewport()->removeEventFilter(&watch);
}
