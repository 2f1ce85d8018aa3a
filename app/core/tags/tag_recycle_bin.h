#pragma once

// The recycle bin's list and its times: binned tags latest deletion first (none counts as 0),
// and how long ago a tag was deleted, on the given clock and time zone.

#include "core/tags/tag_node.h"

#include <QList>
#include <QString>
#include <QTimeZone>

namespace skerrow {

QList<TagNode> sortedBinTags(QList<TagNode> deleted);

// "Just now", "<n> m ago", "<n> h ago", "<n> days ago" under 7 days, else the local date
// yyyy-MM-dd in the zone.
QString formatDeletedTime(qint64 deletedAtMs, qint64 nowMs, const QTimeZone& zone);

}  // namespace skerrow
