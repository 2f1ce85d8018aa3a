// The line diff of the history viewer: texts of N lines with 10 % of the lines changed (half
// into new lines, half into empty lines that also occur elsewhere), and two unrelated texts
// over four distinct lines, where the search has to go through many edits.
#include "core/history/diff_utils.h"

#include <QRandomGenerator>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {

std::pair<QString, QString> tenPercentChanged(int lines) {
    QStringList oldLines, newLines;
    int changed = 0;
    for (int i = 0; i < lines; ++i) {
        const QString line = i % 7 == 0 ? QString() : QStringLiteral("line %1 of a note with some words in it").arg(i);
        oldLines << line;
        if (i % 10 == 3 && !line.isEmpty())
            newLines << (changed++ % 2 == 0 ? QStringLiteral("changed %1").arg(i) : QString());
        else
            newLines << line;
    }
    return {oldLines.join(QLatin1Char('\n')), newLines.join(QLatin1Char('\n'))};
}

QString randomText(QRandomGenerator& rng, int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i) out << QString::number(rng.bounded(4));
    return out.join(QLatin1Char('\n'));
}

}  // namespace

static void BM_DiffTenPercentChanged(benchmark::State& state) {
    const auto [a, b] = tenPercentChanged(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(computeLcsDiff(a, b));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiffTenPercentChanged)->Arg(1000)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

static void BM_DiffUnrelated(benchmark::State& state) {
    QRandomGenerator rng(1);
    const QString a = randomText(rng, int(state.range(0))), b = randomText(rng, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(computeLcsDiff(a, b));
}
BENCHMARK(BM_DiffUnrelated)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A flag the benchmark library does not know ends the tool with code 2, as the other tools do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
