#include "utils/encoding.h"

#include "utils/errors.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUuid>

namespace skerrow {

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QString sha256Hex(const QByteArray& bytes) { return QString::fromLatin1(sha256(bytes).toHex()); }

QString sha256HexOfText(const QString& text) { return sha256Hex(text.toUtf8()); }

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw FormatError(QStringLiteral("Invalid UTF-8 data"));
    return text;
}

QString base64Encode(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QString base64UrlEncode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

QByteArray base64Decode(const QByteArray& in) {
    const qsizetype n = in.size();
    if (n % 4 != 0) throw FormatError(QStringLiteral("Invalid Base64 length"));
    qsizetype pad = 0;
    if (n > 0 && in[n - 1] == '=') pad = (n > 1 && in[n - 2] == '=') ? 2 : 1;
    QByteArray out;
    out.reserve(n / 4 * 3);
    for (qsizetype i = 0; i < n; i += 4) {
        const bool last = i + 4 == n;
        int v[4];
        for (int k = 0; k < 4; ++k) {
            const char c = in[i + k];
            if (last && c == '=' && k >= 4 - pad) {
                v[k] = 0;
                continue;
            }
            v[k] = sextet(c);
            if (v[k] < 0) throw FormatError(QStringLiteral("Invalid Base64 character"));
        }
        const quint32 triple = quint32(v[0]) << 18 | quint32(v[1]) << 12 | quint32(v[2]) << 6 | quint32(v[3]);
        out.append(char(triple >> 16));
        if (!(last && pad == 2)) out.append(char((triple >> 8) & 0xff));
        if (!(last && pad >= 1)) out.append(char(triple & 0xff));
    }
    return out;
}

QByteArray base64Decode(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0x7f) throw FormatError(QStringLiteral("Invalid Base64 character"));
    return base64Decode(text.toLatin1());
}

}  // namespace skerrow
