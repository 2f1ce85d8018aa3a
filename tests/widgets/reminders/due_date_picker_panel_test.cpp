// The due-date dialog: where it starts (an hour ahead, "1 hour before"), the day and time
// chosen, each lead, a lead of no choice kept, "Clear" only for a due date, Cancel and ×; and
// through the dialog service the answer its caller stores.

#include "config/s.h"
#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/reminders/due_date_picker_panel.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }

class DueDatePickerPanelTest : public ::testing::Test {
protected:
    DueDatePickerPanel* make(DialogService::DueDateRequest request) {
        panel = std::make_unique<DueDatePickerPanel>(std::move(request), [this](std::optional<DialogService::DueDateAnswer> a) {
            ++answers;
            answer = std::move(a);
        });
        panel->show();
        return panel.get();
    }
    int leadIndex(std::optional<int> minutes) { return int(dueDateLeadChoices().indexOf(minutes)); }

    test::ScopedTimeZone zone{"Europe/Berlin"};
    ScopedManualClock clock{at(2027, 3, 24, 23, 30)};
    ScopedLocalization l10n{QStringLiteral("en")};
    std::unique_ptr<DueDatePickerPanel> panel;
    std::optional<DialogService::DueDateAnswer> answer;
    int answers = 0;
};

}  // namespace

TEST_F(DueDatePickerPanelTest, StartsAnHourAheadWithoutClear) {
    DueDatePickerPanel* p = make({});
    EXPECT_EQ(p->calendar()->selectedDate(), QDate(2027, 3, 25));
    EXPECT_TRUE(p->timeButton()->text().startsWith("00:30"));
    EXPECT_EQ(p->leadField()->currentText(), "1 hour before");
    EXPECT_FALSE(p->clearButton());
    QStringList labels;
    for (int i = 0; i < p->leadField()->count(); ++i) labels << p->leadField()->itemText(i);
    EXPECT_EQ(labels, (QStringList{"No reminder", "5 minutes before", "15 minutes before", "30 minutes before", "1 hour before",
                                   "2 hours before", "1 day before"}));
    p->calendar()->setSelectedDate(QDate(2027, 4, 2));
    p->pickTime(QTime(7, 5, 44));
    EXPECT_TRUE(p->timeButton()->text().startsWith("07:05"));  // never 7:05
    p->leadField()->setCurrentIndex(leadIndex(1440));
    emit p->leadField()->activated(leadIndex(1440));
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->due, QDateTime(QDate(2027, 4, 2), QTime(7, 5)));
    EXPECT_EQ(answer->minutesBefore, 1440);
    EXPECT_FALSE(answer->cleared);
}

TEST_F(DueDatePickerPanelTest, LeadsClearCancelAndClose) {
    const QDateTime due(QDate(2027, 3, 28), QTime(18, 0));
    // A due date without a lead offers an hour before; "No reminder" answers none.
    DueDatePickerPanel* p = make({.due = due});
    EXPECT_EQ(p->leadField()->currentText(), "1 hour before");
    p->leadField()->setCurrentIndex(0);
    emit p->leadField()->activated(0);
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->due, due);
    EXPECT_FALSE(answer->minutesBefore);

    // A lead of no choice shows none and comes back as it was.
    p = make({.due = due, .minutesBefore = 45});
    EXPECT_EQ(p->leadField()->currentIndex(), -1);
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(answer->minutesBefore, 45);

    p = make({.due = due, .minutesBefore = 30});
    ASSERT_TRUE(p->clearButton());
    QTest::mouseClick(p->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->cleared);
    EXPECT_EQ(answer->due.toMSecsSinceEpoch(), clock->nowMs());
    EXPECT_FALSE(answer->minutesBefore);

    make({.due = due});
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(answer);
    make({.due = due});
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(answer);
    EXPECT_EQ(answers, 5);
}

TEST_F(DueDatePickerPanelTest, ThroughTheDialogServiceInChinese) {
    ScopedLocalization zh(QStringLiteral("zh"));
    QWidget host;
    host.resize(800, 600);
    host.show();
    auto asking = DialogService::instance().askDueDate(&host, {.due = QDateTime(QDate(2027, 3, 28), QTime(18, 0)), .minutesBefore = 15});
    auto* p = host.findChild<DueDatePickerPanel*>();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->leadField()->currentText(), QStringLiteral("提前 15 分钟"));
    EXPECT_EQ(p->confirmButton()->text(), QStringLiteral("确认"));
    QTest::mouseClick(p->confirmButton(), Qt::LeftButton);
    const std::optional<DialogService::DueDateAnswer> a = test::run(std::move(asking));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->due, QDateTime(QDate(2027, 3, 28), QTime(18, 0)));
    EXPECT_EQ(a->minutesBefore, 15);
}

// The month calendar speaks the program's language whatever the system's (the toolkit took the
// system's: English month and weekday names in the Chinese dialog), starts its weeks on Monday,
// shows no week numbers and names its month arrows and its day table.
TEST_F(DueDatePickerPanelTest, TheCalendarSpeaksTheProgramsLanguageAndIsNamed) {
    const QLocale system = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* lang;
        QString month, monday, previous, next, table;
    };
    const Case cases[] = {
        {"en", "March", "Mon", "Previous month", "Next month", "Due date"},
        {"zh", QStringLiteral("三月"), QStringLiteral("周一"), QStringLiteral("上个月"), QStringLiteral("下个月"), QStringLiteral("截止日期")},
    };
    for (const Case& c : cases) {
        ScopedLocalization lang{QString::fromLatin1(c.lang)};
        QCalendarWidget* cal = make({.due = QDateTime(QDate(2027, 3, 10), QTime(9, 0))})->calendar();
        EXPECT_EQ(cal->firstDayOfWeek(), Qt::Monday) << c.lang;
        EXPECT_EQ(cal->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader) << c.lang;
        EXPECT_EQ(cal->locale().monthName(3), c.month) << c.lang;
        EXPECT_EQ(cal->locale().dayName(1, QLocale::ShortFormat), c.monday) << c.lang;
        auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(month);
        EXPECT_EQ(month->text(), c.month) << c.lang;
        EXPECT_EQ(cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))->accessibleName(), c.previous);
        EXPECT_EQ(cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))->accessibleName(), c.next);
        EXPECT_EQ(cal->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))->accessibleName(), c.table);
    }
    QLocale::setDefault(system);
}
