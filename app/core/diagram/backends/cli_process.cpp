#include "core/diagram/backends/cli_process.h"

#include "utils/clock.h"
#include "utils/completion.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <memory>

namespace skerrow::diagram {

namespace {
int running = 0;
}

int runningCliCount() { return running; }

QCoro::Task<CliOutcome> runCli(CliRun run) {
    auto outcome = std::make_shared<CliOutcome>();
    if (run.program.isEmpty() || !QDir::isAbsolutePath(run.program)) {
        outcome->startError = QStringLiteral("not an absolute path: ") + run.program;
        co_return *outcome;
    }
    Completion<void> ended;
    auto* process = new QProcess();
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->setWorkingDirectory(run.workingDirectory.isEmpty() ? QDir::tempPath() : run.workingDirectory);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QPointer<QProcess> guard(process);
    const qint64 outputCap = run.outputCap, errorCap = run.errorCap;
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process, outcome, outputCap] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (outcome->outputTooLarge) return;
        if (outcome->out.size() + chunk.size() > outputCap) {
            outcome->outputTooLarge = true;
            outcome->out.clear();
            process->kill();
            return;
        }
        outcome->out += chunk;
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, outcome, errorCap] {
        const QByteArray chunk = process->readAllStandardError();
        const qint64 room = errorCap - outcome->err.size();
        if (room > 0) outcome->err += chunk.left(room);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, outcome, ended, outputCap](int code, QProcess::ExitStatus status) mutable {
        const QByteArray rest = process->readAllStandardOutput();
        if (outcome->out.size() + rest.size() > outputCap)
            outcome->outputTooLarge = true;
        else if (!outcome->outputTooLarge)
            outcome->out += rest;
        outcome->exitCode = code;
        outcome->crashed = status == QProcess::CrashExit;
        ended.complete();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, outcome, ended](QProcess::ProcessError error) mutable {
        if (error != QProcess::FailedToStart) return;
        outcome->startError = process->errorString();
        ended.complete();
    });
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, process, [process] { process->kill(); });
    const Clock::TimerId timer = Clock::current().schedule(run.limitMs, [guard, outcome] {
        if (!guard || guard->state() == QProcess::NotRunning) return;
        outcome->timedOut = true;
        guard->kill();
    });
    ++running;
    process->start(QIODevice::ReadOnly);
    co_await ended;
    --running;
    Clock::current().cancel(timer);
    outcome->started = outcome->startError.isEmpty();
    if (outcome->outputTooLarge) outcome->out.clear();
    process->disconnect();
    process->deleteLater();
    co_return *outcome;
}

}  // namespace skerrow::diagram
