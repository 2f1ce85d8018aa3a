// guide_benchmark: the cost of the user guide.
//
//   guide_benchmark [Google Benchmark flags]
//       BM_GuideBuild/<lang>: the whole guide page (all 18 sections built as data, turned into
//       widgets and laid out at 1100 x 800) in English (0) or Chinese (1); the budget is 400 ms.
//       BM_GuideSectionsData/<lang>: the section data alone.
//       BM_GuideTrackingPass: one pass of the reading-position tracking over all cards.
//   Run with QT_QPA_PLATFORM=offscreen or on a display. Exit 2 on bad arguments.
#include "config/s.h"
#include "theme/theme_config.h"
#include "ui/user_guide_page/user_guide_content.h"

#include <QApplication>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace skerrow;

namespace {

const char* const kUsage =
    "usage: guide_benchmark [Google Benchmark flags]\n"
    "  BM_GuideBuild/0|1         the guide page built and laid out, English or Chinese (budget 400 ms)\n"
    "  BM_GuideSectionsData/0|1  the 18 sections as data\n"
    "  BM_GuideTrackingPass      one pass of the reading-position tracking\n";

std::unique_ptr<QWidget> themedHost(UserGuideContent** guide, bool chinese) {
    auto host = std::make_unique<QWidget>();
    const AppTheme theme = QVTheme::getLightTheme(QColor::fromRgba(0xFF5B7553));
    host->setStyleSheet(theme.styleSheet());
    host->setPalette(theme.palette());
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    *guide = new UserGuideContent(chinese ? QStringLiteral("zh") : QStringLiteral("en"), true, host.get());
    layout->addWidget(*guide);
    host->resize(1100, 800);
    return host;
}

// Shows the page and runs the layout passes until the page's length stops changing (wrapped
// texts find their heights over a few passes).
void layOut(QWidget& host, UserGuideContent& guide) {
    host.show();
    int last = -1, same = 0;
    while (same < 2) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        const int now = guide.pageScrollBar()->maximum();
        same = now == last ? same + 1 : 0;
        last = now;
    }
}

}  // namespace

static void BM_GuideBuild(benchmark::State& state) {
    const bool chinese = state.range(0) == 1;
    for (auto _ : state) {
        UserGuideContent* guide = nullptr;
        std::unique_ptr<QWidget> host = themedHost(&guide, chinese);
        layOut(*host, *guide);
        benchmark::DoNotOptimize(guide->pageScrollBar()->maximum());
        state.PauseTiming();
        host.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuideBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true);

static void BM_GuideSectionsData(benchmark::State& state) {
    const bool chinese = state.range(0) == 1;
    for (auto _ : state) benchmark::DoNotOptimize(buildGuideSections(chinese));
}
BENCHMARK(BM_GuideSectionsData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_GuideTrackingPass(benchmark::State& state) {
    UserGuideContent* guide = nullptr;
    std::unique_ptr<QWidget> host = themedHost(&guide, false);
    layOut(*host, *guide);
    QScrollBar* bar = guide->pageScrollBar();
    int step = 0;
    for (auto _ : state) {
        // Each change of the offset runs one tracking pass.
        bar->setValue((++step % 2) ? bar->maximum() / 2 : bar->maximum() / 2 + 1);
        benchmark::DoNotOptimize(guide->activeSectionId());
    }
}
BENCHMARK(BM_GuideTrackingPass)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            break;
        }
    }
    QApplication app(argc, argv);
    ScopedLocalization loc(QStringLiteral("en"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
