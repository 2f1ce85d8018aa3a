#include "core/graph/graph_layout_worker.h"

#include <chrono>

namespace skerrow {

GraphLayoutWorker::GraphLayoutWorker(Mode mode, int intervalMs) : mode_(mode), intervalMs_(intervalMs) {
    if (mode_ == Mode::thread) thread_ = std::thread([this] { loop(); });
}

GraphLayoutWorker::~GraphLayoutWorker() { stop(); }

int GraphLayoutWorker::start(std::unique_ptr<ForceSimulation> simulation) {
    std::unique_ptr<ForceSimulation> replaced;
    int generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || stopping_) return generation_;
        replaced = std::move(incoming_);  // a run never picked up is dropped whole
        incoming_ = std::move(simulation);
        generation = ++generation_;
        running_ = true;
        fresh_ = false;
        std::erase_if(pending_, [&](const auto& p) { return p.first != generation; });
    }
    wake_.notify_all();
    return generation;
}

void GraphLayoutWorker::post(int generation, std::function<void(ForceSimulation&)> change) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_ || stopped_) return;
        pending_.emplace_back(generation, std::move(change));
    }
    wake_.notify_all();
}

void GraphLayoutWorker::setRunning(bool running) {
    {
        std::lock_guard lock(mutex_);
        running_ = running;
    }
    wake_.notify_all();
}

bool GraphLayoutWorker::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int GraphLayoutWorker::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

int GraphLayoutWorker::ticksMade() const {
    std::lock_guard lock(mutex_);
    return ticksMade_;
}

bool GraphLayoutWorker::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::optional<GraphLayoutWorker::Frame> GraphLayoutWorker::take() {
    std::lock_guard lock(mutex_);
    if (!fresh_ || published_.generation != generation_) return std::nullopt;
    fresh_ = false;
    Frame out = std::move(published_);
    published_ = Frame{};
    return out;
}

void GraphLayoutWorker::applyPendingLocked(ForceSimulation& simulation) {
    if (pending_.empty()) return;
    auto changes = std::move(pending_);
    pending_.clear();
    for (auto& [generation, change] : changes)
        if (generation == runningGeneration_) change(simulation);
}

void GraphLayoutWorker::publishLocked(const ForceSimulation& simulation, int generation) {
    if (generation != generation_) return;  // a newer run was asked for while this tick ran
    if (!fresh_) published_.displacements.clear();
    published_.generation = generation;
    published_.ticks = simulation.tickCount();
    published_.lastDisplacement = simulation.lastDisplacement();
    published_.displacements.push_back(simulation.lastDisplacement());
    const int n = simulation.nodeCount();
    published_.positions.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) published_.positions[std::size_t(i)] = simulation.positionAt(i);
    fresh_ = true;
}

void GraphLayoutWorker::step() {
    std::unique_ptr<ForceSimulation> replaced;
    std::lock_guard lock(mutex_);
    if (mode_ != Mode::stepped || stopped_) return;
    if (incoming_) {
        replaced = std::exchange(simulation_, std::move(incoming_));
        runningGeneration_ = generation_;
    }
    if (!running_ || !simulation_) return;
    applyPendingLocked(*simulation_);
    simulation_->tick();
    ++ticksMade_;
    publishLocked(*simulation_, runningGeneration_);
}

void GraphLayoutWorker::loop() {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(intervalMs_);
    std::unique_lock lock(mutex_);
    auto next = Clock::now();
    while (!stopping_) {
        if (incoming_) {
            std::unique_ptr<ForceSimulation> replaced = std::exchange(simulation_, std::move(incoming_));
            runningGeneration_ = generation_;
            lock.unlock();
            replaced.reset();  // freed off the lock
            lock.lock();
            next = Clock::now();
            continue;
        }
        if (!running_ || !simulation_) {
            wake_.wait(lock, [&] { return stopping_ || incoming_ || (running_ && simulation_); });
            next = Clock::now();
            continue;
        }
        if (Clock::now() < next) {
            wake_.wait_until(lock, next, [&] { return stopping_ || incoming_ || !running_; });
            continue;  // everything is looked at again
        }
        applyPendingLocked(*simulation_);
        // Only this thread replaces simulation_, so it stays alive while the lock is off.
        ForceSimulation* simulation = simulation_.get();
        const int generation = runningGeneration_;
        lock.unlock();
        simulation->tick();
        lock.lock();
        ++ticksMade_;
        publishLocked(*simulation, generation);
        next += interval;
        if (const auto now = Clock::now(); next < now) next = now;
    }
}

void GraphLayoutWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stopped_ = true;
    running_ = false;
    pending_.clear();
}

}  // namespace skerrow
