#include "core/recovery_key.h"

#include "platform/libcrypto.h"
#include "utils/encoding.h"
#include "utils/errors.h"

#include <QStringList>
#include <vector>

namespace skerrow {

namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr int kGroupSize = 5;

int digitOf(QChar c) {
    if (c.unicode() > 127) return -1;
    for (int i = 0; i < 58; ++i)
        if (kAlphabet[i] == char(c.unicode())) return i;
    return -1;
}

}  // namespace

QByteArray RecoveryKey::generate() {
    // The cryptography library's generator directly: this layer sits below the vault services.
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (libcrypto().RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1)
        throw StateError(QStringLiteral("RAND_bytes failed"));
    return key;
}

QByteArray RecoveryKey::doubleSha256(const QByteArray& bytes) { return sha256(sha256(bytes)); }

QString RecoveryKey::base58Encode(const QByteArray& bytes) {
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes.at(zeros) == 0) ++zeros;
    // Base-58 digits of the number, least significant first.
    std::vector<unsigned char> digits;
    digits.reserve(std::size_t(bytes.size()) * 138 / 100 + 1);
    for (qsizetype i = zeros; i < bytes.size(); ++i) {
        unsigned carry = static_cast<unsigned char>(bytes.at(i));
        for (unsigned char& d : digits) {
            carry += unsigned(d) << 8;
            d = static_cast<unsigned char>(carry % 58);
            carry /= 58;
        }
        while (carry > 0) {
            digits.push_back(static_cast<unsigned char>(carry % 58));
            carry /= 58;
        }
    }
    QString out(zeros, QLatin1Char('1'));
    out.reserve(zeros + qsizetype(digits.size()));
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(QLatin1Char(kAlphabet[*it]));
    return out;
}

std::optional<QByteArray> RecoveryKey::base58Decode(const QString& text) {
    qsizetype ones = 0;
    while (ones < text.size() && text.at(ones) == QLatin1Char('1')) ++ones;
    // Bytes of the number, least significant first.
    std::vector<unsigned char> bytes;
    for (qsizetype i = ones; i < text.size(); ++i) {
        const int digit = digitOf(text.at(i));
        if (digit < 0) return std::nullopt;
        unsigned carry = unsigned(digit);
        for (unsigned char& b : bytes) {
            carry += unsigned(b) * 58;
            b = static_cast<unsigned char>(carry & 0xff);
            carry >>= 8;
        }
        while (carry > 0) {
            bytes.push_back(static_cast<unsigned char>(carry & 0xff));
            carry >>= 8;
        }
    }
    QByteArray out(ones, '\0');
    out.reserve(ones + qsizetype(bytes.size()));
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) out.push_back(char(*it));
    return out;
}

QString RecoveryKey::group(const QString& text) {
    QStringList groups;
    for (qsizetype i = 0; i < text.size(); i += kGroupSize) groups.push_back(text.mid(i, kGroupSize));
    return groups.join(QLatin1Char('-'));
}

QString RecoveryKey::encode(const QByteArray& keyBytes) {
    const QByteArray payload = keyBytes + doubleSha256(keyBytes).left(kChecksumBytes);
    return group(base58Encode(payload));
}

std::optional<QByteArray> RecoveryKey::decode(const QString& text) {
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char('-') && !c.isSpace()) compact.push_back(c);
    if (compact.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> payload = base58Decode(compact);
    if (!payload || payload->size() <= kChecksumBytes) return std::nullopt;
    const QByteArray body = payload->left(payload->size() - kChecksumBytes);
    if (payload->right(kChecksumBytes) != doubleSha256(body).left(kChecksumBytes)) return std::nullopt;
    return body;
}

bool RecoveryKey::isValid(const QString& text) { return decode(text).has_value(); }

}  // namespace skerrow
