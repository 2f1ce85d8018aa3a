#include "core/layout/layout_runner.h"

#include "core/layout/force_simulation.h"
#include "seeded_cards.h"
#include "test_support.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

LayoutInput cards(int n, int m) { return test::seededCards(n, m, 9); }

// A layout that runs until it is cancelled, reporting its steps.
class EndlessEngine final : public LayoutEngine {
public:
    using LayoutEngine::compute;
    LayoutResult compute(const LayoutInput&) const override { return {}; }
    LayoutResult compute(const LayoutInput&, LayoutControl& control) const override {
        for (int step = 1;; ++step) {
            if (control.cancelled()) throw LayoutCancelled();
            control.report(std::min(0.9, step / 1e6), step);
            QThread::usleep(200);
        }
    }
};

}  // namespace

TEST(LayoutRunnerTest, ResultMatchesTheEngineOnTheCallingThread) {
    const LayoutInput in = cards(150, 220);
    auto engine = std::make_shared<ForceLayoutEngine>();
    LayoutRunner runner;
    int finished = 0;
    QObject::connect(&runner, &LayoutRunner::finished, [&] { ++finished; });
    const std::optional<LayoutResult> laid = run(runner.run(engine, in));
    ASSERT_TRUE(laid.has_value());
    EXPECT_EQ(laid->positions, engine->compute(in).positions);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(runner.isRunning());
}

TEST(LayoutRunnerTest, LongRunsShowProgressAndCanBeCancelled) {
    LayoutRunner runner;
    bool longRun = false;
    QList<double> fractions;
    QObject::connect(&runner, &LayoutRunner::longRunStarted, [&] { longRun = true; });
    QObject::connect(&runner, &LayoutRunner::progress, [&](double f) {
        fractions.push_back(f);
        if (fractions.size() == 3) runner.cancel();
    });
    const std::optional<LayoutResult> laid = run(runner.run(std::make_shared<EndlessEngine>(), cards(3, 2)));
    EXPECT_FALSE(laid.has_value());
    EXPECT_TRUE(longRun);
    ASSERT_EQ(fractions.size(), 3);
    EXPECT_GT(fractions.back(), 0.0);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_FALSE(runner.isRunning());
}

TEST(LayoutRunnerTest, BoardLayoutRunsOnACopy) {
    CanvasData board;
    const LayoutInput in = cards(30, 40);
    for (const LayoutNode& n : in.nodes) {
        CanvasNode node;
        node.id = n.id;
        node.width = n.width;
        node.height = n.height;
        board.nodes.push_back(node);
    }
    for (const LayoutRawEdge& e : in.edges) {
        CanvasEdge edge;
        edge.id = e.from + e.to;
        edge.fromNode = e.from;
        edge.toNode = e.to;
        board.edges.push_back(edge);
    }
    LayoutRunner runner;
    const auto laid = run(runner.runBoard(board, LayoutAlgorithm::forceDirected));
    ASSERT_TRUE(laid.has_value());
    EXPECT_TRUE(laid->outcome.changed);
    EXPECT_EQ(laid->outcome.applied, LayoutAlgorithm::forceDirected);
    CanvasData same = board;
    BoardAutoLayout::run(same, LayoutAlgorithm::forceDirected);
    EXPECT_EQ(laid->board.toJson(), same.toJson());
    EXPECT_EQ(board.nodes[0].x, 0);  // the caller's board is untouched
    QThreadPool::globalInstance()->waitForDone();
}
