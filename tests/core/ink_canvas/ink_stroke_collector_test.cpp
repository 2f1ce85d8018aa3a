#include "core/ink_canvas/ink_stroke_collector.h"

#include "utils/clock.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QWindow>
#include <QtGui/private/qeventpoint_p.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace skerrow {
namespace {

// Synthetic Qt events with chosen times (milliseconds, as Qt reports them).
class Events {
public:
    Events()
        : mouse_(QStringLiteral("test mouse"), 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                 QInputDevice::Capability::Position, 1, 3),
          pen_(QStringLiteral("test pen"), 2, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
               QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                   QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt,
               1, 2),
          touch_(QStringLiteral("test touch"), 3, QInputDevice::DeviceType::TouchScreen,
                 QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0) {}

    std::unique_ptr<QMouseEvent> mouse(QEvent::Type type, QPointF pos, qint64 ms, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        auto e = std::make_unique<QMouseEvent>(type, pos, pos, pos, button, held, Qt::NoModifier, &mouse_);
        e->setTimestamp(quint64(ms));
        return e;
    }
    std::unique_ptr<QTabletEvent> tablet(QEvent::Type type, QPointF pos, qint64 ms, double pressure = 0.5,
                                         double xTilt = 0, double yTilt = 0) {
        auto e = std::make_unique<QTabletEvent>(type, &pen_, pos, pos, pressure, float(xTilt), float(yTilt), 0.0f, 0.0,
                                                0.0f, Qt::NoModifier, Qt::LeftButton,
                                                type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        e->setTimestamp(quint64(ms));
        return e;
    }
    std::unique_ptr<QTouchEvent> touch(QEvent::Type type, int id, QEventPoint::State state, QPointF pos, qint64 ms) {
        // Qt sets a touch point's widget-local position only on delivery; a synthetic one needs it set here.
        const QEventPoint point = QMutableEventPoint::withTimeStamp(ulong(ms), id, state, pos, pos, pos);
        auto e = std::make_unique<QTouchEvent>(type, &touch_, Qt::NoModifier, QList<QEventPoint>{point});
        e->setTimestamp(quint64(ms));
        return e;
    }

private:
    QPointingDevice mouse_;
    QPointingDevice pen_;
    QPointingDevice touch_;
};

class InkStrokeCollectorTest : public ::testing::Test {
protected:
    InkStrokeCollectorTest() {
        params_.allocateId = [this] { return nextId_++; };
        params_.onUpdate = [this](const InkStroke& s) { updates_.append(s); };
        params_.onComplete = [this](const InkStroke& s) { completed_.append(s); };
    }
    InkStrokeCollector& collector() {
        if (!collector_) collector_ = std::make_unique<InkStrokeCollector>(params_, &controller_);
        return *collector_;
    }
    void send(const QEvent& e) { collector().handleEvent(e); }

    ScopedManualClock clock_;
    Events ev_;
    InkStrokeCollectorParams params_;
    InkStrokeCollectorController controller_;
    std::unique_ptr<InkStrokeCollector> collector_;
    qint64 nextId_ = 1;
    QList<InkStroke> updates_;
    QList<InkStroke> completed_;
};

TEST_F(InkStrokeCollectorTest, SamplesAreThinnedToEightMilliseconds) {
    params_.smoothing = false;
    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 0}, 1000));
    for (int t = 3; t <= 30; t += 3) send(*ev_.mouse(QEvent::MouseMove, {double(t), 0}, 1000 + t));
    send(*ev_.mouse(QEvent::MouseButtonRelease, {31, 0}, 1031));  // 1 ms after the last move: always kept
    ASSERT_EQ(completed_.size(), 1);
    std::vector<double> xs;
    for (const InkPoint& p : completed_[0].points) xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<double>{0, 9, 18, 27, 31}));
    EXPECT_EQ(updates_.size(), 4);  // the down and three kept moves
    EXPECT_EQ(completed_[0].id, 1);
}

TEST_F(InkStrokeCollectorTest, EveryCallbackSeesTheStrokeSoFarAndKeepsIt) {
    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 0}, 0));
    for (int i = 1; i <= 200; ++i) send(*ev_.mouse(QEvent::MouseMove, {double(i), double(i)}, i * 10));
    send(*ev_.mouse(QEvent::MouseButtonRelease, {200, 200}, 2001));
    ASSERT_EQ(updates_.size(), 201);
    for (int i = 0; i < updates_.size(); ++i) EXPECT_EQ(updates_[i].points.size(), std::size_t(i + 1));
    // Earlier snapshots still hold exactly their points, and they agree with the final stroke.
    const InkPointList& final = completed_[0].points;
    for (int i = 0; i < updates_.size(); ++i)
        for (std::size_t k = 0; k < updates_[i].points.size(); ++k) ASSERT_EQ(updates_[i].points[k], final[k]);
}

TEST_F(InkStrokeCollectorTest, SmoothingKeepsTheLineAndTheFirstTwoPoints) {
    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 50}, 0));
    for (int i = 1; i <= 20; ++i) send(*ev_.mouse(QEvent::MouseMove, {i * 10.0, 50}, i * 16));
    send(*ev_.mouse(QEvent::MouseButtonRelease, {210, 50}, 21 * 16));
    const InkPointList& pts = completed_[0].points;
    ASSERT_EQ(pts.size(), 22u);
    EXPECT_EQ(pts[0].x, 0.0);
    EXPECT_EQ(pts[1].x, 10.0);  // the second sample initialises the filters and comes back unchanged
    EXPECT_LT(pts[2].x, 20.0);  // smoothing shows from the third sample on
    EXPECT_GT(pts[2].x, 10.0);
    for (const InkPoint& p : pts) EXPECT_NEAR(p.y, 50.0, 1e-9);
    EXPECT_LT(pts.back().x, 210.0);  // the final sample is smoothed too
}

TEST_F(InkStrokeCollectorTest, StylusCarriesPressureAndTiltAndTimestamps) {
    send(*ev_.tablet(QEvent::TabletPress, {1, 1}, 100, 0.3, 30, 0));
    clock_->advance(20);
    send(*ev_.tablet(QEvent::TabletMove, {5, 5}, 120, 0.7, 0, 0));
    send(*ev_.tablet(QEvent::TabletRelease, {6, 6}, 130, 0.0, 0, 0));
    ASSERT_EQ(completed_.size(), 1);
    const InkPointList& pts = completed_[0].points;
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(*pts[0].pressure, 0.3);
    EXPECT_NEAR(*pts[0].tilt, std::numbers::pi / 6, 1e-6);
    EXPECT_FALSE(pts[0].orientation.has_value());
    EXPECT_EQ(pts[0].timestamp, 0);
    EXPECT_EQ(pts[1].timestamp, 20000);
    EXPECT_DOUBLE_EQ(*pts[1].pressure, 0.7);
    EXPECT_FALSE(StrokeEntity::fromStroke(completed_[0]).hasTilt());  // no orientation: no tilt pair stored

    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 0}, 1000));
    send(*ev_.mouse(QEvent::MouseButtonRelease, {1, 0}, 1020));
    for (const InkPoint& p : completed_[1].points) {
        EXPECT_FALSE(p.pressure.has_value());
        EXPECT_FALSE(p.tilt.has_value());
        EXPECT_TRUE(p.timestamp.has_value());
    }
}

TEST_F(InkStrokeCollectorTest, PalmRejectionAfterTheStylusLifts) {
    send(*ev_.tablet(QEvent::TabletPress, {1, 1}, 1000));
    send(*ev_.tablet(QEvent::TabletRelease, {2, 2}, 1100));  // stylus up at 1100 ms
    const struct {
        qint64 downMs;
        bool touch;
        bool drawn;
    } cases[] = {{1400, true, false}, {1499, true, false}, {1550, true, true}, {1200, false, true}};
    int expected = 1;
    for (const auto& c : cases) {
        if (c.touch) {
            send(*ev_.touch(QEvent::TouchBegin, 1, QEventPoint::Pressed, {3, 3}, c.downMs));
            send(*ev_.touch(QEvent::TouchEnd, 1, QEventPoint::Released, {4, 4}, c.downMs + 10));
        } else {
            send(*ev_.mouse(QEvent::MouseButtonPress, {3, 3}, c.downMs));
            send(*ev_.mouse(QEvent::MouseButtonRelease, {4, 4}, c.downMs + 10));
        }
        if (c.drawn) ++expected;
        EXPECT_EQ(completed_.size(), expected) << c.downMs;
    }
}

TEST_F(InkStrokeCollectorTest, OnlyThePrimaryButtonAndOnePointerDraw) {
    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 0}, 0, Qt::RightButton));
    EXPECT_FALSE(collector().isActive());

    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 0}, 100));
    send(*ev_.touch(QEvent::TouchBegin, 5, QEventPoint::Pressed, {50, 50}, 110));
    send(*ev_.touch(QEvent::TouchUpdate, 5, QEventPoint::Updated, {60, 60}, 130));
    send(*ev_.touch(QEvent::TouchEnd, 5, QEventPoint::Released, {70, 70}, 150));
    EXPECT_TRUE(completed_.isEmpty());
    send(*ev_.mouse(QEvent::MouseButtonRelease, {1, 1}, 160));
    ASSERT_EQ(completed_.size(), 1);
    EXPECT_EQ(completed_[0].points.size(), 2u);
}

TEST_F(InkStrokeCollectorTest, CancelsEndWithoutCompletion) {
    send(*ev_.touch(QEvent::TouchBegin, 1, QEventPoint::Pressed, {0, 0}, 0));
    send(*ev_.touch(QEvent::TouchCancel, 1, QEventPoint::Released, {0, 0}, 10));
    EXPECT_FALSE(collector().isActive());
    EXPECT_TRUE(completed_.isEmpty());

    // Cancelled through the controller (a second finger landed): no callback, palm timer untouched.
    send(*ev_.tablet(QEvent::TabletPress, {1, 1}, 100));
    send(*ev_.tablet(QEvent::TabletRelease, {2, 2}, 200));
    send(*ev_.tablet(QEvent::TabletPress, {1, 1}, 1000));
    const int updates = int(updates_.size());
    controller_.cancelActiveStroke();
    EXPECT_FALSE(collector().isActive());
    send(*ev_.tablet(QEvent::TabletRelease, {2, 2}, 1010));
    EXPECT_EQ(completed_.size(), 1);
    EXPECT_EQ(updates_.size(), updates);
    send(*ev_.touch(QEvent::TouchBegin, 2, QEventPoint::Pressed, {0, 0}, 1300));  // 1100 ms after the last stylus up
    EXPECT_TRUE(collector().isActive());
}

TEST_F(InkStrokeCollectorTest, ControllerFollowsTheCurrentCollector) {
    InkStrokeCollectorController other;
    send(*ev_.mouse(QEvent::MouseButtonPress, {0, 0}, 0));
    collector().setController(&other);
    controller_.cancelActiveStroke();  // the old handle no longer reaches it
    EXPECT_TRUE(collector().isActive());
    other.cancelActiveStroke();
    EXPECT_FALSE(collector().isActive());
    collector_.reset();
    other.cancelActiveStroke();  // cleared when the collector goes
}

TEST_F(InkStrokeCollectorTest, PositionsAreMappedIntoCanvasUnits) {
    params_.smoothing = false;
    const QTransform toCanvas(0.5, 0, 0, 0.5, -100, -100);  // canvas = viewport * 0.5 - 100
    collector().handleEvent(*ev_.mouse(QEvent::MouseButtonPress, {300, 300}, 0), toCanvas);
    collector().handleEvent(*ev_.mouse(QEvent::MouseButtonRelease, {302, 304}, 20), toCanvas);
    ASSERT_EQ(completed_.size(), 1);
    EXPECT_EQ(completed_[0].points[0].x, 50.0);
    EXPECT_EQ(completed_[0].points[1].y, 52.0);
}

TEST(OneEuroFilter, FollowsTheDefinition) {
    OneEuroFilter f;
    EXPECT_EQ(f.filter(0, 10.0), 10.0);   // first value passes
    EXPECT_EQ(f.filter(0, 12.0), 12.0);   // dt 0: returned as it came
    const double te = 0.016;
    const double ad = 1.0 / (1.0 + 0.15915494309189535 / te);
    const double e = ad * ((20.0 - 12.0) / te);
    const double fc = 1.0 + 0.007 * std::abs(e);
    const double a = 1.0 / (1.0 + (1.0 / (2 * std::numbers::pi * fc)) / te);
    EXPECT_NEAR(f.filter(16000, 20.0), a * 20.0 + (1 - a) * 12.0, 1e-12);
    EXPECT_EQ(OneEuroFilter().filter(5, -3.0), -3.0);
}

}  // namespace
}  // namespace skerrow

namespace skerrow {
namespace {

TEST_F(InkStrokeCollectorTest, TouchStrokeTakesTheFingerPositions) {
    params_.smoothing = false;
    send(*ev_.touch(QEvent::TouchBegin, 4, QEventPoint::Pressed, {3, 4}, 0));
    send(*ev_.touch(QEvent::TouchUpdate, 4, QEventPoint::Updated, {7, 9}, 20));
    send(*ev_.touch(QEvent::TouchEnd, 4, QEventPoint::Released, {8, 10}, 40));
    ASSERT_EQ(completed_.size(), 1);
    const std::vector<InkPoint> pts = completed_[0].points.toVector();
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(QPointF(pts[0].x, pts[0].y), QPointF(3, 4));
    EXPECT_EQ(QPointF(pts[1].x, pts[1].y), QPointF(7, 9));
    EXPECT_EQ(QPointF(pts[2].x, pts[2].y), QPointF(8, 10));
}

}  // namespace
}  // namespace skerrow
