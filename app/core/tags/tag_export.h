#pragma once

// The tag export file: the live tags (id, name, manual parents) and every registered style,
// as indented JSON in a fixed member order, and its import into the open vault. Reading
// converts the whole file before anything is merged, so a file that breaks a rule changes
// nothing; on import a tag the vault has (live or binned) is skipped, new tags' parents go
// through the graph's own checks, and what was refused is listed.

#include "core/tags/tag_style.h"
#include "utils/json.h"
#include "utils/ordered_map.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagServiceV2;

struct TagNodeExport {
    QString tagId;
    QString name;
    QStringList parents;
    json::Object toJson() const;
    // FormatError when "tag_id" or "name" is present and not a string.
    static TagNodeExport fromJson(const json::Object& o);
};

struct TagExportData {
    qint64 version = 1;
    QDateTime exportedAt;  // local time
    QList<TagNodeExport> tags;
    OrderedMap<TagStyle> styles;
    json::Object toJson() const;
    // FormatError for a file that breaks the reading rules; readAt stands in for a missing time.
    static TagExportData fromJson(const json::Object& o, const QDateTime& readAt);
    // The file's bytes: two-space indent, no final line break.
    QByteArray toFileBytes() const;
    static TagExportData fromFileBytes(const QByteArray& bytes, const QDateTime& readAt);
};

// "2026-03-05T14:07:09.123" (microseconds never: the clock keeps milliseconds).
QString exportTimeText(const QDateTime& local);
QString suggestedExportFileName(const QDate& localDay);

TagExportData collectTagExport(const TagServiceV2& service, const QDateTime& now);

struct TagImportResult {
    int imported = 0;
    int skipped = 0;
    int stylesImported = 0;
    QStringList errors;
};

QCoro::Task<TagImportResult> importTagData(TagServiceV2& service, TagExportData data);

}  // namespace skerrow
