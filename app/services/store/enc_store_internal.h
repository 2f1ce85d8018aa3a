#pragma once

// Helpers shared by the store's source files: message texts, file names and
// small file-system steps. Not for use outside the store.

#include "config/s.h"
#include "services/store/crypto_core.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace skerrow::encstore {

inline const QString kLogEncStore = QStringLiteral("EncStore");
inline const QString kLogKeyguard = QStringLiteral("Keyguard");
inline const QString kLogRepo = QStringLiteral("EncryptedRepo");

inline const QString kJsonEnc = QStringLiteral(".json.enc");
inline const QString kMdEnc = QStringLiteral(".md.enc");
inline const QString kMd = QStringLiteral(".md");
// The three forms of a note's own file, in the order every operation visits them.
inline const QString kNoteSuffixes[3] = {kJsonEnc, kMdEnc, kMd};

// Bodies larger than this are encrypted and decrypted on a background worker.
inline constexpr qsizetype kWorkerThresholdChars = 5120;
inline constexpr qint64 kNotePasswordIterations = 200000;
inline constexpr qint64 kSnapshotMaxAgeMs = 2592000LL * 1000;
inline constexpr int kSnapshotsKept = 10;
// The newest snapshots that the vault's key opens stay whatever their age.
inline constexpr int kSnapshotsAlwaysKept = 3;

// The store's refusals carry a code; their messages are fixed English details, and
// the user reads the code's text in the current language.
inline StateError vaultNotUnlocked() {
    return StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked"));
}
inline StateError modificationsProhibited() {
    return StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: modifications prohibited"));
}
inline StateError writeProhibited() {
    return StateError(ErrorCode::locked, QStringLiteral("Vault not unlocked: write prohibited"));
}
inline StateError missingRecord(const QString& id) {
    return StateError(ErrorCode::notFound, QStringLiteral("Index missing record for id=") + id);
}
inline StateError notePasswordRequired() {
    return StateError(ErrorCode::notePasswordRequired, QStringLiteral("Note password required"));
}
inline StateError badNotePassword() { return StateError(ErrorCode::wrongNotePassword, QStringLiteral("NP_BAD_PASSWORD")); }
inline StateError keyChangedMeanwhile() {
    return StateError(ErrorCode::conflict,
                      QStringLiteral("The master key changed during the operation; nothing was changed"));
}

// Local time as yyyyMMdd-HHmmss (the year as it is, every other part two digits).
QString localStamp(qint64 ms);

bool fileExists(const QString& path);       // a regular file (or a link to one)
// Moves by rename, replacing the target; IoError when it fails.
void renameReplacing(const QString& from, const QString& to);
// Removes a file; IoError when it exists and cannot be removed.
void removeFile(const QString& path);
// Copies a file's bytes to a new file through an atomic replacement.
void copyFileAtomic(const QString& from, const QString& to);
QString readText(const QString& path);  // strict UTF-8
// Overwrites the bytes (key material) before they are freed.
void wipe(QByteArray& bytes);

using fileio::DirEntry;
using fileio::listDirNoFollow;

// Salt and count of a note password's wrap; StateError when either is missing.
crypto::MkKdfParams notePasswordParams(const json::Object& np);

}  // namespace skerrow::encstore
