#include "widgets/table/table_formula_values.h"

#include "core/table/table_formula_evaluator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <algorithm>
#include <vector>

namespace skerrow::rich {

namespace {

using table::FormulaPass;

quint64 cellKey(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }

bool isFormula(const QString& text) { return text.trimmed().startsWith(QLatin1Char('=')); }

}  // namespace

TableFormulaValues::TableFormulaValues(std::function<void()> finished)
    : finished_(std::move(finished)), alive_(std::make_shared<TableFormulaValues*>(this)) {}

TableFormulaValues::~TableFormulaValues() {
    if (cancel_) cancel_->store(true);
}

void TableFormulaValues::setBudget(qint64 steps, int milliseconds) {
    steps_ = steps;
    milliseconds_ = milliseconds;
    drop();
}

bool TableFormulaValues::pending(const QVTableNode* node) const {
    return node_ && node_ == node && !workerValues_ && pass_ && pass_->budgetSpent();
}

qint64 TableFormulaValues::evaluations() const { return evaluations_ + (pass_ ? pass_->referencedEvaluations() : 0); }

void TableFormulaValues::drop() {
    if (cancel_) cancel_->store(true);
    if (pass_) evaluations_ += pass_->referencedEvaluations();
    node_ = nullptr;
    pass_.reset();
    workerValues_.reset();
    cancel_.reset();
    ++generation_;
}

void TableFormulaValues::prepare(const std::shared_ptr<const QVTableNode>& node, table::RowWindow window) {
    if (!node || node_ == node.get()) return;
    drop();
    node_ = node.get();
    const std::shared_ptr<const QVTableNode> shown = node;
    const int rows = shown->rowCount(), cols = shown->colCount();
    auto pass = std::make_shared<FormulaPass>([shown](int r, int c) { return shown->cellAt(r, c).text(); }, rows, cols);
    pass->setStepBudget(steps_);
    if (milliseconds_ >= 0) pass->setDeadline(QDeadlineTimer(milliseconds_));
    pass_ = pass;
    // The rows in view first, then the others: once every value is known, reads only look up.
    // Plain cells are left to the pass to read when a formula needs them.
    auto visit = [&](int r) {
        for (int c = 0; c < cols && !pass->budgetSpent(); ++c)
            if (isFormula(shown->cellAt(r, c).text())) pass->cellResult(r, c);
    };
    for (int r = std::max(0, window.first); r <= std::min(window.last, rows - 1) && !pass->budgetSpent(); ++r) visit(r);
    for (int r = 0; r < rows && !pass->budgetSpent(); ++r) visit(r);
    if (pass->budgetSpent()) startWorker(shown);
}

std::optional<QString> TableFormulaValues::value(const std::shared_ptr<const QVTableNode>& node, table::RowWindow window,
                                                 int row, int col, bool* pending) {
    prepare(node, window);
    *pending = false;
    if (workerValues_) return workerValues_->value(cellKey(row, col));
    if (!pass_) return std::nullopt;
    // Known values are looked up; a pass whose budget is spent evaluates nothing more.
    const FormulaPass::CellResult r = pass_->cellResult(row, col);
    *pending = r.pending;
    return r.text;
}

void TableFormulaValues::startWorker(const std::shared_ptr<const QVTableNode>& shown) {
    const int rows = shown->rowCount(), cols = shown->colCount();
    // The worker reads a copy of the texts: the node is the UI thread's.
    std::vector<QString> texts;
    texts.reserve(std::size_t(rows) * std::size_t(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) texts.push_back(shown->cellAt(r, c).text());
    cancel_ = std::make_shared<std::atomic_bool>(false);
    QThreadPool::globalInstance()->start([alive = std::weak_ptr<TableFormulaValues*>(alive_), generation = generation_,
                                          cancel = cancel_, texts = std::move(texts), rows, cols]() mutable {
        FormulaPass pass([&texts, cols](int r, int c) { return texts[std::size_t(r) * std::size_t(cols) + std::size_t(c)]; },
                         rows, cols);
        pass.setCancelFlag(cancel);
        std::optional<Values> values(std::in_place);
        for (int r = 0; r < rows && values; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (!isFormula(texts[std::size_t(r) * std::size_t(cols) + std::size_t(c)])) continue;
                FormulaPass::CellResult v = pass.cellResult(r, c);
                if (v.pending) {  // cancelled: another node shows by now
                    values.reset();
                    break;
                }
                values->insert(cellKey(r, c), std::move(v.text));
            }
        }
        QMetaObject::invokeMethod(
            qApp,
            [alive = std::move(alive), generation, values = std::move(values)]() mutable {
                if (const auto owner = alive.lock()) (*owner)->finish(generation, std::move(values));
            },
            Qt::QueuedConnection);
    });
}

void TableFormulaValues::finish(quint64 generation, std::optional<Values> values) {
    if (!values || generation_ != generation || !node_) return;
    if (pass_) evaluations_ += pass_->referencedEvaluations();
    pass_.reset();
    workerValues_ = std::move(values);
    if (finished_) finished_();
}

}  // namespace skerrow::rich
