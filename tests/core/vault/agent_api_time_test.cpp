// The one reader of the times the Agent API and the note API take (due dates, reminders): every
// form either accepted before, and nothing for text that names no time.

#include "core/vault/agent_api_notes.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QTimeZone>

using namespace skerrow;

namespace {

qint64 local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

qint64 inZone(int offsetSeconds, int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone(offsetSeconds)).toMSecsSinceEpoch();
}

}  // namespace

TEST(AgentApiTimeTest, EveryAcceptedFormReadsAsItsTime) {
    struct Case {
        const char* text;
        qint64 ms;
    };
    const Case cases[] = {
        {"2026-03-04", local(2026, 3, 4)},  // a date alone: its local midnight
        {"2026-03-04T09:30", local(2026, 3, 4, 9, 30)},
        {"2026-03-04T09:30:15", local(2026, 3, 4, 9, 30, 15)},
        {"2026-03-04T09:30:15.250", local(2026, 3, 4, 9, 30, 15, 250)},
        {"2026-03-04 09:30", local(2026, 3, 4, 9, 30)},  // a blank for the "T"
        {"2026-03-04 09:30:15.250", local(2026, 3, 4, 9, 30, 15, 250)},
        {"2026-03-04T09:30:00Z", inZone(0, 2026, 3, 4, 9, 30)},
        {"2026-03-04T09:30:00.125Z", inZone(0, 2026, 3, 4, 9, 30, 0, 125)},
        {"2026-03-04T09:30:00+08:00", inZone(8 * 3600, 2026, 3, 4, 9, 30)},
        {"2026-03-04 09:30-05:00", inZone(-5 * 3600, 2026, 3, 4, 9, 30)},
        {"  2026-03-04T09:30Z \n", inZone(0, 2026, 3, 4, 9, 30)},  // outer blanks dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(agentapi::parseTimeMs(QString::fromUtf8(c.text)), std::optional<qint64>(c.ms));
    }
}

TEST(AgentApiTimeTest, TextNamingNoTimeGivesNothing) {
    for (const char* text : {"", "   ", "tomorrow", "2026-13-01", "2026-02-30", "2026-03-04 junk", "2026-03-04Tjunk",
                             "04/03/2026", "2026-03-04T25:00", "2026-03-04T09:61", "1700000000000", "2026-3-4",
                             "2026-03-04T09:30+25:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(agentapi::parseTimeMs(QString::fromUtf8(text)), std::nullopt);
    }
}
