#include "main/reminder_context.h"

#include "qstring_printer.h"
#include "scoped_time_zone.h"
#include "utils/clock.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {
qint64 at(int y, int m, int d, int h, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch(); }
}  // namespace

// On the test clock: nothing while the date stays, the welcome panel once the local date
// changes (stored first), nothing while the page is not shown, no timer after stop.
TEST(CrossDayCheckTest, ShowsTheWelcomePanelOnANewDay) {
    test::ScopedTimeZone zone("Europe/Berlin");
    ScopedManualClock clock(at(2027, 3, 27, 23, 58));
    QString stored = QStringLiteral("2027-03-27");
    bool shown = true;
    int welcomes = 0;
    QString storedWhenShown;
    CrossDayCheck check({.shown = [&] { return shown; },
                         .lastWelcomeDate = [&] { return stored; },
                         .saveWelcomeDate = [&](const QString& d) { stored = d; },
                         .showWelcome = [&] {
                             ++welcomes;
                             storedWhenShown = stored;
                         }});
    check.start();
    clock->advance(60'000);  // 23:59, the same day
    EXPECT_EQ(welcomes, 0);
    clock->advance(60'000);  // 00:00 of the spring-forward Sunday
    EXPECT_EQ(welcomes, 1);
    EXPECT_EQ(stored, "2027-03-28");
    EXPECT_EQ(storedWhenShown, "2027-03-28");
    clock->advance(10 * 60'000);
    EXPECT_EQ(welcomes, 1);  // once a day

    shown = false;
    clock->setNowMs(at(2027, 3, 29, 8));
    clock->advance(60'000);
    EXPECT_EQ(welcomes, 1);
    shown = true;
    clock->advance(60'000);
    EXPECT_EQ(welcomes, 2);
    EXPECT_EQ(stored, "2027-03-29");

    check.stop();
    EXPECT_FALSE(check.running());
    EXPECT_EQ(clock->pendingTimers(), 0);
    check.start();
    check.start();  // a restart leaves one timer
    EXPECT_EQ(clock->pendingTimers(), 1);
}
