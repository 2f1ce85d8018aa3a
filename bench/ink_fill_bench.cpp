// The fill and eyedropper tools' engine on large drawings, offscreen: a fill tap's detection
// and outcome, and the eyedropper's one-pixel sample of what is shown.
//
//   ink_fill_bench [--fill] [--eyedropper] [--strokes N] [--taps N]
//
// Without --fill or --eyedropper both run. Prints one line per measure: median and worst
// milliseconds and the peak resident memory the run added.

#include "core/ink_canvas/ink_canvas_painter.h"
#include "core/ink_canvas/ink_tool_state.h"
#include "utils/seeded_random.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: ink_fill_bench [--fill] [--eyedropper] [--strokes N] [--taps N]\n"
    "  --fill          a fill tap inside a closed ring on a 2000 x 1500 drawing among N strokes,\n"
    "                  then inside a ring whose area is about 6 million cells\n"
    "  --eyedropper    samples on a 10000 x 10000 drawing with N strokes, fills and a translucent layer\n"
    "  --strokes N     background strokes (default 2000, 1..200000)\n"
    "  --taps N        taps or samples measured (default 20, 1..1000)\n";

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

void benchFill(int strokes, int taps) {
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
void benchBigFill(int taps) {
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

void benchEyedropper(int strokes, int taps) {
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

bool readCount(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool fill = false, eyedropper = false;
    int strokes = 2000, taps = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--fill") fill = true;
        else if (a == "--eyedropper") eyedropper = true;
        else if ((a == "--strokes" || a == "--taps") && i + 1 < argc) {
            if (!readCount(argv[++i], 1, a == "--strokes" ? 200000 : 1000, a == "--strokes" ? strokes : taps)) {
                std::fprintf(stderr, "ink_fill_bench: %s takes a whole number in range, not '%s'\n", a.c_str(), argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "ink_fill_bench: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (!fill && !eyedropper) fill = eyedropper = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // text and decorations need fonts
    if (fill) {
        benchFill(strokes, taps);
        benchBigFill(std::min(taps, 10));
    }
    if (eyedropper) benchEyedropper(strokes, taps);
    return 0;
}
