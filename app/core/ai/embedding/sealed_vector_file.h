#pragma once

// The embedding index on disk. The plain image ("SEVB", little-endian):
//   "SEVB" | version u16 = 1 | dims u16 | count u32 | count x (id in 36 zero-padded
//   UTF-8 bytes | dims float32)
// and the sealed file that holds it, one AES-256-GCM message under the key of
// vault blobs:
//   "SEVE" | version u16 = 1 | u16 0 | nonce (12) | ciphertext | tag (16)
// whose first 8 bytes are the additional data, so a changed header fails the tag.
//
// Everything read here is outside input: sizes are checked in 64-bit arithmetic
// against the bytes at hand before anything is allocated.

#include "core/ai/embedding/vector_math.h"

#include <QByteArray>
#include <QString>

namespace skerrow::emb {

inline constexpr int kIdFieldBytes = 36;
inline constexpr int kHeaderBytes = 12;
inline constexpr int kMaxDims = 0xFFFF;

// Whether an id fits the 36-byte field whole (an id that does not is never written).
bool fitsIdField(const QString& id);

// The plain image of a snapshot's rows. ArgumentError for an id that does not fit,
// zero dims with rows, or more than 65535 dims.
QByteArray encodeImage(const Snapshot& s);
// FormatError naming what is wrong: too small, magic, version, dims 0 with entries,
// truncated, an id that is not strict UTF-8 or breaks the note id rule. Surplus bytes
// after the last entry are ignored.
// Duplicate ids: the last row wins. The norms are filled.
Snapshot decodeImage(const QByteArray& bytes);

// Seals with a fresh random nonce; ArgumentError unless the key has 32 bytes.
QByteArray sealImage(const QByteArray& key, const QByteArray& plain);
// FormatError for a short file, another magic or version; AuthenticationError when the key
// or any byte does not fit.
QByteArray openSealed(const QByteArray& key, const QByteArray& sealed);

}  // namespace skerrow::emb
