#pragma once

// The time dimension's calendar month as pure functions: the six-week grid from the Monday on
// or before the month's first day, the default selected day, and per day (local date keys
// "yyyy-MM-dd") the listed notes created then, the reminder items (note reminders from all
// notes, fired ones dropped once 8 days old, and the reminder store's pending reminders) and
// the due items; each day's markers (at most two) and the selected day's notes in order.

#include "models/reminder_model.h"
#include "services/explorer/agenda_rows.h"
#include "services/explorer/filter_pipeline.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow::explorer {

struct CalendarDays {
    QHash<QString, EntryList> notes;
    QHash<QString, QList<CalReminderItem>> reminders;
    QHash<QString, QList<CalReminderItem>> due;
};

QString calendarDayKey(const QDate& date);
// The first grid cell: the month's first day moved back to the Monday on or before it.
QDate calendarGridStart(const QDate& month);
// The set day, else today in the current month, else the month's first day.
QDate calendarSelectedDay(const QDate& month, const std::optional<QDate>& selected, const QDate& today);
// listed: the filtered notes (pinned only not applied); all: every note; pending: the store's
// active reminders, none while it is not loaded for the vault. With a grid start only the 42
// days from it are collected (the rest is skipped before any date is worked out).
CalendarDays buildCalendarDays(const EntryList& listed, const EntryList& all,
                               const std::optional<QList<StandaloneReminder>>& pending, const QDateTime& now,
                               const std::optional<QDate>& gridStart = std::nullopt);

struct CalMarker {
    enum Kind { pastReminder, upcomingReminder, due, notes } kind;
    bool ring = false;        // an upcoming recurring reminder
    bool standalone = false;  // an upcoming reminder of the store (drawn in the secondary colour)
    friend bool operator==(const CalMarker&, const CalMarker&) = default;
};
struct CalFilters {
    bool notes = true;
    bool reminders = true;
    bool dueDates = true;
};
// In that order, at most two.
std::vector<CalMarker> calendarMarkers(const CalendarDays& days, const QString& key, const CalFilters& filters);
// A reminder card's time of day: "9:05 PM", in Chinese "晚上 9:05" (凌晨, 上午, 下午, 晚上).
QString formatReminderTime(qint64 ms);
// A time gone by, in whole units: "59m overdue", "1h overdue", "1d overdue" ("过期 59 分钟");
// a time still ahead reads as its time of day.
QString formatOverdueTime(qint64 ms, qint64 nowMs);
// A row's colour "#RRGGBB": the low 24 bits of the hexadecimal number, fully opaque; none when
// the text is not "#" and hexadecimal digits.
std::optional<QColor> reminderColor(const std::optional<QString>& text);

// Higher search score first while a query is active, then most recently updated.
EntryList calendarDayNotes(const CalendarDays& days, const QString& key, const QString& query, const SearchHits& hits,
                           const SearchWeights& weights, const TagNames& names);

}  // namespace skerrow::explorer
