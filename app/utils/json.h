#pragma once

// Ordered JSON for everything that goes to disk or over the wire.
// Objects keep their members in insertion order, integers stay apart from
// doubles, and text is written compactly.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace skerrow::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;
using String = boost::json::string;

// Parses JSON text; a FormatError names what is wrong.
Value parse(const QString& text);
Value parseUtf8(const QByteArray& utf8);
// Parses and requires an object (TypeError otherwise).
Object parseObject(const QString& text);

// Compact text, members in insertion order. A double with an integral value
// keeps a ".0" so that it reads back as a double. NaN and infinities are a FormatError.
QString write(const Value& value);
QByteArray writeUtf8(const Value& value);
// The same for an object or a list as it stands, without a value made of a copy of it first.
QString write(const Object& object);
QString write(const Array& array);
QByteArray writeUtf8(const Object& object);
QByteArray writeUtf8(const Array& array);
// The UTF-8 bytes of write(object)'s text without that text in between: the writer's bytes,
// unless a string held bytes that are not UTF-8, which the text reads as replacement characters.
QByteArray writeTextBytes(const Object& object);
// The same text laid out over lines, each level indented by `indent` spaces.
QByteArray writeIndentedUtf8(const Value& value, int indent = 2);

String str(const QString& text);
String str(QStringView text);
// The text made in the given storage (a reader's arena), without a copy on the way.
String str(QStringView text, const boost::json::storage_ptr& storage);
QString toQString(boost::json::string_view text);
Array strArray(const QStringList& list);
// A list of strings; anything that is not a string is a TypeError.
QStringList toStringList(const Array& array, std::string_view what = "list");


bool isInteger(const Value& value);
bool isNumber(const Value& value);

// Typed member access. "opt" readers treat an absent member and null alike and
// give nothing; a present member of another type is a TypeError naming the key.
const Object& asObject(const Value& value, std::string_view what);
const Array& asArray(const Value& value, std::string_view what);

QString getString(const Object& o, std::string_view key);
std::optional<QString> optString(const Object& o, std::string_view key);
QString stringOr(const Object& o, std::string_view key, const QString& fallback);

// Integers: a double is refused (stored formats reject 10.0 where an integer is required).
std::int64_t getInt(const Object& o, std::string_view key);
std::optional<std::int64_t> optInt(const Object& o, std::string_view key);
// Any number, the fractional part dropped.
std::int64_t getIntTruncating(const Object& o, std::string_view key);
std::optional<std::int64_t> optIntTruncating(const Object& o, std::string_view key);

double getDouble(const Object& o, std::string_view key);
std::optional<double> optDouble(const Object& o, std::string_view key);

bool getBool(const Object& o, std::string_view key);
std::optional<bool> optBool(const Object& o, std::string_view key);
bool boolOr(const Object& o, std::string_view key, bool fallback);
// Whether the member is the JSON literal true (or false); any other value, of any type, is not.
bool isTrue(const Object& o, std::string_view key);
bool isFalse(const Object& o, std::string_view key);

const Object* optObject(const Object& o, std::string_view key);
const Array* optArray(const Object& o, std::string_view key);
// The lenient lookups of a document read as it is: the member when it holds an object (a list),
// else nothing, whatever it holds instead; they never throw.
const Object* objectAt(const Object& o, std::string_view key);
const Array* arrayAt(const Object& o, std::string_view key);

// Integer value of a number: int64, uint64 in range; nothing for doubles and other types.
std::optional<std::int64_t> integerValue(const Value& value);
// Value of any number as double; nothing for other types.
std::optional<double> numberValue(const Value& value);
// The one checked conversion of a number from outside to an integer: exact for an integer that
// fits, the whole part of a finite double that fits; nothing for NaN, infinities, numbers past
// every int64 and anything not a number.
std::optional<std::int64_t> checkedInteger(const Value& value);

}  // namespace skerrow::json
