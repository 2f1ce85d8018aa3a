#include "core/tags/tag_recycle_bin.h"

#include "config/s.h"

#include <QDateTime>
#include <algorithm>

namespace skerrow {

QList<TagNode> sortedBinTags(QList<TagNode> deleted) {
    std::stable_sort(deleted.begin(), deleted.end(), [](const TagNode& a, const TagNode& b) {
        return a.deletedAt.value_or(0) > b.deletedAt.value_or(0);
    });
    return deleted;
}

QString formatDeletedTime(qint64 deletedAtMs, qint64 nowMs, const QTimeZone& zone) {
    const qint64 d = nowMs - deletedAtMs;
    const qint64 minutes = d / 60'000;
    const qint64 hours = d / 3'600'000;
    const qint64 days = d / 86'400'000;
    if (minutes < 1) return localized(QStringLiteral("Just now"), QStringLiteral("刚刚"));
    if (hours < 1) return localized(QStringLiteral("%1 m ago"), QStringLiteral("%1 分钟前")).arg(minutes);
    if (days < 1) return localized(QStringLiteral("%1 h ago"), QStringLiteral("%1 小时前")).arg(hours);
    if (days < 7)
        return localizedCount(days, QStringLiteral("%1 day ago"), QStringLiteral("%1 days ago"),
                              QStringLiteral("%1天前"))
            .arg(days);
    return QDateTime::fromMSecsSinceEpoch(deletedAtMs, zone).toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace skerrow
