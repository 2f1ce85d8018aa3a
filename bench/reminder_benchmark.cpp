// The reminder engine's two passes over a large vault: the rebuild of the next 48
// notifications over 10,000 notes (a third with a note reminder, a tenth task notes with a due
// alert) and 5,000 standalone reminders (a third repeating daily for a month already, each with
// two alert offsets), and the resync at vault open that plans and arms the note timers of the
// same 10,000 notes. Budgets: the rebuild within 200 ms, the resync within 300 ms.
// And the 42 lunar labels of a calendar month view (February 2027, its New Year's Eve and New
// Year), from the per-month cache (within 2 ms) and worked out afresh with the cache emptied.
#include "config/s.h"
#include "models/reminder_model.h"
#include "services/explorer/calendar_month.h"
#include "services/explorer/lunar_calendar.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/note_reminder_plan.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/system_schedule.h"
#include "services/store/index_record.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QLocale>
#include <benchmark/benchmark.h>

using namespace skerrow;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kDay = 24 * 60 * kMin;
constexpr qint64 kNow = 1'700'000'000'000;

QList<IndexRecord> notes(int n) {
    QList<IndexRecord> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        IndexRecord r;
        r.id = QStringLiteral("note-%1").arg(i);
        r.title = QStringLiteral("A note with a title %1").arg(i);
        if (i % 3 == 0) r.setRemindAtMs(kNow + (i % 997 - 300) * kMin);  // some past, most ahead
        if (i % 30 == 0) r.setRemindFiredMs(kNow - kDay);
        if (i % 10 == 1) {
            r.kind = QStringLiteral("task");
            r.setDueDateMs(kNow + (i % 401) * 10 * kMin);
            r.setReminderMinutesBefore(15);
        }
        out.push_back(std::move(r));
    }
    return out;
}

QList<StandaloneReminder> reminders(int n) {
    QList<StandaloneReminder> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        StandaloneReminder r;
        r.id = QStringLiteral("reminder-%1").arg(i);
        r.title = QStringLiteral("Reminder %1").arg(i);
        r.alertsBefore = {0, 15};
        r.createdAtMs = r.updatedAtMs = kNow - 40 * kDay;
        if (i % 3 == 0) {
            r.startAtMs = kNow - 30 * kDay + (i % 1440) * kMin;
            r.recurringPattern = QStringLiteral("daily");
        } else {
            r.startAtMs = kNow + (i % 5000 - 1000) * kMin;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

static void BM_RebuildSchedule(benchmark::State& state) {
    const QList<IndexRecord> records = notes(int(state.range(0)));
    const QList<StandaloneReminder> pending = reminders(int(state.range(1)));
    const auto delivered = [](const DeliveryKey&) { return false; };
    for (auto _ : state) {
        const QList<ScheduledItem> items = planSystemSchedule(records, pending, delivered, kNow);
        if (items.size() != kSystemScheduleLimit) state.SkipWithError("the schedule is not full");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_RebuildSchedule)->Args({10'000, 5'000})->Unit(benchmark::kMillisecond);

static void BM_ResyncFromIndex(benchmark::State& state) {
    const QList<IndexRecord> records = notes(int(state.range(0)));
    ScopedManualClock clock(kNow);
    ReminderScheduler timers;
    for (auto _ : state) {
        timers.clear();
        const NoteReminderPlan plan = planNoteReminders(records, kNow);
        for (const NoteReminderItem& item : plan.arm)
            timers.upsertReminder(item.noteId, item.atMs, QStringLiteral("note"), item.title);
        for (const NoteReminderItem& item : plan.tasks)
            timers.upsertReminder(QStringLiteral("task:") + item.noteId, item.atMs, QStringLiteral("task"), item.title);
        benchmark::DoNotOptimize(plan.missed.size());
    }
    state.counters["timers"] = timers.count();
    timers.clear();
}
BENCHMARK(BM_ResyncFromIndex)->Arg(10'000)->Unit(benchmark::kMillisecond);

namespace {

// The labels of the 42 day cells of a month view, joined so that nothing is optimised away.
qsizetype monthViewLabels(const QDate& start) {
    qsizetype chars = 0;
    for (int i = 0; i < 42; ++i) chars += explorer::calendarDayLabel(start.addDays(i), true, false).size();
    return chars;
}

void lunarLabels(benchmark::State& state, bool cached) {
    const QDate start = explorer::calendarGridStart(QDate(2027, 2, 1));
    explorer::clearCalendarLabelCache();
    const qsizetype expected = monthViewLabels(start);
    if (expected < 84) state.SkipWithError("the month view has no lunar labels");
    for (auto _ : state) {
        if (!cached) explorer::clearCalendarLabelCache();
        const qsizetype chars = monthViewLabels(start);
        if (chars != expected) state.SkipWithError("the cached labels differ");
        benchmark::DoNotOptimize(chars);
    }
    state.counters["labels"] = 42;
}

}  // namespace

static void BM_MonthLunarLabelsCached(benchmark::State& state) { lunarLabels(state, true); }
BENCHMARK(BM_MonthLunarLabelsCached)->Unit(benchmark::kMicrosecond);

static void BM_MonthLunarLabelsUncached(benchmark::State& state) { lunarLabels(state, false); }
BENCHMARK(BM_MonthLunarLabelsUncached)->Unit(benchmark::kMicrosecond);

// A flag the benchmark library does not know ends the tool with code 2, as the other tools do.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
