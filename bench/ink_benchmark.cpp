// Ink model and input: blob encode and decode of a large drawing, One Euro
// filtering and stroke capture per sample.
//
//   ink_benchmark [--benchmark_filter=REGEX] [--benchmark_repetitions=N]

#include "core/ink_canvas/ink_stroke_collector.h"
#include "core/ink_canvas/one_euro_filter.h"
#include "models/ink_canvas/ink_entity_codec.h"
#include "utils/seeded_random.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace skerrow;

constexpr int kStrokes = 10000;
constexpr int kPoints = 200;

// 10,000 strokes of 200 points with pressure and time, as a stylus draws them.
const QList<InkEntity>& bigDrawing() {
    static const QList<InkEntity> drawing = [] {
        SeededRandom rng(42);
        QList<InkEntity> list;
        list.reserve(kStrokes);
        for (int s = 0; s < kStrokes; ++s) {
            std::vector<InkPoint> points;
            points.reserve(kPoints);
            double x = rng.nextDouble() * 2000;
            double y = rng.nextDouble() * 1500;
            for (int p = 0; p < kPoints; ++p) {
                x += rng.nextDouble() * 4 - 2;
                y += rng.nextDouble() * 4 - 2;
                points.push_back(InkPoint{x, y, rng.nextDouble(), std::nullopt, std::nullopt, qint64(p) * 8000});
            }
            list.append(StrokeEntity{s + 1, 0, 0xFF111111u, InkTool::pen, 2.5, InkPointList(std::move(points)), false});
        }
        return list;
    }();
    return drawing;
}

void BM_EncodeBlob(benchmark::State& state) {
    const QList<InkEntity>& drawing = bigDrawing();
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray blob = encodeEntityBlob(drawing);
        bytes = blob.size();
        benchmark::DoNotOptimize(blob.data());
    }
    state.counters["blob_MB"] = double(bytes) / (1 << 20);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_EncodeBlob)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeBlob(benchmark::State& state) {
    const QByteArray blob = encodeEntityBlob(bigDrawing());
    for (auto _ : state) {
        QList<InkEntity> entities = decodeEntityBlob(blob);
        benchmark::DoNotOptimize(entities.data());
    }
    state.SetBytesProcessed(state.iterations() * blob.size());
}
BENCHMARK(BM_DecodeBlob)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OneEuroFilterPerSample(benchmark::State& state) {
    PointSmoother smoother;
    qint64 t = 0;
    double x = 0;
    for (auto _ : state) {
        t += 8000;
        x += 1.5;
        benchmark::DoNotOptimize(smoother.apply(QPointF(x, x * 0.5), t));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneEuroFilterPerSample)->Unit(benchmark::kNanosecond);

// One stroke of N mouse moves, each kept (8 ms apart), through the Qt event path, with a
// receiver that reads the stroke on every update as the live preview does.
void BM_CapturePerSample(benchmark::State& state) {
    const int samples = int(state.range(0));
    QPointingDevice mouse(QStringLiteral("bench mouse"), 1, QInputDevice::DeviceType::Mouse,
                          QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    std::vector<std::unique_ptr<QMouseEvent>> events;
    events.reserve(std::size_t(samples) + 2);
    auto make = [&](QEvent::Type type, double x, qint64 ms) {
        const QPointF pos(x, x * 0.5);
        auto e = std::make_unique<QMouseEvent>(type, pos, pos, pos, Qt::LeftButton,
                                               type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                               Qt::NoModifier, &mouse);
        e->setTimestamp(quint64(ms));
        events.push_back(std::move(e));
    };
    make(QEvent::MouseButtonPress, 0, 0);
    for (int i = 1; i <= samples; ++i) make(QEvent::MouseMove, i * 1.5, i * 8);
    make(QEvent::MouseButtonRelease, samples * 1.5 + 1, samples * 8 + 8);

    qint64 nextId = 1;
    double sink = 0;
    InkStrokeCollectorParams params;
    params.allocateId = [&] { return nextId++; };
    params.onUpdate = [&](const InkStroke& s) { sink += s.points.back().x; };
    params.onComplete = [&](const InkStroke& s) { sink += double(s.points.size()); };
    InkStrokeCollector collector(params);
    for (auto _ : state) {
        for (const auto& e : events) collector.handleEvent(*e);
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * qint64(events.size()));
}
BENCHMARK(BM_CapturePerSample)->Arg(200)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
