// settings_benchmark: the cost of the settings.
//
//   settings_benchmark [Google Benchmark flags]
//       One settings save: the record to JSON, the queued read-modify-write of
//       "app_settings.json" and its atomic replacement (fsync included).
//   settings_benchmark --open-dialog [--repeat R] [--section NAME]
//       Opens the settings centre R times (default 20) over a 1000 x 760 window at the section
//       NAME (default: every section in turn) and times each opening from the call to the
//       dialog's first paint, then each section switch through the rail to its paint. Reports
//       the median and the largest of both in milliseconds and whether the largest opening
//       stayed within 300 ms. AI is on with a hosted chat provider, a separate embedding
//       provider, tool calling and the Agent API, so the AI section ("aiSettings") shows every
//       group with its chat provider, skill and client rows. Run with QT_QPA_PLATFORM=offscreen
//       or on a display.
// Exit 2 on bad arguments.
#include "config/s.h"
#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/atomic_file.h"
#include "utils/wait_for.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace skerrow;

static void BM_SettingsSave(benchmark::State& state) {
    QTemporaryDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    CredentialStore store(QStringLiteral("skerrow-notes-bench"));
    SettingsService settings(store);
    AppSettings s;
    waitForTask(settings.saveApp(s));  // the keys are written once; later saves only write the file
    qint64 i = 0;
    for (auto _ : state) {
        s = s.copyWith({.lastActiveTabIndex = ++i});
        waitForTask(settings.saveApp(s));
    }
    AppPaths::setAppDataDirOverride({});
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The atomic replacement alone, on a worker and on the calling thread: what the disk costs.
static void BM_AtomicWriteOnWorker(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app_settings.json"));
    const QByteArray bytes = json::writeUtf8(AppSettings().toJson());
    for (auto _ : state) waitForTask(fileio::writeAtomic(path, bytes));
}
BENCHMARK(BM_AtomicWriteOnWorker)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_AtomicWriteSync(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app_settings.json"));
    const QByteArray bytes = json::writeUtf8(AppSettings().toJson());
    for (auto _ : state) fileio::writeAtomicSync(path, bytes);
}
BENCHMARK(BM_AtomicWriteSync)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);


namespace {

const char* const kUsage =
    "usage: settings_benchmark [Google Benchmark flags]   (one settings save, the atomic write)\n"
    "       settings_benchmark --open-dialog [--repeat R] [--section NAME]\n"
    "  --open-dialog   time the settings centre's opening and its section switches\n"
    "  --repeat R      openings (default 20, at least 1)\n"
    "  --section NAME  the section opened (security, notifications, backup, history, editor,\n"
    "                  appearance, aiSettings); default every one in turn\n";

int fail(const QString& message) {
    std::fprintf(stderr, "settings_benchmark: %s\n", qPrintable(message));
    return 2;
}

// Notes the first paint of the widget it watches.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

double untilPainted(QWidget* widget, const QElapsedTimer& clock) {
    PaintWatch watch;
    widget->installEventFilter(&watch);
    while (!watch.painted && clock.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->removeEventFilter(&watch);
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Figures {
    std::vector<double> values;
    double median() {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

}  // namespace

int openDialog(int argc, char** argv) {
    bool open = false;
    int repeat = 20;
    std::optional<QString> section;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--open-dialog")) {
            open = true;
            continue;
        }
        if (a != QLatin1String("--repeat") && a != QLatin1String("--section"))
            return fail(QStringLiteral("unknown option %1 (see --help)").arg(a));
        if (i + 1 >= argc) return fail(QStringLiteral("%1 needs a value (see --help)").arg(a));
        const QString v = QString::fromLocal8Bit(argv[++i]);
        bool ok = false;
        const int value = v.toInt(&ok);
        if (a == QLatin1String("--repeat") && ok && value >= 1) {
            repeat = value;
        } else if (a == QLatin1String("--section")) {
            bool known = false;
            for (const SettingsDialog::Entry& e : SettingsDialog::registry())
                known = known || (e.build && SettingsDialog::sectionName(e.section) == v);
            if (!known) return fail(QStringLiteral("no section named %1 (see --help)").arg(v));
            section = v;
        } else {
            return fail(QStringLiteral("bad option %1 %2 (see --help)").arg(a, v));
        }
    }
    if (!open) return fail(QStringLiteral("nothing to do: give --open-dialog (see --help)"));

    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return fail(QStringLiteral("no temporary folder"));
    AppPaths::setAppDataDirOverride(dir.filePath(QStringLiteral("app")));
    S::load(QLocale(QStringLiteral("en")));
    QStringList sections;
    if (section) {
        sections << *section;
    } else {
        for (const SettingsDialog::Entry& e : SettingsDialog::navItems(AppSettings(), false))
            if (e.build) sections << SettingsDialog::sectionName(e.section);
    }

    QWidget window;
    window.resize(1000, 760);
    window.show();
    QCoreApplication::processEvents();
    // Every group of the AI section at its fullest: a hosted chat provider (its key field), a
    // separate embedding provider, the Agent API on (its permissions, privacy and client rows).
    AppSettings settings = AppSettings().copyWith({.aiEnabled = true,
                                                   .aiProviderType = QStringLiteral("openai"),
                                                   .aiBaseUrl = QStringLiteral("https://api.openai.com/v1"),
                                                   .aiEmbeddingProviderType = QStringLiteral("ollama"),
                                                   .aiAgentApiEnabled = true,
                                                   .aiAgentApiConsentGiven = true,
                                                   .aiToolCallingEnabled = true});
    Figures opening, switching;
    for (int r = 0; r < repeat; ++r) {
        SettingsDialog::Inputs in;
        in.current = [&settings] { return settings; };
        in.apply = [&settings](const AppSettingsPatch& p) { settings = settings.copyWith(p); };
        in.initialSection = sections[r % sections.size()];
        in.vaultLabel = QStringLiteral("Bench");
        QElapsedTimer clock;
        clock.start();
        ModalOverlay* overlay = SettingsDialog::show(&window, std::move(in));
        auto* dialog = qobject_cast<SettingsDialog*>(overlay->panel());
        opening.values.push_back(untilPainted(dialog, clock));
        for (const QString& name : sections) {
            clock.restart();
            dialog->selectSection(SettingsDialog::resolveInitialSection(name));
            switching.values.push_back(untilPainted(dialog->content(), clock));
        }
        overlay->dismiss();
        QCoreApplication::processEvents();
    }
    const double worst = opening.max();
    std::printf("opened %d times (sections: %s)\n", repeat, qPrintable(sections.join(QStringLiteral(", "))));
    std::printf("opening to first paint: median %.1f ms, max %.1f ms\n", opening.median(), worst);
    std::printf("section switch to paint: median %.1f ms, max %.1f ms\n", switching.median(), switching.max());
    std::printf("within 300 ms: %s\n", worst <= 300 ? "yes" : "no");
    return 0;
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--open-dialog") == 0) return openDialog(argc, argv);
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) std::fputs(kUsage, stdout);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
