#pragma once

// The record of one migration run, kept in "<vault>/.migration/": one result per note and the
// counts over them. Written as JSON in a fixed member order, indented by two.

#include "utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace skerrow {

// ISO-8601 local time without a zone: "2026-03-01T10:20:30.400".
QString migrationTimestamp(qint64 ms);

struct NoteMigrationResult {
    QString noteId;
    QString title;
    bool success = false;
    std::optional<QString> errorReason;
    bool skipped = false;
    bool requiresNp = false;
    std::optional<qint64> oldSizeBytes;
    std::optional<qint64> newSizeBytes;
    std::optional<qint64> resourceCount;
    std::optional<QString> docHash;
    QString timestamp;  // when the result was made

    json::Object toJson() const;
    // FormatError or TypeError when a required key is missing or of the wrong type.
    static NoteMigrationResult fromJson(const json::Object& o);
};

struct MigrationSummary {
    int total = 0;
    int success = 0;
    int failed = 0;
    int skipped = 0;
    int requiresNp = 0;
};

struct MigrationReport {
    QString startedAt;
    std::optional<QString> completedAt;
    MigrationSummary summary;
    bool dryRun = false;
    QList<NoteMigrationResult> results;

    // The counts taken over the results.
    static MigrationSummary summarize(const QList<NoteMigrationResult>& results);

    json::Object toJson() const;
    static MigrationReport fromJson(const json::Object& o);

    // "migration_report_[dry_]<started_at, ':' as '-'>.json"
    QString fileName() const;
    // Writes the report into "<root>/.migration" atomically; its path. IoError on failure.
    QString save(const QString& vaultRoot) const;
    // The report that started last, by "started_at"; files that do not read are passed over.
    // None when there is no folder or no readable report.
    static std::optional<MigrationReport> loadLatest(const QString& vaultRoot);
};

}  // namespace skerrow
