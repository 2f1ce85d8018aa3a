#include "core/sync/remote_index_reader.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace skerrow {

namespace {

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

bool isNoteKey(const QString& key) {
    return key.startsWith(QLatin1String("notes/")) && !key.startsWith(QLatin1String("notes/attachments/"));
}

QString etagValue(const QString& tag) {
    const QString t = tag.trimmed();
    return t.startsWith(QLatin1String("W/"), Qt::CaseInsensitive) ? t.mid(2) : t;
}

}  // namespace

bool sameEtagValue(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a && b && !a->isEmpty() && etagValue(*a) == etagValue(*b);
}

RemoteIndexReader::RemoteIndexReader(SyncClient& client, EncryptedIndexCodec& codec, QString vaultId, Log onLog,
                                     bool sealedOnly)
    : client_(client), codec_(codec), vaultId_(std::move(vaultId)), onLog_(std::move(onLog)), sealedOnly_(sealedOnly) {}

void RemoteIndexReader::dropped(const QString& key) const {
    // The key may carry anything; the line shows it quoted and with NULs made visible.
    QString shown = key;
    shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
    const QString line = isSafeRelativeKey(key) ? l10n().sync_log_foreign_key_dropped(u'"' + shown + u'"')
                                                : l10n().sync_log_unsafe_key_dropped(u'"' + shown + u'"');
    log::info(QStringLiteral("Sync"), line);
    if (onLog_) onLog_(line);
}

QCoro::Task<RemoteIndexResult> RemoteIndexReader::fallbackScan() {
    RemoteIndexResult out;
    out.files = co_await scanRemoteForFiles();
    out.fromScan = true;
    out.attachmentsClean = true;  // the scan listed the folder itself
    co_return out;
}

QCoro::Task<RemoteIndexResult> RemoteIndexReader::read() {
    RemoteIndexRead stored = co_await client_.readIndexJsonWithMeta(vaultId_);
    co_return co_await readFrom(std::move(stored));
}

QCoro::Task<RemoteIndexResult> RemoteIndexReader::readFrom(RemoteIndexRead stored) {
    if (!stored.text) {
        if (onLog_) onLog_(l10n().sync_log_index_missing());
        RemoteIndexResult scanned = co_await fallbackScan();
        scanned.indexMissing = true;
        co_return scanned;
    }
    // A plain index of an encrypted vault names whatever its writer chose: never decided on.
    if (sealedOnly_ && EncryptedIndexCodec::isPlainObject(*stored.text)) throw RemoteNotSealed(QStringLiteral("index.json"));
    // Undecryptable text and key failures leave here: nothing is decided on a guess.
    const json::Object document = co_await codec_.decodeAsync(*stored.text);
    if (!document.contains("files")) {
        if (onLog_) onLog_(l10n().sync_log_index_no_files());
        co_return co_await fallbackScan();
    }
    FilesRead read;
    std::optional<QString> unreadable;
    try {
        read = readIndexFiles(document);
    } catch (const std::exception& e) {
        unreadable = errorText(e);
    }
    if (unreadable) {
        if (onLog_) onLog_(l10n().sync_log_index_decode_failed(*unreadable));
        co_return co_await fallbackScan();
    }
    for (const auto& key : read.dropped) dropped(key);
    // Names no vault holds are dropped as well; one the base knows (a local file of such a name,
    // uploaded) is taken as unchanged, never as deleted on the server.
    read.files.removeIf([&](const QString& key, const Idx&) {
        if (isVaultLayoutKey(key)) return false;
        dropped(key);
        read.refused << key;
        return true;
    });
    for (const auto& key : read.refused)
        if (onLog_) onLog_(l10n().sync_log_entry_refused(key));

    bool hasNotes = false;
    bool hasAttachments = false;
    for (const auto& [key, idx] : read.files) {
        hasNotes = hasNotes || isNoteKey(key);
        hasAttachments = hasAttachments || key.startsWith(QLatin1String("notes/attachments/"));
    }
    if (!hasNotes) {
        try {
            IdxMap scan = co_await scanRemoteForFiles();
            bool scanHasNotes = false;
            for (const auto& [key, idx] : scan) scanHasNotes = scanHasNotes || isNoteKey(key);
            if (scanHasNotes) {
                if (onLog_) onLog_(l10n().sync_log_index_false_empty(scan.size()));
                co_return RemoteIndexResult{std::move(scan), std::nullopt, true};
            }
        } catch (const std::exception& e) {
            if (onLog_) onLog_(l10n().sync_log_scan_failed(QStringLiteral("false_empty_probe"), errorText(e)));
        }
    }
    bool attachmentsClean = false;
    if (hasNotes && !hasAttachments && sameEtagValue(stored.etag, cleanAt_)) {
        attachmentsClean = true;
    } else if (hasNotes && !hasAttachments) {
        try {
            const QStringList names = co_await client_.listRemoteFiles(vaultId_, QStringLiteral("notes/attachments"));
            bool any = false;
            for (const auto& name : names) any = any || (!name.startsWith(u'.') && !name.trimmed().isEmpty());
            if (any) {
                IdxMap scan = co_await scanRemoteForFiles();
                if (onLog_) onLog_(l10n().sync_log_index_false_empty(scan.size()));
                RemoteIndexResult scanned{std::move(scan), std::nullopt, true};
                scanned.attachmentsClean = true;
                co_return scanned;
            }
            attachmentsClean = true;
        } catch (const std::exception& e) {
            if (onLog_) onLog_(l10n().sync_log_scan_failed(QStringLiteral("attachments_probe"), errorText(e)));
        }
    }
    RemoteIndexResult result{std::move(read.files), stored.etag, false};
    result.refused = std::move(read.refused);
    result.attachmentsClean = attachmentsClean;
    co_return result;
}

QCoro::Task<IdxMap> RemoteIndexReader::scanRemoteForFiles() {
    const qint64 scanTime = Clock::current().nowMs();
    IdxMap files;
    co_await scanRemoteSubdirRecursive(files, QStringLiteral("notes"), scanTime, 0);
    co_await scanRemoteSubdirRecursive(files, QStringLiteral("resources"), scanTime, 0);
    if (!files.isEmpty() && onLog_) onLog_(l10n().sync_log_scan_found(files.size()));
    co_return files;
}

QCoro::Task<void> RemoteIndexReader::scanRemoteSubdirRecursive(IdxMap& into, QString folder, qint64 scanTimeMs,
                                                               int depth) {
    if (depth > kMaxDepth) co_return;
    try {
        const QStringList names = co_await client_.listRemoteFiles(vaultId_, folder);
        for (const auto& name : names) {
            if (name.startsWith(u'.') || name.trimmed().isEmpty()) continue;
            const bool isFolder = name.endsWith(u'/');
            const QString key = folder + u'/' + (isFolder ? name.chopped(1) : name);
            if (!isVaultLayoutKey(key) || isReservedSyncKey(key)) {
                if (!isReservedSyncKey(key)) dropped(key);
                continue;
            }
            if (isFolder)
                co_await scanRemoteSubdirRecursive(into, key, scanTimeMs, depth + 1);
            else
                into.insert(key, Idx{scanTimeMs, 0, std::nullopt, false});
        }
    } catch (const std::exception& e) {
        if (onLog_) onLog_(l10n().sync_log_scan_failed(folder, errorText(e)));
    }
}

QCoro::Task<void> writeRemoteIndex(SyncClient& client, EncryptedIndexCodec& codec, QString vaultId, IdxMap files,
                                   std::optional<QString> ifMatch) {
    const QString sealed = co_await codec.encodeAsync(buildIndexDocument(files, IndexKind::remote));
    co_await client.writeIndexJson(vaultId, sealed, ifMatch);
}

}  // namespace skerrow
