// The agenda's rows for a large vault: 10,000 notes (a third with a reminder, some fired, a tenth
// with a due date, some completed tasks) and 5,000 standalone reminders, merged, sorted, filtered,
// searched and put into the five time groups, as each redraw of the agenda does.
#include "services/explorer/agenda_rows.h"

#include <QDateTime>
#include <benchmark/benchmark.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

constexpr qint64 kNow = 1'800'000'000'000;
constexpr qint64 kHour = 3'600'000;

EntryList makeNotes(int n) {
    EntryList out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        NoteMeta meta(QStringLiteral("Note %1 about the project").arg(i), false, i % 5 == 0 ? NoteKind::task : NoteKind::note,
                      kNow - i * kHour, {});
        if (i % 3 == 0) meta.remindAtMs = kNow + (i % 600 - 300) * kHour;
        if (i % 9 == 0) meta.remindFiredMs = kNow - kHour;
        if (i % 10 == 0) meta.dueDateMs = kNow - (i % 200) * kHour;
        if (i % 25 == 0) meta.taskStatus = QStringLiteral("completed");
        out.push_back(std::make_shared<NoteEntry>(QStringLiteral("/v/notes/n%1.md.enc").arg(i), std::move(meta), kMaskedBody, 0, true));
    }
    return out;
}

QList<StandaloneReminder> makeReminders(int n) {
    QList<StandaloneReminder> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        StandaloneReminder r;
        r.id = QStringLiteral("r%1").arg(i);
        r.title = QStringLiteral("Reminder %1").arg(i);
        r.startAtMs = kNow + (i % 400 - 100) * kHour;
        if (i % 7 == 0) r.recurringPattern = QStringLiteral("weekly");
        out.append(std::move(r));
    }
    return out;
}

}  // namespace

static void BM_AgendaRowsAndGroups(benchmark::State& state) {
    const EntryList notes = makeNotes(int(state.range(0)));
    const std::optional<QList<StandaloneReminder>> pending = makeReminders(int(state.range(1)));
    for (auto _ : state) {
        const QList<CalReminderItem> rows = buildAgendaRows(notes, pending, kNow);
        const QList<CalReminderItem> shown = filterAgendaRows(rows, AgendaFilter::all, QString());
        const AgendaGroups groups = groupAgendaRows(shown, kNow);
        benchmark::DoNotOptimize(groups.later.size());
    }
    state.counters["rows"] = double(buildAgendaRows(notes, pending, kNow).size());
}
BENCHMARK(BM_AgendaRowsAndGroups)->Args({10'000, 5'000})->Unit(benchmark::kMillisecond);

static void BM_AgendaSearch(benchmark::State& state) {
    const EntryList notes = makeNotes(10'000);
    const QList<CalReminderItem> rows = buildAgendaRows(notes, makeReminders(5'000), kNow);
    for (auto _ : state) benchmark::DoNotOptimize(filterAgendaRows(rows, AgendaFilter::note, QStringLiteral("PROJECT 1")).size());
}
BENCHMARK(BM_AgendaSearch)->Unit(benchmark::kMillisecond);

// A flag the benchmark library does not know ends the tool with code 2, as the other tools do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
