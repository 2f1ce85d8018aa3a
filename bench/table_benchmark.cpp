// Table formula values: one pass over a 200 x 50 table whose every cell is a formula, with a
// running balance column (each row adds interest on the row above and a deposit), and the
// 30 rows of one visible window of it. The pass shares a memo of referenced formulas; the
// same pass without it shows what the memo saves. The paint case draws the visible cells of
// that table in its widget with every mark: header row, zebra stripes, a rectangle selection, a
// merged region, a cell being edited with its formula's references tinted. A 200 x 50 paste
// done as one edit. And tables of 60 x 60 and 200 x 200 whose every cell sums the whole table:
// the UI thread's time from a new node to its first paint, and the time until every value is
// known (the rest computed on the worker).

#include "core/editor/blocks/table_node.h"
#include "core/editor/model/composer.h"
#include "core/editor/model/document.h"
#include "core/editor/model/editor.h"
#include "core/table/table_formula_evaluator.h"
#include "core/table/table_metadata.h"
#include "core/table/table_requests.h"
#include "core/table/table_text.h"
#include "widgets/table/table_block_widget.h"
#include "widgets/table/table_cell_painter.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QTimer>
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

namespace {

std::shared_ptr<const QVTableNode> formulaNode() {
    QVTableNode::Rows rows(kRows, std::vector<kit::AttributedText>(kCols));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) rows[std::size_t(r)][std::size_t(c)] = kit::AttributedText(table()[std::size_t(r)][std::size_t(c)]);
    rows[0][0] = kit::AttributedText(QStringLiteral("Deposit"));
    rows[3][5] = kit::AttributedText(QStringLiteral("[x] checked"));
    rows[4][5] = kit::AttributedText(QStringLiteral("`code` and **bold**"));
    QVariantMap meta;
    meta[key::mergedCells] = QVariantList{QVariantMap{{"startRow", 5}, {"startCol", 1}, {"endRow", 6}, {"endCol", 2}}};
    return QVTableNode::create(QStringLiteral("bench"), std::move(rows), {}, meta);
}

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
    QApplication::sendEvent(w, &e);
}

struct PaintRig {
    QWidget viewport;
    rich::TableBlockWidget* widget = new rich::TableBlockWidget(&viewport);
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    PaintRig() {
        auto env = std::make_shared<rich::NoteBlockEnvironment>();
        env->fontSize = 15;
        viewport.resize(1920, 1080);
        widget->setEnvironment(env, nullptr);
        widget->setNode(formulaNode());
        widget->resize(1920, widget->heightForWidth(1920));
        // A rectangle dragged out, then a formula cell edited: its references tinted.
        sendMouse(widget, QEvent::MouseButtonPress, widget->cellRect(2, 1).center(), Qt::LeftButton);
        sendMouse(widget, QEvent::MouseMove, widget->cellRect(9, 4).center(), Qt::LeftButton);
        sendMouse(widget, QEvent::MouseButtonRelease, widget->cellRect(9, 4).center(), Qt::NoButton);
        widget->beginCellEdit(12, 3, false);
    }
    void paint() {
        target.fill(Qt::white);
        QPainter p(&target);
        widget->render(&p, QPoint(), QRegion(0, 0, 1920, 1080));
    }
};

}  // namespace

static void BM_PaintVisibleCells(benchmark::State& state) {
    PaintRig rig;
    rig.paint();  // the first paint lays every shown text out
    for (auto _ : state) rig.paint();
    const auto rows = rig.widget->lastPaintedRows();
    state.counters["rows"] = rows.second - rows.first + 1;
    int cells = 0;
    for (int r = rows.first; r <= rows.second; ++r)
        for (int c = 0; c < kCols; ++c) cells += rig.widget->cellRect(r, c).intersects(QRectF(0, 0, 1920, 1080)) ? 1 : 0;
    state.counters["cells"] = cells;
    state.counters["references"] = double(rig.widget->formulaReferences().size());
}
BENCHMARK(BM_PaintVisibleCells)->Unit(benchmark::kMillisecond);

static void BM_PaintVisibleCellsFirstTime(benchmark::State& state) {
    // After an edit: a new node, every text laid out again.
    PaintRig rig;
    const auto node = formulaNode();
    for (auto _ : state) {
        state.PauseTiming();
        rig.widget->setNode(node->copyWith());
        state.ResumeTiming();
        rig.paint();
    }
}
BENCHMARK(BM_PaintVisibleCellsFirstTime)->Unit(benchmark::kMillisecond);
// A 200 x 50 block of tab-separated text pasted into the first cell of a 2 x 2 table: read,
// grown and written as one edit of the editor (the request for many cells).
namespace {

QString pastedBlock() {
    QString text;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            if (c > 0) text += QLatin1Char('\t');
            text += QStringLiteral("r%1c%2").arg(r).arg(c);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace

static void BM_Paste200x50AsOneEdit(benchmark::State& state) {
    static const QString text = pastedBlock();
    for (auto _ : state) {
        state.PauseTiming();
        const auto start = QVTableNode::empty(QStringLiteral("t"), 2, 2);
        kit::Document document({start});
        kit::Composer composer;
        kit::Editor editor(document, composer);
        editor.addRequestHandler([](const kit::EditRequest& r, const kit::EditContext&) { return tableRequestCommand(r); });
        state.ResumeTiming();
        const auto* shown = dynamic_cast<const QVTableNode*>(document.nodeById(QStringLiteral("t")).get());
        const std::optional<CellsUpdate> update = pasteUpdate(*shown, 0, 0, text);
        editor.execute(kit::EditRequest(std::static_pointer_cast<const TableEditRequest>(
            std::make_shared<const QVUpdateTableCellsRequest>(QStringLiteral("t"), *update))));
        benchmark::DoNotOptimize(document.nodeById(QStringLiteral("t")));
        state.PauseTiming();
        const auto* pasted = dynamic_cast<const QVTableNode*>(document.nodeById(QStringLiteral("t")).get());
        if (!pasted || pasted->rowCount() != kRows || pasted->colCount() != kCols) state.SkipWithError("the paste did not land");
        state.ResumeTiming();
    }
    state.counters["cells"] = kRows * kCols;
}
BENCHMARK(BM_Paste200x50AsOneEdit)->Unit(benchmark::kMillisecond);

// ---- whole-table sums ----
namespace {

std::shared_ptr<const QVTableNode> wholeTableSums(int side) {
    const QString sum = "=SUM(A1:" + TableFormulaEvaluator::columnLabel(side - 1) + QString::number(side) + ")";
    const kit::AttributedText formula(sum);
    QVTableNode::Rows rows(std::size_t(side), std::vector<kit::AttributedText>(std::size_t(side), formula));
    for (int r = 0; r < side; ++r) rows[std::size_t(r)][0] = kit::AttributedText(QString::number(r + 1));
    return QVTableNode::create(QStringLiteral("sums"), std::move(rows));
}

struct SumsRig {
    QWidget viewport;
    rich::TableBlockWidget* widget = new rich::TableBlockWidget(&viewport);
    QImage target{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    SumsRig() {
        auto env = std::make_shared<rich::NoteBlockEnvironment>();
        env->fontSize = 15;
        viewport.resize(1920, 1080);
        widget->setEnvironment(env, nullptr);
    }
    void paint() {
        target.fill(Qt::white);
        QPainter p(&target);
        widget->render(&p, QPoint(), QRegion(0, 0, 1920, 1080));
    }
    // Waits for the worker's values, if the UI thread left any; false when they never came.
    bool waitForValues() {
        if (!widget->formulasPending()) return true;
        QEventLoop loop;
        QObject::connect(widget, &rich::TableBlockWidget::formulasFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        return !widget->formulasPending();
    }
};

}  // namespace

// The UI thread: a new node of whole-table sums, laid out and painted once.
static void BM_WholeTableSumsFirstPaint(benchmark::State& state) {
    const int side = int(state.range(0));
    SumsRig rig;
    const auto node = wholeTableSums(side);
    bool pending = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = node->copyWith();
        state.ResumeTiming();
        rig.widget->setNode(fresh);
        rig.widget->resize(1920, rig.widget->heightForWidth(1920));
        rig.paint();
        state.PauseTiming();
        pending = rig.widget->formulasPending();
        if (!rig.waitForValues()) state.SkipWithError("the worker's values never came");
        state.ResumeTiming();
    }
    state.counters["cells"] = side * side;
    state.counters["pendingAtPaint"] = pending ? 1 : 0;
}
BENCHMARK(BM_WholeTableSumsFirstPaint)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

// From a new node to every value known: the first paint and then the worker, if it ran.
static void BM_WholeTableSumsFullValues(benchmark::State& state) {
    const int side = int(state.range(0));
    SumsRig rig;
    const auto node = wholeTableSums(side);
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = node->copyWith();
        state.ResumeTiming();
        rig.widget->setNode(fresh);
        rig.widget->resize(1920, rig.widget->heightForWidth(1920));
        rig.paint();
        if (!rig.waitForValues()) state.SkipWithError("the worker's values never came");
        benchmark::DoNotOptimize(rig.widget->shownText(side - 1, side - 1));
    }
    state.counters["cells"] = side * side;
}
BENCHMARK(BM_WholeTableSumsFullValues)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

// One pass over every cell without a budget (what the worker does), and its steps.
static void BM_WholeTableSumsPass(benchmark::State& state) {
    const int side = int(state.range(0));
    const auto node = wholeTableSums(side);
    qint64 steps = 0;
    for (auto _ : state) {
        FormulaPass pass([&node](int r, int c) { return node->cellAt(r, c).text(); }, side, side);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) benchmark::DoNotOptimize(pass.cellValue(r, c));
        steps = pass.steps();
    }
    state.counters["cells"] = side * side;
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_WholeTableSumsPass)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        std::fprintf(stderr, "table_benchmark: unknown option %s (see --help)\n", argv[1]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
