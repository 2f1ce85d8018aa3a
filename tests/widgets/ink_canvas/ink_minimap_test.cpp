#include "widgets/ink_canvas/ink_minimap.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace skerrow {
namespace {

InkStroke diagonal(quint32 color, double width) {
    return InkStroke{.id = 1, .color = color, .width = width,
                     .points = InkPointList(std::vector<InkPoint>{{.x = 100, .y = 100}, {.x = 1900, .y = 1400}})};
}

InkMinimapPainter drawing(QSizeF size, QTransform view = {}) {
    return InkMinimapPainter{.canvasSize = size, .viewTransform = view, .strokes = {diagonal(0xFFD81B60u, 40)},
                             .paperColor = QColor(0xFAF7F0), .accentColor = QColor(0x222222)};
}

QPointF lastPoint(const QSignalSpy& spy) { return spy.last().at(0).toPointF(); }

TEST(InkMinimapTest, TakesTheSizeOfTheDrawingsProportions) {
    InkMinimap map;
    struct Case {
        QSizeF canvas;
        QSizeF area;
    };
    for (const Case& c : {Case{{2000, 1500}, {140, 105}}, Case{{4000, 1000}, {288, 72}}, Case{{1000, 1000}, {140, 140}}}) {
        map.setPainter(drawing(c.canvas));
        EXPECT_EQ(map.mapArea().size(), c.area) << c.canvas.width();
        EXPECT_EQ(map.size(), QSize(int(c.area.width()) + 2 + 2 * InkMinimap::shadowMargin,
                                    int(c.area.height()) + 2 + 2 * InkMinimap::shadowMargin));
    }
}

TEST(InkMinimapTest, PressAndDragNavigateToTheDrawingPointUnderThePointer) {
    InkMinimap map;
    map.setPainter(drawing({2000, 1500}));
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    QSignalSpy spy(&map, &InkMinimap::navigateRequested);
    const QRectF area = map.mapArea();

    QTest::mousePress(&map, Qt::LeftButton, {}, area.center().toPoint());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_NEAR(lastPoint(spy).x(), 1000, 2000.0 / 140);
    EXPECT_NEAR(lastPoint(spy).y(), 750, 1500.0 / 105);

    // Dragging on: every move reports; beyond the box the point stays on the drawing's edge.
    QTest::mouseMove(&map, (area.topLeft() + QPointF(35, 21)).toPoint());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(lastPoint(spy), QPointF(500, 300));
    QTest::mouseMove(&map, QPoint(map.width() - 1, 0));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(lastPoint(spy), QPointF(2000, 0));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(map.width() - 1, 0));

    // After the release moves report nothing; the border of the box still takes presses, the
    // shadow around it does not, nor does any button but the first.
    QTest::mouseMove(&map, area.center().toPoint());
    EXPECT_EQ(spy.count(), 3);
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(InkMinimap::shadowMargin, InkMinimap::shadowMargin));
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(lastPoint(spy), QPointF(0, 0));
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(InkMinimap::shadowMargin, InkMinimap::shadowMargin));
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mousePress(&map, Qt::RightButton, {}, area.center().toPoint());
    EXPECT_EQ(spy.count(), 4);
}

TEST(InkMinimapTest, PaintsStrokesViewportFrameBoxAndShadow) {
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white);
    host.setPalette(palette);
    host.resize(200, 160);
    InkMinimap map(&host);
    // Zoomed in twice at the origin: the view shows the top-left quarter.
    map.setPainter(drawing({2000, 1500}, QTransform::fromScale(2, 2)));
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPointF origin = map.mapArea().topLeft();
    auto at = [&](QPointF p) { return QColor(shot.pixel((origin + p).toPoint())); };

    // The stroke, thinned and scaled, in its own colour along the diagonal.
    const QColor stroke = at(QPointF(70, 52.5));
    EXPECT_GT(stroke.red(), 150);
    EXPECT_LT(stroke.green(), 100);
    // Inside the viewport frame the paper is tinted by the accent; outside it is the paper.
    const QColor inside = at(QPointF(20, 40)), outside = at(QPointF(120, 20));
    EXPECT_EQ(outside, QColor(0xFAF7F0));
    EXPECT_LT(inside.lightness(), outside.lightness());
    // The frame's outline at the quarter's right edge is darker still.
    EXPECT_LT(at(QPointF(70, 20)).lightness(), inside.lightness());
    // The shadow darkens the white host just below the box, and nothing far from it.
    const QRectF box = map.mapArea().adjusted(-1, -1, 1, 1);
    EXPECT_LT(QColor(shot.pixel(QPointF(box.center().x(), box.bottom() + 2).toPoint())).lightness(), 255);
    EXPECT_EQ(QColor(shot.pixel(190, 150)), QColor(Qt::white));

    if (const QByteArray dir = qgetenv("SKERROW_SCREENSHOT_DIR"); !dir.isEmpty())
        host.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/ink_minimap.png"));
}

TEST(InkMinimapTest, ABigDrawingShowsThePaperUntilItsStrokesAreDrawnAndThenTheStrokes) {
    // 600 strokes of 200 points along the diagonal: above what is drawn at once.
    QList<InkStroke> strokes;
    for (int s = 0; s < 600; ++s) {
        std::vector<InkPoint> pts;
        for (int i = 0; i < 200; ++i) pts.push_back({.x = 100 + 9.0 * i, .y = 100 + 6.5 * i + 0.01 * s});
        strokes.append(InkStroke{.id = s + 1, .color = 0xFFD81B60u, .width = 40, .points = InkPointList(std::move(pts))});
    }
    InkMinimapPainter painter = drawing({2000, 1500});
    painter.strokes = strokes;
    InkMinimap map;
    map.setPainter(painter);
    const QPointF at = map.mapArea().topLeft() + QPointF(70, 52.5);
    auto stroke = [&] {
        const QColor c(map.grab().toImage().pixel(at.toPoint()));
        return c.red() > 150 && c.green() < 100;
    };
    EXPECT_FALSE(stroke()) << "the paper meanwhile";
    EXPECT_TRUE(QTest::qWaitFor(stroke, 5000));
    // A later change of the drawing replaces the content: no stroke left at that place.
    painter.strokes = {diagonal(0xFFD81B60u, 40)};
    painter.strokes[0].points = InkPointList(std::vector<InkPoint>{{.x = 1900, .y = 100}, {.x = 1950, .y = 150}});
    map.setPainter(painter);
    EXPECT_FALSE(stroke());
}

}  // namespace
}  // namespace skerrow
