// Leaves a continuation queued for a later turn when its application goes, so that a test can
// check it never runs and (under the leak checker) that nothing it held is lost.
// Prints "not run" or "ran", then exits 0.
#include "utils/event_turn.h"

#include <QCoreApplication>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <memory>
#include <optional>

using namespace skerrow;

namespace {

QCoro::Task<void> awaitALaterTurn(bool& ran, std::shared_ptr<int> held) {
    turnSpent(0);  // starts the count of this turn
    co_await YieldIfTurnSpent{0};
    ran = *held > 0;
}

// A chain of two frames, as a caller awaiting a read that yields.
QCoro::Task<void> callerOf(bool& ran) { co_await awaitALaterTurn(ran, std::make_shared<int>(1)); }

}  // namespace

int main(int argc, char** argv) {
    bool ran = false;
    {
        std::optional<QCoreApplication> app;
        app.emplace(argc, argv);
        auto task = callerOf(ran);
        app.reset();
    }
    std::puts(ran ? "ran" : "not run");
    return 0;
}
