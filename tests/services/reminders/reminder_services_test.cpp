// The vault's note reminder timers, held by its reminder services: armed from the records at
// the open, re-armed by every write of a note whoever makes it, gone with a lock, and each
// vault's own.

#include "services/reminders/reminder_services.h"

#include "qstring_printer.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kNow = 1'700'000'000'000;

// Writes the note's reminder as the editor, the agenda, the Agent API and sync do: through the
// session's catalogue, never on the timers.
void remind(TestVault& vault, const QString& id, std::optional<qint64> at, std::optional<qint64> fired = std::nullopt) {
    notes::RecordsRequest change;
    change.changes.push_back({id, [at, fired](IndexRecord& r) {
                                  r.setRemindAtMs(at);
                                  r.setRemindFiredMs(fired);
                              }});
    run(vault.session().notes().updateRecords(std::move(change)));
}

ReminderScheduler& timersOf(TestVault& vault) { return vault.session().reminderServices().noteTimers(); }

void arm(TestVault& vault, const void* by) {
    vault.session().reminderServices().armNotes(vault.store().records(), Clock::current().nowMs(), by);
}

class ReminderServicesTimersTest : public ::testing::Test {
protected:
    ScopedManualClock clock{kNow};
    TestVault vault;
    QStringList fired;
};

// Each write through the catalogue leaves the note's timer as its record says, with no one
// arming it by hand: set, moved, fired, in the past, cleared, trashed.
TEST_F(ReminderServicesTimersTest, AWriteOfTheRecordReArmsItsOwnTimer) {
    const QString id = vault.add({.title = "Dentist"});
    const QString other = vault.add({.title = "Other"});
    arm(vault, this);
    ReminderScheduler& timers = timersOf(vault);
    struct Step {
        const char* what;
        std::optional<qint64> at;
        std::optional<qint64> fired;
        std::optional<qint64> armedAt;
    };
    const Step steps[] = {
        {"set", kNow + 10 * kMin, std::nullopt, kNow + 10 * kMin},
        {"moved", kNow + 20 * kMin, std::nullopt, kNow + 20 * kMin},
        {"marked fired", kNow + 20 * kMin, kNow, std::nullopt},
        {"set again", kNow + 5 * kMin, std::nullopt, kNow + 5 * kMin},
        {"in the past", kNow - kMin, std::nullopt, std::nullopt},
        {"set once more", kNow + 30 * kMin, std::nullopt, kNow + 30 * kMin},
        {"cleared", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        remind(vault, id, step.at, step.fired);
        const std::optional<ReminderScheduler::Reminder> armed = timers.scheduled(id);
        ASSERT_EQ(armed.has_value(), step.armedAt.has_value());
        if (armed) {
            EXPECT_EQ(armed->atMs, *step.armedAt);
            EXPECT_EQ(armed->title, QStringLiteral("Dentist"));
        }
        EXPECT_FALSE(timers.scheduled(other));  // the other note's write is its own
    }
    remind(vault, id, kNow + 10 * kMin);
    ASSERT_TRUE(timers.scheduled(id));
    run(vault.session().notes().trash(id));
    EXPECT_FALSE(timers.scheduled(id));
    EXPECT_EQ(timers.count(), 0);
}

// The timer the write armed is the one that fires, once, at the written time.
TEST_F(ReminderServicesTimersTest, TheTimerAWriteArmedFiresAtItsTime) {
    const QString id = vault.add({.title = "Pills"});
    arm(vault, this);
    timersOf(vault).onFired = [this](const QString& noteId, const ReminderScheduler::Reminder&) { fired << noteId; };
    remind(vault, id, kNow + 10 * kMin);
    remind(vault, id, kNow + 2 * kMin);  // moved earlier: the first time is gone
    clock->advance(2 * kMin);
    EXPECT_EQ(fired, QStringList{id});
    clock->advance(10 * kMin);
    EXPECT_EQ(fired, QStringList{id});
}

// A sync download is a write like any other: the peer's reminder is armed as it lands, and one
// the peer cleared is dropped.
TEST_F(ReminderServicesTimersTest, ASyncedRecordArmsItsReminder) {
    const QString incoming = vault.add({.title = "From the peer"});
    const QString cleared = vault.add({.title = "Cleared there"});
    remind(vault, cleared, kNow + 5 * kMin);
    arm(vault, this);
    ASSERT_TRUE(timersOf(vault).scheduled(cleared));
    json::Array items;
    for (const json::Value& item : vault.store().exportIndexItemsForSync()) {
        json::Object o = item.as_object();
        const QString id = json::getString(o, "id");
        if (id == incoming) o["remind_at"] = kNow + 7 * kMin;
        if (id == cleared) o.erase("remind_at");
        o["updated"] = json::getInt(o, "updated") + 1000;
        items.emplace_back(std::move(o));
    }
    run(vault.session().notes().mergeRecordsFromSync(std::move(items)));
    ASSERT_EQ(vault.store().findRecord(incoming)->remindAtMs(), kNow + 7 * kMin);
    ASSERT_TRUE(timersOf(vault).scheduled(incoming));
    EXPECT_EQ(timersOf(vault).scheduled(incoming)->atMs, kNow + 7 * kMin);
    EXPECT_FALSE(vault.store().findRecord(cleared)->remindAtMs());
    EXPECT_FALSE(timersOf(vault).scheduled(cleared));
}

// The stored reminders are armed at the open; until then (and after a disarm) a write arms nothing.
TEST_F(ReminderServicesTimersTest, NothingIsArmedBeforeTheOpenOrAfterADisarm) {
    const QString stored = vault.add({.title = "Stored"});
    const QString early = vault.add({.title = "Early"});
    remind(vault, stored, kNow + kMin);
    ReminderServices& services = vault.session().reminderServices();
    EXPECT_FALSE(services.notesArmed());
    remind(vault, early, kNow + 2 * kMin);
    EXPECT_EQ(timersOf(vault).count(), 0);
    arm(vault, this);
    EXPECT_EQ(services.notesArmedBy(), this);
    EXPECT_TRUE(timersOf(vault).scheduled(stored));
    EXPECT_TRUE(timersOf(vault).scheduled(early));
    services.disarmNotes();
    EXPECT_EQ(timersOf(vault).count(), 0);
    remind(vault, early, kNow + 3 * kMin);
    EXPECT_EQ(timersOf(vault).count(), 0);
}

// A lock takes every timer of the vault with it: nothing fires behind the lock.
TEST_F(ReminderServicesTimersTest, ALockDisarmsTheVaultsTimers) {
    const QString id = vault.add({.title = "Locked"});
    remind(vault, id, kNow + kMin);
    arm(vault, this);
    timersOf(vault).onFired = [this](const QString& noteId, const ReminderScheduler::Reminder&) { fired << noteId; };
    ASSERT_EQ(timersOf(vault).count(), 1);
    run(vault.session().lock());
    EXPECT_FALSE(vault.session().reminderServices().notesArmed());
    EXPECT_EQ(timersOf(vault).count(), 0);
    clock->advance(2 * kMin);
    EXPECT_TRUE(fired.isEmpty());
}

// A vault switch: the vault opened next has timers of its own, armed from its records, and the
// one closed leaves none that fire.
TEST_F(ReminderServicesTimersTest, TheNextVaultOpenedHasItsOwnTimers) {
    const QString first = vault.add({.title = "First"});
    remind(vault, first, kNow + kMin);
    arm(vault, this);
    timersOf(vault).onFired = [this](const QString& noteId, const ReminderScheduler::Reminder&) { fired << noteId; };
    ReminderScheduler* firstTimers = &timersOf(vault);
    vault.close();
    EXPECT_EQ(firstTimers->count(), 0);
    TestVault second;
    const QString stored = second.add({.title = "Stored"});
    remind(second, stored, kNow + 3 * kMin);
    arm(second, this);
    EXPECT_NE(&timersOf(second), firstTimers);
    EXPECT_FALSE(timersOf(second).scheduled(first));
    EXPECT_TRUE(timersOf(second).scheduled(stored));
    timersOf(second).onFired = [this](const QString& noteId, const ReminderScheduler::Reminder&) { fired << noteId; };
    const QString written = second.add({.title = "Written"});
    remind(second, written, kNow + 2 * kMin);
    clock->advance(3 * kMin);
    EXPECT_EQ(fired, (QStringList{written, stored}));
}

}  // namespace
