#include "core/ink_canvas/ink_input_router.h"

#include "core/ink_canvas/ink_multi_finger_gesture_detector.h"
#include "core/ink_canvas/ink_stroke_collector.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWindow>
#include <QtGui/private/qeventpoint_p.h>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

class InkInputRouterTest : public ::testing::Test {
protected:
    InkInputRouterTest()
        : screen_(QStringLiteral("test touch"), 3, QInputDevice::DeviceType::TouchScreen,
                  QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0),
          mouse_(QStringLiteral("test mouse"), 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                 QInputDevice::Capability::Position, 1, 3),
          collector_(
              InkStrokeCollectorParams{
                  .allocateId = [this] { return nextId_++; },
                  .onUpdate = [](const InkStroke&) {},
                  .onComplete = [this](const InkStroke& s) { completed_.append(s); },
                  .smoothing = false,
              },
              &controller_),
          gestures_(InkMultiFingerGestureParams{
              .onCancelStroke = [this] { controller_.cancelActiveStroke(); },
              .onTwoFingerTap = [this] { ++undos_; },
              .onPanZoomStart = [this](QPointF, double d) { spans_.append(d); },
              .onPanZoomUpdate = [this](QPointF, double d) { spans_.append(d); },
          }),
          router_(&collector_, &gestures_, [] { return QTransform::fromScale(0.5, 0.5); }) {
        viewport_.installEventFilter(&router_);
    }

    void touch(QEvent::Type type, QList<std::tuple<int, QEventPoint::State, QPointF>> points, qint64 ms) {
        QList<QEventPoint> list;
        for (const auto& [id, state, pos] : points)
            list.append(QMutableEventPoint::withTimeStamp(ulong(ms), id, state, pos, pos, pos));
        QTouchEvent e(type, &screen_, Qt::NoModifier, list);
        e.setTimestamp(quint64(ms));
        QCoreApplication::sendEvent(&viewport_, &e);
    }

    ScopedManualClock clock_;
    QPointingDevice screen_;
    QPointingDevice mouse_;
    qint64 nextId_ = 1;
    QList<InkStroke> completed_;
    int undos_ = 0;
    QList<double> spans_;
    InkStrokeCollectorController controller_;
    InkStrokeCollector collector_;
    InkMultiFingerGestureDetector gestures_;
    InkInputRouter router_;
    QObject viewport_;
};

TEST_F(InkInputRouterTest, OneFingerDrawsInCanvasUnits) {
    touch(QEvent::TouchBegin, {{1, QEventPoint::Pressed, {100, 100}}}, 0);
    touch(QEvent::TouchUpdate, {{1, QEventPoint::Updated, {120, 100}}}, 20);
    touch(QEvent::TouchEnd, {{1, QEventPoint::Released, {140, 100}}}, 40);
    ASSERT_EQ(completed_.size(), 1);
    EXPECT_EQ(completed_[0].points.front().x, 50.0);
    EXPECT_EQ(completed_[0].points.back().x, 70.0);
}

TEST_F(InkInputRouterTest, SecondFingerCancelsTheStrokeAndStartsNone) {
    touch(QEvent::TouchBegin, {{1, QEventPoint::Pressed, {100, 100}}}, 0);
    touch(QEvent::TouchUpdate, {{1, QEventPoint::Stationary, {100, 100}}, {2, QEventPoint::Pressed, {200, 100}}}, 10);
    EXPECT_FALSE(collector_.isActive());
    touch(QEvent::TouchUpdate, {{1, QEventPoint::Released, {100, 100}}, {2, QEventPoint::Stationary, {200, 100}}}, 20);
    touch(QEvent::TouchBegin, {{3, QEventPoint::Pressed, {150, 150}}}, 30);  // lands while one finger is still down
    EXPECT_FALSE(collector_.isActive());
    touch(QEvent::TouchEnd, {{2, QEventPoint::Released, {200, 100}}, {3, QEventPoint::Released, {150, 150}}}, 40);
    EXPECT_TRUE(completed_.isEmpty());
    EXPECT_EQ(undos_, 1);  // a short still two-finger session is a tap
}

TEST_F(InkInputRouterTest, PinchReportsTheFingerSpan) {
    touch(QEvent::TouchBegin, {{1, QEventPoint::Pressed, {100, 100}}, {2, QEventPoint::Pressed, {200, 100}}}, 0);
    touch(QEvent::TouchUpdate, {{1, QEventPoint::Stationary, {100, 100}}, {2, QEventPoint::Updated, {260, 100}}}, 20);
    touch(QEvent::TouchUpdate, {{1, QEventPoint::Updated, {40, 100}}, {2, QEventPoint::Stationary, {260, 100}}}, 40);
    EXPECT_EQ(spans_, (QList<double>{160.0, 220.0}));
    EXPECT_TRUE(completed_.isEmpty());
}

TEST_F(InkInputRouterTest, MouseStillDraws) {
    for (auto [type, x, ms] : {std::tuple{QEvent::MouseButtonPress, 10.0, 0}, std::tuple{QEvent::MouseButtonRelease, 30.0, 20}}) {
        QMouseEvent e(type, QPointF(x, 0), QPointF(x, 0), QPointF(x, 0), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier, &mouse_);
        e.setTimestamp(quint64(ms));
        QCoreApplication::sendEvent(&viewport_, &e);
    }
    ASSERT_EQ(completed_.size(), 1);
    EXPECT_EQ(completed_[0].points.back().x, 15.0);
}

}  // namespace
}  // namespace skerrow
