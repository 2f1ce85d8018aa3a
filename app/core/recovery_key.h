#pragma once

// Recovery keys: 32 random bytes that give the master key back without the
// vault password. The user writes them down as text: the bytes and a 4-byte
// checksum in Base58, cut into groups of five characters joined by "-".

#include <QByteArray>
#include <QString>
#include <optional>

namespace skerrow {

class RecoveryKey {
public:
    RecoveryKey() = delete;

    static constexpr int kKeyBytes = 32;
    static constexpr int kChecksumBytes = 4;

    // 32 bytes from the secure random source.
    static QByteArray generate();
    // The text the user writes down, e.g. "3xK9a-Qw2Lm-...".
    static QString encode(const QByteArray& keyBytes);
    // The key bytes, or nothing when the text is not a recovery key (bad
    // character, too short, wrong checksum). "-" and white space are ignored
    // anywhere. The length of the bytes is not checked here.
    static std::optional<QByteArray> decode(const QString& text);
    static bool isValid(const QString& text);

private:
    friend struct RecoveryKeyTestAccess;

    static QByteArray doubleSha256(const QByteArray& bytes);
    static QString base58Encode(const QByteArray& bytes);
    // Nothing for a character outside the alphabet.
    static std::optional<QByteArray> base58Decode(const QString& text);
    static QString group(const QString& text);
};

}  // namespace skerrow
