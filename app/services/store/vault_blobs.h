#pragma once

// Vault blobs of an open vault: named payloads "<key>.enc.json" under the
// vault DEK (older ones under the master key), decoration images in
// "decoration_blobs" under the master key with a nonce taken from their
// content hash, and texts under the master key. Also the opening's steps that
// bring older blob forms up to date, with their marker
// ".keyguard/migrations.json".
//
// A decoration blob's nonce is a function of its name, so the name must be
// the hash of what is encrypted: otherwise two different images could share
// one nonce under one key. Every write and re-encryption checks that.
//
// The vault store owns one and lends it the vault's keys; every blob is
// written through the store's write callbacks.

#include "services/store/crypto_core.h"
#include "services/store/master_keys.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::encstore {

class VaultBlobs {
public:
    using Write = std::function<QCoro::Task<void>(QString path, QString text)>;
    using WriteNow = std::function<void(const QString& path, const QByteArray& bytes)>;

    VaultBlobs(const MasterKeys& keys, Write write, WriteNow writeNow);
    VaultBlobs(const VaultBlobs&) = delete;
    VaultBlobs& operator=(const VaultBlobs&) = delete;

    // The vault folder and its ".keyguard"; nothing is touched yet.
    void open(QString root, QString keyguardDir);

    // A key is refused when it is empty, contains "..", ":", a back slash, NUL or another
    // control character, or begins with "/".
    static bool isUnsafeKey(const QString& key);
    static bool isDecorationHash(QStringView h);  // 64 lower-case hex digits

    // See EncryptedRepo::readVaultBlob and the functions beside it.
    std::optional<QByteArray> read(const QString& key);
    // The same, with the file read and the decryption under the vault DEK on a worker.
    QCoro::Task<std::optional<QByteArray>> readLarge(QString key);
    // A large payload is encrypted on a worker.
    QCoro::Task<void> write(QString key, QByteArray bytes);
    QCoro::Task<void> writeDecoration(QString sha256Hex, QByteArray bytes);
    std::optional<QByteArray> readDecoration(const QString& sha256Hex);
    bool hasDecoration(const QString& sha256Hex) const;
    // Takes out a decoration file (a failed import's own); false when none was there.
    bool removeDecoration(const QString& sha256Hex);
    QString encryptWithMk(const QString& text) const;
    std::optional<QString> decryptWithMk(const QString& text) const;

    // ---- a password change ----

    struct DecorationReencryptReport {
        int reencrypted = 0;
        int alreadyUnderTarget = 0;
        int skipped = 0;  // opened by neither key, content not matching its name, or a failed write (all logged)
    };
    // Re-encrypts every decoration blob that opens under `from` and whose content hashes to
    // its name under `to`; files already under `to` stay. Safe to run again after a crash.
    QCoro::Task<DecorationReencryptReport> reencryptDecorations(crypto::SecretKey from, crypto::SecretKey to);
    // The same for vault blobs outside "decoration_blobs" that are under `from` (written when
    // the vault had no vault DEK); the number rewritten.
    QCoro::Task<int> reencryptMasterKeyBlobs(crypto::SecretKey from, crypto::SecretKey to);

    // ---- older forms, brought up to date at opening ----

    // Plain derived files become vault blobs (marker "derived_encryption_v1").
    QCoro::Task<void> migrateDerivedPlaintext();
    // Derived blobs under the master key move to the vault DEK (marker "derived_encryption_v2").
    QCoro::Task<void> migrateV1ToV2();
    // Decoration blobs under the vault DEK move to the master key.
    QCoro::Task<void> migrateDecorationsToMk();

private:
    QString pathOf(const QString& key) const;
    QString decorationsDir() const;
    json::Object readMigrationMarker() const;
    void writeMigrationMarker(const json::Object& marker) const;

    const MasterKeys& keys_;
    Write write_;
    WriteNow writeNow_;
    QString root_;
    QString keyguardDir_;
    bool fallbackLogged_ = false;
};

}  // namespace skerrow::encstore
