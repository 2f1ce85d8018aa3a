#include "utils/json.h"

#include "utils/number_cast.h"

#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json_quote.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace skerrow::json {

namespace {

QString keyName(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

TypeError typeError(std::string_view key, const char* expected) {
    return TypeError(QStringLiteral("JSON member \"%1\" must be %2").arg(keyName(key), QLatin1String(expected)));
}

const Value* member(const Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end()) return nullptr;
    return &it->value();
}

// A QByteArray grows in place (realloc) where a std::string copies itself at each growth, and
// is handed back without a last copy: a long text is held about once while it is written.
struct ByteSink {
    QByteArray& bytes;
    void push_back(char c) { bytes.append(c); }
    void append(const char* first, const char* last) { bytes.append(first, qsizetype(last - first)); }
    void append(const char* text) { bytes.append(text); }
    void append(std::string_view text) { bytes.append(text.data(), qsizetype(text.size())); }
};

template <typename Out>
void writeDouble(Out& out, double d) {
    if (!std::isfinite(d)) throw FormatError(QStringLiteral("JSON cannot hold NaN or infinity"));
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, std::size_t(res.ptr - buf));
    out.append(text);
    if (text.find_first_of(".eEn") == std::string_view::npos) out.append(".0");
}

template <typename Out>
void writeString(Out& out, boost::json::string_view text) {
    appendQuotedTo(out, std::string_view(text.data(), text.size()));
}

template <typename Out, typename Int>
void writeInteger(Out& out, Int value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

template <typename Out>
void writeValue(Out& out, const Value& v);

template <typename Out>
void writeObject(Out& out, const Object& o) {
    out.push_back('{');
    bool first = true;
    for (const auto& m : o) {
        if (!first) out.push_back(',');
        first = false;
        writeString(out, m.key());
        out.push_back(':');
        writeValue(out, m.value());
    }
    out.push_back('}');
}

template <typename Out>
void writeArray(Out& out, const Array& a) {
    out.push_back('[');
    bool first = true;
    for (const auto& e : a) {
        if (!first) out.push_back(',');
        first = false;
        writeValue(out, e);
    }
    out.push_back(']');
}

template <typename Out>
void writeValue(Out& out, const Value& v) {
    switch (v.kind()) {
    case boost::json::kind::object: writeObject(out, v.get_object()); break;
    case boost::json::kind::array: writeArray(out, v.get_array()); break;
    case boost::json::kind::string: writeString(out, v.get_string()); break;
    case boost::json::kind::int64: writeInteger(out, v.get_int64()); break;
    case boost::json::kind::uint64: writeInteger(out, v.get_uint64()); break;
    case boost::json::kind::double_: writeDouble(out, v.get_double()); break;
    case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); break;
    case boost::json::kind::null: out.append("null"); break;
    }
}

template <typename T>
QByteArray writtenBytes(const T& value) {
    QByteArray out;
    ByteSink sink{out};
    if constexpr (std::is_same_v<T, Object>) {
        writeObject(sink, value);
    } else if constexpr (std::is_same_v<T, Array>) {
        writeArray(sink, value);
    } else {
        writeValue(sink, value);
    }
    // The room left by the last growth goes back (in place) when it is worth it.
    if (out.capacity() - out.size() > 64 * 1024) out.squeeze();
    return out;
}

void writeIndentedValue(std::string& out, const Value& v, int indent, int depth) {
    auto newline = [&](int level) {
        out.push_back('\n');
        out.append(size_t(indent * level), ' ');
    };
    if (v.is_object() && !v.get_object().empty()) {
        out.push_back('{');
        bool first = true;
        for (const auto& m : v.get_object()) {
            if (!first) out.push_back(',');
            first = false;
            newline(depth + 1);
            writeString(out, m.key());
            out.append(": ");
            writeIndentedValue(out, m.value(), indent, depth + 1);
        }
        newline(depth);
        out.push_back('}');
    } else if (v.is_array() && !v.get_array().empty()) {
        out.push_back('[');
        bool first = true;
        for (const auto& e : v.get_array()) {
            if (!first) out.push_back(',');
            first = false;
            newline(depth + 1);
            writeIndentedValue(out, e, indent, depth + 1);
        }
        newline(depth);
        out.push_back(']');
    } else {
        writeValue(out, v);
    }
}

// The parser reads a number beyond the range of a double as infinity, which no JSON text can
// hold: it becomes the largest double of its sign, so that every value read can be written back.
// A zero with an exponent beyond that range reads as NaN, a value the parser could not compute
// at all: such text is refused.
void clampInfinities(Value& v) {
    switch (v.kind()) {
    case boost::json::kind::object:
        for (auto& m : v.get_object()) clampInfinities(m.value());
        break;
    case boost::json::kind::array:
        for (auto& e : v.get_array()) clampInfinities(e);
        break;
    case boost::json::kind::double_:
        if (std::isnan(v.get_double())) throw FormatError(QStringLiteral("Invalid JSON: number out of range"));
        if (std::isinf(v.get_double()))
            v = std::copysign(std::numeric_limits<double>::max(), v.get_double());
        break;
    default: break;
    }
}

}  // namespace

Value parseUtf8(const QByteArray& utf8) {
    boost::system::error_code ec;
    Value v = boost::json::parse(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), ec);
    if (ec) throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromStdString(ec.message())));
    clampInfinities(v);
    return v;
}

// The text's bytes at their length (the UTF-8 conversion holds room for three a character).
Value parse(const QString& text) { return parseUtf8(utf8Bytes(text)); }

Object parseObject(const QString& text) {
    Value v = parse(text);
    if (!v.is_object()) throw TypeError(QStringLiteral("JSON text must be an object"));
    return std::move(v.get_object());
}

QByteArray writeUtf8(const Value& value) { return writtenBytes(value); }
QByteArray writeUtf8(const Object& object) { return writtenBytes(object); }
QByteArray writeUtf8(const Array& array) { return writtenBytes(array); }

QString write(const Value& value) { return QString::fromUtf8(writeUtf8(value)); }
QString write(const Object& object) { return QString::fromUtf8(writeUtf8(object)); }
QString write(const Array& array) { return QString::fromUtf8(writeUtf8(array)); }

QByteArray writeTextBytes(const Object& object) {
    QByteArray bytes = writeUtf8(object);
    if (QByteArrayView(bytes).isValidUtf8()) return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

QByteArray writeIndentedUtf8(const Value& value, int indent) {
    std::string out;
    writeIndentedValue(out, value, indent, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

String str(const QString& text) { return str(QStringView(text), {}); }

String str(QStringView text) { return str(text, {}); }

String str(QStringView text, const boost::json::storage_ptr& storage) {
    // Most texts (ids, kinds, addresses) are ASCII: written straight into the string.
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qsizetype ascii = 0;
    while (ascii < n && units[ascii] < 0x80) ++ascii;
    if (ascii == n) {
        String out(storage);
        out.resize(std::size_t(n));
        char* d = out.data();
        for (qsizetype i = 0; i < n; ++i) d[i] = char(units[i]);
        return out;
    }
    const QByteArray utf8 = text.toUtf8();
    return String(boost::json::string_view(utf8.constData(), std::size_t(utf8.size())), storage);
}

QString toQString(boost::json::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

Array strArray(const QStringList& list) {
    Array a;
    a.reserve(std::size_t(list.size()));
    for (const auto& s : list) a.emplace_back(str(s));
    return a;
}

QStringList toStringList(const Array& array, std::string_view what) {
    QStringList out;
    out.reserve(qsizetype(array.size()));
    for (const auto& e : array) {
        if (!e.is_string()) throw typeError(what, "a list of strings");
        out.push_back(toQString(e.get_string()));
    }
    return out;
}

bool isInteger(const Value& value) { return value.is_int64() || value.is_uint64(); }
bool isNumber(const Value& value) { return value.is_number(); }

std::optional<std::int64_t> integerValue(const Value& value) {
    if (value.is_int64()) return value.get_int64();
    if (value.is_uint64() && value.get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::int64_t(value.get_uint64());
    return std::nullopt;
}

std::optional<std::int64_t> checkedInteger(const Value& value) {
    if (const std::optional<std::int64_t> i = integerValue(value)) return i;
    if (value.is_double()) return truncatedTo<std::int64_t>(value.get_double());
    return std::nullopt;
}

std::optional<double> numberValue(const Value& value) {
    if (value.is_int64()) return double(value.get_int64());
    if (value.is_uint64()) return double(value.get_uint64());
    if (value.is_double()) return value.get_double();
    return std::nullopt;
}

const Object& asObject(const Value& value, std::string_view what) {
    if (!value.is_object()) throw typeError(what, "an object");
    return value.get_object();
}

const Array& asArray(const Value& value, std::string_view what) {
    if (!value.is_array()) throw typeError(what, "a list");
    return value.get_array();
}

QString getString(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || !v->is_string()) throw typeError(key, "a string");
    return toQString(v->get_string());
}

std::optional<QString> optString(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) throw typeError(key, "a string");
    return toQString(v->get_string());
}

QString stringOr(const Object& o, std::string_view key, const QString& fallback) {
    return optString(o, key).value_or(fallback);
}

std::int64_t getInt(const Object& o, std::string_view key) {
    auto v = optInt(o, key);
    if (!v) throw typeError(key, "an integer");
    return *v;
}

std::optional<std::int64_t> optInt(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return std::nullopt;
    auto i = integerValue(*v);
    if (!i) throw typeError(key, "an integer");
    return i;
}

std::int64_t getIntTruncating(const Object& o, std::string_view key) {
    auto v = optIntTruncating(o, key);
    if (!v) throw typeError(key, "a number");
    return *v;
}

std::optional<std::int64_t> optIntTruncating(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return std::nullopt;
    if (auto i = integerValue(*v)) return i;
    if (v->is_double()) {
        const double d = v->get_double();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw typeError(key, "a number in range");
        return std::int64_t(std::trunc(d));
    }
    throw typeError(key, "a number");
}

double getDouble(const Object& o, std::string_view key) {
    auto v = optDouble(o, key);
    if (!v) throw typeError(key, "a number");
    return *v;
}

std::optional<double> optDouble(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return std::nullopt;
    auto d = numberValue(*v);
    if (!d) throw typeError(key, "a number");
    return d;
}

bool getBool(const Object& o, std::string_view key) {
    auto v = optBool(o, key);
    if (!v) throw typeError(key, "a boolean");
    return *v;
}

std::optional<bool> optBool(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_bool()) throw typeError(key, "a boolean");
    return v->get_bool();
}

bool boolOr(const Object& o, std::string_view key, bool fallback) { return optBool(o, key).value_or(fallback); }

bool isTrue(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    return v && v->is_bool() && v->get_bool();
}

bool isFalse(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    return v && v->is_bool() && !v->get_bool();
}

const Object* optObject(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_object()) throw typeError(key, "an object");
    return &v->get_object();
}

const Array* optArray(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    if (!v || v->is_null()) return nullptr;
    if (!v->is_array()) throw typeError(key, "a list");
    return &v->get_array();
}

const Object* objectAt(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

const Array* arrayAt(const Object& o, std::string_view key) {
    const Value* v = member(o, key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

}  // namespace skerrow::json
