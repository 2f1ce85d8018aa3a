#include "core/sync/conflict_store.h"

#include "config/s.h"
#include "core/sync/sync_state_file.h"
#include "core/sync/sync_status_service.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("SyncConflicts");

void checkRecords(const json::Array& items) {
    for (const json::Value& v : items) ConflictRecord::fromJson(v);
}

// The vault file the record names; refused when it would lie outside the vault or behind a link.
QString fileInVault(const QString& vaultDir, const QString& relativePath) {
    const QString root = QDir::cleanPath(QFileInfo(vaultDir).absoluteFilePath());
    const QString target = QDir::cleanPath(root + u'/' + relativePath);
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath) || !target.startsWith(root + u'/'))
        throw AppError(ErrorCode::refusedLink, QStringLiteral("Conflict path leaves the vault: ") + relativePath);
    fileio::requireNoLinkBelow(root, target);
    return target;
}

// The copy a record names: the conflicts file may be damaged or planted, so a copy outside the
// vault (or behind a link) is never read or deleted.
QString copyInVault(const QString& vaultDir, const QString& copyPath) {
    const QString root = QDir::cleanPath(QFileInfo(vaultDir).absoluteFilePath());
    const QString copy = QDir::cleanPath(QFileInfo(copyPath).absoluteFilePath());
    if (!copy.startsWith(root + u'/'))
        throw AppError(ErrorCode::refusedLink, QStringLiteral("Conflict copy lies outside the vault: ") + copyPath);
    fileio::requireNoLinkBelow(root, copy);
    return copy;
}

}  // namespace

ConflictRecord ConflictRecord::fromJson(const json::Value& value) {
    const json::Object& o = json::asObject(value, "conflict record");
    ConflictRecord r;
    r.originalPath = json::getString(o, "originalPath");
    r.conflictPath = json::getString(o, "conflictPath");
    r.timestamp = json::getIntTruncating(o, "timestamp");
    r.resolved = json::optBool(o, "resolved").value_or(false);
    return r;
}

json::Object ConflictRecord::toJson() const {
    json::Object o;
    o["originalPath"] = json::str(originalPath);
    o["conflictPath"] = json::str(conflictPath);
    o["timestamp"] = timestamp;
    o["resolved"] = resolved;
    return o;
}

ConflictRecord ConflictRecord::copyWith(bool resolvedNow) const {
    ConflictRecord r = *this;
    r.resolved = resolvedNow;
    return r;
}

QString ConflictRecord::toString() const {
    return QStringLiteral("ConflictRecord(original: %1, conflict: %2, resolved: %3)")
        .arg(originalPath, conflictPath, resolved ? QStringLiteral("true") : QStringLiteral("false"));
}

QString conflictCopyName(const QString& relativePath, qint64 ms) {
    const qsizetype slash = relativePath.lastIndexOf(u'/');
    const QString dir = slash < 0 ? QString() : relativePath.left(slash);
    const QString name = relativePath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString base = stem + u'.' + QString::number(ms) + ext;
    if (dir.isEmpty()) return base;
    QString prefix = dir;
    prefix.replace(u'/', u'_');
    return prefix + u'_' + base;
}

ConflictStore::ConflictStore(QString vaultDir, std::function<void(QString)> report)
    : vaultDir_(std::move(vaultDir)), report_(std::move(report)) {}

QString ConflictStore::filePath() const { return vaultDir_ + QStringLiteral("/.sync/conflicts.json"); }

ConflictRecord ConflictStore::fromStored(const json::Value& value) const {
    ConflictRecord r = ConflictRecord::fromJson(value);
    const QString root = QDir::cleanPath(QFileInfo(vaultDir_).absoluteFilePath());
    if (!QDir::isAbsolutePath(r.conflictPath)) {
        r.conflictPath = QDir::cleanPath(root + u'/' + r.conflictPath);
    } else if (r.conflictPath = QDir::cleanPath(r.conflictPath); !QFileInfo::exists(r.conflictPath)) {
        const QString here = conflictsDir() + u'/' + QFileInfo(r.conflictPath).fileName();
        if (QFileInfo::exists(here)) r.conflictPath = QDir::cleanPath(QFileInfo(here).absoluteFilePath());
    }
    return r;
}

json::Object ConflictStore::toStored(const ConflictRecord& record) const {
    ConflictRecord r = record;
    const QString root = QDir::cleanPath(QFileInfo(vaultDir_).absoluteFilePath());
    const QString copy = QDir::cleanPath(QFileInfo(record.conflictPath).absoluteFilePath());
    if (copy.startsWith(root + u'/')) r.conflictPath = copy.mid(root.size() + 1);
    return r.toJson();
}

QString ConflictStore::conflictsDir() const { return vaultDir_ + QStringLiteral("/conflicts"); }

QList<ConflictRecord> ConflictStore::load() const {
    QList<ConflictRecord> records;
    const std::optional<json::Array> items = syncstate::readArrayFile(filePath(), checkRecords);
    if (!items) return records;
    for (const json::Value& v : *items) records.append(fromStored(v));
    return records;
}

int ConflictStore::unresolvedCount() const {
    int n = 0;
    for (const ConflictRecord& r : load())
        if (!r.resolved) ++n;
    return n;
}

QCoro::Task<void> ConflictStore::recordConflict(QString relativePath, QString copyPath, qint64 ms) {
    const std::shared_ptr<const ConflictStore> keep = weak_from_this().lock();
    const ConflictRecord record{relativePath, copyPath, ms, false};
    const std::function<void(QString)> report = report_;
    syncstate::ArrayEdit edit;
    edit.check = checkRecords;
    edit.change = [this, &record](json::Array items) -> std::optional<json::Array> {
        items.push_back(toStored(record));
        return items;
    };
    const QString file = filePath();
    edit.onSetAside = [report, file](QString aside) {
        log::error(kTag, QStringLiteral("unreadable conflicts file set aside as ") + aside);
        if (report) report(S::currentOrEnglish().sync_log_state_file_set_aside(file, aside));
    };
    try {
        co_await syncstate::editArrayFile(file, std::move(edit));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("recording the conflict of %1 failed: %2").arg(relativePath, errorText(e)));
        if (report) report(S::currentOrEnglish().sync_log_conflict_record_failed(relativePath, errorText(e)));
    }
}

QCoro::Task<void> ConflictStore::resolveConflict(QString copyPath) {
    const std::shared_ptr<const ConflictStore> keep = weak_from_this().lock();
    bool found = false;
    int unresolved = 0;
    syncstate::ArrayEdit edit;
    edit.check = checkRecords;
    edit.change = [&](json::Array items) -> std::optional<json::Array> {
        for (json::Value& v : items) {
            ConflictRecord r = fromStored(v);
            if (!found && r.conflictPath == QDir::cleanPath(QFileInfo(copyPath).absoluteFilePath())) {
                found = true;
                r.resolved = true;
                v = toStored(r);
            }
            if (!r.resolved) ++unresolved;
        }
        if (!found) return std::nullopt;
        return items;
    };
    co_await syncstate::editArrayFile(filePath(), std::move(edit));
    if (!found) co_return;
    try {
        fileio::removeFile(copyInVault(vaultDir_, copyPath));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("deleting the settled conflict copy"), e);
    }
    publishStatus(unresolved);
}

QCoro::Task<void> ConflictStore::useConflictVersion(QString copyPath) {
    const std::shared_ptr<const ConflictStore> keep = weak_from_this().lock();
    std::optional<ConflictRecord> record;
    const QString copy = QDir::cleanPath(QFileInfo(copyPath).absoluteFilePath());
    for (const ConflictRecord& r : load())
        if (r.conflictPath == copy) {
            record = r;
            break;
        }
    if (!record) throw AppError(ErrorCode::notFound, S::currentOrEnglish().sync_conflict_not_found());
    const QString target = fileInVault(vaultDir_, record->originalPath);
    copyInVault(vaultDir_, copyPath);
    if (!fileio::entryExists(copyPath)) co_return;
    // Both read before anything is written, so a missing one changes nothing.
    QByteArray replaced = fileio::readAll(target);
    QByteArray kept = fileio::readAll(copyPath);
    co_await fileio::writeAtomic(target + QStringLiteral(".before_conflict_resolve"), std::move(replaced));
    co_await fileio::writeAtomic(target, std::move(kept));
    co_await resolveConflict(copyPath);
}

void ConflictStore::publishStatus(int unresolved) const {
    if (unresolved < 1)
        SyncStatusService::instance().setSynced(vaultDir_);
    else
        SyncStatusService::instance().setConflict(vaultDir_, unresolved);
}

}  // namespace skerrow
