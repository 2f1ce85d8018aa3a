#include "core/migration/migration_report.h"

#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("MigrationReport");

int requiredInt(const json::Object& o, std::string_view key) {
    const std::int64_t v = json::getInt(o, key);
    if (v < 0 || v > std::numeric_limits<int>::max()) throw FormatError(QStringLiteral("%1 out of range").arg(QLatin1String(key.data(), qsizetype(key.size()))));
    return int(v);
}

}  // namespace

QString migrationTimestamp(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

json::Object NoteMigrationResult::toJson() const {
    json::Object o;
    o["note_id"] = json::str(noteId);
    o["title"] = json::str(title);
    o["success"] = success;
    if (errorReason) o["error_reason"] = json::str(*errorReason);
    o["skipped"] = skipped;
    o["requires_np"] = requiresNp;
    if (oldSizeBytes) o["old_size_bytes"] = *oldSizeBytes;
    if (newSizeBytes) o["new_size_bytes"] = *newSizeBytes;
    if (resourceCount) o["resource_count"] = *resourceCount;
    if (docHash) o["doc_hash"] = json::str(*docHash);
    o["timestamp"] = json::str(timestamp);
    return o;
}

NoteMigrationResult NoteMigrationResult::fromJson(const json::Object& o) {
    NoteMigrationResult r;
    r.noteId = json::getString(o, "note_id");
    r.title = json::getString(o, "title");
    r.success = json::getBool(o, "success");
    r.timestamp = json::getString(o, "timestamp");
    r.errorReason = json::optString(o, "error_reason");
    r.skipped = json::optBool(o, "skipped").value_or(false);
    r.requiresNp = json::optBool(o, "requires_np").value_or(false);
    r.oldSizeBytes = json::optInt(o, "old_size_bytes");
    r.newSizeBytes = json::optInt(o, "new_size_bytes");
    r.resourceCount = json::optInt(o, "resource_count");
    r.docHash = json::optString(o, "doc_hash");
    return r;
}

MigrationSummary MigrationReport::summarize(const QList<NoteMigrationResult>& results) {
    MigrationSummary s;
    s.total = int(results.size());
    for (const NoteMigrationResult& r : results) {
        if (r.success && !r.skipped) ++s.success;
        if (!r.success && !r.requiresNp) ++s.failed;
        if (r.skipped) ++s.skipped;
        if (r.requiresNp) ++s.requiresNp;
    }
    return s;
}

json::Object MigrationReport::toJson() const {
    json::Object o;
    o["schema"] = "migration_report_v1";
    o["started_at"] = json::str(startedAt);
    if (completedAt) o["completed_at"] = json::str(*completedAt);
    o["summary"] = json::Object{{"total", summary.total},
                                {"success", summary.success},
                                {"failed", summary.failed},
                                {"skipped", summary.skipped},
                                {"requires_np", summary.requiresNp}};
    o["dry_run"] = dryRun;
    json::Array list;
    for (const NoteMigrationResult& r : results) list.emplace_back(r.toJson());
    o["results"] = std::move(list);
    return o;
}

MigrationReport MigrationReport::fromJson(const json::Object& o) {
    MigrationReport r;
    const json::Value* summary = o.if_contains("summary");
    if (!summary) throw FormatError(QStringLiteral("summary is required"));
    const json::Object& s = json::asObject(*summary, "summary");
    r.summary = {requiredInt(s, "total"), requiredInt(s, "success"), requiredInt(s, "failed"), requiredInt(s, "skipped"),
                 requiredInt(s, "requires_np")};
    r.startedAt = json::getString(o, "started_at");
    r.completedAt = json::optString(o, "completed_at");
    r.dryRun = json::getBool(o, "dry_run");
    const json::Value* results = o.if_contains("results");
    if (!results) throw FormatError(QStringLiteral("results is required"));
    for (const json::Value& v : json::asArray(*results, "results"))
        r.results << NoteMigrationResult::fromJson(json::asObject(v, "result"));
    return r;
}

QString MigrationReport::fileName() const {
    QString stamp = startedAt;
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return (dryRun ? QStringLiteral("migration_report_dry_") : QStringLiteral("migration_report_")) + stamp +
           QStringLiteral(".json");
}

QString MigrationReport::save(const QString& vaultRoot) const {
    const QString dir = QDir(vaultRoot).filePath(QStringLiteral(".migration"));
    fileio::ensureDirBelow(vaultRoot, dir);
    const QString path = QDir(dir).filePath(fileName());
    fileio::writeAtomicSync(path, json::writeIndentedUtf8(toJson(), 2));
    return path;
}

std::optional<MigrationReport> MigrationReport::loadLatest(const QString& vaultRoot) {
    const QString dir = QDir(vaultRoot).filePath(QStringLiteral(".migration"));
    if (!QFileInfo(dir).isDir()) return std::nullopt;
    std::optional<MigrationReport> latest;
    QList<fileio::DirEntry> entries;
    try {
        entries = fileio::listDirNoFollow(dir);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Listing the migration reports"), e);
        return std::nullopt;
    }
    for (const fileio::DirEntry& e : entries) {
        if (!e.isRegularFile || !e.name.endsWith(QLatin1String(".json"))) continue;
        try {
            const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(e.path);
            if (!bytes) continue;
            MigrationReport r = fromJson(json::asObject(json::parseUtf8(*bytes), "migration report"));
            // The same form throughout, so the text orders as the time does.
            if (!latest || r.startedAt > latest->startedAt) latest = std::move(r);
        } catch (const std::exception& err) {
            log::swallowed(kTag, QStringLiteral("Reading ") + e.name, err);
        }
    }
    return latest;
}

}  // namespace skerrow
