#pragma once

// The UI thread's turns of the event loop. Continuations that pile up in one turn (many
// file writes ending together, each resuming its caller) go on in a later turn once the work
// resumed in this one has run long enough, so that input, timers and painting come between.

#include <QtGlobal>
#include <coroutine>
#include <functional>

namespace skerrow {

// Continuation work one turn takes before the next waits for a later turn.
inline constexpr qint64 kContinuationBudgetMs = 8;

// True on the UI thread when this turn of the event loop has run budgetMs or more, counted from
// its first event (or from this question, asked outside any event); false on other threads and
// without an application.
bool turnSpent(qint64 budgetMs = kContinuationBudgetMs);

// Runs work on the UI thread in a later turn of its event loop, in the order given (from
// another thread: once it reaches the UI thread). The application must exist.
void inALaterTurn(std::function<void()> work);

// Awaiting it goes on at once while the turn has time left, else in a later turn.
struct YieldIfTurnSpent {
    qint64 budgetMs = kContinuationBudgetMs;
    bool await_ready() const { return !turnSpent(budgetMs); }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

}  // namespace skerrow
