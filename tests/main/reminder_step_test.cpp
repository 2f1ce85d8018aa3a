#include "main/reminder_step.h"

#include "config/s.h"
#include "notification_server.h"
#include "platform/notifications/desktop_notifications.h"
#include "qstring_printer.h"
#include "settle.h"
#include "services/process/notification_service.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/clock_jump_watch.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/system_schedule.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "services/reminders/system_notification_scheduler.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QThreadPool>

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
    EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 3);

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
    EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 0);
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
    EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 1);
    clock->advance(kMin);
    waitSnacks(1);
    EXPECT_EQ(snacks[0], "Reminder: Dentist");
}

// The vault closes or locks at each point of the reminders' start in turn (right after the
// unlock): the step arms and shows nothing of it. It read the closed vault's gone store and
// crashed once the last reminder file's read came back, and armed a locked one's reminders,
// showing a missed one's title behind the lock.
TEST(ReminderStepEnd, AVaultClosedOrLockedAtAnyPointOfTheStartArmsNothing) {
    ScopedLocalization english{QStringLiteral("en")};
    ScopedManualClock clock{kNow};
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "locked");
        QStringList snacks;
        bool ranThrough = false;
        for (int rounds = 0; rounds < 16 && !ranThrough; ++rounds) {
            TestVault vault;
            notes::RecordsRequest change;
            change.changes.push_back(
                {vault.add({.title = "Dentist"}), [](IndexRecord& r) { r.setRemindAtMs(kNow + kMin); }});
            change.changes.push_back(
                {vault.add({.title = "Passport"}), [](IndexRecord& r) { r.setRemindAtMs(kNow - kDay); }});
            run(vault.session().notes().updateRecords(std::move(change)));
            ReminderStep::Host host;
            host.vaultOpen = [] { return true; };
            host.snack = [&snacks](const QString& text) { snacks << text; };
            host.remindersChanged = [] {};
            ReminderStep step(std::move(host));
            QCoro::Task<void> starting = step.startFor(vault.sessionShared());
            // `rounds` reads on the workers, each with its continuations, then the close or lock.
            for (int i = 0; i < rounds; ++i) {
                QThreadPool::globalInstance()->waitForDone();
                QCoreApplication::processEvents();
            }
            QThreadPool::globalInstance()->waitForDone();
            ranThrough = starting.isReady();
            if (close)
                run(vault.session().close());
            else
                run(vault.session().lock());
            run(std::move(starting));
            skerrow::test::drain();  // a firing that was armed would show by now
            EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 0) << rounds << " rounds";
            if (!ranThrough) {
                EXPECT_TRUE(snacks.isEmpty()) << rounds << " rounds: " << snacks.join(" | ").toStdString();
            }
            snacks.clear();
            step.stopFor();
        }
        EXPECT_TRUE(ranThrough) << "the start never ended before the vault did";
    }
}

namespace {

// The step on a private bus with a notification server of our own there.
class ReminderStepDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::load(QLocale(QStringLiteral("en")));
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        server = std::make_unique<test::NotificationServer>(bus.connect(QStringLiteral("server")));
        ASSERT_TRUE(server->start());
        desktop = std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("client")));
        ReminderStep::Host host;
        host.vaultOpen = [] { return true; };
        host.snack = [this](const QString& text) { snacks << text; };
        host.remindersChanged = [] {};
        host.privacyLevel = [this] { return privacy; };
        host.notificationsEnabled = [this] { return enabled; };
        host.raiseWindow = [this] { ++raised; };
        host.openNote = [this](const QString& id) { opened << id; };
        host.desktop = desktop.get();
        step = std::make_unique<ReminderStep>(std::move(host));
    }
    void TearDown() override {
        if (step) step->stopFor();
        step.reset();
        desktop.reset();
        server.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    void remind(const QString& id, std::optional<qint64> at) {
        notes::RecordsRequest change;
        change.changes.push_back({id, [at](IndexRecord& r) { r.setRemindAtMs(at); }});
        run(vault.session().notes().updateRecords(std::move(change)));
    }
    // Until the server has n notifications and the program its answers (a click before the
    // answer would be about an id the program does not know yet).
    void waitNotifies(int n) {
        ASSERT_TRUE(test::settle([&] { return server->notifies.size() >= n && desktop->shownIds().size() >= n; }))
            << server->notifies.size();
    }
    // A click's way back crosses the bus; a click that opens nothing is followed by one that
    // does, so the test knows the first was seen.
    void clickAndWait(uint id) {
        const int before = int(opened.size() + raised);
        ASSERT_TRUE(server->click(id));
        ASSERT_TRUE(test::settle([&] { return int(opened.size() + raised) > before; }));
    }

    ScopedManualClock clock{kNow};
    test::PrivateBus bus;
    std::unique_ptr<test::NotificationServer> server;
    std::unique_ptr<DesktopNotifications> desktop;
    TestVault vault;
    std::unique_ptr<ReminderStep> step;
    QStringList snacks;
    QString privacy = QStringLiteral("normal");
    bool enabled = true;
    int raised = 0;
    QStringList opened;
};

}  // namespace

// A note reminder shows as a desktop notification worded by the privacy level (a missed one
// only says that a reminder waits) and its click raises the window and opens the note.
TEST_F(ReminderStepDesktopTest, ANoteReminderNotifiesAndItsClickOpensTheNote) {
    const QString soon = vault.add({.title = "Dentist"});
    const QString missed = vault.add({.title = "Passport"});
    remind(soon, kNow + kMin);
    remind(missed, kNow - 2 * kDay);
    run(step->startFor(vault.sessionShared()));
    waitNotifies(1);
    EXPECT_EQ(server->notifies[0].summary, "Skerrow Notes");
    EXPECT_EQ(server->notifies[0].body, "You have a pending reminder");
    clock->advance(kMin);
    waitNotifies(2);
    const test::NotificationServer::Notify due = server->notifies[1];
    EXPECT_EQ(due.summary, "Note Reminder");
    EXPECT_EQ(due.body, "Dentist");
    EXPECT_EQ(due.actions, (QStringList{"default", "Open note"}));
    EXPECT_EQ(snacks, (QStringList{"Missed reminder: Passport", "Reminder: Dentist"}));

    clickAndWait(due.id);
    EXPECT_EQ(opened, QStringList{soon});
    EXPECT_EQ(raised, 1);
}

// A standalone reminder's click opens its linked note; one without a note only raises the
// window; one whose note is gone from the vault does nothing at all.
TEST_F(ReminderStepDesktopTest, StandaloneClicksOpenTheLinkedNoteOrOnlyRaise) {
    const QString linked = vault.add({.title = "Trip"});
    run(step->startFor(vault.sessionShared()));
    const auto make = [&](const QString& id, const QString& title, std::optional<QString> note, qint64 at) {
        StandaloneReminder r;
        r.id = id;
        r.title = title;
        r.startAtMs = at;
        r.linkedNoteId = std::move(note);
        r.createdAtMs = r.updatedAtMs = kNow;
        run(vault.session().reminders().create(r));
    };
    make("with-note", "Pack", linked, kNow + kMin);
    make("alone", "", std::nullopt, kNow + 2 * kMin);
    make("gone", "Ghost", QStringLiteral("no-such-note"), kNow + 3 * kMin);
    vault.session().reminderServices().scheduler().refresh();
    privacy = QStringLiteral("full");
    clock->advance(3 * kMin);
    waitNotifies(3);
    EXPECT_EQ(server->notifies[0].summary, "Pack");
    EXPECT_EQ(server->notifies[1].summary, "Untitled Reminder");

    clickAndWait(server->notifies[0].id);
    EXPECT_EQ(opened, QStringList{linked});
    EXPECT_EQ(raised, 1);
    ASSERT_TRUE(server->click(server->notifies[2].id));  // its note is not in the vault
    clickAndWait(server->notifies[1].id);
    EXPECT_EQ(opened, QStringList{linked});
    EXPECT_EQ(raised, 2);
}

// Notifications turned off in the settings: the snack bar still tells, the desktop does not.
TEST_F(ReminderStepDesktopTest, NotificationsOffShowOnlyInTheWindow) {
    enabled = false;
    const QString soon = vault.add({.title = "Dentist"});
    remind(soon, kNow + kMin);
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    ASSERT_TRUE(test::settle([&] { return !snacks.isEmpty(); }));
    test::drain();
    EXPECT_TRUE(server->notifies.isEmpty());
}

// A task note's due alert (its due time less its minutes) fires beside the note's own
// reminder; a task done meanwhile, or whose due time moved, shows nothing at the old time.
TEST_F(ReminderStepDesktopTest, TaskDueAlertsFireBesideNoteReminders) {
    const QString both = vault.add({.title = "Tax return"});
    const QString done = vault.add({.title = "Done task"});
    const QString moved = vault.add({.title = "Moved task"});
    const auto makeTask = [&](const QString& id, qint64 due, std::optional<qint64> remindAt) {
        notes::RecordsRequest change;
        change.changes.push_back({id, [due, remindAt](IndexRecord& r) {
                                      r.setDueDateMs(due);
                                      r.setReminderMinutesBefore(10);
                                      r.setRemindAtMs(remindAt);
                                  }});
        run(vault.session().notes().updateRecords(std::move(change)));
    };
    makeTask(both, kNow + 30 * kMin, kNow + 25 * kMin);
    makeTask(done, kNow + 15 * kMin, std::nullopt);
    makeTask(moved, kNow + 16 * kMin, std::nullopt);
    run(step->startFor(vault.sessionShared()));
    const QList<ScheduledItem>& schedule = vault.session().reminderServices().systemSchedule();
    ASSERT_EQ(schedule.size(), 4);
    EXPECT_EQ(schedule[0].type, "task");
    EXPECT_EQ(schedule[0].atMs, kNow + 5 * kMin);

    notes::RecordsRequest change;
    change.changes.push_back({done, [](IndexRecord& r) { r.setTaskStatus(QStringLiteral("completed")); }});
    change.changes.push_back({moved, [](IndexRecord& r) { r.setDueDateMs(kNow + 60 * kMin); }});
    run(vault.session().notes().updateRecords(std::move(change)));
    clock->advance(25 * kMin);
    waitNotifies(2);
    test::drain();
    ASSERT_EQ(server->notifies.size(), 2);
    EXPECT_EQ(server->notifies[0].summary, "Task Due Soon");
    EXPECT_EQ(server->notifies[0].body, "Tax return");
    EXPECT_EQ(server->notifies[1].summary, "Note Reminder");
    EXPECT_EQ(server->notifies[1].body, "Tax return");
    EXPECT_EQ(snacks, (QStringList{"Reminder: Tax return", "Reminder: Tax return"}));
}

// A note reminder late by more than 7 whole days is marked fired at the open without a word;
// one 7 days and 23 hours late still shows once as missed.
TEST_F(ReminderStepTest, RemindersLongOverdueAreMarkedWithoutShowing) {
    const QString old = vault.add({.title = "Old"});
    const QString late = vault.add({.title = "Late"});
    remind(old, kNow - 8 * kDay);
    remind(late, kNow - 8 * kDay + kMin);
    run(step->startFor(vault.sessionShared()));
    waitSnacks(1);
    ASSERT_TRUE(test::settle([&] { return record(old).remindFiredMs().has_value(); }));
    EXPECT_EQ(record(old).remindFiredMs(), kNow);
    EXPECT_EQ(record(late).remindFiredMs(), kNow);
    test::drain();
    EXPECT_EQ(snacks, QStringList{"Missed reminder: Late"});
}

// A task item's reminder armed by its editor shows as a due-task notification once a vault's
// reminders run; its key names no note, so its click opens nothing.
TEST_F(ReminderStepDesktopTest, TaskItemRemindersNotifyAndTheirClickOpensNothing) {
    run(step->startFor(vault.sessionShared()));
    NotificationService::instance().scheduleTaskReminder(QDateTime::fromMSecsSinceEpoch(kNow + 30 * kMin),
                                                         "note_item", "Buy milk", 10);
    clock->advance(20 * kMin);
    waitNotifies(1);
    EXPECT_EQ(server->notifies[0].summary, "Task Due Soon");
    EXPECT_EQ(server->notifies[0].body, "Buy milk");
    ASSERT_TRUE(server->click(server->notifies[0].id));
    const QString other = vault.add({.title = "Other"});
    remind(other, kNow + 21 * kMin);
    step->stopFor();
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    // The stop closed the first notification, so the program knows the second alone.
    ASSERT_TRUE(test::settle([&] { return server->notifies.size() >= 2 && desktop->shownIds().size() == 1; }));
    EXPECT_TRUE(server->closeCalls.contains(server->notifies[0].id));
    clickAndWait(server->notifies[1].id);  // the first click came before and opened nothing
    EXPECT_EQ(opened, QStringList{other});
}

// A task item's reminder stored in its note fires in a later session without the note being
// opened (only its editor armed it before, so a restart lost it); a task done, or changed away
// before its time, is not shown.
TEST_F(ReminderStepTest, StoredTaskItemRemindersAreArmedAtTheOpen) {
    NotificationService::instance().clear();
    const auto line = [](const char* box, const char* text, qint64 dueMs) {
        return QString("- [%1] %2 <!-- due:%3 remind:10 -->\n")
            .arg(box, text, QDateTime::fromMSecsSinceEpoch(dueMs).toString("yyyy-MM-ddTHH:mm:ss.zzz"));
    };
    const QString errands = vault.add({.title = "Errands",
               .body = line(" ", "Buy milk", kNow + 30 * kMin) + line("x", "Done already", kNow + 30 * kMin) +
                       line(" ", "Passed", kNow + 5 * kMin)});
    const QString changed = vault.add({.title = "Plans", .body = line(" ", "Call Ann", kNow + 60 * kMin)});
    vault.add({.title = "Secret", .body = line(" ", "Hidden task", kNow + 30 * kMin), .notePassword = QString("pw")});

    run(step->startFor(vault.sessionShared()));
    ASSERT_TRUE(test::settle([] { return NotificationService::instance().scheduledCount() == 2; }))
        << NotificationService::instance().scheduledCount();
    clock->advance(20 * kMin);
    waitSnacks(1);
    EXPECT_EQ(snacks[0], "Reminder: Buy milk");
    ASSERT_EQ(step->inAppReminders().size(), 1);
    EXPECT_EQ(step->inAppReminders()[0].noteId, std::optional<QString>(errands));  // its card opens the note

    // Written anew elsewhere (another window, a sync): its task is no longer the one armed.
    notes::EditRequest edit;
    edit.noteId = changed;
    edit.markdown = "- [x] Call Ann\n";
    run(vault.session().notes().replace(std::move(edit)));
    const QString checkpoint = vault.add({.title = "Checkpoint"});
    remind(checkpoint, kNow + 55 * kMin);  // the write arms it
    clock->advance(40 * kMin);
    waitSnacks(2);
    EXPECT_EQ(snacks[1], "Reminder: Checkpoint");  // "Call Ann" was changed away: not shown
    EXPECT_EQ(NotificationService::instance().scheduledCount(), 0);

    // The next session arms what is still to come.
    step->stopFor();
    vault.add({.title = "Later", .body = line(" ", "Water plants", kNow + 3 * 60 * kMin)});
    run(step->startFor(vault.sessionShared()));
    ASSERT_TRUE(test::settle([] { return NotificationService::instance().scheduledCount() == 1; }));
    clock->advance(2 * 60 * kMin);
    waitSnacks(3);
    EXPECT_EQ(snacks[2], "Reminder: Water plants");
}

// A resume from two days' sleep (the timers keep to the steady clock, which stood still): what
// fell due meanwhile shows within a look of the watch, as a start shows it, and the next
// occurrence is armed again.
TEST_F(ReminderStepTest, AWallClockJumpPlansTheRemindersAnew) {
    const QString dentist = vault.add({.title = "Dentist"});
    remind(dentist, kNow + 2 * 60 * kMin);
    run(step->startFor(vault.sessionShared()));
    StandaloneReminder daily;
    daily.id = "daily";
    daily.title = "Stretch";
    daily.startAtMs = kNow + 60 * kMin;
    daily.recurringPattern = "daily";
    StandaloneReminder once = daily;
    once.id = "once";
    once.title = "Call back";
    once.startAtMs = kNow + 3 * 60 * kMin;
    once.recurringPattern.reset();
    run(vault.session().reminders().create(daily));
    run(vault.session().reminders().create(once));
    vault.session().reminderServices().scheduler().refresh();

    clock->jumpWall(2 * kDay);
    clock->advance(ClockJumpWatch::kIntervalMs);
    waitSnacks(3);
    snacks.sort();
    EXPECT_EQ(snacks, QStringList({"Missed reminder: Call back", "Missed reminder: Dentist",
                                   "Missed reminder: Stretch (missed 2 times)"}));
    EXPECT_EQ(record(dentist).remindFiredMs(), kNow + 2 * kDay + ClockJumpWatch::kIntervalMs);
    // Today's repeat is armed again and fires at its time.
    EXPECT_EQ(vault.session().reminderServices().scheduler().armedForMs(), kNow + 2 * kDay + 60 * kMin);
    clock->advance(60 * kMin);
    waitSnacks(4);
    EXPECT_EQ(snacks[3], "Reminder: Stretch");

    // The clock set back an hour: nothing shows twice.
    clock->jumpWall(-60 * 60 * kMin);
    clock->advance(ClockJumpWatch::kIntervalMs);
    clock->advance(60 * kMin);
    EXPECT_EQ(snacks.size(), 4) << snacks.join(" | ").toStdString();
}

// A daily note reminder that another device marked fired yesterday is moved on at the open and
// fires at its next time.
TEST_F(ReminderStepTest, AFiredRepeatFromElsewhereMovesOnAndFires) {
    const QString daily = vault.add({.title = "Pills"});
    notes::RecordsRequest change;
    change.changes.push_back({daily, [](IndexRecord& r) {
                                  r.setRemindAtMs(kNow - kDay + kMin);
                                  r.setRemindFiredMs(kNow - kDay + kMin);
                                  r.setRecurringPattern(QStringLiteral("daily"));
                              }});
    run(vault.session().notes().updateRecords(std::move(change)));
    run(step->startFor(vault.sessionShared()));
    // Armed once its record was written.
    ASSERT_TRUE(test::settle([&] { return vault.session().reminderServices().noteTimers().scheduled(daily).has_value(); }));
    EXPECT_EQ(record(daily).remindAtMs(), kNow + kMin);
    EXPECT_FALSE(record(daily).remindFiredMs());
    clock->advance(kMin);
    waitSnacks(1);
    EXPECT_EQ(snacks[0], "Reminder: Pills");
}

// A note trashed, deleted or with its reminder cleared has its notification on screen closed
// and its timer cancelled: a reminder still ahead never shows.
TEST_F(ReminderStepDesktopTest, ANoteGoneOrClearedHasItsNotificationsWithdrawn) {
    struct Case {
        const char* how;
        std::function<void(const QString& id)> act;
    };
    const std::vector<Case> cases = {
        {"trashed", [&](const QString& id) { run(vault.session().notes().trash(id)); }},
        {"deleted", [&](const QString& id) { run(vault.session().notes().deleteForever(id)); }},
        {"cleared", [&](const QString& id) { remind(id, std::nullopt); }},
    };
    QList<QString> shown;
    QList<QString> ahead;
    for (const Case& c : cases) {
        shown << vault.add({.title = QStringLiteral("Shown ") + c.how});
        ahead << vault.add({.title = QStringLiteral("Ahead ") + c.how});
        remind(shown.back(), kNow + kMin);
        remind(ahead.back(), kNow + 2 * kMin);
    }
    const QString kept = vault.add({.title = "Kept"});
    remind(kept, kNow + 2 * kMin);
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    waitNotifies(int(cases.size()));
    const auto scheduled = [&](const QString& id) {
        const QList<ScheduledItem>& items = vault.session().reminderServices().systemSchedule();
        return std::any_of(items.begin(), items.end(), [&](const ScheduledItem& item) { return item.id == id; });
    };

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].how);
        // The three were due at once, so shown in any order.
        const auto own = std::find_if(server->notifies.begin(), server->notifies.end(), [&](const auto& n) {
            return n.body == QStringLiteral("Shown ") + cases[i].how;
        });
        ASSERT_NE(own, server->notifies.end());
        const uint serverId = own->id;
        ASSERT_TRUE(scheduled(ahead[int(i)]));
        ASSERT_TRUE(vault.session().reminderServices().noteTimers().scheduled(ahead[int(i)]).has_value());
        cases[i].act(shown[int(i)]);
        cases[i].act(ahead[int(i)]);
        ASSERT_TRUE(test::settle([&] { return server->closeCalls.contains(serverId); }));
        EXPECT_FALSE(vault.session().reminderServices().noteTimers().scheduled(ahead[int(i)]).has_value());
        EXPECT_FALSE(scheduled(ahead[int(i)]));
    }
    clock->advance(kMin);
    ASSERT_TRUE(test::settle([&] { return server->notifies.size() > qsizetype(cases.size()); }));
    test::drain();
    ASSERT_EQ(server->notifies.size(), cases.size() + 1);
    EXPECT_EQ(server->notifies.back().body, "Kept");
    EXPECT_EQ(server->closeCalls.size(), cases.size());  // the kept one's stays on screen
}

// A task note whose due date is taken away loses its armed due alert; its own reminder stays.
TEST_F(ReminderStepDesktopTest, ATaskAlertClearedLeavesTheNoteReminder) {
    const QString both = vault.add({.title = "Tax return"});
    notes::RecordsRequest change;
    change.changes.push_back({both, [](IndexRecord& r) {
                                  r.setDueDateMs(kNow + 30 * kMin);
                                  r.setReminderMinutesBefore(10);
                                  r.setRemindAtMs(kNow + 25 * kMin);
                              }});
    run(vault.session().notes().updateRecords(std::move(change)));
    run(step->startFor(vault.sessionShared()));
    ASSERT_EQ(vault.session().reminderServices().noteTimers().count(), 2);
    notes::RecordsRequest undue;
    undue.changes.push_back({both, [](IndexRecord& r) { r.setDueDateMs(std::nullopt); }});
    run(vault.session().notes().updateRecords(std::move(undue)));
    EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 1);
    clock->advance(25 * kMin);
    waitNotifies(1);
    test::drain();
    ASSERT_EQ(server->notifies.size(), 1);
    EXPECT_EQ(server->notifies[0].summary, "Note Reminder");
}

// Disposed (the vault locks or closes): what is on screen is closed, a pending rebuild is
// dropped and no timer fires afterwards, of a note, a task or a standalone reminder.
TEST_F(ReminderStepDesktopTest, AfterDisposeNothingIsShownOrArmed) {
    const QString first = vault.add({.title = "First"});
    const QString later = vault.add({.title = "Later"});
    const QString task = vault.add({.title = "Task"});
    remind(first, kNow + kMin);
    remind(later, kNow + 5 * kMin);
    notes::RecordsRequest due;
    due.changes.push_back({task, [](IndexRecord& r) {
                               r.setDueDateMs(kNow + 20 * kMin);
                               r.setReminderMinutesBefore(10);
                           }});
    run(vault.session().notes().updateRecords(std::move(due)));
    run(step->startFor(vault.sessionShared()));
    StandaloneReminder r;
    r.id = "standalone";
    r.title = "Standalone";
    r.startAtMs = kNow + 6 * kMin;
    r.createdAtMs = r.updatedAtMs = kNow;
    run(vault.session().reminders().create(r));
    vault.session().reminderServices().scheduler().refresh();
    clock->advance(kMin);
    waitNotifies(1);
    const int snacksBefore = int(snacks.size());

    SystemNotificationScheduler& system = vault.session().reminderServices().systemNotifications();
    system.rebuildSchedule(QStringLiteral("late_change"));
    system.dispose();
    EXPECT_FALSE(system.rebuildPending());
    ASSERT_TRUE(test::settle([&] { return server->closeCalls.contains(server->notifies[0].id); }));
    EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 0);
    EXPECT_FALSE(vault.session().reminderServices().scheduler().armedForMs().has_value());
    EXPECT_TRUE(vault.session().reminderServices().systemSchedule().isEmpty());

    clock->advance(30 * kMin);
    test::drain();
    EXPECT_EQ(server->notifies.size(), 1);
    EXPECT_EQ(snacks.size(), snacksBefore);
}

// The session locking disposes by itself: its closing listeners are told before the keys go.
TEST_F(ReminderStepDesktopTest, TheVaultsClosingWithdrawsEverything) {
    const QString soon = vault.add({.title = "Soon"});
    remind(soon, kNow + kMin);
    const QString later = vault.add({.title = "Later"});
    remind(later, kNow + 2 * kMin);
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    waitNotifies(1);
    vault.session().tellClosing();
    ASSERT_TRUE(test::settle([&] { return server->closeCalls.contains(server->notifies[0].id); }));
    EXPECT_EQ(vault.session().reminderServices().noteTimers().count(), 0);
    clock->advance(kMin);
    test::drain();
    EXPECT_EQ(server->notifies.size(), 1);
}

// After a dispose the next rebuild, with the vault's keys still there, arms everything again.
TEST_F(ReminderStepDesktopTest, ARebuildAfterDisposeArmsAgain) {
    const QString later = vault.add({.title = "Later"});
    remind(later, kNow + 5 * kMin);
    run(step->startFor(vault.sessionShared()));
    SystemNotificationScheduler& system = vault.session().reminderServices().systemNotifications();
    system.dispose();
    ASSERT_EQ(vault.session().reminderServices().noteTimers().count(), 0);
    system.rebuildSchedule(QStringLiteral("unlocked"));
    clock->advance(SystemNotificationScheduler::kDebounceMs);
    EXPECT_TRUE(vault.session().reminderServices().noteTimers().scheduled(later).has_value());
    clock->advance(5 * kMin);
    waitNotifies(1);
    EXPECT_EQ(server->notifies[0].body, "Later");
}
