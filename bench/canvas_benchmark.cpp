// The interactive whiteboard offscreen: one pan frame of a 200-node, 300-edge
// board (a drag step plus the repaint it asks for, the minimap included), hover moves
// over empty canvas, which must request no repaint (counted as "rebuilds"), and the
// board's PNG export at pixel ratio 2.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "config/s.h"
#include "utils/seeded_random.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <cstdio>
#include <cstring>

using namespace skerrow;

namespace {

constexpr const char* kUsage =
    "usage: canvas_benchmark [Google Benchmark flags]\n"
    "Paints the whiteboard offscreen: BM_PanFrame/0,1,2 (one pan step and its repaint of a\n"
    "200-node, 300-edge board with its minimap; /1 with the selection toolbar shown, /2 with\n"
    "the edge panel, /3 without the minimap for comparison, /4 with 40 decorations and one selected),\n"
    "BM_HoverOverEmptyCanvas (rebuilds per move: 0 expected) and BM_ExportPng/2/0 and /2/1 (the whole\n"
    "board as PNG at pixel ratio 2, off-screen; /1 with 40 decorations) and BM_RenderPicture (the same\n"
    "picture without its encoding).\n";

CanvasData bigBoard() {
    SeededRandom random(11);
    CanvasData d;
    const QStringList types{"text", "text", "text", "group", "note_ref"};
    for (int i = 0; i < 200; ++i) {
        CanvasNode n;
        n.id = QStringLiteral("n%1").arg(i);
        n.type = types[i % types.size()];
        n.x = (i % 20) * 180 + random.nextDouble() * 20;
        n.y = (i / 20) * 120 + random.nextDouble() * 20;
        n.width = 140;
        n.height = 60;
        n.text = QStringLiteral("Card %1 with a few words").arg(i);
        d.nodes.append(n);
    }
    for (int i = 0; i < 300; ++i) {
        CanvasEdge e;
        e.id = QStringLiteral("e%1").arg(i);
        e.fromNode = QStringLiteral("n%1").arg(i % 200);
        e.toNode = QStringLiteral("n%1").arg((i * 7 + 1) % 200);
        d.edges.append(e);
    }
    return d;
}

// Stickers, tape and sticky notes spread over the board, as a decorated board carries them.
void decorate(CanvasData& d, int count) {
    const char* const stickers[] = {"star", "heart", "idea", "pin"};
    for (int i = 0; i < count; ++i) {
        Decoration x;
        x.id = QStringLiteral("cdeco-%1").arg(i);
        x.anchor = DecorationAnchor{std::nullopt, AnchorRelation::free, (i % 10) * 350.0 + 60, (i / 10) * 300.0 + 40};
        if (i % 5 == 4) {
            x.kind = DecorationKind::stickyNote;
            x.resourceId = QStringLiteral("sticky-note-yellow");
            x.extras = json::Object{{"bg_color", "#FFEB3B"}, {"text", "A note"}};
        } else if (i % 5 == 3) {
            x.kind = DecorationKind::tape;
            x.resourceId = QStringLiteral("tape");
            x.extras = json::Object{{"render", "tape"}};
        } else {
            x.resourceId = QString::fromLatin1(stickers[i % 4]);
        }
        x.transform = DecorationTransform(1 + (i % 3) * 0.5, (i % 7) * 0.2, i, 0.85);
        d.decorations.append(x);
    }
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// range(0): 0 nothing selected, 1 two nodes selected (the selection toolbar shows),
// 2 one edge selected (the edge panel shows), 3 nothing selected and the minimap hidden,
// 4 40 decorations on the board, one selected (its handles and toolbar show).
void BM_PanFrame(benchmark::State& state) {
    CanvasData board = bigBoard();
    if (state.range(0) == 4) decorate(board, 40);
    InfiniteCanvasConfig config;
    config.onChanged = [](CanvasData&) {};
    InfiniteCanvasWidget widget(&board, config);
    widget.resize(1400, 900);
    widget.show();  // shown, so the minimap is there and painted with each frame
    widget.fitToView();
    QApplication::processEvents();
    if (state.range(0) == 3) widget.setExporting(true);
    if (state.range(0) == 1) widget.setSelectedNodes({QStringLiteral("n21"), QStringLiteral("n22")});
    if (state.range(0) == 2) widget.setSelectedEdges({QStringLiteral("e5")});
    if (state.range(0) == 4) widget.setSelectedDecorations({QStringLiteral("cdeco-12")});
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPointF at(1390, 890);  // a corner outside every node: the drag pans
    sendMouse(&widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    double step = 2;
    for (auto _ : state) {
        at.rx() += step;
        step = -step;
        sendMouse(&widget, QEvent::MouseMove, at, Qt::LeftButton);
        widget.render(&frame);
    }
    sendMouse(&widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
    state.counters["minimap"] = widget.minimap() ? 1 : 0;
}
BENCHMARK(BM_PanFrame)->Arg(0)->Arg(3)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_HoverOverEmptyCanvas(benchmark::State& state) {
    CanvasData board = bigBoard();
    InfiniteCanvasWidget widget(&board, InfiniteCanvasConfig{});
    widget.resize(1400, 900);
    widget.fitToView();
    const int before = widget.revision();
    int moves = 0;
    for (auto _ : state) {
        sendMouse(&widget, QEvent::MouseMove, QPointF(1390 - moves % 5, 890), Qt::NoButton);
        ++moves;
    }
    // The first move may clear a hover left from the fit; every other one must change nothing.
    state.counters["rebuilds"] = std::max(0, widget.revision() - before - 1);
    state.counters["moves"] = moves;
}
BENCHMARK(BM_HoverOverEmptyCanvas);

void BM_ExportPng(benchmark::State& state) {
    CanvasData board = bigBoard();
    if (state.range(1) == 1) decorate(board, 40);
    InfiniteCanvasWidget widget(&board, InfiniteCanvasConfig{});
    widget.resize(1400, 900);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray png = widget.exportToPng(state.range(0));
        bytes = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["png_kib"] = double(bytes) / 1024;
}
BENCHMARK(BM_ExportPng)->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMillisecond);

// The picture alone, without the PNG encoding.
void BM_RenderPicture(benchmark::State& state) {
    CanvasData board = bigBoard();
    InfiniteCanvasWidget widget(&board, InfiniteCanvasConfig{});
    widget.resize(1400, 900);
    for (auto _ : state) {
        const QImage image = widget.renderPicture(2);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScopedLocalization locale("en");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
