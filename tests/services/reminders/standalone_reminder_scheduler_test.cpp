#include "services/reminders/standalone_reminder_scheduler.h"

#include "qstring_printer.h"
#include "services/reminders/reminder_receipts.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;
using skerrow::test::TestVault;
using Alert = StandaloneReminderScheduler::Alert;

namespace {

constexpr qint64 kMin = 60'000;
constexpr qint64 kDay = 24 * 60 * kMin;
// 2023-11-14 22:13:20 UTC: a weekday, far from any summer-time change.
constexpr qint64 kNow = 1'700'000'000'000;

StandaloneReminder reminder(const QString& id, qint64 start) {
    StandaloneReminder r;
    r.id = id;
    r.title = "Title " + id;
    r.startAtMs = start;
    r.createdAtMs = 1;
    r.updatedAtMs = 1;
    return r;
}

QList<qint64> times(const QList<Alert>& alerts) {
    QList<qint64> out;
    for (const Alert& a : alerts) out.push_back(a.alertAtMs);
    return out;
}

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() {
        services->scheduler().onDue = [this](const Alert& a) { shown.push_back(a); };
    }
    ~SchedulerTest() override { services->stop(); }

    void startServices() { run(services->start(vault.path(), vault.storeShared())); }
    void restart() {
        services->stop();
        startServices();
    }
    // Waits until every alert taken to be shown has its receipt written and was handed on. The
    // bound only catches a hang.
    void settle() {
        QDeadlineTimer bound(60'000);
        while (services->scheduler().deliveriesInFlight() > 0 && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(services->scheduler().deliveriesInFlight(), 0);
    }
    void add(const StandaloneReminder& r) {
        run(services->store().create(r));
        services->scheduler().refresh();
    }

    ScopedManualClock clock{kNow};
    TestVault vault;
    std::unique_ptr<ReminderServices> services = std::make_unique<ReminderServices>();
    QList<Alert> shown;
};

}  // namespace

TEST(StandaloneAlerts, AlertsBetweenFollowTheRecord) {
    struct Case {
        const char* name;
        std::function<void(StandaloneReminder&)> shape;
        qint64 from;
        qint64 to;
        QList<qint64> expected;  // alert times, relative to kNow
    };
    const qint64 start = kNow + 60 * kMin;
    const Case cases[] = {
        {"once, inside", [](StandaloneReminder&) {}, kNow, kNow + kDay, {60 * kMin}},
        {"once, outside", [](StandaloneReminder&) {}, kNow + 61 * kMin, kNow + kDay, {}},
        {"offsets, each its own alert", [](StandaloneReminder& r) { r.alertsBefore = {0, 10, 10, 30}; }, kNow,
         kNow + kDay, {30 * kMin, 50 * kMin, 60 * kMin}},
        {"an offset before the window", [](StandaloneReminder& r) { r.alertsBefore = {0, 90}; }, kNow, kNow + kDay,
         {60 * kMin}},
        {"completed: nothing", [](StandaloneReminder& r) { r.status = ReminderStatus::completed; }, kNow,
         kNow + kDay, {}},
        {"daily: each day", [](StandaloneReminder& r) { r.recurringPattern = "daily"; }, kNow, kNow + 3 * kDay,
         {60 * kMin, kDay + 60 * kMin, 2 * kDay + 60 * kMin}},
        {"daily, later repeats only", [](StandaloneReminder& r) { r.recurringPattern = "daily"; }, kNow + 2 * kDay,
         kNow + 3 * kDay, {2 * kDay + 60 * kMin}},
        {"daily, a dismissed day passed over",
         [start](StandaloneReminder& r) {
             r.recurringPattern = "daily";
             r.exceptions = {OccurrenceException{start + kDay, "dismissed", kNow, {}, {}}};
         },
         kNow, kNow + 3 * kDay, {60 * kMin, 2 * kDay + 60 * kMin}},
        {"daily, a snoozed day moved",
         [start](StandaloneReminder& r) {
             r.recurringPattern = "daily";
             r.exceptions = {OccurrenceException{start, "snoozed", kNow, {}, start + 15 * kMin}};
         },
         kNow, kNow + kDay + 61 * kMin, {75 * kMin, kDay + 60 * kMin}},
    };
    for (const Case& c : cases) {
        StandaloneReminder r = reminder("r", start);
        c.shape(r);
        QList<qint64> expected;
        for (const qint64 t : c.expected) expected.push_back(kNow + t);
        EXPECT_EQ(times(StandaloneReminderScheduler::alertsBetween(r, c.from, c.to)), expected) << c.name;
    }
}

TEST_F(SchedulerTest, ADueReminderFiresOnceAtItsTime) {
    startServices();
    add(reminder("soon", kNow + kMin));
    ASSERT_EQ(services->scheduler().armedForMs(), kNow + kMin);
    clock->advance(kMin - 1);
    settle();
    EXPECT_TRUE(shown.isEmpty());
    clock->advance(1);
    settle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].reminderId, "soon");
    EXPECT_FALSE(shown[0].missed);
    EXPECT_TRUE(services->receipts().has({"soon", kNow + kMin, 0}));
    EXPECT_FALSE(services->scheduler().armedForMs());

    // The receipt is on disk: a restart a little later shows nothing again.
    clock->advance(kMin);
    restart();
    settle();
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(SchedulerTest, ARepeatFiresForEveryOccurrenceWithoutTheRecordChanging) {
    StandaloneReminder daily = reminder("daily", kNow + kMin);
    daily.recurringPattern = "daily";
    daily.alertsBefore = {0, 5};
    startServices();
    add(daily);
    clock->advance(3 * kDay);
    settle();
    // Each occurrence five minutes before (the first one's had passed when it was made) and on
    // time, up to the fourth's early alert.
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[0].alertAtMs, kNow + kMin);
    EXPECT_EQ(shown[1].alertAtMs, kNow + kDay - 4 * kMin);
    EXPECT_EQ(shown[1].minutesBefore, 5);
    EXPECT_EQ(shown[4].alertAtMs, kNow + 2 * kDay + kMin);
    EXPECT_EQ(shown[5].alertAtMs, kNow + 3 * kDay - 4 * kMin);
    EXPECT_EQ(services->store().get("daily")->startAtMs, kNow + kMin);
    EXPECT_EQ(services->scheduler().armedForMs(), kNow + 3 * kDay + kMin);
}

TEST_F(SchedulerTest, MissedWhileClosedShowsOnceAsMissed) {
    startServices();
    StandaloneReminder twoDays = reminder("two-days", kNow - 2 * kDay);
    twoDays.alertsBefore = {0, 30};
    add(twoDays);
    add(reminder("eight-days", kNow - 8 * kDay));
    add(reminder("ahead", kNow + kDay));
    StandaloneReminder done = reminder("done", kNow - kDay);
    done.status = ReminderStatus::completed;
    add(done);
    services->stop();

    startServices();
    settle();
    ASSERT_EQ(shown.size(), 1);  // one for the occurrence, not one for each offset
    EXPECT_EQ(shown[0].reminderId, "two-days");
    EXPECT_TRUE(shown[0].missed);
    EXPECT_EQ(services->scheduler().armedForMs(), kNow + kDay);

    restart();
    settle();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(services->receipts().has({"two-days", kNow - 2 * kDay, 30}));
}

TEST_F(SchedulerTest, ReceiptsAreSealedAndOldOnesDropped) {
    startServices();
    run(services->receipts().add({"old", kNow - 40 * kDay, 0}, kNow - 31 * kDay));
    run(services->receipts().add({"new", kNow - kDay, 0}, kNow - kDay));
    const QByteArray stored = test::readFile(vault.path() + "/" + ReminderReceipts::fileName());
    EXPECT_TRUE(stored.contains("\"ct\"")) << stored.constData();
    EXPECT_FALSE(stored.contains("new"));
    restart();
    EXPECT_EQ(services->receipts().count(), 1);
    EXPECT_TRUE(services->receipts().has({"new", kNow - kDay, 0}));
    EXPECT_FALSE(services->receipts().has({"new", kNow - kDay, 5}));
}

// A receipts file another device's client wrote in the shared form (a list, a later receipt
// of one key replacing an earlier one, numbers of any JSON kind) is read as it says; a text
// that is not a list is set aside.
TEST_F(SchedulerTest, ReceiptsWrittenElsewhereAreReadInTheSharedForm) {
    const QString file = vault.path() + "/" + ReminderReceipts::fileName();
    EXPECT_EQ(ReminderReceipts::fileName(), ".delivery_receipts.json");
    const QString list = QStringLiteral(R"([
        {"reminder_id":"a","occurrence_start":%1,"alert_offset":15,"delivered_at":%2},
        {"reminder_id":"a","occurrence_start":%1,"alert_offset":15,"delivered_at":%3},
        {"reminder_id":"b","occurrence_start":%1.0,"alert_offset":0,"delivered_at":%3}])")
                             .arg(kNow + kMin)
                             .arg(kNow - 31 * kDay)
                             .arg(kNow - kDay);
    test::writeFile(file, vault.store().encryptWithMk(list).toUtf8());
    startServices();
    EXPECT_EQ(services->receipts().count(), 2);
    EXPECT_TRUE(services->receipts().has({"a", kNow + kMin, 15}));
    EXPECT_TRUE(services->receipts().has({"b", kNow + kMin, 0}));
    EXPECT_EQ((DeliveryKey{"a", kNow + kMin, 15}).key(), QString("a:%1:15").arg(kNow + kMin));
    EXPECT_EQ(qHash(DeliveryKey{"a", 1, 15}), qHash(DeliveryKey{QString("a"), 1, 15}));
    EXPECT_NE((DeliveryKey{"a", 1, 15}), (DeliveryKey{"a", 1, 5}));

    services->stop();
    test::writeFile(file, vault.store().encryptWithMk(R"({"receipts":[]})").toUtf8());
    startServices();
    EXPECT_EQ(services->receipts().count(), 0);
    EXPECT_FALSE(services->receipts().setAside().isEmpty());
}

TEST_F(SchedulerTest, DamagedReceiptsAreSetAsideNotWrittenOver) {
    const QString file = vault.path() + "/" + ReminderReceipts::fileName();
    test::writeFile(file, "{not sealed");
    startServices();
    ASSERT_FALSE(services->receipts().setAside().isEmpty());
    EXPECT_EQ(test::readFile(services->receipts().setAside()), "{not sealed");
    run(services->receipts().add({"r", kNow, 0}, kNow));
    EXPECT_EQ(test::readFile(services->receipts().setAside()), "{not sealed");
}

TEST_F(SchedulerTest, StopCancelsTheTimer) {
    startServices();
    add(reminder("soon", kNow + kMin));
    services->stop();
    clock->advance(2 * kMin);
    settle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(services->scheduler().armedForMs());
}

// Four hundred daily reminders missed for a week: one notice a reminder saying seven times, every
// alert receipted so a restart shows none again.
TEST_F(SchedulerTest, AReminderMissedManyTimesShowsOneNoticeCountingThem) {
    startServices();
    constexpr int kReminders = 400;
    for (int i = 0; i < kReminders; ++i) {
        StandaloneReminder daily = reminder(QString("daily-%1").arg(i), kNow - 7 * kDay + 60 * kMin);
        daily.recurringPattern = "daily";
        run(services->store().create(daily));
    }
    StandaloneReminder early = reminder("early", kNow - 3 * kDay);
    early.alertsBefore = {0, 15};
    run(services->store().create(early));
    services->stop();

    startServices();
    settle();
    ASSERT_EQ(shown.size(), kReminders + 1);
    for (const Alert& a : std::as_const(shown)) {
        EXPECT_TRUE(a.missed) << a.reminderId.toStdString();
        // The two offsets of one occurrence are one time missed.
        EXPECT_EQ(a.missedTimes, a.reminderId == "early" ? 1 : 7) << a.reminderId.toStdString();
    }
    const auto daily0 = std::find_if(shown.begin(), shown.end(), [](const Alert& a) { return a.reminderId == "daily-0"; });
    ASSERT_NE(daily0, shown.end());
    EXPECT_EQ(daily0->occurrenceStartMs, kNow - kDay + 60 * kMin);  // the latest stands for them
    EXPECT_EQ(services->receipts().count(), kReminders * 7 + 2);

    restart();
    settle();
    EXPECT_EQ(shown.size(), kReminders + 1);
}

// An early alert shown while the program ran, then the program closed over the due time: the
// due alert of that occurrence is shown as missed at the next start.
TEST_F(SchedulerTest, TheDueAlertMissedAfterItsEarlyOneShowedIsShownAtTheNextStart) {
    startServices();
    StandaloneReminder meeting = reminder("meeting", kNow + 20 * kMin);
    meeting.alertsBefore = {15, 0};
    add(meeting);
    clock->advance(5 * kMin);
    settle();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].minutesBefore, 15);
    EXPECT_FALSE(shown[0].missed);
    services->stop();

    clock->setNowMs(kNow + 60 * kMin);
    startServices();
    settle();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].reminderId, "meeting");
    EXPECT_EQ(shown[1].minutesBefore, 0);
    EXPECT_TRUE(shown[1].missed);
    EXPECT_EQ(shown[1].missedTimes, 1);
    EXPECT_TRUE(services->receipts().has({"meeting", kNow + 20 * kMin, 0}));
}
