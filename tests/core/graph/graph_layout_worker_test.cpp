#include "core/graph/graph_layout_worker.h"

#include "core/graph/graph_building.h"
#include "core/graph/graph_layout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace skerrow;

namespace {

// A linked graph of n notes laid out as the view would start it.
std::unique_ptr<ForceSimulation> simulationOf(int n) {
    std::vector<GraphNoteInput> notes;
    GraphLinkTable links;
    for (int i = 0; i < n; ++i) {
        notes.push_back(GraphNoteInput{QStringLiteral("n%1").arg(i), QStringLiteral("Note %1").arg(i), 0, {}});
        if (i > 0) links.links[QStringLiteral("n%1").arg(i)] << QStringLiteral("n%1").arg((i * 7) % i);
    }
    const auto graph = buildGraphData(notes, &links, std::nullopt, false);
    return makeGraphSimulation(*graph, GraphNodeShape::dot, QSizeF(800, 600), nullptr);
}

// Waits (up to 10 s) for the worker's next frame.
std::optional<GraphLayoutWorker::Frame> nextFrame(GraphLayoutWorker& worker) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (auto f = worker.take()) return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

}  // namespace

TEST(GraphLayoutWorkerTest, SteppedFramesMatchTheSimulationTickedDirectly) {
    auto direct = simulationOf(40);
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::stepped);
    const int generation = worker.start(simulationOf(40));
    EXPECT_FALSE(worker.take());  // nothing ticked yet
    worker.step();
    worker.step();
    direct->tick();
    const double first = direct->lastDisplacement();
    direct->tick();
    const auto frame = worker.take();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->generation, generation);
    EXPECT_EQ(frame->ticks, 2);
    // Both ticks' moves reach the frame that was taken after them, in order.
    ASSERT_EQ(frame->displacements.size(), 2u);
    EXPECT_DOUBLE_EQ(frame->displacements[0], first);
    EXPECT_DOUBLE_EQ(frame->displacements[1], direct->lastDisplacement());
    ASSERT_EQ(frame->positions.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(frame->positions[std::size_t(i)], direct->positionAt(i)) << i;
    EXPECT_FALSE(worker.take());  // taken once
}

TEST(GraphLayoutWorkerTest, ANewRunDropsTheOldRunsFramesAndChanges) {
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::stepped);
    const int a = worker.start(simulationOf(30));
    worker.step();
    bool oldChangeRan = false;
    worker.post(a, [&](ForceSimulation&) { oldChangeRan = true; });
    const int b = worker.start(simulationOf(12));
    EXPECT_GT(b, a);
    EXPECT_FALSE(worker.take());  // the first run's frame is stale
    worker.post(a, [&](ForceSimulation&) { oldChangeRan = true; });
    int newChanges = 0;
    worker.post(b, [&](ForceSimulation& s) {
        ++newChanges;
        s.pinNode(QStringLiteral("n3"), QPointF(-500, 700));
    });
    worker.step();
    EXPECT_FALSE(oldChangeRan);
    EXPECT_EQ(newChanges, 1);
    const auto frame = worker.take();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->generation, b);
    EXPECT_EQ(frame->ticks, 1);
    ASSERT_EQ(frame->positions.size(), 12u);
    EXPECT_EQ(frame->positions[3], QPointF(-500, 700));
}

TEST(GraphLayoutWorkerTest, SteppedWorkerTicksOnlyWhileRunning) {
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::stepped);
    worker.start(simulationOf(10));
    worker.setRunning(false);
    worker.step();
    EXPECT_EQ(worker.ticksMade(), 0);
    EXPECT_FALSE(worker.take());
    worker.setRunning(true);
    worker.step();
    EXPECT_EQ(worker.ticksMade(), 1);
}

TEST(GraphLayoutWorkerTest, ThreadTicksAtItsPaceAndTakesChangesBetweenTicks) {
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, 4);
    const int generation = worker.start(simulationOf(200));
    const auto first = nextFrame(worker);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation, generation);
    EXPECT_EQ(first->positions.size(), 200u);
    worker.post(generation, [](ForceSimulation& s) { s.pinNode(QStringLiteral("n5"), QPointF(9000, -9000)); });
    // A frame after the change shows the pinned node where it was put.
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        const auto f = nextFrame(worker);
        ASSERT_TRUE(f);
        ASSERT_GE(f->ticks, first->ticks);
        seen = f->positions[5] == QPointF(9000, -9000);
    }
    EXPECT_TRUE(seen);
}

TEST(GraphLayoutWorkerTest, ThreadNeverHandsOutAFrameOfAnEarlierRun) {
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, 0);
    // Runs of different sizes started while the thread ticks: each frame taken after a start
    // belongs to the run just started, so its places fit that run's nodes.
    for (int round = 0; round < 20; ++round) {
        const int nodes = round % 2 ? 300 : 25;
        const int generation = worker.start(simulationOf(nodes));
        for (int k = 0; k < 3; ++k) {
            const auto f = nextFrame(worker);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->generation, generation);
            EXPECT_EQ(f->positions.size(), std::size_t(nodes));
        }
    }
}

TEST(GraphLayoutWorkerTest, PausingStopsTheThreadsTicks) {
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, 1);
    worker.start(simulationOf(50));
    ASSERT_TRUE(nextFrame(worker));
    worker.setRunning(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a tick under way ends
    worker.take();  // and its frame is taken
    const int ticks = worker.ticksMade();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(worker.ticksMade(), ticks);
    EXPECT_FALSE(worker.take());
    worker.setRunning(true);
    ASSERT_TRUE(nextFrame(worker));
    EXPECT_GT(worker.ticksMade(), ticks);
}

TEST(GraphLayoutWorkerTest, StoppingMidRunEndsTheThreadAndTakesNoMoreWork) {
    GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, 0);
    const int generation = worker.start(simulationOf(1500));  // ticks of some milliseconds each
    ASSERT_TRUE(nextFrame(worker));
    worker.stop();  // while a tick is very likely under way
    EXPECT_TRUE(worker.isStopped());
    EXPECT_FALSE(worker.isRunning());
    const int ticks = worker.ticksMade();
    EXPECT_EQ(worker.start(simulationOf(10)), generation);  // refused
    bool ran = false;
    worker.post(generation, [&](ForceSimulation&) { ran = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(worker.ticksMade(), ticks);
    EXPECT_FALSE(ran);
    worker.stop();  // a second stop is harmless
}

TEST(GraphLayoutWorkerTest, DestroyingARunningWorkerJoinsItsThread) {
    std::atomic<int> changes = 0;
    {
        GraphLayoutWorker worker(GraphLayoutWorker::Mode::thread, 0);
        const int generation = worker.start(simulationOf(800));
        for (int i = 0; i < 100; ++i) worker.post(generation, [&](ForceSimulation&) { ++changes; });
    }
    // Whatever ran, ran before the destructor returned; nothing runs after.
    const int after = changes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(changes.load(), after);
}
