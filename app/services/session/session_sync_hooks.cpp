#include "services/session/session_sync_hooks.h"

#include "config/s.h"
#include "core/history/note_history_service.h"
#include "core/sync/block_merge.h"
#include "core/tags/tag_service_v2.h"
#include "l10n/app_localizations.h"
#include "models/note_id.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "services/store/sync_crypto.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QFile>

namespace skerrow {

struct SessionSyncHooks::State {
    SessionSource session;
    StoreSyncCrypto crypto;
    int autoMerged = 0;
};

namespace {

const QString kTag = QStringLiteral("SyncHooks");
const QString kNotesPrefix = QStringLiteral("notes/");
const QString kNoteSuffix = QStringLiteral(".json.enc");

// "notes/<id>.json.enc" gives <id>; anything else (attachments, other folders) none.
QString noteIdOf(const QString& relativePath) {
    if (!relativePath.startsWith(kNotesPrefix) || !relativePath.endsWith(kNoteSuffix)) return {};
    const QString id = relativePath.mid(kNotesPrefix.size(), relativePath.size() - kNotesPrefix.size() - kNoteSuffix.size());
    if (id.contains(QLatin1Char('/'))) return {};
    return id;
}

std::optional<json::Object> openDocument(const crypto::SecretKey& dek, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const std::optional<QByteArray> plain = crypto::tryDecryptBytesUtf8(dek, f.readAll());
    if (!plain) return std::nullopt;
    try {
        json::Value v = json::parseUtf8(*plain);
        if (!v.is_object()) return std::nullopt;
        return std::move(v.get_object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "notes/<id>.md.enc" gives <id> as well: the legacy text is a note file too.
QString anyNoteIdOf(const QString& relativePath) {
    const QString id = noteIdOf(relativePath);
    if (!id.isEmpty()) return id;
    const QString md = QStringLiteral(".md.enc");
    if (!relativePath.startsWith(kNotesPrefix) || !relativePath.endsWith(md)) return {};
    const QString rest = relativePath.mid(kNotesPrefix.size(), relativePath.size() - kNotesPrefix.size() - md.size());
    return rest.contains(QLatin1Char('/')) ? QString() : rest;
}

class SessionNoteDoor final : public SyncNoteDoor {
public:
    explicit SessionNoteDoor(SessionSyncHooks::SessionSource source) : source_(std::move(source)) {}

    QCoro::Task<std::optional<QString>> whyUnreadable(QString relativePath, QString downloadedFile) override {
        {
            QFile f(downloadedFile);
            if (!f.open(QIODevice::ReadOnly)) co_return S::currentOrEnglish().sync_unreadable_cannot_read();
            if (std::optional<QString> fault = sealedFormFault(f.readAll())) co_return fault;
        }
        const QString id = anyNoteIdOf(relativePath);
        const std::shared_ptr<VaultSession> s = source_ ? source_() : nullptr;
        if (id.isEmpty() || !s || !s->isOpen()) co_return std::nullopt;
        crypto::SecretKey dek;
        try {
            EncryptedRepo& store = s->store();
            if (!store.masterKey() || store.hasNotePassword(id)) co_return std::nullopt;
            dek = store.noteDekForWrite(id);
        } catch (const std::exception&) {
            co_return std::nullopt;  // no record here (a note new to this vault): the sealed form decides
        }
        const bool document = relativePath.endsWith(kNoteSuffix);
        enum class Fault { none, cannotRead, wrongKey, notDocument };
        auto work = [dek = std::move(dek), downloadedFile, document]() -> Fault {
            QFile f(downloadedFile);
            if (!f.open(QIODevice::ReadOnly)) return Fault::cannotRead;
            const std::optional<QByteArray> plain = crypto::tryDecryptBytesUtf8(dek, f.readAll());
            if (!plain) return Fault::wrongKey;
            if (!document) return Fault::none;
            try {
                if (json::parseUtf8(*plain).is_object()) return Fault::none;
            } catch (const std::exception&) {
            }
            return Fault::notDocument;
        };
        QCoro::Task<Fault> running = runInWorker(std::move(work));
        const Fault fault = co_await std::move(running);
        // The reason in the user's language, picked here on the UI thread.
        const AppLocalizations& l10n = S::currentOrEnglish();
        switch (fault) {
            case Fault::none:
                co_return std::nullopt;
            case Fault::cannotRead:
                co_return l10n.sync_unreadable_cannot_read();
            case Fault::wrongKey:
                co_return l10n.sync_unreadable_wrong_key();
            case Fault::notDocument:
                co_return l10n.sync_unreadable_not_document();
        }
        co_return std::nullopt;
    }

    QCoro::Task<void> whileHeld(QString relativePath, std::function<void()> work) override {
        const QString id = anyNoteIdOf(relativePath);
        const std::shared_ptr<VaultSession> s = source_ ? source_() : nullptr;
        // A name no note of the store can have (a 240-character one) has no lock of its own:
        // no save of the store writes it.
        if (id.isEmpty() || !isSafeNoteId(id) || !s || !s->isOpen()) {
            work();
            co_return;
        }
        QCoro::Task<void> held = s->store().whileNoteHeld(id, std::move(work));
        co_await std::move(held);
    }

private:
    SessionSyncHooks::SessionSource source_;
};

struct WorkerMerge {
    std::optional<json::Object> localDoc;  // kept for the history snapshot
    BlockMergeResult result;
    std::optional<QString> sealed;
    QString why;  // why nothing merged
};

std::shared_ptr<VaultSession> openSession(const SessionSyncHooks::SessionSource& source) {
    std::shared_ptr<VaultSession> s = source ? source() : nullptr;
    return s && s->isOpen() ? s : nullptr;
}

}  // namespace

SessionSyncHooks::SessionSyncHooks(SessionSource session) : state_(std::make_shared<State>()) {
    state_->session = std::move(session);
}

SessionSyncHooks::~SessionSyncHooks() = default;

std::optional<QByteArray> SessionSyncHooks::masterKeyBytes() const {
    const std::shared_ptr<VaultSession> s = openSession(state_->session);
    if (!s || !s->store().masterKey()) return std::nullopt;
    return s->store().masterKey()->bytes();
}

SyncKeyPtr SessionSyncHooks::masterKey() const {
    const std::shared_ptr<VaultSession> s = openSession(state_->session);
    if (!s || !s->store().masterKey()) return nullptr;
    return StoreSyncCrypto::wrap(*s->store().masterKey());
}

const SyncCrypto& SessionSyncHooks::crypto() const { return state_->crypto; }

QCoro::Task<void> SessionSyncHooks::preSyncFlush() const {
    const std::shared_ptr<VaultSession> s = openSession(state_->session);
    if (!s) co_return;
    co_await s->noteService().flushAllPrimaryJsonBarrier();
}

json::Array SessionSyncHooks::exportIndexItems() const {
    const std::shared_ptr<VaultSession> s = openSession(state_->session);
    if (!s) throw StateError(QStringLiteral("FileService not initialized"));
    return s->store().exportIndexItemsForSync();
}

QCoro::Task<void> SessionSyncHooks::mergeIndexBack(json::Array items) const {
    const std::shared_ptr<VaultSession> s = openSession(state_->session);
    if (!s) throw StateError(QStringLiteral("FileService not initialized"));
    co_await s->notes().mergeRecordsFromSync(std::move(items));
}

QCoro::Task<BlockMergeAnswer> SessionSyncHooks::blockMerge(QString relativePath, QString localFile, QString remoteFile,
                                                           std::optional<QString> baseFile) {
    const std::shared_ptr<State> st = state_;
    const QString id = noteIdOf(relativePath);
    std::shared_ptr<VaultSession> s = openSession(st->session);
    if (id.isEmpty() || !s) co_return BlockMergeAnswer{};
    try {
        EncryptedRepo& store = s->store();
        // Such a note is never merged: its text opens only with the note's own password.
        if (store.hasNotePassword(id)) co_return BlockMergeAnswer{};
        crypto::SecretKey dek = store.noteDekForWrite(id);
        const qint64 nowMs = Clock::current().nowMs();
        auto work = [dek = std::move(dek), localFile, remoteFile, baseFile, nowMs]() {
            WorkerMerge out;
            out.localDoc = openDocument(dek, localFile);
            const std::optional<json::Object> remote = openDocument(dek, remoteFile);
            if (!out.localDoc || !remote) {
                out.why = out.localDoc ? QStringLiteral("the remote copy does not open") : QStringLiteral("the local copy does not open");
                return out;
            }
            const std::optional<json::Object> base = baseFile ? openDocument(dek, *baseFile) : std::nullopt;
            out.result = blockLevelMerge(base ? &*base : nullptr, *out.localDoc, *remote, nowMs);
            if (!out.result.mergedDoc) {
                out.why = QString::fromLatin1(blockMergeFailureName(out.result.failure));
                return out;
            }
            out.sealed = crypto::encryptTextWithDek(dek, json::write(*out.result.mergedDoc));
            return out;
        };
        // Named, not a temporary of the await: the compiler mishandles those in coroutines.
        QCoro::Task<WorkerMerge> running = runInWorker(std::move(work));
        WorkerMerge w = co_await std::move(running);
        if (!w.sealed) {
            log::info(kTag, QStringLiteral("no block merge of %1: %2").arg(relativePath, w.why));
            co_return BlockMergeAnswer{};
        }
        s = openSession(st->session);
        if (!s) co_return BlockMergeAnswer{};
        // This side's document is about to be replaced by the merge: it stays in history. The
        // snapshot skips the history's throttle, which would drop it after a recent edit.
        co_await s->history().saveHistorySnapshot(std::move(*w.localDoc), id, kHistoryTrigger, s->vaultPath(), true);
        st->autoMerged += w.result.autoResolved + w.result.identicalChanges + w.result.lwwResolved;
        co_return BlockMergeAnswer{w.sealed->toUtf8(), w.result.lwwResolved};
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("block merge of ") + relativePath, e);
    }
    co_return BlockMergeAnswer{};
}

QCoro::Task<bool> SessionSyncHooks::tagFileMerge(TagFileMergeContext context, QString relativePath, QString localFile) {
    const std::shared_ptr<State> st = state_;
    std::shared_ptr<VaultSession> s = openSession(st->session);
    // Tag saves already started land first, so the merge reads this side's latest file.
    if (s) co_await s->tags().flushWrites();
    const bool merged = co_await tryTagFileMerge(std::move(context), std::move(relativePath), std::move(localFile));
    if (!merged) co_return false;
    s = openSession(st->session);
    if (s) co_await s->tags().loadForVault(s->vaultPath());
    co_return true;
}

QCoro::Task<void> SessionSyncHooks::filesReplaced(QStringList relativePaths) const {
    const std::shared_ptr<VaultSession> s = openSession(state_->session);
    if (!s) co_return;
    QStringList notes;
    for (const QString& p : relativePaths)
        if (const QString id = noteIdOf(p); !id.isEmpty()) notes << id;
    if (!notes.isEmpty()) s->notes().followSyncedNotes(notes);
}

std::shared_ptr<SyncNoteDoor> SessionSyncHooks::noteDoor() const {
    return std::make_shared<SessionNoteDoor>(state_->session);
}

int SessionSyncHooks::takeAutoMergedCount() { return std::exchange(state_->autoMerged, 0); }

}  // namespace skerrow
