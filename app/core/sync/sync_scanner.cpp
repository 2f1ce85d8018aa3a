#include "core/sync/sync_scanner.h"

#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/worker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace skerrow {

namespace {

bool isFolderRuleName(QStringView name) {
    static const QStringList names = {QStringLiteral("draft"),      QStringLiteral("derived"),
                                      QStringLiteral("thumbnails"), QStringLiteral("logs"),
                                      QStringLiteral("temp"),       QStringLiteral("conflicts"),
                                      QStringLiteral("history"),    QStringLiteral(".keyguard")};
    return names.contains(name);
}

bool isSkippedName(const QString& name, const SyncSkipRules& rules) {
    static const QStringList keys = {QStringLiteral("mk.json"), QStringLiteral("index.json.enc"),
                                     QStringLiteral("index.json"), QStringLiteral("vault_meta.enc")};
    static const QStringList deviceState = {
        QStringLiteral("last_opened_note.txt"),     QStringLiteral("pin_order.json"),
        QStringLiteral("tag_inference_cache.json"), QStringLiteral("tag_suggestions.json"),
        QStringLiteral("tag_usage.json"),           QStringLiteral("tag_domains.json"),
        QStringLiteral("derived_index.json"),       QStringLiteral("derived_index.enc.json"),
        QStringLiteral("resource_registry_v1.json")};
    if (name.startsWith(u'.')) return true;
    for (const char* end : {".tmp", ".part", ".before_conflict_resolve"})
        if (name.endsWith(QLatin1String(end))) return true;
    if (name.contains(QLatin1String(".enc.bak.")) || name.contains(QLatin1String(".__tmp__"))) return true;
    if (rules.encryptedVault && name.endsWith(QLatin1String(".md.enc"))) return true;
    return keys.contains(name) || deviceState.contains(name);
}

// The folder rules alone: a path below a folder they skip is skipped whatever its name.
bool skippedByFolders(const QList<QStringView>& segments, const SyncSkipRules& rules) {
    const qsizetype folders = segments.size() - 1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView s = segments[i];
        if (i < folders && s == kSyncTrashFolder) return true;
        if (isFolderRuleName(s)) return true;  // a folder, or the last component
        if (i < folders && s == u"reminders") {
            if (!rules.syncReminders) return true;
            if (i + 1 < segments.size() && segments[i + 1] == u"corrupted") return true;
        }
    }
    return false;
}

struct Walk {
    const LocalScanInput& input;
    LocalScan out;

    void folder(const QString& dir, const QString& relDir) {
        for (const auto& e : fileio::listDirNoFollow(dir)) {
            const QString rel = relDir.isEmpty() ? e.name : relDir + u'/' + e.name;
            if (e.isDir) {
                // A folder whose every file the rules skip is not walked at all.
                const QString probe = rel + QStringLiteral("/f");
                if (isReservedSyncKey(probe) || skippedByFolders(QStringView(probe).split(u'/'), input.rules)) continue;
                folder(e.path, rel);
                continue;
            }
            if (!e.isRegularFile) continue;  // links and devices are never synced
            if (skipRelativePath(rel, input.rules) || isReservedSyncKey(rel)) continue;
            Idx idx{e.mtimeMs, e.size, std::nullopt, false};
            const Idx* before = input.previous.find(rel);
            if (before && before->hash && before->ts == idx.ts && before->size == idx.size) {
                idx.hash = before->hash;
            } else {
                idx.hash = sha256Of(e.path);
                out.hashed << rel;
            }
            out.files.insert(rel, std::move(idx));
        }
    }
};

}  // namespace

bool skipRelativePath(const QString& relativePath, const SyncSkipRules& rules) {
    const auto segments = QStringView(relativePath).split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty()) return true;
    if (isSkippedName(segments.last().toString(), rules)) return true;
    return skippedByFolders(segments, rules);
}

bool skipPath(const QString& root, const QString& filePath, const SyncSkipRules& rules) {
    const QString rel = QDir(QDir::cleanPath(root)).relativeFilePath(QDir::cleanPath(filePath));
    if (rel.startsWith(QLatin1String("../")) || rel == QLatin1String("..")) return true;  // not inside the vault
    return skipRelativePath(QDir::fromNativeSeparators(rel), rules);
}

namespace {
std::atomic<qint64> filesHashed{0};
}  // namespace

qint64 filesHashedSoFar() { return filesHashed.load(); }

QString sha256Of(const QString& filePath) {
    ++filesHashed;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) throw IoError(QStringLiteral("Cannot hash %1: %2").arg(filePath, file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

LocalScan scanLocalIndexSync(const LocalScanInput& input) {
    Walk walk{input, {}};
    walk.out.files.reserve(input.previous.size());
    // The vault folder itself may be a link (as the store allows); nothing below it is followed.
    const QString root = QFileInfo(input.root).canonicalFilePath();
    if (root.isEmpty()) throw IoError(ErrorCode::notFound, QStringLiteral("Vault folder not found: ") + input.root);
    walk.folder(root, QString());
    return std::move(walk.out);
}

QCoro::Task<LocalScan> scanLocalIndex(LocalScanInput input) {
    auto work = [input = std::move(input)] { return scanLocalIndexSync(input); };
    co_return co_await runInWorker(std::move(work));
}

IdxMap injectLocalDeletionsAsTombstones(const IdxMap& base, const IdxMap& local) {
    const qint64 now = Clock::current().nowMs();
    IdxMap out = local;
    for (const auto& [key, idx] : base) {
        if (!idx.alive() || key.startsWith(QLatin1String(".sync/")) || key == QLatin1String("vault.meta.json") ||
            key == QLatin1String("mk.json") || local.contains(key))
            continue;
        out.insert(key, Idx::tombstone(now));
    }
    return out;
}

}  // namespace skerrow
