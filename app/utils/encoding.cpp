#include "utils/encoding.h"

#include "utils/errors.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QUuid>
#include <algorithm>

namespace skerrow {

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

QString sha256Hex(const QByteArray& bytes) { return QString::fromLatin1(sha256(bytes).toHex()); }

QString sha256HexOfText(const QString& text) {
    // In slices: a long text is hashed without a UTF-8 copy of it whole (up to three bytes a
    // character). A slice never ends inside a surrogate pair, so each encodes as the whole would.
    constexpr qsizetype kSlice = 1 << 16;
    if (text.size() <= kSlice) return sha256Hex(text.toUtf8());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(kSlice, text.size() - at);
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate() && text.at(at + n).isLowSurrogate()) ++n;
        hash.addData(QStringView(text).mid(at, n).toUtf8());
        at += n;
    }
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray utf8Bytes(const QString& text) {
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? text.toLatin1() : text.toUtf8();
}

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

// Sextet value of each byte in either alphabet; -1 for anything else.
struct SextetTable {
    signed char value[256];
    constexpr SextetTable() : value{} {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 26; ++i) {
            value['A' + i] = static_cast<signed char>(i);
            value['a' + i] = static_cast<signed char>(26 + i);
        }
        for (int i = 0; i < 10; ++i) value['0' + i] = static_cast<signed char>(52 + i);
        value['+'] = value['-'] = 62;
        value['/'] = value['_'] = 63;
    }
};
constexpr SextetTable kSextets;

}  // namespace

QByteArray base64Decode(const QByteArray& in) {
    const qsizetype n = in.size();
    if (n % 4 != 0) throw FormatError(QStringLiteral("Invalid Base64 length"));
    qsizetype pad = 0;
    if (n > 0 && in[n - 1] == '=') pad = (n > 1 && in[n - 2] == '=') ? 2 : 1;
    QByteArray out(n / 4 * 3 - pad, Qt::Uninitialized);
    const auto* src = reinterpret_cast<const unsigned char*>(in.constData());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const qsizetype full = pad ? n - 4 : n;  // groups without padding
    for (qsizetype i = 0; i < full; i += 4) {
        const int a = kSextets.value[src[i]], b = kSextets.value[src[i + 1]];
        const int c = kSextets.value[src[i + 2]], d = kSextets.value[src[i + 3]];
        if ((a | b | c | d) < 0) throw FormatError(QStringLiteral("Invalid Base64 character"));
        const quint32 triple = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *dst++ = static_cast<unsigned char>(triple >> 16);
        *dst++ = static_cast<unsigned char>(triple >> 8);
        *dst++ = static_cast<unsigned char>(triple);
    }
    if (pad) {
        const unsigned char* g = src + n - 4;
        const int a = kSextets.value[g[0]], b = kSextets.value[g[1]];
        const int c = pad == 2 ? 0 : kSextets.value[g[2]];
        if ((a | b | c) < 0) throw FormatError(QStringLiteral("Invalid Base64 character"));
        const quint32 triple = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *dst++ = static_cast<unsigned char>(triple >> 16);
        if (pad == 1) *dst++ = static_cast<unsigned char>(triple >> 8);
    }
    return out;
}

QByteArray base64Decode(QStringView text) {
    for (QChar c : text)
        if (c.unicode() > 0x7f) throw FormatError(QStringLiteral("Invalid Base64 character"));
    return base64Decode(text.toLatin1());
}

}  // namespace skerrow
