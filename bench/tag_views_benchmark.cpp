// The tag and date views over 10,000 generated notes carrying 0 to 5 of 300 tags that form
// three levels (30 roots, 90 children, 180 grandchildren), updates over three years: the tag
// tree in either mode, the date tree's grouping, the category and frequent views' counts and
// groups, and a calendar month's day maps, with and without the lunar and holiday labels of its
// 42 days.

#include "core/tags/tag_names.h"
#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/calendar_month.h"
#include "services/explorer/date_tree.h"
#include "services/explorer/lunar_calendar.h"
#include "services/explorer/tag_facets.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/tag_tree_builder.h"
#include "utils/seeded_random.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

constexpr int kNotes = 10'000;
constexpr int kTags = 300;

QString tagName(int i) { return QStringLiteral("tag%1").arg(i); }

// Tags 0-29 are roots, 30-119 their children, 120-299 the grandchildren.
int parentOf(int i) { return i < 30 ? -1 : i < 120 ? (i - 30) / 3 : 30 + (i - 120) / 2; }

const TagGraph& graph() {
    static const TagGraph g = [] {
        TagGraph out;
        for (int i = 0; i < kTags; ++i) {
            const int p = parentOf(i);
            TagNode n = TagNode::make(tagName(i), tagName(i), p < 0 ? QStringList() : QStringList{tagName(p)});
            n.sortOrder = (i % 7) * 100;
            out.addTag(n);
        }
        return out;
    }();
    return g;
}

const EntryList& notes() {
    static const EntryList list = [] {
        SeededRandom rng(7);
        const qint64 now = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
        const qint64 threeYears = qint64(3) * 365 * 86'400'000;
        EntryList out;
        for (int i = 0; i < kNotes; ++i) {
            IndexRecord r;
            r.id = QStringLiteral("note%1").arg(i, 5, 10, QLatin1Char('0'));
            r.title = QStringLiteral("Note %1").arg(i);
            const int tags = int(rng.nextU64() % 6);
            for (int t = 0; t < tags; ++t) r.tags << tagName(int(rng.nextU64() % kTags));
            r.updated = now - qint64(rng.nextU64() % quint64(threeYears));
            r.created = r.updated - 86'400'000;
            out.push_back(entryFromRecord(r, QStringLiteral("/vault")));
        }
        return out;
    }();
    return list;
}

void BM_TagGraphTree(benchmark::State& state) {
    const EntryList& list = notes();
    for (auto _ : state) {
        TagTree tree = buildTagGraphTree(list, graph(), QStringLiteral("custom"), ServiceTagNames());
        benchmark::DoNotOptimize(tree.keys.size());
    }
}
BENCHMARK(BM_TagGraphTree)->Unit(benchmark::kMillisecond);

void BM_TagPathTree(benchmark::State& state) {
    const EntryList& list = notes();
    for (auto _ : state) {
        TagTree tree = buildTagPathTree(list, ServiceTagNames());
        benchmark::DoNotOptimize(tree.keys.size());
    }
}
BENCHMARK(BM_TagPathTree)->Unit(benchmark::kMillisecond);

void BM_DateTreeGrouping(benchmark::State& state) {
    const EntryList& list = notes();
    for (auto _ : state) {
        std::vector<DateYear> years = buildDateTree(list);
        benchmark::DoNotOptimize(years.size());
    }
}
BENCHMARK(BM_DateTreeGrouping)->Unit(benchmark::kMillisecond);

void BM_FacetCounts(benchmark::State& state) {
    const EntryList& list = notes();
    const auto styleOf = [](const QString& tag) {
        return TagStyle::semanticStyle(allSemanticColors()[std::size_t(qHash(tag) % 15)]);
    };
    for (auto _ : state) {
        const OrderedMap<qint64> counts = countListedTags(list, ServiceTagNames());
        const QList<FacetGroup> groups = groupBySemanticColor(counts, styleOf, Brightness::light);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_FacetCounts)->Unit(benchmark::kMillisecond);

void BM_UsageCounts(benchmark::State& state) {
    const EntryList& list = notes();
    static TagServiceV2 service;
    for (int i = 0; i < 60; ++i)
        for (int k = 0; k <= i % 5; ++k) service.recordTagUsage(tagName(i * 5));
    for (auto _ : state) {
        const OrderedMap<qint64> counts = countListedTags(list, ServiceTagNames());
        const UsageLists lists = usageLists(counts, service);
        benchmark::DoNotOptimize(lists.suggested.size());
    }
}
BENCHMARK(BM_UsageCounts)->Unit(benchmark::kMillisecond);

void BM_CalendarDayMaps(benchmark::State& state) {
    const EntryList& list = notes();
    const QDateTime now(QDate(2026, 1, 1), QTime(12, 0));
    for (auto _ : state) {
        const QDate start = calendarGridStart(QDate(2025, 12, 1));
        const CalendarDays days = buildCalendarDays(list, list, QList<StandaloneReminder>(), now, start);
        std::size_t markers = 0;
        for (int i = 0; i < 42; ++i) markers += calendarMarkers(days, calendarDayKey(start.addDays(i)), {}).size();
        benchmark::DoNotOptimize(markers);
    }
}
BENCHMARK(BM_CalendarDayMaps)->Unit(benchmark::kMillisecond);

// Both kinds of label for every cell of the grid, as a month with both toggles on draws them.
void BM_CalendarDayLabels(benchmark::State& state) {
    const QDate start = calendarGridStart(QDate(2025, 12, 1));
    for (auto _ : state) {
        std::size_t chars = 0;
        for (int i = 0; i < 42; ++i) chars += calendarDayLabel(start.addDays(i), true, true).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_CalendarDayLabels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScopedLocalization english(QStringLiteral("en"));  // the untagged row's label
    benchmark::Initialize(&argc, argv);
    // Made before any timing, so that a benchmark's first run measures only its own work.
    benchmark::DoNotOptimize(notes().size());
    benchmark::DoNotOptimize(graph().nodes().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
