#pragma once

// One run of an outside program: an absolute path and an argument list (never a shell), its
// output read up to a cap, killed when it runs past its time limit (on the clock facility)
// or when the application quits. The caller's thread never waits: the run is awaited.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace skerrow::diagram {

struct CliRun {
    QString program;  // absolute
    QStringList arguments;
    QString workingDirectory;  // empty: the system's temporary folder
    qint64 limitMs = 5'000;
    qint64 outputCap = 16LL * 1024 * 1024;  // standard output
    qint64 errorCap = 64 * 1024;            // standard error, cut beyond this
};

struct CliOutcome {
    bool started = false;
    QString startError;      // when it did not start
    bool timedOut = false;
    bool outputTooLarge = false;  // killed: standard output passed its cap
    bool crashed = false;    // ended by a signal (also after a kill)
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QCoro::Task<CliOutcome> runCli(CliRun run);

// The number of runs started so far that have not ended (tests).
int runningCliCount();

}  // namespace skerrow::diagram
