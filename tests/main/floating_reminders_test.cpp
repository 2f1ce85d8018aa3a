// The floating reminder cards end to end on a real vault: fired note and standalone reminders
// reach the session's list and the panel (newest first), Snooze and Done write through the
// agenda's operations (a repeating standalone reminder has only the fired occurrence snoozed),
// View opens only a listed note, × changes nothing, and the vault's closing empties the list so
// no card can act on another vault's note or reminder.

#include "main/floating_reminders.h"

#include "main/agenda_actions.h"
#include "main/reminder_step.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "scoped_time_zone.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/reminders/standalone_reminder_scheduler.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/owned_coroutine.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

constexpr qint64 kMin = 60'000;

qint64 at(int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

class FloatingRemindersTest : public ::testing::Test {
protected:
    FloatingRemindersTest() {
        DialogService::install(&dialogs);
        window.resize(900, 700);
        ReminderStep::Host stepHost;
        stepHost.vaultOpen = [] { return true; };
        stepHost.snack = [](const QString&) {};
        stepHost.remindersChanged = [] {};
        stepHost.inAppChanged = [this](const QList<InAppReminderInfo>& list) {
            ++reports;
            if (floating) floating->show(list);
        };
        step = std::make_unique<ReminderStep>(std::move(stepHost));
        AgendaActions::Host host;
        host.session = [this] { return vault.sessionShared(); };
        host.rescan = ownedCoroutine([]() -> QCoro::Task<void> { co_return; });
        host.refresh = [] {};
        host.snack = [](const QString&, int, const QString&, std::function<void()>) {};
        agenda = std::make_unique<AgendaActions>(std::move(host));
        FloatingReminders::Host fh;
        fh.window = &window;
        fh.step = step.get();
        fh.agenda = [this] { return agenda.get(); };
        fh.openListedNote = [this](const QString& id) {
            opened << id;
            return id != QStringLiteral("gone");
        };
        floating = std::make_unique<FloatingReminders>(std::move(fh));
        window.show();
    }
    ~FloatingRemindersTest() override {
        floating.reset();
        agenda.reset();
        step->stopFor();
        DialogService::install(nullptr);
    }
    void remind(const QString& id, qint64 when) {
        notes::RecordsRequest change;
        change.changes.push_back({id, [when](IndexRecord& r) { r.setRemindAtMs(when); }});
        run(vault.session().notes().updateRecords(std::move(change)));
    }
    QList<ReminderFloatingCard*> cards() const { return floating->panel()->cards(); }
    ReminderFloatingCard* card(const QString& id) const {
        for (ReminderFloatingCard* c : cards())
            if (c->info().id == id) return c;
        return nullptr;
    }

    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{at(2027, 3, 24, 23, 20)};
    ScopedLocalization l10n{QStringLiteral("en")};
    test::QuietDialogs dialogs;
    TestVault vault;
    QWidget window;
    std::unique_ptr<ReminderStep> step;
    std::unique_ptr<AgendaActions> agenda;
    std::unique_ptr<FloatingReminders> floating;
    QStringList opened;
    int reports = 0;
};

}  // namespace

TEST_F(FloatingRemindersTest, FiredRemindersBecomeCardsThatSnoozeAndDismissThroughTheStore) {
    const qint64 now = Clock::current().nowMs();
    const QString dentist = vault.add({.title = "Dentist"});
    remind(dentist, now + kMin);
    StandaloneReminder daily;
    daily.id = "daily-walk";
    daily.title = "Walk";
    daily.startAtMs = now + 10 * kMin;  // 23:30
    daily.recurringPattern = QStringLiteral("daily");
    run(step->startFor(vault.sessionShared()));
    run(vault.session().reminders().create(daily));
    vault.session().reminderServices().scheduler().refresh();

    clock->advance(kMin);
    ASSERT_TRUE(test::settle([&] { return cards().size() == 1; }));
    EXPECT_EQ(cards()[0]->info(), (InAppReminderInfo{dentist, "Dentist", "note", dentist, std::nullopt, now + kMin, now + kMin, false}));
    EXPECT_TRUE(floating->panel()->isVisible());
    clock->advance(9 * kMin);
    ASSERT_TRUE(test::settle([&] { return cards().size() == 2; }));
    EXPECT_EQ(cards()[0]->info().id, "daily-walk");  // newest first
    EXPECT_EQ(cards()[0]->info().remindAtMs, daily.startAtMs);
    EXPECT_EQ(cards()[0]->viewButton(), nullptr);  // no linked note

    // Snooze to tomorrow 09:00 at 23:30: only this occurrence moves, the card goes.
    cards()[0]->snoozeMenu()->actions()[5]->trigger();
    EXPECT_EQ(step->inAppReminders().size(), 1);
    ASSERT_TRUE(test::settle([&] { return !vault.session().reminders().get("daily-walk")->exceptions.isEmpty(); }));
    const StandaloneReminder snoozed = *vault.session().reminders().get("daily-walk");
    EXPECT_EQ(snoozed.startAtMs, daily.startAtMs);
    ASSERT_EQ(snoozed.exceptions.size(), 1);
    EXPECT_EQ(snoozed.exceptions[0].action, "snoozed");
    EXPECT_EQ(snoozed.exceptions[0].occurrenceStartMs, daily.startAtMs);
    EXPECT_EQ(snoozed.exceptions[0].snoozedUntilMs, at(2027, 3, 25, 9, 0));

    // Done on the note's card clears its one-off reminder.
    QTest::mouseClick(card(dentist)->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settle([&] { return !vault.store().findRecord(dentist)->remindAtMs(); }));
    EXPECT_TRUE(step->inAppReminders().isEmpty());
    test::drain();
    EXPECT_TRUE(cards().isEmpty());
    clock->advance(ReminderFloatingCard::kFadeDoneMs);  // the last card fades out
    EXPECT_FALSE(floating->panel()->isVisible());
}

TEST_F(FloatingRemindersTest, ViewOpensOnlyAListedNoteAndCloseChangesNothing) {
    const qint64 now = Clock::current().nowMs();
    const QString listed = vault.add({.title = "Listed"});
    remind(listed, now + kMin);
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    ASSERT_TRUE(test::settle([&] { return cards().size() == 1; }));
    QTest::mouseClick(cards()[0]->viewButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{listed});
    EXPECT_TRUE(step->inAppReminders().isEmpty());

    // A note no longer listed: View only removes the card.
    floating->act({"gone", "Gone", "note", QStringLiteral("gone"), std::nullopt, now, now, false}, "view");
    EXPECT_EQ(opened, (QStringList{listed, "gone"}));

    // × and an unknown action change nothing in the vault.
    const QString other = vault.add({.title = "Other"});
    remind(other, now + 2 * kMin);
    step->stopFor();  // armed anew from the index, as at the next open
    run(step->startFor(vault.sessionShared()));
    clock->advance(2 * kMin);
    ASSERT_TRUE(test::settle([&] { return card(other) != nullptr; }));
    floating->act(card(other)->info(), "something");
    EXPECT_EQ(step->inAppReminders().size(), 1);
    QTest::mouseClick(card(other)->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(step->inAppReminders().isEmpty());
    test::drain();
    EXPECT_TRUE(vault.store().findRecord(other)->remindAtMs().has_value());
}

TEST_F(FloatingRemindersTest, TheVaultsClosingEmptiesTheList) {
    const qint64 now = Clock::current().nowMs();
    const QString a = vault.add({.title = "A"});
    const QString b = vault.add({.title = "B"});
    remind(a, now + kMin);
    remind(b, now + kMin);
    run(step->startFor(vault.sessionShared()));
    clock->advance(kMin);
    ASSERT_TRUE(test::settle([&] { return cards().size() == 2; }));
    vault.session().tellClosing();
    EXPECT_TRUE(step->inAppReminders().isEmpty());
    test::drain();
    EXPECT_TRUE(cards().isEmpty());
    clock->advance(ReminderFloatingCard::kFadeDoneMs);  // the last card fades out
    EXPECT_FALSE(floating->panel()->isVisible());
}
