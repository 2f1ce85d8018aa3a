// Recovery key text: Base58 with a double-SHA-256 checksum, in groups of five.

#include "core/recovery_key.h"

#include "utils/encoding.h"

#include <gtest/gtest.h>
#include <QRegularExpression>

namespace skerrow {

struct RecoveryKeyTestAccess {
    static QString base58Encode(const QByteArray& b) { return RecoveryKey::base58Encode(b); }
    static std::optional<QByteArray> base58Decode(const QString& t) { return RecoveryKey::base58Decode(t); }
    static QString group(const QString& t) { return RecoveryKey::group(t); }
    static QByteArray doubleSha256(const QByteArray& b) { return RecoveryKey::doubleSha256(b); }
};

namespace {

using Access = RecoveryKeyTestAccess;

QByteArray counting32() {
    QByteArray b;
    for (int i = 0; i < 32; ++i) b.push_back(char(i));
    return b;
}

QString compact(QString text) { return text.remove(QLatin1Char('-')); }

TEST(RecoveryKeyTest, Base58MatchesKnownVectorsBothWays) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {QByteArray(), QString()},
        {QByteArray("Hello World!"), QStringLiteral("2NEpo7TZRRrLZSi2U")},
        {QByteArray::fromHex("0000287fb4cd"), QStringLiteral("11233QC4")},  // one "1" per leading zero byte
        {QByteArray::fromHex("01"), QStringLiteral("2")},
        {QByteArray::fromHex("00"), QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Access::base58Encode(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(Access::base58Decode(c.text), c.bytes) << c.text.toStdString();
    }
}

TEST(RecoveryKeyTest, Base58DecoderRefusesCharactersOutsideTheAlphabet) {
    for (const char* text : {"0", "O", "I", "l", "2NEpo7TZ+RRrLZSi2U", "é"})
        EXPECT_FALSE(Access::base58Decode(QString::fromUtf8(text)).has_value()) << text;
}

TEST(RecoveryKeyTest, GroupsOfFiveWithTheRemainderLast) {
    EXPECT_EQ(Access::group(QStringLiteral("abcde")), QStringLiteral("abcde"));
    EXPECT_EQ(Access::group(QStringLiteral("abcdefg")), QStringLiteral("abcde-fg"));
    EXPECT_EQ(Access::group(QStringLiteral("abcdefghij")), QStringLiteral("abcde-fghij"));
    EXPECT_EQ(Access::group(QString()), QString());
}

TEST(RecoveryKeyTest, DoubleShaIsShaOfSha) {
    const QByteArray bytes("recovery");
    EXPECT_EQ(Access::doubleSha256(bytes), sha256(sha256(bytes)));
    EXPECT_EQ(Access::doubleSha256(bytes).size(), 32);
}

TEST(RecoveryKeyTest, EncodesKnownKeysWithChecksumAndGroups) {
    // Reference texts computed independently from the encoding rules.
    EXPECT_EQ(RecoveryKey::encode(counting32()),
              QStringLiteral("16qJF-WMMHF-y3xDd-LmvUe-yc2S6-FrWRh-JP51H-svDYd-z9d1F-sYG"));
    // 32 zero bytes: 32 leading "1" characters, then the checksum's digits.
    const QString zeros = RecoveryKey::encode(QByteArray(32, '\0'));
    EXPECT_EQ(zeros, QStringLiteral("11111-11111-11111-11111-11111-11111-11273-Yts"));
    EXPECT_TRUE(compact(zeros).startsWith(QString(32, QLatin1Char('1'))));
    // The largest payload needs the full 50 characters.
    EXPECT_EQ(compact(RecoveryKey::encode(QByteArray(32, '\xff'))).size(), 50);
}

TEST(RecoveryKeyTest, RandomKeysRoundTripWithinFiftyCharactersInGroupsOfFive) {
    static const QRegularExpression shape(QStringLiteral("^([1-9A-HJ-NP-Za-km-z]{5}-)*[1-9A-HJ-NP-Za-km-z]{1,5}$"));
    for (int i = 0; i < 200; ++i) {
        const QByteArray key = RecoveryKey::generate();
        ASSERT_EQ(key.size(), 32);
        const QString text = RecoveryKey::encode(key);
        EXPECT_LE(compact(text).size(), 50) << text.toStdString();
        EXPECT_TRUE(shape.match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(RecoveryKey::decode(text), key) << text.toStdString();
    }
    EXPECT_NE(RecoveryKey::generate(), RecoveryKey::generate());
}

TEST(RecoveryKeyTest, SeparatorsAndWhiteSpaceAreIgnoredAnywhere) {
    const QByteArray key = counting32();
    const QString text = RecoveryKey::encode(key);
    const QString bare = compact(text);
    QString blanks = text;
    blanks.replace(QLatin1Char('-'), QLatin1Char(' '));
    const QString messy = QStringLiteral("  ") + bare.left(7) + QStringLiteral("\t-\n") + bare.mid(7, 20) +
                          QStringLiteral("--") + bare.mid(27) + QStringLiteral(" \r\n");
    for (const QString& variant : {text, bare, blanks, messy})
        EXPECT_EQ(RecoveryKey::decode(variant), key) << variant.toStdString();
}

TEST(RecoveryKeyTest, IsValidTable) {
    const QString good = RecoveryKey::encode(counting32());
    const QString bare = compact(good);
    // One character swapped for another of the alphabet: the checksum fails.
    QString altered = bare;
    altered[10] = altered[10] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    // A payload of another length with a correct checksum still decodes.
    const QByteArray shortKey("abc");
    const QString shortText = RecoveryKey::encode(shortKey);

    struct Case {
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {good, true},
        {bare, true},
        {shortText, true},
        {QString(), false},
        {QStringLiteral(" - -\t"), false},
        {altered, false},
        {bare.left(bare.size() - 1), false},                     // a character missing
        {QString(bare).replace(0, 1, QLatin1Char('0')), false},  // characters outside the alphabet
        {QString(bare).replace(3, 1, QLatin1Char('O')), false},
        {QString(bare).replace(5, 1, QLatin1Char('I')), false},
        {QString(bare).replace(8, 1, QLatin1Char('l')), false},
        {QStringLiteral("1111"), false},   // fewer than 5 bytes
        {QStringLiteral("11111"), false},  // five zero bytes: the checksum does not match
    };
    for (const Case& c : cases) EXPECT_EQ(RecoveryKey::isValid(c.text), c.valid) << c.text.toStdString();
    EXPECT_EQ(RecoveryKey::decode(shortText), shortKey);
}

}  // namespace
}  // namespace skerrow
