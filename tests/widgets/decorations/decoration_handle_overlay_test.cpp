// The selection handles of one decoration: the drag arithmetic of the eight box handles and the
// rotate handle, and the overlay's widgets driven by real mouse events over a host.

#include "widgets/decorations/decoration_handle_overlay.h"

#include "config/s.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <numbers>

using namespace skerrow;

namespace {

constexpr double kPi = std::numbers::pi;
double deg(double d) { return d * kPi / 180; }

TEST(DecorationHandleDrag, BoxHandlesScaleByTheMeanOfTheirFactors) {
    const QRectF box(0, 0, 100, 50);
    struct Case {
        const char* what;
        SelectionHandle handle;
        QRectF rect;
        QPointF pointer;
        double start;
        bool shift;
        double want;
    };
    const Case cases[] = {
        {"corner twice as far on both axes", SelectionHandle::scaleBottomRight, box, {200, 100}, 1, false, 2},
        {"corner twice as far on x only", SelectionHandle::scaleBottomRight, box, {200, 50}, 1, false, 1.5},
        {"Shift takes the larger factor for both", SelectionHandle::scaleBottomRight, box, {200, 50}, 1, true, 2},
        {"the top-left corner pivots on the bottom right", SelectionHandle::scaleTopLeft, box, {-100, -50}, 1, false, 2},
        {"an edge moves the size at half the pointer's rate", SelectionHandle::scaleRightEdge, box, {200, 25}, 1, false, 1.5},
        {"the top edge reads y only", SelectionHandle::scaleTopEdge, box, {400, -50}, 2, false, 3},
        {"crossing the pivot grows again instead of mirroring", SelectionHandle::scaleBottomRight, box, {-100, -50}, 1, false, 1},
        {"below the least scale", SelectionHandle::scaleBottomRight, box, {1, 1}, 0.5, false, 0.1},
        {"above the largest scale", SelectionHandle::scaleBottomRight, box, {400, 200}, 4, false, 10},
        {"a box of no width counts its x factor as 1", SelectionHandle::scaleBottomRight, QRectF(10, 0, 0, 50), {300, 100}, 1, false, 1.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(decorationScaleForHandle(c.handle, c.rect, c.pointer, c.start, c.shift), c.want, 1e-9) << c.what;
}

TEST(DecorationHandleDrag, RotateHandleTurnsAboutTheCentreAndSnapsWithShift) {
    const QRectF box(0, 0, 100, 50);  // centre (50, 25)
    const QPointF knob = handlePosition(SelectionHandle::rotate, box);
    ASSERT_EQ(knob, QPointF(50, -24));
    const QPointF c = box.center();
    const double r = 49;  // the knob's distance from the centre
    auto at = [&](double degreesClockwise) {
        const double a = -kPi / 2 + deg(degreesClockwise);
        return QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    };
    EXPECT_NEAR(decorationRotationForHandle(box, knob, at(90), 0.3, false), 0.3 + kPi / 2, 1e-9) << "a quarter turn clockwise";
    EXPECT_NEAR(decorationRotationForHandle(box, knob, at(20), 0, true), deg(15), 1e-9);
    EXPECT_NEAR(decorationRotationForHandle(box, knob, at(23), 0, true), deg(30), 1e-9);
    EXPECT_NEAR(decorationRotationForHandle(box, knob, at(-23), 0, true), deg(-30), 1e-9);
    EXPECT_NEAR(decorationRotationForHandle(box, knob, at(20), 0, false), deg(20), 1e-9);
    EXPECT_NEAR(decorationRotationForHandle(box, knob, at(90), 2 * kPi, false), 2 * kPi + kPi / 2, 1e-9) << "not wrapped";
}

class DecorationHandleOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(400, 300);
        host.show();
        DecorationHandleOverlay::Inputs in;
        in.box = QRectF(100, 100, 80, 40);
        in.scale = 1;
        in.rotation = 0.5;
        in.onScale = [this](double s) { scales.append(s); };
        in.onRotate = [this](double r) { rotations.append(r); };
        in.onEnd = [this] { ++ends; };
        overlay = std::make_unique<DecorationHandleOverlay>(&host, in);
    }
    // Mouse events at host points, with modifiers (QTest's moves carry none).
    void send(QWidget* w, QEvent::Type type, QPointF hostPoint, Qt::KeyboardModifiers mods = {}) {
        const QPointF local = w->mapFrom(&host, hostPoint);
        const QPointF global = w->mapToGlobal(local);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, local, local, global, button, buttons, mods);
        QApplication::sendEvent(w, &e);
    }
    void drag(SelectionHandle which, QPointF to, Qt::KeyboardModifiers mods = {}) {
        QWidget* w = overlay->handle(which);
        const QPointF from = QRectF(w->geometry()).center();
        send(w, QEvent::MouseButtonPress, from, mods);
        for (int i = 1; i <= 4; ++i) send(w, QEvent::MouseMove, from + (to - from) * i / 4.0, mods);
        send(w, QEvent::MouseButtonRelease, to, mods);
    }

    ScopedLocalization english{QStringLiteral("en")};
    QWidget host;
    std::unique_ptr<DecorationHandleOverlay> overlay;
    QList<double> scales;
    QList<double> rotations;
    int ends = 0;
};

TEST_F(DecorationHandleOverlayTest, NineHandlesSitOnTheUprightBoxWithTheTetherAbove) {
    const QList<QWidget*> hs = overlay->handles();
    ASSERT_EQ(hs.size(), 9);
    const QPointF want[] = {{100, 100}, {180, 100}, {180, 140}, {100, 140}, {140, 100},
                            {180, 120}, {140, 140}, {100, 120}, {140, 76}};
    QSet<QString> names;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(hs[i]->size(), QSize(24, 24)) << i;
        EXPECT_NEAR(QRectF(hs[i]->geometry()).center().x(), want[i].x(), 1) << i << " (the rotation does not move it)";
        EXPECT_NEAR(QRectF(hs[i]->geometry()).center().y(), want[i].y(), 1) << i;
        EXPECT_FALSE(hs[i]->accessibleName().isEmpty()) << i;
        names.insert(hs[i]->accessibleName());
    }
    EXPECT_EQ(names.size(), 9) << "each handle has its own name";
    EXPECT_EQ(hs[8], overlay->rotateHandle());
    const QRect line = overlay->tether()->geometry();
    EXPECT_NEAR(line.center().x(), 140, 1);
    EXPECT_EQ(line.top(), 76);
    EXPECT_EQ(line.bottom() + 1, 100);
    EXPECT_TRUE(overlay->tether()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(hs[0]->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(hs[1]->cursor().shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(hs[4]->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(hs[5]->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(hs[8]->cursor().shape(), Qt::OpenHandCursor);

    ScopedLocalization chinese(QStringLiteral("zh"));
    DecorationHandleOverlay zh(&host, overlay->inputs());
    EXPECT_EQ(zh.rotateHandle()->accessibleName(), QStringLiteral("旋转"));
}

TEST_F(DecorationHandleOverlayTest, DraggingAHandleReportsEachStepThenOneEnd) {
    QTest::mouseMove(overlay->handle(SelectionHandle::scaleBottomRight));
    EXPECT_TRUE(scales.isEmpty() && ends == 0) << "hovering reports nothing";

    // Twice as far from the top-left pivot on both axes.
    drag(SelectionHandle::scaleBottomRight, {260, 180});
    ASSERT_EQ(scales.size(), 4);
    EXPECT_NEAR(scales.back(), 2, 1e-6);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(overlay->dragging());

    // Twice as wide only: 1.5, and with Shift both factors take the larger.
    drag(SelectionHandle::scaleBottomRight, {260, 140});
    EXPECT_NEAR(scales.back(), 1.5, 1e-6);
    drag(SelectionHandle::scaleBottomRight, {260, 140}, Qt::ShiftModifier);
    EXPECT_NEAR(scales.back(), 2, 1e-6);
    drag(SelectionHandle::scaleLeftEdge, {20, 120});
    EXPECT_NEAR(scales.back(), 1.5, 1e-6);
    EXPECT_EQ(ends, 4);
    EXPECT_TRUE(rotations.isEmpty());

    // The knob at (140, 76) pulled a quarter turn clockwise about the centre (140, 120).
    drag(SelectionHandle::rotate, {184, 120});
    ASSERT_FALSE(rotations.isEmpty());
    EXPECT_NEAR(rotations.back(), 0.5 + kPi / 2, 1e-6);
    EXPECT_EQ(ends, 5);
}

TEST_F(DecorationHandleOverlayTest, ADragWorksFromItsStartValuesAndIgnoresOtherHandles) {
    QWidget* corner = overlay->handle(SelectionHandle::scaleBottomRight);
    send(corner, QEvent::MouseButtonPress, {180, 140});
    send(corner, QEvent::MouseMove, {220, 160});
    ASSERT_EQ(scales.size(), 1);
    EXPECT_NEAR(scales.back(), 1.5, 1e-6);
    // The host hands a new box and scale after each change, as it should.
    DecorationHandleOverlay::Inputs in = overlay->inputs();
    in.box = QRectF(80, 90, 120, 60);
    in.scale = 1.5;
    overlay->setInputs(in);
    // A move reported to another handle meanwhile changes nothing.
    send(overlay->handle(SelectionHandle::scaleTopLeft), QEvent::MouseMove, {0, 0});
    EXPECT_EQ(scales.size(), 1);
    send(corner, QEvent::MouseMove, {260, 180});
    EXPECT_NEAR(scales.back(), 2, 1e-6) << "still from the press's box and scale";
    send(corner, QEvent::MouseButtonRelease, {260, 180});
    EXPECT_EQ(ends, 1);
}

TEST_F(DecorationHandleOverlayTest, TheTetherIsBrighterWhileTurning) {
    auto alpha = [this] {
        const QImage img = overlay->tether()->grab().toImage();
        int most = 0;
        for (int x = 0; x < img.width(); ++x) most = std::max(most, qAlpha(img.pixel(x, img.height() / 2)));
        return most;
    };
    const int idle = alpha();
    QWidget* knob = overlay->rotateHandle();
    send(knob, QEvent::MouseButtonPress, QRectF(knob->geometry()).center());
    const int turning = alpha();
    send(knob, QEvent::MouseButtonRelease, QRectF(knob->geometry()).center());
    EXPECT_GT(idle, 60);
    EXPECT_LT(idle, 140);
    EXPECT_GT(turning, 170);
    EXPECT_EQ(alpha(), idle);
}

}  // namespace
