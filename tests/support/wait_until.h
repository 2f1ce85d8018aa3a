#pragma once
// Turns the event loop, deferred deletions included, until done() holds; false after limitMs of
// real time, a bound that only catches a hang (a loaded machine can take many seconds for a
// keyring answer or a window's first page).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace skerrow::test {

inline bool waitUntil(const std::function<bool()>& done, int limitMs = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

}  // namespace skerrow::test
