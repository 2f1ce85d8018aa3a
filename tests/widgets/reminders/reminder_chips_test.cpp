// The agenda quick editor's chips: labels, the time popover's quick choices, typed date and
// time (an unreadable one puts the previous value back and reports nothing), all day; the
// repeat popover's patterns, custom weekdays and end; opening and closing by click and Escape.

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/clock.h"
#include "widgets/reminders/reminder_chips.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

struct TimeChange {
    std::optional<qint64> time, end;
    bool allDay = false;
};
struct RepeatChange {
    std::optional<QString> pattern, days;
    std::optional<qint64> end;
};

void enter(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

class ReminderChipsTest : public ::testing::Test {
protected:
    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{at(2027, 3, 24, 19, 59)};  // a Wednesday evening
    ScopedLocalization l10n{QStringLiteral("en")};
    QWidget window;
};

}  // namespace

TEST_F(ReminderChipsTest, TimeChipLabelsAndItsPopover) {
    std::vector<TimeChange> told;
    TimeChipPopover none(std::nullopt, std::nullopt, false, [&](auto t, auto e, bool a) { told.push_back({t, e, a}); }, &window);
    EXPECT_EQ(none.accessibleName(), "+ Time");

    TimeChipPopover chip(at(2027, 3, 24, 8), at(2027, 3, 24, 9), false, [&](auto t, auto e, bool a) { told.push_back({t, e, a}); },
                         &window);
    window.show();
    EXPECT_EQ(chip.accessibleName(), "Today 08:00");
    EXPECT_TRUE(chip.property("overdue").toBool());
    QTest::mouseClick(&chip, Qt::LeftButton);
    ASSERT_TRUE(chip.isOpen());
    ASSERT_EQ(chip.quickButtons().size(), 4);

    // At 19:59 "Tonight" is today at 21:00; the end is handed back as it came.
    QTest::mouseClick(chip.quickButtons()[1], Qt::LeftButton);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back().time, at(2027, 3, 24, 21));
    EXPECT_EQ(told.back().end, at(2027, 3, 24, 9));
    EXPECT_TRUE(chip.isOpen());  // stays open for more changes
    EXPECT_EQ(chip.header()->text(), "Today 21:00");
    clock->setNowMs(at(2027, 3, 24, 20, 0));
    QTest::mouseClick(chip.quickButtons()[1], Qt::LeftButton);
    EXPECT_EQ(told.back().time, at(2027, 3, 25, 21));
    QTest::mouseClick(chip.quickButtons()[3], Qt::LeftButton);
    EXPECT_EQ(told.back().time, at(2027, 3, 29, 9));  // the next Monday

    enter(chip.dateField(), "4/2");
    EXPECT_EQ(told.back().time, at(2027, 4, 2, 9));
    const std::size_t before = told.size();
    enter(chip.dateField(), "2/30");
    EXPECT_EQ(told.size(), before);  // nothing reported
    EXPECT_EQ(chip.dateField()->text(), "4/2");
    enter(chip.timeField(), "9:60");
    EXPECT_EQ(chip.timeField()->text(), "09:00");
    enter(chip.timeField(), "7:5pm");
    EXPECT_EQ(told.back().time, at(2027, 4, 2, 19, 5));

    QTest::mouseClick(chip.allDayBox(), Qt::LeftButton, {}, QPoint(8, chip.allDayBox()->height() / 2));  // on its box
    EXPECT_TRUE(told.back().allDay);
    EXPECT_EQ(told.back().time, at(2027, 4, 2, 19, 5));  // the time is kept
    EXPECT_FALSE(chip.timeField()->isVisible());
    EXPECT_EQ(chip.accessibleName(), "All day · 4/2");

    QTest::keyClick(chip.dateField(), Qt::Key_Escape);
    EXPECT_FALSE(chip.isOpen());
}

TEST_F(ReminderChipsTest, RepeatChipPatternsWeekdaysAndEnd) {
    std::vector<RepeatChange> told;
    RepeatChipPopover chip(QString(), QStringLiteral("2,x, 4"), std::nullopt,
                           [&](auto p, auto d, auto e) { told.push_back({p, d, e}); }, &window);
    window.show();
    EXPECT_EQ(chip.accessibleName(), "No repeat");
    chip.togglePopover();
    ASSERT_TRUE(chip.isOpen());
    ASSERT_EQ(chip.choices().size(), 8);
    for (QPushButton* b : chip.choices()) EXPECT_FALSE(b->isChecked()) << b->text().toStdString();  // empty text: none marked
    EXPECT_TRUE(chip.endText()->isVisible());

    QTest::mouseClick(chip.choices()[7], Qt::LeftButton);  // Custom
    EXPECT_EQ(told.back().pattern, "custom");
    EXPECT_EQ(told.back().days, "2,4");
    ASSERT_EQ(chip.weekdayToggles().size(), 7);
    EXPECT_TRUE(chip.weekdayToggles()[1]->isVisible());
    QTest::mouseClick(chip.weekdayToggles()[1], Qt::LeftButton);
    QTest::mouseClick(chip.weekdayToggles()[3], Qt::LeftButton);
    EXPECT_EQ(told.back().pattern, "custom");
    EXPECT_FALSE(told.back().days);  // custom with no day

    QTest::mouseClick(chip.weekdayToggles()[6], Qt::LeftButton);
    QTest::mouseClick(chip.choices()[3], Qt::LeftButton);  // Weekly: days kept but not reported
    EXPECT_EQ(told.back().pattern, "weekly");
    EXPECT_FALSE(told.back().days);
    EXPECT_EQ(chip.accessibleName(), "Weekly");
    QTest::mouseClick(chip.choices()[7], Qt::LeftButton);
    EXPECT_EQ(told.back().days, "7");

    chip.pickEndDate(QDate(2027, 6, 1));
    EXPECT_EQ(told.back().end, at(2027, 6, 1, 0));
    EXPECT_EQ(chip.endText()->text(), "End date: 2027-06-01");
    EXPECT_EQ(chip.endButton()->text(), "Clear");

    QTest::mouseClick(chip.choices()[0], Qt::LeftButton);  // None clears all
    EXPECT_FALSE(told.back().pattern);
    EXPECT_FALSE(told.back().days);
    EXPECT_FALSE(told.back().end);
    EXPECT_FALSE(chip.endText()->isVisible());

    chip.togglePopover();  // a second click on the chip closes
    EXPECT_FALSE(chip.isOpen());
    chip.setEnabled(false);
    chip.togglePopover();
    EXPECT_FALSE(chip.isOpen());
}

TEST_F(ReminderChipsTest, ChineseLabels) {
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(repeatChipLabel(QStringLiteral("biweekly")), QStringLiteral("双周"));
    EXPECT_EQ(repeatChipLabel(QStringLiteral("lunar_yearly")), QStringLiteral("lunar_yearly"));
    EXPECT_EQ(repeatChipLabel(std::nullopt), QStringLiteral("不重复"));
    TimeChipPopover chip(at(2027, 3, 25, 9), std::nullopt, true, {}, &window);
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("全天 · 明天"));
}
