// A reminder file as the reminder store reads it from the vault, and the walk over its repeats.
// The input is the file's text. A file that does not read is set aside, never lost; one that
// reads writes back the same; the walk ends within its step bound and gives occurrences and
// alerts in time order, within what was asked.

#include "fuzz_support.h"

#include "models/reminder_model.h"
#include "services/reminders/reminder_recurrence.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

constexpr qint64 kStart = 1'767'258'000'000;  // 2026-01-01 09:00 UTC
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}
QString vaultDir() { return workDir().path() + QStringLiteral("/vault"); }

StandaloneReminder sample(const QString& id, std::optional<QString> pattern) {
    StandaloneReminder r;
    r.id = id;
    r.title = QStringLiteral("Call the dentist 牙医");
    r.description = QStringLiteral("about Tuesday");
    r.startAtMs = kStart;
    r.alertsBefore = {0, 15, 1440};
    r.recurringPattern = std::move(pattern);
    r.createdAtMs = kStart - kDay;
    r.updatedAtMs = kStart - kDay;
    return r;
}

void writeSeeds(const QString& folder) {
    // Records as the app writes them: one-off, each repeat rule, with exceptions and a link.
    writeSeed(folder, json::writeUtf8(sample(QStringLiteral("once"), std::nullopt).toJson()));
    for (const char* p : {"daily", "weekly", "biweekly", "monthly", "yearly", "weekdays", "lunar_yearly"})
        writeSeed(folder, json::writeUtf8(sample(QStringLiteral("r-%1").arg(QLatin1String(p)), QString::fromLatin1(p)).toJson()));
    StandaloneReminder custom = sample(QStringLiteral("custom-1"), QStringLiteral("custom"));
    custom.recurringDays = QStringLiteral("1,3,7");
    custom.recurringEndMs = kStart + 60 * kDay;
    custom.linkedNoteId = QStringLiteral("note-1");
    custom.linkedNoteTitleSnapshot = QStringLiteral("Plan");
    custom.source = ReminderSource::linkedNote;
    custom.color = QStringLiteral("#FF8800");
    custom.exceptions = {
        {kStart, QStringLiteral("completed"), kStart + 1, std::nullopt, std::nullopt},
        {kStart + 2 * kDay, QStringLiteral("snoozed"), kStart + 2 * kDay, std::nullopt, kStart + 2 * kDay + 600'000},
        {kStart + 4 * kDay, QStringLiteral("skipped"), kStart, kStart + 5 * kDay, std::nullopt},
    };
    writeSeed(folder, json::writeUtf8(custom.toJson()));
    StandaloneReminder done = sample(QStringLiteral("done"), QStringLiteral("monthly"));
    done.startAtMs = 1'706'659'200'000;  // 31 January: the months clamp the day
    done.status = ReminderStatus::dismissed;
    done.dismissedAtMs = kStart;
    writeSeed(folder, json::writeUtf8(done.toJson()));
    writeSeed(folder, R"({"id":"x","start_at":-9.2e18,"created_at":0,"updated_at":0,"recurring_pattern":"daily","alerts_before":[527040]})");
}

void checkWalk(const StandaloneReminder& r) {
    const qint64 now = r.startAtMs;
    const std::optional<PendingOccurrence> first = nextPendingOccurrence(r, now);
    OccurrenceWalk walk(r);
    std::optional<qint64> lastStart;
    qint64 asked = now;
    for (int i = 0; i < 16; ++i) {
        const std::optional<PendingOccurrence> p = walk.next(asked);
        check(walk.steps() <= OccurrenceWalk::kMaxSteps + 1, "the walk keeps to its step bound");
        if (i == 0) check(p == first, "the kept walk agrees with one question");
        if (!p) break;
        if (lastStart) check(p->occurrenceStartMs > *lastStart, "occurrences come in time order, each once");
        lastStart = p->occurrenceStartMs;
        // The next question comes after this occurrence notifies (a moved one notifies later).
        const qint64 notified = std::max(p->occurrenceStartMs, p->notifyAtMs);
        if (notified >= std::numeric_limits<qint64>::max() - kDay) break;
        asked = std::max(asked, notified + 1);
    }
    const qint64 from = r.startAtMs > std::numeric_limits<qint64>::min() + 2 * kDay ? r.startAtMs - kDay : r.startAtMs;
    const qint64 to = from < std::numeric_limits<qint64>::max() - 30 * kDay ? from + 30 * kDay : from;
    const QList<StandaloneReminderScheduler::Alert> alerts = StandaloneReminderScheduler::alertsBetween(r, from, to);
    for (qsizetype i = 0; i < alerts.size(); ++i) {
        check(alerts[i].alertAtMs > from && alerts[i].alertAtMs <= to, "an alert lies in the span asked for");
        if (i) check(alerts[i - 1].alertAtMs <= alerts[i].alertAtMs, "alerts come in time order");
    }
}

// Every file's bytes below the folder, to find a set-aside file again.
QList<QByteArray> filesBelow(const QString& folder) {
    QList<QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << fileBytes(it.next());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    if (!workDir().isValid()) fail("cannot create the work folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = bytesOf(data, size);
    removePath(vaultDir());
    putFile(vaultDir() + QStringLiteral("/reminders/r1.json"), text);
    ReminderStore store;
    if (!tolerant([&] { run(store.init(vaultDir(), nullptr)); })) fail("a plain reminder folder always binds");
    const QList<StandaloneReminder> held = store.listAll();
    check(held.size() <= 1, "one file holds at most one reminder");
    if (held.isEmpty()) {
        check(filesBelow(vaultDir()).contains(text), "a reminder file that does not read is kept");
        return 0;
    }
    const StandaloneReminder& r = held.front();
    StandaloneReminder back;
    check(tolerant([&] { back = StandaloneReminder::fromJson(r.toJson()); }), "a held reminder reads back");
    check(back == r, "a held reminder reads back the same");
    checkWalk(r);
    return 0;
}
