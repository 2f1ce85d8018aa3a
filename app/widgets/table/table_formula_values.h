#pragma once

// The formula values a table shows for its node: computed on first need on the UI thread,
// the rows in view first, within a budget of evaluation steps and milliseconds; what the
// budget leaves goes to a worker, whose values replace the pass when they come back (for
// the same node only). Every read after that only looks up.

#include "core/editor/blocks/table_node.h"
#include "core/table/table_geometry.h"
#include "utils/app_api.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow::table {
class FormulaPass;
}

namespace skerrow::rich {

class SKERROW_APP_API TableFormulaValues {
public:
    // finished: the worker's values came in for the node last prepared (on the UI thread).
    explicit TableFormulaValues(std::function<void()> finished);
    ~TableFormulaValues();
    TableFormulaValues(const TableFormulaValues&) = delete;
    TableFormulaValues& operator=(const TableFormulaValues&) = delete;

    // Evaluation steps and milliseconds the UI thread may spend (negative: no limit); the
    // values known are dropped.
    void setBudget(qint64 steps, int milliseconds);
    // Forgets every value (another node shows); a worker still running is told to stop.
    void drop();
    // Computes what the budget allows for the node, the rows of window first.
    void prepare(const std::shared_ptr<const QVTableNode>& node, table::RowWindow window);
    // A formula cell's value (none: not a formula, or unknown); pending while the worker runs.
    std::optional<QString> value(const std::shared_ptr<const QVTableNode>& node, table::RowWindow window, int row, int col,
                                 bool* pending);
    // Whether values of the node are still being computed on the worker.
    bool pending(const QVTableNode* node) const;
    // Formulas evaluated on the UI thread since this was made.
    qint64 evaluations() const;

private:
    using Values = QHash<quint64, std::optional<QString>>;
    void startWorker(const std::shared_ptr<const QVTableNode>& node);
    void finish(quint64 generation, std::optional<Values> values);

    std::function<void()> finished_;
    const QVTableNode* node_ = nullptr;
    std::shared_ptr<table::FormulaPass> pass_;
    std::optional<Values> workerValues_;  // every formula's, from the worker
    std::shared_ptr<std::atomic_bool> cancel_;
    quint64 generation_ = 0;
    qint64 evaluations_ = 0;  // of passes let go
    qint64 steps_ = 2'000'000;
    int milliseconds_ = 150;
    // The worker's answer finds this only while it lives.
    std::shared_ptr<TableFormulaValues*> alive_;
};

}  // namespace skerrow::rich
