// Painting, recognition, fill and export of ink drawings: the live outline, tile
// recording, a pan over a large tiled drawing, shape recognition, the fill tool
// and PNG export.

#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_entity_painters.h"
#include "core/ink_canvas/ink_fill_region.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "core/ink_canvas/ink_shape_recognizer.h"
#include "utils/seeded_random.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace skerrow;

namespace {

// A wandering stroke of n points in a box.
InkStroke scribble(qint64 id, int n, QRectF box, SeededRandom& random, double width = 3) {
    std::vector<InkPoint> pts;
    double x = box.left() + random.nextDouble() * box.width(), y = box.top() + random.nextDouble() * box.height();
    double heading = random.nextDouble() * 2 * std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        heading += (random.nextDouble() - 0.5) * 0.6;
        x = std::clamp(x + 3 * std::cos(heading), box.left(), box.right());
        y = std::clamp(y + 3 * std::sin(heading), box.top(), box.bottom());
        pts.push_back({.x = x, .y = y, .pressure = 0.4 + 0.4 * random.nextDouble()});
    }
    return InkStroke{.id = id, .width = width, .points = InkPointList(std::move(pts))};
}

QList<InkStroke> drawing(int count, int points, QRectF box) {
    SeededRandom random(7);
    QList<InkStroke> out;
    for (int i = 0; i < count; ++i) {
        const QPointF at(box.left() + random.nextDouble() * (box.width() - 200),
                         box.top() + random.nextDouble() * (box.height() - 200));
        out.append(scribble(i + 1, points, QRectF(at, QSizeF(200, 200)), random));
    }
    return out;
}

void BM_LiveOutline2000Points(benchmark::State& state) {
    SeededRandom random(1);
    const InkStroke s = scribble(1, 2000, QRectF(0, 0, 1000, 1000), random);
    for (auto _ : state) benchmark::DoNotOptimize(strokeOutlinePath(s, false));
}
BENCHMARK(BM_LiveOutline2000Points)->Unit(benchmark::kMicrosecond);

void BM_RecordTile500Strokes(benchmark::State& state) {
    const QList<InkStroke> strokes = drawing(500, 60, QRectF(0, 0, 1024, 1024));
    QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        InkTileCache cache;  // empty: the tile is recorded
        QPainter p(&target);
        InkCanvasPainter{.strokes = strokes, .canvasSize = QSizeF(1024, 1024), .tileCache = &cache}.paint(
            p, QSizeF(1024, 1024));
    }
}
BENCHMARK(BM_RecordTile500Strokes)->Unit(benchmark::kMillisecond);

// One frame of a pan: a 1280 x 800 view moving by whole device pixels (37 right, 19 down, as
// a drag does) over a 4096 x 4096 drawing of 5,000 strokes at a zoom of range(0) / 100. The
// tiles are recorded and turned into images (whole tiles up to a zoom of 2, pieces above) by
// one untimed sweep first, as they are while the drawing is first looked at.
void BM_PanFrame4096With5000Strokes(benchmark::State& state) {
    const QList<InkStroke> strokes = drawing(5000, 60, QRectF(0, 0, 4096, 4096));
    const double zoom = double(state.range(0)) / 100;
    InkTileCache cache;
    QImage view(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const int spanX = int(4096 * zoom) - 1280, spanY = int(4096 * zoom) - 800;
    int dx = 0, dy = 0;
    auto frame = [&] {
        dx = (dx + 37) % spanX;
        dy = (dy + 19) % spanY;
        view.fill(Qt::white);
        QPainter p(&view);
        p.translate(-dx, -dy);
        p.scale(zoom, zoom);
        InkCanvasPainter{.strokes = strokes, .canvasSize = QSizeF(4096, 4096),
                         .viewport = QRectF(dx / zoom, dy / zoom, 1280 / zoom, 800 / zoom), .tileCache = &cache}
            .paint(p, QSizeF(4096, 4096));
    };
    for (int k = 0; k < 2 * std::max(spanX / 37, spanY / 19) + 2; ++k) frame();
    for (auto _ : state) frame();
}
BENCHMARK(BM_PanFrame4096With5000Strokes)->Arg(100)->Arg(150)->Arg(200)->Arg(300)->Unit(benchmark::kMillisecond);

InkStroke ring(QPointF c, double rx, double ry) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 2000; ++i) {
        const double a = 2 * std::numbers::pi * i / 2000;
        pts.push_back({.x = c.x() + rx * std::cos(a), .y = c.y() + ry * std::sin(a)});
    }
    return InkStroke{.id = 1, .width = 3, .points = InkPointList(std::move(pts))};
}

// A closed ring filling a 2000 x 1500 grid, tapped in its middle.
void BM_Fill2000x1500(benchmark::State& state) {
    const QList<InkStroke> strokes{ring({1000, 750}, 970, 720)};
    for (auto _ : state) benchmark::DoNotOptimize(detectFillRegion(strokes, {1000, 750}));
}
BENCHMARK(BM_Fill2000x1500)->Unit(benchmark::kMillisecond);

// Close to the 6 million cell limit (2800 x 2140 with the margins).
void BM_Fill6MillionCells(benchmark::State& state) {
    const QList<InkStroke> strokes{ring({1400, 1070}, 1370, 1040)};
    for (auto _ : state) benchmark::DoNotOptimize(detectFillRegion(strokes, {1400, 1070}));
}
BENCHMARK(BM_Fill6MillionCells)->Unit(benchmark::kMillisecond);

void BM_RecognizeShape1000Points(benchmark::State& state) {
    InkStroke circle = ring({300, 300}, 200, 190);
    std::vector<InkPoint> pts(circle.points.begin(), circle.points.begin() + 1000);
    pts.push_back(circle.points[1999]);
    circle.points = InkPointList(std::move(pts));
    for (auto _ : state) benchmark::DoNotOptimize(InkShapeRecognizer::recognize(circle));
}
BENCHMARK(BM_RecognizeShape1000Points)->Unit(benchmark::kMicrosecond);

void BM_Png2000x1500(benchmark::State& state) {
    InkCanvasAttrs attrs;
    attrs.paperStyle = QStringLiteral("line");
    const InkRasterExporter::Input input{.attrs = attrs, .strokes = drawing(300, 100, QRectF(0, 0, 2000, 1500))};
    for (auto _ : state) benchmark::DoNotOptimize(InkRasterExporter::exportToPng(input, false));
}
BENCHMARK(BM_Png2000x1500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
