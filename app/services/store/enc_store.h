#pragma once

// The encrypted store of the one open vault. A vault folder holds "mk.json"
// (the master-key derivation parameters), "index.json.enc" (the note index
// under the master key), the notes as "notes/<id>.json.enc" (each under its
// own data key, wrapped in the note's index record), the trash ".trash" and
// the keyguard folder ".keyguard" that guards "mk.json".
//
// The store lives on the UI thread. Operations that wait (the password
// prompt, key derivation, writes, the credential store) are coroutines; they
// interleave only at their waits. When the store is owned by a
// std::shared_ptr, an operation in flight keeps it alive until it finishes;
// otherwise its owner must let running operations finish before dropping it.

#include "services/store/attachment_store.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store_write.h"
#include "services/store/index_record.h"
#include "services/store/index_store.h"
#include "services/store/keyed_locks.h"
#include "services/store/master_keys.h"
#include "services/store/password_change_journal.h"
#include "services/store/vault_blobs.h"
#include "services/store/vault_keyguard.h"
#include "utils/async_lock.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include "utils/completion.h"

#include <QString>
#include <QStringList>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {


// The opening's password was wrong or not given ("Password incorrect or cancelled");
// nothing in the folder was written under it.
class PasswordRefusedError : public StateError {
public:
    using StateError::StateError;
};

// The index and every snapshot of it are gone while the folder holds note files: an empty
// index would hide them for good, so none is written until the user agrees
// (EncryptedRepo::agreeToStartEmptyIndex). Nothing in the folder was changed.
class NotesWithoutIndexError : public StateError {
public:
    NotesWithoutIndexError(QString message, int notes)
        : StateError(ErrorCode::damaged, std::move(message)), notes_(notes) {}
    int notes() const { return notes_; }

private:
    int notes_ = 0;
};

// One note of an import batch (EncryptedRepo::importNotes).
struct ImportedNote {
    // Title, aliases, kind, tags, pinned, hidden and the creation time are kept; the id, the
    // key, "updated" (the time of the import) and "trashed" (no) are the store's.
    IndexRecord meta;
    // The primary document, its "note_id" set to the new id; without one, the note's Markdown
    // text (an empty text gives an empty primary document).
    std::optional<json::Object> document;
    QString plain;
    std::vector<std::pair<QString, QByteArray>> attachments;  // name, bytes; one that fails is left out
    // Attachments read only when the batch stores them, one at a time, so that a batch holds
    // one attachment's bytes at once: name and reader (nothing, or a throw: left out).
    using AttachmentReader = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    std::vector<std::pair<QString, AttachmentReader>> attachmentReaders;
};

// Result of batchMoveToTrash.
struct TrashBatchReport {
    QStringList failedIds;  // in input order
    int moved = 0;
};

// A note's document for EncryptedRepo::writePrimaryJson: handed over, or shared with a caller
// that keeps it (a note's document can hold a long text: it is never copied for the write).
struct PrimaryDocument {
    PrimaryDocument(json::Object doc) : held(std::make_shared<const json::Object>(std::move(doc))) {}
    PrimaryDocument(std::shared_ptr<const json::Object> doc) : held(std::move(doc)) {}
    std::shared_ptr<const json::Object> held;
};

class EncryptedRepo : public std::enable_shared_from_this<EncryptedRepo> {
public:
    // Prompt text in; the password, or nothing when the user cancels ("" counts as a cancel).
    using PasswordPrompt = std::function<QCoro::Task<std::optional<QString>>(QString prompt)>;
    // Path and bytes (or text) in; see StoreAtomicWrite.
    using AtomicWrite = StoreAtomicWrite;
    // Changes one record in place; must not wait for anything.
    using RecordMutator = std::function<void(IndexRecord&)>;
    // Note id to mutator, applied in this order.
    using MutatorList = std::vector<std::pair<QString, RecordMutator>>;

    // A new, locked store. It wires nothing up: the vault session (or a tool) makes it the
    // open vault's store.
    EncryptedRepo(PasswordPrompt passwordPrompt, AtomicWrite atomicWrite);
    ~EncryptedRepo();
    EncryptedRepo(const EncryptedRepo&) = delete;
    EncryptedRepo& operator=(const EncryptedRepo&) = delete;

    // An atomic write through the file helpers: temporary sibling "<path>.tmp",
    // sync, rename; writes of one path in call order.
    static AtomicWrite fileAtomicWrite();
    // The same, making the file's folder first when it is missing.
    static AtomicWrite fileAtomicWriteMakingFolder();

    // ---- Opening and master key ----

    // Opens the vault folder and makes one unlock attempt; PasswordRefusedError
    // "Password incorrect or cancelled" when it fails. Only once per store.
    QCoro::Task<void> init(QString vaultPath);
    QString rootPath() const { return root_; }

    // What the opening (or a later recovery from a snapshot) had to repair; the caller tells the user.
    struct OpenReport {
        QString indexRestoredFrom;   // snapshot file name, when a damaged or missing index was restored
        QString damagedIndexKeptAs;  // where the damaged index file was kept
        bool mkJsonRestored = false; // "mk.json" was put back from its sealed copy
        QString replacedMkJsonKeptAs;  // where the "mk.json" it replaced was kept
        // Ids of note files that have no index record after a restore or a new empty index:
        // their keys are gone with the index, so they cannot be opened.
        QStringList notesNotRecovered;
        bool emptyIndexStarted = false;  // the user agreed to an empty index over note files
        QString indexJournalKeptAs;      // the index's change journal did not read and was kept aside as this
    };
    const OpenReport& openReport() const { return openReport_; }
    // Saves of an index of at least this many bytes append to its journal (a measurement sets
    // the largest value to compare with writing the whole index each save).
    void setIndexJournalFrom(qint64 bytes) { index_.setJournalFrom(bytes); }
    // The user agreed that an opening which finds note files but no index and no snapshot
    // starts an empty index (see NotesWithoutIndexError). Call before init.
    void agreeToStartEmptyIndex() { emptyIndexAgreed_ = true; }
    // Replaces the master key and its parameters in memory only (key rotated on another device).
    void injectMkForRotation(crypto::SecretKey key, crypto::MkKdfParams params);

    bool isUnlocked() const { return keys_.unlocked(); }
    // Forgets every key held in memory (master keys, vault DEK, derived note-password keys): the
    // vault session's last step. Later reads and writes are refused as by a store never unlocked.
    void lock();
    const std::optional<crypto::SecretKey>& masterKey() const { return keys_.master; }
    const std::optional<crypto::MkKdfParams>& kdfParams() const { return kdfParams_; }
    const std::optional<QString>& passwordHint() const { return passwordHint_; }
    bool hasRecoveryEntry() const { return recovery_.has_value(); }
    int wrapsVersion() const { return wrapsVersion_; }
    const std::optional<crypto::SecretKey>& vaultDek() const { return keys_.vaultDek; }
    QString vaultId() const;
    // The index records in index order (trashed ones included).
    const QList<IndexRecord>& records() const { return index_.records(); }
    // One note's record (trashed or not), looked up by id; none when unknown or locked.
    std::optional<IndexRecord> findRecord(const QString& noteId) const;

    QString notesDir() const { return notesDir_; }
    QString trashDir() const { return trashDir_; }
    QString attachmentsRoot() const;
    QString keyguardDir() const;

    // ---- Note index ----

    // Writes the index now; a save that starts while another waits joins it.
    QCoro::Task<void> saveIndex();
    // Replaces the file with the text through the store's write callback.
    QCoro::Task<void> atomicSave(QString path, QString text);
    // Puts back the newest snapshot that decrypts and loads under the current
    // master key; the current index file is replaced only by such a snapshot.
    QCoro::Task<bool> recoverIndexFromSnapshot();
    // Records that are not trashed; asks for the vault password once when locked.
    QCoro::Task<QList<IndexRecord>> list();
    // Mutates the note's record, stamps "updated" and saves; nothing for an unknown id.
    QCoro::Task<void> updateIndexMeta(QString noteId, RecordMutator mutator);
    // Applies every mutator, stamps one time (unless preserveUpdatedMs) and saves once.
    QCoro::Task<void> batchUpdateMeta(MutatorList mutators, bool preserveUpdatedMs = false);
    // Puts the record first and keeps it across reloads until the next save; no save here.
    // ArgumentError for an unsafe note id.
    void insertIndexRecord(IndexRecord record);
    QCoro::Task<void> updateCreatedMs(QString noteId, QDate date);
    // Removes records whose note file is gone; the number of such notes. Nothing is removed
    // unless the notes folder exists and lists.
    QCoro::Task<int> pruneOrphanedRecords();
    // The given records become the index (pending inserts kept); records with unsafe ids are skipped.
    QCoro::Task<void> mergeIndexFromSync(json::Array items);
    json::Array exportIndexItemsForSync() const;
    // The index read again from its file once the saves begun so far have ended (so none of
    // them is undone); pending inserts and removals are kept as by any reload.
    QCoro::Task<void> reloadIndexFromDisk();

    // New notes in one unit, under new ids and keys: their files are written, then one index
    // save takes every record. A journal in ".import_journal" names the batch until that save
    // is done; a failure, a cancel (asked before the save) or a kill midway leaves none of the
    // notes, since the failure, the cancel or the next opening rolls the journal's batch back.
    // The new ids in order; nothing when cancelled.
    QCoro::Task<std::optional<QStringList>> importNotes(std::vector<ImportedNote> notes,
                                                        std::function<bool()> cancelled = {});

    // ---- Note content and note passwords ----

    // A new note: "notes/<id>.md.enc" with initialPlain, else a first primary document.
    QCoro::Task<IndexRecord> create(QString kindName, QStringList tags, QString title, QString initialPlain = {});
    // The note's primary document from "notes" (else ".trash"), or nothing when neither has it.
    QCoro::Task<std::optional<json::Object>> readPrimaryJson(QString noteId, std::optional<QString> npPassword = {},
                                                             std::optional<QString> npKeyB64 = {});
    // Encrypts and writes "notes/<id>.json.enc"; writes of one note apply in call order.
    QCoro::Task<void> writePrimaryJson(QString noteId, PrimaryDocument doc, std::optional<QString> preEncodedJson = {},
                                       RecordMutator mutateMeta = {}, bool silent = false);
    bool primaryJsonExists(const QString& noteId) const;
    // A note's stored text and its data key, for decrypting and sealing on a worker (the
    // vault's upkeep): the key is a copy the worker lets go of when its work ends.
    struct SealedNoteText {
        QString sealed;
        crypto::SecretKey dek;
    };
    // The primary document's file as readPrimaryJson reads it (no note password), or nothing
    // when neither folder has one.
    QCoro::Task<std::optional<SealedNoteText>> readSealedPrimary(QString noteId);
    // The legacy text's file as readPlain reads it.
    QCoro::Task<SealedNoteText> readSealedLegacy(QString noteId, std::optional<QString> npPassword = {});
    // The key writePrimaryJson seals the note's document with; raises as it does.
    crypto::SecretKey noteDekForWrite(const QString& noteId);
    // Writes "notes/<id>.json.enc" from text sealed under noteDekForWrite, in the note's write
    // order as writePrimaryJson does, and applies mutateMeta to its record in memory; the
    // caller saves the index (one save for many notes). Only a first document: false, and
    // nothing written, when the note has one already.
    QCoro::Task<bool> writeSealedPrimaryJson(QString noteId, QString sealed, RecordMutator mutateMeta);
    QCoro::Task<QString> readPlain(QString noteId, std::optional<QString> npPassword = {});
    // The files those two read: the primary document's (notes, else trash) and the legacy
    // text's (readPlain's order); nothing when there is none.
    std::optional<QString> primaryJsonFile(const QString& noteId) const;
    std::optional<QString> legacyNoteFile(const QString& noteId);
    // The size in bytes of that primary document file; 0 when there is none or it cannot be
    // looked at. Reads nothing but the vault's folders: callable on a worker.
    qint64 primaryJsonSize(const QString& noteId) const;
    // A copy of a note file that does not read, beside it as "<name>.damaged-<stamp>", made
    // before anything can be written over it; an earlier copy of the same bytes is reused.
    // The copy's path.
    QString keepDamagedCopy(const QString& path);
    std::optional<QString> encryptPrimaryJsonContent(const QString& noteId, const json::Object& doc) const;
    std::optional<json::Object> decryptPrimaryJsonFile(const QString& noteId, const QString& filePath) const;
    QString encryptDraftPayloadWithNoteDek(const QString& payload, const QString& noteId);
    // The note's data key that drafts are encrypted under, for encryption off this thread.
    crypto::SecretKey draftPayloadDek(const QString& noteId);
    QCoro::Task<QString> decryptDraftPayloadWithNoteDek(QString noteId, QString secretBoxJson,
                                                        std::optional<QString> npPassword);
    // Locks the note with a note password, or replaces it. A note that already
    // has one needs its current note password ("NP_BAD_PASSWORD" when wrong).
    QCoro::Task<void> setNotePassword(QString noteId, QString password, std::optional<QString> hint,
                                      std::optional<QString> currentPassword = {});
    // Removes the note password; the current one is required when there is one.
    QCoro::Task<void> clearNotePassword(QString noteId, std::optional<QString> currentPassword = {});
    // Checks a typed note password against the note's "np" wrap alone, whatever its file holds
    // ("NP_BAD_PASSWORD" when wrong; nothing to check for a note without one).
    QCoro::Task<void> checkNotePassword(QString noteId, QString password);
    // Whether the note's record has an "np" wrap, the one mark of a note password (reloads the
    // index once for an unknown id; StateError when the id has no record).
    bool hasNotePassword(const QString& noteId);
    // Runs work while no write of the note's files can start or be under way (the note's write
    // lock); for a sync download replacing the file only while it is the one it checked.
    QCoro::Task<void> whileNoteHeld(QString noteId, std::function<void()> work);
    // Told of every primary document writePrimaryJson put in place (its file and the document),
    // so the note door knows the file as this process left it, whichever caller wrote it.
    using PrimaryWritten = std::function<void(const QString& noteId, const QString& file, const json::Object& doc)>;
    void setPrimaryWritten(PrimaryWritten told) { primaryWritten_ = std::move(told); }
    std::optional<QString> getNpHint(const QString& noteId) const;

    // ---- Attachments ----

    // Encrypts the bytes under the note DEK into "notes/attachments/<id>/<base name>.enc" (a
    // name with folder parts keeps its last part; when that file belongs to another name, the
    // name gets a file of its own) and returns that file's path. Content already stored for
    // the note under another name is stored as a small alias; unchanged content is not
    // rewritten. Aliases of the content being replaced receive their own copy first.
    // ArgumentError for an unsafe note id or an unusable name ("", ".", "..", NUL).
    QCoro::Task<QString> saveAttachment(QByteArray bytes, QString noteId, QString name);
    // The attachment's bytes, aliases followed. A note with a note password needs it; its key
    // is derived once per note and password for the life of the store.
    QCoro::Task<QByteArray> readAttachment(QString noteId, QString name, std::optional<QString> npPassword = {});
    // Names of the note's stored attachment files (without ".enc"), in file-system order.
    // Needs no unlocked vault; creates nothing.
    QStringList listAttachmentNames(const QString& noteId) const;
    // The attachment files ("<name>.enc" and the like, in the note's folder) that reads of these
    // names open, aliases followed; nothing when that cannot be told (a note password, a
    // damaged file), so a clean-up keeps the folder whole.
    QCoro::Task<std::optional<QStringList>> attachmentFilesInUse(QString noteId, QStringList names);
    // Writes pending registry changes now and waits for earlier registry writes. The store
    // also does this by itself when it is dropped, without waiting.
    QCoro::Task<void> flushResourceRegistry();
    // Completes once every index save begun so far has ended, those nobody awaits included (a
    // meta change, the store's own save for records a reload kept): a vault's close waits for
    // them, so none writes after it.
    QCoro::Task<void> settleIndexSaves();
    // How many note-password keys attachment reads have derived so far (diagnostics and tests).
    int notePasswordKeyDerivations() const;

    // ---- Trash ----

    QCoro::Task<void> moveToTrash(QString noteId);
    QCoro::Task<TrashBatchReport> batchMoveToTrash(QStringList noteIds);
    QCoro::Task<void> restoreFromTrash(QString noteId);
    // Deletes the note's files (trash and notes), its history and its record.
    QCoro::Task<void> deleteForever(QString noteId);
    // Deletes every trashed note; records whose files could not be deleted stay.
    QCoro::Task<int> deleteAllTrashed();
    QCoro::Task<QList<IndexRecord>> listTrash();

    // ---- Vault blobs and decoration blobs ----

    // Keys are relative names ("/" separates folders); the blob is "<key>.enc.json" in the
    // vault folder. A key is refused (ArgumentError) when it is empty, contains "..", ":",
    // a back slash, NUL or another control character, or begins with "/".
    // The payload, or nothing when the vault is locked (the key is then not examined),
    // the blob is missing or no key opens it (logged).
    std::optional<QByteArray> readVaultBlob(const QString& key);
    // The same, with the file read and the decryption under the vault DEK on a worker (large
    // blobs); other keys are tried as readVaultBlob tries them.
    QCoro::Task<std::optional<QByteArray>> readLargeVaultBlob(QString key);
    // Under the vault DEK (the master key when there is none), replacing the blob whole; a large
    // payload is encrypted on a worker.
    QCoro::Task<void> writeVaultBlob(QString key, QByteArray bytes);
    // "decoration_blobs/<sha256Hex>.png.enc.json" under the master key, its nonce taken from
    // the hash, so one image always gives the same file. The bytes must hash to sha256Hex.
    QCoro::Task<void> writeDecorationBlob(QString sha256Hex, QByteArray bytes);
    std::optional<QByteArray> readDecorationBlob(const QString& sha256Hex);
    bool hasDecorationBlob(const QString& sha256Hex) const { return blobs_.hasDecoration(sha256Hex); }
    // Only for an image this store's caller wrote and no note names (a failed import's).
    bool removeDecorationBlob(const QString& sha256Hex) { return blobs_.removeDecoration(sha256Hex); }
    // The SecretBox JSON of the text under the master key; StateError when locked.
    QString encryptWithMk(const QString& text) const;
    // Nothing when locked or when the text does not open.
    std::optional<QString> decryptWithMk(const QString& text) const;

    // ---- Password change and recovery key ----

    // Changes the vault password. The old password must give the master key held now; that
    // is checked before anything is written. Every key and blob under the master key is
    // wrapped or encrypted again under the new one, the index snapshots too, and the
    // recovery entry is dropped. A record in ".keyguard" lets the next opening finish a
    // change that was cut short, with the old or the new password.
    QCoro::Task<void> changeMasterPassword(QString oldPassword, QString newPassword);
    // The same from a master key obtained without the password (the recovery key); the vault
    // need not be unlocked, but the key must open its index.
    QCoro::Task<void> changeMasterPasswordWithMk(crypto::SecretKey masterKey, QString newPassword);
    // Whether the password opens this vault; never fails.
    QCoro::Task<bool> verifyVaultPassword(QString password);
    // Whether the password opens the vault in that folder; needs no open vault; never fails.
    static QCoro::Task<bool> verifyPasswordForVault(QString vaultPath, QString password);
    // Whether anything in that folder can tell a right password from a wrong one (a sealed
    // index, wrapped keys, encrypted files). A folder holding only "mk.json" takes any password,
    // and writing into it under a guessed key would lock out its real password.
    static bool passwordCanBeChecked(const QString& vaultPath);
    // Sets the hint (trimmed) in "mk.json", or removes it for nothing or blanks, and seals the file.
    QCoro::Task<void> setVaultPasswordHint(std::optional<QString> hint);
    // A new recovery key, replacing any earlier one. Its text is returned once and not kept.
    QCoro::Task<QString> setupRecoveryKey();
    // The master key behind the recovery key text, or nothing (no entry, mistyped or wrong key).
    // TypeError for a recovery entry with members of the wrong type.
    QCoro::Task<std::optional<crypto::SecretKey>> unwrapMkWithRecoveryKey(QString recoveryKeyText);
    // "mk.json" rotated on another device (its text as sync found it): checked in memory (the
    // iteration bound included), the key derived from the password must prove itself against
    // the vault's data; only then is the old file kept as ".keyguard/mk.json.pre_rotation", the
    // new one written and its key taken. False, with nothing written, otherwise.
    QCoro::Task<bool> adoptRotatedMkJson(QString mkJsonText, QString password);
    // A password change is running, or was cut short in this session (the next opening finishes it).
    bool passwordChangePending() const { return passwordChange_.pending(); }

private:
    friend struct EncryptedRepoTestAccess;

    // A lock per note file, so that writes of one note never overtake each other.
    using NoteLock = encstore::KeyedLocks::Lock;

    std::shared_ptr<EncryptedRepo> keepAlive();

    // Every file the store writes in the vault goes through these: IoError when a folder
    // on its way below the vault folder is a link.
    QCoro::Task<void> writeInside(QString path, QString text);
    QCoro::Task<void> writeInside(QString path, QByteArray bytes);
    void writeInsideSync(const QString& path, const QByteArray& bytes) const;
    // ensureDir for the store's own folders: links refused.
    void ensureOwnDir(const QString& path) const;

    // Opening (enc_store.cpp)
    // What "mk.json" holds; throws when it does not read.
    struct MkFile {
        crypto::MkKdfParams params;
        std::optional<QString> hint;
        std::optional<json::Object> recovery;
        int wrapsVersion = 1;
    };
    static MkFile parseMkFile(const json::Object& mk);
    // "mk.json" as written: compact, its members in their order.
    static QByteArray mkFileText(const MkFile& f);
    void readMkParams(const json::Object& mk);
    QCoro::Task<void> ensureUnlocked(QString prompt);
    QCoro::Task<bool> tryUnlockOnce(QString prompt);
    // Takes the master-key parameters of one copy (in memory only).
    void useMkCopy(const encstore::VaultKeyguard::MkCopy& copy);
    // Whether the key is proven by the vault's data (index, older wraps, other data, a change record).
    bool keyProven(const crypto::SecretKey& candidate) const;
    // Once the password is proven and before the first write: folders, the vault id, the
    // accepted "mk.json", and the moves of older layouts. Runs once.
    void commitProven();
    // The outcome of one unlock attempt with a candidate key.
    enum class UnlockResult { unlocked, wrongPassword };
    QCoro::Task<UnlockResult> unlockWith(crypto::SecretKey candidate);
    // The password is proven but the index does not load: the newest snapshot that loads
    // becomes the index, the damaged file kept beside it. False when no snapshot loads.
    QCoro::Task<bool> restoreIndexAtUnlock(crypto::SecretKey candidate);
    // After a restore: the note files left without a record go into the open report.
    void reportNotesWithoutRecord();
    void writeMkJson();
    QCoro::Task<void> initOrUnwrapVaultDek();

    // Older index and "mk.json" backups at the vault's top move into ".keyguard" (enc_store_migrations.cpp).
    void migrateOldBackups();

    // Paths of one note; each checks the id first.
    QString notePath(const QString& noteId, QStringView suffix) const;
    QString trashPath(const QString& noteId, QStringView suffix) const;
    QString historyDir(const QString& noteId) const;
    QCoro::Task<NoteLock> lockNote(QString noteId);

    // Index (enc_store_index.cpp; the records, file and snapshots are the IndexStore's)
    // Reloads the index file; a master key that no longer opens it locks the store (StateError).
    void loadIndex();
    void scheduleDetachedSave();
    QCoro::Task<void> runDetachedSave();
    void indexSaveEnded();
    // Started at unlock, nobody waits for it: the snapshots' reading, so the first save need not.
    QCoro::Task<void> prepareIndexSnapshots();

    // Notes (enc_store_notes.cpp)
    IndexRecord getRecord(const QString& noteId);
    QCoro::Task<crypto::SecretKey> noteDekForRead(IndexRecord record, std::optional<QString> npPassword,
                                                  std::optional<QString> npKeyB64, bool lockedWhenHasNp);
    QCoro::Task<void> verifyCurrentNotePassword(IndexRecord record, std::optional<QString> currentPassword);
    crypto::SecretKey noteDekFromMk(const IndexRecord& record, const QString& missingMkMessage) const;
    QCoro::Task<json::Object> readPrimaryJsonFromPath(QString noteId, QString path, std::optional<QString> npKeyB64,
                                                      std::optional<QString> npPassword);

    // Import batches (enc_store_import.cpp)
    QString importJournalDir() const;
    // Removes the batch's records (saving the index), then its files, then the journal.
    QCoro::Task<void> rollBackImport(QStringList ids, QString journal);
    // At opening: every batch a journal still names is rolled back.
    QCoro::Task<void> rollBackUnfinishedImports();

    // Trash (enc_store_trash.cpp)
    void requireUnlockedForChange() const;
    IndexRecord makePlaceholder(const QString& noteId, qint64 now, bool withTitle) const;
    void moveOneToTrash(const QString& noteId, qint64 now, bool reloadWhenMissing);
    void deleteNoteFiles(const QString& noteId, bool alsoNotesFolder);
    void deleteHistoryDir(const QString& noteId);

    // Keyguard (enc_store.cpp; the folder, seals and restore are the VaultKeyguard's)
    // The store's own ".keyguard" paths.
    QString snapshotsDir() const;
    QString vaultDekSealedFile() const;
    QCoro::Task<void> sealMkIfChanged();
    // After an unlock "mk.json" is proven (it gave the key that opened the vault): a missing
    // or differing sealed copy is replaced by it. Nothing while a password change is unfinished.
    QCoro::Task<void> sealProvenMk();
    void backupMkToKeyguard();

    // Password change and recovery key (enc_store_password.cpp; the change itself is the
    // PasswordChangeJournal's)
    // The unlock candidate for a password: the key the password derives, or, while a change
    // record exists, the one of its two keys that opens the index.
    QCoro::Task<crypto::SecretKey> deriveUnlockCandidate(QString password);
    // Finishes a change that the unlock found cut short; failures are logged.
    QCoro::Task<void> finishPendingPasswordChange();
    // Steps of a change that rewrite what the journal does not own.
    QCoro::Task<void> reencryptDecorationBlobsForChange(crypto::SecretKey from, crypto::SecretKey to);
    QCoro::Task<void> reencryptMasterKeyBlobsForChange(crypto::SecretKey from, crypto::SecretKey to);
    // Backs up "mk.json" and writes it with the new parameters and without the recovery entry.
    void rewriteMkJsonForChange(const crypto::MkKdfParams& newParams);
    static QCoro::Task<bool> passwordOpensVault(QString root, crypto::MkKdfParams params, QString password);

    OpenReport openReport_;

    PasswordPrompt passwordPrompt_;
    AtomicWrite atomicWrite_;
    int indexSaves_ = 0;  // running, or scheduled by the store itself
    std::optional<Completion<void>> indexSavesIdle_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    bool initStarted_ = false;
    bool proven_ = false;
    bool emptyIndexAgreed_ = false;
    // The copies of "mk.json" the opening may derive the key from, best first; one once proven.
    std::vector<encstore::VaultKeyguard::MkCopy> mkCopies_;
    int mkFallback_ = 0;
    QString root_;
    QString notesDir_;
    QString trashDir_;
    QString mkParamsJson_;

    std::optional<crypto::MkKdfParams> kdfParams_;
    // The vault's keys, lent to the collaborators below.
    encstore::MasterKeys keys_;
    encstore::IndexStore index_;
    encstore::PasswordChangeJournal passwordChange_;
    std::optional<QString> passwordHint_;
    std::optional<json::Object> recovery_;
    int wrapsVersion_ = 1;

    std::unique_ptr<encstore::VaultKeyguard> keyguard_;  // while a vault is open
    encstore::VaultBlobs blobs_;
    encstore::KeyedLocks noteLocks_;
    PrimaryWritten primaryWritten_;
    encstore::AttachmentStore attachments_;
};

// The store a service was handed by the vault session that built it: StateError (locked, "No
// vault is open") once that session let it go, or for a service built without one.
std::shared_ptr<EncryptedRepo> requireStore(const std::weak_ptr<EncryptedRepo>& store);

}  // namespace skerrow
