#include "utils/encoding.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(Encoding, Sha256Hex) {
    EXPECT_EQ(sha256Hex(""), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256HexOfText(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// A long text is hashed in slices as its UTF-8 bytes whole: a surrogate pair across a slice's
// edge, a lone surrogate and text beyond the last whole slice.
TEST(Encoding, Sha256OfALongTextIsThatOfItsUtf8) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x8A");  // a pair in UTF-16
    const QString lone(QChar(0xD800));
    const QString texts[] = {
        QString(65535, QLatin1Char('a')) + emoji + QStringLiteral("tail"),
        QString(65536, QLatin1Char('b')) + lone + QString::fromUtf8("\xE6\xB5\xB7"),
        QString::fromUtf8("\xE6\xB5\xB7").repeated(200000) + lone,
    };
    for (const QString& text : texts) EXPECT_EQ(sha256HexOfText(text), sha256Hex(text.toUtf8())) << text.size();
}

TEST(Encoding, Utf8BytesAreThoseOfToUtf8) {
    // ASCII, Latin-1 past ASCII (one byte in Latin-1, two in UTF-8), CJK, a surrogate pair, a
    // lone surrogate and a NUL.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    for (const QString& text : {QString(), QStringLiteral("{\"v\":1,\"ct\":\"QUJD+/==\"}"), QStringLiteral("caf\u00e9"),
                                QStringLiteral("\u6d77 harbour"), QStringLiteral("a\U0001F600b"), lone, QString(QChar(0)) + QStringLiteral("z")})
        EXPECT_EQ(utf8Bytes(text), text.toUtf8()) << text.toStdString();
}

TEST(Encoding, UuidV4Form) {
    const QString a = uuidV4();
    EXPECT_EQ(a.size(), 36);
    EXPECT_EQ(a[14], QLatin1Char('4'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(a[19]));
    EXPECT_EQ(a, a.toLower());
    EXPECT_NE(a, uuidV4());
}

TEST(Encoding, StrictUtf8) {
    EXPECT_EQ(decodeUtf8Strict(QStringLiteral("库 😀").toUtf8()), QStringLiteral("库 😀"));
    for (const QByteArray& bad : {QByteArray("\xff"), QByteArray("\xc3"), QByteArray("a\xe4\xb8"),
                                 QByteArray("\xed\xa0\x80") /* surrogate */, QByteArray("\xc0\xaf") /* overlong */})
        EXPECT_THROW(decodeUtf8Strict(bad), FormatError) << bad.toHex().toStdString();
}

TEST(Encoding, Base64RoundTripsAndAcceptsBothAlphabets) {
    const QByteArray bytes("\xfb\xff\xfe\x00\x01 hello", 11);
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    EXPECT_EQ(base64Decode(base64UrlEncode(bytes)), bytes);
    EXPECT_TRUE(base64Encode(bytes).contains(QLatin1Char('/')));
    EXPECT_TRUE(base64UrlEncode(bytes).contains(QLatin1Char('_')));
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"", ""}, Case{"Zg==", "f"}, Case{"Zm8=", "fo"}, Case{"Zm9v", "foo"}, Case{"Zm9vYg==", "foob"}})
        EXPECT_EQ(base64Decode(QString::fromLatin1(c.in)), QByteArray(c.out)) << c.in;
}

TEST(Base64, RefusesBadPaddingAndCharacters) {
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm9v!", "Zm 9v", "=Zg=", "Zm=v"})
        EXPECT_THROW(base64Decode(QString::fromLatin1(bad)), FormatError) << bad;
    EXPECT_THROW(base64Decode(QStringLiteral("Zm9vé===")), FormatError);
}
