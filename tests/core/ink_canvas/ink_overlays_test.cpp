#include "core/ink_canvas/ink_overlays.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

QImage render(const std::function<void(QPainter&)>& draw, int w = 200, int h = 200) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw(p);
    return img;
}

int inked(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

TEST(InkSelectionOverlayTest, DashedLine) {
    const QImage img = render([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::FlatCap));
        InkSelectionOverlayPainter::drawDashedLine(p, {0, 10.5}, {25, 10.5});
    }, 40, 20);
    // Dashes on 0-6, 10-16 and 20-25.
    for (int x : {2, 12, 22}) EXPECT_GT(qAlpha(img.pixel(x, 10)), 200) << x;
    for (int x : {8, 18, 30}) EXPECT_EQ(qAlpha(img.pixel(x, 10)), 0) << x;
    EXPECT_EQ(inked(render([](QPainter& p) { InkSelectionOverlayPainter::drawDashedLine(p, {5, 5}, {5, 5}); })), 0);
}

TEST(InkSelectionOverlayTest, HandlesOrTransformPreview) {
    const QRectF sel(50, 60, 80, 40);
    InkSelectionOverlayPainter o{.color = Qt::blue, .selectionRect = sel, .showHandles = true};
    const QImage handles = render([&](QPainter& p) { o.paint(p, {200, 200}); });
    EXPECT_GT(qAlpha(handles.pixel(50, 60)), 200);   // a corner square
    EXPECT_GT(qAlpha(handles.pixel(90, 36)), 200);   // the rotation knob, 24 above the top
    EXPECT_EQ(qAlpha(handles.pixel(90, 80)), 0);     // nothing inside

    // A pivot with the identity transform: handles as before.
    InkSelectionOverlayPainter still = o;
    still.pivot = QPointF(50, 60);
    EXPECT_EQ(render([&](QPainter& p) { still.paint(p, {200, 200}); }), handles);
    EXPECT_FALSE(still.shouldRepaint(still));
    EXPECT_TRUE(still.shouldRepaint(o));

    // Scaling by 2 about the top-left: an outline to (210, 140), no handles.
    InkSelectionOverlayPainter scaling = still;
    scaling.scaleX = scaling.scaleY = 2;
    const QImage preview = render([&](QPainter& p) { scaling.paint(p, {250, 250}); }, 250, 250);
    EXPECT_GT(qAlpha(preview.pixel(150, 140)), 80);  // the bottom edge at y = 140
    EXPECT_EQ(qAlpha(preview.pixel(90, 36)), 0);
}

TEST(InkSelectionOverlayTest, HandlesKeepTheirSizeOnScreenAtAFittedZoom) {
    // A drawing fitted at 31 %: the painter works in drawing units under the view's scale.
    const double zoom = 0.31;
    const QRectF sel(200, 200, 300, 200);  // (62, 62)-(155, 124) on screen
    const InkSelectionOverlayPainter o{.color = Qt::blue, .selectionRect = sel, .showHandles = true, .handleUnit = 1 / zoom};
    const QImage img = render([&](QPainter& p) {
        p.scale(zoom, zoom);
        o.paint(p, {1000, 1000});
    });
    // The corner square is 8 pixels wide (3 from its centre is inside it; at 2.5 pixels it was not)...
    EXPECT_GT(qAlpha(img.pixel(62 + 3, 62 + 3)), 200);
    EXPECT_GT(qAlpha(img.pixel(155 - 3, 124 - 3)), 200);
    EXPECT_EQ(qAlpha(img.pixel(62 + 6, 62 + 6)), 0);
    // ...and the rotation knob sits 24 pixels above the top's midpoint.
    EXPECT_GT(qAlpha(img.pixel(108, 62 - 24)), 200);
    EXPECT_EQ(qAlpha(img.pixel(108 + 8, 62 - 24)), 0);
}

TEST(InkSelectionOverlayTest, LassoAndZeroSizeSelection) {
    InkSelectionOverlayPainter one{.color = Qt::black, .lassoPoints = QList<QPointF>{{10, 10}}};
    EXPECT_EQ(inked(render([&](QPainter& p) { one.paint(p, {200, 200}); })), 0);
    InkSelectionOverlayPainter two{.color = Qt::black, .lassoPoints = QList<QPointF>{{10, 10}, {100, 10}}};
    EXPECT_GT(inked(render([&](QPainter& p) { two.paint(p, {200, 200}); })), 80);
    InkSelectionOverlayPainter dot{.color = Qt::black, .selectionRect = QRectF(100, 100, 0, 0), .showHandles = true};
    const QImage img = render([&](QPainter& p) { dot.paint(p, {200, 200}); });
    EXPECT_GT(qAlpha(img.pixel(100, 100)), 200);
    EXPECT_GT(qAlpha(img.pixel(100, 76)), 200);
}

TEST(InkWidthChipTest, LineWithRoundCaps) {
    const QImage img = render([](QPainter& p) { InkWidthChipPainter{16, Qt::black}.paint(p, {28, 28}); }, 28, 28);
    EXPECT_GT(qAlpha(img.pixel(14, 14)), 200);
    EXPECT_GT(qAlpha(img.pixel(1, 14)), 0);  // the round cap reaches 8 beyond x = 6
    EXPECT_EQ(qAlpha(img.pixel(1, 1)), 0);
}

TEST(InkMinimapTest, Sizes) {
    const std::pair<QSizeF, QSizeF> cases[] = {{{2000, 1500}, {140, 105}}, {{4000, 1000}, {288, 72}}};
    for (const auto& [canvas, expected] : cases) EXPECT_EQ(InkMinimapPainter::minimapSize(canvas), expected);
    const QSizeF a4 = InkMinimapPainter::minimapSize({1240, 1754});
    EXPECT_NEAR(a4.width(), 98.97, 0.01);
    EXPECT_EQ(a4.height(), 140);
    EXPECT_EQ(InkMinimapPainter::canvasPointAt({70, 52.5}, {140, 105}, {2000, 1500}), QPointF(1000, 750));
    EXPECT_EQ(InkMinimapPainter::canvasPointAt({-10, 500}, {140, 105}, {2000, 1500}), QPointF(0, 1500));
}

TEST(InkMinimapTest, ViewportFrame) {
    InkMinimapPainter m{.canvasSize = {2000, 1500}, .paperColor = Qt::white, .accentColor = Qt::red};
    auto paint = [&] { return render([&](QPainter& p) { m.paint(p, {140, 105}); }, 140, 105); };
    const QImage identity = paint();
    EXPECT_NE(identity.pixel(120, 90), QColor(Qt::white).rgba());  // tinted: the frame covers all
    m.viewTransform = QTransform::fromScale(2, 2);
    const QImage zoomed = paint();
    EXPECT_NE(zoomed.pixel(30, 20), QColor(Qt::white).rgba());
    EXPECT_EQ(zoomed.pixel(120, 90), QColor(Qt::white).rgba());
    m.viewTransform = QTransform(0, 0, 0, 0, 0, 0);  // not invertible: no frame
    EXPECT_EQ(paint().pixel(70, 50), QColor(Qt::white).rgba());
    InkMinimapPainter other = m;
    EXPECT_FALSE(other.shouldRepaint(m));
    other.strokes = QList<InkStroke>{InkStroke{}};
    EXPECT_TRUE(other.shouldRepaint(m));
}

}  // namespace
}  // namespace skerrow
