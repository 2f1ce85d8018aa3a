#pragma once

#include <QByteArray>
#include <QString>

namespace skerrow {

// SHA-256 as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray& bytes);
QString sha256HexOfText(const QString& text);  // of the text's UTF-8 bytes
QByteArray sha256(const QByteArray& bytes);
// The text's UTF-8 bytes, as toUtf8 gives them; a text of ASCII alone (a sealed note, a JSON
// text without other characters) takes its length, where toUtf8 holds three bytes a character.
QByteArray utf8Bytes(const QString& text);

// A fresh UUID version 4 in its lower-case 36-character form.
QString uuidV4();

// UTF-8 decoding that refuses malformed sequences (FormatError).
QString decodeUtf8Strict(const QByteArray& bytes);

// Base64 of RFC 4648 with the standard alphabet and "=" padding.
QString base64Encode(const QByteArray& bytes);
QString base64UrlEncode(const QByteArray& bytes);  // URL-safe alphabet, padded
// Decodes the standard or the URL-safe alphabet; the padding must be correct
// (length a multiple of four). FormatError otherwise.
QByteArray base64Decode(QStringView text);
QByteArray base64Decode(const QByteArray& ascii);

}  // namespace skerrow
