// Table formula values: one pass over a 200 x 50 table whose every cell is a formula, with a
// running balance column (each row adds interest on the row above and a deposit), and the
// 30 rows of one visible window of it. The pass shares a memo of referenced formulas; the
// same pass without it shows what the memo saves.

#include "core/table/table_formula_evaluator.h"

#include <benchmark/benchmark.h>
#include <QString>
#include <cstdio>
#include <vector>

using namespace skerrow;
using namespace skerrow::table;

namespace {

constexpr int kRows = 200;
constexpr int kCols = 50;
constexpr int kWindowRows = 30;

using Grid = std::vector<std::vector<QString>>;

Grid formulaTable() {
    Grid g(kRows, std::vector<QString>(kCols));
    for (int r = 0; r < kRows; ++r) {
        const QString row = QString::number(r + 1), above = QString::number(r);
        auto& cells = g[std::size_t(r)];
        cells[0] = "=" + QString::number((r + 1) * 10) + "*1.5";  // the deposit
        for (int c = 1; c < kCols - 3; ++c) {
            const QString left = TableFormulaEvaluator::columnLabel(c - 1);
            switch (c % 4) {
                case 0:
                    cells[std::size_t(c)] = "=A" + row + "*" + QString::number(c);
                    break;
                case 1:
                    cells[std::size_t(c)] = "=ROUND(A" + row + "/7, 2)";
                    break;
                case 2:
                    cells[std::size_t(c)] = "=" + left + row + "+A" + row;
                    break;
                // A subtotal of the three columns to its left.
                default:
                    cells[std::size_t(c)] =
                        "=SUM(" + TableFormulaEvaluator::columnLabel(c - 3) + row + ":" + left + row + ")";
                    break;
            }
        }
        cells[kCols - 3] = "=MOD(A" + row + ", 7)";
        cells[kCols - 2] = r == 0 ? QStringLiteral("=0") : "=AX" + above + "*0.01";                    // interest
        cells[kCols - 1] = r == 0 ? QStringLiteral("=A1") : "=AX" + above + "+A" + row + "+AW" + row;  // balance
    }
    return g;
}

const Grid& table() {
    static const Grid g = formulaTable();
    return g;
}

CellReader reader() {
    return [](int r, int c) { return table()[std::size_t(r)][std::size_t(c)]; };
}

// Every cell's shown value, one pass, as a paint or an export makes it.
std::size_t passOver(int firstRow, int rows, bool memo, qint64* evaluations = nullptr) {
    FormulaPass pass(reader(), kRows, kCols);
    pass.setMemoEnabled(memo);
    std::size_t shown = 0;
    for (int r = firstRow; r < firstRow + rows; ++r)
        for (int c = 0; c < kCols; ++c) shown += std::size_t(pass.cellValue(r, c).value_or(QString()).size());
    if (evaluations) *evaluations = pass.referencedEvaluations();
    return shown;
}

}  // namespace

static void BM_WholeTablePass(benchmark::State& state) {
    qint64 evaluations = 0;
    for (auto _ : state) benchmark::DoNotOptimize(passOver(0, kRows, true, &evaluations));
    state.counters["cells"] = kRows * kCols;
    state.counters["evaluations"] = double(evaluations);
}
BENCHMARK(BM_WholeTablePass)->Unit(benchmark::kMillisecond);

static void BM_VisibleWindow(benchmark::State& state) {
    // The last rows: the running balance there is as deep as the depth limit lets it go.
    qint64 evaluations = 0;
    for (auto _ : state) benchmark::DoNotOptimize(passOver(kRows - kWindowRows, kWindowRows, true, &evaluations));
    state.counters["cells"] = kWindowRows * kCols;
    state.counters["evaluations"] = double(evaluations);
}
BENCHMARK(BM_VisibleWindow)->Unit(benchmark::kMillisecond);

static void BM_WholeTablePassWithoutMemo(benchmark::State& state) {
    qint64 evaluations = 0;
    for (auto _ : state) benchmark::DoNotOptimize(passOver(0, kRows, false, &evaluations));
    state.counters["evaluations"] = double(evaluations);
}
BENCHMARK(BM_WholeTablePassWithoutMemo)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "table_benchmark: unknown option %s (see --help)\n", argv[1]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
