#include "services/explorer/agenda_rows.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "services/explorer/local_dates.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

namespace skerrow::explorer {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

QDateTime local(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

bool completedTask(const NoteEntry& n) {
    return n.meta.kind == NoteKind::task && n.meta.taskStatus && *n.meta.taskStatus == QLatin1String("completed");
}

bool chinese() { return S::isLoaded() && S::current().isZh(); }

QString weekdayName(int weekday) {
    static const char* const en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const zh[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const int i = std::clamp(weekday, 1, 7) - 1;
    return localized(QString::fromUtf8(en[i]), QString::fromUtf8(zh[i]));
}

QString clockText(const QTime& t) {
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString clock = QStringLiteral("%1:%2").arg(h).arg(t.minute(), 2, 10, QLatin1Char('0'));
    if (chinese()) {
        const int hour = t.hour();
        const QString period = hour < 6    ? localized(QStringLiteral("Dawn"), QStringLiteral("凌晨"))
                               : hour < 12 ? localized(QStringLiteral("AM"), QStringLiteral("上午"))
                               : hour < 18 ? localized(QStringLiteral("PM"), QStringLiteral("下午"))
                                           : localized(QStringLiteral("Night"), QStringLiteral("晚上"));
        return period + QLatin1Char(' ') + clock;
    }
    return clock + (t.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

}  // namespace

QString CalReminderItem::key() const {
    if (!reminderId.isEmpty()) return reminderId;
    return noteId + QLatin1Char('_') + QString::number(timeMs);
}

QString standaloneTitle(const StandaloneReminder& r) {
    if (!r.title.isEmpty()) return r.title;
    if (r.linkedNoteTitleSnapshot && !r.linkedNoteTitleSnapshot->isEmpty()) return *r.linkedNoteTitleSnapshot;
    return QStringLiteral("Untitled Reminder");
}

CalReminderItem standaloneRow(const StandaloneReminder& r, qint64 nowMs) {
    CalReminderItem item;
    item.reminderId = r.id;
    item.noteId = r.linkedNoteId.value_or(QString());
    item.title = standaloneTitle(r);
    item.timeMs = r.startAtMs;
    item.endMs = r.endAtMs;
    item.isAllDay = r.isAllDay;
    item.isFired = r.startAtMs < nowMs;
    item.isRecurring = r.isRecurring();
    item.isStandalone = true;
    item.color = r.color;
    return item;
}

QList<CalReminderItem> buildAgendaRows(const EntryList& notes, const std::optional<QList<StandaloneReminder>>& pending,
                                       qint64 nowMs) {
    QList<CalReminderItem> rows;
    rows.reserve(qsizetype(notes.size()) / 2 + (pending ? pending->size() : 0));
    for (const Entry& n : notes) {
        const std::optional<qint64> at = n->meta.remindAtMs;
        if (!at || completedTask(*n)) continue;
        const bool fired = n->meta.remindFiredMs.has_value();
        if (fired && (nowMs - *at) / kDayMs >= 31) continue;
        CalReminderItem item;
        item.noteId = n->id();
        item.title = n->meta.title;
        item.timeMs = *at;
        item.isFired = fired;
        rows.append(std::move(item));
    }
    if (pending)
        for (const StandaloneReminder& r : *pending)
            if (r.isPending()) rows.append(standaloneRow(r, nowMs));
    for (const Entry& n : notes) {
        const std::optional<qint64> due = n->meta.dueDateMs;
        if (!due || completedTask(*n) || *due >= nowMs || (nowMs - *due) / kDayMs > 7) continue;
        CalReminderItem item;
        item.noteId = n->id();
        item.title = n->meta.title;
        item.timeMs = *due;
        item.isDue = true;
        rows.append(std::move(item));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CalReminderItem& a, const CalReminderItem& b) { return a.timeMs < b.timeMs; });
    return rows;
}

AgendaFilter agendaFilterFromName(const QString& name) {
    if (name == QLatin1String("note")) return AgendaFilter::note;
    if (name == QLatin1String("standalone")) return AgendaFilter::standalone;
    if (name == QLatin1String("due")) return AgendaFilter::due;
    return AgendaFilter::all;
}

QList<CalReminderItem> filterAgendaRows(const QList<CalReminderItem>& rows, AgendaFilter filter, const QString& search) {
    const QString needle = search.toLower();
    QList<CalReminderItem> out;
    for (const CalReminderItem& r : rows) {
        const bool kept = filter == AgendaFilter::note         ? !r.isStandalone && !r.isDue
                          : filter == AgendaFilter::standalone ? r.isStandalone
                          : filter == AgendaFilter::due        ? r.isDue
                                                               : true;
        if (!kept) continue;
        if (!needle.isEmpty() && !r.title.toLower().contains(needle)) continue;
        out.append(r);
    }
    return out;
}

bool isNeedsAction(const CalReminderItem& row, qint64 nowMs) {
    // A note reminder past its time but never fired (a repeat overdue for years among them) needs
    // action as much as a fired one: it lay under "Later".
    return row.isFired || row.timeMs < nowMs;
}

bool isAgendaToday(qint64 ms, qint64 nowMs) { return local(ms).date() == local(nowMs).date(); }

// By the calendar and the wall clock: now + 24 h is the day after tomorrow on a spring-forward
// evening, and a week's bound 24-hour steps away is an hour off across a change.
bool isAgendaTomorrow(qint64 ms, qint64 nowMs) { return local(ms).date() == local(nowMs).date().addDays(1); }

bool isAgendaThisWeek(qint64 ms, qint64 nowMs) {
    const QDateTime now = local(nowMs);
    const qint64 end = now.addDays(8 - now.date().dayOfWeek()).toMSecsSinceEpoch();
    return ms > nowMs && ms < end;
}

AgendaGroups groupAgendaRows(const QList<CalReminderItem>& rows, qint64 nowMs) {
    // The same tests as the predicates above, with today's bounds worked out once: every
    // conversion of QDateTime reads the zone again.
    const LocalDates dates;
    const QDateTime now = local(nowMs);
    const QDate today = now.date(), tomorrow = today.addDays(1);
    const qint64 weekEnd = now.addDays(8 - today.dayOfWeek()).toMSecsSinceEpoch();
    AgendaGroups g;
    for (const CalReminderItem& r : rows) {
        if (isNeedsAction(r, nowMs)) {
            g.needsAction.append(r);
            continue;
        }
        const QDate day = dates.dateOf(r.timeMs);
        if (day == today) g.today.append(r);
        else if (day == tomorrow) g.tomorrow.append(r);
        else if (r.timeMs > nowMs && r.timeMs < weekEnd) g.thisWeek.append(r);
        else g.later.append(r);
    }
    return g;
}

QList<AgendaCompletedRow> completedAgendaRows(const std::optional<QList<StandaloneReminder>>& all,
                                              const QList<ReminderHistoryEntry>& history, qint64 nowMs) {
    QList<AgendaCompletedRow> out;
    QSet<QString> archived;
    if (all) {
        for (const StandaloneReminder& r : *all) {
            if (r.status != ReminderStatus::completed && r.status != ReminderStatus::dismissed) continue;
            if (r.source == ReminderSource::linkedNote && r.linkedNoteId)
                archived.insert(*r.linkedNoteId + QLatin1Char(':') + QString::number(r.startAtMs));
            AgendaCompletedRow row;
            row.isAllDay = r.isAllDay;
            row.isCompleted = r.status == ReminderStatus::completed;
            row.noteId = r.linkedNoteId.value_or(QString());
            row.remindAtMs = r.startAtMs;
            row.reminderId = r.id;
            row.sortMs = r.dismissedAtMs.value_or(r.completedAtMs.value_or(r.updatedAtMs));
            row.title = standaloneTitle(r);
            out.append(std::move(row));
        }
    }
    const qint64 since = nowMs - 2'592'000'000LL;
    for (qsizetype i = 0; i < history.size() && i < 200; ++i) {
        const ReminderHistoryEntry& e = history[i];
        if (e.action != QLatin1String("dismissed") || e.newRemindAtMs || e.actionAtMs < since) continue;
        if (archived.contains(e.noteId + QLatin1Char(':') + QString::number(e.remindAtMs))) continue;
        out.append({.noteId = e.noteId, .remindAtMs = e.remindAtMs, .sortMs = e.actionAtMs, .title = e.title});
    }
    std::stable_sort(out.begin(), out.end(), [](const AgendaCompletedRow& a, const AgendaCompletedRow& b) { return a.sortMs > b.sortMs; });
    return out;
}

AgendaSnoozeTargets agendaSnoozeTargets(qint64 nowMs) {
    const QDate today = local(nowMs).date();
    int k = (8 - today.dayOfWeek()) % 7;
    if (k == 0) k = 7;
    return {nowMs + 3'600'000, QDateTime(today.addDays(1), QTime(9, 0)).toMSecsSinceEpoch(),
            QDateTime(today.addDays(k), QTime(9, 0)).toMSecsSinceEpoch()};
}

QString formatAgendaTodayHeader(qint64 nowMs) {
    const QDate d = local(nowMs).date();
    return weekdayName(d.dayOfWeek()) +
           localized(QStringLiteral(", %1/%2"), QStringLiteral("，%1月%2日")).arg(d.month()).arg(d.day());
}

QString formatHumanTime(qint64 ms, qint64 nowMs, bool isAllDay) {
    const QDateTime t = local(ms);
    const QDate today = local(nowMs).date();
    // Between calendar dates: hours between two midnights are 23 or 25 across a change.
    const qint64 d = today.daysTo(t.date());
    QString label;
    if (d == 0) label = localized(QStringLiteral("Today"), QStringLiteral("今天"));
    else if (d == 1) label = localized(QStringLiteral("Tomorrow"), QStringLiteral("明天"));
    else if (d == -1) label = localized(QStringLiteral("Yesterday"), QStringLiteral("昨天"));
    else if (d >= 2 && d <= 6) label = weekdayName(t.date().dayOfWeek());
    else if (t.date().year() == today.year())
        label = localized(QStringLiteral("%1/%2"), QStringLiteral("%1月%2日")).arg(t.date().month()).arg(t.date().day());
    else
        label = localized(QStringLiteral("%1/%2/%3"), QStringLiteral("%1年%2月%3日"))
                    .arg(t.date().year())
                    .arg(t.date().month())
                    .arg(t.date().day());
    if (isAllDay) return label;
    return label + QLatin1Char(' ') + clockText(t.time());
}

QString formatAgendaOverdueTime(qint64 ms, qint64 nowMs) {
    if (ms >= nowMs) return formatHumanTime(ms, nowMs);
    const qint64 minutes = (nowMs - ms) / 60'000;
    if (minutes < 60) return localized(QStringLiteral("%1m overdue"), QStringLiteral("过期 %1 分钟")).arg(minutes);
    if (minutes < 24 * 60) return localized(QStringLiteral("%1h overdue"), QStringLiteral("过期 %1 小时")).arg(minutes / 60);
    return localized(QStringLiteral("%1d overdue"), QStringLiteral("过期 %1 天")).arg(minutes / (24 * 60));
}

}  // namespace skerrow::explorer
