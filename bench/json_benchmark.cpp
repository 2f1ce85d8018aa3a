// Parsing and writing a large object through the ordered JSON layer.
#include "utils/json.h"

#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {
json::Object bigObject(int members) {
    json::Object o;
    for (int i = 0; i < members; ++i) {
        json::Object rec;
        rec["id"] = json::str(QStringLiteral("note-%1").arg(i));
        rec["title"] = json::str(QStringLiteral("Title \"%1\" 标题").arg(i));
        rec["updated"] = std::int64_t(1'700'000'000'000) + i;
        rec["zoom"] = 1.25;
        o[std::to_string(i)] = std::move(rec);
    }
    return o;
}
}  // namespace

static void BM_WriteObject(benchmark::State& state) {
    const json::Object o = bigObject(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(json::writeUtf8(o));
}
BENCHMARK(BM_WriteObject)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_ParseObject(benchmark::State& state) {
    const QByteArray text = json::writeUtf8(bigObject(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(json::parseUtf8(text));
}
BENCHMARK(BM_ParseObject)->Arg(20000)->Unit(benchmark::kMillisecond);

// A flag the benchmark library does not know ends the tool with code 2, as the other tools do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
