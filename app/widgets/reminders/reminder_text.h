#pragma once

// The reminder screens' time texts as pure functions: the time chip's natural label, the typed
// date and time readers of the chips and the time picker, the next-Monday choice, and the
// picker's summary. Days are counted between local calendar dates, so a summer-time night
// never shifts them. "now" and "today" are given by the caller.

#include "utils/app_api.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace skerrow::reminder_text {

// Whole days from b's local date to a's local date (each date at 12:00 UTC).
SKERROW_APP_API int daysBetween(qint64 aMs, qint64 bMs);
// From the time plus 24 h, the first Monday, at 09:00 local time (a week ahead on a Monday).
SKERROW_APP_API QDateTime nextMonday(qint64 ms);

// "Tomorrow 09:00", "周三 18:30", "3/14 07:05", "2024/12/31 08:00", "All day · Today".
SKERROW_APP_API QString formatChipNaturalTime(qint64 ms, bool isAllDay, qint64 nowMs);

// The typed date: "12/25" (this year), "2025-1-9" (year first), "1-9-2025" (month first).
// A day past the month's end gives none rather than a day of the next month.
SKERROW_APP_API std::optional<QDate> parseDate(const QString& trimmed, const QDate& today);
// The typed time: "9", "9pm", "7:5pm", "12am", "09:30:45"; none for "24", "9:60", ":30", "pm".
SKERROW_APP_API std::optional<QTime> parseTime(const QString& text);

// The editable forms: "3/15" in the current year, else "2027/3/15"; "09:05".
SKERROW_APP_API QString editableDate(const QDate& date, const QDate& today);
SKERROW_APP_API QString editableTime(const QTime& time);

struct SKERROW_APP_API TimeSummaryParts {
    QString datePart;
    std::optional<QString> timePart;  // none for an all-day reminder
    QString text() const { return timePart ? datePart + QStringLiteral(", ") + *timePart : datePart; }
};
// The time picker's summary: "Tomorrow, 9:00 AM", "明天, 上午 9:00", "Today · All day".
SKERROW_APP_API TimeSummaryParts formatTimeSummaryParts(const QDateTime& at, bool isAllDay, const QDate& today);

// The lunar-yearly hint's date text ("农历正月初一", "农历闰四月十五"); none for a day out of 1..30.
SKERROW_APP_API std::optional<QString> lunarDateText(int month, bool leap, int day);

}  // namespace skerrow::reminder_text
