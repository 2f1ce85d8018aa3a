// bare_window: an empty Qt main window, the yardstick of the program's start-up.
//
//   bare_window
//
// Shows a main window of the program's first size and, after its first paint, prints "first
// paint <ms since process start>" to stderr and quits with 0, as skerrownotes does with
// SKERROW_STARTUP_PROBE=1. It links nothing of the program.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Field 22 of /proc/self/stat: start time in clock ticks after boot.
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) return -1;
    const double startTicks = fields[19].toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec / 1e9) * 1000.0 - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// SKERROW_STARTUP_TRACE=<the launcher's CLOCK_MONOTONIC in seconds at the launch>: "trace <step>
// <ms since the launch>" at main and at the paint event, and "trace cpu_<step> <ms>" of the main
// thread's processor time, as skerrownotes prints its steps.
void traceStep(const char* step) {
    bool ok = false;
    const double launch = qEnvironmentVariable("SKERROW_STARTUP_TRACE").toDouble(&ok);
    if (!ok) return;
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "trace %s %.2f\n", step, (now.tv_sec + now.tv_nsec / 1e9 - launch) * 1000.0);
    std::fprintf(stderr, "trace cpu_%s %.2f\n", step, (cpu.tv_sec + cpu.tv_nsec / 1e9) * 1000.0);
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !fired_) {
            fired_ = true;
            traceStep("paint_event");
            QTimer::singleShot(0, qApp, [] {
                std::fprintf(stderr, "first paint %.1f\n", msSinceProcessStart());
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool fired_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    traceStep("main");
    // Before the application object, which aborts with a plug-in dump where there is no display.
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0 && argc == 2;
        std::fprintf(help ? stdout : stderr, "usage: bare_window (no arguments)\n");
        return help ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("bare_window: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    traceStep("application");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(1200, 800);
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    traceStep("shown");
    return QApplication::exec();
}
