// The embedding index at 10,000 notes of 1,536 dims: a search on a worker over the shared
// snapshot, the same in place, related notes, a change as the calling thread feels it (the
// old snapshot answers) and the rebuilt snapshot landing from its worker, the sealed file's
// load and a flush.
#include "core/ai/embedding/embedding_store.h"
#include "utils/wait_for.h"
#include "utils/worker.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace skerrow;
using namespace skerrow::emb;

namespace {

constexpr int kRows = 10000;
constexpr int kDims = 1536;

std::vector<float> randomVector(std::mt19937& rng) {
    std::normal_distribution<float> d;
    std::vector<float> v(kDims);
    for (float& x : v) x = d(rng);
    return v;
}

EmbeddingStore::Binding binding(const QString& root) {
    EmbeddingStore::Binding b;
    b.vaultRoot = root;
    b.key = QByteArray(32, 'k');
    return b;
}

// One filled, flushed store for every benchmark.
struct Fixture {
    QTemporaryDir dir;
    EmbeddingStore store;
    std::vector<float> query;
    Fixture() {
        std::mt19937 rng(7);
        waitForTask(store.init(binding(dir.path())));
        for (int i = 0; i < kRows; ++i)
            store.put(QStringLiteral("note-%1").arg(i), randomVector(rng), QStringLiteral("m"), 1);
        query = randomVector(rng);
        waitForTask(store.flush());
    }
    static Fixture& get() {
        static Fixture f;
        return f;
    }
};

void BM_WorkerSearch(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) {
        SnapshotPtr s = waitForTask(f.store.currentSnapshot());
        auto work = [s, q = f.query] { return scoreRows(*s, q, {}, 20, 0.0); };
        QList<Hit> hits = waitForTask(runInWorker(std::move(work)));
        benchmark::DoNotOptimize(hits);
    }
}
// The 95th percentile of the repetitions, beside the median (the worker search's bound is on it).
double p95(const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(std::ceil(0.95 * double(sorted.size()))) - 1)];
}

BENCHMARK(BM_WorkerSearch)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(20)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);

void BM_CachedSearchInPlace(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) benchmark::DoNotOptimize(f.store.search(f.query, {}, 20, 0.0));
}
BENCHMARK(BM_CachedSearchInPlace)->Unit(benchmark::kMillisecond)->Repetitions(20)->ReportAggregatesOnly(true);

void BM_FindRelated(benchmark::State& state) {
    Fixture& f = Fixture::get();
    const QString id = QStringLiteral("note-42");
    waitForTask(f.store.currentSnapshot());
    for (auto _ : state) benchmark::DoNotOptimize(f.store.search(f.store.vector(id), {id}, 5, 0.55));
}
BENCHMARK(BM_FindRelated)->Unit(benchmark::kMillisecond)->Repetitions(20)->ReportAggregatesOnly(true);

// What the calling thread spends on a change and the next search's snapshot.
void BM_ChangeOnTheCallingThread(benchmark::State& state) {
    Fixture& f = Fixture::get();
    waitForTask(f.store.currentSnapshot());
    for (auto _ : state) {
        f.store.put(QStringLiteral("note-1"), f.query, QStringLiteral("m"), 1);
        benchmark::DoNotOptimize(f.store.snapshot());
        state.PauseTiming();
        waitForTask(f.store.currentSnapshot());
        state.ResumeTiming();
    }
}
// A fixed count: the untimed wait for each rebuild would otherwise be run until the tiny
// timed part adds up to the minimum time.
BENCHMARK(BM_ChangeOnTheCallingThread)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A change until its snapshot has landed from the worker.
void BM_SnapshotAfterAChange(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) {
        f.store.put(QStringLiteral("note-1"), f.query, QStringLiteral("m"), 1);
        benchmark::DoNotOptimize(waitForTask(f.store.currentSnapshot()));
    }
}
BENCHMARK(BM_SnapshotAfterAChange)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Load(benchmark::State& state) {
    Fixture& f = Fixture::get();
    waitForTask(f.store.flush());
    for (auto _ : state) {
        EmbeddingStore other;
        waitForTask(other.init(binding(f.dir.path())));
        if (other.count() != kRows) state.SkipWithError("the index did not load whole");
        state.PauseTiming();
        waitForTask(other.dispose());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Flush(benchmark::State& state) {
    Fixture& f = Fixture::get();
    for (auto _ : state) {
        f.store.put(QStringLiteral("note-2"), f.query, QStringLiteral("m"), 1);
        waitForTask(f.store.flush());
    }
}
BENCHMARK(BM_Flush)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
