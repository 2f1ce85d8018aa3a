#include "utils/event_turn.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <deque>
#include <functional>

namespace skerrow {

namespace {

// Counts from the first event the loop delivers in a turn, so that work done before the
// first question (an editor's relayout ahead of a write's continuation) counts too.
class TurnStart : public QObject {
public:
    using QObject::QObject;
    bool fresh = true;  // no event delivered since the loop last turned
    QElapsedTimer started;

protected:
    bool eventFilter(QObject*, QEvent*) override {
        if (fresh) {
            fresh = false;
            started.start();
        }
        return false;
    }
};

// Touched on the UI thread only.
struct TurnWatch {
    QPointer<QAbstractEventDispatcher> dispatcher;
    QPointer<TurnStart> turn;
};

TurnWatch& watch() {
    static TurnWatch w;
    return w;
}

// The dispatcher tells when the loop turns; a new application brings a new dispatcher.
TurnStart* follow(TurnWatch& w, QCoreApplication* app, QAbstractEventDispatcher* d) {
    if (w.dispatcher == d && w.turn) return w.turn;
    w.dispatcher = d;
    if (!w.turn) {
        w.turn = new TurnStart(app);
        app->installEventFilter(w.turn);
    }
    TurnStart* turn = w.turn;
    auto newTurn = [turn] { turn->fresh = true; };
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, turn, newTurn);
    QObject::connect(d, &QAbstractEventDispatcher::awake, turn, newTurn);
    return turn;
}

}  // namespace

bool turnSpent(qint64 budgetMs) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return false;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (!d) return false;
    TurnStart* turn = follow(watch(), app, d);
    if (turn->fresh) {
        // Asked outside any event (before the loop runs): counted from here.
        turn->fresh = false;
        turn->started.start();
        return false;
    }
    return turn->started.elapsed() >= budgetMs;
}

namespace {

// Work for a later turn, run from one zero timer. Not posted events: a turn delivers its posted
// events ahead of its timers, so posted work would run before the timers already due and a
// timer would wait for that work on top of the rest of the last turn's.
class LaterTurns : public QObject {
public:
    explicit LaterTurns(QObject* parent) : QObject(parent) {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &LaterTurns::runDue);
    }

    // Work still queued when the application goes never runs. Its suspended coroutines cannot be
    // freed from under the callers awaiting them, so they are kept, reachable, until the process
    // ends (dropped, the whole chain of frames would be lost).
    ~LaterTurns() override {
        if (queue_.empty()) return;
        static auto* abandoned = new std::deque<std::function<void()>>;
        for (auto& work : queue_) abandoned->push_back(std::move(work));
    }

    void add(std::function<void()> work) {
        queue_.push_back(std::move(work));
        if (!timer_.isActive()) timer_.start();
    }

private:
    void runDue() {
        // Only what was queued before this turn: what the work adds waits for the next. Taken
        // from the queue one at a time with the timer armed again, so that a nested loop in one
        // (a modal dialog) runs the rest as it turns rather than holding them until it ends.
        timer_.start();
        for (std::size_t due = queue_.size(); due > 0 && !queue_.empty(); --due) {
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            work();
        }
        if (queue_.empty()) timer_.stop();
    }

    QTimer timer_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace

void inALaterTurn(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [work = std::move(work)]() mutable { inALaterTurn(std::move(work)); });
        return;
    }
    static QPointer<LaterTurns> later;
    if (!later || later->parent() != app) later = new LaterTurns(app);
    later->add(std::move(work));
}

namespace {

// Turns a continuation waits for time before it goes on all the same: a window that paints for
// longer than the budget every turn must not hold it back for good (a pile of continuations
// takes far fewer turns to drain).
constexpr int kMostTurnsDeferred = 32;

// Goes on in the first later turn with time left: what waited is not all let go of at once.
void resumeInATurnWithTime(std::coroutine_handle<> h, qint64 budgetMs, int deferred) {
    inALaterTurn([h, budgetMs, deferred] {
        if (deferred < kMostTurnsDeferred && turnSpent(budgetMs)) {
            resumeInATurnWithTime(h, budgetMs, deferred + 1);
            return;
        }
        h.resume();
    });
}

}  // namespace

void YieldIfTurnSpent::await_suspend(std::coroutine_handle<> h) const { resumeInATurnWithTime(h, budgetMs, 0); }

}  // namespace skerrow
