#include "widgets/reminders/reminder_text.h"

#include "config/s.h"
#include "l10n/app_localizations.h"

#include <QStringList>
#include <QTimeZone>
#include <algorithm>

namespace skerrow::reminder_text {

namespace {

QString weekdayShort(int weekday) {
    static const char* const en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const zh[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const int i = std::clamp(weekday, 1, 7) - 1;
    return localized(QString::fromUtf8(en[i]), QString::fromUtf8(zh[i]));
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// A decimal integer with nothing else (white space around it allowed when loose).
std::optional<int> integer(QString text, bool loose) {
    if (loose) text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text)
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+')) return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

bool chineseForm() { return S::isLoaded() && S::current().isZh(); }

}  // namespace

int daysBetween(qint64 aMs, qint64 bMs) {
    const QDate a = QDateTime::fromMSecsSinceEpoch(aMs).date(), b = QDateTime::fromMSecsSinceEpoch(bMs).date();
    return int(b.daysTo(a));  // calendar dates: the same as both at 12:00 UTC
}

QDateTime nextMonday(qint64 ms) {
    QDate d = QDateTime::fromMSecsSinceEpoch(ms).date().addDays(1);
    while (d.dayOfWeek() != Qt::Monday) d = d.addDays(1);
    return QDateTime(d, QTime(9, 0));
}

QString formatChipNaturalTime(qint64 ms, bool isAllDay, qint64 nowMs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const int d = daysBetween(ms, nowMs);
    QString day;
    if (d == 0) day = localized(QStringLiteral("Today"), QStringLiteral("今天"));
    else if (d == 1) day = localized(QStringLiteral("Tomorrow"), QStringLiteral("明天"));
    else if (d == -1) day = localized(QStringLiteral("Yesterday"), QStringLiteral("昨天"));
    else if (d >= 2 && d <= 6) day = weekdayShort(t.date().dayOfWeek());
    else if (t.date().year() == today.year())
        day = localized(QStringLiteral("%1/%2"), QStringLiteral("%1月%2日")).arg(t.date().month()).arg(t.date().day());
    else day = QStringLiteral("%1/%2/%3").arg(t.date().year()).arg(t.date().month()).arg(t.date().day());
    if (isAllDay) return localized(QStringLiteral("All day"), QStringLiteral("全天")) + QStringLiteral(" · ") + day;
    return day + QLatin1Char(' ') + two(t.time().hour()) + QLatin1Char(':') + two(t.time().minute());
}

std::optional<QDate> parseDate(const QString& trimmed, const QDate& today) {
    if (trimmed.isEmpty()) return std::nullopt;
    const QChar sep = trimmed.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('-');
    const QStringList parts = trimmed.split(sep);
    std::optional<int> y, m, d;
    if (parts.size() == 2) {
        y = today.year();
        m = integer(parts[0], false);
        d = integer(parts[1], false);
    } else if (parts.size() == 3) {
        const bool yearFirst = parts[0].size() >= 4;
        y = integer(parts[yearFirst ? 0 : 2], false);
        m = integer(parts[yearFirst ? 1 : 0], false);
        d = integer(parts[yearFirst ? 2 : 1], false);
    } else {
        return std::nullopt;
    }
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    // 2/30 is a typo, not 2 March: a day the month lacks gives none.
    const QDate date(*y, *m, *d);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QTime> parseTime(const QString& text) {
    QString t = text.trimmed().toLower();
    if (t.isEmpty()) return std::nullopt;
    enum { none, pm, am } mark = none;
    if (t.endsWith(QLatin1String("pm"))) {
        mark = pm;
        t = t.chopped(2).trimmed();
    } else if (t.endsWith(QLatin1String("am"))) {
        mark = am;
        t = t.chopped(2).trimmed();
    }
    std::optional<int> h, m;
    if (t.contains(QLatin1Char(':'))) {
        const QStringList parts = t.split(QLatin1Char(':'));
        h = integer(parts[0], true);
        m = integer(parts[1], true);
    } else {
        h = integer(t, true);
        m = 0;
    }
    if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) return std::nullopt;
    int hour = *h;
    if (mark == pm && hour < 12) hour += 12;
    else if (mark == am && hour == 12) hour = 0;
    return QTime(hour, *m);
}

QString editableDate(const QDate& date, const QDate& today) {
    if (date.year() == today.year()) return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
    return QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString editableTime(const QTime& time) { return two(time.hour()) + QLatin1Char(':') + two(time.minute()); }

TimeSummaryParts formatTimeSummaryParts(const QDateTime& at, bool isAllDay, const QDate& today) {
    const QDate date = at.date();
    const qint64 d = today.daysTo(date);
    QString day;
    if (d == 0) day = localized(QStringLiteral("Today"), QStringLiteral("今天"));
    else if (d == 1) day = localized(QStringLiteral("Tomorrow"), QStringLiteral("明天"));
    else if (d == 2) day = localized(QStringLiteral("Day after tomorrow"), QStringLiteral("后天"));
    else if (d >= 3 && d <= 6) day = weekdayShort(date.dayOfWeek());
    else if (d == -1) day = localized(QStringLiteral("Yesterday"), QStringLiteral("昨天"));
    else if (date.year() == today.year())
        day = localized(QStringLiteral("%1/%2"), QStringLiteral("%1月%2日")).arg(date.month()).arg(date.day());
    else
        day = localized(QStringLiteral("%1/%2/%3"), QStringLiteral("%1年%2月%3日")).arg(date.year()).arg(date.month()).arg(date.day());
    if (isAllDay) return {day + QStringLiteral(" · ") + localized(QStringLiteral("All day"), QStringLiteral("全天")), std::nullopt};
    const int hour = at.time().hour();
    const int h = hour % 12 == 0 ? 12 : hour % 12;
    const QString clock = QStringLiteral("%1:%2").arg(h).arg(two(at.time().minute()));
    if (chineseForm()) {
        const QString period = hour < 6    ? localized(QStringLiteral("Dawn"), QStringLiteral("凌晨"))
                               : hour < 12 ? localized(QStringLiteral("AM"), QStringLiteral("上午"))
                               : hour < 18 ? localized(QStringLiteral("PM"), QStringLiteral("下午"))
                                           : localized(QStringLiteral("Night"), QStringLiteral("晚上"));
        return {day, period + QLatin1Char(' ') + clock};
    }
    return {day, clock + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"))};
}

std::optional<QString> lunarDateText(int month, bool leap, int day) {
    static const char* const months[] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
    static const char* const days[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                       "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                       "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
    if (month < 1 || month > 12 || day < 1 || day > 30) return std::nullopt;
    return localized(QStringLiteral("Lunar"), QStringLiteral("农历")) + (leap ? QStringLiteral("闰") : QString()) +
           QString::fromUtf8(months[month - 1]) + QStringLiteral("月") + QString::fromUtf8(days[day - 1]);
}

}  // namespace skerrow::reminder_text
