#pragma once

// The start of a bench tool that works on a vault: its failures as one line named after it
// (Qt's own notices only when critical), texts in English, and a failure's exit code 2.

#include "config/s.h"
#include "utils/errors.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <exception>

namespace skerrow::bench {

// A call the tool cannot carry out as asked: a bad option, a missing file, a wrong password.
struct UsageError : AppError {
    using AppError::AppError;
};

inline const char*& runningToolName() {
    static const char* name = "";
    return name;
}

// App is the application class the tool needs (QCoreApplication, QGuiApplication for painting).
template <class App>
int runTool(int argc, char** argv, const char* name, int (*run)(const QStringList& args)) {
    runningToolName() = name;
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s: %s\n", runningToolName(), qPrintable(message));
    });
    App app(argc, argv);
    // Opening a vault words its notices in the current language: English here.
    ScopedLocalization english(QStringLiteral("en"));
    QStringList args = app.arguments();
    args.removeFirst();
    try {
        return run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(errorText(e).simplified()));
        return 2;
    }
}

}  // namespace skerrow::bench
