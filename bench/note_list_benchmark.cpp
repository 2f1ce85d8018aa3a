// The note list over 10,000 generated notes (three-word titles, 0 to 5 of 300 tags, a
// tenth pinned, updates spread over three years): the scan from index records to sorted
// entries with tag statistics and the resolver, one keystroke's filtered list, display
// stages and title sort, the same with the kind and focus filters, and the size sort
// over 10,000 real files with no size known (read on a worker) and with all known.

#include "core/tags/tag_names.h"
#include "services/explorer/file_size_cache.h"
#include "services/explorer/filter_pipeline.h"
#include "services/explorer/list_query.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/search_controller.h"
#include "services/notes/note_resolver.h"
#include "utils/seeded_random.h"
#include "utils/wait_for.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

constexpr int kNotes = 10'000;
const QString kVault = QStringLiteral("/vault");

const QStringList& words() {
    static const QStringList w = [] {
        QStringList out;
        const char* base[] = {"plan", "garden", "review", "budget", "trip", "recipe", "meeting", "draft", "idea",
                              "report", "music", "daily", "project", "guide", "list", "notes", "sync", "book",
                              "paper", "code"};
        for (const char* b : base)
            for (int i = 0; i < 10; ++i) out << QString::fromLatin1(b) + QString::number(i);
        return out;
    }();
    return w;
}

const QList<IndexRecord>& records() {
    static const QList<IndexRecord> list = [] {
        SeededRandom rng(42);
        const qint64 now = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
        const qint64 threeYears = qint64(3) * 365 * 86'400'000;
        QList<IndexRecord> out;
        for (int i = 0; i < kNotes; ++i) {
            IndexRecord r;
            r.id = QStringLiteral("note%1").arg(i, 5, 10, QLatin1Char('0'));
            const QStringList& w = words();
            r.title = w[int(rng.nextU64() % w.size())] + ' ' + w[int(rng.nextU64() % w.size())] + ' ' +
                      w[int(rng.nextU64() % w.size())];
            const int tags = int(rng.nextU64() % 6);
            for (int t = 0; t < tags; ++t) r.tags << QStringLiteral("tag%1").arg(rng.nextU64() % 300);
            r.pinned = i % 10 == 0;
            r.updated = now - qint64(rng.nextU64() % quint64(threeYears));
            r.created = r.updated - 86'400'000;
            out << r;
        }
        return out;
    }();
    return list;
}

EntryList entries() {
    EntryList out;
    for (const IndexRecord& r : records()) out.push_back(entryFromRecord(r, kVault));
    return out;
}

void BM_ScanFromRecords(benchmark::State& state) {
    NoteResolver resolver;
    for (auto _ : state) {
        EntryList list = entries();
        sortScanOrder(list, [](const NoteEntry&) { return std::optional<qint64>(); });
        const TagStatistics stats = computeTagStatistics(list, {}, ServiceTagNames());
        resolver.rebuild(list);
        benchmark::DoNotOptimize(stats.allTags.size());
    }
}
BENCHMARK(BM_ScanFromRecords)->Unit(benchmark::kMillisecond);

void keystroke(benchmark::State& state, const ListFilters& filters) {
    const EntryList list = entries();
    SearchController search;
    ListQuery q;
    q.setFilters(filters);
    q.setSortBy(NoteSortBy::title);
    const QDateTime now = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    const QStringList typed = {"p", "pl", "pla", "plan", "plan1"};
    int i = 0;
    for (auto _ : state) {
        q.setSearchText(typed[i++ % typed.size()]);
        EntryList shown = q.titlesOrder(list, 1, search, now);
        benchmark::DoNotOptimize(shown.size());
    }
}

void BM_Keystroke(benchmark::State& state) { keystroke(state, {}); }
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

void BM_KeystrokeKindAndFocus(benchmark::State& state) {
    ListFilters f;
    f.kindFilter = NoteKind::task;
    f.focus = FocusFilter::recent7;
    keystroke(state, f);
}
BENCHMARK(BM_KeystrokeKindAndFocus)->Unit(benchmark::kMillisecond);

const EntryList& realFiles() {
    static QTemporaryDir dir;
    static const EntryList files = [] {
        QDir().mkpath(dir.filePath("notes"));
        EntryList out;
        int i = 0;
        for (const IndexRecord& r : records()) {
            QFile f(dir.filePath("notes/" + r.id + ".json.enc"));
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(100 + (i++ % 5000), 'x'));
            out.push_back(entryFromRecord(r, dir.path()));
        }
        return out;
    }();
    return files;
}

// Cold: no size known; they are read on a worker, then sorted.
void BM_SizeSortCold(benchmark::State& state) {
    const EntryList& files = realFiles();
    for (auto _ : state) {
        FileSizeCache cache;
        waitForTask(cache.warm(files));
        EntryList list = files;
        sortForTitles(list, {}, {}, {}, NoteSortBy::fileSize, ServiceTagNames(), cache.sizer());
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_SizeSortCold)->Unit(benchmark::kMillisecond);

void BM_SizeSortWarm(benchmark::State& state) {
    const EntryList& files = realFiles();
    FileSizeCache cache;
    waitForTask(cache.warm(files));
    for (auto _ : state) {
        EntryList list = files;
        sortForTitles(list, {}, {}, {}, NoteSortBy::fileSize, ServiceTagNames(), cache.sizer());
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_SizeSortWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the worker's results come back through the event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
