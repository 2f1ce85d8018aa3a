#pragma once

// The keyguard of one vault folder: the folder ".keyguard" and the vault id,
// and a sealed copy of "mk.json" with its fingerprint in ".keyguard" and in
// the credential store. At every opening both copies are read; the password
// decides between them (the copy whose parameters derive the key that opens
// the vault's data wins), and only then is anything written. The vault store
// owns one while a vault is open.

#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::encstore {

class VaultKeyguard {
public:
    // Throws when the object is no usable "mk.json" (nothing is written then); else the text the
    // store writes for it, to tell a copy as written from one changed in place.
    using MkValidator = std::function<QByteArray(const json::Object& mk)>;

    // One copy of the master-key parameters: "mk.json" or its sealed copy.
    struct MkCopy {
        enum class Source { mkJson, sealed };
        Source source = Source::mkJson;
        QByteArray bytes;
        json::Object object;
        QString fingerprint;
        bool asWritten = false;  // the bytes are the store's own text for what they hold
    };
    // What the opening may derive the key from, best first: the file the fingerprints vouch
    // for, then the other one when its parameters differ. Read only; nothing is written.
    struct MkChoices {
        std::vector<MkCopy> copies;
        // The copy to fall back on when no copy's key is proven ("mk.json" when it reads).
        int fallback = 0;
    };

    // Folders and files of the vault at root; nothing is touched yet.
    explicit VaultKeyguard(QString root);

    // Reads the vault id, or makes it from "mk.json" when there is none or it is damaged
    // (not UTF-8, empty, control characters). Writes nothing: a linked keyguard folder is
    // refused, a missing one is made by prepare.
    void open();
    // Once the password is proven: makes ".keyguard" and "index_snapshots" (links refused)
    // and writes a new or rebuilt vault id, taken from the accepted "mk.json".
    void prepare(const QString& acceptedFingerprint);
    // Writes a rebuilt vault id (part of prepare).
    void commitVaultId();

    QString dir() const { return dir_; }
    QString snapshotsDir() const { return dir_ + QStringLiteral("/index_snapshots"); }
    QString vaultDekSealedFile() const { return dir_ + QStringLiteral("/vault.dek.sealed"); }
    QString vaultId() const { return vaultId_; }
    // "mk.json" was put back from its sealed copy during this opening.
    bool mkRestored() const { return mkRestored_; }
    // File name of the "mk.json" that the sealed copy replaced, kept beside it.
    QString replacedMkKeptAs() const { return replacedMkKeptAs_; }

    // Reads "mk.json", its sealed copy and the fingerprints (credential store, then
    // "mk.fingerprint"), which tell which of the two changed. Logs what differs; writes nothing.
    QCoro::Task<MkChoices> assessMk(MkValidator validate);
    // The proven copy is accepted: a sealed copy that differs from "mk.json" replaces it,
    // the replaced file kept as "mk.json.replaced-<stamp>". Failures are logged.
    void accept(const MkCopy& copy);
    // Seals "mk.json" when its fingerprint differs from the last one sealed or accepted.
    QCoro::Task<void> sealMkIfChanged();
    // Seals "mk.json" when the sealed copy is missing or differs (the password proved the file);
    // a differing sealed copy is kept as "mk.sealed.replaced-<stamp>".
    QCoro::Task<void> sealIfUnsealedOrDiffering();
    // A time-stamped copy of "mk.json" before it is rewritten; failures logged.
    void backupMk();

    // The id in a "vault_id" file, or nothing when it is damaged.
    static std::optional<QString> readVaultId(const QString& path);

private:
    QString fingerprintOfMk() const;
    void writeInside(const QString& path, const QByteArray& bytes) const;
    // Renames the file to "<name>.replaced-<stamp>" beside it; its new name, or empty when it is missing.
    QString keepAside(const QString& path) const;

    QString root_;
    QString mkJson_;
    QString dir_;
    QString sealedFile_;
    QString fingerprintFile_;
    QString vaultIdFile_;
    QString vaultId_;
    bool vaultIdNeedsWrite_ = false;
    bool mkRestored_ = false;
    bool keychainHasFingerprint_ = false;
    QString replacedMkKeptAs_;
    // The "mk.json" the password did not prove, left in place when the sealed copy could not
    // be put back: never sealed.
    QString unprovenFingerprint_;
    // The fingerprint of "mk.json" accepted at opening or sealed since; empty at first.
    QString lastSealedFingerprint_;
};

}  // namespace skerrow::encstore
