// diagram_benchmark: the diagram render service's figures: the first render of the process
// (backend detection and start included), a warm render of a 20-node flowchart, a cache hit,
// and the resident memory of the program and the renderer processes it starts.

#include "core/diagram/service/diagram_render_service.h"
#include "resident_memory.h"
#include "utils/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

using namespace skerrow;
using skerrow::bench::residentKb;
using namespace skerrow::diagram;

namespace {

const char* kUsage =
    "usage: diagram_benchmark [--backend NAME] [--rounds N]\n"
    "\n"
    "Times, through the program's diagram backends in their order (--backend: only that one):\n"
    "the first render of the process (detection and the renderer's start included; goal under\n"
    "3 s), a warm render of a distinct 20-node flowchart (the mean of N rounds, default 5; goal\n"
    "under 500 ms) and a cache hit (the mean of 10,000; goal under 1 ms). When no backend gives a\n"
    "picture, nothing is cached: the hit is then timed over a stand-in backend and says so.\n"
    "Prints the resident memory of this process and of it with its renderer processes.\n"
    "Exit codes: 0 done, 2 bad arguments.\n";


// A flowchart of 20 nodes in a chain with a few side links; round tells the labels apart.
QString flowchart(int round) {
    QString s = QStringLiteral("flowchart TD\n");
    for (int i = 0; i < 19; ++i) s += QStringLiteral("  N%1[Step %1 r%2] --> N%3[Step %3 r%2]\n").arg(i).arg(round).arg(i + 1);
    for (int i = 0; i < 18; i += 6) s += QStringLiteral("  N%1 -.-> N%2\n").arg(i).arg(i + 2);
    return s;
}

class StandIn final : public DiagramRenderBackend {
public:
    QString name() const override { return QStringLiteral("stand-in"); }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<DiagramRenderResult> render(QString, std::optional<json::Object>) override {
        DiagramRenderResult r;
        r.png = QByteArray(40'000, 'p');
        r.width = 400;
        r.height = 300;
        r.backend = name();
        co_return r;
    }
};

json::Object options() {
    json::Object o;
    o["paperColor"] = "#ffffff";
    o["inkColor"] = "#1a1a1a";
    o["theme"] = "modern";
    return o;
}

QString outcome(const DiagramRenderResult& r) {
    if (r.hasImage()) return QStringLiteral("picture by ") + r.backend;
    return QStringLiteral("no picture (") + r.backend + QStringLiteral(": ") +
           (r.diagnostics.isEmpty() ? QString() : r.diagnostics.front().message) + QLatin1Char(')');
}

}  // namespace

int main(int argc, char** argv) {
    // No window: the hidden renderers need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QString backendName;
    int rounds = 5;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QLatin1String("--backend") && i + 1 < args.size()) {
            backendName = args[++i];
            continue;
        }
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size() && (rounds = args[++i].toInt(&ok), ok) && rounds > 0 &&
            rounds <= 1000)
            continue;
        std::fprintf(stderr, "diagram_benchmark: bad argument %s (see --help)\n", qPrintable(args[i]));
        return 2;
    }
    const std::optional<DiagramRenderService::Backends> named = DiagramRenderService::productionBackendsNamed(backendName);
    if (!named) {
        std::fprintf(stderr, "diagram_benchmark: unknown backend %s\n", qPrintable(backendName));
        return 2;
    }
    const DiagramRenderService::Backends& backends = *named;
    QStringList names;
    for (const auto& b : backends) names << b->name();
    std::printf("backends: %s\n", qPrintable(names.join(QStringLiteral(", "))));
    const auto before = residentKb();
    std::printf("resident before the first render: %lld KB (with renderer processes: %lld KB)\n", before.first, before.second);

    DiagramRenderService service(backends);
    QElapsedTimer timer;
    timer.start();
    const DiagramRenderResult first = waitForTask(service.render(flowchart(0), QStringLiteral("mermaid"), options()));
    std::printf("cold first render: %.1f ms, %s\n", double(timer.nsecsElapsed()) / 1e6, qPrintable(outcome(first)));

    double warmTotal = 0;
    DiagramRenderResult warm;
    for (int r = 1; r <= rounds; ++r) {
        timer.restart();
        warm = waitForTask(service.render(flowchart(r), QStringLiteral("mermaid"), options()));
        warmTotal += double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("warm 20-node flowchart: %.2f ms (mean of %d), %s\n", warmTotal / rounds, rounds, qPrintable(outcome(warm)));
    const auto after = residentKb();

    constexpr int kHits = 10'000;
    DiagramRenderService standIn({std::make_shared<StandIn>()});
    DiagramRenderService& hitService = first.hasImage() ? service : standIn;
    waitForTask(hitService.render(flowchart(0), QStringLiteral("mermaid"), options()));
    timer.restart();
    int hits = 0;
    for (int i = 0; i < kHits; ++i) hits += waitForTask(hitService.render(flowchart(0), QStringLiteral("mermaid"), options())).cached;
    std::printf("cache hit: %.4f ms (mean of %d, %d cached)%s\n", double(timer.nsecsElapsed()) / 1e6 / kHits, kHits, hits,
                first.hasImage() ? "" : " over the stand-in backend: nothing rendered a picture");
    std::printf("resident after the renders: %lld KB (with renderer processes: %lld KB)\n", after.first, after.second);
    service.shutDown();
    return 0;
}
