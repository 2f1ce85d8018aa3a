#include "core/diagnostics/diagnostic_service.h"

#include "archive/zip_archive.h"
#include "config/qv_config.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/migration/migration_service.h"
#include "core/sync/sync_status_service.h"
#include "platform/app_paths.h"
#include "platform/platform_utils.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("DiagnosticService");

QString timeStamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

json::Object errorObject(const std::exception& e) {
    json::Object o;
    o["error"] = json::str(DiagnosticLog::redact(errorText(e)));
    return o;
}

// The installation's salt: 16 random bytes kept in the application data folder,
// made once. Without a readable or writable folder the salt of this process is used.
QByteArray installationSalt() {
    static QHash<QString, QByteArray> salts;  // by data folder, read or made once
    const QString path = AppPaths::appDataDir() + QStringLiteral("/diagnostic_salt");
    if (const auto it = salts.constFind(path); it != salts.constEnd()) return it.value();
    const QByteArray salt = [&path] {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray stored = QByteArray::fromHex(f.read(64).trimmed());
            if (stored.size() == 16) return stored;
        }
        QByteArray fresh(16, '\0');
        QRandomGenerator::system()->generate(fresh.begin(), fresh.end());
        try {
            fileio::ensureDir(AppPaths::appDataDir());
            fileio::writeAtomicSync(path, fresh.toHex());
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("keeping the diagnostic salt"), e);
        }
        return fresh;
    }();
    salts.insert(path, salt);
    return salt;
}

void writeIndent(QByteArray& out, int depth) { out.append(QByteArray(depth * 2, ' ')); }

void writePretty(QByteArray& out, const json::Value& v, int depth) {
    if (v.is_object()) {
        const json::Object& o = v.get_object();
        if (o.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& member : o) {
            if (!first) out += ",\n";
            first = false;
            writeIndent(out, depth + 1);
            out += json::writeUtf8(json::Value(member.key()));
            out += ": ";
            writePretty(out, member.value(), depth + 1);
        }
        out += '\n';
        writeIndent(out, depth);
        out += '}';
        return;
    }
    if (v.is_array()) {
        const json::Array& a = v.get_array();
        if (a.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < a.size(); ++i) {
            if (i) out += ",\n";
            writeIndent(out, depth + 1);
            writePretty(out, a[i], depth + 1);
        }
        out += '\n';
        writeIndent(out, depth);
        out += ']';
        return;
    }
    out += json::writeUtf8(v);
}

void addEntry(zip::Writer& archive, const QString& name, const QByteArray& bytes) {
    const zip::NewEntry entry{name, std::nullopt,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
                              zip::kDeflated, zip::kDefaultLevel};
    if (!archive.beginEntry(entry))
        throw IoError(QStringLiteral("diagnostic package: cannot add %1 (%2)").arg(name).arg(archive.entryError()));
    if (archive.write(bytes.constData(), bytes.size()) != bytes.size())
        throw IoError(QStringLiteral("diagnostic package: writing %1 failed").arg(name));
    archive.endEntry();
    if (archive.entryError() != zip::kOk)
        throw IoError(QStringLiteral("diagnostic package: closing %1 failed (%2)").arg(name).arg(archive.entryError()));
}

}  // namespace

DiagnosticService& DiagnosticService::instance() {
    static DiagnosticService service;
    return service;
}

QString DiagnosticService::defaultPackageFileName() {
    QString stamp = timeStamp(QDateTime::currentDateTime());
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
    return QStringLiteral("diagnostic_") + stamp + QStringLiteral(".zip");
}

QString DiagnosticService::vaultPathHash(const QString& vaultRoot) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(installationSalt());
    hash.addData(vaultRoot.toUtf8());
    const QByteArray digest = hash.result();
    quint64 value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | quint8(digest[i]);
    value &= 0x7fffffffffffffffULL;  // a non-negative 64-bit integer
    return QString::number(value, 16);
}

QByteArray DiagnosticService::prettyJson(const json::Value& value) {
    QByteArray out;
    writePretty(out, value, 0);
    return out;
}

QByteArray DiagnosticService::redactLines(const QByteArray& utf8) {
    const QStringList lines = QString::fromUtf8(utf8).split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines) out << DiagnosticLog::redact(line);
    return out.join(QLatin1Char('\n')).toUtf8();
}

json::Object DiagnosticService::collectSystemInfo() const {
    json::Object o;
    o["appVersion"] = json::str(AppConfig::version());
    o["buildNumber"] = json::str(AppConfig::buildNumber());
    o["displayVersion"] = json::str(AppConfig::displayVersion());
    o["platform"] = json::str(platformKey());
    o["platformVersion"] = json::str(QSysInfo::prettyProductName());
    o["qtVersion"] = json::str(QString::fromLatin1(qVersion()));
    o["locale"] = json::str(QLocale::system().name());
    o["numberOfProcessors"] = QThread::idealThreadCount();
    o["collectedAt"] = json::str(timeStamp(QDateTime::currentDateTime()));
    return o;
}

QCoro::Task<json::Object> DiagnosticService::collectVaultMeta(QString vaultRoot) const {
    json::Object o;
    o["isEncrypted"] = true;
    o["vaultPathHash"] = json::str(vaultPathHash(vaultRoot));
    try {
        // A copy, so that an installation while it runs does not free the one running.
        const NoteCountProvider noteCount = noteCount_;
        if (!noteCount) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
        o["noteCount"] = co_await noteCount();
        const QDir resources(vaultRoot + QStringLiteral("/resources"));
        o["resourceCount"] =
            qint64(resources.exists() ? resources.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                             QDir::NoDotAndDotDot)
                                            .size()
                                      : 0);
    } catch (const std::exception& e) {
        o["error"] = json::str(DiagnosticLog::redact(errorText(e)));
    }
    co_return o;
}

json::Object DiagnosticService::collectIndexStatus() const {
    try {
        if (indexStatus_) return indexStatus_();
        json::Object o;
        o["isInitialized"] = false;
        o["isRebuilding"] = false;
        return o;
    } catch (const std::exception& e) {
        json::Object o;
        o["isInitialized"] = false;
        o["error"] = json::str(DiagnosticLog::redact(errorText(e)));
        return o;
    }
}

QCoro::Task<json::Object> DiagnosticService::collectMigrationInfo() const {
    try {
        const MigrationStatusProvider status = migrationStatus_;
        if (!status) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
        const MigrationStatus s = co_await status();
        json::Object o;
        o["total"] = s.total;
        o["alreadyMigrated"] = s.alreadyMigrated;
        o["needsMigration"] = s.needsMigration;
        o["requiresNp"] = s.requiresNp;
        o["progressPercent"] = s.total == 0 ? 100.0 : double(s.alreadyMigrated) / double(s.total) * 100.0;
        o["isComplete"] = s.needsMigration == 0;
        co_return o;
    } catch (const std::exception& e) {
        co_return errorObject(e);
    }
}

json::Object DiagnosticService::collectSyncStatus(const QString& vaultPath) const {
    try {
        const SyncStatusState s = SyncStatusService::instance().state(vaultPath);
        json::Object o;
        o["status"] = json::str(syncStatusName(s.status));
        o["pendingUploads"] = s.pendingUploads;
        o["pendingDownloads"] = s.pendingDownloads;
        o["conflictCount"] = s.conflictCount;
        if (s.status == SyncStatus::synced && s.lastSyncAt)
            o["lastSyncAt"] = json::str(timeStamp(s.lastSyncAt->toLocalTime()));
        else
            o["lastSyncAt"] = nullptr;
        if (s.errorMessage)
            o["errorMessage"] = json::str(DiagnosticLog::redact(*s.errorMessage));
        else
            o["errorMessage"] = nullptr;
        return o;
    } catch (const std::exception& e) {
        return errorObject(e);
    }
}

QCoro::Task<QByteArray> DiagnosticService::buildPackageBytes(QString vaultRoot) {
    const json::Object system = collectSystemInfo();
    const json::Object index = collectIndexStatus();
    const json::Object sync = collectSyncStatus(vaultRoot);
    const QStringList errors = DiagnosticLog::instance().entries();
    const json::Object vault = co_await collectVaultMeta(vaultRoot);
    const json::Object migration = co_await collectMigrationInfo();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    const std::unique_ptr<zip::Writer> archive = zip::library().writer(&buffer, true);
    if (!archive->open())
        throw IoError(QStringLiteral("diagnostic package: cannot create the archive (%1)").arg(archive->error()));
    addEntry(*archive, QStringLiteral("system_info.json"), prettyJson(system));
    addEntry(*archive, QStringLiteral("vault_meta.json"), prettyJson(vault));
    addEntry(*archive, QStringLiteral("index_status.json"), prettyJson(index));
    addEntry(*archive, QStringLiteral("migration_info.json"), prettyJson(migration));
    addEntry(*archive, QStringLiteral("sync_status.json"), prettyJson(sync));
    // Entries are redacted when recorded; redacted again here, line by line, so that
    // nothing ships that the current patterns would catch.
    const QByteArray recent = errors.isEmpty() ? QByteArrayLiteral("(no errors recorded)")
                                               : redactLines(errors.join(QLatin1Char('\n')).toUtf8());
    addEntry(*archive, QStringLiteral("recent_errors.log"), recent);
    if (const std::optional<QString> logPath = DiagnosticLog::instance().logFilePath()) {
        DiagnosticLog::instance().flush();
        QFile f(*logPath);
        if (!QFileInfo(*logPath).isSymLink() && f.open(QIODevice::ReadOnly))
            addEntry(*archive, QStringLiteral("storage.log"), redactLines(f.readAll()));
    }
    archive->close();
    if (archive->error() != zip::kOk)
        throw IoError(QStringLiteral("diagnostic package: closing the archive failed (%1)").arg(archive->error()));
    co_return bytes;
}

}  // namespace skerrow
