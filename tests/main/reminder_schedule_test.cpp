// The vault's system notification schedule follows its reminder data by itself: each write that
// changes what is scheduled (through the catalogue, the standalone store or a sync's merge) and
// the vault's lock make one rebuild, coalesced, with the entries the data now gives; a write
// that schedules nothing new makes none. No writer asks for a rebuild.

#include "main/reminder_step.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "main/agent_api_note_store.h"
#include "qstring_printer.h"
#include "services/agent_api/routes/reminder_routes.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/reminders/system_schedule.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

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
        host.snack = [this](const QString& text) { snacks << text; };
        host.remindersChanged = [] {};
        host.notificationsEnabled = [this] { return systemNotifications; };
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

    static StandaloneReminder standalone(const QString& title, qint64 atMs) {
        StandaloneReminder r;
        r.id = title.toLower();
        r.title = title;
        r.startAtMs = atMs;
        r.createdAtMs = r.updatedAtMs = kNow;
        return r;
    }

    ScopedManualClock clock{kNow};
    TestVault vault;
    bool systemNotifications = true;  // the setting
    QStringList snacks;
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

// A standalone reminder written through the AI side's door, through the Agent API's store or on
// the store itself re-arms the vault's timer at once and once, and makes one schedule: the
// store's change does both, no writer by hand.
TEST_F(ReminderScheduleTest, EveryWriterOfAStandaloneReminderReArmsOnce) {
    const QString note = vault.add({.title = "Linked"});
    run(step->startFor(vault.sessionShared()));
    ReminderServices& services = vault.session().reminderServices();
    const auto door = std::make_shared<SessionKnowledgeVault>(vault.sessionShared());
    const QString linkedAt = QDateTime::fromMSecsSinceEpoch(kNow + 20 * kMin, QTimeZone::utc()).toString(Qt::ISODateWithMs);
    struct Writer {
        const char* who;
        std::function<void()> write;
        qint64 atMs;
    };
    const QList<Writer> writers = {
        {"the door", [&] { run(door->createReminder(standalone("Door", kNow + 30 * kMin))); }, kNow + 30 * kMin},
        {"the Agent API",
         [&] {
             run(agentApiApplyNoteReminder(agentApiReminderStore(door), note, QStringLiteral("Linked"),
                                           json::Object{{"at", json::str(linkedAt)}}));
         },
         kNow + 20 * kMin},
        {"the store", [&] { run(vault.session().reminders().create(standalone("Own", kNow + 10 * kMin))); }, kNow + 10 * kMin},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.who);
        const int armings = services.scheduler().armings();
        const int rebuilds = schedule().rebuildCount();
        const int plans = services.schedulePlans();
        w.write();
        EXPECT_EQ(services.scheduler().armedForMs(), w.atMs) << "the timer follows at once";
        clock->advance(SystemNotificationScheduler::kDebounceMs);
        EXPECT_EQ(services.scheduler().armings(), armings + 1);
        EXPECT_EQ(schedule().rebuildCount(), rebuilds + 1);
        EXPECT_EQ(services.schedulePlans(), plans + 1);
    }
    EXPECT_EQ(entries(), (QStringList{"standalone Own +10", "standalone Linked +20", "standalone Door +30"}));
}

// System notifications switched off in the settings: the vault's schedule starts off (not on for
// every vault) and makes nothing, and the window's own timers still follow: the standalone one
// every store write (it shows the reminder when it falls due), a task note's alert its due date.
TEST_F(ReminderScheduleTest, WithSystemNotificationsOffTheTimersStillFollow) {
    const QString task = vault.add({.title = "Task"});
    systemNotifications = false;
    run(step->startFor(vault.sessionShared()));
    EXPECT_FALSE(schedule().enabled());
    ReminderServices& services = vault.session().reminderServices();
    const int plans = services.schedulePlans();
    StandaloneReminder r = standalone("Walk", kNow + 15 * kMin);
    run(vault.session().reminders().create(r));
    EXPECT_EQ(services.scheduler().armedForMs(), kNow + 15 * kMin);
    r.startAtMs = kNow + 5 * kMin;
    run(vault.session().reminders().update(r));
    EXPECT_EQ(services.scheduler().armedForMs(), kNow + 5 * kMin);
    update(task, [](IndexRecord& r) {
        r.setDueDateMs(kNow + 60 * kMin);
        r.setReminderMinutesBefore(10);
    });
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_EQ(services.schedulePlans(), plans) << "no system schedule while switched off";
    EXPECT_TRUE(services.systemSchedule().isEmpty());
    const std::optional<ReminderScheduler::Reminder> alert = services.noteTimers().scheduled(QStringLiteral("task:") + task);
    ASSERT_TRUE(alert) << "the task's alert is armed on the window's timers";
    EXPECT_EQ(alert->atMs, kNow + 50 * kMin);
    EXPECT_TRUE(snacks.isEmpty());
    clock->advance(5 * kMin);
    EXPECT_TRUE(test::settle([&] { return snacks.contains(S::current().reminder_due_snack(QStringLiteral("Walk"))); }))
        << snacks.join(QStringLiteral(" | ")).toStdString();
}
