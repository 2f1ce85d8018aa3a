// Animated scrolling (on the manual clock) and drag and drop of text.

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "editor_kit_fixture.h"
#include "utils/clock.h"

using namespace skerrow;
using namespace skerrow::kit;
using namespace skerrow::kit::test;

namespace {

QString lines(int n) {
    QStringList parts;
    for (int i = 0; i < n; ++i) parts << QString("P:line %1").arg(i);
    return parts.join(" / ");
}

int scrollValue(ViewFixture& f) { return f.view.verticalScrollBar()->value(); }

}  // namespace

TEST(EditorScrollTest, CaretToTheEndGlidesInOverTheClock) {
    ScopedManualClock clock;
    ViewFixture f(lines(400), {500, 300});
    f.place("0:0");
    QTest::keyClick(&f.view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f.selection(), "399:8");
    ASSERT_TRUE(f.view.isScrollAnimating());
    const double goal = f.view.scrollTarget();
    // Far away: the view jumped to within a page of the goal and glides the rest.
    const int first = scrollValue(f);
    EXPECT_GT(first, 0);
    EXPECT_LT(first, goal);
    EXPECT_GE(first, goal - f.view.viewport()->height() - 1);
    clock->advance(ScrollAnimator::frameMs * 2);
    const int moving = scrollValue(f);
    EXPECT_GT(moving, first);
    EXPECT_LT(moving, goal);
    clock->advance(ScrollAnimator::durationMs);
    EXPECT_FALSE(f.view.isScrollAnimating());
    const QRectF caret = f.view.caretRectInViewport();
    EXPECT_TRUE(QRectF(f.view.viewport()->rect()).contains(caret)) << caret.top();
    EXPECT_GT(caret.top(), f.view.viewport()->height() / 2);  // shown at the bottom, not the top
}

TEST(EditorScrollTest, ProgrammaticScrollEasesOutAndCanBeRedirectedOrOverruled) {
    ScopedManualClock clock;
    ViewFixture f(lines(120), {500, 300});
    const double top = f.view.documentLayout().blockRect(20).top();
    f.view.scrollToNode("n20");
    EXPECT_EQ(scrollValue(f), 0);  // nothing moves before the first frame
    clock->advance(ScrollAnimator::durationMs / 2);
    // Ease-out: past 80 % of the way at half the time, short of the end.
    EXPECT_GT(scrollValue(f), 0.8 * top);
    EXPECT_LT(scrollValue(f), top);
    clock->advance(ScrollAnimator::durationMs);
    // The goal is asked again every frame: blocks passed over replaced estimated heights.
    EXPECT_EQ(scrollValue(f), int(std::lround(f.view.documentLayout().blockRect(20).top())));

    // A new target mid-way takes over from where the view is.
    f.view.scrollToY(600);
    clock->advance(48);
    f.view.scrollToY(100);
    clock->advance(ScrollAnimator::durationMs + 16);
    EXPECT_EQ(scrollValue(f), 100);

    // The user's own scroll wins over a running animation.
    f.view.scrollToY(900);
    clock->advance(32);
    f.view.verticalScrollBar()->setValue(7);
    clock->advance(ScrollAnimator::durationMs * 2);
    EXPECT_EQ(scrollValue(f), 7);
    EXPECT_FALSE(f.view.isScrollAnimating());

    // Jumps and reduced motion take effect at once; targets stay inside the range.
    f.view.scrollToY(50, ScrollMode::jump);
    EXPECT_EQ(scrollValue(f), 50);
    f.view.setSmoothScrolling(false);
    f.view.scrollToY(1e9);
    EXPECT_EQ(scrollValue(f), f.view.verticalScrollBar()->maximum());
    f.view.scrollToY(-40);
    EXPECT_EQ(scrollValue(f), 0);
}

TEST(EditorScrollTest, PageDownScrollsThePageAndTheCaretKeepsItsPlace) {
    ScopedManualClock clock;
    ViewFixture f(lines(200), {500, 300});
    f.place("3:2");
    const double before = f.view.caretRectInViewport().top();
    QTest::keyClick(&f.view, Qt::Key_PageDown);
    clock->advance(ScrollAnimator::durationMs + 16);
    EXPECT_NEAR(scrollValue(f), 0.9 * f.view.viewport()->height(), 2);
    const auto sel = f.composer.selection();
    ASSERT_TRUE(sel);
    EXPECT_GT(f.doc.indexOf(sel->extent.nodeId), 3);
    EXPECT_NEAR(f.view.caretRectInViewport().top(), before, f.view.caretRectInViewport().height());
    QTest::keyClick(&f.view, Qt::Key_PageUp);
    clock->advance(ScrollAnimator::durationMs + 16);
    EXPECT_EQ(scrollValue(f), 0);
    // Within a block of where it stood (the page's edge may fall in a block's padding).
    EXPECT_NEAR(f.view.caretRectInViewport().top(), before, f.view.documentLayout().blockRect(3).height() + 1);

    // A block deleted while the view glides towards it: the glide ends where it is.
    f.view.scrollToNode("n150");
    clock->advance(32);
    f.editor.execute(DeleteNodeRequest{"n150"});
    const int at = scrollValue(f);
    clock->advance(ScrollAnimator::durationMs);
    EXPECT_EQ(scrollValue(f), at);
}

// ---- drag and drop ----

namespace {

// Plays the platform's part of a drag: the pointer enters the view, moves to the
// target and lets go there, with the given modifiers held.
struct DragPlayer {
    ViewFixture& f;
    QPoint target;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool dropIt = true;
    int drags = 0;

    Qt::DropAction operator()(QDrag& drag) {
        ++drags;
        QWidget* vp = f.view.viewport();
        const Qt::DropActions actions = drag.supportedActions();
        QDragEnterEvent enter(target, actions, drag.mimeData(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(target, actions, drag.mimeData(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(vp, &move);
        if (!move.isAccepted() || !dropIt) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(vp, &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent drop(target, actions, drag.mimeData(), Qt::LeftButton, modifiers);
        QApplication::sendEvent(vp, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

// Presses on the selection at from and drags past the drag distance.
void dragFrom(ViewFixture& f, const QPoint& from) {
    QWidget* vp = f.view.viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    const QPoint away = from + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent move(QEvent::MouseMove, away, vp->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, away);
}

// A point inside the character at pos (its caret rect nudged right).
QPoint inside(ViewFixture& f, const QString& pos) {
    const QRectF r = f.view.documentLayout().caretRect(positionFromSummary(f.doc, pos));
    return f.view.documentToViewport(QPointF(r.left() + 3, r.center().y())).toPoint();
}

}  // namespace

TEST(EditorDragDropTest, MovingTextWithinTheEditorIsOneUndoStep) {
    struct Case {
        const char* doc;
        const char* selection;
        const char* grab;    // a character inside the selection
        const char* target;  // where the pointer lets go
        Qt::KeyboardModifiers modifiers;
        const char* expected;
        const char* expectedSelection;
    };
    const Case cases[] = {
        // Move to the end of the same block.
        {"P:hello brave world", "0:6..0:12", "0:7", "0:17", Qt::NoModifier, "P:hello worldbrave ", "0:11..0:17"},
        // Move before the range in the same block: nothing to shift.
        {"P:hello brave world", "0:6..0:12", "0:7", "0:0", Qt::NoModifier, "P:brave hello world", "0:0..0:6"},
        // Ctrl copies.
        {"P:hello brave world", "0:6..0:12", "0:7", "0:17", Qt::ControlModifier, "P:hello brave worldbrave ",
         "0:17..0:23"},
        // Across blocks: the range's blocks merge where it left; its kinds come along.
        {"P:one / L:two / P:three", "0:1..1:2", "0:2", "2:5", Qt::NoModifier, "P:oo / P:threene / L:tw", "1:5..2:2"},
        // Into the middle of another block.
        {"P:abc / P:xyz", "0:0..0:2", "0:1", "1:1", Qt::NoModifier, "P:c / P:xabyz", "1:1..1:3"},
        // A whole rule between two blocks moves as a block.
        {"P:a / R / P:b", "1:up..1:down", "1:up", "2:1", Qt::NoModifier, "P:a / P:b / R", "2:up..2:down"},
    };
    for (const auto& c : cases) {
        ViewFixture f(c.doc);
        const auto parts = QString(c.selection).split("..");
        f.select(parts[0], parts[1]);
        DragPlayer player{f, inside(f, c.target), c.modifiers};
        f.view.runDrag = std::ref(player);
        QPoint grab = inside(f, c.grab);
        if (QString(c.grab).endsWith(":up"))  // a rule has no characters: grab its middle
            grab = f.view.documentToViewport(f.view.documentLayout().blockRect(1).center()).toPoint();
        dragFrom(f, grab);
        EXPECT_EQ(player.drags, 1) << c.doc;
        EXPECT_EQ(f.summary(), QString(c.expected)) << c.doc << " -> " << c.target;
        EXPECT_EQ(f.selection(), QString(c.expectedSelection)) << c.doc << " -> " << c.target;
        QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(f.summary(), docSummary(Document(docFromSpec(c.doc)))) << "undo " << c.doc;
    }
}

TEST(EditorDragDropTest, DropsOntoItselfElsewhereOrNowhere) {
    // Onto the dragged text itself: refused, nothing changes.
    {
        ViewFixture f("P:hello brave world");
        f.select("0:6", "0:12");
        DragPlayer player{f, inside(f, "0:9")};
        f.view.runDrag = std::ref(player);
        dragFrom(f, inside(f, "0:7"));
        EXPECT_EQ(f.summary(), "P:hello brave world");
        EXPECT_FALSE(f.view.dropCaret());
    }
    // Taken by another program as a move: the text leaves; as a copy: it stays.
    for (const auto& [action, expected] : {std::pair{Qt::MoveAction, "P:hello world"},
                                          std::pair{Qt::CopyAction, "P:hello brave world"}}) {
        ViewFixture f("P:hello brave world");
        f.select("0:6", "0:12");
        QString carried;
        f.view.runDrag = [&, action = action](QDrag& drag) {
            carried = drag.mimeData()->text();
            EXPECT_TRUE(drag.mimeData()->hasFormat(kFragmentMimeType));
            return action;
        };
        dragFrom(f, inside(f, "0:7"));
        EXPECT_EQ(carried, "brave ");
        EXPECT_EQ(f.summary(), QString(expected));
    }
    // A press on the selection let go without dragging is a click.
    {
        ViewFixture f("P:hello brave world");
        f.select("0:6", "0:12");
        int drags = 0;
        f.view.runDrag = [&](QDrag&) { return ++drags, Qt::IgnoreAction; };
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, inside(f, "0:8"));
        EXPECT_EQ(drags, 0);
        EXPECT_EQ(f.selection(), "0:8");
    }
}

TEST(EditorDragDropTest, DropsFromOutside) {
    auto drop = [](ViewFixture& f, QMimeData& mime, const QString& at) {
        const QPoint p = inside(f, at);
        QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.viewport(), &dropped);
        return dropped.isAccepted();
    };
    // Plain text: lines become blocks, the drop is selected.
    {
        ViewFixture f("P:xy");
        QMimeData mime;
        mime.setText("a\nb");
        EXPECT_TRUE(drop(f, mime, "0:1"));
        EXPECT_EQ(f.summary(), "P:xa / P:by");
        EXPECT_EQ(f.selection(), "0:1..1:1");
    }
    // The kit's own format from another window: kinds and formatting kept.
    {
        AttributedText bold("done");
        bold.addAttribution(Attribution::named("bold"), 0, 3);
        QMimeData mime;
        mime.setData(kFragmentMimeType, fragmentToJson({TaskNode::create("t", true, bold), HorizontalRuleNode::create("r")}));
        mime.setText("plain fallback");
        ViewFixture f("P:ab");
        EXPECT_TRUE(drop(f, mime, "0:2"));
        EXPECT_EQ(f.summary(), "P:abdone / R");
        EXPECT_TRUE(f.doc.nodeAt(0)->text()->coversFully(Attribution::named("bold"), 2, 5));
        ViewFixture g("P:");
        EXPECT_TRUE(drop(g, mime, "0:0"));
        EXPECT_EQ(g.summary(), "X:done / R");  // an empty block takes the dropped block's kind
    }
    // Damaged kit data falls back to the text beside it.
    {
        QMimeData mime;
        mime.setData(kFragmentMimeType, QByteArray("{\"version\":1,\"nodes\":[{\"kind\":"));
        mime.setText("fallback");
        ViewFixture f("P:");
        EXPECT_TRUE(drop(f, mime, "0:0"));
        EXPECT_EQ(f.summary(), "P:fallback");
    }
    // Files and images only when a program handles them.
    {
        QMimeData mime;
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::blue);
        mime.setImageData(img);
        ViewFixture f("P:ab");
        EXPECT_FALSE(drop(f, mime, "0:1"));
        std::optional<DocumentPosition> where;
        f.view.dropHandler = [&](const ClipboardContent& c, const DocumentPosition& at) {
            where = at;
            return !c.image.isNull();
        };
        EXPECT_TRUE(drop(f, mime, "0:1"));
        ASSERT_TRUE(where);
        EXPECT_EQ(positionSummary(f.doc, *where), "0:1");
        EXPECT_EQ(f.summary(), "P:ab");
    }
}

TEST(EditorDragDropTest, HoveringNearTheBottomScrollsAndShowsWhereTheDropGoes) {
    ScopedManualClock clock;
    ViewFixture f(lines(200), {500, 300});
    QMimeData mime;
    mime.setText("x");
    QWidget* vp = f.view.viewport();
    const QPoint low(100, vp->height() - 4);
    QDragEnterEvent enter(low, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    QDragMoveEvent move(low, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    ASSERT_TRUE(f.view.dropCaret());
    const int startIndex = f.doc.indexOf(f.view.dropCaret()->nodeId);
    clock->advance(600);
    EXPECT_GT(scrollValue(f), 100);
    EXPECT_GT(f.doc.indexOf(f.view.dropCaret()->nodeId), startIndex);
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp, &leave);
    const int stopped = scrollValue(f);
    clock->advance(300);
    EXPECT_EQ(scrollValue(f), stopped);
    EXPECT_FALSE(f.view.dropCaret());
}
