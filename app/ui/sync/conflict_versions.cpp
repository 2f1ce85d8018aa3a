#include "ui/sync/conflict_versions.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("ConflictVersions");

std::optional<json::Object> decrypt(const std::weak_ptr<VaultSession>& weak, const QString& noteId,
                                    const QString& path) {
    const std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen() || !session->store().masterKey()) return std::nullopt;
    try {
        return session->store().decryptPrimaryJsonFile(noteId, path);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("decrypt"), e);
        return std::nullopt;
    }
}

bool hasKey(const std::weak_ptr<VaultSession>& weak) {
    const std::shared_ptr<VaultSession> session = weak.lock();
    return session && session->isOpen() && session->store().masterKey().has_value();
}

// As the sync's block merge tells such a note: by its index record.
bool hasOwnPassword(const std::weak_ptr<VaultSession>& weak, const QString& noteId) {
    const std::shared_ptr<VaultSession> session = weak.lock();
    if (!session || !session->isOpen() || noteId.isEmpty()) return false;
    try {
        return session->store().hasNotePassword(noteId);
    } catch (const std::exception& e) {
        // No record: the vault key opens nothing either, so the raw fallback shows sealed bytes only.
        log::swallowed(kTag, QStringLiteral("own password"), e);
        return false;
    }
}

}  // namespace

QString ConflictVersions::cloudPath(const QString& vaultDir, const ConflictRecord& record) {
    return QDir(vaultDir).filePath(record.originalPath);
}

bool ConflictVersions::isEncrypted(const ConflictRecord& record) {
    return record.originalPath.endsWith(QStringLiteral(".json.enc"));
}

std::optional<ConflictFileFacts> ConflictVersions::facts(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return std::nullopt;
    return ConflictFileFacts{info.lastModified(), info.size()};
}

std::optional<QString> ConflictVersions::readRawText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    if (text.size() <= kRawTextLimit) return text;
    return text.left(kRawTextLimit) + QStringLiteral("\n\n... (") + S::currentOrEnglish().conflict_content_truncated() +
           QStringLiteral(")");
}

QCoro::Task<ConflictVersionsData> ConflictVersions::load(std::weak_ptr<VaultSession> session, ConflictRecord record,
                                                         QString vaultDir) {
    ConflictVersionsData out;
    const AppLocalizations& texts = S::currentOrEnglish();
    const QString cloudFile = cloudPath(vaultDir, record);
    out.noteId = conflictNoteId(record.originalPath);
    out.localStat = facts(record.conflictPath);
    out.cloudStat = facts(cloudFile);

    bool plain = !isEncrypted(record);
    if (!plain) {
        if (!hasKey(session)) {
            plain = true;
        } else if (hasOwnPassword(session, out.noteId)) {
            out.ownPassword = true;
            // Opened for the two times only; nothing of the text leaves this scope.
            const std::optional<json::Object> local = decrypt(session, out.noteId, record.conflictPath);
            const std::optional<json::Object> cloud = decrypt(session, out.noteId, cloudFile);
            out.recommendation = recommendConflictSideByTime(local ? conflictUpdatedMs(*local) : std::nullopt,
                                                             cloud ? conflictUpdatedMs(*cloud) : std::nullopt, texts);
            co_return out;
        } else {
            out.localDoc = decrypt(session, out.noteId, record.conflictPath);
            out.cloudDoc = decrypt(session, out.noteId, cloudFile);
            plain = !out.localDoc && !out.cloudDoc;
        }
        out.rawFallback = plain;
    }
    if (plain) {
        out.localDoc.reset();
        out.cloudDoc.reset();
        out.localText = readRawText(record.conflictPath);
        out.cloudText = readRawText(cloudFile);
        if (out.localText) {
            const QString first = out.localText->section(QLatin1Char('\n'), 0, 0);
            if (first.startsWith(QStringLiteral("# "))) out.title = first.mid(2).trimmed();
        }
    } else {
        out.localText = out.localDoc ? extractTextFromDraft(*out.localDoc) : texts.conflict_cannot_decrypt_local();
        out.cloudText = out.cloudDoc ? extractTextFromDraft(*out.cloudDoc) : texts.conflict_cannot_decrypt_cloud();
        out.title = out.localDoc ? conflictDocumentTitle(*out.localDoc) : conflictDocumentTitle(*out.cloudDoc);
    }

    struct Diffed {
        std::vector<DiffLineData> lines;
        DiffStats stats;
    };
    auto job = [local = out.localText.value_or(QString()), cloud = out.cloudText.value_or(QString())] {
        Diffed d;
        d.lines = computeLcsDiff(local, cloud);
        d.stats = computeDiffStats(d.lines);
        return d;
    };
    Diffed diffed = co_await runInWorker(std::move(job));
    out.diff = std::move(diffed.lines);
    out.stats = diffed.stats;
    out.recommendation = recommendConflictSide(out.localDoc, out.cloudDoc, out.stats.added + out.stats.removed, texts);
    co_return out;
}

QCoro::Task<void> ConflictVersions::snapshotReplaced(std::weak_ptr<VaultSession> session, ConflictRecord record,
                                                     QString vaultDir, bool keepingLocal) {
    if (!isEncrypted(record)) co_return;
    const QString noteId = conflictNoteId(record.originalPath);
    const QString replaced = keepingLocal ? cloudPath(vaultDir, record) : record.conflictPath;
    std::optional<json::Object> doc = decrypt(session, noteId, replaced);
    if (!doc || noteId.isEmpty()) co_return;
    try {
        co_await noteHistory(session).saveHistorySnapshot(std::move(*doc), noteId, QStringLiteral("conflict_resolve"),
                                                          vaultDir);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("snapshot before resolving"), e);
    }
}

}  // namespace skerrow
