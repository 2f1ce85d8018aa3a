#include "core/ai/embedding/sealed_vector_file.h"

#include "models/note_id.h"
#include "platform/libcrypto.h"
#include "utils/errors.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <bit>

#include <cstring>
#include <memory>

namespace skerrow::emb {

namespace {

constexpr char kPlainMagic[4] = {'S', 'E', 'V', 'B'};
constexpr char kSealedMagic[4] = {'S', 'E', 'V', 'E'};
constexpr int kAadBytes = 8;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyBytes = 32;

quint16 u16At(const QByteArray& b, qsizetype at) {
    return quint16(quint8(b[at])) | quint16(quint16(quint8(b[at + 1])) << 8);
}
quint32 u32At(const QByteArray& b, qsizetype at) { return quint32(u16At(b, at)) | (quint32(u16At(b, at + 2)) << 16); }
void putU16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void putU32(QByteArray& b, quint32 v) {
    putU16(b, quint16(v & 0xFFFF));
    putU16(b, quint16(v >> 16));
}

const unsigned char* uc(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* uc(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { libcrypto().EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Ctx gcm(const QByteArray& key, const unsigned char* nonce, bool encrypt) {
    if (key.size() != kKeyBytes) throw ArgumentError(QStringLiteral("index key must be 32 bytes"));
    const LibCrypto& c = libcrypto();
    Ctx ctx(c.EVP_CIPHER_CTX_new());
    if (!ctx || c.EVP_CipherInit_ex(ctx.get(), c.EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
        c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        c.EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, uc(key), nonce, -1) != 1)
        throw StateError(QStringLiteral("AES-256-GCM setup failed"));
    return ctx;
}

bool update(EVP_CIPHER_CTX* ctx, const unsigned char* in, qsizetype n, unsigned char* out) {
    constexpr qsizetype kSlice = 1 << 30;
    for (qsizetype pos = 0; pos < n; pos += kSlice) {
        const int len = int(std::min(kSlice, n - pos));
        int written = 0;
        if (libcrypto().EVP_CipherUpdate(ctx, out ? out + pos : nullptr, &written, in + pos, len) != 1 ||
            (out && written != len))
            return false;
    }
    return true;
}

QByteArray aad() {
    QByteArray h(kSealedMagic, 4);
    putU16(h, 1);
    putU16(h, 0);
    return h;
}

}  // namespace

bool fitsIdField(const QString& id) { return !id.isEmpty() && id.toUtf8().size() <= kIdFieldBytes; }

QByteArray encodeImage(const Snapshot& s) {
    const qsizetype dims = s.dims;
    if (dims > kMaxDims) throw ArgumentError(QStringLiteral("%1 dims do not fit the index").arg(dims));
    if (s.rows() > 0 && dims == 0) throw ArgumentError(QStringLiteral("empty vectors"));
    const qsizetype entry = kIdFieldBytes + 4 * dims;
    QByteArray out;
    out.reserve(kHeaderBytes + entry * s.rows());
    out.append(kPlainMagic, 4);
    putU16(out, 1);
    putU16(out, quint16(s.rows() > 0 ? dims : 0));
    putU32(out, quint32(s.rows()));
    // Floats are stored little-endian, the byte order of every platform built for.
    static_assert(std::endian::native == std::endian::little);
    for (int r = 0; r < s.rows(); ++r) {
        const QByteArray id = s.ids[r].toUtf8();
        if (!fitsIdField(s.ids[r]))
            throw ArgumentError(QStringLiteral("id does not fit the index: %1").arg(printableNoteId(s.ids[r])));
        out.append(id);
        out.append(QByteArray(kIdFieldBytes - id.size(), '\0'));
        out.append(reinterpret_cast<const char*>(s.matrix.data() + size_t(r) * size_t(dims)), qsizetype(4 * dims));
    }
    return out;
}

Snapshot decodeImage(const QByteArray& bytes) {
    if (bytes.size() < kHeaderBytes) throw FormatError(QStringLiteral("index too small (%1 bytes)").arg(bytes.size()));
    if (std::memcmp(bytes.constData(), kPlainMagic, 4) != 0)
        throw FormatError(QStringLiteral("invalid magic \"%1\"").arg(QString::fromLatin1(bytes.left(4))));
    const quint16 version = u16At(bytes, 4);
    if (version != 1) throw FormatError(QStringLiteral("unsupported version %1").arg(version));
    const quint64 dims = u16At(bytes, 6);
    const quint64 count = u32At(bytes, 8);
    if (dims == 0 && count > 0) throw FormatError(QStringLiteral("dims 0 with %1 entries").arg(count));
    const quint64 entry = kIdFieldBytes + 4 * dims;
    const quint64 needed = kHeaderBytes + count * entry;  // below 2^51: no overflow
    if (quint64(bytes.size()) < needed)
        throw FormatError(QStringLiteral("truncated file (%1 < %2)").arg(bytes.size()).arg(needed));
    Snapshot s;
    s.dims = int(dims);
    QHash<QString, int> rowOf;
    s.ids.reserve(qsizetype(count));
    s.matrix.resize(size_t(count * dims));
    const char* p = bytes.constData() + kHeaderBytes;
    int rows = 0;
    for (quint64 i = 0; i < count; ++i, p += entry) {
        const qsizetype len = qsizetype(::strnlen(p, kIdFieldBytes));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString id = utf8.decode(QByteArrayView(p, len));
        if (utf8.hasError()) throw FormatError(QStringLiteral("entry %1: id is not UTF-8").arg(i));
        if (!isSafeNoteId(id))
            throw FormatError(QStringLiteral("entry %1: not a note id: %2").arg(i).arg(printableNoteId(id)));
        auto it = rowOf.constFind(id);
        int row = rows;
        if (it == rowOf.cend()) {
            rowOf.insert(id, rows);
            s.ids.append(std::move(id));
            ++rows;
        } else {
            row = *it;
        }
        std::memcpy(s.matrix.data() + size_t(row) * dims, p + kIdFieldBytes, size_t(4 * dims));
    }
    s.matrix.resize(size_t(rows) * dims);
    computeNorms(s);
    return s;
}

QByteArray sealImage(const QByteArray& key, const QByteArray& plain) {
    const QByteArray header = aad();
    QByteArray out(kAadBytes + kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    std::memcpy(out.data(), header.constData(), kAadBytes);
    unsigned char* nonce = uc(out) + kAadBytes;
    if (libcrypto().RAND_bytes(nonce, kNonceBytes) != 1) throw StateError(QStringLiteral("no random bytes"));
    Ctx ctx = gcm(key, nonce, true);
    unsigned char* ct = nonce + kNonceBytes;
    int fin = 0;
    unsigned char scratch[16];
    if (!update(ctx.get(), uc(header), kAadBytes, nullptr) || !update(ctx.get(), uc(plain), plain.size(), ct) ||
        libcrypto().EVP_EncryptFinal_ex(ctx.get(), scratch, &fin) != 1 ||
        libcrypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, ct + plain.size()) != 1)
        throw StateError(QStringLiteral("AES-256-GCM encryption failed"));
    return out;
}

QByteArray openSealed(const QByteArray& key, const QByteArray& sealed) {
    if (sealed.size() < kAadBytes + kNonceBytes + kTagBytes)
        throw FormatError(QStringLiteral("sealed index too small (%1 bytes)").arg(sealed.size()));
    if (std::memcmp(sealed.constData(), kSealedMagic, 4) != 0) throw FormatError(QStringLiteral("not a sealed index"));
    if (u16At(sealed, 4) != 1 || u16At(sealed, 6) != 0)
        throw FormatError(QStringLiteral("unsupported sealed index version %1").arg(u16At(sealed, 4)));
    const unsigned char* nonce = uc(sealed) + kAadBytes;
    const unsigned char* ct = nonce + kNonceBytes;
    const qsizetype ctLen = sealed.size() - kAadBytes - kNonceBytes - kTagBytes;
    Ctx ctx = gcm(key, nonce, false);
    QByteArray plain(ctLen, Qt::Uninitialized);
    QByteArray tag = sealed.right(kTagBytes);
    int fin = 0;
    unsigned char scratch[16];
    if (!update(ctx.get(), uc(sealed), kAadBytes, nullptr) || !update(ctx.get(), ct, ctLen, uc(plain)) ||
        libcrypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        libcrypto().EVP_DecryptFinal_ex(ctx.get(), scratch, &fin) != 1)
        throw AuthenticationError(QStringLiteral("sealed index does not open: wrong key or damaged"));
    return plain;
}

}  // namespace skerrow::emb
