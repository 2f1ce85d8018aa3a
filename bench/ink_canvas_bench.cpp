// The ink canvas block's speed, on the real surface offscreen: a pan over a
// large drawing (frame times), a live stroke growing to many points (every
// frame), and loading a big drawing (the longest UI-thread gap).
//
//   ink_canvas_bench [--strokes N] [--points N] [--side N] [--live-points N] [--load-strokes N]
//                    [--load-points N] [--frames N]
//   ink_canvas_bench --export [--strokes N] [--points N]
//   ink_canvas_bench [--fill] [--eyedropper] [--strokes N] [--taps N]

#include "core/ink_canvas/ink_canvas_state.h"
#include "ink_fill_measures.h"
#include "core/ink_canvas/ink_raster_exporter.h"
#include "utils/seeded_random.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

using namespace skerrow;

namespace {

struct NoStorage : InkCanvasStorage {
    QString schedule(const QString&, const std::optional<QString>& blobId, const QList<InkStroke>&,
                     const QList<InkEntity>&) override {
        return blobId.value_or(QStringLiteral("res_ink_bench"));
    }
};

InkStroke scribble(qint64 id, int n, QRectF box, SeededRandom& random) {
    std::vector<InkPoint> pts;
    double x = box.center().x(), y = box.center().y();
    double heading = random.nextDouble() * 2 * std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        heading += (random.nextDouble() - 0.5) * 0.6;
        x = std::clamp(x + 3 * std::cos(heading), box.left(), box.right());
        y = std::clamp(y + 3 * std::sin(heading), box.top(), box.bottom());
        pts.push_back({.x = x, .y = y, .pressure = 0.4 + 0.4 * random.nextDouble()});
    }
    return InkStroke{.id = id, .width = 3, .points = InkPointList(std::move(pts))};
}

QList<InkStroke> drawing(int count, int points, double side) {
    SeededRandom random(7);
    QList<InkStroke> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPointF at(random.nextDouble() * (side - 200), random.nextDouble() * (side - 200));
        out.append(scribble(i + 1, points, QRectF(at, QSizeF(200, 200)), random));
    }
    return out;
}

// One frame of the surface, painted as the screen would get it (at its device pixel ratio:
// QT_SCALE_FACTOR=2 times a screen of two device pixels per point).
void frame(InkCanvasSurface& surface) {
    static QImage target;
    const qreal dpr = surface.devicePixelRatioF();
    const QSize pixels = (QSizeF(surface.size()) * dpr).toSize();
    if (target.size() != pixels || target.devicePixelRatio() != dpr) {
        target = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(dpr);
    }
    surface.render(&target);
}

// The time between two frames: the work the surface queued after the last one (one step of
// it, as a 60 fps screen leaves room for); its duration goes to idle.
void between(std::vector<double>& idle) {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    idle.push_back(t.nsecsElapsed() / 1e6);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(std::ceil(p * v.size())) - 1)];
}

int usage(const char* error) {
    // A mistake is one line; the usage is for --help.
    if (error) {
        std::fprintf(stderr, "ink_canvas_bench: %s (see --help)\n", error);
        return 2;
    }
    std::fprintf(stdout,
                 "usage: ink_canvas_bench [--strokes N] [--points N] [--side N] [--live-points N]\n"
                 "                        [--load-strokes N] [--load-points N] [--frames N]\n"
                 "       ink_canvas_bench --export [--strokes N] [--points N]\n"
                 "       ink_canvas_bench [--fill] [--eyedropper] [--strokes N] [--taps N]\n"
                 "Times the ink canvas surface offscreen: a pan over a side x side drawing of N strokes\n"
                 "(defaults 4096, 5000 strokes of 60 points; frame p95), a live stroke growing to\n"
                 "--live-points points (default 2000; the slowest frame) and loading --load-strokes strokes\n"
                 "of --load-points points (defaults 10000 and 200; the UI thread's longest gap).\n"
                 "QT_SCALE_FACTOR=2 in the environment times a screen of two device pixels per point.\n"
                 "--export instead times Copy as PNG and the PNG export of a 2000 x 1500 drawing of\n"
                 "--strokes strokes (default 1500) of --points points: rendered and encoded on a worker,\n"
                 "the UI thread's longest gap meanwhile, and the clipboard's taking of the picture.\n"
                 "--fill and --eyedropper instead time a fill tap (2000 x 1500 among --strokes scribbles,\n"
                 "default 2000, then a ring of about 6 million cells) and the eyedropper's sample of a\n"
                 "10000 x 10000 drawing, --taps times each (default 20): the measures of ink_fill_bench.\n");
    return 0;
}

// A stored drawing of that size (built from its JSON, as a note's block is).
InkCanvasAttrs benchAttrs(double side, int count) {
    json::Object o;
    o["width"] = side;
    o["height"] = side;
    o["stroke_blob_id"] = "res_ink_bench";
    o["stroke_count"] = count;
    return InkCanvasAttrs::fromJson(o);
}

std::shared_ptr<InkCanvasState> readyState(double side, QList<InkStroke> strokes, InkCanvasStorage* storage) {
    auto s = std::make_shared<InkCanvasState>(QStringLiteral("bench"), QStringLiteral("b"),
                                              benchAttrs(side, int(strokes.size())), storage);
    s->startLoad();
    s->finishLoaded(std::move(strokes), {});
    s->setEditing(true);
    return s;
}

// Runs one export on a worker while the UI thread turns; its time and the UI's longest gap.
std::pair<double, double> timedOnWorker(const InkRasterExporter::Input& in, bool transparent, QByteArray& out) {
    QElapsedTimer total;
    total.start();
    auto future = QtConcurrent::run([in, transparent] { return InkRasterExporter::exportToPng(in, transparent); });
    double gap = 0;
    QElapsedTimer turn;
    while (!future.isFinished()) {
        turn.start();
        QCoreApplication::processEvents();
        QThread::usleep(500);
        gap = std::max(gap, turn.nsecsElapsed() / 1e6);
    }
    out = future.result();
    return {total.nsecsElapsed() / 1e6, gap};
}

int runExportBench(int strokes, int points) {
    InkRasterExporter::Input in;
    in.attrs = benchAttrs(2000, strokes);
    in.attrs.height = 1500;
    SeededRandom random(11);
    for (int i = 0; i < strokes; ++i) {
        const QPointF at(random.nextDouble() * 1800, random.nextDouble() * 1300);
        in.strokes.append(scribble(i + 1, points, QRectF(at, QSizeF(200, 200)), random));
    }
    TextBoxEntity text;
    text.id = strokes + 1;
    text.bbox = {100, 100, 600, 160};
    text.text = QStringLiteral("Hello 你好");
    in.extraEntities.append(text);
    QByteArray png;
    const auto [fileMs, fileGap] = timedOnWorker(in, false, png);
    const qsizetype fileBytes = png.size();
    const auto [clipMs, clipGap] = timedOnWorker(in, true, png);
    QElapsedTimer t;
    t.start();
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);
    const double clipboardMs = t.nsecsElapsed() / 1e6;
    std::printf("export: 2000 x 1500, %d strokes of %d points and a text box: PNG file %.1f ms (%lld bytes, UI gap max"
                " %.2f ms); Copy as PNG %.1f ms (UI gap max %.2f ms) + clipboard on the UI thread %.1f ms\n",
                strokes, points, fileMs, (long long)fileBytes, fileGap, clipMs, clipGap, clipboardMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int strokes = 5000, points = 60, liveN = 2000, loadStrokes = 10000, loadPoints = 200, frames = 240;
    double side = 4096;
    bool exportMode = false, fill = false, eyedropper = false;
    bool strokesGiven = false;
    int taps = 20;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) return usage(nullptr);
        if (a == QLatin1String("--export")) {
            exportMode = true;
            continue;
        }
        if (a == QLatin1String("--fill") || a == QLatin1String("--eyedropper")) {
            (a == QLatin1String("--fill") ? fill : eyedropper) = true;
            continue;
        }
        static const QStringList known = {"--strokes", "--points", "--side", "--live-points", "--load-strokes",
                                          "--load-points", "--frames", "--taps"};
        if (!known.contains(a)) return usage(qPrintable(QStringLiteral("unknown option %1").arg(a)));
        if (i + 1 >= argc) return usage(qPrintable(QStringLiteral("%1 needs a value").arg(a)));
        bool ok = false;
        const int v = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
        if (!ok || v <= 0) return usage(qPrintable(QStringLiteral("%1 needs a positive whole number").arg(a)));
        if (a == QLatin1String("--strokes")) {
            strokes = v;
            strokesGiven = true;
        }
        else if (a == QLatin1String("--points"))
            points = v;
        else if (a == QLatin1String("--side"))
            side = std::max(256, v);
        else if (a == QLatin1String("--live-points"))
            liveN = v;
        else if (a == QLatin1String("--load-strokes"))
            loadStrokes = v;
        else if (a == QLatin1String("--load-points"))
            loadPoints = v;
        else if (a == QLatin1String("--taps"))
            taps = std::min(v, 1000);
        else
            frames = v;
    }
    if (exportMode && (fill || eyedropper)) return usage("--export does not go with --fill or --eyedropper");
    QApplication app(argc, argv);
    if (exportMode) return runExportBench(strokesGiven ? strokes : 1500, points);
    if (fill || eyedropper) {
        const int n = strokesGiven ? std::min(strokes, 200000) : 2000;
        if (fill) {
            benchInkFill(n, taps);
            benchInkBigFill(std::min(taps, 10));
        }
        if (eyedropper) benchInkEyedropper(n, taps);
        return 0;
    }
    NoStorage storage;

    // 1. Pan: one surface of 1200 x 800 over the drawing at 1:1, moved 6 px a frame.
    {
        auto state = readyState(side, drawing(strokes, points, side), &storage);
        InkCanvasSurface surface(state);
        surface.resize(1200, 800);
        surface.show();
        state->setView({});
        std::vector<double> ms, idle;
        QElapsedTimer t;
        frame(surface);  // the first frame after opening records the view's tiles
        for (int f = 0; f < 30; ++f) between(idle);
        idle.clear();
        for (int f = 0; f < frames; ++f) {
            InkViewTransform v = state->view();
            v.translation -= QPointF(6, 4);
            state->setView(v);
            t.start();
            frame(surface);
            ms.push_back(t.nsecsElapsed() / 1e6);
            between(idle);
        }
        std::printf("pan: %d strokes of %d points on %.0f x %.0f, %d frames: p50 %.2f ms, p95 %.2f ms, max %.2f ms;"
                    " work between frames p95 %.2f ms, max %.2f ms\n",
                    strokes, points, side, side, frames, percentile(ms, 0.5), percentile(ms, 0.95),
                    *std::max_element(ms.begin(), ms.end()), percentile(idle, 0.95),
                    *std::max_element(idle.begin(), idle.end()));
    }
    // 2. A live stroke growing one point a frame over the same drawing.
    {
        auto state = readyState(side, drawing(strokes, points, side), &storage);
        InkCanvasSurface surface(state);
        surface.resize(1200, 800);
        surface.show();
        frame(surface);  // tiles recorded before the stroke starts
        std::vector<double> idle;
        for (int f = 0; f < 120; ++f) between(idle);  // and the view's images made (two pixels a point take longer)
        idle.clear();
        SeededRandom random(3);
        const InkStroke full = scribble(state->allocateId(), liveN, QRectF(100, 100, 900, 600), random);
        InkPointBuffer buffer;
        std::vector<double> ms, whole;
        QElapsedTimer t;
        for (const InkPoint& p : full.points) {
            buffer.append(p);
            InkStroke live = full;
            live.points = buffer.view();
            // The sample and the repaint it asked for, into the window's backing store as the
            // screen gets it; then the whole widget painted, as after a pan or a resize.
            t.start();
            state->onStrokeUpdate(live);
            QCoreApplication::sendPostedEvents(&surface, QEvent::UpdateRequest);
            ms.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            frame(surface);
            whole.push_back(t.nsecsElapsed() / 1e6);
            between(idle);
        }
        t.start();
        state->onStrokeComplete(full);
        frame(surface);
        const double complete = t.nsecsElapsed() / 1e6;
        std::printf("live stroke: %d points, every frame (the sample and its repaint): p95 %.2f ms, max %.2f ms; the"
                    " whole surface painted meanwhile: p95 %.2f ms, max %.2f ms; completion and its frame %.2f ms;"
                    " work between frames max %.2f ms\n",
                    liveN, percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), percentile(whole, 0.95),
                    *std::max_element(whole.begin(), whole.end()), complete, *std::max_element(idle.begin(), idle.end()));
    }
    // 3. Loading: the outcome arriving on the UI thread and the first frame after it.
    {
        QList<InkStroke> big = drawing(loadStrokes, loadPoints, side);
        auto state = std::make_shared<InkCanvasState>(QStringLiteral("bench"), QStringLiteral("b"),
                                                      benchAttrs(side, loadStrokes), &storage);
        state->startLoad();
        InkCanvasSurface surface(state);
        surface.resize(1200, 800);
        surface.show();
        frame(surface);
        QElapsedTimer t;
        t.start();
        state->finishLoaded(std::move(big), {});
        const double install = t.nsecsElapsed() / 1e6;
        // Frames and the work between them until every tile in view is shown.
        QElapsedTimer whole;
        whole.start();
        std::vector<double> ms, idle;
        int loadFrames = 0;
        do {
            t.start();
            frame(surface);
            ms.push_back(t.nsecsElapsed() / 1e6);
            between(idle);
            ++loadFrames;
        } while (surface.tilesPending() && loadFrames < 1000);
        const double complete = whole.nsecsElapsed() / 1e6;
        const double longest = std::max({install, *std::max_element(ms.begin(), ms.end()),
                                         *std::max_element(idle.begin(), idle.end())});
        std::printf("load: %d strokes of %d points: installing %.2f ms, first frame %.2f ms, all in view after %d frames"
                    " (%.0f ms), frame max %.2f ms, work between frames max %.2f ms, longest gap %.2f ms\n",
                    loadStrokes, loadPoints, install, ms.front(), loadFrames, complete,
                    *std::max_element(ms.begin(), ms.end()), *std::max_element(idle.begin(), idle.end()), longest);
        // The steps of that work one by one (each one tile's recording or one image), from scratch.
        state->tileCache().clear();
        const InkCanvasPainter painter = state->painter(Qt::white);
        const InkViewTransform& v = state->view();
        const QRectF shown(v.toCanvas(QPointF(0, 0)), v.toCanvas(QPointF(surface.width(), surface.height())));
        QTransform toDevice;
        toDevice.translate(v.translation.x(), v.translation.y());
        toDevice.scale(v.scale, v.scale);
        std::vector<double> recording, imaging, measuring;
        for (bool more = true; more;) {
            const int tiles = state->tileCache().size(), images = state->tileCache().imageCount();
            t.start();
            more = painter.prepareTiles(shown, toDevice, 1.0, 1);
            const double step = t.nsecsElapsed() / 1e6;
            if (state->tileCache().size() > tiles)
                recording.push_back(step);
            else if (state->tileCache().imageCount() > images)
                imaging.push_back(step);
            else
                measuring.push_back(step);
        }
        auto longestOf = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        std::printf("tile steps in view, one at a time: %zu of measuring the strokes max %.2f ms, %zu recordings max"
                    " %.2f ms, %zu images max %.2f ms\n",
                    measuring.size(), longestOf(measuring), recording.size(), longestOf(recording), imaging.size(),
                    longestOf(imaging));
    }
    return 0;
}
