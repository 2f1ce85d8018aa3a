// The fill and eyedropper measures, shared by ink_fill_bench and ink_canvas_bench --fill
// --eyedropper so both print the same figures from the same code.

#include "ink_fill_measures.h"

#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_tool_state.h"
#include "utils/seeded_random.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

namespace skerrow {

namespace {

qint64 statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').front().toLongLong();
    return 0;
}

InkStroke scribble(qint64 id, QRectF box, SeededRandom& r, int layer = 0) {
    std::vector<InkPoint> pts;
    double x = r.uniform(box.left(), box.right()), y = r.uniform(box.top(), box.bottom());
    for (int i = 0; i < 40; ++i) {
        x = std::clamp(x + r.uniform(-6, 6), box.left(), box.right());
        y = std::clamp(y + r.uniform(-6, 6), box.top(), box.bottom());
        pts.push_back({.x = x, .y = y});
    }
    return InkStroke{.id = id, .layerId = layer, .width = 3, .points = InkPointList(std::move(pts))};
}

InkStroke ring(qint64 id, QPointF c, double radius) {
    std::vector<InkPoint> pts;
    for (int i = 0; i <= 180; ++i) {
        const double a = 2 * std::numbers::pi * i / 180;
        pts.push_back({.x = c.x() + radius * std::cos(a), .y = c.y() + radius * std::sin(a)});
    }
    return InkStroke{.id = id, .width = 4, .points = InkPointList(std::move(pts))};
}

void report(const char* what, std::vector<double> ms, qint64 rssBeforeKb) {
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, worst %.2f ms, peak memory added %.1f MB (%zu runs)\n", what, ms[ms.size() / 2], ms.back(),
                double(statusKb("VmHWM:") - rssBeforeKb) / 1024.0, ms.size());
}

}  // namespace

void benchInkFill(int strokes, int taps) {
    SeededRandom r(7);
    QList<InkStroke> list;
    for (int i = 0; i < strokes; ++i) list.append(scribble(i + 1, QRectF(0, 0, 2000, 1500), r));
    // A clear ring: its inside is free of the scribbles around it.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const InkStroke& s) { return QLineF(s.points[0].x, s.points[0].y, 1000, 750).length() < 460; }),
               list.end());
    list.append(ring(strokes + 1, {1000, 750}, 400));
    const qint64 before = statusKb("VmHWM:");
    std::vector<double> ms;
    int added = 0;
    for (int i = 0; i < taps; ++i) {
        QElapsedTimer t;
        t.start();
        const FillDetectionResult result = detectFillRegion(list, QPointF(1000 + i % 7, 750 + i % 5));
        added += inkFillOutcome(true, false, result.status).addFill ? 1 : 0;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    report("fill tap, 2000 x 1500", ms, before);
    if (added != taps) std::printf("warning: %d of %d taps filled\n", added, taps);
}

// A tap inside a ring whose searched area is just under the detector's limit of cells: the
// largest grid a fill ever works on.
void benchInkBigFill(int taps) {
    // The grid is the strokes' bounds and a margin of 24 on each side: about 5.9 million cells.
    const double side = std::floor(std::sqrt(double(kMaxFillCells))) - 60;
    QList<InkStroke> list{ring(1, {side / 2 + 20, side / 2 + 20}, side / 2 - 4)};
    const QRectF bounds = InkCanvasPainter::strokeBoundsOf(list.front());
    const qint64 before = statusKb("VmHWM:");
    std::vector<double> ms;
    int added = 0;
    FillDetectionStatus last = FillDetectionStatus::noStrokes;
    for (int i = 0; i < taps; ++i) {
        QElapsedTimer t;
        t.start();
        const FillDetectionResult result = detectFillRegion(list, bounds.center() + QPointF(i % 7, i % 5));
        last = result.status;
        added += inkFillOutcome(true, false, result.status).addFill ? 1 : 0;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    char what[96];
    std::snprintf(what, sizeof what, "fill tap, %.0f x %.0f ring (about %.1f million cells)", bounds.width(), bounds.height(),
                  (bounds.width() + 48) * (bounds.height() + 48) / 1e6);
    report(what, ms, before);
    if (added != taps)
        std::printf("warning: %d of %d taps filled (%s)\n", added, taps, qPrintable(fillDetectionStatusName(last)));
}

void benchInkEyedropper(int strokes, int taps) {
    SeededRandom r(11);
    InkRasterExporter::Input input;
    input.attrs.width = 10000;
    input.attrs.height = 10000;
    input.attrs.paperStyle = QStringLiteral("grid");
    input.attrs.layers = {InkLayer{.id = 0, .name = QStringLiteral("base")}, InkLayer{.id = 1, .name = QStringLiteral("glaze"), .opacity = 0.6}};
    for (int i = 0; i < strokes; ++i) input.strokes.append(scribble(i + 1, QRectF(0, 0, 10000, 10000), r, i % 2));
    for (int i = 0; i < 50; ++i) {
        const double x = r.uniform(0, 9000), y = r.uniform(0, 9000);
        input.extraEntities.append(ShapeFillEntity{.id = strokes + 1 + i, .layerId = i % 2, .color = 0x80FFCC00u,
                                                   .polygon = {{x, y}, {x + 800, y}, {x + 800, y + 800}, {x, y + 800}}});
    }
    const qint64 before = statusKb("VmHWM:");
    std::vector<double> ms;
    for (int i = 0; i < taps; ++i) {
        QElapsedTimer t;
        t.start();
        const std::optional<quint32> c = inkSampleShownArgbAt(input, QPointF(r.uniform(0, 10000), r.uniform(0, 10000)));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!c) std::printf("warning: no colour sampled\n");
    }
    report("eyedropper sample, 10000 x 10000", ms, before);
}

}  // namespace skerrow
