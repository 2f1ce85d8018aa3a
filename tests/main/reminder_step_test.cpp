#include "main/reminder_step.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "services/process/reminder_scheduler.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kDay = 24 * 60 * kMin;
constexpr qint64 kNow = 1'700'000'000'000;

class ReminderStepTest : public ::testing::Test {
protected:
    ReminderStepTest() {
        S::load(QLocale(QStringLiteral("en")));
        ReminderStep::Host host;
        host.vaultOpen = [] { return true; };
        host.snack = [this](const QString& text) { snacks << text; };
        host.remindersChanged = [] {};
        step = std::make_unique<ReminderStep>(std::move(host));
    }
    ~ReminderStepTest() override { step->stopFor(); }

    void remind(const QString& id, std::optional<qint64> at, std::optional<qint64> fired = std::nullopt) {
        notes::RecordsRequest change;
        change.changes.push_back({id, [at, fired](IndexRecord& r) {
                                      r.setRemindAtMs(at);
                                      r.setRemindFiredMs(fired);
                                  }});
        run(vault.session().notes().updateRecords(std::move(change)));
    }
    IndexRecord record(const QString& id) const { return *vault.store().findRecord(id); }
    // Waits for the snack bar to say n things; the bound only catches a hang.
    void waitSnacks(int n) {
        QDeadlineTimer bound(60'000);
        while (snacks.size() < n && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(snacks.size(), n) << snacks.join(" | ").toStdString();
    }

    ScopedManualClock clock{kNow};
    TestVault vault;
    std::unique_ptr<ReminderStep> step;
    QStringList snacks;
};

}  // namespace

// A note reminder fires at its time and one missed while closed shows once at the open, each
// after its note's record says it fired; one another window fired meanwhile is not shown.
TEST_F(ReminderStepTest, NoteRemindersFireOnceAndMarkTheirNotes) {
    const QString soon = vault.add({.title = "Dentist"});
    const QString missed = vault.add({.title = "Passport"});
    const QString elsewhere = vault.add({.title = "Elsewhere"});
    const QString last = vault.add({.title = "Last"});
    remind(soon, kNow + kMin);
    remind(missed, kNow - 2 * kDay);
    remind(elsewhere, kNow + 2 * kMin);
    remind(last, kNow + 3 * kMin);

    run(step->startFor(vault.sessionShared()));
    waitSnacks(1);
    EXPECT_EQ(snacks[0], "Missed reminder: Passport");
    EXPECT_EQ(record(missed).remindFiredMs(), kNow);
    EXPECT_EQ(ReminderScheduler::instance().count(), 3);

    remind(elsewhere, kNow + 2 * kMin, kNow);  // fired by another window or device
    clock->advance(kMin);
    waitSnacks(2);
    EXPECT_EQ(snacks[1], "Reminder: Dentist");
    EXPECT_EQ(record(soon).remindFiredMs(), kNow + kMin);
    clock->advance(2 * kMin);
    waitSnacks(3);
    EXPECT_EQ(snacks[2], "Reminder: Last");  // never "Elsewhere"

    // Reopened: nothing fired is shown again.
    step->stopFor();
    EXPECT_EQ(ReminderScheduler::instance().count(), 0);
    StandaloneReminder ahead;
    ahead.id = "ahead";
    ahead.title = "Standalone";
    ahead.startAtMs = kNow + 10 * kMin;
    run(step->startFor(vault.sessionShared()));
    run(vault.session().reminders().create(ahead));
    vault.session().reminderServices().scheduler().refresh();
    clock->advance(10 * kMin);
    waitSnacks(4);  // the notes' reminders were not shown again at the open
    EXPECT_EQ(snacks[3], "Reminder: Standalone");
}

// A daily note reminder moves on to its next day when it fires, and fires again then.
TEST_F(ReminderStepTest, ARepeatingNoteReminderMovesToItsNextTime) {
    const QString daily = vault.add({.title = "Pills"});
    notes::RecordsRequest change;
    change.changes.push_back({daily, [](IndexRecord& r) {
                                  r.setRemindAtMs(kNow + kMin);
                                  r.setRecurringPattern(QStringLiteral("daily"));
                              }});
    run(vault.session().notes().updateRecords(std::move(change)));
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    waitSnacks(1);
    EXPECT_EQ(record(daily).remindAtMs(), kNow + kMin + kDay);
    EXPECT_FALSE(record(daily).remindFiredMs());
    clock->advance(kDay);
    waitSnacks(2);
    EXPECT_EQ(snacks[1], "Reminder: Pills");
}

// Two windows: the one closed first leaves the other's note timers armed.
TEST_F(ReminderStepTest, AnotherWindowsCloseKeepsTheNoteTimers) {
    const QString soon = vault.add({.title = "Dentist"});
    remind(soon, kNow + kMin);
    ReminderStep::Host host;
    host.vaultOpen = [] { return true; };
    host.snack = [](const QString&) {};
    host.remindersChanged = [] {};
    ReminderStep first(std::move(host));
    run(first.startFor(vault.sessionShared()));
    run(step->startFor(vault.sessionShared()));
    first.stopFor();
    EXPECT_EQ(ReminderScheduler::instance().count(), 1);
    clock->advance(kMin);
    waitSnacks(1);
    EXPECT_EQ(snacks[0], "Reminder: Dentist");
}
