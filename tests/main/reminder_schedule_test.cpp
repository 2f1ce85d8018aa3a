// The vault's system notification schedule follows its reminder data by itself: each write that
// changes what is scheduled (through the catalogue, the standalone store or a sync's merge) and
// the vault's lock make one rebuild, coalesced, with the entries the data now gives; a write
// that schedules nothing new makes none. No writer asks for a rebuild.

#include "main/reminder_step.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/system_schedule.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QLocale>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kNow = 1'700'000'000'000;

class ReminderScheduleTest : public ::testing::Test {
protected:
    ReminderScheduleTest() {
        S::load(QLocale(QStringLiteral("en")));
        ReminderStep::Host host;
        host.vaultOpen = [] { return true; };
        host.snack = [](const QString&) {};
        host.remindersChanged = [] {};
        step = std::make_unique<ReminderStep>(std::move(host));
    }
    ~ReminderScheduleTest() override { step->stopFor(); }

    SystemNotificationScheduler& schedule() const { return vault.session().reminderServices().systemNotifications(); }
    void update(const QString& id, std::function<void(IndexRecord&)> change) {
        notes::RecordsRequest request;
        request.changes.push_back({id, std::move(change)});
        run(vault.session().notes().updateRecords(std::move(request)));
    }
    // The schedule as "<type> <title> +<minutes from now>", earliest first.
    QStringList entries() const {
        QStringList out;
        for (const ScheduledItem& item : vault.session().reminderServices().systemSchedule())
            out << QStringLiteral("%1 %2 +%3").arg(item.type, item.title).arg((item.atMs - kNow) / kMin);
        return out;
    }

    ScopedManualClock clock{kNow};
    TestVault vault;
    std::unique_ptr<ReminderStep> step;
};

}  // namespace

TEST_F(ReminderScheduleTest, EachWriteOfReminderDataMakesOneRebuildOfWhatItSchedules) {
    const QString task = vault.add({.title = "Task"});
    const QString note = vault.add({.title = "Dentist"});
    const QString peer = vault.add({.title = "From the peer"});
    update(note, [](IndexRecord& r) { r.setRemindAtMs(kNow + 10 * kMin); });
    run(step->startFor(vault.sessionShared()));
    // The open rebuilds at once, from what the vault holds.
    EXPECT_EQ(schedule().rebuildCount(), 1);
    EXPECT_EQ(schedule().lastReasons(), QStringList{QStringLiteral("opened")});
    EXPECT_EQ(entries(), QStringList{"note Dentist +10"});
    update(note, [](IndexRecord& r) { r.setRemindAtMs(std::nullopt); });
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    ASSERT_TRUE(entries().isEmpty());

    struct Write {
        const char* what;
        std::function<void()> write;
        QString reason;
        QStringList entries;
    };
    const QList<Write> writes = {
        {"a task note's due date set",
         [&] {
             update(task, [](IndexRecord& r) {
                 r.setDueDateMs(kNow + 60 * kMin);
                 r.setReminderMinutesBefore(10);
             });
         },
         "task_due_date",
         {"task Task +50"}},
        {"a note reminder set", [&] { update(note, [](IndexRecord& r) { r.setRemindAtMs(kNow + 20 * kMin); }); },
         "note_reminder",
         {"note Dentist +20", "task Task +50"}},
        {"a note with a reminder renamed", [&] { update(note, [](IndexRecord& r) { r.title = QStringLiteral("Doctor"); }); },
         "note_reminder",
         {"note Doctor +20", "task Task +50"}},
        {"a standalone reminder created",
         [&] {
             StandaloneReminder r;
             r.id = QStringLiteral("walk");
             r.title = QStringLiteral("Walk");
             r.startAtMs = kNow + 30 * kMin;
             r.createdAtMs = r.updatedAtMs = kNow;
             run(vault.session().reminders().create(r));
         },
         "standalone_created",
         {"note Doctor +20", "standalone Walk +30", "task Task +50"}},
        {"a synced record applied",
         [&] {
             json::Array items;
             for (const json::Value& item : vault.store().exportIndexItemsForSync()) {
                 // The whole index, as a round merges it; only the peer's record moved on.
                 json::Object o = item.as_object();
                 if (json::getString(o, "id") == peer) {
                     o["remind_at"] = kNow + 40 * kMin;
                     o["updated"] = json::getInt(o, "updated") + 1000;
                 }
                 items.emplace_back(std::move(o));
             }
             run(vault.session().notes().mergeRecordsFromSync(std::move(items)));
         },
         "note_reminder",
         {"note Doctor +20", "standalone Walk +30", "note From the peer +40", "task Task +50"}},
        {"a note's reminder cleared", [&] { update(note, [](IndexRecord& r) { r.setRemindAtMs(std::nullopt); }); },
         "note_withdrawn:" + note,
         {"standalone Walk +30", "note From the peer +40", "task Task +50"}},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        const int before = schedule().rebuildCount();
        w.write();
        EXPECT_EQ(schedule().pendingReasons(), QStringList{w.reason});
        clock->advance(SystemNotificationScheduler::kDebounceMs);
        EXPECT_EQ(schedule().rebuildCount(), before + 1);
        EXPECT_EQ(schedule().lastReasons(), QStringList{w.reason});
        EXPECT_EQ(entries(), w.entries);
    }

    // Writes that change nothing scheduled (a pin, the title of a note without a reminder) ask
    // for nothing.
    const int quiet = schedule().rebuildCount();
    update(peer, [](IndexRecord& r) { r.pinned = true; });
    update(note, [](IndexRecord& r) { r.title = QStringLiteral("Plain"); });
    EXPECT_FALSE(schedule().rebuildPending());
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_EQ(schedule().rebuildCount(), quiet);

    // The lock: one rebuild, to nothing, before the keys go; nothing is left pending.
    update(task, [](IndexRecord& r) { r.setReminderMinutesBefore(20); });
    ASSERT_TRUE(schedule().rebuildPending());
    run(vault.session().lock());
    EXPECT_EQ(schedule().rebuildCount(), quiet + 1);
    EXPECT_EQ(schedule().lastReasons(), QStringList{QStringLiteral("locked")});
    EXPECT_FALSE(schedule().rebuildPending());
    EXPECT_TRUE(entries().isEmpty());
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_EQ(schedule().rebuildCount(), quiet + 1);
}

// Several writes within one debounce make one rebuild that names each reason once.
TEST_F(ReminderScheduleTest, WritesTogetherMakeOneRebuild) {
    const QString a = vault.add({.title = "A"});
    const QString b = vault.add({.title = "B"});
    run(step->startFor(vault.sessionShared()));
    const int before = schedule().rebuildCount();
    update(a, [](IndexRecord& r) { r.setRemindAtMs(kNow + 5 * kMin); });
    update(b, [](IndexRecord& r) { r.setRemindAtMs(kNow + 6 * kMin); });
    StandaloneReminder r;
    r.id = QStringLiteral("s");
    r.title = QStringLiteral("S");
    r.startAtMs = kNow + 7 * kMin;
    run(vault.session().reminders().create(r));
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_EQ(schedule().rebuildCount(), before + 1);
    EXPECT_EQ(schedule().lastReasons(), (QStringList{QStringLiteral("note_reminder"), QStringLiteral("standalone_created")}));
    EXPECT_EQ(entries(), (QStringList{"note A +5", "note B +6", "standalone S +7"}));
}
