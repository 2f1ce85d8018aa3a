// The knowledge organizer window, offscreen: the overview of a large report and a drill-down of
// 1,000 title proposals built and shown, one row toggled and the list repainted, and the grouping
// of 5,000 tags for "Clean Duplicate Tags".
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/knowledge/organizer_state.h"
#include "l10n/app_localizations.h"
#include "core/ai/knowledge/tag_duplicates.h"
#include "widgets/knowledge/organizer/knowledge_organizer_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>

using namespace skerrow;
using namespace skerrow::knowledge;

namespace {

KnowledgeReport bigReport(int titles) {
    KnowledgeReport r;
    for (int i = 0; i < titles; ++i)
        r.titleSuggestions.emplace_back(QStringLiteral("n%1").arg(i), QStringLiteral("Untitled %1").arg(i),
                                        QStringLiteral("Harbour budget plan %1").arg(i),
                                        i % 3 ? TitleIssueType::defaultTitle : TitleIssueType::lowInfo,
                                        SuggestionFields{QStringLiteral("its first words"), 0.8, SuggestionStatus::pending, std::nullopt});
    for (int i = 0; i < 200; ++i)
        r.tagStyleSuggestions.emplace_back(QStringLiteral("t%1").arg(i), QStringLiteral("tag %1").arg(i), QStringLiteral("topic"),
                                           SuggestionFields{QString(), 0.6, SuggestionStatus::pending, std::nullopt});
    return r;
}

std::vector<KnowledgeNote> notes(int n) {
    std::vector<KnowledgeNote> out;
    for (int i = 0; i < n; ++i) out.push_back({QStringLiteral("n%1").arg(i), QStringLiteral("Untitled %1").arg(i), {}, false});
    return out;
}

// The state's vault is not reached by building screens; the dialog never writes here.
std::unique_ptr<KnowledgeOrganizerDialog> dialog(int n) {
    OrganizerHost host{notes(n), {}, {}, {}};
    auto d = std::make_unique<KnowledgeOrganizerDialog>(AiService::instance(), nullptr, std::move(host));
    d->resize(700, 560);
    d->show();
    QApplication::processEvents();
    return d;
}

}  // namespace

static void BM_OverviewAndDrillDown(benchmark::State& state) {
    const int n = int(state.range(0));
    auto d = dialog(n);
    const KnowledgeReport report = bigReport(n);
    for (auto _ : state) {
        d->state().back();
        d->state().reviewReport(report);  // the overview with its cards
        d->state().openScreen(ViewMode::titleDrillDown);  // 1,000 rows
        QApplication::processEvents();
        benchmark::DoNotOptimize(d->reviewList()->count());
    }
    state.counters["rows"] = d->reviewList()->count();
}
BENCHMARK(BM_OverviewAndDrillDown)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_ToggleRowAndRepaint(benchmark::State& state) {
    auto d = dialog(1000);
    d->state().reviewReport(bigReport(1000));
    d->state().openScreen(ViewMode::titleDrillDown);
    QApplication::processEvents();
    QListWidget* list = d->reviewList();
    int i = 0;
    for (auto _ : state) {
        QListWidgetItem* item = list->item(i++ % 20);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        QApplication::processEvents();  // the list's counts follow after the toggle
        list->viewport()->repaint();
    }
}
BENCHMARK(BM_ToggleRowAndRepaint)->Unit(benchmark::kMillisecond);

static void BM_DuplicateGrouping(benchmark::State& state) {
    std::vector<KnowledgeTag> tags;
    for (int i = 0; i < int(state.range(0)); ++i) {
        const QString base = QStringLiteral("Project %1").arg(i / 3);
        const QString name = i % 3 == 0 ? base : i % 3 == 1 ? base.toLower().replace(QLatin1Char(' '), QLatin1Char('_')) : base + QStringLiteral(" (old)");
        tags.push_back({QStringLiteral("t%1").arg(i), name, {}, true});
    }
    for (auto _ : state) benchmark::DoNotOptimize(findDuplicateGroups(tags).size());
    state.counters["groups"] = double(findDuplicateGroups(tags).size());
}
BENCHMARK(BM_DuplicateGrouping)->Arg(5000)->Unit(benchmark::kMillisecond);

// A flag the benchmark library does not know ends the tool with code 2, as the other tools do.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    S::setCurrent(std::make_unique<AppLocalizationsEn>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
