// The table's formula values past the UI thread's budget: the worker's answer counts only for
// the node it was computed for and only while its owner lives.

#include "core/editor/blocks/table_node.h"
#include "qstring_printer.h"
#include "widgets/table/table_formula_values.h"

#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;

namespace {

// One row of 26 cells: a number, then formulas adding `step` times their column to it, so the
// last value is start + 25 * step and a pass of a few steps cannot reach it.
std::shared_ptr<const QVTableNode> chain(int start, int step) {
    constexpr int cols = 26;
    QVTableNode::Rows cells(1, std::vector<kit::AttributedText>(std::size_t(cols)));
    cells[0][0] = kit::AttributedText(QString::number(start));
    for (int c = 1; c < cols; ++c)
        cells[0][std::size_t(c)] = kit::AttributedText(QStringLiteral("=A1+%1").arg(c * step));
    return QVTableNode::create(QStringLiteral("t"), std::move(cells));
}

// Lets every worker run to its end without the UI thread taking their answers, then takes them.
void finishWorkers() {
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
}

}  // namespace

// A worker computing the old node's values finishes after another node is shown: its answer
// is not taken for the new node, whose own worker's values are the ones read.
TEST(TableFormulaValues, AnAnswerForANodeNoLongerShownIsDropped) {
    int finished = 0;
    TableFormulaValues values([&finished] { ++finished; });
    values.setBudget(3, -1);  // steps only: the same outcome on any machine
    const auto first = chain(1, 1);
    const auto second = chain(100, 10);
    const table::RowWindow window{0, 0};
    bool pending = false;
    values.prepare(first, window);
    ASSERT_TRUE(values.pending(first.get()));
    // The first worker is done, its answer still queued; then the other node shows.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    values.prepare(second, window);
    ASSERT_TRUE(values.pending(second.get()));
    finishWorkers();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(values.pending(second.get()));
    EXPECT_EQ(values.value(second, window, 0, 25, &pending), std::optional<QString>(QStringLiteral("350")));
    EXPECT_FALSE(pending);
}

// The table went while its worker ran: the answer reaches nobody.
TEST(TableFormulaValues, AnAnswerAfterItsOwnerWentReachesNobody) {
    int finished = 0;
    auto values = std::make_unique<TableFormulaValues>([&finished] { ++finished; });
    values->setBudget(3, -1);
    const auto node = chain(1, 1);
    values->prepare(node, {0, 0});
    ASSERT_TRUE(values->pending(node.get()));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    values.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
}
