#include "main/agenda_actions.h"

#include "main/reminder_step.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/reminders/reminder_scheduler.h"
#include "services/reminders/reminder_history_service.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/store/index_record.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/owned_coroutine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::explorer::CalReminderItem;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kNow = 1'800'000'000'000;

struct Snack {
    QString text;
    int ms = 0;
    QString action;
    std::function<void()> run;
};

// Answers the note reminder dialog and the confirmations as a test scripts them.
class ScriptedDialogs : public test::QuietDialogs {
public:
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        questions << q.text;
        co_return confirmAnswer;
    }
    QCoro::Task<std::optional<NoteReminderResult>> askNoteReminder(QWidget*, NoteReminderRequest request) override {
        asked = request;
        co_return noteAnswer;
    }
    QStringList questions;
    bool confirmAnswer = true;
    std::optional<NoteReminderRequest> asked;
    std::optional<NoteReminderResult> noteAnswer;
};

class AgendaActionsTest : public ::testing::Test {
protected:
    AgendaActionsTest() {
        DialogService::install(&dialogs);
        ReminderStep::Host stepHost;
        stepHost.vaultOpen = [] { return true; };
        stepHost.snack = [](const QString&) {};
        stepHost.remindersChanged = [] {};
        step = std::make_unique<ReminderStep>(std::move(stepHost));
        run(step->startFor(vault.sessionShared()));
        AgendaActions::Host host;
        host.session = [this] { return vault.sessionShared(); };
        host.rescan = ownedCoroutine([this]() -> QCoro::Task<void> {
            ++rescans;
            co_return;
        });
        host.refresh = [this] { ++refreshes; };
        host.snack = [this](const QString& text, int ms, const QString& action, std::function<void()> run) {
            snacks.push_back({text, ms, action, std::move(run)});
        };
        actions = std::make_unique<AgendaActions>(std::move(host));
    }
    ~AgendaActionsTest() override {
        actions.reset();
        step->stopFor();
        DialogService::install(nullptr);
    }

    ReminderStore& store() { return vault.session().reminders(); }
    IndexRecord record(const QString& id) const { return *vault.store().findRecord(id); }
    void setFields(const QString& id, std::function<void(IndexRecord&)> f) {
        notes::RecordsRequest change;
        change.changes.push_back({id, std::move(f)});
        run(vault.session().notes().updateRecords(std::move(change)));
    }
    StandaloneReminder make(const QString& id, qint64 start, std::optional<QString> pattern = std::nullopt) {
        StandaloneReminder r;
        r.id = id;
        r.title = id;
        r.startAtMs = start;
        r.recurringPattern = pattern;
        r.createdAtMs = r.updatedAtMs = kNow - kDay;
        run(store().create(r));
        return r;
    }
    static CalReminderItem rowOf(const StandaloneReminder& r) { return explorer::standaloneRow(r, kNow); }
    CalReminderItem noteRow(const QString& id) const {
        const IndexRecord r = record(id);
        return {.noteId = id, .title = r.title, .timeMs = r.remindAtMs().value_or(0), .isFired = r.remindFiredMs().has_value()};
    }
    // Presses the last message's action and lets its writes finish.
    void pressLastAction() {
        ASSERT_FALSE(snacks.empty());
        ASSERT_TRUE(snacks.back().run);
        const std::size_t before = snacks.size();
        const int refreshed = refreshes;
        snacks.back().run();
        // The bound only catches a hang.
        QDeadlineTimer bound(60'000);
        while (refreshes == refreshed && snacks.size() == before && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Makes the reminder's file unwritable: a folder with a file inside stands where it goes.
    void breakFileOf(const QString& id) {
        const QString path = store().folder() + "/" + id + (store().encrypted() ? ".json.enc" : ".json");
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path));
        QFile inside(path + "/keep");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    }

    ScopedManualClock clock{kNow};
    ScriptedDialogs dialogs;
    TestVault vault;
    std::unique_ptr<ReminderStep> step;
    std::unique_ptr<AgendaActions> actions;
    std::vector<Snack> snacks;
    int rescans = 0;
    int refreshes = 0;
};

}  // namespace

TEST_F(AgendaActionsTest, DismissingStandaloneRemindersAndUndoingIt) {
    const StandaloneReminder once = make("once", kNow - kHour);
    const StandaloneReminder daily = make("daily", kNow - kHour, QStringLiteral("daily"));

    run(actions->dismiss(rowOf(daily)));
    const StandaloneReminder stillActive = *store().get("daily");
    EXPECT_EQ(stillActive.status, ReminderStatus::active);  // a repeat stays, its occurrence handled
    ASSERT_EQ(stillActive.exceptions.size(), 1);
    EXPECT_EQ(stillActive.exceptions[0].action, "dismissed");
    EXPECT_EQ(stillActive.exceptions[0].occurrenceStartMs, kNow - kHour);

    run(actions->dismiss(rowOf(once)));
    EXPECT_EQ(store().get("once")->status, ReminderStatus::dismissed);
    EXPECT_EQ(store().get("once")->dismissedAtMs, kNow);
    ASSERT_EQ(snacks.back().text, "Reminder dismissed");
    EXPECT_EQ(snacks.back().action, "Undo");
    pressLastAction();
    EXPECT_EQ(*store().get("once"), once);  // the copy written back

    // Dismissed again, then changed elsewhere before Undo: the newer change stays.
    run(actions->dismiss(rowOf(once)));
    StandaloneReminder elsewhere = *store().get("once");
    elsewhere.title = "Renamed on the phone";
    run(store().update(elsewhere));
    pressLastAction();
    EXPECT_EQ(store().get("once")->title, "Renamed on the phone");
    EXPECT_EQ(store().get("once")->status, ReminderStatus::dismissed);
    EXPECT_EQ(snacks.back().text, "Cannot undo: the reminder was changed meanwhile");

    // A reminder gone from the store: nothing happens, nothing is offered.
    const std::size_t said = snacks.size();
    run(actions->dismiss({.reminderId = "gone", .title = "gone", .timeMs = kNow, .isStandalone = true}));
    EXPECT_EQ(snacks.size(), said);
}

// A fired note reminder: archived as a dismissed record, the note's fields cleared, the history
// told; Undo deletes the archive and gives the note its reminder back, fired at the dismissal.
TEST_F(AgendaActionsTest, DismissingANoteReminderArchivesItAndUndoRestoresTheNote) {
    const QString id = vault.add({.title = "Dentist"});
    setFields(id, [](IndexRecord& r) {
        r.setRemindAtMs(kNow - 2 * kHour);
        r.setRemindFiredMs(kNow - 2 * kHour);
    });
    run(actions->dismiss(noteRow(id)));
    EXPECT_FALSE(record(id).remindAtMs());
    EXPECT_FALSE(record(id).remindFiredMs());
    const QList<StandaloneReminder> all = store().listAll();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].source, ReminderSource::linkedNote);
    EXPECT_EQ(all[0].status, ReminderStatus::dismissed);
    EXPECT_EQ(all[0].linkedNoteId, id);
    EXPECT_EQ(all[0].startAtMs, kNow - 2 * kHour);
    const QList<ReminderHistoryEntry> history = vault.session().reminderServices().history().getRecent(10);
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].action, "dismissed");
    EXPECT_FALSE(history[0].newRemindAtMs);
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(snacks.back().ms, 3000);

    clock->setNowMs(kNow + kMin);
    pressLastAction();
    EXPECT_EQ(record(id).remindAtMs(), kNow - 2 * kHour);
    EXPECT_EQ(record(id).remindFiredMs(), kNow);  // the dismissal's time, not the first fire
    EXPECT_TRUE(store().listAll().isEmpty());
    EXPECT_EQ(rescans, 2);
}

// An overdue reminder that never fired (notifications off): Undo gives it back unfired, as it was.
TEST_F(AgendaActionsTest, UndoingTheDismissalOfAnUnfiredOverdueNoteReminder) {
    const QString id = vault.add({.title = "Dentist"});
    setFields(id, [](IndexRecord& r) { r.setRemindAtMs(kNow - 3 * kHour); });
    run(actions->dismiss(noteRow(id)));
    ASSERT_FALSE(record(id).remindAtMs());
    ASSERT_EQ(snacks.back().action, "Undo");
    pressLastAction();
    EXPECT_EQ(record(id).remindAtMs(), kNow - 3 * kHour);
    EXPECT_FALSE(record(id).remindFiredMs());
    EXPECT_TRUE(store().listAll().isEmpty());
    EXPECT_NE(snacks.back().text, "Cannot undo: the reminder was changed meanwhile");
}

TEST_F(AgendaActionsTest, DismissingARepeatingNoteReminderMovesItOn) {
    const QString id = vault.add({.title = "Pills"});
    setFields(id, [](IndexRecord& r) {
        r.setRemindAtMs(kNow - kHour);
        r.setRemindFiredMs(kNow - kHour);
        r.setRecurringPattern(QStringLiteral("daily"));
    });
    run(actions->dismiss(noteRow(id)));
    EXPECT_EQ(record(id).remindAtMs(), kNow - kHour + kDay);
    EXPECT_FALSE(record(id).remindFiredMs());
    EXPECT_EQ(record(id).recurringPattern(), "daily");
    EXPECT_EQ(vault.session().reminderServices().noteTimers().scheduled(id)->atMs, kNow - kHour + kDay);
    EXPECT_EQ(vault.session().reminderServices().history().getRecent(1)[0].newRemindAtMs, kNow - kHour + kDay);
    // The note fired again elsewhere meanwhile: Undo keeps that.
    setFields(id, [](IndexRecord& r) { r.setRemindFiredMs(kNow + 1); });
    pressLastAction();
    EXPECT_EQ(record(id).remindAtMs(), kNow - kHour + kDay);
    EXPECT_EQ(snacks.back().text, "Cannot undo: the reminder was changed meanwhile");
    EXPECT_EQ(store().listAll().size(), 1);  // the archive stays with the dismissal it records
}

// A daily reminder overdue for 703 days: one dismissal moves it to its first time still to come,
// not to the day after the one it stood at (a date still past).
TEST_F(AgendaActionsTest, DismissingALongOverdueRepeatMovesItToItsNextFutureTime) {
    const QString id = vault.add({.title = "Water"});
    setFields(id, [](IndexRecord& r) {
        r.setRemindAtMs(kNow - 703 * kDay - kHour);
        r.setRecurringPattern(QStringLiteral("daily"));
    });
    run(actions->dismiss(noteRow(id)));
    EXPECT_EQ(record(id).remindAtMs(), kNow - kHour + kDay);
    EXPECT_FALSE(record(id).remindFiredMs());
    EXPECT_EQ(vault.session().reminderServices().noteTimers().scheduled(id)->atMs, kNow - kHour + kDay);
}

TEST_F(AgendaActionsTest, SnoozingMovesNotesAndStandaloneReminders) {
    const QString id = vault.add({.title = "Call"});
    setFields(id, [](IndexRecord& r) {
        r.setRemindAtMs(kNow - kHour);
        r.setRemindFiredMs(kNow - kHour);
    });
    run(actions->snoozeFromMenu(noteRow(id), kNow + kHour));
    EXPECT_EQ(record(id).remindAtMs(), kNow + kHour);
    EXPECT_FALSE(record(id).remindFiredMs());
    EXPECT_EQ(vault.session().reminderServices().noteTimers().scheduled(id)->atMs, kNow + kHour);
    EXPECT_EQ(vault.session().reminderServices().history().getRecent(1)[0].action, "snoozed");
    EXPECT_EQ(snacks.back().text, "Reminder snoozed");
    EXPECT_EQ(snacks.back().ms, 2000);
    EXPECT_EQ(rescans, 1);

    const StandaloneReminder once = make("once", kNow - kHour);
    const StandaloneReminder weekly = make("weekly", kNow - kHour, QStringLiteral("weekly"));
    EXPECT_TRUE(run(actions->snoozeTo(rowOf(once), kNow + kDay)));
    EXPECT_EQ(store().get("once")->startAtMs, kNow + kDay);
    EXPECT_TRUE(run(actions->snoozeTo(rowOf(weekly), kNow + kDay)));
    EXPECT_EQ(store().get("weekly")->startAtMs, kNow - kHour);  // the rule's start stays
    ASSERT_EQ(store().get("weekly")->exceptions.size(), 1);
    EXPECT_EQ(store().get("weekly")->exceptions[0].snoozedUntilMs, kNow + kDay);
    EXPECT_FALSE(run(actions->snoozeTo({.reminderId = "gone", .isStandalone = true}, kNow)));
}

TEST_F(AgendaActionsTest, SkipOnceAndRestore) {
    const StandaloneReminder daily = make("daily", kNow + kHour, QStringLiteral("daily"));
    run(actions->skipOnce(rowOf(daily)));
    ASSERT_EQ(store().get("daily")->exceptions.size(), 1);
    EXPECT_EQ(store().get("daily")->exceptions[0].action, "skipped");
    EXPECT_EQ(snacks.back().text, "Occurrence skipped");
    pressLastAction();
    EXPECT_EQ(*store().get("daily"), daily);

    StandaloneReminder done = make("done", kNow - kDay);
    done.status = ReminderStatus::completed;
    done.completedAtMs = kNow - kHour;
    run(store().update(done));
    run(actions->restore("done"));
    EXPECT_EQ(store().get("done")->status, ReminderStatus::active);
    EXPECT_FALSE(store().get("done")->completedAtMs);

    // An archived note reminder goes back to its note, unfired, and leaves the store.
    const QString id = vault.add({.title = "Passport"});
    setFields(id, [](IndexRecord& r) { r.setRemindAtMs(kNow + kDay); });
    run(actions->dismiss(noteRow(id)));
    const QString archive = store().listByLinkedNote(id).value(0).id;
    ASSERT_FALSE(archive.isEmpty());
    run(actions->restore(archive));
    EXPECT_EQ(record(id).remindAtMs(), kNow + kDay);
    EXPECT_FALSE(record(id).remindFiredMs());
    EXPECT_FALSE(store().get(archive));
    EXPECT_EQ(vault.session().reminderServices().noteTimers().scheduled(id)->atMs, kNow + kDay);
}

// A batch that fails part way says how far it got and still offers "Undo all" for that part.
TEST_F(AgendaActionsTest, ABatchDismissFailingPartWayKeepsUndoForWhatWasDone) {
    const QString id = vault.add({.title = "Taxes"});
    setFields(id, [](IndexRecord& r) { r.setRemindAtMs(kNow + kHour); });
    const StandaloneReminder broken = make("broken", kNow - kHour);
    const StandaloneReminder last = make("last", kNow - kHour);
    breakFileOf("broken");
    bool batchDone = false;
    actions->onBatchDone = [&] { batchDone = true; };

    run(actions->batchDismiss({noteRow(id), rowOf(broken), rowOf(last)}));
    EXPECT_FALSE(record(id).remindAtMs());
    EXPECT_EQ(store().get("broken")->status, ReminderStatus::active);
    EXPECT_EQ(store().get("last")->status, ReminderStatus::active);  // not reached
    EXPECT_FALSE(batchDone);  // multi-select stays on
    ASSERT_TRUE(snacks.back().text.startsWith("1 of 3 done, then failed: ")) << snacks.back().text.toStdString();
    EXPECT_EQ(snacks.back().action, "Undo all");
    pressLastAction();
    EXPECT_EQ(record(id).remindAtMs(), kNow + kHour);
    EXPECT_TRUE(store().listByLinkedNote(id).isEmpty());

    // Without a failure: one message with the count and Undo all.
    run(actions->batchDismiss({rowOf(last)}));
    EXPECT_TRUE(batchDone);
    EXPECT_EQ(snacks.back().text, "1 reminder dismissed");
}

TEST_F(AgendaActionsTest, BatchDeleteAsksWithTheStandaloneCount) {
    const QString id = vault.add({.title = "Note"});
    const StandaloneReminder a = make("a", kNow), b = make("b", kNow);
    dialogs.confirmAnswer = false;
    EXPECT_FALSE(run(actions->batchDelete({rowOf(a), rowOf(b), {.noteId = id, .timeMs = kNow}})));
    EXPECT_EQ(dialogs.questions.last(), "Delete 2 reminders? This cannot be undone.");
    EXPECT_EQ(store().count(), 2);
    dialogs.confirmAnswer = true;
    EXPECT_TRUE(run(actions->batchDelete({rowOf(a), rowOf(b)})));
    EXPECT_EQ(store().count(), 0);
}

// The edit mode's save: each item on its own, a repeating note keeps its rule, the list is
// rescanned before the page redraws, and the count of what was saved is told.
TEST_F(AgendaActionsTest, SavingEditsWritesEachItemAndRescansOnce) {
    const QString daily = vault.add({.title = "Pills"});
    setFields(daily, [](IndexRecord& r) {
        r.setRemindAtMs(kNow + kHour);
        r.setRecurringPattern(QStringLiteral("daily"));
    });
    const QString gone = vault.add({.title = "Gone"});
    setFields(gone, [](IndexRecord& r) { r.setRemindAtMs(kNow + 2 * kHour); });
    const StandaloneReminder broken = make("broken", kNow + kHour);
    breakFileOf("broken");
    const QList<CalReminderItem> rows = {noteRow(daily), noteRow(gone), rowOf(broken)};
    auto edits = std::make_shared<explorer::AgendaEditSession>(
        explorer::editRowsFor(rows, store().listAll(), vault.store().records()));
    edits->rows()[0]->timeMs = kNow + 3 * kHour;
    edits->rows()[0]->isModified = true;
    edits->rows()[2]->title = "Broken renamed";
    edits->rows()[2]->isModified = true;
    edits->deleteRow(noteRow(gone).key());
    edits->addNewRow(kNow)->title = "  New one ";
    edits->addNewRow(kNow);  // blank: not saved
    bool left = false;
    actions->onSaved = [&] { left = true; };

    run(actions->saveEdits(edits));
    EXPECT_EQ(record(daily).remindAtMs(), kNow + 3 * kHour);
    EXPECT_EQ(record(daily).recurringPattern(), "daily");  // the rule survives a time edit
    EXPECT_FALSE(record(gone).remindAtMs());
    const QList<StandaloneReminder> stored = store().listAll();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].title, "New one");
    EXPECT_EQ(stored[1].id, edits->rows()[2]->id);  // the editor's key is the new reminder's id
    EXPECT_EQ(store().get("broken")->title, "broken");
    EXPECT_EQ(rescans, 1);
    EXPECT_TRUE(left);
    EXPECT_EQ(snacks.back().text, "Saved 3, 1 failed");
}

TEST_F(AgendaActionsTest, EditingANoteReminderWritesTheDialogsAnswer) {
    const QString id = vault.add({.title = "Weekly review"});
    setFields(id, [](IndexRecord& r) {
        r.setRemindAtMs(kNow + kHour);
        r.setRecurringPattern(QStringLiteral("custom"));
        r.setRecurringDays(QStringLiteral("1,5"));
    });
    run(actions->reschedule(noteRow(id)));  // cancelled
    ASSERT_TRUE(dialogs.asked);
    EXPECT_EQ(dialogs.asked->initialRecurringDays, "1,5");
    EXPECT_EQ(rescans, 1);  // a cancel still rescans

    dialogs.noteAnswer = NoteReminderResult{.dateTime = QDateTime::fromMSecsSinceEpoch(kNow + kDay),
                                            .recurringPattern = QStringLiteral("weekly")};
    run(actions->editNoteReminder(noteRow(id)));
    EXPECT_EQ(record(id).remindAtMs(), kNow + kDay);
    EXPECT_EQ(record(id).recurringPattern(), "weekly");
    EXPECT_FALSE(record(id).recurringDays());
    EXPECT_EQ(vault.session().reminderServices().noteTimers().scheduled(id)->atMs, kNow + kDay);

    dialogs.noteAnswer = NoteReminderResult{.isCleared = true};
    run(actions->editNoteReminder(noteRow(id)));
    EXPECT_FALSE(record(id).remindAtMs());
    EXPECT_FALSE(record(id).recurringPattern());
    EXPECT_FALSE(vault.session().reminderServices().noteTimers().scheduled(id));
}
