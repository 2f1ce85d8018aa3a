// Leaves a continuation queued for a later turn when its application goes, so that a test can
// check it never runs and (under the leak checker) that nothing it held is lost.
// Prints "not run" or "ran", then exits 0.
#include "utils/event_turn.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>

using namespace skerrow;

namespace {

QCoro::Task<void> awaitALaterTurn(bool& ran, std::shared_ptr<int> held) {
    turnSpent(0);  // starts the count of this turn
    co_await YieldIfTurnSpent{0};
    ran = *held > 0;
}

// A chain of two frames, as a caller awaiting a read that yields.
QCoro::Task<void> callerOf(bool& ran) { co_await awaitALaterTurn(ran, std::make_shared<int>(1)); }

// In a frame of its own, gone before the leak checker scans the stack at exit: a pointer left
// in a live frame would keep the frames reachable and hide their loss.
[[gnu::noinline]] void leaveWorkQueued(int& argc, char** argv, bool& ran) {
    QCoreApplication app(argc, argv);
    auto task = callerOf(ran);
}

}  // namespace

int main(int argc, char** argv) {
    bool ran = false;
    leaveWorkQueued(argc, argv, ran);
    std::puts(ran ? "ran" : "not run");
    return 0;
}
