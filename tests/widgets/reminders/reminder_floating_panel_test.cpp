// The floating reminder panel: at most three cards newest first with the overflow line, the
// cards' place in the window, relative times that move on with the clock, the snooze times
// (tomorrow 09:00 from 23:30, across summer-time nights), View only with a note, the actions
// each card sends, the cards' 300 ms fade in and out on the clock, and the session's list
// (newest first, one per id, emptied with the session).

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/clock.h"
#include "widgets/reminders/reminder_floating_panel.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

qint64 at(int y, int m, int d, int h, int min, int s = 0) { return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch(); }

InAppReminderInfo note(const QString& id, qint64 shownAt) {
    return {id, QStringLiteral("Note ") + id, QStringLiteral("note"), id, std::nullopt, shownAt, shownAt, false};
}

InAppReminderInfo standalone(const QString& id, qint64 shownAt, std::optional<QString> linked = std::nullopt) {
    return {id, QStringLiteral("Call ") + id, QStringLiteral("standalone"), linked, id, shownAt, shownAt, true};
}

struct Sent {
    QString id;
    QString what;
    friend bool operator==(const Sent&, const Sent&) = default;
};

class ReminderFloatingPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        window.show();
    }
    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{at(2027, 3, 24, 14, 20)};
    ScopedLocalization l10n{QStringLiteral("en")};
    QWidget window;
    QList<Sent> sent;
    ReminderFloatingPanel panel{&window, [this](const InAppReminderInfo& i, const QString& a) { sent << Sent{i.id, a}; },
                                [this](const InAppReminderInfo& i, SnoozeDuration d) {
                                    sent << Sent{i.id, QStringLiteral("snooze:") + QString::number(int(d))};
                                }};
};

}  // namespace

TEST(FloatingReminderText, SnoozeTargetsAcrossSummerTimeNights) {
    test::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        SnoozeDuration duration;
        qint64 now;
        qint64 expected;
    };
    const Case cases[] = {
        {SnoozeDuration::min5, at(2027, 3, 24, 14, 20), at(2027, 3, 24, 14, 25)},
        {SnoozeDuration::min15, at(2027, 3, 24, 14, 20), at(2027, 3, 24, 14, 35)},
        {SnoozeDuration::min30, at(2027, 3, 24, 23, 50), at(2027, 3, 25, 0, 20)},
        {SnoozeDuration::hour1, at(2027, 3, 24, 14, 20), at(2027, 3, 24, 15, 20)},
        {SnoozeDuration::hour2, at(2027, 3, 24, 14, 20), at(2027, 3, 24, 16, 20)},
        {SnoozeDuration::tomorrow, at(2027, 3, 24, 23, 30), at(2027, 3, 25, 9, 0)},
        {SnoozeDuration::tomorrow, at(2027, 3, 24, 0, 10), at(2027, 3, 25, 9, 0)},
        // The 23-hour night of 28 March: 24 h from 23:30 would be the 29th.
        {SnoozeDuration::tomorrow, at(2027, 3, 27, 23, 30), at(2027, 3, 28, 9, 0)},
        // The 25-hour day of 31 October: 24 h from 00:30 would still be the 31st.
        {SnoozeDuration::tomorrow, at(2027, 10, 31, 0, 30), at(2027, 11, 1, 9, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(snoozeTarget(c.duration, c.now)), QDateTime::fromMSecsSinceEpoch(c.expected))
            << int(c.duration) << " from " << QDateTime::fromMSecsSinceEpoch(c.now).toString(Qt::ISODate).toStdString();
}

TEST(FloatingReminderText, RelativeTimesInBothLanguages) {
    const qint64 t = 1'800'000'000'000;
    struct Case {
        qint64 elapsedMs;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {-60'000, "Just now", "刚刚"},        {29'999, "Just now", "刚刚"},          {30'000, "30s ago", "30秒前"},
        {45'000, "45s ago", "45秒前"},        {60'000, "1 min ago", "1分钟前"},      {59 * 60'000 + 59'000, "59 min ago", "59分钟前"},
        {61 * 60'000, "1 hour ago", "1小时前"}, {25 * 3'600'000LL, "1 day ago", "1天前"}, {72 * 3'600'000LL, "3 days ago", "3天前"},
    };
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        for (const Case& c : cases)
            EXPECT_EQ(floatingRelativeTime(t, t + c.elapsedMs), QString::fromUtf8(lang[0] == 'e' ? c.en : c.zh)) << c.elapsedMs;
    }
}

TEST(FloatingReminderText, CardsSitTopRightOrCentredInANarrowWindow) {
    struct Case {
        int window, x, width;
    };
    for (const Case& c : {Case{600, 244, 340}, Case{1200, 844, 340}, Case{500, 80, 340}, Case{300, 16, 268}, Case{280, 10, 260}}) {
        const FloatingCardPlace p = floatingCardPlace(c.window);
        EXPECT_EQ(p.x, c.x) << c.window;
        EXPECT_EQ(p.width, c.width) << c.window;
    }
}

TEST(InAppReminderListTest, NewestFirstOnePerIdAndRemovedById) {
    InAppReminderList list;
    list.add(note("a", 1));
    list.add(standalone("b", 2));
    list.add(note("a", 3));  // fired again: moves up with its new time
    ASSERT_EQ(list.items().size(), 2);
    EXPECT_EQ(list.items()[0], note("a", 3));
    EXPECT_EQ(list.items()[1].id, "b");
    EXPECT_FALSE(list.remove("zzz"));
    EXPECT_TRUE(list.remove("a"));
    ASSERT_EQ(list.items().size(), 1);
    EXPECT_EQ(list.items()[0].id, "b");
    list.clear();
    EXPECT_TRUE(list.items().isEmpty());
}

TEST_F(ReminderFloatingPanelTest, ThreeCardsTheOverflowLineAndTheFourthMovingUp) {
    EXPECT_FALSE(panel.isVisible());
    InAppReminderList list;
    const qint64 now = Clock::current().nowMs();
    for (const char* id : {"n1", "n2", "n3", "n4"}) list.add(note(QString::fromLatin1(id), now));
    panel.setReminders(list.items());
    ASSERT_TRUE(panel.isVisible());
    ASSERT_EQ(panel.cards().size(), 3);
    QStringList ids;
    for (ReminderFloatingCard* c : panel.cards()) ids << c->info().id;
    EXPECT_EQ(ids, (QStringList{"n4", "n3", "n2"}));
    EXPECT_TRUE(panel.overflowLine()->isVisible());
    EXPECT_EQ(panel.overflowLine()->text(), "+1 more reminders");
    EXPECT_EQ(panel.geometry().topLeft(), QPoint(800 - 16 - 340, 16));
    EXPECT_EQ(panel.width(), 340);
    // Cards stack top to bottom in list order.
    EXPECT_LT(panel.cards()[0]->geometry().bottom(), panel.cards()[1]->geometry().top());

    ReminderFloatingCard* kept = panel.cards()[1];
    list.remove("n4");
    panel.setReminders(list.items());
    ASSERT_EQ(panel.cards().size(), 3);
    EXPECT_EQ(panel.cards()[0], kept);  // the same card, keyed by its reminder
    EXPECT_EQ(panel.cards()[2]->info().id, "n1");
    EXPECT_FALSE(panel.overflowLine()->isVisible());

    // A narrow window centres the cards.
    window.resize(300, 600);
    QApplication::processEvents();
    EXPECT_EQ(panel.geometry().left(), 16);
    EXPECT_EQ(panel.width(), 268);

    panel.setReminders({});
    EXPECT_TRUE(panel.cards().isEmpty());
    clock->advance(ReminderFloatingCard::kFadeDoneMs);  // the last cards fade out first
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ReminderFloatingPanelTest, EachCardSendsItsActionsAndViewNeedsANote) {
    const qint64 now = Clock::current().nowMs();
    panel.setReminders({standalone("s1", now), standalone("s2", now, QStringLiteral("note-7")), note("n1", now)});
    ASSERT_EQ(panel.cards().size(), 3);
    ReminderFloatingCard* lone = panel.cards()[0];
    EXPECT_EQ(lone->viewButton(), nullptr);
    EXPECT_EQ(lone->subline()->text(), "Just now · Reminder");
    EXPECT_EQ(panel.cards()[2]->subline()->text(), "Just now · Note Reminder");
    ASSERT_TRUE(panel.cards()[1]->viewButton());
    QTest::mouseClick(panel.cards()[1]->viewButton(), Qt::LeftButton);
    QTest::mouseClick(lone->doneButton(), Qt::LeftButton);
    QTest::mouseClick(panel.cards()[2]->closeButton(), Qt::LeftButton);
    // The snooze menu: six choices in order, the last tomorrow morning.
    QMenu* menu = lone->snoozeMenu();
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions()[0]->text(), "In 5 minutes");
    EXPECT_EQ(menu->actions()[5]->text(), "Tomorrow 9:00 AM");
    menu->actions()[5]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(sent, (QList<Sent>{{"s2", "view"}, {"s1", "complete"}, {"n1", "close"}, {"s1", "snooze:5"}, {"s1", "snooze:1"}}));
    // Nothing removes a card by itself: the owner of the list does.
    EXPECT_EQ(panel.cards().size(), 3);
}

TEST_F(ReminderFloatingPanelTest, RelativeTimesMoveOnWithTheClockWithin30Seconds) {
    panel.setReminders({note("n1", Clock::current().nowMs())});
    ReminderFloatingCard* card = panel.cards().front();
    auto& manual = static_cast<ManualClock&>(Clock::current());
    manual.advance(29'000);
    EXPECT_EQ(card->subline()->text(), "Just now · Note Reminder");
    manual.advance(31'000);  // one minute in: the 30-second refresh has read it
    EXPECT_EQ(card->subline()->text(), "1 min ago · Note Reminder");
    manual.advance(61 * 60'000);
    EXPECT_EQ(card->subline()->text(), "1 hour ago · Note Reminder");
    panel.setReminders({});
    manual.advance(ReminderFloatingCard::kFadeDoneMs);
    EXPECT_EQ(manual.pendingTimers(), 0);  // no card, no refresh, no fade
}

TEST_F(ReminderFloatingPanelTest, ChineseTexts) {
    ScopedLocalization zh(QStringLiteral("zh"));
    const qint64 now = Clock::current().nowMs();
    InAppReminderInfo task = note("t1", now);
    task.reminderType = QStringLiteral("task");
    task.title = QString();
    QList<InAppReminderInfo> items{task, note("a", now), note("b", now), note("c", now), note("d", now)};
    panel.setReminders(items);
    ReminderFloatingCard* card = panel.cards().front();
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("未命名提醒"));
    EXPECT_EQ(card->subline()->text(), QStringLiteral("刚刚 · 任务提醒"));
    EXPECT_EQ(card->viewButton()->accessibleName(), QStringLiteral("查看"));
    EXPECT_EQ(card->snoozeButton(), nullptr);  // a task's alert: Done and View only
    EXPECT_EQ(card->doneButton()->accessibleName(), QStringLiteral("完成"));
    ReminderFloatingCard* second = panel.cards()[1];
    EXPECT_EQ(second->snoozeButton()->accessibleName(), QStringLiteral("延后"));
    EXPECT_EQ(second->snoozeMenu()->actions()[5]->text(), QStringLiteral("明早 9:00"));
    EXPECT_EQ(panel.overflowLine()->text(), QStringLiteral("还有 2 条提醒"));
}

TEST_F(ReminderFloatingPanelTest, CardsFadeInSlidingDownAndFadeOutOnTheClock) {
    const qint64 now = Clock::current().nowMs();
    panel.setReminders({note("n1", now)});
    ReminderFloatingCard* first = panel.cards().front();
    EXPECT_EQ(first->shown(), 0.0);
    EXPECT_LT(first->face()->y(), 0);  // above its place
    clock->advance(150);
    EXPECT_GT(first->shown(), 0.5);  // eased out: more than half the way at half the time
    EXPECT_LT(first->shown(), 1.0);
    clock->advance(ReminderFloatingCard::kFadeDoneMs - 150);
    EXPECT_EQ(first->shown(), 1.0);
    EXPECT_EQ(first->face()->y(), 0);
    EXPECT_FALSE(first->graphicsEffect()->isEnabled());  // no effect left drawing at rest

    // A second card fades in while the first stays as it is.
    panel.setReminders({note("n2", now), note("n1", now)});
    ASSERT_EQ(panel.cards().size(), 2);
    EXPECT_EQ(panel.cards()[1], first);
    EXPECT_EQ(first->shown(), 1.0);
    EXPECT_EQ(panel.cards()[0]->shown(), 0.0);
    clock->advance(ReminderFloatingCard::kFadeDoneMs);

    // The first card leaves: it fades out where it stood, acting no more, then goes.
    QPointer<ReminderFloatingCard> leaving = first;
    panel.setReminders({note("n2", now)});
    EXPECT_EQ(panel.cards().size(), 1);
    ASSERT_EQ(panel.leavingCards(), QList<ReminderFloatingCard*>{first});
    EXPECT_FALSE(first->isEnabled());
    QTest::mouseClick(first->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(sent.isEmpty());
    clock->advance(150);
    EXPECT_GT(first->shown(), 0.0);
    EXPECT_LT(first->shown(), 0.5);
    clock->advance(ReminderFloatingCard::kFadeDoneMs - 150);
    EXPECT_TRUE(panel.leavingCards().isEmpty());
    EXPECT_TRUE(panel.isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leaving.isNull());

    // The last card leaving hides the panel once it has faded.
    panel.setReminders({});
    EXPECT_TRUE(panel.isVisible());
    clock->advance(ReminderFloatingCard::kFadeMs - 20);
    EXPECT_TRUE(panel.isVisible());
    clock->advance(36);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ReminderFloatingPanelTest, UnseenCardsComeAndGoAtOnce) {
    window.hide();
    const qint64 now = Clock::current().nowMs();
    panel.setReminders({note("n1", now)});
    EXPECT_EQ(panel.cards().front()->shown(), 1.0);
    panel.setReminders({});
    EXPECT_TRUE(panel.leavingCards().isEmpty());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(static_cast<ManualClock&>(Clock::current()).pendingTimers(), 0);
}
