// The content hash of history snapshots.

#include "core/history/canonical_serialization.h"
#include "utils/encoding.h"

#include <QCryptographicHash>
#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace skerrow {
namespace {

QString hashOf(const char* text) { return CanonicalSerializer::computeHash(json::parseObject(QString::fromUtf8(text))); }

TEST(CanonicalSerializerTest, HashIsSha256OfTheCanonicalText) {
    const json::Object o = json::parseObject(QStringLiteral(R"({"b":1,"a":"x"})"));
    EXPECT_EQ(CanonicalSerializer::canonicalText(o), QStringLiteral(R"({"a":"x","b":1})"));
    EXPECT_EQ(CanonicalSerializer::computeHash(o),
              QStringLiteral("sha256:") + QString::fromLatin1(QCryptographicHash::hash(R"({"a":"x","b":1})",
                                                                                       QCryptographicHash::Sha256)
                                                                  .toHex()));
}

// The hash is taken in slices of the canonical text as it is written: the hash of the text whole,
// wherever a slice falls (inside a character of three or four bytes, beside an escape), and for a
// string holding bytes that are not UTF-8 (hashed as its text reads them).
TEST(CanonicalSerializerTest, HashInSlicesIsTheHashOfTheWholeText) {
    auto withText = [](json::String text) {
        json::Object o;
        o["t"] = std::move(text);
        o["n"] = 1.5;
        o["l"] = json::Array{1, "x", json::Object{{"z", 1}, {"a", 2}}};
        return o;
    };
    std::string notUtf8(200000, 'a');
    notUtf8[100000] = '\xff';
    notUtf8[150000] = '\xc3';
    const json::Object cases[] = {
        withText(json::str(QString::fromUtf8("\xE6\xB5\xB7").repeated(70000))),
        withText(json::str(QString::fromUtf8("\xF0\x9F\x8C\x8A").repeated(40000))),
        withText(json::str(QStringLiteral("a\"\\\n\x01").repeated(30000))),
        withText(json::String(notUtf8)),
    };
    for (const json::Object& o : cases)
        EXPECT_EQ(CanonicalSerializer::computeHash(o),
                  QStringLiteral("sha256:") + sha256HexOfText(CanonicalSerializer::canonicalText(o)));
}

TEST(CanonicalSerializerTest, ChangesThatDoNotCountGiveTheSameHash) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case same[] = {
        {R"({"a":1,"b":{"y":2,"x":3}})", R"({"b":{"x":3,"y":2},"a":1})"},  // key order, at every depth
        {R"({"t":"x","updated_at":1,"meta":{"created_at":5,"modified":"m"}})", R"({"t":"x","updated_at":9,"meta":{"created_at":1}})"},
        {R"({"t":"x","version":1,"schemaVersion":2,"formatVersion":3})", R"({"t":"x"})"},
        {R"({"t":"x","n":null,"s":"","l":[],"o":{}})", R"({"t":"x"})"},
        {R"({"v":1.0000001})", R"({"v":1.0000004})"},
        {R"({"l":[{"b":1,"a":2},[1.00000001]]})", R"({"l":[{"a":2,"b":1},[1.0]]})"},
        {R"({"o":{"updatedAt":1}})", R"({"o":{"createdAt":2}})"},  // an object emptied by the rules stays
    };
    for (const Case& c : same) EXPECT_EQ(hashOf(c.a), hashOf(c.b)) << c.a << " vs " << c.b;
}

TEST(CanonicalSerializerTest, RealChangesGiveAnotherHash) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case differ[] = {
        {R"({"v":2})", R"({"v":2.0})"},                              // an integer is not a double
        {R"({"t":"x"})", R"({"t":"x","schema_version":2})"},        // not a schema key
        {R"({"t":"x"})", R"({"t":"x","format":"qvnote.primary"})"},  // nor this
        {R"({"l":[null,""]})", R"({"l":[""]})"},                    // values inside lists stay
        {R"({"v":1.000001})", R"({"v":1.000002})"},
        {R"({"o":{}})", R"({"o":{"updatedAt":1,"k":1}})"},
        {R"({"b":true})", R"({"b":false})"},
    };
    for (const Case& c : differ) EXPECT_NE(hashOf(c.a), hashOf(c.b)) << c.a << " vs " << c.b;
}

TEST(CanonicalSerializerTest, NumbersAndTextsAreWrittenAsEcmaScriptWritesThem) {
    struct Case {
        const char* in;
        const char* text;
    };
    const Case cases[] = {
        {R"({"v":2.0})", R"({"v":2.0})"},
        {R"({"v":1.5})", R"({"v":1.5})"},
        {R"({"v":-0.25})", R"({"v":-0.25})"},
        {R"({"v":0.1234564})", R"({"v":0.123456})"},
        {R"({"v":0.0000015})", R"({"v":0.000002})"},
        {R"({"v":1e21})", R"({"v":1e+21})"},
        {R"({"v":123456789012.5})", R"({"v":123456789012.5})"},
        {R"({"v":-0.0000001})", R"({"v":0.0})"},
        {R"({"i":-7,"u":18446744073709551615})", R"({"i":-7,"u":18446744073709551615})"},
        {"{\"s\":\"a\\\"b\\\\c\\n\\u0001\\u001f\\u007f\xe4\xb8\xad\"}", "{\"s\":\"a\\\"b\\\\c\\n\\u0001\\u001f\x7f\xe4\xb8\xad\"}"},
        {R"({"s":"\b\t\f\r/"})", R"({"s":"\b\t\f\r/"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanonicalSerializer::canonicalText(json::parseObject(QString::fromUtf8(c.in))), QString::fromUtf8(c.text))
            << c.in;
}

TEST(CanonicalSerializerTest, KeysSortByUtf16CodeUnits) {
    // U+FF21 (one unit, 0xFF21) sorts after U+1F600 (two units starting 0xD83D), unlike code point order.
    const json::Object o = json::parseObject(QString::fromUtf8("{\"\xef\xbc\xa1\":1,\"\xf0\x9f\x98\x80\":2,\"Z\":3,\"a\":4}"));
    EXPECT_EQ(CanonicalSerializer::canonicalText(o),
              QString::fromUtf8("{\"Z\":3,\"a\":4,\"\xf0\x9f\x98\x80\":2,\"\xef\xbc\xa1\":1}"));
}

}  // namespace
}  // namespace skerrow
