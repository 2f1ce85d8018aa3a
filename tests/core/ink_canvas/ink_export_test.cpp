#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_live_stroke_cache.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/ink_canvas/ink_svg_exporter.h"
#include "utils/errors.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>
#include <functional>
#include <numbers>

namespace skerrow {
namespace {

InkStroke line(qint64 id, QPointF a, QPointF b, int layer = 0, InkTool tool = InkTool::pen, quint32 color = 0xFF000000u,
               double width = 6) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        pts.push_back({.x = a.x() + (b.x() - a.x()) * t, .y = a.y() + (b.y() - a.y()) * t});
    }
    return InkStroke{.id = id, .layerId = layer, .tool = tool, .color = color, .width = width,
                     .points = InkPointList(std::move(pts))};
}

QImage canvasImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- tile cache

// The tiled path at a small zoom and at 1:1: the first frame replays the recording, later
// frames show images; tiles prepared between frames show the same strokes.
TEST(InkTileCacheTest, StrokesShowAtEveryZoomReplayedImagedAndPrepared) {
    for (const double scale : {0.31, 1.0}) {
        for (const bool prepared : {false, true}) {
            InkTileCache cache;
            InkCanvasPainter painter;
            painter.strokes = {line(1, {100, 100}, {900, 300}), line(2, {1200, 1400}, {1400, 1900})};
            painter.canvasSize = QSizeF(1500, 2000);
            painter.tileCache = &cache;
            const QTransform view = QTransform::fromTranslate(7, 5).scale(scale, scale);
            if (prepared)
                while (painter.prepareTiles(QRectF(0, 0, 1500, 2000), view, 1.0, 1)) {
                }
            for (int frame = 0; frame < 3; ++frame) {
                QImage img(int(1500 * scale) + 20, int(2000 * scale) + 20, QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::white);
                {
                    QPainter p(&img);
                    p.setTransform(view);
                    painter.paint(p, painter.canvasSize);
                }
                int inked = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) inked += qGray(img.pixel(x, y)) < 160;
                EXPECT_GT(inked, int(200 * scale)) << "scale " << scale << (prepared ? " prepared" : "") << " frame " << frame;
            }
            EXPECT_GT(cache.imageCount(), 0) << scale;
        }
    }
}

// An unrecorded view (a drawing just opened) comes in over several paints within the budget; the
// tiles an edit dropped are all made in the next paint.
TEST(InkTileCacheTest, AnUnrecordedViewComesInOverSeveralPaints) {
    InkTileCache cache;
    const double t = InkTileCache::tileSize;
    const QSizeF canvas(4 * t, 2 * t);
    QList<InkStroke> strokes;
    for (int c = 0; c < 8; ++c)
        strokes.append(line(c + 1, {(c % 4) * t + 20, (c / 4) * t + 20}, {(c % 4) * t + t - 20, (c / 4) * t + t - 20}));
    InkCanvasPainter painter{.strokes = strokes, .canvasSize = canvas, .tileCache = &cache};
    painter.recordBudgetMs = 0;
    auto paintOnce = [&] {
        QImage img = canvasImage(int(canvas.width() / 8), int(canvas.height() / 8));
        QPainter p(&img);
        p.scale(0.125, 0.125);
        painter.paint(p, canvas);
    };
    paintOnce();
    EXPECT_EQ(cache.size(), 1) << "one tile within a spent budget";
    EXPECT_EQ(painter.skippedTiles, 8) << "recorded, its image left to the next paint";
    int paints = 1;
    while (painter.skippedTiles > 0 && paints < 40) {
        paintOnce();
        ++paints;
    }
    EXPECT_EQ(cache.size(), 8);
    EXPECT_EQ(paints, 16) << "one recording or one image a paint";
    // An edit drops two tiles: both come back in the next paint.
    cache.invalidateRect(QRectF(t - 10, 10, 20, 10));
    EXPECT_EQ(cache.size(), 6);
    paintOnce();
    EXPECT_EQ(painter.skippedTiles, 0);
    EXPECT_EQ(cache.size(), 8);
    // Without a budget everything is made at once.
    cache.clear();
    painter.recordBudgetMs = -1;
    paintOnce();
    EXPECT_EQ(cache.size(), 8);
    EXPECT_EQ(painter.skippedTiles, 0);
}

// A paint of a small region makes only the tiles it reaches.
TEST(InkTileCacheTest, APaintMakesOnlyTheTilesItReaches) {
    InkTileCache cache;
    const double t = InkTileCache::tileSize;
    InkCanvasPainter painter{.strokes = {line(1, {10, 10}, {4 * t - 10, 4 * t - 10})}, .canvasSize = QSizeF(4 * t, 4 * t),
                             .tileCache = &cache};
    QImage img = canvasImage(int(4 * t), int(4 * t));
    QPainter p(&img);
    p.setClipRect(QRectF(t + 10, t + 10, 20, 20));
    painter.paint(p, painter.canvasSize);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.contains(1, 1));
    p.setClipping(false);
    painter.paint(p, painter.canvasSize);
    EXPECT_EQ(cache.size(), 16);
}

// A stroke painted onto the tiles gives the pixels a new recording of them would, at zooms
// with whole-tile images, with pieces and beyond images, and keeps every tile and image.
TEST(InkTileCacheTest, AStrokePaintedOnTopMatchesTilesRecordedAgain) {
    const QList<InkStroke> before{line(1, {100, 100}, {600, 400}, 0, InkTool::highlighter, 0xFFFFEB3Bu, 20),
                                  line(2, {500, 80}, {120, 450}, 0, InkTool::pen, 0xFF203040u, 7)};
    InkStroke added = line(3, {60, 300}, {640, 120}, 0, InkTool::pencil, 0xFF802020u, 9);
    added.textured = true;
    QList<InkStroke> after = before;
    after.append(added);
    for (const double zoom : {0.7, 3.0, 20.0}) {
        const QTransform view = QTransform::fromTranslate(-40.5 * zoom, -30.25 * zoom).scale(zoom, zoom);
        auto render = [&](const QList<InkStroke>& strokes, InkTileCache& cache) {
            QImage img = canvasImage(500, 400);
            QPainter p(&img);
            p.setTransform(view);
            InkCanvasPainter{.strokes = strokes, .canvasSize = QSizeF(1024, 1024), .tileCache = &cache}.paint(
                p, QSizeF(1024, 1024));
            return img;
        };
        InkTileCache kept, fresh;
        render(before, kept);
        render(before, kept);  // images made
        const int tiles = kept.size(), images = kept.imageCount();
        kept.paintOnTop(added);
        EXPECT_EQ(kept.size(), tiles);
        EXPECT_EQ(kept.imageCount(), images);
        render(after, fresh);
        EXPECT_EQ(render(after, kept), render(after, fresh)) << zoom;
    }
}

TEST(InkTileCacheTest, TilesIntersecting) {
    using V = std::vector<std::pair<int, int>>;
    auto tiles = [](QRectF r) {
        V out;
        for (auto t : InkTileCache::tilesIntersecting(r)) out.emplace_back(t.col, t.row);
        return out;
    };
    const double t = InkTileCache::tileSize;
    EXPECT_EQ(tiles(QRectF(QPointF(0, 0), QPointF(t, t))), (V{{0, 0}}));
    EXPECT_EQ(tiles(QRectF(QPointF(0, 0), QPointF(t + 0.5, 10))), (V{{0, 0}, {1, 0}}));
    EXPECT_EQ(tiles(QRectF(QPointF(-10, -10), QPointF(10, 10))), (V{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}}));
    EXPECT_TRUE(tiles(QRectF(QPointF(5, 5), QPointF(5, 100))).empty());
}

TEST(InkTileCacheTest, KeepsTheMostRecentTiles) {
    InkTileCache cache;
    const double t = InkTileCache::tileSize;
    const int rows = InkTileCache::maxTiles / 16 + 1;
    const QSizeF canvas(16 * t, rows * t);  // more tiles than the cache keeps
    QList<InkStroke> strokes{line(1, {10, 10}, {canvas.width() - 10, canvas.height() - 10})};
    InkCanvasPainter painter{.strokes = strokes, .canvasSize = canvas, .tileCache = &cache};
    QImage img = canvasImage(64, 64);
    QPainter p(&img);
    p.scale(64 / canvas.height(), 64 / canvas.height());  // every tile shows
    painter.paint(p, canvas);
    p.end();
    EXPECT_EQ(cache.size(), InkTileCache::maxTiles);
    EXPECT_FALSE(cache.contains(0, 0));  // the first drawn are evicted
    EXPECT_TRUE(cache.contains(15, rows - 1));
    // Putting a key again keeps one entry; invalidation drops only the tiles under the rectangle.
    cache.put(15, rows - 1, QPicture());
    EXPECT_EQ(cache.size(), InkTileCache::maxTiles);
    cache.invalidateRect(QRectF(15 * t + 10, (rows - 1) * t + 10, 10, 10));
    EXPECT_EQ(cache.size(), InkTileCache::maxTiles - 1);
    EXPECT_TRUE(cache.wasDroppedByEdit(15, rows - 1));
    EXPECT_FALSE(cache.wasDroppedByEdit(14, rows - 1));
    cache.clear();
    EXPECT_FALSE(cache.isNotEmpty());
}

TEST(InkCanvasPainterTest, TiledPaintMatchesThePlainPaint) {
    // Translucent strokes across a tile border must not be painted twice.
    QList<InkStroke> strokes{line(1, {1000, 100}, {1050, 100}, 0, InkTool::highlighter, 0xFFFFEB3Bu, 14),
                             line(2, {1010, 80}, {1010, 120}), line(3, {0, 0}, {0, 0})};
    strokes[2].points = InkPointList();
    InkTileCache cache;
    auto render = [&](InkTileCache* c) {
        QImage img = canvasImage(120, 60);
        QPainter p(&img);
        p.translate(-960, -70);
        InkCanvasPainter{.strokes = strokes, .canvasSize = QSizeF(2048, 1024), .tileCache = c}.paint(p, QSizeF(2048, 1024));
        return img;
    };
    const QImage plain = render(nullptr);
    const QImage tiled = render(&cache);
    const QImage replayed = render(&cache);
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            differing += std::abs(qAlpha(plain.pixel(x, y)) - qAlpha(tiled.pixel(x, y))) > 8;
    EXPECT_LT(differing, 10);
    EXPECT_EQ(tiled, replayed);
    EXPECT_GT(qAlpha(plain.pixel(1030 - 960, 100 - 70)), 0);
    EXPECT_EQ(InkCanvasPainter::strokeBoundsOf(strokes[2]), QRectF());
    EXPECT_EQ(InkCanvasPainter::strokeBoundsOf(strokes[1]), QRectF(QPointF(1002, 72), QPointF(1018, 128)));
}

TEST(InkTileCacheTest, TileImagesAtOneZoomWithinTheBudget) {
    InkTileCache cache;
    const double t = InkTileCache::tileSize;
    const int side = int(t * 1.5) + 1;
    const int n = InkTileCache::maxTiles;
    for (int c = 0; c < n; ++c) cache.put(c % 16, c / 16, QPicture());
    EXPECT_EQ(cache.imageAt(99, 99, 0, 0, 1, 1), nullptr);  // not cached
    EXPECT_EQ(cache.imageAt(0, 0, 0, 0, 17, 1), nullptr);  // beyond the largest zoom: replayed
    EXPECT_EQ(cache.imageAt(0, 0, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(cache.imageAt(0, 0, 1, 0, 1.5, 1), nullptr);  // one piece only up to 2 pixels a unit
    const QImage* image = cache.imageAt(0, 0, 0, 0, 1.5, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(side, side));  // a pixel more for the phase
    EXPECT_EQ(cache.imageAt(0, 0, 0, 0, 1.5, 1), image);  // kept while the zoom stays
    cache.imageAt(1, 0, 0, 0, 1.5, 1);
    EXPECT_EQ(cache.imageCount(), 2);
    cache.imageAt(1, 0, 0, 0, 1.25, 1);  // another zoom drops the images of the old one
    EXPECT_EQ(cache.imageCount(), 1);
    // Above 2 pixels a unit a tile comes in pieces of at most a tile's side in pixels.
    EXPECT_EQ(InkTileCache::piecesPerSide(2), 1);
    EXPECT_EQ(InkTileCache::piecesPerSide(3), 4);
    EXPECT_EQ(InkTileCache::piecesPerSide(16), 16);
    ASSERT_NE(cache.imageAt(2, 2, 3, 3, 3, 1), nullptr);
    EXPECT_EQ(cache.imageAt(2, 2, 3, 3, 3, 1)->size(), QSize(int(t / 4 * 3) + 1, int(t / 4 * 3) + 1));
    EXPECT_EQ(cache.imageAt(2, 2, 4, 0, 3, 1), nullptr);
    // At two device pixels per unit only so many tile images fit the budget; the newest stay.
    const qint64 bytes = qint64(2 * t + 1) * qint64(2 * t + 1) * 4;
    const int fit = int(InkTileCache::imageBudgetBytes / bytes);
    ASSERT_LT(fit, n);
    for (int c = 0; c < n; ++c) ASSERT_NE(cache.imageAt(c % 16, c / 16, 0, 0, 2, 2), nullptr);
    EXPECT_EQ(cache.imageCount(), fit);
    const int lastRow = (n - 1) / 16;
    EXPECT_EQ(cache.imageAt(15, lastRow, 0, 0, 2, 2)->deviceIndependentSize(), QSizeF(t + 0.5, t + 0.5));
    cache.invalidateRect(QRectF(15 * t + 10, lastRow * t + 10, 10, 10));
    EXPECT_EQ(cache.size(), n - 1);
    EXPECT_EQ(cache.imageCount(), fit - 1);
}

TEST(InkCanvasPainterTest, TileImagesMatchThePlainPaintWhenZoomedAndPanned) {
    QList<InkStroke> strokes;
    for (int k = 0; k < 12; ++k)
        strokes.append(line(k + 1, {900.0 + k * 20, 900}, {1150.0 - k * 10, 1130}, 0,
                            k % 3 ? InkTool::pen : InkTool::highlighter, k % 3 ? 0xFF203040u : 0xFFFFEB3Bu, 4 + k));
    struct Case {
        double zoom;
        QPointF pan;
        qreal dpr = 1;
    };
    for (const Case& c : {Case{1, {-850, -850}}, Case{1.5, {-1300.25, -1290.5}}, Case{3, {-2700.5, -2700}},
                          Case{1, {-900.25, -900}, 2}, Case{1.5, {-1300, -1300}, 2}, Case{20, {-20400, -20400}}}) {
        InkTileCache cache;
        auto render = [&](InkTileCache* tiles) {
            QImage img = canvasImage(400, 400);
            img.setDevicePixelRatio(c.dpr);
            QPainter p(&img);
            p.translate(c.pan);
            p.scale(c.zoom, c.zoom);
            InkCanvasPainter{.strokes = strokes, .canvasSize = QSizeF(2048, 2048), .tileCache = tiles}.paint(
                p, QSizeF(2048, 2048));
            return img;
        };
        const QImage plain = render(nullptr);
        render(&cache);                      // records the tiles
        const QImage shown = render(&cache);  // shows them again, as images up to a zoom of 2
        EXPECT_EQ(cache.imageCount() > 0, c.zoom * c.dpr <= InkTileCache::maxImageScale) << c.zoom << " " << c.dpr;
        int differing = 0, inked = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                inked += qAlpha(plain.pixel(x, y)) > 0;
                differing += std::abs(qAlpha(plain.pixel(x, y)) - qAlpha(shown.pixel(x, y))) > 40;
            }
        EXPECT_GT(inked, 5000) << c.zoom << " " << c.dpr;
        // Tiles meet without seams and sit on the same pixels as the plain paint.
        EXPECT_LT(differing, inked / 200) << c.zoom << " " << c.dpr;
    }
}

TEST(InkCanvasPainterTest, LayeredPathCompositesOncePerLayerAndDropsUnlistedLayers) {
    QList<InkStroke> strokes{line(1, {10, 50}, {90, 50}, 1), line(2, {50, 10}, {50, 90}, 1),
                             line(3, {10, 20}, {90, 20}, 9)};
    QImage img = canvasImage(100, 100);
    QPainter p(&img);
    InkCanvasPainter{.strokes = strokes, .canvasSize = QSizeF(100, 100), .layerOrder = {1},
                     .layerOpacity = {{1, 0.5}}}
        .paint(p, QSizeF(100, 100));
    p.end();
    EXPECT_NEAR(qAlpha(img.pixel(30, 50)), 128, 2);
    EXPECT_NEAR(qAlpha(img.pixel(50, 50)), 128, 2);  // the crossing is not darker
    EXPECT_EQ(qAlpha(img.pixel(30, 20)), 0);           // layer 9 is not in the order
}

TEST(InkCanvasPainterTest, ActiveStrokeIsPaintedLastAndRepaintRules) {
    const QList<InkStroke> strokes{line(1, {10, 50}, {90, 50})};
    InkCanvasPainter a{.strokes = strokes, .canvasSize = QSizeF(100, 100)};
    InkCanvasPainter b = a;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.strokes = QList<InkStroke>(strokes.begin(), strokes.end());  // a new list with equal content
    EXPECT_TRUE(b.shouldRepaint(a));
    InkCanvasPainter c = a;
    c.layerOpacity = {{1, 0.5}};
    EXPECT_TRUE(c.shouldRepaint(a));
    c.activeStroke = line(2, {50, 10}, {50, 90}, 0, InkTool::pen, 0xFFFF0000u);
    QImage img = canvasImage(100, 100);
    QPainter p(&img);
    c.paint(p, QSizeF(100, 100));
    p.end();
    EXPECT_EQ(qRed(img.pixel(50, 50)), 255);
}

// ---- the live stroke kept between frames

// A looping scribble that crosses itself, with or without stylus pressure.
std::vector<InkPoint> scribblePoints(int n, bool pressure) {
    std::vector<InkPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double a = i * 0.09;
        InkPoint p{.x = 150 + 90 * std::cos(a) + 40 * std::cos(3.1 * a), .y = 110 + 70 * std::sin(1.3 * a)};
        if (pressure) p.pressure = 0.3 + 0.6 * std::abs(std::sin(i * 0.13));
        pts.push_back(p);
    }
    return pts;
}

struct LiveFrame {
    QImage image;
    int worst = 0;  // largest channel difference from the direct paint
};

// The frame with and without the cache, on the paper, under the view.
LiveFrame liveFrame(InkLiveStrokeCache& cache, const InkStroke& live, const QTransform& view, qreal dpr, QColor paper) {
    auto render = [&](InkLiveStrokeCache* c) {
        QImage img(int(320 * dpr), int(240 * dpr), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(paper);
        QPainter p(&img);
        p.setTransform(view);
        InkCanvasPainter{.activeStroke = live, .canvasSize = QSizeF(400, 300), .liveStrokeCache = c}.paint(
            p, QSizeF(400, 300));
        return img;
    };
    LiveFrame f{render(&cache)};
    const QImage direct = render(nullptr);
    for (int y = 0; y < direct.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(f.image.constScanLine(y));
        for (int x = 0; x < direct.width(); ++x)
            f.worst = std::max({f.worst, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
    }
    return f;
}

// Every frame of a growing stroke looks as the direct paint does: pens of several opacities, with
// and without pressure, zoomed and panned off the pixel grid, at two pixels per point, on light
// and dark paper; and the finished part is kept, not drawn again.
TEST(InkLiveStrokeCacheTest, EveryFrameOfAGrowingStrokeMatchesTheDirectPaint) {
    struct Case {
        InkTool tool;
        quint32 color;
        double width;
        bool pressure;
        double zoom;
        QPointF pan;
        qreal dpr;
        QColor paper;
    };
    const QColor dark(0x20, 0x22, 0x25);
    for (const Case& c : {Case{InkTool::pen, 0xFF202A80u, 6, false, 1, {0, 0}, 1, Qt::white},
                          Case{InkTool::pen, 0xFFEEEEEEu, 9, true, 1.37, {-31.3, -17.6}, 1, dark},
                          Case{InkTool::highlighter, 0xFFFFEB3Bu, 16, false, 0.8, {12.25, 3.5}, 2, Qt::white},
                          Case{InkTool::marker, 0x99E53935u, 5, true, 2.5, {-190.5, -120.75}, 2, dark}}) {
        InkLiveStrokeCache cache;
        const std::vector<InkPoint> all = scribblePoints(260, c.pressure);
        const QTransform view = QTransform::fromTranslate(c.pan.x(), c.pan.y()).scale(c.zoom, c.zoom);
        int worst = 0;
        for (std::size_t n = 1; n <= all.size(); n += n < 40 ? 1 : 7) {
            const InkStroke live{.id = 5, .tool = c.tool, .color = c.color, .width = c.width,
                                 .points = InkPointList(std::vector<InkPoint>(all.begin(), all.begin() + long(n)))};
            worst = std::max(worst, liveFrame(cache, live, view, c.dpr, c.paper).worst);
        }
        EXPECT_LE(worst, 2) << int(c.tool) << " zoom " << c.zoom << " dpr " << c.dpr;
        EXPECT_EQ(cache.rebuilds(), 1) << "kept from the first frame that could";
        EXPECT_GT(cache.keptSamples(), 150);
    }
}

// What the kept image was made from changes mid-stroke: the view (a pan, a zoom), points a
// filter moved, another colour or width, a new stroke. Each frame still matches the direct paint.
TEST(InkLiveStrokeCacheTest, ChangesMidStrokeStartTheImageAgain) {
    InkLiveStrokeCache cache;
    std::vector<InkPoint> all = scribblePoints(200, true);
    InkStroke live{.id = 9, .tool = InkTool::pen, .color = 0xFF102030u, .width = 7};
    auto upTo = [&](std::size_t n) { return InkPointList(std::vector<InkPoint>(all.begin(), all.begin() + long(n))); };
    QTransform view = QTransform::fromTranslate(3.5, 2.25);
    auto frame = [&] { return liveFrame(cache, live, view, 1, Qt::white).worst; };
    live.points = upTo(120);
    EXPECT_LE(frame(), 2);
    EXPECT_EQ(cache.rebuilds(), 1);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes{
        {"pan", [&] { view = QTransform::fromTranslate(-20.5, 7.75); }},
        {"zoom", [&] { view = QTransform::fromTranslate(-20.5, 7.75).scale(1.6, 1.6); }},
        {"moved points",
         [&] {
             all[30].x += 4;  // long since final: a filter that revises what it gave
             live.points = upTo(140);
         }},
        {"colour", [&] { live.color = 0xFF00AA00u; }},
        {"width", [&] { live.width = 11; }},
        {"new stroke", [&] { live.id = 10; }},
    };
    int expected = 1;
    for (const Change& change : changes) {
        change.apply();
        EXPECT_LE(frame(), 2) << change.what;
        EXPECT_EQ(cache.rebuilds(), ++expected) << change.what;
        live.points = upTo(170);  // and growing on from there keeps the new image
        EXPECT_LE(frame(), 2) << change.what;
        EXPECT_EQ(cache.rebuilds(), expected) << change.what;
        live.points = upTo(120);
        frame();
        ++expected;  // shorter than what is kept: begun again
    }
    // No stroke: the images go.
    QImage img = canvasImage(100, 100);
    QPainter p(&img);
    InkCanvasPainter{.canvasSize = QSizeF(100, 100), .liveStrokeCache = &cache}.paint(p, QSizeF(100, 100));
    EXPECT_EQ(cache.keptSamples(), 0);
}

// ---- raster export

InkCanvasAttrs attrsOf(double w, double h, const char* paper = "line") {
    InkCanvasAttrs a;
    a.width = w;
    a.height = h;
    a.paperStyle = QString::fromLatin1(paper);
    a.lineColorHex = QStringLiteral("#FF0000FF");
    return a;
}

QImage decoded(const QByteArray& bytes) {
    QImage img;
    img.loadFromData(bytes);
    return img;
}

TEST(InkRasterExporterTest, PngWithAndWithoutPaper) {
    const InkRasterExporter::Input input{.attrs = attrsOf(200, 120), .strokes = {line(1, {20, 60}, {180, 60})}};
    const QImage transparent = decoded(InkRasterExporter::exportToPng(input));
    ASSERT_EQ(transparent.size(), QSize(200, 120));
    EXPECT_EQ(qAlpha(transparent.pixel(5, 28)), 0);  // no paper, no rows
    EXPECT_GT(qAlpha(transparent.pixel(100, 60)), 200);
    const QImage onPaper = decoded(InkRasterExporter::exportToPng(input, false));
    EXPECT_EQ(qAlpha(onPaper.pixel(5, 5)), 255);
    EXPECT_GT(qBlue(onPaper.pixel(5, 28)), qRed(onPaper.pixel(5, 28)));  // a blue row at 28
}

// A tall picture is painted in row bands on several threads: strokes and a text box across the
// bands' edges come out as in one pass (a short drawing of the same top is painted whole).
TEST(InkRasterExporterTest, BandsPaintAsOnePass) {
    TextBoxEntity text;
    text.id = 9;
    text.bbox = {20, 230, 200, 60};
    text.text = QStringLiteral("Hello 你好");
    const QList<InkStroke> strokes = {line(1, {10, 100}, {290, 400}), line(2, {150, 250}, {160, 262}),
                                      line(3, {280, 20}, {20, 500}, 0, InkTool::pen, 0xFF2050E0u, 14)};
    for (const bool paper : {true, false}) {
        const InkRasterExporter::Input tall{.attrs = attrsOf(300, 1024), .strokes = strokes, .extraEntities = {text}};
        const InkRasterExporter::Input shortOne{.attrs = attrsOf(300, 511), .strokes = strokes, .extraEntities = {text}};
        const QImage banded = InkRasterExporter::renderImage(tall, paper);
        const QImage whole = InkRasterExporter::renderImage(shortOne, paper);
        EXPECT_EQ(banded.copy(0, 0, 300, 511), whole) << "paper " << paper;
        EXPECT_GT(qAlpha(banded.pixel(155, 256)), 200);  // the short stroke across the first edge
    }
}

TEST(InkRasterExporterTest, JpegShowsTranslucentLayersOverThePaper) {
    InkCanvasAttrs attrs = attrsOf(100, 100, "blank");
    attrs.layers = {InkLayer{.id = 1, .name = QStringLiteral("a"), .opacity = 0.5},
                    InkLayer{.id = 2, .name = QStringLiteral("b"), .visible = false}};
    const QByteArray jpg = InkRasterExporter::exportToJpg(
        {.attrs = attrs, .strokes = {line(1, {10, 50}, {90, 50}, 1, InkTool::pen, 0xFF000000u, 10),
                                     line(2, {50, 10}, {50, 40}, 2, InkTool::pen, 0xFF000000u, 10)}});
    ASSERT_TRUE(jpg.startsWith("\xFF\xD8"));
    const QImage img = decoded(jpg);
    EXPECT_NEAR(qGray(img.pixel(30, 50)), 128, 12);  // black at half opacity on white
    EXPECT_GT(qGray(img.pixel(50, 25)), 240);        // the hidden layer is left out
}

Decoration note(const char* id, const char* colour, double dx, double dy, qint64 z, double rotation = 0) {
    Decoration d;
    d.id = QString::fromLatin1(id);
    d.kind = DecorationKind::stickyNote;
    d.anchor.dx = dx;
    d.anchor.dy = dy;
    d.transform = DecorationTransform(0.25, rotation, z);  // 30 x 30
    d.extras = json::Object{{"bg_color", colour}};
    return d;
}

TEST(InkRasterExporterTest, DecorationsInZOrder) {
    const InkRasterExporter::Input input{
        .attrs = attrsOf(100, 100, "blank"),
        .decorations = {note("green", "#00FF00", 10, 10, 2), note("red", "#FF0000", 20, 20, 1),
                        note("blue", "#0000FF", 60, 60, 0)}};
    const QImage img = decoded(InkRasterExporter::exportToPng(input));
    EXPECT_EQ(img.pixelColor(30, 30), QColor(Qt::green));  // z 2 over z 1, though listed first
    EXPECT_EQ(img.pixelColor(45, 45), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(75, 75), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(5, 5).alpha(), 0);
}

TEST(InkRasterExporterTest, DecorationsTurnAboutTheirCentreAndUnknownStickersShowTheirPlaceholder) {
    Decoration tape;
    tape.id = QStringLiteral("tape");
    tape.kind = DecorationKind::tape;
    tape.anchor.dx = 3.2;  // 93.6 x 19.8, centred on (50, 50)
    tape.anchor.dy = 40.1;
    tape.transform = DecorationTransform(1, std::numbers::pi / 2);
    tape.extras = json::Object{{"render", "tape"}, {"tape_color", "#FF000000"}};
    Decoration sticker;
    sticker.id = QStringLiteral("sticker");
    sticker.resourceId = QStringLiteral("pack-unknown");
    const InkRasterExporter::Input input{.attrs = attrsOf(100, 100, "blank"), .decorations = {tape, sticker}};
    const QImage img = decoded(InkRasterExporter::exportToPng(input));
    EXPECT_GT(img.pixelColor(50, 10).alpha(), 150);  // turned upright about its centre (tape is translucent)
    EXPECT_GT(img.pixelColor(50, 90).alpha(), 150);
    EXPECT_EQ(img.pixelColor(10, 50).alpha(), 0);  // where its ends were before turning
    // A sticker id that matches nothing shows the small placeholder square in the sticker colour.
    EXPECT_EQ(img.pixelColor(18, 18), QColor(0xE6, 0x39, 0x46));
    EXPECT_EQ(img.pixelColor(3, 3).alpha(), 0);
}

TEST(InkRasterExporterTest, RefusesSizesItCannotRender) {
    for (auto [w, h] : {std::pair{20000.0, 20000.0}, std::pair{qInf(), 100.0}, std::pair{0.2, 100.0}}) {
        try {
            InkRasterExporter::exportToPng({.attrs = attrsOf(w, h)});
            ADD_FAILURE() << w << "x" << h;
        } catch (const ArgumentError& e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
    }
    EXPECT_FALSE(InkRasterExporter::sampleArgbAt(attrsOf(0.4, 100), {1, 1}, Qt::white, {}));
}

TEST(InkRasterExporterTest, Eyedropper) {
    const QList<InkStroke> strokes{line(1, {0, 0}, {30, 0}, 0, InkTool::pen, 0xFFFF0000u, 20)};
    const InkCanvasAttrs attrs = attrsOf(100, 100, "blank");
    EXPECT_EQ(InkRasterExporter::sampleArgbAt(attrs, {-5, -5}, Qt::white, strokes), 0xFFFF0000u);
    EXPECT_EQ(InkRasterExporter::sampleArgbAt(attrs, {500, 500}, QColor(0x12, 0x34, 0x56), strokes), 0xFF123456u);
    EXPECT_EQ(InkRasterExporter::sampleArgbAt(attrs, {qQNaN(), 1}, Qt::white, strokes), 0xFFFF0000u);
}

// ---- SVG

TEST(InkSvgExporterTest, NumberFormats) {
    const std::pair<double, const char*> cases[] = {
        {2000.0, "2000"}, {2.5, "2.50"}, {12.345678, "12.35"}, {-3.0, "-3"}, {-0.5, "-0.50"}, {qQNaN(), "0"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(InkSvgExporter::formatNumber(v), QLatin1String(text)) << v;
}

TEST(InkSvgExporterTest, EmptyDrawingAndSizes) {
    EXPECT_EQ(InkSvgExporter::exportToSvg(attrsOf(2000, 1500), {}),
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="1500" viewBox="0 0 2000 1500"></svg>)");
    EXPECT_TRUE(InkSvgExporter::exportToSvg(attrsOf(2000.25, 1500), {}).contains(R"(viewBox="0 0 2000.25 1500")"));
}

TEST(InkSvgExporterTest, StrokePaths) {
    InkStroke hl{.id = 1, .tool = InkTool::highlighter, .color = 0x80FFEB3Bu, .width = 14,
                 .points = InkPointList({InkPoint{.x = 10, .y = 20}, InkPoint{.x = 30.5, .y = 40}})};
    InkStroke single = hl;
    single.points = InkPointList({InkPoint{.x = 1, .y = 1}});
    InkStroke eraser = hl;
    eraser.tool = InkTool::eraserVector;
    const QString svg = InkSvgExporter::exportToSvg(attrsOf(100, 100), {hl, single, eraser});
    EXPECT_TRUE(svg.contains(R"(<path d="M10 20 L30.50 40" stroke="#FFEB3B" stroke-width="14" fill="none" )"
                             R"(stroke-linecap="round" stroke-linejoin="round" opacity="0.45"/></svg>)"))
        << qPrintable(svg);
    EXPECT_EQ(svg.count(QStringLiteral("<path")), 1);
}

TEST(InkSvgExporterTest, LayerGroups) {
    InkCanvasAttrs attrs = attrsOf(100, 100);
    attrs.layers = {InkLayer{.id = 1, .name = QStringLiteral("A")},
                    InkLayer{.id = 2, .name = QStringLiteral("B"), .opacity = 0.5}};
    const QList<InkStroke> strokes{line(20, {0, 0}, {7, 7}, 2), line(10, {0, 0}, {13, 13}, 1),
                                   line(30, {0, 0}, {17, 17}, 7)};
    const QString grouped = InkSvgExporter::exportToSvg(attrs, strokes);
    const auto a = grouped.indexOf(QStringLiteral("L13 13")), g = grouped.indexOf(QStringLiteral("<g opacity=\"0.50\">"));
    const auto b = grouped.indexOf(QStringLiteral("L7 7"));
    EXPECT_TRUE(a >= 0 && a < g && g < b) << qPrintable(grouped);
    EXPECT_FALSE(grouped.contains(QStringLiteral("L17 17")));  // no such layer in a grouped document
    attrs.layers[1].visible = false;
    EXPECT_FALSE(InkSvgExporter::exportToSvg(attrs, strokes).contains(QStringLiteral("L7 7")));
    attrs.layers[1].opacity = 1;  // all opaque, B hidden: flat, list order, unknown layer dropped
    const QString flat = InkSvgExporter::exportToSvg(attrs, strokes);
    EXPECT_FALSE(flat.contains(QStringLiteral("<g")));
    EXPECT_FALSE(flat.contains(QStringLiteral("L17 17")));
    attrs.layers[1].visible = true;
    EXPECT_TRUE(InkSvgExporter::exportToSvg(attrs, strokes).contains(QStringLiteral("L17 17")));
}

}  // namespace
}  // namespace skerrow
