#pragma once

// The note graph's force simulation on a thread of its own. The view hands it a simulation built
// from a copy of the graph and takes the latest places each frame without waiting on a tick. A
// new simulation starts a new generation: places and changes of an earlier one are dropped.
// Under a test's clock (or when asked) nothing runs on a thread: the caller steps the simulation.

#include "core/layout/force_simulation.h"
#include "utils/app_api.h"

#include <QPointF>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace skerrow {

class SKERROW_APP_API GraphLayoutWorker {
public:
    enum class Mode { thread, stepped };

    struct Frame {
        int generation = 0;
        int ticks = 0;                       // the simulation's tick count when this was taken
        std::vector<QPointF> positions;      // by simulation index
        std::vector<double> displacements;   // each tick's largest move since the last frame taken
        double lastDisplacement = 0;
    };

    // At most one tick per intervalMs on the thread (0: back to back).
    explicit GraphLayoutWorker(Mode mode = Mode::thread, int intervalMs = 16);
    ~GraphLayoutWorker();
    GraphLayoutWorker(const GraphLayoutWorker&) = delete;
    GraphLayoutWorker& operator=(const GraphLayoutWorker&) = delete;

    Mode mode() const { return mode_; }
    // Replaces the run (a running tick of the old one finishes and is dropped) and starts ticking.
    // Returns the new generation.
    int start(std::unique_ptr<ForceSimulation> simulation);
    // A change to the run of that generation, made between two ticks; dropped for another one.
    void post(int generation, std::function<void(ForceSimulation&)> change);
    // Ticking stops or goes on; the simulation and its places stay.
    void setRunning(bool running);
    bool isRunning() const;
    int generation() const;
    // The newest places of the present generation not taken yet; none when there are none.
    std::optional<Frame> take();
    // One tick on the calling thread (stepped mode only, and only while running).
    void step();
    // Ends the thread, waiting for a tick under way; the worker then takes no more work.
    void stop();
    bool isStopped() const;
    // Ticks made by the thread or by step(), over all generations (for tests).
    int ticksMade() const;

private:
    void loop();
    // With the lock held: apply the changes posted for the present run.
    void applyPendingLocked(ForceSimulation& simulation);
    void publishLocked(const ForceSimulation& simulation, int generation);

    const Mode mode_;
    const int intervalMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<ForceSimulation> simulation_;  // the present run; ticked outside the lock by the thread
    std::unique_ptr<ForceSimulation> incoming_;    // a new run not picked up by the thread yet
    std::vector<std::pair<int, std::function<void(ForceSimulation&)>>> pending_;
    int generation_ = 0;
    int runningGeneration_ = 0;  // the generation of simulation_
    bool running_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
    bool fresh_ = false;  // published_ not taken yet
    Frame published_;
    int ticksMade_ = 0;
    std::thread thread_;
};

}  // namespace skerrow
