// The tag centre's per-refresh and the tag palette's per-keystroke work at scale: 500 tags in a
// hierarchy and 10,000 notes carrying them. The refresh is the statistics and the note counts;
// the palette builds its rows once per opening and filters them on every keystroke.

#include "config/s.h"
#include "core/tags/tag_centre_engine.h"
#include "core/tags/tag_centre_views.h"
#include "core/tags/tag_palette_items.h"
#include "core/tags/tag_service_v2.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>

using namespace skerrow;

namespace {

constexpr int kTags = 500;
constexpr int kNotes = 10'000;

QList<TagNode> makeTags() {
    QList<TagNode> tags;
    for (int i = 0; i < kTags; ++i) {
        QStringList parents;
        if (i >= 20) parents << QStringLiteral("topic%1").arg(i / 20 - 1);  // 20 children a parent
        tags.push_back(TagNode::make(QStringLiteral("topic%1").arg(i), QStringLiteral("topic%1").arg(i), parents));
    }
    return tags;
}

QList<TaggedNote> makeNotes() {
    QList<TaggedNote> notes;
    for (int i = 0; i < kNotes; ++i)
        notes.push_back({QStringLiteral("n%1").arg(i),
                         {QStringLiteral("topic%1").arg(i % kTags), QStringLiteral("topic%1").arg((i * 7) % kTags)}});
    return notes;
}

void BM_CentreRefresh(benchmark::State& state) {
    TagServiceV2 service;
    service.bindLoadedGraph(makeTags());
    const QList<TaggedNote> notes = makeNotes();
    for (auto _ : state) {
        const TagCentreStats stats = computeTagCentreStats(service.graph());
        const OrderedMap<qint64> counts = service.getTagNoteCounts(notes);
        benchmark::DoNotOptimize(stats.orphanCount);
        benchmark::DoNotOptimize(counts.size());
    }
}
BENCHMARK(BM_CentreRefresh)->Unit(benchmark::kMillisecond);

// What each view reads at a rebuild: the tree's rows, the list sorted by children, the cloud.
void BM_TreeRows(benchmark::State& state) {
    TagServiceV2 service;
    service.bindLoadedGraph(makeTags());
    for (auto _ : state) benchmark::DoNotOptimize(buildTagTreeRows(service.graph()).size());
}
BENCHMARK(BM_TreeRows)->Unit(benchmark::kMicrosecond);

void BM_ListSortByChildren(benchmark::State& state) {
    TagServiceV2 service;
    service.bindLoadedGraph(makeTags());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sortTagsForList(service.graph().nodes(), service.graph(), TagSortOption::children, false).size());
}
BENCHMARK(BM_ListSortByChildren)->Unit(benchmark::kMicrosecond);

void BM_Cloud(benchmark::State& state) {
    TagServiceV2 service;
    service.bindLoadedGraph(makeTags());
    const OrderedMap<qint64> counts = service.getTagNoteCounts(makeNotes());
    for (auto _ : state) benchmark::DoNotOptimize(buildTagCloud(service.graph().nodes(), service.graph(), counts).size());
}
BENCHMARK(BM_Cloud)->Unit(benchmark::kMicrosecond);

void BM_PaletteBuild(benchmark::State& state) {
    const QList<TagNode> tags = makeTags();
    for (auto _ : state) benchmark::DoNotOptimize(buildTagPaletteItems(tags, true).size());
}
BENCHMARK(BM_PaletteBuild)->Unit(benchmark::kMicrosecond);

// One keystroke's filter; the query typed letter by letter.
void BM_PaletteFilterKeystroke(benchmark::State& state) {
    const QList<TagPaletteItem> items = buildTagPaletteItems(makeTags(), true);
    const QString typed = QStringLiteral("TOPIC4");
    int at = 0;
    for (auto _ : state) {
        at = at % int(typed.size()) + 1;
        benchmark::DoNotOptimize(filterTagPaletteItems(items, typed.left(at)).size());
    }
}
BENCHMARK(BM_PaletteFilterKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
