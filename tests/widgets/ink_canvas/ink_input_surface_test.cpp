#include "widgets/ink_canvas/ink_input_surface.h"

#include "core/ink_canvas/ink_multi_finger_gesture_detector.h"
#include "core/ink_canvas/ink_stroke_collector.h"

#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace skerrow {
namespace {

// Real widget delivery: Qt fills in the widget-local positions and times itself.
class InkInputSurfaceTest : public ::testing::Test {
protected:
    InkInputSurfaceTest()
        : collector_(
              InkStrokeCollectorParams{
                  .allocateId = [this] { return nextId_++; },
                  .onUpdate = [](const InkStroke&) {},
                  .onComplete = [this](const InkStroke& s) { completed_.append(s); },
                  .minSampleIntervalUs = 0,
                  .smoothing = false,
              },
              &controller_),
          gestures_(InkMultiFingerGestureParams{
              .onCancelStroke = [this] { controller_.cancelActiveStroke(); },
              .onTwoFingerTap = [this] { ++twoFingerTaps_; },
          }) {
        surface_.resize(400, 300);
        surface_.setCollector(&collector_);
        surface_.setGestureDetector(&gestures_);
        surface_.setViewTransform(InkViewTransform{2.0, QPointF(100, 0)});  // canvas x = (widget x - 100) / 2
        surface_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&surface_));
    }

    qint64 nextId_ = 1;
    QList<InkStroke> completed_;
    int twoFingerTaps_ = 0;
    InkStrokeCollectorController controller_;
    InkStrokeCollector collector_;
    InkMultiFingerGestureDetector gestures_;
    InkInputSurface surface_;
};

TEST_F(InkInputSurfaceTest, MouseStrokeArrivesInCanvasUnits) {
    QTest::mousePress(&surface_, Qt::LeftButton, {}, QPoint(120, 40));
    QTest::mouseMove(&surface_, QPoint(140, 60), 20);
    QTest::mouseRelease(&surface_, Qt::LeftButton, {}, QPoint(160, 80), 20);
    ASSERT_EQ(completed_.size(), 1);
    EXPECT_EQ(QPointF(completed_[0].points.front().x, completed_[0].points.front().y), QPointF(10, 20));
    EXPECT_EQ(QPointF(completed_[0].points.back().x, completed_[0].points.back().y), QPointF(30, 40));
}

TEST_F(InkInputSurfaceTest, TwoFingersTapAndDrawNothing) {
    std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
    QTest::touchEvent(&surface_, screen.get()).press(0, QPoint(100, 100));
    QTest::touchEvent(&surface_, screen.get()).stationary(0).press(1, QPoint(200, 100));
    QTest::touchEvent(&surface_, screen.get()).release(0, QPoint(100, 100)).release(1, QPoint(200, 100));
    EXPECT_TRUE(completed_.isEmpty());
    EXPECT_EQ(twoFingerTaps_, 1);
}

TEST_F(InkInputSurfaceTest, OneFingerDraws) {
    std::unique_ptr<QPointingDevice> screen(QTest::createTouchDevice());
    QTest::touchEvent(&surface_, screen.get()).press(0, QPoint(110, 10));
    QTest::touchEvent(&surface_, screen.get()).move(0, QPoint(130, 30));
    QTest::touchEvent(&surface_, screen.get()).release(0, QPoint(150, 50));
    ASSERT_EQ(completed_.size(), 1);
    EXPECT_EQ(QPointF(completed_[0].points.back().x, completed_[0].points.back().y), QPointF(25, 25));
}

}  // namespace
}  // namespace skerrow
