#include "utils/event_turn.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace skerrow {

namespace {

// Touched on the UI thread only.
struct TurnWatch {
    QPointer<QAbstractEventDispatcher> dispatcher;
    bool fresh = true;  // no question asked since the loop last turned
    QElapsedTimer started;
};

TurnWatch& watch() {
    static TurnWatch w;
    return w;
}

// The dispatcher tells when the loop turns; a new application brings a new dispatcher.
void follow(TurnWatch& w, QAbstractEventDispatcher* d) {
    if (w.dispatcher == d) return;
    w.dispatcher = d;
    w.fresh = true;
    auto newTurn = [] { watch().fresh = true; };
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, d, newTurn);
    QObject::connect(d, &QAbstractEventDispatcher::awake, d, newTurn);
}

}  // namespace

bool turnSpent(qint64 budgetMs) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return false;
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    if (!d) return false;
    TurnWatch& w = watch();
    follow(w, d);
    if (w.fresh) {
        w.fresh = false;
        w.started.start();
        return false;
    }
    return w.started.elapsed() >= budgetMs;
}

namespace {

// Goes on in the first later turn with time left: what waited is not all let go of at once.
void resumeInATurnWithTime(std::coroutine_handle<> h, qint64 budgetMs) {
    QTimer::singleShot(0, QCoreApplication::instance(), [h, budgetMs] {
        if (turnSpent(budgetMs)) {
            resumeInATurnWithTime(h, budgetMs);
            return;
        }
        h.resume();
    });
}

}  // namespace

void YieldIfTurnSpent::await_suspend(std::coroutine_handle<> h) const { resumeInATurnWithTime(h, budgetMs); }

}  // namespace skerrow
