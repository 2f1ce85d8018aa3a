#pragma once

// The index file and its snapshots read from their UTF-8 bytes: no UTF-16 copy of a sealed
// text or of its plain JSON (an index of 50,000 notes is tens of megabytes, and its UTF-16
// copies were most of what opening a vault or proving its snapshots held at its peak).

#include "services/store/enc_store_index_file.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace skerrow::encstore {

// What indexContentFromJson reads, from the plain JSON's bytes. keepRecords false: every
// record is read and checked, none kept (the records stay empty); newestUpdated, when given,
// becomes the newest "updated" of the records read.
IndexContent indexContentFromJsonUtf8(QByteArray plain, const QString& what, bool keepRecords = true,
                                      qint64* newestUpdated = nullptr);

// Whether the bytes have the SecretBox shape (as looksLikeSecretBoxJson on their text).
bool bytesLookLikeSecretBoxJson(const QByteArray& bytes);

// A sealed index opened from the file's bytes: nothing when the bytes are no SecretBox text;
// keyRefused when the key does not open them. The reader's error when the opened text does
// not load.
struct SealedIndexLoad {
    bool keyRefused = false;
    IndexContent content;
};
std::optional<SealedIndexLoad> loadSealedIndexBytes(QByteArray bytes, const crypto::SecretKey& key);

// Whether the key opens the sealed index's bytes (its MAC checks): the proof of a password,
// which reads none of the records (at 50,000 notes their reading was most of the check).
bool sealedIndexBytesOpen(QByteArray bytes, const crypto::SecretKey& key);

// What proveSnapshot proves, from the file's bytes and keeping no records.
std::optional<SnapshotProof> proveSnapshotBytes(QByteArray bytes, const std::vector<const crypto::SecretKey*>& keys);
// The same proof read from the file a slice at a time when it has the sealed form the store
// writes (at 50,000 notes the sealed file, its ciphertext and its plain text were 60 MB whole).
std::optional<SnapshotProof> proveSnapshotFile(const QString& path, const std::vector<const crypto::SecretKey*>& keys);

}  // namespace skerrow::encstore
