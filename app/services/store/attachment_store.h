#pragma once

// The attachments of an open vault: one encrypted file per attachment in the
// note's folder under "notes/attachments", under the note's data key; small
// alias files that name another attachment of the same note holding the same
// content; the resource registry beside them, written through a queue that
// keeps only the newest text; and the note-password keys that reads of locked
// notes derive, kept for the life of the store.
//
// The vault store owns one and lends it the vault's keys and index; every
// attachment file is written through the store's write callback.

#include "services/store/index_record.h"
#include "services/store/index_store.h"
#include "services/store/keyed_locks.h"
#include "services/store/master_keys.h"
#include "services/store/note_password_keys.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {
class ResourceRegistryV1;
struct ResourceRegistryWrites;
}  // namespace skerrow

namespace skerrow::encstore {

class AttachmentStore {
public:
    // Replaces the whole file with the text; writes of one path apply in call order.
    using Write = std::function<QCoro::Task<void>(QString path, QString text)>;
    // The note's record, the index reloaded once when it is missing; StateError when there is none.
    using RecordOf = std::function<IndexRecord(const QString& noteId)>;

    // `write` writes attachment files; `registryWrite` the registry (it may run on after the store is gone).
    AttachmentStore(const MasterKeys& keys, const IndexStore& index, RecordOf recordOf, Write write, Write registryWrite);
    // Pending registry changes are written on without anyone waiting.
    ~AttachmentStore();
    AttachmentStore(const AttachmentStore&) = delete;
    AttachmentStore& operator=(const AttachmentStore&) = delete;

    // Notes the folder "notes/attachments" and loads the registry; writes nothing. Links refused.
    void open(QString root, QString notesDir);
    // Once the password is proven: makes "notes/attachments" (an older "attachments" at the
    // vault's top moves into it). Links refused.
    void moveLegacyLayout(const QString& notesDir);
    QString root() const { return attRoot_; }

    // See EncryptedRepo::saveAttachment, readAttachment, listAttachmentNames.
    QCoro::Task<QString> save(QByteArray bytes, QString noteId, QString name);
    QCoro::Task<QByteArray> read(QString noteId, QString name, std::optional<QString> npPassword);
    QStringList names(const QString& noteId) const;
    // The file names (in the note's folder) that reads of these names open, aliases followed;
    // nothing when that cannot be told for every name (a note password, a damaged file).
    QCoro::Task<std::optional<QStringList>> filesInUse(QString noteId, QStringList names);
    // Writes pending registry changes and waits for earlier registry writes.
    QCoro::Task<void> flushRegistry();

    // How many note-password keys reads have derived so far.
    int notePasswordKeyDerivations() const { return npKeys_.derivations(); }
    // The note's password changed or went: its kept keys go.
    void forgetNotePasswordKeys(const QString& noteId) { npKeys_.forget(noteId); }
    void forgetAllNotePasswordKeys() { npKeys_.clear(); }
    // Deletes the note's attachment folder (links as links) and its registry entries.
    void deleteNoteFolder(const QString& noteId);

    // The name's base name (its last folder part); ArgumentError for "", ".", ".." and NUL.
    static QString baseName(const QString& name);
    // The alias payload naming target, and the target an alias payload names (nothing for other bytes).
    static QByteArray aliasPayload(const QString& target);
    static std::optional<QString> aliasTargetOf(const QByteArray& bytes);

private:
    struct RegistryCloser {
        void operator()(ResourceRegistryV1* registry) const;  // flushes, then deletes
    };
    // What a stored attachment file holds once decrypted: an alias, or the user's bytes.
    struct StoredAttachment {
        std::optional<QString> aliasTarget;
        QByteArray content;  // the user's bytes when not an alias
    };
    static StoredAttachment readStoredForm(QByteArray stored);
    // The form user bytes are stored in: as they are, unless they could be taken for an alias.
    static QByteArray storedFormOfUserBytes(const QByteArray& bytes);

    QString moveLegacyFolder(const QString& notesDir);
    void loadRegistry();
    QString folderOf(const QString& noteId) const;
    // The file a read of the name opens: its own file when it has one, else its flattened one.
    QString readPath(const QString& noteId, const QString& name) const;
    // The file a save of the name writes; creates the note folder.
    QString savePath(const QString& noteId, const QString& name);
    // Follows aliases (at most four in a row) from the name to the stored content.
    QCoro::Task<crypto::SecretKey> dekForRead(IndexRecord record, std::optional<QString> npPassword);
    // The note DEK through the note password; the derived key is kept per note, salt and password.
    QCoro::Task<crypto::SecretKey> dekFromNotePassword(QString noteId, json::Object np, QString password);
    // Names with folder parts recorded at the file a plain name is about to replace get files of their own.
    QCoro::Task<void> moveCollidingOwners(QString noteId, QString name, QString path, crypto::SecretKey dek);
    // Aliases whose content would change with this save get that content of their own first.
    QCoro::Task<void> detachAliases(QString noteId, QString name, QString path, crypto::SecretKey dek);
    // A name of the note holding exactly this content, checked on disk, that an alias may name.
    std::optional<QString> reusableAliasTarget(const QString& noteId, const QString& name, const QString& sha256,
                                               const QString& path, const crypto::SecretKey& dek);
    // Registry steps are best effort: a failure is logged, never raised.
    void touchRegistry(const QString& noteId, const QString& name, const QString& what);

    const MasterKeys& keys_;
    const IndexStore& index_;
    RecordOf recordOf_;
    Write write_;
    Write registryWrite_;
    QString root_;
    QString attRoot_;
    // Saves of one note's attachments, and derivations of one note's password key, one at a time.
    KeyedLocks locks_;
    std::shared_ptr<ResourceRegistryWrites> registryWrites_;  // the registry's file writes, newest text first
    std::unique_ptr<ResourceRegistryV1, RegistryCloser> registry_;
    // Note id -> (salt, count and password tag -> derived note-password key), for this store's life.
    NotePasswordKeys npKeys_;
};

}  // namespace skerrow::encstore
