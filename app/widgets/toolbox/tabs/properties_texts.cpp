#include "widgets/toolbox/tabs/properties_texts.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/text_stats.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace skerrow::properties {

namespace {

constexpr qint64 kMinute = 60'000, kHour = 3'600'000, kDay = 86'400'000;

QString hhmm(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("HH:mm")); }

}  // namespace

QString dueText(std::optional<qint64> dueMs, qint64 nowMs) {
    if (!dueMs) return localized(QStringLiteral("Set due date"), QStringLiteral("设置截止日期"));
    const qint64 d = *dueMs - nowMs;
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(*dueMs);
    if (d < 0) {
        const qint64 h = d / kHour;
        if (std::llabs(h) >= 24) {
            const QString n = QString::number(std::llabs(d / kDay));
            return localizedCount(std::llabs(d / kDay), QStringLiteral("Overdue by %1 day"),
                                  QStringLiteral("Overdue by %1 days"), QStringLiteral("已过期 %1 天"))
                .arg(n);
        }
        return localizedCount(std::llabs(h), QStringLiteral("Overdue by %1 hour"),
                              QStringLiteral("Overdue by %1 hours"), QStringLiteral("已过期 %1 小时"))
            .arg(std::llabs(h));
    }
    const qint64 m = d / kMinute;
    if (m < 60)
        return localizedCount(m, QStringLiteral("Due in %1 minute"), QStringLiteral("Due in %1 minutes"),
                              QStringLiteral("%1 分钟后到期"))
            .arg(m);
    // Today and tomorrow are calendar days: in the evening, 09:00 the next morning is under 24
    // hours away and still tomorrow.
    const qint64 days = QDateTime::fromMSecsSinceEpoch(nowMs).date().daysTo(due.date());
    if (days == 0) return localized(QStringLiteral("Due today at %1"), QStringLiteral("今天 %1 到期")).arg(hhmm(due));
    if (days == 1) return localized(QStringLiteral("Due tomorrow at %1"), QStringLiteral("明天 %1 到期")).arg(hhmm(due));
    if (days < 7)
        return localizedCount(days, QStringLiteral("Due in %1 day"), QStringLiteral("Due in %1 days"),
                              QStringLiteral("%1 天后到期"))
            .arg(days);
    return shortDate(due);
}

QString relativeTime(qint64 timeMs, qint64 nowMs) {
    const qint64 d = nowMs - timeMs;
    const qint64 minutes = d / kMinute, hours = d / kHour, days = d / kDay;
    if (minutes < 1) return localized(QStringLiteral("Just now"), QStringLiteral("刚刚"));
    const auto ago = [](qint64 n, const char* one, const char* many, const char* zh) {
        return localizedCount(n, QString::fromUtf8(one), QString::fromUtf8(many), QString::fromUtf8(zh)).arg(n);
    };
    if (minutes < 60) return ago(minutes, "%1 minute ago", "%1 minutes ago", "%1 分钟前");
    if (hours < 24) return ago(hours, "%1 hour ago", "%1 hours ago", "%1 小时前");
    if (days < 7) return ago(days, "%1 day ago", "%1 days ago", "%1 天前");
    if (days < 30) return ago(days / 7, "%1 week ago", "%1 weeks ago", "%1 周前");
    if (days < 365) return ago(days / 30, "%1 month ago", "%1 months ago", "%1 个月前");
    return ago(days / 365, "%1 year ago", "%1 years ago", "%1 年前");
}

QString fullDate(const QDateTime& time) {
    const QDateTime t = time.toLocalTime();
    // In the program's language, whatever the system's locale says.
    if (S::current().isZh())
        return QStringLiteral("%1年%2月%3日 %4")
            .arg(t.date().year())
            .arg(t.date().month())
            .arg(t.date().day())
            .arg(hhmm(t));
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(t.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ') + hhmm(t);
}

QString shortDate(const QDateTime& time) {
    const QDateTime t = time.toLocalTime();
    return QStringLiteral("%1/%2 %3").arg(t.date().month()).arg(t.date().day()).arg(hhmm(t));
}

QString statText(const QString& title, const QString& body) {
    return title.isEmpty() ? body : title + QLatin1Char('\n') + body;
}

int countCharacters(const QString& text) {
    int n = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c(p[i]);
        // Surrogate halves are never white space: an astral character counts its two units.
        if (!c.isSpace()) ++n;
    }
    return n;
}

int readingMinutes(int words) {
    const qint64 m = (qint64(words) + 249) / 250;
    return int(std::clamp<qint64>(m, 1, 999'999));
}

QString fmtNum(qint64 n) {
    if (n < 1000) return QString::number(n);
    if (n < 10000) return QString::number(double(n) / 1000, 'f', 1);
    return QString::number(double(n) / 10000, 'f', 1);
}

QString countSuffix(qint64 n) {
    if (n < 1000) return QString();
    if (n < 10000) return QStringLiteral("k");
    return QStringLiteral("万");
}

QString fmtSize(std::optional<qint64> bytes) {
    if (!bytes || *bytes <= 0) return QStringLiteral("-");
    if (*bytes <= 1023) return QString::number(*bytes);
    if (*bytes <= 1048575) return QString::number(double(*bytes) / 1024, 'f', 1);
    return QString::number(double(*bytes) / 1048576, 'f', 1);
}

QString sizeUnit(std::optional<qint64> bytes) {
    if (!bytes || *bytes < 1) return QString();
    if (*bytes <= 1023) return QStringLiteral("B");
    if (*bytes <= 1048575) return QStringLiteral("KB");
    return QStringLiteral("MB");
}

QString confidencePercent(double confidence) {
    // A small allowance: 0.29 * 100 is 28.999... in binary and reads 29.
    return QString::number(qint64(std::floor(confidence * 100 + 1e-9))) + QLatin1Char('%');
}

QString shownPath(const QString& path) {
    static const QString legacy = QStringLiteral(".md.enc");
    if (!path.endsWith(legacy)) return path;
    return path.left(path.size() - legacy.size()) + QStringLiteral(".json.enc");
}

}  // namespace skerrow::properties
