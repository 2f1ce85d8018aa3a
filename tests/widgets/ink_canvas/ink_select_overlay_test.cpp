#include "widgets/ink_canvas/ink_select_overlay.h"

#include "config/s.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QTest>

#include <memory>

namespace skerrow {
namespace {

struct NullStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_select"));
    }
};

// A horizontal line from (x, y) 100 long.
InkStroke line(qint64 id, double x, double y, int layer) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back({.x = x + i * 10.0, .y = y, .pressure = 0.5});
    return InkStroke{.id = id, .layerId = layer, .tool = InkTool::pen, .color = 0xFF111111u, .width = 4,
                     .points = InkPointList(std::move(pts))};
}

class InkSelectOverlayTest : public ::testing::Test {
protected:
    InkSelectOverlayTest() {
        S::load(QLocale(QLocale::English));
        InkCanvasAttrs a;
        a.width = 1000;
        a.height = 800;
        a.strokeBlobId = QStringLiteral("res_ink_select");
        a.strokeCount = 3;
        state_ = std::make_shared<InkCanvasState>(QStringLiteral("n"), QStringLiteral("b"), a, &storage_);
        state_->startLoad();
        const int layer = state_->effectiveActiveLayerId();
        state_->finishLoaded({line(1, 100, 100, layer), line(2, 100, 300, layer), line(3, 600, 600, layer)}, {});
        state_->setEditing(true);
        state_->setTool(InkTool::select);
        surface_.resize(1000, 800);
        overlay_ = new InkSelectOverlay(state_, &surface_);
        overlay_->setMessage([this](QString m) { messages_ << m; });
        surface_.show();
    }
    void drag(QPointF from, QPointF to, bool shift = false) {
        overlay_->press(from);
        overlay_->move((from + to) / 2, shift);
        overlay_->release(to, shift);
    }
    QRectF boundsOf(qint64 id) const {
        for (const InkStroke& s : state_->strokes())
            if (s.id == id) return InkCanvasPainter::strokeBoundsOf(s);
        return {};
    }
    double widthOf(qint64 id) const {
        for (const InkStroke& s : state_->strokes())
            if (s.id == id) return s.width;
        return 0;
    }

    NullStorage storage_;
    std::shared_ptr<InkCanvasState> state_;
    QWidget surface_;
    InkSelectOverlay* overlay_ = nullptr;
    QStringList messages_;
};

TEST_F(InkSelectOverlayTest, AMarqueeOrALassoSelectsAndAClickOutsideClears) {
    EXPECT_TRUE(overlay_->isVisible());
    drag({50, 50}, {250, 320});
    EXPECT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
    EXPECT_TRUE(overlay_->actionBar()->isVisible());
    overlay_->press({900, 100});
    overlay_->release({900, 100}, false);
    EXPECT_FALSE(state_->hasSelection());
    EXPECT_FALSE(overlay_->actionBar()->isVisible());
    // The lasso takes items whose bounds' centre it encloses: stroke 3's centre is (650, 600).
    state_->setLassoSelect(true);
    overlay_->press({620, 560});
    for (QPointF p : {QPointF(700, 560), QPointF(700, 640), QPointF(620, 640), QPointF(620, 562)}) overlay_->move(p, false);
    overlay_->release({620, 561}, false);
    EXPECT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{3}));
    // A locked layer's strokes are never selected.
    state_->setLassoSelect(false);
    state_->toggleLayerLocked(state_->effectiveActiveLayerId());
    drag({50, 50}, {950, 750});
    EXPECT_FALSE(state_->hasSelection());
}

TEST_F(InkSelectOverlayTest, ADragInsideMovesTheSelectionAsOneUndoStep) {
    drag({50, 50}, {250, 320});
    ASSERT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
    const QRectF before = boundsOf(1);
    const QRectF other = boundsOf(3);
    drag({150, 200}, {200, 230});  // inside the union, away from its handles
    EXPECT_EQ(boundsOf(1), before.translated(50, 30));
    EXPECT_EQ(boundsOf(3), other);  // not selected: unmoved
    EXPECT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
    state_->undo();
    EXPECT_EQ(boundsOf(1), before);
}

TEST_F(InkSelectOverlayTest, TheCornerHandleScalesWidthsAndTheBarTakesItsPress) {
    drag({50, 50}, {250, 320});
    const QRectF u = boundsOf(1).united(boundsOf(2));
    const QPointF corner = handlePosition(SelectionHandle::scaleBottomRight, u);
    const QPointF pivot = pivotForHandle(SelectionHandle::scaleBottomRight, u);
    // Twice as far from the pivot on both axes.
    drag(corner, pivot + (corner - pivot) * 2);
    const InkStroke& scaled = state_->strokes().front();
    EXPECT_NEAR(scaled.points[10].x - scaled.points[0].x, 200, 0.01);  // the points' span doubled
    EXPECT_DOUBLE_EQ(widthOf(1), 8);
    state_->undo();
    EXPECT_DOUBLE_EQ(widthOf(1), 4);
    // Copy on the bar: the selection stays (no marquee starts under the bar).
    drag({50, 50}, {250, 320});
    auto* copy = overlay_->actionBar()->findChild<QAbstractButton*>(QStringLiteral("inkSelection_copy"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(overlay_->actionBar()->isVisible());
    QTest::mousePress(copy, Qt::LeftButton);
    QTest::mouseRelease(copy, Qt::LeftButton);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Copied 2 strokes")});
    EXPECT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
    auto* del = overlay_->actionBar()->findChild<QAbstractButton*>(QStringLiteral("inkSelection_delete"));
    QTest::mousePress(del, Qt::LeftButton);
    EXPECT_EQ(state_->strokes().size(), 1);
}

TEST_F(InkSelectOverlayTest, AtAFittedZoomTheHandlesAreTakenWithinTheirReachOnScreen) {
    // A drawing fitted at 31 %: a drawing unit is a third of a pixel.
    state_->setView(InkViewTransform{.scale = 0.31, .translation = {}});
    const InkViewTransform v = state_->view();
    drag(v.toViewport({50, 50}), v.toViewport({250, 320}));
    ASSERT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
    const QRectF u = boundsOf(1).united(boundsOf(2));
    const double span = boundsOf(1).width();
    // 10 pixels off the bottom-right corner, beyond the selection: still the handle, so the drag scales.
    const QPointF corner = v.toViewport(u.bottomRight()) + QPointF(7, 7);
    drag(corner, corner + QPointF(60, 60));
    EXPECT_GT(boundsOf(1).width(), span * 1.5);
    EXPECT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
    state_->undo();
    EXPECT_DOUBLE_EQ(boundsOf(1).width(), span);
    drag(v.toViewport({50, 50}), v.toViewport({250, 320}));  // undo empties the selection
    // The rotate handle 24 pixels above the top's midpoint (77 drawing units here).
    const QPointF knob = v.toViewport(QPointF(u.center().x(), u.top())) - QPointF(0, 24);
    const QPointF centre = v.toViewport(u.center());
    drag(knob, centre + QPointF(centre.y() - knob.y(), 0));  // a quarter turn
    EXPECT_GT(boundsOf(2).height(), 50);  // the horizontal line now stands upright
    EXPECT_EQ(state_->selectedStrokeIds(), (QSet<qint64>{1, 2}));
}

}  // namespace
}  // namespace skerrow
