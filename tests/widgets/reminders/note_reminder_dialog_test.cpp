// The note reminder dialog: it starts from the note's time and repeat rule, answers the time
// with its repeat (weekdays only with "custom", the end as the day's start), "Clear" only for
// a reminder that exists, nothing for Cancel, × and Escape; named and keyboard operable in
// both languages.

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/reminders/note_reminder_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

NoteReminderPanel* openPanel(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed())
            if (auto* p = o->findChild<NoteReminderPanel*>()) return p;
    return nullptr;
}

QStringList unnamed(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !(w->focusPolicy() & Qt::TabFocus)) continue;
        // The text field inside a date or choice field is announced by that field's name.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) out << QString::fromLatin1(w->metaObject()->className());
    }
    return out;
}

qint64 ms(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

class NoteReminderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(900, 700);
        host.show();
    }
    void TearDown() override { S::load(QLocale(QStringLiteral("en"))); }
    // Wed 2026-03-04 14:20:37 local time.
    ScopedManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(14, 20, 37)).toMSecsSinceEpoch()};
    QWidget host;
};

}  // namespace

TEST_F(NoteReminderDialogTest, ANewReminderStartsAnHourAheadWithoutClearAndAnswersItsTime) {
    S::load(QLocale(QStringLiteral("en")));
    auto asked = NoteReminderDialog::show(&host, {});
    NoteReminderPanel* panel = openPanel(host);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->timeField()->dateTime(), QDateTime(QDate(2026, 3, 4), QTime(15, 20, 37)));
    EXPECT_EQ(panel->summary()->text(), QStringLiteral("Today, 3:20 PM"));
    EXPECT_FALSE(panel->clearButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->repeatField()->currentData().toString(), QString());
    EXPECT_FALSE(panel->endBox()->isVisibleTo(panel));  // no end without a repeat
    EXPECT_FALSE(panel->weekdayButtons().front()->isVisibleTo(panel));
    // The quick choices at 14:20 on a Wednesday: tonight 21:00, next Wednesday 09:00.
    ASSERT_EQ(panel->quickChoices().size(), 4);
    EXPECT_EQ(panel->quickChoices()[1]->text(), QStringLiteral("Tonight"));
    panel->quickChoices()[3]->click();
    EXPECT_EQ(panel->timeField()->dateTime(), QDateTime(QDate(2026, 3, 11), QTime(9, 0)));
    EXPECT_EQ(panel->summary()->text(), QStringLiteral("3/11, 9:00 AM"));
    // Choosing "custom" shows the weekdays, and the panel grows to hold them.
    panel->repeatField()->setCurrentIndex(panel->repeatField()->findData(QStringLiteral("custom")));
    QApplication::processEvents();
    EXPECT_TRUE(panel->weekdayButtons().front()->isVisibleTo(panel));
    EXPECT_GE(panel->height(), panel->sizeHint().height());
    EXPECT_TRUE(panel->rect().contains(panel->confirmButton()->geometry()));
    panel->repeatField()->setCurrentIndex(0);
    panel->quickChoices()[1]->click();
    // Enter in the time field confirms.
    panel->timeField()->setFocus();
    QTest::keyClick(panel->timeField(), Qt::Key_Return);
    const std::optional<NoteReminderResult> answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{QDateTime(QDate(2026, 3, 4), QTime(21, 0)), false, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(NoteReminderDialogTest, AStoredReminderStartsWithItsRepeatRuleAndKeepsIt) {
    S::load(QLocale(QStringLiteral("en")));
    const QDateTime at(QDate(2026, 3, 6), QTime(9, 30));
    const qint64 end = ms(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    NoteReminderRequest stored{at, QStringLiteral("custom"), end, QStringLiteral("5, 1,x")};
    auto asked = NoteReminderDialog::show(&host, stored);
    NoteReminderPanel* panel = openPanel(host);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->timeField()->dateTime(), at);
    EXPECT_EQ(panel->summary()->text(), QStringLiteral("Day after tomorrow, 9:30 AM"));
    EXPECT_TRUE(panel->clearButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->repeatField()->currentData().toString(), QStringLiteral("custom"));
    QList<bool> days;
    for (QToolButton* b : panel->weekdayButtons()) days << b->isChecked();
    EXPECT_EQ(days, (QList<bool>{true, false, false, false, true, false, false}));
    EXPECT_TRUE(panel->weekdayButtons().front()->isVisibleTo(panel));
    EXPECT_TRUE(panel->endBox()->isChecked());
    EXPECT_EQ(panel->endField()->date(), QDate(2026, 6, 1));
    panel->confirmButton()->click();
    std::optional<NoteReminderResult> answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{at, false, QStringLiteral("custom"), end, QStringLiteral("1,5")}));

    // Another pattern drops the weekdays from the answer; no end box, no end.
    asked = NoteReminderDialog::show(&host, stored);
    panel = openPanel(host);
    ASSERT_TRUE(panel);
    panel->repeatField()->setCurrentIndex(panel->repeatField()->findData(QStringLiteral("weekly")));
    EXPECT_FALSE(panel->weekdayButtons().front()->isVisibleTo(panel));
    panel->endBox()->setChecked(false);
    panel->confirmButton()->click();
    answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{at, false, QStringLiteral("weekly"), std::nullopt, std::nullopt}));

    // A pattern this language does not offer ("lunar_yearly" in English) stays as stored.
    asked = NoteReminderDialog::show(&host, {at, QStringLiteral("lunar_yearly"), std::nullopt, std::nullopt});
    panel = openPanel(host);
    ASSERT_TRUE(panel);
    panel->confirmButton()->click();
    answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->recurringPattern, std::optional<QString>(QStringLiteral("lunar_yearly")));
}

TEST_F(NoteReminderDialogTest, ClearRemovesCancelCloseAndEscapeAnswerNothing) {
    S::load(QLocale(QStringLiteral("en")));
    const NoteReminderRequest stored{QDateTime(QDate(2026, 3, 6), QTime(9, 30)), QStringLiteral("daily"), std::nullopt, std::nullopt};
    auto asked = NoteReminderDialog::show(&host, stored);
    openPanel(host)->clearButton()->click();
    std::optional<NoteReminderResult> answer = test::run(std::move(asked));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (NoteReminderResult{std::nullopt, true, std::nullopt, std::nullopt, std::nullopt}));

    const std::function<void(NoteReminderPanel*)> ways[] = {
        [](NoteReminderPanel* p) { p->cancelButton()->click(); },
        [](NoteReminderPanel* p) { p->closeButton()->click(); },
        [](NoteReminderPanel* p) { QTest::keyClick(p->repeatField(), Qt::Key_Escape); },
    };
    for (const auto& way : ways) {
        asked = NoteReminderDialog::show(&host, stored);
        NoteReminderPanel* panel = openPanel(host);
        ASSERT_TRUE(panel);
        way(panel);
        EXPECT_FALSE(test::run(std::move(asked)));
    }
}

TEST_F(NoteReminderDialogTest, EveryControlIsNamedInBothLanguagesAndReachedByTab) {
    for (const char* locale : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(locale)));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        auto asked = NoteReminderDialog::show(&host, {QDateTime(QDate(2026, 3, 6), QTime(9, 30)), QStringLiteral("custom"),
                                                      std::nullopt, QStringLiteral("1")});
        NoteReminderPanel* panel = openPanel(host);
        ASSERT_TRUE(panel);
        EXPECT_EQ(unnamed(panel), QStringList()) << locale;
        EXPECT_EQ(panel->accessibleName(), zh ? QStringLiteral("设置提醒") : QStringLiteral("Set Reminder"));
        EXPECT_EQ(panel->confirmButton()->text(), zh ? QStringLiteral("确认") : QStringLiteral("Confirm"));
        EXPECT_EQ(panel->clearButton()->text(), zh ? QStringLiteral("清空") : QStringLiteral("Clear"));
        EXPECT_EQ(panel->weekdayButtons().front()->accessibleName(), zh ? QStringLiteral("星期一") : QStringLiteral("Monday"));
        EXPECT_EQ(panel->summary()->text(), zh ? QStringLiteral("后天, 上午 9:30") : QStringLiteral("Day after tomorrow, 9:30 AM"));
        // The lunar year is offered in Chinese only.
        EXPECT_EQ(panel->repeatField()->findData(QStringLiteral("lunar_yearly")) >= 0, zh) << locale;
        // Tab walks from the quick choices into the time field and from the repeat choice on
        // through the weekdays to the buttons.
        QApplication::setActiveWindow(&host);
        panel->quickChoices().back()->setFocus();
        QTest::keyClick(panel->quickChoices().back(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), panel->timeField()) << locale;
        // Tab leaves the time field at once (its parts take the arrow keys); Shift+Tab goes back.
        QTest::keyClick(panel->timeField(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), panel->repeatField()) << locale;
        panel->timeField()->setFocus();
        QTest::keyClick(panel->timeField(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), panel->quickChoices().back()) << locale;
        panel->repeatField()->setFocus();
        QSet<QWidget*> reached;
        for (int i = 0; i < 14; ++i) {
            QWidget* f = QApplication::focusWidget();
            ASSERT_TRUE(f) << i;
            reached.insert(f);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        EXPECT_TRUE(reached.contains(panel->repeatField())) << locale;
        EXPECT_TRUE(reached.contains(panel->weekdayButtons().back())) << locale;
        EXPECT_TRUE(reached.contains(panel->confirmButton())) << locale;
        // Space on a weekday switches it.
        panel->weekdayButtons()[2]->setFocus();
        QTest::keyClick(panel->weekdayButtons()[2], Qt::Key_Space);
        EXPECT_TRUE(panel->weekdayButtons()[2]->isChecked());
        panel->confirmButton()->setFocus();
        QTest::keyClick(panel->confirmButton(), Qt::Key_Return);
        const std::optional<NoteReminderResult> answer = test::run(std::move(asked));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->recurringDays, std::optional<QString>(QStringLiteral("1,3")));
    }
}

TEST(ReminderTimeSummary, NamesTheDayAndTimeAsSeenFromToday) {
    const QDate today(2026, 3, 4);  // a Wednesday
    struct Case {
        QDateTime at;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {QDateTime(today, QTime(0, 30)), "Today, 12:30 AM", "今天, 凌晨 12:30"},
        {QDateTime(today, QTime(12, 0)), "Today, 12:00 PM", "今天, 下午 12:00"},
        {QDateTime(today.addDays(1), QTime(9, 5)), "Tomorrow, 9:05 AM", "明天, 上午 9:05"},
        {QDateTime(today.addDays(-1), QTime(19, 0)), "Yesterday, 7:00 PM", "昨天, 晚上 7:00"},
        {QDateTime(today.addDays(3), QTime(8, 0)), "Sat, 8:00 AM", "周六, 上午 8:00"},
        {QDateTime(today.addDays(7), QTime(8, 0)), "3/11, 8:00 AM", "3月11日, 上午 8:00"},
        {QDateTime(today.addDays(-2), QTime(8, 0)), "3/2, 8:00 AM", "3月2日, 上午 8:00"},
        {QDateTime(QDate(2027, 3, 15), QTime(18, 45)), "2027/3/15, 6:45 PM", "2027年3月15日, 晚上 6:45"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reminderTimeSummary(c.at, today, false), QString::fromUtf8(c.en));
        EXPECT_EQ(reminderTimeSummary(c.at, today, true), QString::fromUtf8(c.zh));
    }
}
