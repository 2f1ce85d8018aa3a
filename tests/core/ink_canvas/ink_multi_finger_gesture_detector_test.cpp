#include "core/ink_canvas/ink_multi_finger_gesture_detector.h"

#include "core/ink_canvas/ink_touch_pan_zoom.h"
#include "utils/clock.h"

#include <QPointingDevice>
#include <QTouchEvent>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

InkPointerEvent finger(qint64 id, QPointF pos, InkPointerKind kind = InkPointerKind::touch) {
    InkPointerEvent e;
    e.pointerId = id;
    e.kind = kind;
    e.position = pos;
    return e;
}

class GestureTest : public ::testing::Test {
protected:
    GestureTest()
        : detector_(InkMultiFingerGestureParams{
              .onCancelStroke = [this] { log_.append(QStringLiteral("cancel")); },
              .onTwoFingerTap = [this] { log_.append(QStringLiteral("tap2")); },
              .onThreeFingerTap = [this] { log_.append(QStringLiteral("tap3")); },
              .onPanZoomStart =
                  [this](QPointF c, double d) {
                      log_.append(QStringLiteral("start"));
                      centroid_ = c;
                      distance_ = d;
                  },
              .onPanZoomUpdate =
                  [this](QPointF c, double d) {
                      log_.append(QStringLiteral("update"));
                      centroid_ = c;
                      distance_ = d;
                  },
              .onPanZoomEnd = [this] { log_.append(QStringLiteral("end")); },
          }) {}

    void down(qint64 id, QPointF p) { detector_.onPointerDown(finger(id, p)); }
    void move(qint64 id, QPointF p) { detector_.onPointerMove(finger(id, p)); }
    void up(qint64 id) { detector_.onPointerUp(finger(id, {})); }

    ScopedManualClock clock_;
    QStringList log_;
    QPointF centroid_;
    double distance_ = 0;
    InkMultiFingerGestureDetector detector_;
};

TEST_F(GestureTest, TwoFingerTap) {
    down(1, {0, 0});
    down(2, {50, 0});
    clock_->advance(300);
    up(1);
    up(2);
    EXPECT_EQ(log_, QStringList({"cancel", "tap2"}));
}

TEST_F(GestureTest, ThreeAndFourFingerTaps) {
    for (int fingers : {3, 4}) {
        log_.clear();
        for (int i = 1; i <= fingers; ++i) {
            down(i, {i * 30.0, 0});
            clock_->advance(50);
        }
        for (int i = 1; i <= fingers; ++i) up(i);
        clock_->advance(1000);
        EXPECT_EQ(log_, QStringList({"cancel", "tap3"})) << fingers;
    }
}

TEST_F(GestureTest, TapWindowAndSlopBoundaries) {
    const struct {
        qint64 holdMs;
        double travel;
        bool tap;
        bool pan;
    } cases[] = {{350, 0, true, false}, {351, 0, false, false}, {400, 0, false, false}, {100, 24, true, false},
                 {100, 24.5, false, true}};
    for (const auto& c : cases) {
        log_.clear();
        down(1, {0, 0});
        down(2, {100, 0});
        move(2, {100 + c.travel, 0});
        clock_->advance(c.holdMs);
        up(1);
        up(2);
        EXPECT_EQ(log_.contains("tap2"), c.tap) << c.holdMs << " " << c.travel;
        EXPECT_EQ(log_.contains("start"), c.pan) << c.holdMs << " " << c.travel;
    }
}

TEST_F(GestureTest, PinchAndPan) {
    down(1, {100, 100});
    down(2, {200, 100});
    move(2, {230, 100});  // travel 30: starts, does not also update
    EXPECT_EQ(log_, QStringList({"cancel", "start"}));
    EXPECT_EQ(centroid_, QPointF(165, 100));
    EXPECT_EQ(distance_, 130.0);
    move(1, {80, 100});
    EXPECT_EQ(log_.last(), QStringLiteral("update"));
    EXPECT_EQ(distance_, 150.0);
    EXPECT_EQ(centroid_, QPointF(155, 100));
    up(1);
    EXPECT_FALSE(log_.contains("end"));
    up(2);
    EXPECT_EQ(log_, QStringList({"cancel", "start", "update", "end"}));
}

TEST_F(GestureTest, TravelBeforeTheSecondFingerCounts) {
    down(1, {0, 0});
    move(1, {40, 0});  // one finger: nothing yet
    EXPECT_TRUE(log_.isEmpty());
    down(2, {100, 0});
    move(2, {101, 0});
    EXPECT_EQ(log_, QStringList({"cancel", "start"}));
}

TEST_F(GestureTest, OneFingerMouseAndStylusReportNothing) {
    down(1, {0, 0});
    up(1);
    detector_.onPointerDown(finger(7, {0, 0}, InkPointerKind::mouse));
    detector_.onPointerDown(finger(8, {5, 0}, InkPointerKind::stylus));
    detector_.onPointerUp(finger(7, {}, InkPointerKind::mouse));
    detector_.onPointerUp(finger(8, {}, InkPointerKind::stylus));
    EXPECT_TRUE(log_.isEmpty());
    EXPECT_EQ(detector_.fingersDown(), 0);
}

TEST_F(GestureTest, DistanceIsAtLeastOne) {
    down(1, {0, 0});
    down(2, {0, 0.5});
    move(2, {0, 0.5});
    move(1, {0, 30});  // starts; the fingers are 29.5 apart now
    move(1, {0, 0});
    EXPECT_EQ(distance_, 1.0);
}

TEST_F(GestureTest, QtTouchEventsDriveTheDetector) {
    QPointingDevice screen(QStringLiteral("test touch"), 3, QInputDevice::DeviceType::TouchScreen,
                           QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    QTouchEvent begin(QEvent::TouchBegin, &screen, Qt::NoModifier,
                      {QEventPoint(1, QEventPoint::Pressed, {10, 10}, {10, 10})});
    QTouchEvent second(QEvent::TouchUpdate, &screen, Qt::NoModifier,
                       {QEventPoint(1, QEventPoint::Stationary, {10, 10}, {10, 10}),
                        QEventPoint(2, QEventPoint::Pressed, {60, 10}, {60, 10})});
    QTouchEvent cancel(QEvent::TouchCancel, &screen, Qt::NoModifier, QList<QEventPoint>());
    detector_.handleEvent(begin);
    detector_.handleEvent(second);
    EXPECT_EQ(detector_.fingersDown(), 2);
    detector_.handleEvent(cancel);  // a cancel that names no finger ends them all
    EXPECT_EQ(detector_.fingersDown(), 0);
    EXPECT_EQ(log_, QStringList({"cancel", "tap2"}));
}

TEST(InkTouchPanZoom, ScalesAboutTheCentroidAndFollowsIt) {
    InkTouchPanZoom gesture;
    InkViewTransform view;
    EXPECT_FALSE(gesture.update(view, {0, 0}, 10).has_value());  // no reference yet

    gesture.start({100, 100}, 100);
    view = *gesture.update(view, {100, 100}, 200);  // fingers twice as far apart
    EXPECT_EQ(view.scale, 2.0);
    EXPECT_EQ(view.toViewport(QPointF(100, 100)), QPointF(100, 100));  // the centroid stays put

    view = *gesture.update(view, {130, 90}, 200);  // pure pan
    EXPECT_EQ(view.scale, 2.0);
    EXPECT_EQ(view.toViewport(QPointF(100, 100)), QPointF(130, 90));

    view = *gesture.update(view, {130, 90}, 2000);  // clamped to 2 per step
    EXPECT_EQ(view.scale, 4.0);
    view = *gesture.update(view, {130, 90}, 4000);
    EXPECT_EQ(view.scale, 8.0);
    view = *gesture.update(view, {130, 90}, 8000);  // would leave 0.25..8: not scaled
    EXPECT_EQ(view.scale, 8.0);
    gesture.end();
    EXPECT_FALSE(gesture.isActive());
}

}  // namespace
}  // namespace skerrow
