// The reminder time picker by keys and clicks: quick choices worked out from the clock, the
// summary, the typed date and time (an unreadable one puts the previous value back), all day,
// each repeat pattern with custom weekdays, the lunar hint and the end; "Lunar Year" only in
// Chinese.

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/clock.h"
#include "widgets/reminders/reminder_time_picker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

qint64 at(int y, int m, int d, int h, int min, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s)).toMSecsSinceEpoch();
}

QPushButton* patternButton(ReminderTimePicker& p, const QString& value) {
    for (QPushButton* b : p.patternChoices())
        if (b->property("pattern").toString() == value) return b;
    return nullptr;
}

QStringList checkedPatterns(ReminderTimePicker& p) {
    QStringList out;
    for (QPushButton* b : p.patternChoices())
        if (b->isChecked()) out << b->property("pattern").toString();
    return out;
}

// Types into the field and presses Enter, as a user commits it.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

class ReminderTimePickerTest : public ::testing::Test {
protected:
    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{at(2027, 3, 24, 14, 20, 37)};  // a Wednesday
    ScopedLocalization l10n{QStringLiteral("en")};
};

}  // namespace

TEST_F(ReminderTimePickerTest, StartsAnHourAheadAndTheQuickChoicesFollowTheClock) {
    ReminderTimePicker p({});
    EXPECT_EQ(p.selectedDateTime(), QDateTime(QDate(2027, 3, 24), QTime(15, 20, 37)));
    EXPECT_EQ(p.summaryDate()->text(), "Today");
    EXPECT_EQ(p.summaryTime()->text(), "3:20 PM");
    EXPECT_EQ(p.timeField()->text(), "15:20");
    EXPECT_EQ(p.dateField()->text(), "3/24");

    QStringList labels;
    for (QPushButton* b : p.quickChoices()) labels << b->text();
    EXPECT_EQ(labels, (QStringList{"In 1 hour", "Tonight", "Tomorrow morning", "Next week"}));
    QTest::mouseClick(p.quickChoices()[1], Qt::LeftButton);
    EXPECT_EQ(p.selectedDateTime(), QDateTime(QDate(2027, 3, 24), QTime(21, 0)));
    EXPECT_EQ(p.selectedQuickChoice(), 1);
    EXPECT_TRUE(p.quickChoices()[1]->isChecked());
    QTest::mouseClick(p.quickChoices()[3], Qt::LeftButton);
    EXPECT_EQ(p.selectedDateTime(), QDateTime(QDate(2027, 3, 31), QTime(9, 0)));  // the next Wednesday
    EXPECT_FALSE(p.quickChoices()[1]->isChecked());

    // From 20:00 on, the second choice is three hours ahead.
    clock->setNowMs(at(2027, 3, 24, 20, 0));
    ReminderTimePicker late({});
    EXPECT_EQ(late.quickChoices()[1]->text(), "In 3 hours");
    QTest::mouseClick(late.quickChoices()[1], Qt::LeftButton);
    EXPECT_EQ(late.selectedDateTime(), QDateTime(QDate(2027, 3, 24), QTime(23, 0)));
    QTest::mouseClick(late.quickChoices()[2], Qt::LeftButton);
    EXPECT_EQ(late.selectedDateTime(), QDateTime(QDate(2027, 3, 25), QTime(9, 0)));
}

TEST_F(ReminderTimePickerTest, TypedDatesAndTimesAndAllDay) {
    std::optional<bool> told;
    ReminderTimePicker p({.onExpandedChanged = [&](bool e) { told = e; }});
    p.show();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));  // focus moves need an active window
    EXPECT_FALSE(p.dateField()->isVisible());
    QTest::mouseClick(p.moreToggle(), Qt::LeftButton);
    EXPECT_EQ(told, true);
    EXPECT_TRUE(p.dateField()->isVisible());
    EXPECT_EQ(p.moreToggle()->accessibleName(), "Less");
    QTest::mouseClick(p.quickChoices()[0], Qt::LeftButton);

    typeInto(p.dateField(), "2028-2-29");
    EXPECT_EQ(p.selectedDateTime(), QDateTime(QDate(2028, 2, 29), QTime(15, 20)));
    EXPECT_EQ(p.dateField()->text(), "2028/2/29");
    EXPECT_FALSE(p.selectedQuickChoice());  // a typed date clears the quick choice
    EXPECT_EQ(p.summaryDate()->text(), "2028/2/29");

    // Unreadable entries give the previous value back and change nothing.
    for (const char* bad : {"13/1", "3/32", "2/30", "15", ""}) {
        typeInto(p.dateField(), QString::fromLatin1(bad));
        EXPECT_EQ(p.dateField()->text(), "2028/2/29") << bad;
    }
    typeInto(p.timeField(), "7:5pm");
    EXPECT_EQ(p.selectedDateTime(), QDateTime(QDate(2028, 2, 29), QTime(19, 5)));
    EXPECT_EQ(p.timeField()->text(), "19:05");
    typeInto(p.timeField(), "24");
    EXPECT_EQ(p.timeField()->text(), "19:05");
    // Letters other than a, p and m are not taken.
    typeInto(p.timeField(), "9x");
    EXPECT_EQ(p.selectedDateTime().time(), QTime(9, 0));

    // Leaving the field commits it too.
    p.dateField()->setFocus();
    p.dateField()->selectAll();
    QTest::keyClicks(p.dateField(), "3/26");
    p.timeField()->setFocus();
    EXPECT_EQ(p.selectedDateTime().date(), QDate(2027, 3, 26));

    QTest::mouseClick(p.allDayBox(), Qt::LeftButton);
    EXPECT_TRUE(p.isAllDay());
    EXPECT_FALSE(p.timeField()->isVisible());
    EXPECT_TRUE(p.allDayHint()->isVisible());
    EXPECT_EQ(p.summaryDate()->text(), "Day after tomorrow · All day");
    EXPECT_FALSE(p.summaryTime()->isVisible());
    EXPECT_EQ(p.selectedDateTime().time(), QTime(9, 0));  // the time of day held

    p.pickTime(QTime(6, 45));
    EXPECT_EQ(p.selectedDateTime(), QDateTime(QDate(2027, 3, 26), QTime(6, 45)));
}

TEST_F(ReminderTimePickerTest, RepeatPatternsWeekdaysAndEnd) {
    ReminderTimePicker p({.initialRecurringDays = QStringLiteral("1, 3,x"), .initiallyExpanded = true});
    p.show();
    EXPECT_EQ(checkedPatterns(p), QStringList{""});
    EXPECT_FALSE(patternButton(p, "lunar_yearly"));  // English: no lunar choice
    EXPECT_FALSE(p.endText()->isVisible());

    QTest::mouseClick(patternButton(p, "weekly"), Qt::LeftButton);
    EXPECT_EQ(p.recurringPattern(), "weekly");
    EXPECT_FALSE(p.recurringDays());  // days only with "custom"
    EXPECT_EQ(p.endText()->text(), "Never ends");
    EXPECT_FALSE(p.weekdayToggles()[0]->isVisible());

    QTest::mouseClick(patternButton(p, "custom"), Qt::LeftButton);
    EXPECT_TRUE(p.weekdayToggles()[0]->isVisible());
    EXPECT_TRUE(p.weekdayToggles()[0]->isChecked());
    EXPECT_TRUE(p.weekdayToggles()[2]->isChecked());
    EXPECT_EQ(p.recurringDays(), "1,3");
    QTest::mouseClick(p.weekdayToggles()[4], Qt::LeftButton);
    QTest::mouseClick(p.weekdayToggles()[0], Qt::LeftButton);
    EXPECT_EQ(p.recurringDays(), "3,5");
    QTest::mouseClick(p.weekdayToggles()[2], Qt::LeftButton);
    QTest::mouseClick(p.weekdayToggles()[4], Qt::LeftButton);
    EXPECT_FALSE(p.recurringDays());  // custom without a day

    p.pickEndDate(QDate(2027, 5, 1));
    EXPECT_EQ(p.recurringEndMs(), at(2027, 5, 1, 0, 0));
    EXPECT_EQ(p.endText()->text(), "Set end date: 2027-05-01");
    EXPECT_EQ(p.endButton()->text(), "Clear");
    QTest::mouseClick(patternButton(p, "daily"), Qt::LeftButton);
    EXPECT_EQ(p.recurringEndMs(), at(2027, 5, 1, 0, 0));  // a new pattern keeps the end
    QTest::mouseClick(p.endButton(), Qt::LeftButton);
    EXPECT_FALSE(p.recurringEndMs());
    EXPECT_EQ(p.endText()->text(), "Never ends");
    EXPECT_EQ(p.endButton()->text(), "Set end date");

    QTest::mouseClick(patternButton(p, ""), Qt::LeftButton);
    EXPECT_FALSE(p.recurringPattern());
    EXPECT_FALSE(p.endText()->isVisible());
}

TEST_F(ReminderTimePickerTest, LunarYearOnlyInChineseWithItsHint) {
    ScopedLocalization zh(QStringLiteral("zh"));
    // Chinese New Year 2028 falls on 26 January.
    ReminderTimePicker p({.initialDateTime = QDateTime(QDate(2028, 1, 26), QTime(8, 0)), .initiallyExpanded = true});
    p.show();
    QPushButton* lunar = patternButton(p, "lunar_yearly");
    ASSERT_TRUE(lunar);
    EXPECT_EQ(lunar->text(), "农历年");
    EXPECT_FALSE(p.lunarHint()->isVisible());
    QTest::mouseClick(lunar, Qt::LeftButton);
    EXPECT_EQ(p.recurringPattern(), "lunar_yearly");
    EXPECT_TRUE(p.lunarHint()->isVisible());
    EXPECT_TRUE(p.lunarHint()->text().endsWith(QStringLiteral("每年 农历正月初一 重复")));
    EXPECT_EQ(p.summaryDate()->text(), QStringLiteral("2028年1月26日"));
    EXPECT_EQ(p.summaryTime()->text(), QStringLiteral("上午 8:00"));

    // In English a stored lunar pattern is marked by no choice, yet its hint and end show.
    ScopedLocalization en(QStringLiteral("en"));
    ReminderTimePicker english({.initialDateTime = QDateTime(QDate(2028, 1, 26), QTime(8, 0)),
                                .initialRecurringPattern = QStringLiteral("lunar_yearly"),
                                .initiallyExpanded = true});
    english.show();
    EXPECT_TRUE(checkedPatterns(english).isEmpty());
    EXPECT_TRUE(english.lunarHint()->isVisible());
    EXPECT_TRUE(english.endText()->isVisible());
}

// A date of another year shows whole in the typed field, in both languages: the field was so
// narrow in Chinese that 2025/1/29 read "5/1/29".
TEST_F(ReminderTimePickerTest, ADateOfAnotherYearShowsWholeInItsField) {
    for (const char* language : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(language));
        ReminderTimePicker p({.initialDateTime = QDateTime(QDate(2025, 1, 29), QTime(9, 0)), .initiallyExpanded = true});
        p.resize(p.minimumSizeHint());
        p.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
        QLineEdit* field = p.dateField();
        ASSERT_EQ(field->text(), "2025/1/29") << language;
        EXPECT_EQ(field->cursorPosition(), 0) << language;
        // The text's width fits inside the field's inner rectangle.
        QStyleOptionFrame option;
        option.initFrom(field);
        const QRect inner = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        EXPECT_GE(inner.width() - field->textMargins().left() - field->textMargins().right(),
                  field->fontMetrics().horizontalAdvance(field->text()))
            << language << " " << field->width();
    }
}
