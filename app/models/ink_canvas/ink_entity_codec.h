#pragma once

// The ink entity blob: the stored form of one drawing, kept as an encrypted
// attachment of its note. Little-endian, a 16-byte header ("QVINK" and three
// zero bytes, u16 version 2, u16 reserved, u32 record count) followed by the
// records back to back. Records carry no length of their own, so a reader must
// know every layout; an unknown kind ends the decode.
//
// The decoder treats its input as hostile: every read is checked against the
// bytes that remain (sizes computed in 64 bits), and nothing is allocated from
// a count in the file before the bytes that count describes are known to exist.

#include "models/ink_canvas/ink_entity.h"
#include "utils/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <span>

namespace skerrow {

// A blob that cannot be read. Its text is "InkBlobFormatException: " and the reason.
class InkBlobFormatException : public FormatError {
public:
    explicit InkBlobFormatException(const QString& reason)
        : FormatError(QStringLiteral("InkBlobFormatException: ") + reason), reason_(reason) {}
    const QString& reason() const noexcept { return reason_; }

private:
    QString reason_;
};

// A record that cannot be written or read. Its text is "InkEntityCodecException: " and the reason.
class InkEntityCodecException : public FormatError {
public:
    explicit InkEntityCodecException(const QString& reason)
        : FormatError(QStringLiteral("InkEntityCodecException: ") + reason), reason_(reason) {}
    const QString& reason() const noexcept { return reason_; }

private:
    QString reason_;
};

inline constexpr int kInkBlobHeaderSize = 16;
inline constexpr quint16 kInkBlobVersion = 2;

// The whole blob, in one buffer of exactly its size. InkEntityCodecException for a font
// family longer than 255 UTF-8 bytes, StateError for a stroke with a UI-only tool.
QByteArray encodeEntityBlob(const QList<InkEntity>& entities);
// The entities in stored order, all or nothing; InkBlobFormatException for damaged bytes.
// A font family of malformed UTF-8 reads with U+FFFD and is cut to what a blob can hold.
QList<InkEntity> decodeEntityBlob(QByteArrayView bytes);
// Only the strokes of the blob, in stored order.
QList<InkStroke> decodeStrokeBlob(QByteArrayView bytes);

// Size of the records of the entities, without the header.
qint64 encodedEntitiesSize(const QList<InkEntity>& entities);
// Writes the records from offset on; the offset after the last one. The view must hold them.
qsizetype encodeEntities(std::span<char> view, qsizetype offset, const QList<InkEntity>& entities);

struct DecodedEntities {
    QList<InkEntity> entities;
    qsizetype end = 0;  // offset after the last record
};
// Reads count records from offset on. Errors are InkEntityCodecException.
DecodedEntities decodeEntities(QByteArrayView bytes, quint32 count, qsizetype offset);

}  // namespace skerrow
