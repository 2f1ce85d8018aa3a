#pragma once

// Waiting helpers for tests that drive coroutines by hand: background writes
// finish on worker threads and resume their coroutines through the event loop.

#include "utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace skerrow::test {

// Processes events until done() holds; false after limitMs of real time, a bound that only
// catches a hang (a loaded machine took over 10 s for a write).
inline bool settle(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > limitMs) return false;
        if (!done()) QThread::usleep(200);
    }
    return true;
}

// Lets every event-driven step that needs no clock time run (worker results included).
inline void drain(int realMs = 60) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < realMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// Advances the manual clock in steps of stepMs, settling in between, until done() holds
// or maxMs of clock time have passed; returns whether done() holds.
inline bool advanceUntil(ManualClock& clock, const std::function<bool()>& done, qint64 stepMs = 12,
                         qint64 maxMs = 60'000) {
    for (qint64 spent = 0; !done() && spent <= maxMs; spent += stepMs) {
        drain(2);
        if (done()) break;
        clock.advance(stepMs);
    }
    drain(2);
    return done();
}

// Steps the clock until done, bounded in real time rather than in steps: work on a worker (a
// key derived from a password) can take seconds on a loaded machine, whatever the clock does.
inline bool advanceUntilWithin(ManualClock& clock, const std::function<bool()>& done, qint64 stepMs = 100,
                               qint64 realMs = 30'000) {
    QElapsedTimer waited;
    waited.start();
    while (!advanceUntil(clock, done, stepMs, 10 * stepMs))
        if (waited.elapsed() > realMs) return false;
    return true;
}

}  // namespace skerrow::test
