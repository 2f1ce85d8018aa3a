#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPointingDevice>
#include <QScreen>
#include <QTest>

#include <memory>

namespace skerrow {
namespace {

struct RecordingStorage : InkCanvasStorage {
    int saves = 0;
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        ++saves;
        return blobId.value_or(QStringLiteral("res_ink_t"));
    }
};

// Real widget delivery through the surface: a 400 x 300 canvas shown 1:1.
class InkCanvasSurfaceTest : public ::testing::Test {
protected:
    InkCanvasSurfaceTest() {
        InkCanvasAttrs a;
        a.width = 400;
        a.height = 300;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        surface_ = std::make_unique<InkCanvasSurface>(state_);
        surface_->setRawSampling(true);
        surface_->resize(400, 300);
        surface_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(surface_.get()));
    }

    void drag(Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(surface_.get(), button, {}, from);
        QTest::mouseMove(surface_.get(), (from + to) / 2, 20);
        QTest::mouseRelease(surface_.get(), button, {}, to, 20);
    }

    RecordingStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    std::unique_ptr<InkCanvasSurface> surface_;
};

TEST_F(InkCanvasSurfaceTest, PreviewDrawsNothingEditingDraws) {
    drag(Qt::LeftButton, {20, 20}, {120, 20});
    EXPECT_TRUE(state_->strokes().isEmpty()) << "a preview takes no strokes";
    state_->setEditing(true);
    drag(Qt::LeftButton, {20, 20}, {120, 20});
    ASSERT_EQ(state_->strokes().size(), 1);
    EXPECT_EQ(storage_.saves, 1);
    EXPECT_EQ(surface_->accessibleName(), QStringLiteral("Drawing, 1 strokes"));
}

TEST_F(InkCanvasSurfaceTest, RoutingTable) {
    state_->setEditing(true);
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool nav;
        int strokes;
        bool moved;
    };
    const Case cases[] = {
        {"left draws", Qt::LeftButton, false, 1, false},
        {"middle pans", Qt::MiddleButton, false, 0, true},
        {"left in hand mode pans", Qt::LeftButton, true, 0, true},
    };
    for (const Case& c : cases) {
        state_->setView({});
        const qsizetype before = state_->strokes().size();
        state_->setNavMode(c.nav);
        drag(c.button, {50, 50}, {150, 90});
        EXPECT_EQ(state_->strokes().size() - before, c.strokes) << c.name;
        EXPECT_EQ(!state_->viewIsIdentity(), c.moved) << c.name;
    }
}

TEST_F(InkCanvasSurfaceTest, EraserThenUndoAndRedoKeys) {
    state_->setEditing(true);
    drag(Qt::LeftButton, {20, 100}, {300, 100});
    state_->setTool(InkTool::eraserVector);
    drag(Qt::LeftButton, {150, 60}, {150, 140});
    EXPECT_TRUE(state_->strokes().isEmpty());
    QTest::keyClick(surface_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state_->strokes().size(), 1);
    QTest::keyClick(surface_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state_->strokes().isEmpty());
}

TEST_F(InkCanvasSurfaceTest, CtrlWheelAndKeysZoomOnlyWhileEditing) {
    const QPoint at(200, 150);
    QWheelEvent wheel(at, surface_->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &wheel);
    EXPECT_EQ(state_->view().scale, 1.0);
    state_->setEditing(true);
    QWheelEvent again(at, surface_->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &again);
    EXPECT_NEAR(state_->view().scale, 1.1, 1e-9);
    QTest::keyClick(surface_.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(state_->view().scale, 1.21, 1e-9);
    // The plain wheel zooms too, one step an event about the pointer; sideways does nothing.
    QWheelEvent down(at, surface_->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &down);
    EXPECT_NEAR(state_->view().scale, 1.1, 1e-9);
    const QPointF translation = state_->view().translation;
    QWheelEvent sideways(at, surface_->mapToGlobal(at), {}, QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface_.get(), &sideways);
    EXPECT_NEAR(state_->view().scale, 1.1, 1e-9);
    EXPECT_EQ(state_->view().translation, translation);
}

TEST_F(InkCanvasSurfaceTest, TwoFingersNeverDraw) {
    state_->setEditing(true);
    std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
    QTest::touchEvent(surface_.get(), screen.get()).press(0, QPoint(100, 100));
    QTest::touchEvent(surface_.get(), screen.get()).stationary(0).press(1, QPoint(200, 100));
    QTest::touchEvent(surface_.get(), screen.get()).move(0, QPoint(60, 100)).move(1, QPoint(260, 100));
    QTest::touchEvent(surface_.get(), screen.get()).release(0, QPoint(60, 100)).release(1, QPoint(260, 100));
    EXPECT_TRUE(state_->strokes().isEmpty());
    EXPECT_FALSE(state_->liveStroke());
    EXPECT_EQ(storage_.saves, 0);
}

TEST_F(InkCanvasSurfaceTest, RightClickAsksForTheMenu) {
    QList<QPoint> asked;
    QObject::connect(surface_.get(), &InkCanvasSurface::contextMenuRequested, [&](QPoint p) { asked.append(p); });
    QTest::mouseClick(surface_.get(), Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_EQ(asked.size(), 1);
}


// Inside a window, away from its corner (as a block lies in the editor): strokes drawn through
// the surface's input show under the pointer in the window's own pixels, first replayed, then
// from the tile images made between frames.
TEST(InkCanvasSurfaceInWindow, StrokeShowsUnderThePointerAtAnOffset) {
    RecordingStorage storage;
    InkCanvasAttrs a;
    a.width = 800;
    a.height = 600;
    auto state = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("w"), a, &storage);
    state->startLoad();
    QWidget window;
    window.resize(900, 700);
    auto* surface = new InkCanvasSurface(state, &window);
    surface->setRawSampling(true);
    surface->setGeometry(310, 230, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    state->setEditing(true);
    state->resetView();
    ASSERT_LT(state->view().scale, 1.0) << "the canvas is fitted into the smaller view";
    const QPoint from(60, 160), to(340, 160);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    for (int x = from.x() + 20; x < to.x(); x += 20) QTest::mouseMove(surface, QPoint(x, from.y()), 5);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to, 5);
    ASSERT_EQ(state->strokes().size(), 1);
    const QPointF expected = state->view().toCanvas(QPointF(200, 160));
    bool onLine = false;
    for (const InkPoint& pt : state->strokes().front().points)
        onLine = onLine || std::abs(pt.y - expected.y()) < 1;
    EXPECT_TRUE(onLine) << "the view maps the pointer onto the stroke";

    auto darkUnder = [&](const char* when) {
        surface->repaint();
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        int dark = 0;
        for (int x = 100; x <= 300; x += 20) {
            bool found = false;
            for (int dy = -3; dy <= 3 && !found; ++dy) {
                const QPoint at = surface->mapTo(&window, QPoint(x, 160 + dy)) * shot.devicePixelRatio();
                found = qGray(shot.pixel(at)) < 200;  // the paper is white; a thin line antialiases to grey
            }
            dark += found;
        }
        EXPECT_GE(dark, 10) << when << ": the line is painted where it was drawn";
    };
    darkUnder("replayed");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();  // the tiles become images
    darkUnder("from images");
}

}  // namespace
}  // namespace skerrow
