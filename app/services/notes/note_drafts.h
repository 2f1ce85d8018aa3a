#pragma once

// Editor drafts: the last editor state of a note, kept apart from its primary
// document in the application data folder ("drafts/<key>.draft.json.enc", the
// key being the SHA-256 of the note file's path), as plain JSON or encrypted
// under the note's own data key. A draft records the hash of the note's legacy
// text it was made against, so that a stale draft can be told apart.

#include "core/save_manager.h"
#include "core/tags/tag_names.h"
#include "models/note_model.h"

#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NoteDrafts {
public:
    // Drafts are sealed under the keys of the store the vault session hands in; without one
    // (a note service of no session) saving an encrypted draft reports that no vault is open.
    // A draft's base hash names the note's tags by names (its vault's); without them ids stand.
    explicit NoteDrafts(std::weak_ptr<EncryptedRepo> store = {}, const TagNames* names = nullptr)
        : store_(std::move(store)), names_(names ? names : &noNames_) {}
    // A draft still being prepared on a worker outlives its owner when the session goes without
    // closing (the window gone mid-save): it then ends as a stopped one does.
    ~NoteDrafts() { ++state_->epoch; }
    NoteDrafts(const NoteDrafts&) = delete;
    NoteDrafts& operator=(const NoteDrafts&) = delete;

    // Completes once the draft writer has written (or skipped) this draft. A text that is
    // not a JSON object writes nothing. Encryption failures (no vault, locked vault, a
    // record without a master-key wrap) reach the caller and write nothing.
    QCoro::Task<void> saveDraftPayloadJson(std::shared_ptr<NoteEntry> entry, QString draftJson, bool encrypt);
    // The draft text, or nothing (no draft; a locked note without its password; any
    // decryption failure).
    QCoro::Task<std::optional<QString>> tryReadDraftPayloadJson(std::shared_ptr<NoteEntry> entry, bool decrypt,
                                                                std::optional<QString> npPassword = std::nullopt);
    void deleteDraft(const NoteEntry& entry);

    static bool isDraftMatchingBase(const QString& draftJson, const NoteEntry& entry, const TagNames& names);
    // SHA-256 (hex) of the note's legacy text over its current meta and body, its tags named by names.
    static QString computeBaseMarkdownHash(const NoteEntry& entry, const TagNames& names);
    static QString draftRootDir();  // created when missing
    static QString draftKeyForNote(const NoteEntry& entry);
    static QString draftFileForNote(const NoteEntry& entry);

    SaveManager& writer();
    // The vault is closing: completes once no draft is being prepared on a worker or written,
    // so that none is left half-way when the session's parts go.
    QCoro::Task<void> settle();
    // The vault closes: draft copies still in their debounce are dropped (the notes' own
    // documents were written by the close's flush first) and no timer outlives the session.
    // Drafts still being prepared on a worker then end in SaveCancelledError.
    void stop() {
        writer_.reset();
        ++state_->epoch;
        newestDraft_.clear();
    }
    void resetForTesting() { stop(); }

private:
    static QCoro::Task<std::optional<QByteArray>> stampInWorker(QString draftJson, NoteMeta meta, QStringList tagNames,
                                                             QString body, qint64 nowMs,
                                                             std::optional<crypto::SecretKey> dek);
    // The draft file's bytes: stamped with its base hash and time, encrypted when a key is given.
    // Nothing when the text is no JSON object. Touches no shared state: runs on a worker.
    static std::optional<QByteArray> stampedDraft(const QString& draftJson, const NoteMeta& meta, const QStringList& tagNames,
                                               const QString& body, qint64 nowMs,
                                               const std::optional<crypto::SecretKey>& dek);

    std::weak_ptr<EncryptedRepo> store_;
    ServiceTagNames noNames_;
    const TagNames* names_;
    std::unique_ptr<SaveManager> writer_;
    // The newest draft started per draft file, so that one prepared late never replaces it.
    QHash<QString, quint64> newestDraft_;
    quint64 nextDraft_ = 0;
    // What a draft reads once its worker is done: held by the draft too, so that it can tell
    // that its owner stopped or went without touching the owner.
    struct State {
        quint64 epoch = 0;
        int preparing = 0;  // drafts being stamped and encrypted on a worker
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace skerrow
