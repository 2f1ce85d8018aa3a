#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(Json, WritesMembersInInsertionOrderCompactly) {
    json::Object o;
    o["nonce"] = "n";
    o["mac"] = "m";
    o["ct"] = "c";
    o["a"] = json::Array{1, 2};
    EXPECT_EQ(json::write(o), QStringLiteral(R"({"nonce":"n","mac":"m","ct":"c","a":[1,2]})"));
}

TEST(Json, ParsedObjectKeepsOrderWhenWrittenBack) {
    const QString text = QStringLiteral(R"({"z":1,"b":{"y":true,"a":null},"m":"x"})");
    EXPECT_EQ(json::write(json::parse(text)), text);
}

TEST(Json, KeepsIntegersApartFromDoubles) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"10", "10"}, {"10.0", "10.0"}, {"-3", "-3"}, {"16.5", "16.5"}, {"0.1", "0.1"},
        {"1e3", "1000.0"}, {"9007199254740993", "9007199254740993"}, {"18446744073709551615", "18446744073709551615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::write(json::parse(QString::fromLatin1(c.in))), QString::fromLatin1(c.out)) << c.in;
}

TEST(Json, IntegerReadersRefuseDoublesWhereIntegerRequired) {
    const json::Object o = json::parseObject(QStringLiteral(R"({"i":10,"d":10.0,"s":"10","f":3.9})"));
    EXPECT_EQ(json::getInt(o, "i"), 10);
    EXPECT_THROW(json::getInt(o, "d"), TypeError);
    EXPECT_THROW(json::getInt(o, "s"), TypeError);
    EXPECT_EQ(json::getIntTruncating(o, "d"), 10);
    EXPECT_EQ(json::getIntTruncating(o, "f"), 3);
    EXPECT_FALSE(json::optInt(o, "missing").has_value());
    EXPECT_DOUBLE_EQ(json::getDouble(o, "i"), 10.0);
}

TEST(Json, OptionalReadersTreatNullAsAbsentAndRejectOtherTypes) {
    const json::Object o = json::parseObject(QStringLiteral(R"({"n":null,"s":"x","b":true,"o":{},"a":[]})"));
    EXPECT_FALSE(json::optString(o, "n"));
    EXPECT_EQ(*json::optString(o, "s"), QStringLiteral("x"));
    EXPECT_THROW(json::optString(o, "b"), TypeError);
    EXPECT_THROW(json::optBool(o, "s"), TypeError);
    EXPECT_NE(json::optObject(o, "o"), nullptr);
    EXPECT_THROW(json::optObject(o, "a"), TypeError);
    EXPECT_EQ(json::optArray(o, "n"), nullptr);
}

TEST(Json, LenientLookupsGiveTheMemberOfItsTypeAndNothingElse) {
    const json::Object o = json::parseObject(
        QStringLiteral(R"({"o":{"k":1},"a":[1,2],"n":null,"s":"x","i":3,"empty":{},"none":[]})"));
    struct Case {
        const char* key;
        bool object;
        bool array;
    };
    const Case cases[] = {
        {"o", true, false},     {"a", false, true},     {"n", false, false},    {"s", false, false},
        {"i", false, false},    {"empty", true, false}, {"none", false, true},  {"missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const json::Object* object = nullptr;
        const json::Array* array = nullptr;
        EXPECT_NO_THROW(object = json::objectAt(o, c.key));
        EXPECT_NO_THROW(array = json::arrayAt(o, c.key));
        // The member itself, not a copy: a caller walks the document in place.
        EXPECT_EQ(object, c.object ? &o.at(c.key).get_object() : nullptr);
        EXPECT_EQ(array, c.array ? &o.at(c.key).get_array() : nullptr);
    }
    EXPECT_EQ(json::arrayAt(o, "a")->size(), 2u);
}

TEST(Json, RoundTripsNonAsciiAndEscapes) {
    json::Object o;
    o["t"] = json::str(QStringLiteral("库密码 \"q\" \\ \n \x01 😀"));
    const QString text = json::write(o);
    EXPECT_EQ(json::getString(json::parseObject(text), "t"), QStringLiteral("库密码 \"q\" \\ \n \x01 😀"));
    EXPECT_TRUE(text.contains(QStringLiteral("库密码")));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    json::Object e;
    e["k\""] = json::str(QStringLiteral("a\"b\\c\nd\te\x01/é"));
    EXPECT_EQ(json::write(e), QStringLiteral(R"({"k\"":"a\"b\\c\nd\te\u0001/é"})"));
}

// A note is sealed from these bytes where it was sealed from its text's: they must be the same,
// byte for byte, whatever its strings hold (bytes that are not UTF-8 read as the text reads them).
TEST(Json, AnObjectsTextBytesAreThoseOfItsText) {
    json::Object nested;
    nested["list"] = json::Array{1, 2.5, "三", nullptr, true, json::Object{{"k", "v"}}};
    nested["long"] = json::str(QStringLiteral("Harbour log \"\u00e9\" ").repeated(80000));  // past the writer's growth steps
    json::Object broken;
    broken["raw"] = json::String("a\xff\xfe b \xe6\xb5");  // no UTF-8: read as replacement characters
    broken["fine"] = "\xe6\xb5\xb7";
    json::Object plain;
    plain["t"] = json::str(QStringLiteral("库密码 \"q\" \\ \n \x01 😀"));
    for (const json::Object& o : {nested, broken, plain, json::Object()}) {
        const QString text = json::write(json::Value(o));
        EXPECT_EQ(json::writeTextBytes(o), utf8Bytes(text));
        EXPECT_EQ(json::write(o), text) << "an object is written as the value holding it";
        EXPECT_EQ(json::writeUtf8(o), json::writeUtf8(json::Value(o)));
    }
    const json::Array& list = nested.at("list").as_array();
    EXPECT_EQ(json::write(list), json::write(json::Value(list)));
    EXPECT_EQ(json::writeUtf8(list), QByteArray(R"([1,2.5,"三",null,true,{"k":"v"}])"));
    EXPECT_NE(json::writeTextBytes(broken), json::writeUtf8(broken)) << "the writer's own bytes are not UTF-8 here";
}

TEST(Json, BadInputIsAFormatError) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "nul"})
        EXPECT_THROW(json::parse(QString::fromLatin1(bad)), FormatError) << bad;
    EXPECT_THROW(json::parseObject(QStringLiteral("[1]")), TypeError);
    EXPECT_THROW(json::parseUtf8(QByteArray("\"\xff\"")), FormatError);
}

TEST(Json, NonFiniteDoublesCannotBeWritten) {
    json::Object o;
    o["x"] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(json::write(o), FormatError);
}

TEST(Json, LargeObjectKeepsOrderAndLooksUpByKey) {
    json::Object o;
    for (int i = 0; i < 20000; ++i) o[std::to_string(20000 - i)] = i;
    const json::Object back = json::parseObject(json::write(o));
    ASSERT_EQ(back.size(), 20000u);
    EXPECT_EQ(back.begin()->key(), "20000");
    EXPECT_EQ(json::getInt(back, "1"), 19999);
}
