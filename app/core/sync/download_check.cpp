#include "core/sync/download_check.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace skerrow {

namespace {

const QString kFile = QStringLiteral("/.sync/unreadable_downloads.json");

}  // namespace

bool isSealedNotePath(const QString& p) {
    if (!p.startsWith(QLatin1String("notes/")) || p.startsWith(QLatin1String("notes/attachments/"))) return false;
    return p.endsWith(QLatin1String(".json.enc")) || p.endsWith(QLatin1String(".md.enc"));
}

std::optional<QString> sealedFormFault(const QByteArray& bytes) {
    if (bytes.trimmed().isEmpty()) return S::currentOrEnglish().sync_unreadable_empty();
    json::Value v;
    try {
        v = json::parseUtf8(bytes);
    } catch (const std::exception&) {
        return S::currentOrEnglish().sync_unreadable_not_sealed();
    }
    if (!v.is_object()) return S::currentOrEnglish().sync_unreadable_not_sealed();
    const json::Object& o = v.get_object();
    for (const char* key : {"ct", "nonce", "mac"}) {
        const auto it = o.find(key);
        if (it == o.end() || !it->value().is_string()) return S::currentOrEnglish().sync_unreadable_not_sealed();
    }
    return std::nullopt;
}

QString quarantineDir(const QString& vaultDir) { return vaultDir + QStringLiteral("/.sync/quarantine"); }

QString moveToQuarantine(const QString& vaultDir, const QString& relativePath, const QString& file, qint64 ms) {
    const QString dir = quarantineDir(vaultDir);
    fileio::ensureDirBelow(vaultDir, dir);
    QString name = relativePath;
    name.replace(u'/', u'_');
    // A short name, whatever the path's length: the file system allows 255 bytes a name.
    if (name.toUtf8().size() > 200) name = name.right(60);
    const QString target = dir + u'/' + name + u'.' + QString::number(ms);
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(file).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec) throw IoError(QStringLiteral("Cannot keep %1 aside: %2").arg(relativePath, QString::fromStdString(ec.message())));
    return target;
}

void writeUnreadableDownloads(const QString& vaultDir, const QStringList& paths) {
    const QString file = vaultDir + kFile;
    try {
        if (paths.isEmpty()) {
            if (fileio::entryExists(file)) fileio::removeFile(file);
            return;
        }
        json::Array list;
        for (const QString& p : paths) list.push_back(json::str(p));
        fileio::writeAtomicSync(file, json::writeUtf8(list));
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("SyncRound"), QStringLiteral("writing the unreadable downloads"), e);
    }
}

QStringList readUnreadableDownloads(const QString& vaultDir) {
    const std::optional<QByteArray> bytes = fileio::readIfExistsNoFollow(vaultDir + kFile);
    if (!bytes) return {};
    QStringList out;
    try {
        const json::Value v = json::parseUtf8(*bytes);
        if (!v.is_array()) return {};
        for (const json::Value& item : v.get_array())
            if (item.is_string()) out << json::toQString(item.get_string());
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

}  // namespace skerrow
